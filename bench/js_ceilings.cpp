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

namespace {

using vorn::gateway::kRunCodeLimits;
using vorn::gateway::run_sandbox_snippet;
using vorn::gateway::SandboxOutcome;

const std::string kPrelude =
    "function rep(c, n) { var s = ''; var p = c; while (n > 0) { if (n & 1) s += p; p += p; n >>= 1; } return s; }\n"
    "function chain(n) { var o = { base: 1 }; for (var i = 0; i < n; i++) o = Object.create(o); return o; }\n"
    "function ones(n) { var a = []; for (var i = 0; i < n; i++) a[i] = 1; return a; }\n";

struct Script {
  std::string name;
  std::string source;
};

std::vector<Script> scripts() {
  const std::string name(200000, 'v');
  const std::string key(200000, 'k');
  return {
      {"empty", ""},
      {"read over a 100k chain", "var o = chain(99990); for (;;) o.missing;"},
      {"in over a 100k chain", "var o = chain(99990); for (;;) 'missing' in o;"},
      {"super over a 100k chain",
       "var o = chain(99990); var h = { m() { return super.missing; } }; Object.setPrototypeOf(h, o); for (;;) h.m();"},
      {"read past the chain bound", "var o = chain(100001); o.base"},
      {"spread 1M array into a call", "var a = ones(1000000); function f() {} for (;;) f(...a);"},
      {"spread 1M string into a call", "var s = rep('x', 1000000); function f() {} for (;;) f(...s);"},
      {"=== on 8 MiB strings", "var a = rep('x', 8388608), b = rep('x', 8388607) + 'y'; for (;;) a === b;"},
      {"< on 8 MiB strings", "var a = rep('x', 8388608), b = rep('x', 8388607) + 'y'; for (;;) a < b;"},
      {"switch on 8 MiB strings",
       "var a = rep('x', 8388608), b = rep('x', 8388607) + 'y'; for (;;) switch (a) { case b: }"},
      {"unary + on 8 MiB string", "var a = rep(' ', 8388608); for (;;) +a;"},
      {"index end of non-ASCII text", "var s = rep('\u00e9', 4000000); for (;;) s[3999999];"},
      {"for-in break over 1M array", "var a = ones(1000000); for (;;) for (var k in a) break;"},
      {"shrink and regrow length", "var a = [1]; for (;;) { a.length = 1000000; a.length = 0; }"},
      {"object literal, 200 KB key", "for (;;) ({" + key + ": 1});"},
      {"member read, 200 KB key", "var o = {}; for (;;) o." + key + ";"},
      {"indexOf near-miss, 4 MiB text",
       "var a = rep('x', 4194304), b = rep('x', 2097152) + 'y'; for (;;) a.indexOf(b);"},
      {"lastIndexOf near-miss, 4 MiB text",
       "var a = rep('x', 4194304), b = rep('x', 2097152) + 'y'; for (;;) a.lastIndexOf(b);"},
      {"split near-miss, 4 MiB text", "var a = rep('x', 4194304), b = rep('x', 2097152) + 'y'; for (;;) a.split(b);"},
      {"array indexOf, 8 MiB strings",
       "var s = rep('x', 8388608), t = rep('x', 8388607) + 'y', a = []; for (var i = 0; i < 1000; i++) a.push(s);"
       " for (;;) a.indexOf(t);"},
      {"index write 1M past the end", "var a = []; for (;;) { a[1000000] = 1; a.length = 0; }"},
      {"Map.has of an 8 MiB key", "var m = new Map(), k = rep('x', 8388608); for (;;) m.has(k);"},
      {"Set.add of an 8 MiB key", "var s = new Set(), k = rep('x', 8388608); for (;;) s.add(k);"},
      {"1M string spread, kept", "var s = rep('x', 1000000), keep = []; for (;;) keep.push([...s]);"},
      {"200 KB binding name", "function f() { var " + name + " = 1; return " + name + "; } for (;;) f();"},
      {"200 KB name, kept closures",
       "var keep = []; function f() { var " + name + " = 1; return () => " + name + "; } for (;;) keep.push(f());"},
      {"closure after 1M spread", "var a = ones(1000000), keep = []; function f() { return () => 1; } for (;;) keep.push(f(...a));"},
      {"bound after 1M spread", "var a = ones(1000000), keep = []; function f() {} for (;;) keep.push(f.bind(null, ...a));"},
      {"queued bound after 1M spread", "var a = ones(1000000); function f() {} for (;;) queueMicrotask(f.bind(null, ...a));"},
      {"nested applies of 1M lists", "var a = ones(1000000); function f(d) { if (d) f.apply(null, [d - 1].concat(a)); } f(400);"},
  };
}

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
  for (const Script& s : scripts()) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return 1;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      close(pipefd[0]);
      auto r = run_sandbox_snippet(kPrelude + s.source, kRunCodeLimits);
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
