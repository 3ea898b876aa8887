// Object statics speed: Object.defineProperty, Object.keys,
// Object.getOwnPropertyNames and hasOwnProperty over 100,000 objects, and
// Object.keys of one object with 100,000 properties, beside
// `node --jitless` and Debian's `duk` in the same run. The engines take
// turns, one run each per round; each figure is the median of its runs and
// the ratios compare the medians. node and duktape time the script
// themselves (a clock read before and after it, printed last), so their
// process start is left out; this engine is timed in process, parsing
// included. Every script builds its objects first; the "build" row times
// that part alone. The scripts stay within ES5 so that duktape runs them.
// A peer that is not installed, or fails a script, shows "n/a".
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "node_peer.hpp"

namespace {

using vorn::bench::cell;
using vorn::bench::kDukClock;
using vorn::bench::kNodeClock;
using vorn::bench::median;
using vorn::bench::on_path;
using vorn::bench::peer_once;
using vorn::bench::PeerClock;
using vorn::bench::ratio;

#define BUILD_100K \
  "var objs = []; for (var i = 0; i < 100000; i++) objs.push({a: i, b: 'x' + i, c: i % 7});"

constexpr int kRounds = 5;

using Script = vorn::bench::Script;

const Script kScripts[] = {
    {"build_100k", BUILD_100K, kRounds},
    {"defineProperty_100k",
     BUILD_100K " for (var i = 0; i < objs.length; i++) Object.defineProperty(objs[i], 'h', {value: i, enumerable: false});"
                " if (objs[99999].h !== 99999) throw new Error('wrong value');", kRounds},
    {"keys_100k",
     BUILD_100K " var n = 0; for (var i = 0; i < objs.length; i++) n += Object.keys(objs[i]).length;"
                " if (n !== 300000) throw new Error('wrong count ' + n);", kRounds},
    {"getOwnPropertyNames_100k",
     BUILD_100K " var n = 0; for (var i = 0; i < objs.length; i++) n += Object.getOwnPropertyNames(objs[i]).length;"
                " if (n !== 300000) throw new Error('wrong count ' + n);", kRounds},
    {"hasOwnProperty_100k",
     BUILD_100K " var n = 0, has = Object.prototype.hasOwnProperty;"
                " for (var i = 0; i < objs.length; i++) { if (objs[i].hasOwnProperty('b')) n++;"
                " if (has.call(objs[i], 'z')) n--; }"
                " if (n !== 100000) throw new Error('wrong count ' + n);", kRounds},
    {"keys_one_100k_props",
     "var big = {}; for (var i = 0; i < 100000; i++) big['p' + i] = i;"
     " if (Object.keys(big).length !== 100000) throw new Error('wrong count');", kRounds},
};

// One run of the engine parsing and running the script on a fresh
// interpreter whose ceilings are out of the way, in milliseconds; a run that
// ends early says why on stderr.
std::optional<double> engine_ms(const Script& s) {
  vorn::bench::Timing t = vorn::bench::engine_once(s, /*unlimited_objects=*/true);
  if (!t.ms) std::fprintf(stderr, "engine (%s): %s\n", s.name, t.failure.c_str());
  return t.ms;
}

// A peer timing the script itself between its clock reads.
struct Peer {
  const char* name;
  const char* exe;
  const char* flag;
  PeerClock clock;
  bool present = false;
};

}  // namespace

int main() {
  char dir_template[] = "/tmp/vorn-js-stdobj-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) {
    std::perror("mkdtemp");
    return 1;
  }
  Peer peers[] = {
      {"node --jitless", "node", "--jitless", kNodeClock},
      {"duktape", "duk", nullptr, kDukClock},
  };
  for (Peer& p : peers) p.present = on_path(p.exe);
  std::printf("%-26s %10s %16s %12s %12s %12s   (medians of %d alternating runs)\n", "script", "vorn ms",
              "node-jitless ms", "duktape ms", "vorn/node", "vorn/duk", kRounds);
  for (const Script& s : kScripts) {
    std::vector<std::string> files;
    for (const Peer& p : peers) {
      std::string file = std::string(dir) + "/" + s.name + "." + p.exe + ".js";
      std::ofstream(file) << p.clock.start << "\n" << s.source << "\n;" << p.clock.print << "\n";
      files.push_back(file);
    }
    std::vector<double> mine, theirs[2];
    bool ok[3] = {true, peers[0].present, peers[1].present};
    for (int r = 0; r < kRounds; ++r) {
      if (ok[0]) {
        auto ms = engine_ms(s);
        if (ms) mine.push_back(*ms);
        else ok[0] = false;
      }
      for (size_t i = 0; i < 2; ++i) {
        if (!ok[i + 1]) continue;
        auto ms = peer_once(peers[i].exe, peers[i].flag, files[i]);
        if (ms) theirs[i].push_back(*ms);
        else ok[i + 1] = false;
      }
    }
    std::optional<double> m = ok[0] && !mine.empty() ? std::optional(median(mine)) : std::nullopt;
    std::optional<double> node = ok[1] && !theirs[0].empty() ? std::optional(median(theirs[0])) : std::nullopt;
    std::optional<double> duk = ok[2] && !theirs[1].empty() ? std::optional(median(theirs[1])) : std::nullopt;
    std::printf("%-26s %10s %16s %12s %12s %12s\n", s.name, cell(m, "%.1f").c_str(), cell(node, "%.1f").c_str(),
                cell(duk, "%.1f").c_str(), cell(ratio(m, node), "%.2fx").c_str(),
                cell(ratio(m, duk), "%.2fx").c_str());
    std::fflush(stdout);
    for (const auto& f : files) std::remove(f.c_str());
  }
  rmdir(dir);
  return 0;
}
