// `vorn serve` over stdio, run as a process: scripted standard input, the
// exact lines on standard output, the message and the exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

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
    std::vector<std::string> env = {"VORN_WORKSPACE=" + (dir_ / "ws").string(),
                                    "VORN_AUDIT_DB=" + (dir_ / "audit.db").string()};
    for (const char* keep : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    for (auto& v : vars) {
      const std::string name = v.substr(0, v.find('=') + 1);
      std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
      env.push_back(std::move(v));
    }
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

TEST_F(ServeProcess, OverlongLineEndsTheSession) {
  const Served r = serve(kInit + "\n" + kInitialized + "\n" + std::string(4 * 1024 * 1024 + 1, 'x') + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(last_line(r.err), R"(Error: Transport(Transport { reason: "read_line: line longer than 4194304 bytes" }))");
  EXPECT_EQ(r.out, kInitAnswer + "\n");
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

}  // namespace
