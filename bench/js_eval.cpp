// Evaluator speed: small scripts (recursion, a tight loop, arithmetic,
// property-heavy objects, string building and scanning, array building and
// iteration, closures, JSON) and larger ones of the kinds an agent writes
// (text with regexps, a comparator sort, classes, JSON, a Map, strings)
// timed under this engine beside `node --jitless` and Debian's `duk` in the
// same run, as ratios of medians of alternating runs net of start-up, with
// each process's peak memory, each row checked against the goal (within
// 1.5x of node and faster than duktape, memory within 2x of node's); then
// the cost of a fresh interpreter with its realm. The engine
// is timed in process (parse and run on a fresh interpreter) and as the
// `js-run` tool built beside this benchmark, a process like the peers: its
// figure is its wall time less its median time for an empty script, while
// node and duktape read a clock around the script themselves.
// duktape runs a script's ES5 form where it has one. A peer that is not
// installed, or cannot run a script (duktape has no `let`), shows "n/a"; a script this engine aborts or throws on shows the
// outcome.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "node_peer.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using vorn::bench::cell;
using vorn::bench::median;
using vorn::bench::on_path;
using vorn::bench::PeerClock;

struct Script {
  const char* name;
  const char* source;
  // The ES5 form duktape runs where the script uses what duktape lacks
  // (class, Map, let); null: duktape runs `source`.
  const char* es5_source = nullptr;
};

// The pseudo-random sequence the workload scripts draw from (the same in
// every engine).
#define VORN_RND "var seed = 12345; function rnd(n) { seed = (seed * 16807) % 2147483647; return seed % n; }"

// The particle simulation, written once with class syntax and once in ES5.
constexpr const char* kParticles =
    "class Vec { constructor(x, y) { this.x = x; this.y = y; }"
    " add(o) { return new Vec(this.x + o.x, this.y + o.y); } scale(k) { return new Vec(this.x * k, this.y * k); }"
    " get len() { return Math.sqrt(this.x * this.x + this.y * this.y); } }"
    " class Particle { mass = 1; constructor(i) { this.pos = new Vec(i % 100, (i * 7) % 100);"
    " this.vel = new Vec(((i * 13) % 7) - 3, ((i * 17) % 5) - 2); this.mass += i % 3; }"
    " step(dt) { this.pos = this.pos.add(this.vel.scale(dt));"
    " if (this.pos.x < 0 || this.pos.x > 100) this.vel = new Vec(-this.vel.x, this.vel.y);"
    " if (this.pos.y < 0 || this.pos.y > 100) this.vel = new Vec(this.vel.x, -this.vel.y); }"
    " get energy() { const v = this.vel.len; return 0.5 * this.mass * v * v; } }"
    " const ps = []; for (let i = 0; i < 1000; i++) ps.push(new Particle(i));"
    " for (let t = 0; t < 60; t++) for (const p of ps) p.step(0.1);"
    " let e = 0; for (const p of ps) e += p.energy; if (!(e > 0)) throw new Error('energy ' + e);";
constexpr const char* kParticlesEs5 =
    "function Vec(x, y) { this.x = x; this.y = y; }"
    " Vec.prototype.add = function (o) { return new Vec(this.x + o.x, this.y + o.y); };"
    " Vec.prototype.scale = function (k) { return new Vec(this.x * k, this.y * k); };"
    " Object.defineProperty(Vec.prototype, 'len', { get: function () { return Math.sqrt(this.x * this.x + this.y * this.y); } });"
    " function Particle(i) { this.mass = 1; this.pos = new Vec(i % 100, (i * 7) % 100);"
    " this.vel = new Vec(((i * 13) % 7) - 3, ((i * 17) % 5) - 2); this.mass += i % 3; }"
    " Particle.prototype.step = function (dt) { this.pos = this.pos.add(this.vel.scale(dt));"
    " if (this.pos.x < 0 || this.pos.x > 100) this.vel = new Vec(-this.vel.x, this.vel.y);"
    " if (this.pos.y < 0 || this.pos.y > 100) this.vel = new Vec(this.vel.x, -this.vel.y); };"
    " Object.defineProperty(Particle.prototype, 'energy', { get: function () { var v = this.vel.len; return 0.5 * this.mass * v * v; } });"
    " var ps = []; for (var i = 0; i < 1000; i++) ps.push(new Particle(i));"
    " for (var t = 0; t < 60; t++) for (var j = 0; j < ps.length; j++) ps[j].step(0.1);"
    " var e = 0; for (var j = 0; j < ps.length; j++) e += ps[j].energy; if (!(e > 0)) throw new Error('energy ' + e);";

const Script kScripts[] = {
    {"recursion_fib", "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } var r = fib(25);"
                      " if (r !== 75025) throw new Error('fib ' + r);"},
    {"empty_loop", "var s = 0; for (var i = 0; i < 1000000; i++) { s = s + i; }"},
    {"let_loop", "let t = 0; for (let i = 0; i < 300000; i++) { let j = i * 2; t += j; }"},
    {"arithmetic",
     "var y = 0, z = 0; for (var i = 1; i < 300000; i++) {"
     " y = (y * 31 + (i ^ (i >>> 3))) % 1000003; z += i * 0.5 / (i + 1) - (i & 15); }"},
    {"property_access",
     "var o = {a: 1, b: 2, c: 3}; var s = 0; for (var i = 0; i < 300000; i++) {"
     " o.a = o.b + o.c; o.b = o.a - i; s += o.a; }"},
    {"property_objects",
     "var list = []; for (var i = 0; i < 50000; i++) list.push({id: i, name: 'n' + (i % 100), x: i * 2, y: i % 7});"
     " var s = 0; for (var k = 0; k < 4; k++) for (var i = 0; i < list.length; i++) { var o = list[i];"
     " s += o.x + o.y; o.y = o.y + 1; }"},
    {"array_elements",
     "var a = []; for (var i = 0; i < 100000; i++) a[i] = i; var s = 0;"
     " for (var k = 0; k < 3; k++) for (var i = 0; i < 100000; i++) s += a[i];"},
    {"array_push_iter",
     "var a = []; for (var i = 0; i < 200000; i++) a.push(i * 3); var s = 0;"
     " a.forEach(function (v) { s += v; }); var b = a.map(function (v) { return v + 1; });"},
    {"closures",
     "function counter() { var c = 0; return function () { c = c + 1; return c; }; } var t = 0;"
     " for (var i = 0; i < 20000; i++) { var f = counter(); f(); t += f(); }"
     " if (t !== 40000) throw new Error('closures ' + t);"},
    {"string_building", "var s = ''; for (var i = 0; i < 20000; i++) { s += 'x' + i; } s.length;"},
    // About 1 MB of text with some non-ASCII characters: a charCodeAt scan of
    // every position, then an indexOf loop over it.
    {"string_scan_1mb",
     "var parts = []; for (var i = 0; i < 100000; i++) parts.push('word' + (i % 97) + (i % 13 === 0 ? ' caf\\u00e9' : ''));"
     " var s = parts.join(' '); var h = 0; for (var i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) | 0;"
     " var c = 0, p = 0; while ((p = s.indexOf('word5', p)) >= 0) { c++; p++; }"
     " if (c !== 11341) throw new Error('wrong count ' + c);"},
    {"json_round_trip",
     "var rows = []; for (var i = 0; i < 5000; i++) rows.push({id: i, name: 'row ' + i, tags: ['a', 'b'], v: i / 3});"
     " var text = JSON.stringify(rows); var back = JSON.parse(text);"
     " for (var k = 0; k < 3; k++) back = JSON.parse(JSON.stringify(back));"
     " if (back.length !== 5000) throw new Error('json');"},
    // The kinds of script an agent writes. About 1.5 MB of text split into
    // lines and words, each word tested against two regexp literals, then a
    // global replace.
    {"text_regexp_1_5mb",
     VORN_RND " var vocab = ['alpha', 'beta', 'Gamma', 'delta', 'epsilon', 'zeta', 'eta', 'theta', 'iota', 'kappa',"
     " 'lambda', 'mu', 'x1', 'y2', 'Omega', 'caf\\u00e9']; var lines = [];"
     " for (var i = 0; i < 30000; i++) { var ws = []; for (var k = 0; k < 8; k++) ws.push(vocab[rnd(vocab.length)]);"
     " lines.push(ws.join(' ')); } var text = lines.join('\\n');"
     " var rows = text.split('\\n').map(function (line) { return line.split(' '); }); var plain = 0, caps = 0, chars = 0;"
     " for (var i = 0; i < rows.length; i++) { var ws = rows[i]; for (var k = 0; k < ws.length; k++) { var w = ws[k];"
     " if (/^[a-z]+$/i.test(w)) plain++; if (/^[A-Z]/.test(w)) caps++; chars += w.length; } }"
     " var upper = text.replace(/a/g, 'A').length; if (plain < 1 || upper !== text.length) throw new Error('text');"},
    {"sort_objects_100k",
     VORN_RND " var people = []; for (var i = 0; i < 100000; i++) people.push({name: 'p' + rnd(5000), age: rnd(90), id: i});"
     " people.sort(function (a, b) { return a.age - b.age || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0); });"
     " for (var i = 1; i < people.length; i++) if (people[i - 1].age > people[i].age) throw new Error('order');"},
    {"class_particles", kParticles, kParticlesEs5},
    {"json_1mb_x4",
     "var rows = []; for (var i = 0; i < 10000; i++) rows.push({id: i, name: 'item ' + i, tags: ['x', 'y' + (i % 10)],"
     " price: i * 1.25, ok: i % 2 === 0, nested: {a: i, b: 'text ' + (i % 50)}}); var text;"
     " for (var k = 0; k < 4; k++) { text = JSON.stringify(rows); rows = JSON.parse(text); }"
     " if (rows.length !== 10000 || text.length < 1000000) throw new Error('json ' + text.length);"},
    {"map_word_count",
     VORN_RND " var words = []; for (var i = 0; i < 250000; i++) words.push('w' + rnd(5000));"
     " var counts = new Map(); for (var i = 0; i < words.length; i++) { var w = words[i]; counts.set(w, (counts.get(w) || 0) + 1); }"
     " var top = 0; counts.forEach(function (v) { if (v > top) top = v; }); if (counts.size !== 5000) throw new Error('map');",
     VORN_RND " var words = []; for (var i = 0; i < 250000; i++) words.push('w' + rnd(5000));"
     " var counts = {}, size = 0; for (var i = 0; i < words.length; i++) { var w = '$' + words[i];"
     " if (counts[w] === undefined) { counts[w] = 0; size++; } counts[w]++; }"
     " var top = 0; for (var k in counts) if (counts[k] > top) top = counts[k]; if (size !== 5000) throw new Error('map');"},
    {"string_concat_join",
     "var s = ''; for (var i = 0; i < 200000; i++) { s += 'item' + i + ';'; } var parts = [];"
     " for (var i = 0; i < 200000; i++) parts.push('row' + i); var joined = parts.join(',');"
     " if (s.length < 1000000 || joined.length < 1000000) throw new Error('strings');"},
};

constexpr int kRepeats = 7;

// One wall time, in milliseconds, of the engine parsing and running the
// script on a fresh interpreter, or the outcome that ended it.
std::optional<double> engine_once(const char* source, std::string& failure) {
  vorn::bench::Timing t = vorn::bench::engine_once({"", source, 1});
  if (!t.ms) failure = t.failure;
  return t.ms;
}

// The js-run tool of the same build: <build>/libs/js-engine/js-run beside
// <build>/bench/vorn_bench_js_eval.
std::string js_run_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "js-run";
  std::string self(buf, static_cast<size_t>(n));
  std::string dir = self.substr(0, self.rfind('/'));
  return dir.substr(0, dir.rfind('/')) + "/libs/js-engine/js-run";
}

// A peer and how its time for a script is taken: node and duktape time the
// script themselves (a clock read before and after it, printed last), which
// keeps their process start, large and noisy for node, out of the figure;
// js-run has no clock a script can read (the engine's clock is fixed), so
// its figure is its wall time less its median wall time for an empty script.
struct Peer {
  const char* name;
  std::vector<std::string> argv;
  std::optional<PeerClock> clock;  // the peer's own timer; none for js-run
  bool present = false;
  double baseline_ms = 0;
  bool es5 = false;  // runs a script's ES5 form where it has one
};

// The short form of an outcome for a table cell.
std::string failure_cell(const std::string& text) { return vorn::bench::failure_cell(text, 24); }

// The file a peer runs for a script.
std::string peer_file(const Peer& p, size_t index, const std::string& dir, const Script& s) {
  std::string path = dir + "/" + s.name + "." + std::to_string(index) + ".js";
  std::ofstream f(path);
  const char* source = p.es5 && s.es5_source ? s.es5_source : s.source;
  if (p.clock) f << p.clock->start << "\n" << source << "\n;" << p.clock->print << "\n";
  else f << source << "\n";
  return path;
}

// One time of a peer for a script file, in milliseconds; a failed run of
// js-run gives its outcome line.
std::optional<double> peer_once(vorn::bench::Launcher& launcher, const Peer& p, const std::string& path,
                                std::string& failure, double& peak_mib) {
  auto run = launcher.run(p.argv, path);
  if (!run) return std::nullopt;
  peak_mib = run->peak_mib;
  if (!run->ok) {
    if (!p.clock) failure = run->last_line;
    return std::nullopt;
  }
  if (p.clock) return vorn::bench::printed_ms(run->last_line);
  return std::max(run->wall_ms - p.baseline_ms, 0.001);
}

void compare_with_peers(vorn::bench::Launcher& launcher) {
  char dir_template[] = "/tmp/vorn-js-eval-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) {
    std::perror("mkdtemp");
    return;
  }
  std::vector<Peer> peers = {
      {"js-run", {js_run_path()}, std::nullopt},
      {"node --jitless", {"node", "--jitless"}, vorn::bench::kNodeClock},
      {"duktape", {"duk"}, vorn::bench::kDukClock, false, 0, true},
  };
  std::string empty = std::string(dir) + "/empty.js";
  std::ofstream(empty) << "\n";
  for (Peer& p : peers) {
    p.present = on_path(p.argv[0]);
    if (!p.present) continue;
    std::vector<double> base;
    std::string ignored;
    for (int r = 0; r < kRepeats; ++r) {
      auto run = launcher.run(p.argv, empty);
      if (!run || !run->ok) {
        p.present = false;
        break;
      }
      base.push_back(run->wall_ms);
    }
    p.baseline_ms = p.present ? median(base) : 0;
  }
  // The ratios and the goal compare times net of start-up: js-run less its
  // empty-script time, the peers by their own clocks; memory is each
  // process's peak resident set.
  std::printf("%-18s %10s %10s %16s %12s %12s %12s %10s %10s %9s %6s\n", "script", "vorn ms", "js-run ms",
              "node-jitless ms", "duktape ms", "js-run/node", "js-run/duk", "js-run MiB", "node MiB", "mem/node",
              "goal");
  int met = 0, rows = 0;
  for (const Script& s : kScripts) {
    // One run of each in turn, kRepeats times; the medians are compared.
    std::vector<double> runs[4], peaks[3];
    std::string failure[4];
    bool stopped[4] = {false, false, false, false};
    std::string paths[3];
    for (size_t i = 0; i < peers.size(); ++i)
      if (peers[i].present) paths[i] = peer_file(peers[i], i, dir, s);
    for (int r = 0; r < kRepeats; ++r) {
      if (!stopped[3]) {
        auto ms = engine_once(s.source, failure[3]);
        if (ms) runs[3].push_back(*ms);
        else stopped[3] = true;
      }
      for (size_t i = 0; i < peers.size(); ++i) {
        if (!peers[i].present || stopped[i]) continue;
        double peak = 0;
        auto ms = peer_once(launcher, peers[i], paths[i], failure[i], peak);
        if (ms) {
          runs[i].push_back(*ms);
          peaks[i].push_back(peak);
        }
        else stopped[i] = true;
      }
    }
    for (size_t i = 0; i < peers.size(); ++i)
      if (peers[i].present) std::remove(paths[i].c_str());
    auto value = [&](size_t i) -> std::optional<double> {
      if (stopped[i] || runs[i].empty()) return std::nullopt;
      return median(runs[i]);
    };
    auto shown = [&](size_t i) {
      return failure[i].empty() ? cell(value(i), "%.2f") : failure_cell(failure[i]);
    };
    auto peak = [&](size_t i) -> std::optional<double> {
      if (stopped[i] || peaks[i].empty()) return std::nullopt;
      return median(peaks[i]);
    };
    std::optional<double> mine = value(3), theirs[3] = {value(0), value(1), value(2)};
    // The ratios compare js-run with each peer; without js-run, the in-process time stands in.
    std::optional<double> ours = theirs[0] ? theirs[0] : mine;
    auto ratio = [&](size_t i) -> std::optional<double> {
      if (!ours || !theirs[i]) return std::nullopt;
      return *ours / *theirs[i];
    };
    std::optional<double> vs_node = ratio(1), vs_duk = ratio(2);
    std::optional<double> mem = vorn::bench::ratio(peak(0), peak(1));
    const char* goal = "n/a";
    if (vs_node) {
      bool ok = *vs_node <= 1.5 && (!vs_duk || *vs_duk < 1.0) && (!mem || *mem <= 2.0);
      goal = ok ? "met" : "miss";
      ++rows;
      met += ok;
    }
    std::printf("%-18s %10s %10s %16s %12s %12s %12s %10s %10s %9s %6s\n", s.name, shown(3).c_str(),
                shown(0).c_str(), cell(theirs[1], "%.2f").c_str(), cell(theirs[2], "%.2f").c_str(),
                cell(vs_node, "%.2fx").c_str(), cell(vs_duk, "%.2fx").c_str(), cell(peak(0), "%.1f").c_str(),
                cell(peak(1), "%.1f").c_str(), cell(mem, "%.2fx").c_str(), goal);
    std::fflush(stdout);
  }
  std::printf("goal (net of start-up: js-run within 1.5x of node --jitless and faster than duktape; peak memory"
              " within 2x of node's): met on %d of %d scripts\n", met, rows);
  // Reading a variable declared `depth` functions out, in a loop: the
  // cost should not grow with the depth.
  auto nested = [](int depth) {
    std::string src = "var r = (function () { var outer = 1;";
    for (int d = 0; d < depth; ++d) src += " return (function () {";
    src += " var s = 0; for (var i = 0; i < 300000; i++) s += outer; return s;";
    for (int d = 0; d < depth; ++d) src += " })();";
    src += " })(); if (r !== 300000) throw new Error('depth');";
    return src;
  };
  std::optional<double> depth_ms[2];
  std::string depth_failure;
  const int depths[2] = {10, 100};
  for (int k = 0; k < 2; ++k) {
    std::string src = nested(depths[k]);
    std::vector<double> runs;
    for (int r = 0; r < kRepeats && depth_failure.empty(); ++r)
      if (auto ms = engine_once(src.c_str(), depth_failure)) runs.push_back(*ms);
    if (depth_failure.empty()) depth_ms[k] = median(runs);
  }
  if (!depth_failure.empty()) std::printf("outer variable read at depth 10 and 100: %s\n", depth_failure.c_str());
  else
    std::printf("outer variable read at depth 10: %.2f ms, at depth 100: %.2f ms, ratio %.2fx (goal: 1x)\n",
                *depth_ms[0], *depth_ms[1], *depth_ms[1] / *depth_ms[0]);
  for (const Peer& p : peers)
    std::printf("%s process start (empty script, median): %s ms\n", p.name,
                p.present ? cell(p.baseline_ms, "%.2f").c_str() : "n/a");
  // The cost every run_code call pays before its script starts.
  constexpr int kFresh = 200;
  auto start = Clock::now();
  for (int i = 0; i < kFresh; ++i) {
    js::Interp interp = js::new_interpreter();
    benchmark::DoNotOptimize(interp.heap.size());
  }
  double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kFresh;
  js::Interp sample = js::new_interpreter();
  std::printf("fresh interpreter with its realm: %.1f us (%zu objects, %zu functions)\n", us, sample.heap.size(),
              sample.functions.size());
  std::remove(empty.c_str());
  rmdir(dir);
  std::fflush(stdout);
}

void BM_NewInterpreter(benchmark::State& state) {
  for (auto _ : state) {
    js::Interp interp = js::new_interpreter();
    benchmark::DoNotOptimize(interp.heap.size());
  }
}
BENCHMARK(BM_NewInterpreter)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Forked first, while this process is small.
  vorn::bench::Launcher launcher;
  compare_with_peers(launcher);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
