/*
 * Accepts the words after `mission` only when the first is --json; otherwise, or when --example
 * has no name after it, usage_exit ends the process with status 2.
 */
#include "cli/mission_args.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vorn::cli {

namespace {
[[noreturn]] void usage_exit(const char* line) {
  std::fflush(stdout);
  std::fputs(line, stderr);
  std::fflush(stderr);
  // _Exit runs no atexit handlers or static destructors and need not flush streams, hence the
  // explicit flushes above.
  std::_Exit(2);
}
}  // namespace

MissionRequest check_mission_args(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "--json")
    usage_exit(
        "vorn mission: use `vorn mission --json [--example <name>]` (structured NDJSON for the Vorn mission "
        "console)\n");
  const auto it = std::find(args.begin(), args.end(), "--example");
  if (it == args.end()) return {};
  if (it + 1 == args.end())
    usage_exit(
        "vorn mission: --example needs a name (tidy-folder | summarize-local | approve-payment | review-code)\n");
  return {*(it + 1)};
}

}  // namespace vorn::cli
