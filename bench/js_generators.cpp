// Generator speed: 1,000,000 values yielded by a generator and taken by a
// for-of loop, and 200,000 values passed on through a yield* delegation,
// each beside `node --jitless` in the same run as a ratio.
#include <iterator>

#include "node_peer.hpp"

namespace {

using vorn::bench::Script;

const Script kScripts[] = {
    {"yield_for_of_1m",
     "function* g(n) { for (let i = 0; i < n; i++) yield i; } var s = 0; for (const x of g(1000000)) s += x;"
     " if (s !== 499999500000) throw new Error('wrong sum ' + s);",
     3},
    {"yield_star_200k",
     "function* inner(n) { for (let i = 0; i < n; i++) yield i; } function* outer(n) { yield* inner(n); }"
     " var s = 0; for (const x of outer(200000)) s += x; if (s !== 19999900000) throw new Error('wrong sum ' + s);",
     3},
};

}  // namespace

int main() { return vorn::bench::run_beside_node("js-generators", kScripts, std::size(kScripts)); }
