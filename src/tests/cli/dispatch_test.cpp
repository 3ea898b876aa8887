// The entry point as a process: help, version, unknown words, the mission
// argument check and the error form.
#include <gtest/gtest.h>

#include <string>

#include "cli/runtime.hpp"
#include "tests/audit/test_util.hpp"

namespace {

using vorn::testing::ProcResult;
using vorn::testing::run_process;
using vorn::testing::TempDir;

// `args` is taken by value so that the program path can be put in front as argv[0]; callers pass
// only the words that follow it. The environment comes from clean_audit_env, so the tests here
// that need a log or a key build their own with run_process.
ProcResult vorn(std::vector<std::string> args, const std::string& cwd = "") {
  args.insert(args.begin(), VORN_EXE);
  return run_process(args, vorn::testing::clean_audit_env(), cwd);
}

// Compared as a whole with the program's output, so a change in wording, order or column spacing
// there must be repeated here. The list is narrower than the one in the unknown-subcommand message
// below, which also names tamper-test and mission.
constexpr const char* kUsage =
    "vorn - self-hosted gate for AI coding agents  (https://vorn.dev)\n"
    "\n"
    "Usage:\n"
    "  vorn [serve]          Run the MCP server (default when no command is given)\n"
    "  vorn hook             PreToolUse gate: allow (exit 0) / block (exit 2)\n"
    "  vorn hookd            Hook daemon - cross-call exfiltration tracking\n"
    "  vorn init <harness>   Wire Vorn in: claude-code | opencode | pi\n"
    "  vorn verify           Recompute + verify the tamper-evident audit chain\n"
    "  vorn audit            Print the audit log\n"
    "  vorn report           Write a verifiable HTML audit report\n"
    "  vorn export           Export the audit log as JSONL\n"
    "  vorn profiles         Print the capability profiles x tools matrix\n"
    "  vorn anchor           Commit the audit head to the external anchor file\n"
    "  vorn anchor-keygen    Mint an Ed25519 keypair for verifiable anchors\n"
    "  vorn demo             Narrated governance demo (offline, ~10s)\n"
    "  vorn demo-workflow    Sanctioned-workflow demo\n"
    "\n"
    "  -h, --help            Show this help\n"
    "  -V, --version         Show version\n";

// The trailing `extra` shows that help is chosen by the first word alone: further words neither
// change the text nor turn it into an error.
TEST(Dispatch, HelpAndVersion) {
  for (const char* w : {"-h", "--help", "help"}) {
    auto r = vorn({w, "extra"});
    EXPECT_EQ(r.status, 0) << w;
    EXPECT_EQ(r.out, kUsage) << w;
    EXPECT_EQ(r.err, "") << w;
  }
  for (const char* w : {"-V", "--version", "version"}) {
    auto r = vorn({w});
    EXPECT_EQ(r.status, 0) << w;
    EXPECT_EQ(r.out, "vorn 0.1.0\n") << w;
    EXPECT_EQ(r.err, "") << w;
  }
}

// Words are matched exactly: `SERVE` and `Help` fail on case, `verify ` on its trailing space, and
// `-v` is not `-V`. An empty argument is also an unknown word, unlike no argument at all, which
// runs the server. The remaining words are those the message reserves for a build with the `fleet`
// option.
TEST(Dispatch, UnknownWordsNameTheWordAndExitTwo) {
  const char* words[] = {"SERVE", "-v", "Help", "", "verify ", "enroll", "fleet", "sync", "attest",
                         "rotate", "tenants", "sso", "siem", "quota"};
  for (const char* w : words) {
    auto r = vorn({w});
    EXPECT_EQ(r.status, 2) << w;
    EXPECT_EQ(r.out, "") << w;
    // The word is echoed unchanged between the quotes, so the empty argument gives `''` and the
    // trailing space of `verify ` stays visible.
    EXPECT_EQ(r.err, std::string("vorn: unknown subcommand '") + w +
                         "' (use: vorn [serve|verify|audit|tamper-test|hook|hookd|init|anchor|anchor-keygen|demo|"
                         "demo-workflow|mission|profiles|report|export]; a build with the `fleet` option would add: "
                         "enroll, fleet, sync, attest, rotate, tenants, sso, siem, quota)\n")
        << w;
  }
}

TEST(Dispatch, MissionArgumentCheck) {
  const std::string usage =
      "vorn mission: use `vorn mission --json [--example <name>]` (structured NDJSON for the Vorn mission "
      "console)\n";
  // `--json` has to come directly after `mission`. The second case holds every valid word and is
  // still refused, because `--example` comes first.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"mission"},
                                               {"mission", "--example", "tidy-folder", "--json"},
                                               {"mission", "json"}}) {
    auto r = vorn(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage);
  }
  // With `--json` in place the check goes on to `--example`, which is the last word here and so
  // gets its own message instead of the general usage line.
  auto r = vorn({"mission", "--json", "--example"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "vorn mission: --example needs a name (tidy-folder | summarize-local | approve-payment | review-code)\n");
  // Well-formed requests pass the check (what runs then is the missions' own business).
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"mission", "--json", "extra", "--example", "review-code"}, {"mission", "--json"}}) {
    r = vorn(args);
    // Neither the status nor the output is checked, only that neither argument error appears. The
    // stray `extra` before `--example` is tolerated.
    EXPECT_NE(r.err, usage);
    EXPECT_EQ(r.err.find("needs a name"), std::string::npos);
  }
}

TEST(Dispatch, ReturnedErrorsArePrintedInTheirDiagnosticForm) {
  TempDir dir;
  // A plain-text error: quoted.
  vorn::testing::write_file(dir.file("k"), std::string(32, 'k'));
  auto keyed = run_process({VORN_EXE, "verify"},
                           vorn::testing::clean_audit_env({{"VORN_AUDIT_DB", dir.file("a.db")},
                                                           {"VORN_AUDIT_KEY_FILE", dir.file("k")}}));
  // This run creates the log under the key file. It has to succeed, or the next command would not
  // meet a keyed log and would fail for some other reason.
  ASSERT_EQ(keyed.status, 0) << keyed.err;
  // The same database is opened with no key variable given, which is what brings up the error.
  auto r = run_process({VORN_EXE, "audit"}, vorn::testing::clean_audit_env({{"VORN_AUDIT_DB", dir.file("a.db")}}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: \"this audit log is keyed; set VORN_AUDIT_KEY or VORN_AUDIT_KEY_FILE to verify or append\"\n");
  // An operating-system error: number, kind and message.
  r = vorn({"export", dir.file("missing/x.jsonl")}, dir.path());
  // The directory `missing` is never created, so opening the output file fails with ENOENT, which
  // is code 2.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: Os { code: 2, kind: NotFound, message: \"No such file or directory\" }\n");
}

// The count goes from zero to the number of processors on the first block_on and back to zero
// after shutdown, so constructing a Runtime alone starts no worker.
TEST(Runtime, StartsOneWorkerPerProcessorOnFirstUse) {
  vorn::cli::Runtime rt;
  EXPECT_EQ(rt.worker_count(), 0u);
  auto answer = []() -> boost::asio::awaitable<int> { co_return 42; };
  EXPECT_EQ(rt.block_on(answer()), 42);
  // hardware_concurrency may return 0 when the number is unknown; at least one worker is expected
  // even then.
  EXPECT_EQ(rt.worker_count(), std::max(1u, std::thread::hardware_concurrency()));
  rt.shutdown();
  EXPECT_EQ(rt.worker_count(), 0u);
}

}  // namespace
