// BigInt speed: multiplying two 200,000-bit numbers, dividing their
// 400,000-bit product by a 200,000-bit number, and the decimal text of the
// product, each beside `node --jitless` in the same run as a ratio of
// medians. node runs as a process and times the script itself, so its
// start-up is left out; this engine's time includes parsing. Each script
// builds its operands first; the "build" row times that part alone, and
// the division and text rows include one product.
#include <iterator>

#include "node_peer.hpp"

namespace {

using vorn::bench::Script;

#define OPERANDS "var a = (1n << 200000n) - 12345n, b = (1n << 200000n) - 999n;"

const Script kScripts[] = {
    {"build_200k", OPERANDS, 5},
    {"mul_200k_x20", OPERANDS " var r = 0n; for (var i = 0; i < 20; i++) r ^= a * b;", 5},
    {"div_400k_200k_x20", OPERANDS " var p = a * b, q = 0n; for (var i = 0; i < 20; i++) q ^= p / (a + 7n);", 5},
    {"text_400k", OPERANDS " var s = (a * b).toString(); if (s.length !== 120412) throw new Error('length ' + s.length);", 5},
};

}  // namespace

int main() { return vorn::bench::run_beside_node("js-bigint", kScripts, std::size(kScripts)); }
