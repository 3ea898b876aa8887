// The bitwise operators and shifts take their operands' 32-bit words:
// fractions truncate toward zero, negatives wrap, large numbers keep their
// low bits, and NaN, the infinities and numbers past 2^63 give 0 or their
// low bits as the long conversion finds them.
const values = [0, -0, 0.5, -0.5, 1.5, -1.5, 2.9, -2.9, 31, 32, 33, -1, -31, -32, -33,
  2147483647, 2147483648, -2147483648, -2147483649, 4294967295, 4294967296, 4294967297,
  -4294967296, -4294967297, 1e10 + 0.75, -1e10 - 0.75, 9007199254740991, 9007199254740992,
  -9007199254740993, 2 ** 62 + 2 ** 40, -(2 ** 62) - 2 ** 33, 2 ** 63 - 1024, 2 ** 63, -(2 ** 63),
  2 ** 63 + 4096, 2 ** 64 + 2 ** 12, -(2 ** 70) - 2 ** 20, 1.7976931348623157e308, 5e-324,
  NaN, Infinity, -Infinity];
for (const x of values) {
  const row = [x & 0xffff, x | 0, x ^ -1, x << 3, x >> 2, x >>> 1, ~x];
  for (const y of [0, 1, 31, 32, -1, 2.5, 2 ** 63 + 2 ** 12, NaN]) row.push(x << y, x >> y, x >>> y, x & y);
  console.log(String(x), row.join(' '));
}
// Compound assignments and the general path (a string operand) agree.
let a = 4294967301.9, b = '4294967301.9';
a |= 0; b |= 0;
let c = -2.5, d = '-2.5';
c >>>= 0; d >>>= 0;
console.log(a, b, c, d, (2 ** 53 + 2) ^ 1, '9007199254740994' ^ 1);
