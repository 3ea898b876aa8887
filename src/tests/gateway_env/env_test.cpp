// The gateway built from the environment, each case in a child process of
// its own (own environment, own working directory, own standard error).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gateway/gateway_config.hpp"
#include "gateway/policy_env.hpp"
#include "gateway/workspace.hpp"

// POSIX has the program declare this itself; build() walks it to find the variables to remove.
extern char** environ;

namespace vorn::gateway {
namespace {

namespace fs = std::filesystem;

// Reads until end of file and closes the descriptor. End of file comes once no process holds the
// write end, so the caller has to close its own copy first.
std::string drain(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

// What a built gateway holds, in one comparable text.
std::string summary(GatewayServer& gw) {
  // Each setting gets a labelled line in a fixed order, so tests can compare the whole text or
  // search for one line with its newline, which keeps a prefix from matching.
  std::ostringstream s;
  // A default Caller stands for an anonymous one. The grant shown is the effective one, after
  // policy and ceiling have been applied.
  s << "anonymous: " << cap_set_text(granted_for_caller(gw.capability_table(), Caller{}, gw.policy(), gw.ceiling()))
    << "\nhosts:";
  for (const auto& h : gw.egress().hosts) s << " " << h;
  s << "\nschemes:";
  for (const auto& h : gw.egress().schemes) s << " " << h;
  const CallBudget b = gw.budget_snapshot();
  // An unset limit prints "-", which keeps it apart from a limit of 0.
  auto num = [](const std::optional<std::uint32_t>& v) { return v ? std::to_string(*v) : std::string("-"); };
  s << "\napprover: " << gw.approver().name() << "\nbudget: " << num(b.max_calls) << " "
    << num(b.max_calls_per_tool) << " " << num(b.rate_per_min) << " window " << b.window_secs
    << "\nceiling: " << (gw.ceiling() ? std::string(gw.ceiling()->name) : "-") << "\npolicy:";
  if (gw.policy())
    for (const auto& [name, caps] : gw.policy()->roles) s << " " << name;
  s << "\nworkspace: " << gw.workspace().string() << "\n";
  return s.str();
}

// Both texts come from the child through pipes, since the gateway it built ends with that process.
struct Built {
  std::string err;  // standard error of the build
  std::string out;  // the summary, or "error: <display>"
};

class GatewayEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorn-env-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = *canonicalize_workspace(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Forks, gives the child just the VORN_ variables listed, builds the gateway there and sends
  // back its summary. The environment and working directory of the test process stay as they were.
  Built build(std::vector<std::pair<std::string, std::string>> vars) {
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(err[1], 2);
      ::close(err[0]);
      ::close(out[0]);
      // The names are collected first because unsetenv changes the very array this loop walks.
      std::vector<std::string> names;
      for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with("VORN_")) names.emplace_back(entry.substr(0, entry.find('=')));
      }
      // Removal comes before setting, so a variable from the developer's own shell cannot slip in,
      // and those asked for are not removed again.
      for (const auto& n : names) ::unsetenv(n.c_str());
      for (const auto& [k, v] : vars) ::setenv(k.c_str(), v.c_str(), 1);
      // Relative paths, such as the default audit database, then land in the temporary directory.
      // Status 3 makes the exit check in the parent fail.
      if (::chdir(dir_.c_str()) != 0) ::_exit(3);
      auto gw = build_gateway_from_env();
      const std::string text = gw ? summary(**gw) : "error: " + gw.error().display();
      // _exit() below does not flush stdio buffers, so anything still held there would be lost.
      std::fflush(stderr);
      (void)!::write(out[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(out[1]);
    ::close(err[1]);
    Built b;
    // Standard output is drained first, so what the child writes to standard error has to fit into
    // its pipe until then.
    b.out = drain(out[0]);
    b.err = drain(err[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A crash or a nonzero exit of the child is a failure of its own, apart from the texts the
    // test compares.
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    return b;
  }

  // The summary of a gateway with no variables set. The workspace is dir_ because the child has
  // made that its working directory.
  std::string defaults() const {
    std::string s = "anonymous: fs.read, sandbox.run\nhosts:\nschemes: https\napprover: none\nbudget: - - - window "
                    "60\nceiling: -\npolicy:\nworkspace: " +
                    dir_.string() + "\n";
    return s;
  }

  fs::path dir_;
};

// Tests compare the whole of standard error with this line followed by kUnkeyed, so the order of
// the messages is checked as well as their text.
constexpr const char* kReviewerLine =
    "vorn: capability profile 'reviewer' — read-only + sandboxed compute; no writes, no network, no shell\n";
constexpr const char* kUnkeyed =
    "vorn: audit log is UNKEYED — tamper-evident against casual edits only. Set VORN_AUDIT_KEY (hex, ≥16 bytes) or "
    "VORN_AUDIT_KEY_FILE for a forgery-resistant keyed chain.\n";

TEST_F(GatewayEnv, NothingSet) {
  auto b = build({});
  EXPECT_EQ(b.err, std::string(kReviewerLine) + kUnkeyed);
  EXPECT_EQ(b.out, defaults());
  // With no path given, the database is created in the working directory.
  EXPECT_TRUE(fs::exists(dir_ / "vorn-audit.db"));
}

// The gateway's log is the long-lived writer's: its -wal file is made as
// long as SQLite lets it grow before folding it in (the process here ends
// without closing the log, so the file is as the gateway left it).
TEST_F(GatewayEnv, TheAuditLogsWalIsMadeLongAtTheStart) {
  build({});
  // A write-ahead log has a 32-byte header, then a 24-byte header before each page. For 1024 pages
  // of 4096 bytes that is 32 + 1024 * 4120 = 4,218,912 bytes.
  EXPECT_GE(fs::file_size(dir_ / "vorn-audit.db-wal"), 32u + 1024u * (4096u + 24u));
}

TEST_F(GatewayEnv, Profiles) {
  // Blanks at the ends and letter case do not matter: "  Ops " selects "ops".
  auto b = build({{"VORN_PROFILE", "  Ops "}});
  // Cuts out the first line with its newline, leaving the later messages aside.
  EXPECT_EQ(b.err.substr(0, b.err.find('\n') + 1),
            "vorn: capability profile 'ops' — full toolset; network egress-allowlisted, shell behind human approval\n");
  EXPECT_NE(b.out.find("anonymous: fs.read, fs.write, proc.exec, net.outbound, sandbox.run\n"), std::string::npos);
  b = build({{"VORN_PROFILE", " wizard "}});
  // An unknown name is reported without its blanks and falls back to the reviewer, so a typing
  // error never widens the grant.
  EXPECT_EQ(b.err, "vorn: unknown profile 'wizard', falling back to 'reviewer'\n" + std::string(kReviewerLine) + kUnkeyed);
  EXPECT_EQ(b.out, defaults());
  // A value of blanks counts as unset and brings no warning.
  b = build({{"VORN_PROFILE", "   "}});
  EXPECT_EQ(b.err, std::string(kReviewerLine) + kUnkeyed);
}

TEST_F(GatewayEnv, CeilingAlsoCapsAnonymousCallers) {
  // The profile alone would grant five capabilities; the ceiling keeps those that the reviewer has
  // too, fs.read and sandbox.run.
  auto b = build({{"VORN_PROFILE", "ops"}, {"VORN_MAX_PROFILE", "reviewer"}});
  EXPECT_NE(b.err.find("vorn: deployment ceiling — every caller, anonymous included, capped at 'reviewer' (VORN_MAX_PROFILE).\n"),
            std::string::npos);
  EXPECT_NE(b.out.find("anonymous: fs.read, sandbox.run\n"), std::string::npos) << b.out;
  EXPECT_NE(b.out.find("ceiling: reviewer\n"), std::string::npos);
  b = build({{"VORN_MAX_PROFILE", "  "}});
  EXPECT_EQ(b.err, std::string(kReviewerLine) + kUnkeyed);
  EXPECT_EQ(b.out, defaults());
  // Unlike an unknown profile, an unknown ceiling is dropped with a message, and callers then go
  // uncapped.
  b = build({{"VORN_MAX_PROFILE", " root "}});
  EXPECT_NE(b.err.find("vorn: unknown VORN_MAX_PROFILE 'root' — ignoring (no ceiling)\n"), std::string::npos);
  EXPECT_NE(b.out.find("ceiling: -\n"), std::string::npos);
}

TEST_F(GatewayEnv, Approvers) {
  // "tty" has to match exactly, without blanks and in lower case, and it wins over a pre-approved
  // list. A list with nothing but commas and blanks leaves no approver.
  struct Case {
    std::vector<std::pair<std::string, std::string>> vars;
    const char* approver;
  } cases[] = {
      {{{"VORN_HITL", "tty"}}, "operator-tty"},
      {{{"VORN_HITL", "TTY"}}, "none"},
      {{{"VORN_HITL", " tty"}}, "none"},
      {{{"VORN_HITL", "tty"}, {"VORN_PREAPPROVED", "ls"}}, "operator-tty"},
      {{{"VORN_PREAPPROVED", " , ,  "}}, "none"},
      {{{"VORN_PREAPPROVED", "ls -la, Make Test"}}, "preapproved"},
  };
  for (const auto& c : cases) {
    auto b = build(c.vars);
    EXPECT_NE(b.out.find(std::string("approver: ") + c.approver + "\n"), std::string::npos) << b.out;
  }
  // Entries keep their letter case and inner blanks; only the ends are trimmed.
  ::setenv("VORN_PREAPPROVED", " Make  Test ,ls", 1);
  // Read in this process, as the approver itself is needed here. It has taken over the list by the
  // time the variable is removed, since the checks below still find their entry.
  auto a = approver_from_env();
  ::unsetenv("VORN_PREAPPROVED");
  EXPECT_TRUE(a->approve({"run_command", "Make  Test"}));
  EXPECT_FALSE(a->approve({"run_command", "make  test"}));
  EXPECT_FALSE(a->approve({"run_command", "Make Test"}));
}

TEST_F(GatewayEnv, BudgetNumbers) {
  // The text has to be a whole unsigned 32-bit number, and one leading plus sign is accepted.
  // 4294967295 is the largest value; one more counts as unset, as do blanks, signs and fractions.
  // "0" stays a real limit of 0.
  struct Case {
    const char* value;
    const char* want;
  } cases[] = {{"+5", "5"},  {" 5", "-"},  {"5 ", "-"}, {"-1", "-"},          {"5.0", "-"},
               {"4294967296", "-"}, {"4294967295", "4294967295"}, {"0", "0"}, {"", "-"}, {"++5", "-"}, {"x", "-"}};
  for (const auto& c : cases) {
    // The three variables get the same value, so one pass shows that they follow the same parsing
    // rules.
    auto b = build({{"VORN_MAX_CALLS", c.value}, {"VORN_MAX_CALLS_PER_TOOL", c.value}, {"VORN_RATE_PER_MIN", c.value}});
    EXPECT_NE(b.out.find(std::string("budget: ") + c.want + " " + c.want + " " + c.want + " window 60\n"),
              std::string::npos)
        << c.value << "\n" << b.out;
    // A value that cannot be used is ignored silently, with no extra line on standard error.
    EXPECT_EQ(b.err, std::string(kReviewerLine) + kUnkeyed) << c.value;
  }
}

TEST_F(GatewayEnv, EgressLists) {
  // Entries are trimmed and put in lower case, and empty ones between commas are dropped. Hosts
  // and schemes keep the order given.
  auto b = build({{"VORN_EGRESS_ALLOW", " API.Example.com ,, b.org ,"}, {"VORN_EGRESS_SCHEMES", " HTTP ,https,"}});
  EXPECT_NE(b.out.find("hosts: api.example.com b.org\nschemes: http https\n"), std::string::npos) << b.out;
}

TEST_F(GatewayEnv, PolicyFile) {
  // The file names "ops-lead" first, while the message and the summary list "auditor" first: roles
  // come out sorted by name.
  std::ofstream(dir_ / "policy.json") << R"({"roles":{"ops-lead":["proc.exec"],"auditor":["fs.read"]}})";
  // Capability names are case-sensitive, so "fs.READ" makes the whole file invalid.
  std::ofstream(dir_ / "broken.json") << R"({"roles":{"x":["fs.READ"]}})";
  auto b = build({{"VORN_POLICY_FILE", "  " + (dir_ / "policy.json").string() + " "}});
  EXPECT_NE(b.err.find("vorn: operator policy file loaded — 2 custom role(s): auditor, ops-lead (they apply to authenticated "
                       "callers only; with the pass-through authenticator every caller is anonymous, so none applies)\n"), std::string::npos)
      << b.err;
  EXPECT_NE(b.out.find("policy: auditor ops-lead\n"), std::string::npos);
  b = build({{"VORN_POLICY_FILE", "   "}});
  EXPECT_EQ(b.out, defaults());
  // A policy that was asked for but cannot be read fails the build; the gateway does not start
  // without it.
  b = build({{"VORN_POLICY_FILE", (dir_ / "missing.json").string()}});
  EXPECT_EQ(b.out, "error: VORN_POLICY_FILE: cannot read policy file " + (dir_ / "missing.json").string() +
                       ": No such file or directory (os error 2)");
  b = build({{"VORN_POLICY_FILE", (dir_ / "broken.json").string()}});
  EXPECT_EQ(b.out, "error: VORN_POLICY_FILE: role \"x\": unknown capability \"fs.READ\"");
  // Messages printed before the failure stay printed.
  EXPECT_EQ(b.err, std::string(kReviewerLine) + kUnkeyed);
}

TEST_F(GatewayEnv, WorkspaceAndAuditStore) {
  fs::create_directories(dir_ / "ws");
  fs::create_symlink(dir_ / "ws", dir_ / "ws-link");
  // The relative name is resolved in the child's working directory, and the summary shows the
  // target of the link, not the link.
  auto b = build({{"VORN_WORKSPACE", "ws-link"}});
  EXPECT_NE(b.out.find("workspace: " + (dir_ / "ws").string() + "\n"), std::string::npos) << b.out;
  b = build({{"VORN_WORKSPACE", (dir_ / "none").string()}});
  EXPECT_EQ(b.out, "error: No such file or directory (os error 2)");
  b = build({{"VORN_AUDIT_DB", (dir_ / "no-such-dir" / "a.db").string()}});
  // Just the prefix is compared, so the wording that follows may vary.
  EXPECT_EQ(b.out.rfind("error: ", 0), 0u) << b.out;
  // The 32 hex digits are 16 bytes, the minimum named in the message, so the notice about an
  // unkeyed log is gone. A new database is named because earlier builds left an unkeyed one in
  // this directory.
  b = build({{"VORN_AUDIT_KEY", "00112233445566778899aabbccddeeff"}, {"VORN_AUDIT_DB", (dir_ / "k.db").string()}});
  EXPECT_EQ(b.err, kReviewerLine);
}

TEST(AuthRefusal, NamesTheFirstVariableSet) {
  // Cleared first, because this test runs in the test process itself and would otherwise see what
  // the shell had set.
  for (const char* v : {"VORN_AUTH_JWT_KEY_FILE", "VORN_AUTH_JWKS_URL", "VORN_AUTH_JWKS_FILE"}) ::unsetenv(v);
  EXPECT_FALSE(auth_refusal());
  ::setenv("VORN_AUTH_JWKS_FILE", "/k", 1);
  ::setenv("VORN_AUTH_JWKS_URL", "https://idp/jwks", 1);
  auto msg = auth_refusal();
  ASSERT_TRUE(msg);
  // The URL variable is named although the file variable was set before it, so the order of the
  // checks decides and not the order of setting.
  EXPECT_EQ(*msg,
            "vorn: VORN_AUTH_JWKS_URL is set but this binary was built without HTTP authentication — refusing to "
            "serve unauthenticated. Unset VORN_AUTH_* (or authenticate at a proxy).\n");
  ::unsetenv("VORN_AUTH_JWKS_FILE");
  ::unsetenv("VORN_AUTH_JWKS_URL");
}

TEST(EnvReaders, WorkspaceFromEnv) {
  ::unsetenv("VORN_WORKSPACE");
  EXPECT_EQ(workspace_from_env(), ".");
  ::setenv("VORN_WORKSPACE", " /w ", 1);
  // The value is returned untouched, blanks included, unlike the profile name and the policy path,
  // which are trimmed.
  EXPECT_EQ(workspace_from_env(), " /w ");
  ::unsetenv("VORN_WORKSPACE");
}

TEST(ProfilesCommand, OutputMatchesTheGoldenFile) {
  const std::string golden_path = std::string(VORN_SOURCE_DIR) + "/src/tests/gateway_env/profiles.golden";
  // Binary mode keeps the bytes as they are, so line endings count in the comparison.
  std::ifstream in(golden_path, std::ios::binary);
  ASSERT_TRUE(in) << golden_path;
  const std::string golden((std::istreambuf_iterator<char>(in)), {});
  // The function is compared before the executable, so a failure of the second check alone points
  // at the command line and not at the listing.
  EXPECT_EQ(profiles_listing(), golden);
  // And through the executable.
  FILE* p = ::popen((std::string(VORN_EXE) + " profiles").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the command and returns its status; 0 means that it ended normally with exit
  // code 0.
  EXPECT_EQ(::pclose(p), 0);
  EXPECT_EQ(out, golden);
}

}  // namespace
}  // namespace vorn::gateway
