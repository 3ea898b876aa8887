// `%` and the bitwise operators give the same numbers on every path: two
// names, a global's read, an operator nested in another, a compound
// assignment and the general path (a Number object's valueOf). Whole
// operands from 1 to 2^31 - 1 divide as integers; zeros keep their sign,
// and NaN, the infinities, fractions, negatives and larger numbers take
// the long way.
const show = (r) => (Object.is(r, -0) ? '-0' : String(r));
const values = [0, -0, 1, -1, 2, 3, 7, -7, 0.5, -0.5, 5.5, -5.5, 1000003, 2147483646, 2147483647,
  2147483648, -2147483648, 4294967295, 4294967296, 9007199254740991, 9007199254740992, 1e21,
  -1e21, 1.7976931348623157e308, 5e-324, NaN, Infinity, -Infinity];
var gx = 0, gy = 0;
for (const x of values) {
  const row = [];
  for (const y of values) {
    gx = x; gy = y;
    let v = x;
    v %= y;
    const boxed = new Number(x) % y;
    row.push(show(x % y), show(gx % gy), show((x + 0) % (y * 1)), show((x % y) - 0), show(v), show(boxed));
  }
  console.log(show(x), row.join(' '));
}
// The shapes of the bench loops: a hash wrapped to 32 bits and a remainder
// of a growing sum.
var h = 0, k = 0;
for (var i = 1; i < 3000; i++) {
  h = (h * 31 + i * 7919) | 0;
  k = (k * 31 + (i ^ (i >>> 3))) % 1000003;
}
console.log(h, k, [(2 ** 31 - 1) % 2 ** 31, 2 ** 31 % (2 ** 31 - 1), -(2 ** 31) % 3, 6 % -4, -6 % 4, -6 % -3].map(show).join(' '));
// The bitwise operators and shifts on the general path (an operand that
// converts first) give what they give on two numbers.
for (const x of values) {
  const bx = new Number(x), sx = String(x);
  console.log(show(x), [bx & 0xffff, bx | 0, sx ^ -1, bx << 3, sx >> 2, bx >>> 1, bx << 33, sx >>> -1,
    x << bx, x >> sx, (bx ** 1) % 7].map(show).join(' '));
}
