// Writes the number-to-text differential: 100,000 doubles (a fixed seed)
// through toFixed, toExponential and toPrecision, with the digit counts
// walking through every allowed value, and through toString in radix 2-36,
// in scripts of 2,000 doubles printing one line each. Each script runs under
// node and under js-run and the outputs must match.
// Usage: node num_doubles.js OUT_DIR
'use strict';
const fs = require('fs');
const path = require('path');

const out = process.argv[2];
const kDoubles = 100000, kPerScript = 2000;

let s0 = 0x452821e638d01377n, s1 = 0xbe5466cf34e90c6cn;
const M64 = (1n << 64n) - 1n;
function next64() {
  let x = s0, y = s1;
  s0 = y;
  x ^= (x << 23n) & M64;
  s1 = x ^ y ^ (x >> 17n) ^ (y >> 26n);
  return (s1 + y) & M64;
}
function below(n) { return Number(next64() % BigInt(n)); }

const view = new DataView(new ArrayBuffer(8));
// Doubles of every kind: any bit pattern, short decimals (where the ties
// of the digit rounding sit), integers on both sides of 2^53 and 1e21,
// neighbours of powers of ten, and the special values.
function double() {
  switch (below(8)) {
    case 0: case 1: {
      view.setBigUint64(0, next64());
      return view.getFloat64(0);
    }
    case 2: case 3: {
      const digits = 1 + below(17);
      let m = 0;
      for (let i = 0; i < digits; ++i) m = m * 10 + below(10);
      return (below(2) ? -1 : 1) * m / 10 ** below(25);
    }
    case 4: return (below(2) ? -1 : 1) * (below(1 << 30) * 2 ** below(60) + below(1000));
    case 5: {
      const p = 10 ** (below(60) - 30);
      const x = below(2) ? p * (1 + (below(3) - 1) * 2 ** -52) : p;
      return (below(2) ? 5 : 9.5) * x;
    }
    case 6: {
      view.setBigUint64(0, next64() & 0x800fffffffffffffn | BigInt(below(3)) << 52n);
      return view.getFloat64(0);  // subnormals and the smallest normals
    }
    default: return [0, -0, NaN, Infinity, -Infinity, 0.5, 1.5, 2.5, 0.125, 1e21, 999999999999999.9, 5e-324,
                     1.7976931348623157e308, 1.005, 0.000001, 1e-7, 123.456, 9.995][below(18)];
  }
}

function literal(x) {
  if (Object.is(x, -0)) return '-0';
  if (Number.isNaN(x)) return 'NaN';
  return String(x);
}

const prelude = `
function check(x, k) {
  var f = k % 101, e = (k * 7 + 3) % 101, p = 1 + (k * 13) % 100;
  var line = [k, String(x), x.toFixed(f), x.toExponential(e), x.toPrecision(p)];
  if (k % 5 === 0) line.push(x.toExponential(), x.toFixed(), x.toPrecision());
  line.push(x.toString(2 + k % 35));
  console.log(line.join(' '));
}
`;

fs.mkdirSync(out, { recursive: true });
for (let start = 0; start < kDoubles; start += kPerScript) {
  const xs = [];
  for (let k = start; k < start + kPerScript; ++k) xs.push(literal(double()));
  const body = `${prelude}var xs = [\n${xs.join(',\n')}\n];\n` +
      `for (var i = 0; i < xs.length; i++) check(xs[i], ${start} + i);\n`;
  fs.writeFileSync(path.join(out, `num_doubles_${String(start / kPerScript).padStart(2, '0')}.js`), body);
}
