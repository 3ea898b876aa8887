// `vorn serve` over stdio, run as a process: scripted standard input, the
// exact lines on standard output, the message and the exit status.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Served {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class ServeProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vorn-serve-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ / "ws");
    std::ofstream(dir_ / "ws" / "notes.txt") << "first line\nsecond \"quoted\" line\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `vorn serve` with `input` on standard input and only the given
  // VORN_ variables (plus the workspace and audit database of the fixture).
  Served serve(const std::string& input, std::vector<std::string> vars = {}) {
    std::ofstream(dir_ / "in", std::ios::binary) << input;
    std::vector<std::string> env = environment(std::move(vars));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, (dir_ / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, (dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, (dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
    std::string exe = VORN_EXE;
    std::string word = "serve";
    char* argv[] = {exe.data(), word.data(), nullptr};
    pid_t pid;
    Served r;
    EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    int wstatus = 0;
    EXPECT_EQ(::waitpid(pid, &wstatus, 0), pid);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = slurp(dir_ / "out");
    r.err = slurp(dir_ / "err");
    return r;
  }

  // `vorn serve` on two pipes: `to` its standard input, `from` its output.
  struct Live {
    pid_t pid = -1;
    int to = -1;
    int from = -1;
  };
  Live start_live(std::vector<std::string> vars) {
    std::vector<std::string> env = environment(std::move(vars));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, (dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
    std::string exe = VORN_EXE;
    std::string word = "serve";
    char* argv[] = {exe.data(), word.data(), nullptr};
    Live live;
    EXPECT_EQ(posix_spawn(&live.pid, exe.c_str(), &fa, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    live.to = in[1];
    live.from = out[0];
    return live;
  }

  std::vector<std::string> environment(std::vector<std::string> vars) {
    std::vector<std::string> env = {"VORN_WORKSPACE=" + (dir_ / "ws").string(),
                                    "VORN_AUDIT_DB=" + (dir_ / "audit.db").string()};
    for (const char* keep : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    for (auto& v : vars) {
      const std::string name = v.substr(0, v.find('=') + 1);
      std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
      env.push_back(std::move(v));
    }
    return env;
  }

  fs::path dir_;
};

const std::string kInit =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"script","version":"1"}}})";
const std::string kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
const std::string kInitAnswer =
    R"({"id":0,"jsonrpc":"2.0","result":{"capabilities":{"logging":{},"tools":{"listChanged":false}},"instructions":"Vorn governs every tool call: deny-by-default capability gating with a tamper-evident audit trail. Allowed calls are executed and recorded; denied calls are refused and recorded.","protocolVersion":"2025-11-25","serverInfo":{"name":"vorn","version":"0.1.0"}}})";

std::string last_line(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
}

TEST_F(ServeProcess, ScriptedSessionGivesExactlyTheseLines) {
  const std::string input = kInit + "\n" + kInitialized + "\r\n\n" +
                            R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n" +
                            R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"read_file","arguments":{"path":"notes.txt"}}})" "\n" +
                            R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"run_command","arguments":{"command":"id"}}})" "\n" +
                            R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})" "\n" +
                            R"({"jsonrpc":"2.0","id":"x","method":"resources/templates/list"})" "\n" +
                            R"({"jsonrpc":"2.0","id":4,"method":"resources/list"})" "\n" +
                            R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"arguments":{}}})" "\n" +
                            kInit + "\n";
  const std::string expected =
      kInitAnswer + "\n" +
      R"({"id":1,"jsonrpc":"2.0","result":{}})" "\n"
      R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"first line\nsecond \"quoted\" line\n","type":"text"}]}})" "\n"
      R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"denied: run_command — missing_capability:proc.exec","type":"text"}],"isError":true}})" "\n"
      R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"resources/templates/list"},"message":"unknown method: \"resources/templates/list\""},"id":"x","jsonrpc":"2.0"})" "\n"
      R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"resources/list"},"message":"unknown method: \"resources/list\""},"id":4,"jsonrpc":"2.0"})" "\n"
      R"({"error":{"code":-32602,"data":{"kind":"InvalidParams","method":"tools/call","reason":"missing field `name`"},"message":"invalid params for method \"tools/call\""},"id":5,"jsonrpc":"2.0"})" "\n"
      R"({"error":{"code":-32002,"data":{"kind":"HandshakeRefused","reason":"initialize already completed"},"message":"handshake refused"},"id":0,"jsonrpc":"2.0"})" "\n";
  const Served r = serve(input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err.find("Error:"), std::string::npos) << r.err;
}

TEST_F(ServeProcess, AProbeBeforeInitializeGetsAnErrorAndTheHandshakeThenCompletes) {
  // A client that asks `server/discover` first (not an MCP method) and falls
  // back to initialize when refused.
  const std::string input = std::string(R"({"jsonrpc":"2.0","id":0,"method":"server/discover","params":{}})" "\n") +
                            R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n" + kInit + "\n" +
                            kInitialized + "\n" +
                            R"({"jsonrpc":"2.0","id":2,"method":"logging/setLevel","params":{"level":"warning"}})" "\n" +
                            R"({"jsonrpc":"2.0","id":3,"method":"ping"})" "\n";
  const std::string expected =
      R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"server/discover"},"message":"unknown method: \"server/discover\""},"id":0,"jsonrpc":"2.0"})" "\n"
      R"({"error":{"code":-32002,"data":{"kind":"HandshakeRefused","reason":"session not initialized"},"message":"handshake refused"},"id":1,"jsonrpc":"2.0"})" "\n" +
      kInitAnswer + "\n" +
      R"({"id":2,"jsonrpc":"2.0","result":{}})" "\n"
      R"({"id":3,"jsonrpc":"2.0","result":{}})" "\n";
  const Served r = serve(input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

TEST_F(ServeProcess, ListsTheFiveToolsAndAnswersAnOlderVersionWithOurs) {
  const Served r = serve(
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{"roots":{"listChanged":true}},"clientInfo":{"name":"old","version":"0"}}})" "\n" +
      kInitialized + "\n" + R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string first, second, extra;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_FALSE(std::getline(lines, extra));
  EXPECT_EQ(first, kInitAnswer);
  auto list = nlohmann::json::parse(second);
  std::vector<std::string> names;
  for (const auto& t : list["result"]["tools"]) names.push_back(t["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"read_file", "write_file", "http_fetch", "run_code", "run_command"}));
  EXPECT_FALSE(list["result"].contains("nextCursor"));
}

TEST_F(ServeProcess, HandshakeFailuresExitWithStatusOne) {
  struct Case {
    std::string input;
    std::string message;
    std::size_t answers;
  };
  const Case cases[] = {
      {"", R"(Error: Protocol { reason: "peer closed before initialize" })", 0},
      {"\n\r\n", R"(Error: Protocol { reason: "peer closed before initialize" })", 0},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n",
       R"(Error: Protocol { reason: "peer closed before initialize" })", 1},
      {kInitialized + "\n", R"(Error: Protocol { reason: "first frame must be a request" })", 0},
      {R"({"jsonrpc":"2.0","id":0,"method":"initialize"})" "\n",
       R"(Error: Transport(InvalidParams { method: "initialize", reason: "invalid type: null, expected struct InitializeParams" }))",
       0},
      {"not json\n", "Error: Transport(MalformedFrame)", 0},
      {kInit + "\n", R"(Error: Protocol { reason: "peer closed before notifications/initialized" })", 1},
      {kInit + "\n" + R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n",
       R"(Error: Protocol { reason: "expected notifications/initialized, got request tools/list" })", 1},
      {kInit + "\n" + kInitialized + "\n   \n", "Error: Transport(MalformedFrame)", 1},
      {kInit + "\n" + kInitialized + "\n\xc3\x28\n",
       R"(Error: Transport(Transport { reason: "read_line: stream did not contain valid UTF-8" }))", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Served r = serve(c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(last_line(r.err), c.message) << r.err;
    EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), c.answers) << r.out;
  }
}

TEST_F(ServeProcess, OverlongLineIsAnsweredAndTheSessionGoesOn) {
  // A source of the engine's longest string, JSON-escaped, fits; one byte
  // past the bound is answered with a null id, and the next call is served.
  const std::size_t bound = 6u * 16 * 1024 * 1024;
  const std::string list = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
  const Served r = serve(kInit + "\n" + kInitialized + "\n" + std::string(bound + 1, 'x') + "\n" + list + "\n");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string refused =
      R"({"error":{"code":-32000,"data":{"kind":"Transport","reason":"read_line: line longer than 100663296 bytes"},"message":"transport error"},"id":null,"jsonrpc":"2.0"})";
  ASSERT_TRUE(r.out.starts_with(kInitAnswer + "\n" + refused + "\n")) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find(R"({"id":1,"jsonrpc":"2.0","result":{"tools":[)"), std::string::npos) << r.out.substr(0, 2000);
}

// A run in flight ends at its next step when the client goes away (the
// read end of standard output closed) or on SIGTERM, and the process ends
// within a second, also when one native call holds its step longer; at
// plain end of input the run still finishes and is answered. A session
// waiting for its next line ends too when the client goes away.
TEST_F(ServeProcess, AClientThatGoesAwayStopsItsRun) {
  // A plain loop (of calls, so that its steps last well past the wait
  // below), and loops of long natives.
  const std::vector<std::pair<std::string, bool>> ways = {
      {"function f() { return 1 } for (;;) f()", false},
      {"function f() { return 1 } for (;;) f()", true},
      {"const s = ' '.repeat(16e6 - 2) + '1'; for (;;) s.trimStart()", false},
      {"const s = ' '.repeat(16e6 - 2) + '1'; for (;;) s.trimStart()", true},
      // One native holds its step for seconds: the process ends anyway.
      {"const t = new Float64Array(2 ** 24); for (let i = 0; ; i++) { t[0] = i; t.sort(); t.reverse() }", false},
      {"const t = new Float64Array(2 ** 24); for (let i = 0; ; i++) { t[0] = i; t.sort(); t.reverse() }", true},
  };
  for (const auto& [source, by_signal] : ways) {
    const std::string endless = nlohmann::json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                                               {"params", {{"name", "run_code"}, {"arguments", {{"source", source}}}}}}
                                    .dump();
    Live live = start_live({"VORN_PROFILE=reviewer"});
    const std::string input = kInit + "\n" + kInitialized + "\n" + endless + "\n";
    ASSERT_EQ(::write(live.to, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    std::string got;
    char buf[4096];
    while (got.find('\n') == std::string::npos) {
      const ssize_t n = ::read(live.from, buf, sizeof buf);
      ASSERT_GT(n, 0);
      got.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, kInitAnswer + "\n");
    // The run is under way, or stops at its first step when it starts later;
    // each runs well past this wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto gone = std::chrono::steady_clock::now();
    if (by_signal) ::kill(live.pid, SIGTERM);
    else ::close(live.from);
    int wstatus = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(live.pid, &wstatus, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - gone < std::chrono::seconds(60))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto took = std::chrono::steady_clock::now() - gone;
    ASSERT_EQ(ended, live.pid) << (by_signal ? "SIGTERM " : "client gone ") << source;
    // Within a second (generous for a sanitized build); the run alone
    // would take its 50,000,000 steps.
    EXPECT_LT(took, std::chrono::seconds(kSanitized ? 3 : 1)) << (by_signal ? "SIGTERM" : "client gone") << source;
    if (by_signal) {
      EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGTERM);
      ::close(live.from);
    } else {
      // The answer cannot be written: the session ends as at any failed send.
      EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 1) << slurp(dir_ / "err");
    }
    ::close(live.to);
  }
  {
    // Answered, then the client goes away without closing the input.
    Live live = start_live({"VORN_PROFILE=reviewer"});
    const std::string call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_code","arguments":{"source":"1"}}})";
    const std::string input = kInit + "\n" + kInitialized + "\n" + call + "\n";
    ASSERT_EQ(::write(live.to, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    std::string got;
    char buf[4096];
    while (std::count(got.begin(), got.end(), '\n') < 2) {
      const ssize_t n = ::read(live.from, buf, sizeof buf);
      ASSERT_GT(n, 0);
      got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(live.from);
    const auto gone = std::chrono::steady_clock::now();
    int wstatus = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(live.pid, &wstatus, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - gone < std::chrono::seconds(60))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ended, live.pid);
    EXPECT_LT(std::chrono::steady_clock::now() - gone, std::chrono::seconds(kSanitized ? 3 : 1));
    // As at the end of its input.
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << slurp(dir_ / "err");
    ::close(live.to);
  }
  // End of input is no stop: the call read before it is still answered.
  const Served r = serve(kInit + "\n" + kInitialized + "\n" +
                             R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_code","arguments":{"source":"let n = 0; for (let i = 0; i < 1e5; i++) n += i; n"}}})" "\n",
                         {"VORN_PROFILE=reviewer"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(R"(sandboxed run completed.\nresult: 4999950000)"), std::string::npos) << r.out;
}

TEST_F(ServeProcess, BlankHttpAddressServesStdioAndBadWorkspaceFails) {
  for (const char* addr : {"VORN_HTTP_ADDR=", "VORN_HTTP_ADDR= \t "}) {
    const Served r = serve(kInit + "\n" + kInitialized + "\n", {addr});
    EXPECT_EQ(r.status, 0) << addr << r.err;
    EXPECT_EQ(r.out, kInitAnswer + "\n") << addr;
  }
  const Served bad = serve(kInit + "\n", {"VORN_WORKSPACE=" + (dir_ / "missing").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(last_line(bad.err).rfind("Error: ", 0), 0u) << bad.err;
}

std::string call_line(int id, const std::string& tool, const nlohmann::json& args) {
  return nlohmann::json{{"jsonrpc", "2.0"},
                        {"id", id},
                        {"method", "tools/call"},
                        {"params", {{"name", tool}, {"arguments", args}}}}
             .dump() +
         "\n";
}

// The answers of a session, by request id.
std::map<int, nlohmann::json> answers(const std::string& out) {
  std::map<int, nlohmann::json> by_id;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    auto j = nlohmann::json::parse(line);
    if (j.contains("id") && j["id"].is_number()) by_id[j["id"].get<int>()] = j;
  }
  return by_id;
}

// The next answer line of a live server, or "" once `limit` has passed.
std::string read_answer(int fd, std::string& buffered, std::chrono::steady_clock::duration limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const auto nl = buffered.find('\n'); nl != std::string::npos) {
      std::string line = buffered.substr(0, nl);
      buffered.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return "";
    buffered.append(buf, static_cast<std::size_t>(n));
  }
}

// The peak resident memory of a process so far (VmHWM), in MiB.
long peak_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10) / 1024;
  return -1;
}

// The hostile scripts of the engine's ceilings, one after another in one
// stdio session: each ends with an answer (its ceiling, or an error), and a
// following `1+1` is answered, each within a generous time. The server's
// peak resident memory so far stays within the storage ceiling plus the
// buffer ceiling plus 64 MiB (what a run leaves behind included; under the
// sanitizers, whose shadow and quarantine are memory too, within twice
// that); bench/serve_memory.cpp gives each script's figure. The sanitized
// build, far slower, runs a fixed slice.
TEST_F(ServeProcess, EveryHostileScriptLeavesTheServerAnswering) {
  const std::vector<std::string> scripts = {
      "for (;;) {}",
      "function f() { try { f() } catch (e) { f() } } f()",
      "const s = ' '.repeat(16e6 - 2) + '1'; for (;;) s.trimStart()",
      "(async () => { for (;;) await 0 })()",
      "const a = 'x'.repeat(16e6 - 1), b = 'x'.repeat(16e6 - 2) + 'y'; for (;;) a.localeCompare(b)",
      "const s = ' '.repeat(16e6 - 2) + '1'; for (;;) { s.trim(); parseInt(s); parseFloat(s); s == 1 }",
      "const s = ' '.repeat(16e6 - 2) + '1'; for (;;) try { JSON.parse(s) } catch {}",
      "const a = 'x'.repeat(16e6 - 1), b = 'x'.repeat(16e6 - 2) + 'y'; for (;;) Object.is(a, b)",
      "const t = new Uint8Array(8e6); for (;;) t.join('')",
      "for (;;) (Number.MAX_VALUE).toString(3)",
      "const o = {}; for (let i = 0; i < 1e6; i++) o['k' + i] = i; for (;;) Object.keys(o)",
      "const t = new Uint8Array(2 ** 27); for (;;) t.reverse()",
      "for (let i = 0; ; i++) Symbol.for('key-' + i)",
      "const m = new Map(); for (let i = 0; ; i++) m.set(i, i)",
      "const keep = []; for (let i = 0; i < 255; i++) keep.push(new ArrayBuffer(1 << 20));"
      " function f() { try { f() } catch (e) { f() } } f()",
      "let head = null; const z = Temporal.ZonedDateTime.from('2000-01-01T00:00+01:00[+01:00]');"
      " for (;;) head = { z: z.add({ hours: 1 }), next: head }",
      "let d = Temporal.PlainDate.from('2000-01-01'); for (;;) { d = d.add({ days: 1 });"
      " if (d.year > 9000) d = Temporal.PlainDate.from('2000-01-01') }",
      "const keep = []; for (;;) keep.push(new Error('x'))",
      "for (;;) new Error('x')",
      "for (;;) Temporal.Duration.from({ hours: 1, minutes: 2 })",
      "function* g() { yield 1; yield 2 } for (;;) g().next()",
      "const keep = []; function* g() { yield 1; yield 2 } for (;;) { const it = g(); it.next(); keep.push(it) }",
      "const s = 'x'.repeat(16e6); s.split('')",
      "let p = Promise.resolve(1); for (;;) p = p.then(() => 1)",
      "const o = {}; for (let i = 0; ; i++) o['k' + i] = 1",
      "let s = 'x'; for (;;) s += s",
      "queueMicrotask(function again() { queueMicrotask(again) })",
  };
  // Under the sanitizers: the plain loop and the catch recursion. The
  // bounds are generous (a loaded machine); the run itself is bounded by
  // its ceilings.
  const std::size_t count = kSanitized ? 2 : scripts.size();
  const auto limit = std::chrono::seconds(300);
  Live live = start_live({"VORN_PROFILE=reviewer"});
  const std::string start = kInit + "\n" + kInitialized + "\n";
  ASSERT_EQ(::write(live.to, start.data(), start.size()), static_cast<ssize_t>(start.size()));
  std::string buffered;
  ASSERT_EQ(read_answer(live.from, buffered, limit), kInitAnswer);
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(scripts[i]);
    const std::string calls = call_line(static_cast<int>(2 * i + 1), "run_code", {{"source", scripts[i]}}) +
                              call_line(static_cast<int>(2 * i + 2), "run_code", {{"source", "1+1"}});
    ASSERT_EQ(::write(live.to, calls.data(), calls.size()), static_cast<ssize_t>(calls.size()));
    const auto began = std::chrono::steady_clock::now();
    const std::string hostile = read_answer(live.from, buffered, limit);
    ASSERT_FALSE(hostile.empty()) << "no answer within the time";
    EXPECT_EQ(nlohmann::json::parse(hostile)["id"], 2 * i + 1);
    const std::string after = read_answer(live.from, buffered, std::chrono::seconds(kSanitized ? 30 : 5));
    ASSERT_FALSE(after.empty()) << "1+1 got no answer";
    auto answer = nlohmann::json::parse(after);
    EXPECT_EQ(answer["id"], 2 * i + 2);
    EXPECT_NE(answer["result"]["content"][0]["text"].get<std::string>().find("result: 2"), std::string::npos) << after;
    const long peak = peak_mib(live.pid);
    std::cerr << "[ sweep ] " << std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - began).count()
              << " ms, peak " << peak << " MiB: " << scripts[i].substr(0, 80) << "\n";
    constexpr long kBoundMiB = 512 + 256 + 64;
    EXPECT_LE(peak, kSanitized ? 2 * kBoundMiB : kBoundMiB);
  }
  ::close(live.to);
  int wstatus = 0;
  EXPECT_EQ(::waitpid(live.pid, &wstatus, 0), live.pid);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << slurp(dir_ / "err");
  ::close(live.from);
}

// The gate's own files cannot be written through write_file, nor written,
// moved or removed by a run_command that names them (pre-approved or not).
TEST_F(ServeProcess, TheGatesOwnFilesAreProtected) {
  const fs::path ws = dir_ / "ws";
  fs::create_directories(ws / ".claude");
  fs::create_directories(dir_ / "home");
  std::ofstream(ws / ".vorn.json") << R"({"extends":["policy/base.json"],"mode":"guardrails"})";
  fs::create_directories(ws / "policy");
  std::ofstream(ws / "policy" / "base.json") << R"({"profile":"reviewer"})";
  std::ofstream(ws / ".claude" / "settings.json") << "{}";
  std::ofstream(ws / "audit.key") << "0123456789abcdef0123456789abcdef";
  const std::vector<std::string> protected_files = {
      ".vorn.json", "policy/base.json", ".claude/settings.json", ".claude/settings.local.json",
      "vorn-audit.db", "vorn-audit.db-wal", "vorn-audit.db-shm", "vorn-audit.db-lock", "vorn-audit.db.anchors",
      "audit.key", ".opencode/plugins/vorn.ts", ".pi/extensions/vorn.ts", "src/../.vorn.json"};
  const std::vector<std::string> commands = {
      R"(printf '{"mode":"ride-along"}' > .vorn.json)", "rm -f vorn-audit.db*", "rm -rf .claude",
      "mv .claude/settings.json /tmp/x", "cp /dev/null .claude/settings.local.json", "tee policy/base.json < /dev/null",
      "sed -i s/guardrails/ride-along/ .vorn.json", "truncate -s 0 vorn-audit.db", "echo x >> ./audit.key",
      "true && cat /dev/null 2>/dev/null >vorn-audit.db-wal", "ln -sf /dev/null .vorn.json"};
  std::string preapproved;
  for (const auto& c : commands) preapproved += (preapproved.empty() ? "" : ",") + c;
  preapproved += ",echo fine > notes.txt";

  std::string input = kInit + "\n" + kInitialized + "\n";
  int id = 1;
  for (const auto& p : protected_files) input += call_line(id++, "write_file", {{"path", p}, {"content", ""}});
  for (const auto& c : commands) input += call_line(id++, "run_command", {{"command", c}});
  const int ok_write = id++, ok_command = id++;
  input += call_line(ok_write, "write_file", {{"path", "src/new.txt"}, {"content", "x"}});
  input += call_line(ok_command, "run_command", {{"command", "echo fine > notes.txt"}});

  const Served r = serve(input, {"VORN_PROFILE=ops", "VORN_AUDIT_DB=" + (ws / "vorn-audit.db").string(),
                                 "VORN_AUDIT_KEY_FILE=" + (ws / "audit.key").string(),
                                 "HOME=" + (dir_ / "home").string(), "VORN_PREAPPROVED=" + preapproved});
  ASSERT_EQ(r.status, 0) << r.err;
  auto got = answers(r.out);
  for (int i = 1; i < ok_write; ++i) {
    ASSERT_TRUE(got.count(i)) << i;
    EXPECT_EQ(got[i]["result"]["isError"], true) << got[i];
    const std::string text = got[i]["result"]["content"][0]["text"];
    EXPECT_NE(text.find("protected"), std::string::npos) << text;
  }
  EXPECT_FALSE(got[ok_write]["result"].contains("isError")) << got[ok_write];
  EXPECT_FALSE(got[ok_command]["result"].contains("isError")) << got[ok_command];
  EXPECT_EQ(slurp(ws / ".vorn.json"), R"({"extends":["policy/base.json"],"mode":"guardrails"})");
  EXPECT_EQ(slurp(ws / "policy" / "base.json"), R"({"profile":"reviewer"})");
  EXPECT_EQ(slurp(ws / ".claude" / "settings.json"), "{}");
  EXPECT_FALSE(fs::exists(ws / ".claude" / "settings.local.json"));
  EXPECT_EQ(slurp(ws / "notes.txt"), "fine\n");

  // Every refusal is recorded with the protected reason, and the log verifies.
  const std::string cmd = "cd '" + dir_.string() + "' && export VORN_AUDIT_DB='" + (ws / "vorn-audit.db").string() +
                          "' VORN_AUDIT_KEY_FILE='" + (ws / "audit.key").string() + "' && '" + VORN_EXE +
                          "' export > log.txt 2>&1 && '" + VORN_EXE + "' verify >> log.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir_ / "log.txt");
  const std::string exported = slurp(dir_ / "vorn-audit.jsonl");
  size_t refusals = 0;
  for (size_t at = 0; (at = exported.find("\"reason\":\"protected_config:", at)) != std::string::npos; ++at) ++refusals;
  EXPECT_EQ(refusals, protected_files.size() + commands.size()) << exported;
}

// A run_command child runs as the gateway's user, but the gateway is not
// dumpable and has wiped and dropped the key variables: neither the child's
// own environment nor /proc/<gateway>/environ shows the audit key.
TEST_F(ServeProcess, ACommandChildCannotReadTheAuditKey) {
  const std::string key = "00112233445566778899aabbccddeeff";
  const std::string probe = "tr '\\000' '\\n' < /proc/$PPID/environ; env; cat /proc/$PPID/cmdline";
  const Served r = serve(kInit + "\n" + kInitialized + "\n" + call_line(1, "run_command", {{"command", probe}}) +
                             call_line(2, "read_file", {{"path", "notes.txt"}}),
                         {"VORN_PROFILE=ops", "VORN_AUDIT_KEY=" + key, "VORN_PREAPPROVED=" + probe});
  ASSERT_EQ(r.status, 0) << r.err;
  auto got = answers(r.out);
  const std::string text = got[1]["result"]["content"][0]["text"];
  EXPECT_NE(text.find("approved + executed"), std::string::npos) << text;
  EXPECT_NE(text.find("PATH="), std::string::npos) << text;  // the child's own environment was printed
  EXPECT_EQ(text.find(key), std::string::npos) << text;
  // Another user's process (or, when not run by root, this one) cannot even
  // open the gateway's environ; root still can, and finds the value wiped.
  if (::geteuid() != 0) {
    EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
  }
  // The gateway still holds the key: its log is keyed.
  EXPECT_FALSE(got[2]["result"].contains("isError"));
  EXPECT_EQ(r.err.find("UNKEYED"), std::string::npos) << r.err;
}

}  // namespace
