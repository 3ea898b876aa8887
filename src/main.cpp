// Process entry: builds the async runtime, reads the subcommand word, hands
// control to the command that owns it and turns its outcome into the exit
// status.
//
// Each subcommand word has one line in the table of `dispatch_command`; its
// handler receives the words after the subcommand word.
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "audit/commands.hpp"
#include "cli/commands.hpp"
#include "cli/mission_args.hpp"
#include "cli/runtime.hpp"
#include "common/env.hpp"
#include "common/error.hpp"
#include "common/text.hpp"
#include "demo/demo.hpp"
#include "gateway/gateway_config.hpp"
#include "hook/hook_cmd.hpp"
#include "hook/hookd.hpp"
#include "hook/init.hpp"
#include "serve/serve.hpp"

namespace {

using vorn::CmdOutcome;
using vorn::cli::Args;
using vorn::cli::Runtime;

constexpr std::string_view kUnknownMessage =
    "vorn: unknown subcommand '{}' (use: vorn "
    "[serve|verify|audit|tamper-test|hook|hookd|init|anchor|anchor-keygen|demo|demo-workflow|mission|profiles|report|export]"
    "; a build with the `fleet` option would add: enroll, fleet, sync, attest, rotate, tenants, sso, siem, quota)\n";

[[noreturn]] void unknown_word(const std::string& word) {
  std::fflush(stdout);
  fmt::print(stderr, fmt::runtime(kUnknownMessage), vorn::text::decode_utf8_lossy(word));
  std::fflush(stderr);
  std::_Exit(2);
}

CmdOutcome print_usage(const Args&) {
  std::fputs(vorn::cli::usage_text(), stdout);
  return {};
}

CmdOutcome print_version(const Args&) {
  std::fputs("vorn 0.1.0\n", stdout);
  return {};
}

CmdOutcome dispatch_command(Runtime& rt, const std::vector<std::string>& argv) {
  const std::string word = argv.size() > 1 ? argv[1] : std::string("serve");
  const Args rest(argv.size() > 2 ? argv.begin() + 2 : argv.end(), argv.end());

  using Handler = std::function<CmdOutcome(const Args&)>;
  const std::unordered_map<std::string_view, Handler> table = {
      {"-h", print_usage},
      {"--help", print_usage},
      {"help", print_usage},
      {"-V", print_version},
      {"--version", print_version},
      {"version", print_version},
      {"serve", [](const Args&) { return vorn::serve::cmd_serve(); }},  // further words are ignored
      // The hook runs once per tool call: no async runtime, and it ends the
      // process itself with its verdict's status.
      {"hook", [](const Args& a) -> CmdOutcome { vorn::hook::cmd_hook(a); }},
      {"hookd", vorn::hook::cmd_hookd},
      {"init", vorn::hook::cmd_init},
      {"verify", vorn::audit::cmd_verify},
      {"audit", vorn::audit::cmd_audit},
      {"report", vorn::audit::cmd_report},
      {"export", vorn::audit::cmd_export},
      {"anchor", vorn::audit::cmd_anchor},
      {"anchor-keygen", vorn::audit::cmd_anchor_keygen},
      {"tamper-test", vorn::audit::cmd_tamper_test},
      {"profiles", [](const Args&) { return vorn::gateway::cmd_profiles(); }},
      {"demo", [&rt](const Args&) { return rt.block_on(vorn::demo::run_demo()); }},
      {"demo-workflow", [&rt](const Args&) { return rt.block_on(vorn::demo::run_demo_workflow()); }},
      {"mission", [&rt](const Args& a) -> CmdOutcome {
         const auto request = vorn::cli::check_mission_args(a);  // usage errors end with status 2
         if (!request.example) return rt.block_on(vorn::demo::run_mission());
         return rt.block_on(vorn::demo::run_example_mission(*request.example));
       }},
  };
  if (auto it = table.find(word); it != table.end()) return it->second(rest);
  unknown_word(word);
}

// The body, with a failure to start the runtime's workers reported as the
// runtime's own failure.
CmdOutcome run_body(Runtime& rt, const std::vector<std::string>& args) {
  try {
    return dispatch_command(rt, args);
  } catch (const std::system_error& e) {
    std::fflush(stdout);
    fmt::print(stderr, "Failed building the Runtime: {}\n", e.what());
    std::fflush(stderr);
    std::_Exit(101);
  }
}

// The gateway, the hook and the daemon hold the audit key while they run
// agent-driven work beside processes of the same user: no core dumps, no
// ptrace and no /proc/<pid>/environ or /proc/<pid>/mem for them, and the key
// variables leave the environment once read.
void shield_secrets(const std::vector<std::string>& args) {
  const std::string word = args.size() > 1 ? args[1] : std::string("serve");
  if (word != "serve" && word != "hook" && word != "hookd") return;
  (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  vorn::env::seal_secrets();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  shield_secrets(args);
  // The hook runs once per tool call and must start fast: it builds no
  // runtime and ends the process itself with its verdict's status.
  if (args.size() > 1 && args[1] == "hook") vorn::hook::cmd_hook({args.begin() + 2, args.end()});
  std::unique_ptr<Runtime> rt;
  try {
    rt = std::make_unique<Runtime>();
  } catch (const std::exception& e) {
    fmt::print(stderr, "Failed building the Runtime: {}\n", e.what());
    return 101;
  }
  const CmdOutcome outcome = run_body(*rt, args);
  std::fflush(stdout);
  rt->shutdown();
  if (outcome) return 0;
  if (outcome.error().exit_status) {
    std::fflush(stderr);
    return *outcome.error().exit_status;
  }
  fmt::print(stderr, "Error: {}\n", outcome.error().diagnostic);
  return 1;
}
