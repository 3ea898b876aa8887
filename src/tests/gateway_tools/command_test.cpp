/*
 * Checks run_command by running real shell commands and comparing the text, error flag and reason
 * of the outcome. The fixture class sets the approver before each call, so approval and execution
 * can be tested apart. The terminal approver needs a controlling terminal, so its tests fork a
 * child in a session of its own and talk to it through a pseudo-terminal, or give it none.
 * Truncation and the visible form of a command are also tested directly.
 */
#include <unordered_set>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "gateway/command.hpp"
#include "tool_fixture.hpp"

namespace vorn::gateway::testing {
namespace {

class RunCommand : public ToolFixture {
 protected:
  // Replaces the approver, so an earlier list no longer holds.
  void approve(std::unordered_set<std::string> cmds) { approver_ = std::make_unique<PreapprovedApprover>(std::move(cmds)); }
  ToolOutcome run(const std::string& cmd) {
    // Puts exactly this command on the list, so that approval cannot be what stops the run.
    approve({cmd});
    return call("run_command", {{"command", cmd}});
  }
};

TEST_F(RunCommand, ExitCodesAndSections) {
  // A null want skips the comparison of the text; the output of pwd depends on the directory and
  // is checked after the loop. Sections with nothing but blanks are left out, a death by signal
  // shows as -1, and a byte that is not valid UTF-8 becomes the replacement character.
  struct Case {
    const char* cmd;
    const char* want;
    bool error;
  } cases[] = {
      {"echo hi", "approved + executed. exit code: 0\nstdout:\nhi\n", false},
      {"exit 3", "approved + executed. exit code: 3", true},
      {"printf '\\n\\n  \\n'", "approved + executed. exit code: 0", false},
      {"echo oops >&2; exit 1", "approved + executed. exit code: 1\nstderr:\noops\n", true},
      {"echo out; echo err >&2", "approved + executed. exit code: 0\nstdout:\nout\n\nstderr:\nerr\n", false},
      {"kill -9 $$", "approved + executed. exit code: -1", true},
      {"pwd", nullptr, false},
      {"cat; echo done", "approved + executed. exit code: 0\nstdout:\ndone\n", false},  // stdin at end of file
      {"printf '\\377ok'", "approved + executed. exit code: 0\nstdout:\n\xef\xbf\xbdok", false},
  };
  for (const auto& c : cases) {
    auto r = run(c.cmd);
    if (c.want) {
      EXPECT_EQ(r.text, c.want) << c.cmd;
    }
    EXPECT_EQ(r.is_error, c.error) << c.cmd;
    EXPECT_EQ(r.reason, "approved_by:preapproved") << c.cmd;
  }
  EXPECT_EQ(run("pwd").text, "approved + executed. exit code: 0\nstdout:\n" + root_.string() + "\n");
}

TEST_F(RunCommand, OutputCapAndMarker) {
  const std::string head = "approved + executed. exit code: 0\nstdout:\n";
  // 70,000 bytes are cut to 65,536 and get the marker; the next run prints exactly 65,536 and must
  // not get it.
  auto r = run("head -c 70000 /dev/zero | tr '\\0' a");
  EXPECT_EQ(r.text, head + std::string(65536, 'a') + "… (truncated)");
  r = run("head -c 65536 /dev/zero | tr '\\0' a");
  EXPECT_EQ(r.text, head + std::string(65536, 'a'));
  // 30,000 two-byte characters: 60,000 bytes, whole.
  r = run("i=0; s=$(printf '\\303\\251%.0s' $(seq 1 100)); while [ $i -lt 300 ]; do printf '%s' \"$s\"; i=$((i+1)); done");
  std::string e;
  for (int i = 0; i < 30000; ++i) e += "\u00e9";
  EXPECT_EQ(r.text, head + e);
  // Two-byte characters across the limit: cut before the split character.
  r = run("head -c 1 /dev/zero | tr '\\0' a; i=0; while [ $i -lt 400 ]; do printf '\\303\\251%.0s' $(seq 1 100); i=$((i+1)); done");
  std::string cut = "a";
  // One byte and 32,767 characters of two bytes make 65,535. The next character would end at
  // 65,537, so it is dropped whole and the text stays one byte under the limit.
  for (int i = 0; i < 32767; ++i) cut += "\u00e9";
  EXPECT_EQ(r.text, head + cut + "… (truncated)");
  // Megabytes on both streams at once: both are drained, memory stays bounded.
  r = run("head -c 3000000 /dev/zero | tr '\\0' o & head -c 3000000 /dev/zero | tr '\\0' e >&2; wait");
  // Reading one stream to its end before the other would hang, as the command would block on the
  // full pipe of the stream not being read.
  EXPECT_EQ(r.text, head + std::string(65536, 'o') + "… (truncated)\nstderr:\n" + std::string(65536, 'e') +
                        "… (truncated)");
}

TEST_F(RunCommand, SecretsNeverReachTheChild) {
  // Set in this process, because the command inherits its environment from here.
  setenv("VORN_AUDIT_KEY", "00112233445566778899aabbccddeeff", 1);
  setenv("VORN_AUDIT_KEY_FILE", "/k/audit", 1);
  setenv("VORN_ANCHOR_KEY", "anchor-secret", 1);
  setenv("VORN_ANCHOR_KEY_FILE", "/k/anchor", 1);
  setenv("VORN_TEST_PLAIN", "passes-through", 1);
  auto r = run("env");
  // Removed before the checks, so that the variables do not reach later tests.
  unsetenv("VORN_AUDIT_KEY");
  unsetenv("VORN_AUDIT_KEY_FILE");
  unsetenv("VORN_ANCHOR_KEY");
  unsetenv("VORN_ANCHOR_KEY_FILE");
  unsetenv("VORN_TEST_PLAIN");
  // The search also covers the _FILE variable, whose name starts with the same text.
  EXPECT_EQ(r.text.find("VORN_AUDIT_KEY"), std::string::npos);
  EXPECT_EQ(r.text.find("VORN_ANCHOR_KEY"), std::string::npos);
  EXPECT_EQ(r.text.find("00112233445566778899aabbccddeeff"), std::string::npos);
  // Shows that the environment is filtered and not emptied.
  EXPECT_NE(r.text.find("VORN_TEST_PLAIN=passes-through"), std::string::npos);
  EXPECT_TRUE(is_secret_variable("VORN_ANCHOR_KEY_FILE"));
  // The prefix alone does not make a variable secret: the path of the database may be passed on.
  EXPECT_FALSE(is_secret_variable("VORN_AUDIT_DB"));
}

TEST_F(RunCommand, PreapprovedListAndNoApprover) {
  approve({"ls -la"});
  // Blanks around the command are trimmed before the comparison; letter case and inner blanks
  // count, and a listed command does not cover its own shorter form.
  struct Case {
    const char* cmd;
    bool approved;
  } cases[] = {{"ls -la", true}, {"  ls -la \t", true}, {"LS -la", false}, {"ls  -la", false}, {"ls", false}};
  for (const auto& c : cases) {
    auto r = call("run_command", {{"command", c.cmd}});
    if (c.approved) {
      EXPECT_EQ(r.reason, "approved_by:preapproved") << c.cmd;
      // Only the start is compared, since the listing itself depends on the directory.
      EXPECT_EQ(r.text.rfind("approved + executed. exit code: 0", 0), 0u) << c.cmd;
    } else {
      EXPECT_EQ(r.text, "run_command not approved: command is not on the pre-approved list") << c.cmd;
      EXPECT_EQ(r.reason, "approval_denied:preapproved");
      EXPECT_TRUE(r.is_error);
    }
  }
  approver_ = std::make_unique<NoApprover>();
  auto r = call("run_command", {{"command", "ls"}});
  EXPECT_EQ(r.text, "run_command not approved: no approver configured — shell stays off until HITL is set up");
  EXPECT_EQ(r.reason, "approval_denied:none");
}

TEST(Truncate, Limits) {
  EXPECT_EQ(truncate_output(""), "");
  EXPECT_EQ(truncate_output(std::string(65536, 'x')), std::string(65536, 'x'));
  EXPECT_EQ(truncate_output(std::string(65537, 'x')), std::string(65536, 'x') + "… (truncated)");
  // The three-byte character would end at 65,538, past the limit, so it goes as a whole and 65,535
  // bytes remain.
  std::string s = std::string(65535, 'x') + "\u20ac";
  EXPECT_EQ(truncate_output(s), std::string(65535, 'x') + "… (truncated)");
}

// The terminal approver, driven through a pseudo-terminal that is the
// controlling terminal of a child process.
struct TtyRun {
  std::string prompt;
  // -1 also covers a child that did not exit normally, and -2 means that the machine offers no
  // pseudo-terminal, on which the tests skip.
  int status = -1;  // 0 approved, 1 declined (reason in `reason`)
  std::string reason;
};

// Plays the operator: waits for the prompt on the master side, sends the answer, then collects the
// exit status and the reason for a refusal.
TtyRun run_tty_approver(const std::string& command, const std::string& answer) {
  TtyRun out;
  // O_NOCTTY keeps the test process itself from taking this terminal as its controlling one.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    out.status = -2;  // no pseudo-terminals on this machine
    return out;
  }
  // ptsname may return a static buffer, so the name is copied at once.
  const std::string slave = ::ptsname(master);
  int reason_pipe[2];
  if (::pipe2(reason_pipe, O_CLOEXEC) != 0) return out;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int s = ::open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
    if (s < 0) ::_exit(3);
    termios t;
    if (::tcgetattr(s, &t) == 0) {
      // With echo on, the terminal would send the answer back and mix it with the prompt.
      t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(s, TCSANOW, &t);
    }
    TtyApprover a;
    auto r = a.approve(ApprovalRequest{"run_command", command});
    if (!r) (void)!::write(reason_pipe[1], r.error().data(), r.error().size());
    ::_exit(r ? 0 : 1);
  }
  ::close(reason_pipe[1]);
  // Read the prompt up to its last line, then answer.
  char buf[4096];
  // The terminal may or may not turn the newline into "\r\n", so both endings are accepted. A
  // timeout or a closed terminal also ends the loop.
  while (out.prompt.find("[y/N]: \r\n") == std::string::npos && out.prompt.find("[y/N]: \n") == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) break;
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.prompt.append(buf, static_cast<std::size_t>(n));
  }
  (void)!::write(master, answer.data(), answer.size());
  int st = 0;
  ::waitpid(pid, &st, 0);
  out.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  // The child has ended by now, and its short reason waits in the pipe.
  ssize_t n;
  while ((n = ::read(reason_pipe[0], buf, sizeof buf)) > 0) out.reason.append(buf, static_cast<std::size_t>(n));
  ::close(reason_pipe[0]);
  ::close(master);
  return out;
}

TEST(TtyApproverTest, AnswersThroughAPseudoTerminal) {
  // Just "y" and "yes" approve, in any letter case and with blanks around them. An empty line, a
  // longer word such as "yep" and end of input all decline.
  struct Case {
    const char* answer;
    int status;
  } cases[] = {{"Y\n", 0},   {"  yes \n", 0}, {"YES\n", 0},  {"n\n", 1},
               {"\n", 1},    {"yep\n", 1},    {"\x04", 1}};  // ^D: end of input
  for (const auto& c : cases) {
    auto r = run_tty_approver("make test", c.answer);
    if (r.status == -2) GTEST_SKIP() << "no pseudo-terminal available";
    EXPECT_EQ(r.status, c.status) << c.answer;
    if (c.status == 1) {
      EXPECT_EQ(r.reason, "operator declined") << c.answer;
    }
    // The terminal turns "\n" into "\r\n" on output.
    EXPECT_NE(r.prompt.find("[vorn] approve run_command ?\r\n    make test\r\n    [y/N]: "), std::string::npos)
        << r.prompt;
  }
}

TEST(TtyApproverTest, ControlCharactersAreShownVisibly) {
  // Printed raw, the carriage return and the escape sequence would erase the line and leave just
  // "ls" for the operator to see.
  auto r = run_tty_approver("rm -rf ~\r\x1b[2Kls", "n\n");
  if (r.status == -2) GTEST_SKIP() << "no pseudo-terminal available";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.prompt.find('\x1b'), std::string::npos);
  EXPECT_NE(r.prompt.find(R"("rm -rf ~\r\u{1b}[2Kls")"), std::string::npos) << r.prompt;
  EXPECT_EQ(visible_command("ls -la"), "ls -la");
  // Quotes alone do not trigger the quoted form; control characters do, as the newline in the next
  // check shows.
  EXPECT_EQ(visible_command("echo \"hi\""), "echo \"hi\"");
  EXPECT_EQ(visible_command("a\nb"), "\"a\\nb\"");
}

TEST(TtyApproverTest, NoControllingTerminal) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // a new session has no controlling terminal
    TtyApprover a;
    auto r = a.approve(ApprovalRequest{"run_command", "ls"});
    const std::string msg = r ? "approved" : r.error();
    (void)!::write(p[1], msg.data(), msg.size());
    ::_exit(0);
  }
  ::close(p[1]);
  std::string got;
  char buf[512];
  ssize_t n;
  while ((n = ::read(p[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  ::close(p[0]);
  ::waitpid(pid, nullptr, 0);
  // The system's own reason follows this prefix and is not compared.
  EXPECT_EQ(got.rfind("no tty for approval: ", 0), 0u) << got;
}

}  // namespace
}  // namespace vorn::gateway::testing
