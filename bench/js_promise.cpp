// Promise speed: a 1,000,000-link then chain and Promise.all over 10,000
// promises, each beside `node --jitless` in the same run as a ratio. The
// work runs in jobs after the script, so node's clock is read in the last
// job (the shared runner reads it when the script ends).
#include <iterator>

#include "node_peer.hpp"

namespace {

using vorn::bench::Script;

const Script kScripts[] = {
    {"then_chain_1m",
     "var inc = function (v) { return v + 1; }; var p = Promise.resolve(0);"
     " for (var i = 0; i < 1000000; i++) p = p.then(inc);"
     " p.then(function (v) { if (v !== 1000000) throw new Error('wrong chain ' + v); vorn_done(); });",
     3},
    {"promise_all_10k",
     "var ps = []; for (var i = 0; i < 10000; i++) ps.push(i % 2 ? Promise.resolve(i) : new Promise(function (r) { r(i); }));"
     " Promise.all(ps).then(function (v) { if (v.length !== 10000 || v[9999] !== 9999) throw new Error('wrong all');"
     " vorn_done(); });",
     5},
};

}  // namespace

int main() { return vorn::bench::run_beside_node("js-promise", kScripts, std::size(kScripts), true); }
