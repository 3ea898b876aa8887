// Hostile scripts under run_code's ceilings: each one runs through the
// gateway's sandbox entry in a child process of its own, followed there by
// an ordinary call; the table shows how each ended, its wall time, the
// child's peak resident memory, and whether the next call was answered.
// The first row is an empty script: the baseline of the process itself.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "gateway/js_runner.hpp"
#include "hostile_scripts.hpp"

namespace {

using vorn::gateway::kRunCodeLimits;
using vorn::gateway::run_sandbox_snippet;
using vorn::gateway::SandboxOutcome;
using vorn::bench::CorpusScript;

std::string describe(const SandboxOutcome& o) {
  switch (o.kind) {
    case SandboxOutcome::Kind::Aborted: return "abort: " + o.message.substr(0, o.message.find(" \u2014"));
    case SandboxOutcome::Kind::Threw: return o.message;
    case SandboxOutcome::Kind::BadSyntax: return "syntax: " + o.message;
    case SandboxOutcome::Kind::Completed: return "completed";
  }
  return "?";
}

}  // namespace

int main() {
  std::printf("%-32s %-48s %9s %11s %s\n", "script", "outcome", "wall ms", "peak MiB", "next call");
  for (const CorpusScript& s : vorn::bench::corpus_scripts()) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return 1;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      close(pipefd[0]);
      auto r = run_sandbox_snippet(vorn::bench::kCorpusPrelude + s.source, kRunCodeLimits);
      std::string line = r ? describe(*r) : "unavailable";
      auto next = run_sandbox_snippet("1 + 1", kRunCodeLimits);
      line += next && next->result == "2" ? "\tanswered" : "\tNOT ANSWERED";
      if (write(pipefd[1], line.data(), line.size()) < 0) _exit(1);
      _exit(0);
    }
    close(pipefd[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::string outcome = text.substr(0, text.find('\t'));
    std::string next = text.find('\t') == std::string::npos ? "crashed" : text.substr(text.find('\t') + 1);
    std::printf("%-32s %-48s %9.0f %11.1f %s\n", s.name.c_str(), outcome.c_str(), ms,
                static_cast<double>(usage.ru_maxrss) / 1024.0, next.c_str());
    std::fflush(stdout);
  }
  return 0;
}
