// The peak resident memory (VmHWM) of `vorn serve` over stdio under the
// hostile scripts that hold what they make and the engine's hostile corpus,
// one run at a time. First each script in a server of its own (the
// script's own peak, the server's start included), then all of them one
// after another in one server (what a run leaves behind for the next: the
// peak so far and the resident memory after each). After each script a
// `1+1` must be answered. The bound is the storage ceiling (512 MiB) plus
// the buffer ceiling (256 MiB) plus a fixed overhead of 64 MiB; each script
// that holds what it makes also runs after 255 MiB of buffers made first.
//
//   vorn_bench_serve_memory [fresh|shared] [name-substring]
//
// The binary under test is VORN_BENCH_EXE when set, else the `vorn` of this
// build.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "hostile_scripts.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long kBoundMiB = 512 + 256 + 64;
constexpr auto kRunLimit = std::chrono::seconds(300);

struct Script {
  std::string name;
  std::string source;
};

// Made first, the buffers a script may hold beside its storage: the
// script's peak then stands against the whole bound.
const std::string kBuffersFirst =
    "const heldBuffers = []; for (let i = 0; i < 255; i++) heldBuffers.push(new ArrayBuffer(1 << 20));\n";

std::vector<Script> scripts() {
  std::vector<Script> all;
  for (const auto& s : vorn::bench::held_scripts()) {
    const std::string name = fmt::format("{}{}{}", s.name, *s.input ? ", " : "", s.input);
    all.push_back({name, s.source()});
    if (!std::string_view(s.input).contains("buffers"))
      all.push_back({name + " +255 MiB buffers", kBuffersFirst + s.source()});
  }
  for (const auto& s : vorn::bench::corpus_scripts())
    all.push_back({"corpus: " + s.name, vorn::bench::kCorpusPrelude + s.source});
  return all;
}

std::string call_line(int id, const std::string& source) {
  return nlohmann::json{{"jsonrpc", "2.0"},
                        {"id", id},
                        {"method", "tools/call"},
                        {"params", {{"name", "run_code"}, {"arguments", {{"source", source}}}}}}
             .dump() +
         "\n";
}

// A field of /proc/<pid>/status in MiB (-1 when absent).
long status_mib(pid_t pid, const char* field) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::strtol(line.c_str() + std::char_traits<char>::length(field), nullptr, 10) / 1024;
  return -1;
}

class Server {
 public:
  Server(const std::string& exe, const fs::path& dir) {
    fs::create_directories(dir / "ws");
    std::vector<std::string> env = {"VORN_WORKSPACE=" + (dir / "ws").string(),
                                    "VORN_AUDIT_DB=" + (dir / "audit.db").string(), "VORN_PROFILE=reviewer"};
    for (const char* keep : {"PATH", "HOME"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string word = "serve";
    char* argv[] = {const_cast<char*>(exe.c_str()), word.data(), nullptr};
    if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv, envp.data()) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25",)"
         R"("capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})" "\n"
         R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n");
    answer(std::chrono::seconds(30));
  }
  ~Server() {
    ::close(to_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(from_);
  }

  // Runs `source`, then `1+1`: the first answer's text (empty when none
  // came in time) and whether the second said 2.
  std::pair<std::string, bool> run(const std::string& source) {
    id_ += 2;
    send(call_line(id_ - 1, source) + call_line(id_, "1+1"));
    const std::string first = answer(kRunLimit);
    if (first.empty()) return {"", false};
    const std::string second = answer(std::chrono::seconds(30));
    const auto text = [](const std::string& line) {
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded() || !j.contains("result")) return line.substr(0, 120);
      return j["result"]["content"][0]["text"].get<std::string>();
    };
    return {text(first), !second.empty() && text(second).find("result: 2") != std::string::npos};
  }
  long peak_mib() const { return status_mib(pid_, "VmHWM:"); }
  long resident_mib() const { return status_mib(pid_, "VmRSS:"); }

 private:
  void send(const std::string& s) {
    if (::write(to_, s.data(), s.size()) != static_cast<ssize_t>(s.size())) std::exit(1);
  }
  std::string answer(Clock::duration limit) {
    const auto until = Clock::now() + limit;
    for (;;) {
      if (const auto nl = buffered_.find('\n'); nl != std::string::npos) {
        std::string line = buffered_.substr(0, nl);
        buffered_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return "";
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[65536];
      const ssize_t n = ::read(from_, buf, sizeof buf);
      if (n <= 0) return "";
      buffered_.append(buf, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  int id_ = 0;
  std::string buffered_;
};

// How the run ended, shortly: the ceiling's name, or the error.
std::string ended_by(const std::string& text) {
  if (text.empty()) return "no answer";
  std::string first = text.substr(0, text.find('\n'));
  for (const char* cut : {"sandboxed execution aborted (resource ceiling): ", "sandboxed code threw: ",
                          "sandboxed run completed."})
    if (first.starts_with(cut)) first = first.substr(std::char_traits<char>::length(cut));
  if (first.empty()) return "completed";
  return first.substr(0, first.find(" \u2014"));
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string only = argc > 2 ? argv[2] : "";
  std::string exe;
  if (const char* e = std::getenv("VORN_BENCH_EXE"); e && *e) exe = e;
  else exe = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "src" / "vorn").string();
  const fs::path base = fs::temp_directory_path() / fmt::format("vorn-memory-{}", ::getpid());
  std::vector<Script> list;
  for (auto& s : scripts())
    if (only.empty() || s.name.find(only) != std::string::npos) list.push_back(std::move(s));
  std::printf("binary: %s; bound %ld MiB (storage 512 + buffers 256 + 64)\n", exe.c_str(), kBoundMiB);
  int over = 0;
  const auto mark = [&](long peak) {
    if (peak <= kBoundMiB) return "";
    ++over;
    return "  OVER";
  };
  if (mode != "shared") {
    {
      Server idle(exe, base / "idle");
      idle.run("1+1");
      std::printf("a server that ran 1+1: peak %ld MiB\n", idle.peak_mib());
    }
    std::printf("\n%-44s %-46s %9s %s\n", "script (a server each)", "ended by", "peak MiB", "1+1 after");
    for (std::size_t i = 0; i < list.size(); ++i) {
      Server server(exe, base / fmt::format("fresh-{}", i));
      const auto [text, next] = server.run(list[i].source);
      const long peak = server.peak_mib();
      std::printf("%-44s %-46s %9ld %s%s\n", list[i].name.c_str(), ended_by(text).substr(0, 46).c_str(), peak,
                  next ? "answered" : "NOT ANSWERED", mark(peak));
      std::fflush(stdout);
    }
  }
  if (mode != "fresh") {
    std::printf("\n%-44s %-46s %9s %9s %s\n", "script (one server for all)", "ended by", "peak MiB", "RSS after",
                "1+1 after");
    Server server(exe, base / "shared");
    for (const Script& s : list) {
      const auto [text, next] = server.run(s.source);
      const long peak = server.peak_mib();
      std::printf("%-44s %-46s %9ld %9ld %s%s\n", s.name.c_str(), ended_by(text).substr(0, 46).c_str(), peak,
                  server.resident_mib(), next ? "answered" : "NOT ANSWERED", mark(peak));
      std::fflush(stdout);
      if (text.empty()) break;
    }
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  std::printf("\n%d figure(s) over the bound\n", over);
  return over == 0 ? 0 : 1;
}
