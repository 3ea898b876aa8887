// Async speed: 100,000 awaits in a loop, and 100,000 values of an async
// generator read by for await, each beside `node --jitless` in the same run
// as a ratio. The work runs in jobs after the script, so node's clock is
// read in the last job (the shared runner reads it when the script ends).
#include <iterator>

#include "node_peer.hpp"

namespace {

using vorn::bench::Script;

const Script kScripts[] = {
    {"await_loop_100k",
     "async function f() { var s = 0; for (var i = 0; i < 100000; i++) s += await i; return s; }"
     " f().then(function (v) { if (v !== 4999950000) throw new Error('wrong sum ' + v); vorn_done(); });",
     3},
    {"for_await_100k",
     "async function* g() { for (var i = 0; i < 100000; i++) yield i; }"
     " async function f() { var s = 0; for await (var v of g()) s += v; return s; }"
     " f().then(function (v) { if (v !== 4999950000) throw new Error('wrong sum ' + v); vorn_done(); });",
     3},
};

}  // namespace

int main() { return vorn::bench::run_beside_node("js-async", kScripts, std::size(kScripts), true); }
