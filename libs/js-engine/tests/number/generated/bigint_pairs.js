// Writes the BigInt differential: 10,000 operand pairs of up to 10,000 bits
// (a fixed seed, so every run checks the same pairs), in scripts of 500
// pairs that print a digest line per pair. Each script runs under node and
// under js-run and the outputs must match.
// Usage: node bigint_pairs.js OUT_DIR
'use strict';
const fs = require('fs');
const path = require('path');

const out = process.argv[2];
const kPairs = 10000, kPerScript = 500, kMaxBits = 10000;

// xorshift128+, seeded.
let s0 = 0x243f6a8885a308d3n, s1 = 0x13198a2e03707344n;
const M64 = (1n << 64n) - 1n;
function next64() {
  let x = s0, y = s1;
  s0 = y;
  x ^= (x << 23n) & M64;
  s1 = x ^ y ^ (x >> 17n) ^ (y >> 26n);
  return (s1 + y) & M64;
}
function below(n) { return Number(next64() % BigInt(n)); }

function randomBits(bits) {
  let v = 0n;
  for (let got = 0; got < bits; got += 64) v = (v << 64n) | next64();
  return v & ((1n << BigInt(bits)) - 1n);
}

// Operands: random magnitudes of every size, sizes at the limb edges, and
// the shapes that stress division and the two's-complement operations
// (powers of two, runs of ones, a top limb of ones over zeros).
function operand() {
  const kind = below(10);
  let bits = kind < 3 ? 1 + below(64) : kind < 5 ? 32 * (1 + below(Math.floor(kMaxBits / 32))) + below(3) - 1 : 1 + below(kMaxBits);
  bits = Math.max(1, Math.min(bits, kMaxBits));
  let v;
  switch (below(8)) {
    case 0: v = 1n << BigInt(bits - 1); break;
    case 1: v = (1n << BigInt(bits)) - 1n; break;
    case 2: v = ((1n << BigInt(bits)) - 1n) ^ ((1n << BigInt(Math.max(0, bits - 33))) - 1n); break;
    case 3: if (below(4) === 0) { v = BigInt(below(3)); break; } // 0n, 1n, 2n now and then
    // falls through
    default: v = randomBits(bits) | (1n << BigInt(bits - 1));
  }
  return below(2) ? -v : v;
}

function literal(v) { return (v < 0n ? '-0x' + (-v).toString(16) : '0x' + v.toString(16)) + 'n'; }

const prelude = `
var P = (1n << 61n) - 1n;
function h(r) { return (r % P).toString(36); }
function sample(t, k) {
  var o = t.length + ':';
  for (var i = k % 13; i < t.length; i += 13) o += t[i];
  return o;
}
function abs(x) { return x < 0n ? -x : x; }
function check(a, b, k) {
  var line = [k, h(a + b), h(a - b), h(b - a), h(a * b)];
  try { line.push(h(a / b), h(a % b), h(b / a), h(b % a)); } catch (e) { line.push(e.name); }
  line.push(h(a & b), h(a | b), h(a ^ b), h(-a), h(~b), h(a ** BigInt(k % 4)));
  var n = BigInt(k % 700);
  line.push(h(a << n), h(a >> n), h(b >> BigInt(k * 37 % 12000)), h(a << -n), h(b >> -n));
  line.push(a < b, a <= b, a > b, a == b, a != b, a == -b, a < Number(b), a == Number(a), Number(a), Number(b));
  var w = k * 131 % 12000;
  line.push(h(BigInt.asIntN(w, a)), h(BigInt.asUintN(w, a)), h(BigInt.asIntN(k % 70, b)), h(BigInt.asUintN(k % 70, b)));
  var radix = 2 + k % 35, t = a.toString(radix);
  line.push(radix + '/' + sample(t, k), sample(b.toString(36 - k % 35), k));
  var m = abs(a);
  line.push(BigInt(String(a)) === a, BigInt('0x' + m.toString(16)) === m, BigInt('0o' + m.toString(8)) === m,
            BigInt('0b' + m.toString(2)) === m, BigInt(' ' + String(b) + '\\n') === b);
  console.log(line.join(' '));
}
`;

fs.mkdirSync(out, { recursive: true });
for (let start = 0; start < kPairs; start += kPerScript) {
  const rows = [];
  for (let k = start; k < start + kPerScript; ++k) rows.push(`[${literal(operand())}, ${literal(operand())}]`);
  const body = `${prelude}var pairs = [\n${rows.join(',\n')}\n];\n` +
      `for (var i = 0; i < pairs.length; i++) check(pairs[i][0], pairs[i][1], ${start} + i);\n`;
  fs.writeFileSync(path.join(out, `bigint_pairs_${String(start / kPerScript).padStart(2, '0')}.js`), body);
}
