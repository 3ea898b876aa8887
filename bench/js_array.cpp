// Array built-in speed: map and filter over a million elements, a queue
// drained with shift, and sorting ten thousand and a million numbers with
// and without a comparator, each beside `node --jitless` in the same run as
// a ratio. node runs as a process and times the script itself, so its
// start-up is left out; this engine's time includes parsing. The scripts
// build their input first; the "build" rows time that part alone.
// Callbacks are arrow functions, which make no arguments object per call.
#include <iterator>

#include "node_peer.hpp"

namespace {

using vorn::bench::Script;

// Pseudo-random numbers from a linear congruential generator, the same in
// every engine (plain double arithmetic).
#define RANDOM_NUMBERS(N)                                                              \
  "var a = new Array(" #N "); var x = 12345;"                                           \
  " for (var i = 0; i < " #N "; i++) { x = (x * 1103515245 + 12345) % 2147483648; a[i] = x; }"

const Script kScripts[] = {
    {"build_1m", "var a = Array.from({length: 1000000}, (_, i) => i);", 3},
    {"map_filter_1m",
     "var b = a.map((v) => v * 2).filter((v) => v % 3 === 0);"
     " if (b.length !== 333334) throw new Error('wrong length ' + b.length);",
     3, "var a = Array.from({length: 1000000}, (_, i) => i);"},
    {"shift_queue_1k",
     "var s = 0; while (q.length > 0) s += q.shift(); if (s !== 499500) throw new Error('wrong sum');", 3,
     "var q = []; for (var i = 0; i < 1000; i++) q.push(i);"},
    {"shift_queue_10k",
     "var s = 0; while (q.length > 0) s += q.shift(); if (s !== 49995000) throw new Error('wrong sum');", 3,
     "var q = []; for (var i = 0; i < 10000; i++) q.push(i);"},
    {"build_10k", RANDOM_NUMBERS(10000), 3},
    {"sort_10k_default", "a.sort();", 3, RANDOM_NUMBERS(10000)},
    {"sort_10k_cmp", "a.sort((p, q) => p - q);", 3, RANDOM_NUMBERS(10000)},
    {"build_1m_random", RANDOM_NUMBERS(1000000), 3},
    {"sort_1m_default", "a.sort();", 3, RANDOM_NUMBERS(1000000)},
    {"sort_1m_cmp", "a.sort((p, q) => p - q);", 3, RANDOM_NUMBERS(1000000)},
};

}  // namespace

int main() { return vorn::bench::run_beside_node("js-array", kScripts, std::size(kScripts)); }
