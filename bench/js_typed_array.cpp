// Typed-array speed: a 1,000,000-element Float64Array written and summed by
// index (and the same loop over a plain Array), and the block natives set,
// slice, copyWithin, fill, indexOf, reverse and sort, each beside
// `node --jitless` in the same run as a ratio.
#include <iterator>

#include "node_peer.hpp"

namespace {

using vorn::bench::Script;

const Script kScripts[] = {
    {"f64_write_sum_1m",
     "var N = 1000000; var a = new Float64Array(N); for (var i = 0; i < N; i++) a[i] = i * 0.5; var s = 0;"
     " for (var i = 0; i < N; i++) s += a[i]; if (s !== 249999750000) throw new Error('wrong sum ' + s);",
     3},
    // The same loop over a plain Array, for the typed path beside it.
    {"array_write_sum_1m",
     "var N = 1000000; var a = new Array(N).fill(0); for (var i = 0; i < N; i++) a[i] = i * 0.5; var s = 0;"
     " for (var i = 0; i < N; i++) s += a[i]; if (s !== 249999750000) throw new Error('wrong sum ' + s);",
     3},
    {"f64_set_slice_copy_1m_x50",
     "var N = 1000000; var a = new Float64Array(N), b = new Float64Array(N); a.fill(1.5); var t = 0;"
     " for (var r = 0; r < 50; r++) { b.set(a); t += a.slice(r, N - r).length; b.copyWithin(0, 1 + r); }"
     " if (t !== 50 * N - 2450) throw new Error('wrong total ' + t);",
     3},
    {"u8_fill_indexof_sort_1m_x20",
     "var N = 1000000; var a = new Uint8Array(N); var f = 0;"
     " for (var r = 0; r < 20; r++) { a.fill(r, 0, N - 1); a[N - 1] = 255; f += a.indexOf(255); a.reverse(); a.sort(); }"
     " if (f !== 20 * (N - 1)) throw new Error('wrong ' + f);",
     3},
};

}  // namespace

int main() { return vorn::bench::run_beside_node("js-typed-array", kScripts, std::size(kScripts)); }
