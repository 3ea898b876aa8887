// Process entry: reads the subcommand word, hands control to the command
// that owns it and turns its outcome into the exit status.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "cli/commands.hpp"
#include "common/error.hpp"

namespace {

using vorn::CmdOutcome;
using vorn::cli::Args;

constexpr std::string_view kUnknownMessage =
    "vorn: unknown subcommand '{}' (use: vorn "
    "[serve|verify|audit|tamper-test|hook|hookd|init|anchor|anchor-keygen|demo|demo-workflow|mission|profiles|report|export]"
    "; a build with the `fleet` option would add: enroll, fleet, sync, attest, rotate, tenants, sso, siem, quota)\n";

[[noreturn]] void unknown_word(const std::string& word) {
  fmt::print(stderr, fmt::runtime(kUnknownMessage), word);
  std::fflush(stderr);
  std::_Exit(2);
}

CmdOutcome not_built(const std::string& word) {
  return std::unexpected(vorn::text_error("vorn " + word + ": not available in this build yet"));
}

CmdOutcome dispatch_command(const std::vector<std::string>& argv) {
  const std::string word = argv.size() > 1 ? argv[1] : std::string("serve");
  const Args rest(argv.size() > 2 ? argv.begin() + 2 : argv.end(), argv.end());

  using Handler = std::function<CmdOutcome(const Args&)>;
  const std::unordered_map<std::string_view, Handler> table = {
      {"-h", [](const Args&) -> CmdOutcome { std::fputs(vorn::cli::usage_text(), stdout); return {}; }},
      {"--help", [](const Args&) -> CmdOutcome { std::fputs(vorn::cli::usage_text(), stdout); return {}; }},
      {"help", [](const Args&) -> CmdOutcome { std::fputs(vorn::cli::usage_text(), stdout); return {}; }},
      {"-V", [](const Args&) -> CmdOutcome { std::fputs("vorn 0.1.0\n", stdout); return {}; }},
      {"--version", [](const Args&) -> CmdOutcome { std::fputs("vorn 0.1.0\n", stdout); return {}; }},
      {"version", [](const Args&) -> CmdOutcome { std::fputs("vorn 0.1.0\n", stdout); return {}; }},
  };
  static constexpr std::string_view kPending[] = {
      "serve", "hook", "hookd", "init", "verify", "audit", "report", "export", "anchor",
      "anchor-keygen", "tamper-test", "profiles", "demo", "demo-workflow", "mission"};

  if (auto it = table.find(word); it != table.end()) return it->second(rest);
  for (auto w : kPending)
    if (w == word) return not_built(word);
  unknown_word(word);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  CmdOutcome outcome = dispatch_command(args);
  std::fflush(stdout);
  if (!outcome) {
    fmt::print(stderr, "Error: {}\n", outcome.error().diagnostic);
    return 1;
  }
  return 0;
}
