// Arithmetic, number text and the numeric operators.
console.log(2 + 3 * 4, 7 / 2, 7 % 3, -7 % 3, 2 ** 10, 2 ** 59, 2 ** 70);
console.log(0.1 + 0.2, 1 / 3, 1e21, 1e20, 123e-20, 0.000001, 1e-7, 5e-324);
console.log(1 / 0, -1 / 0, 0 / 0, 1.7976931348623157e308 * 10);
console.log(5 & 3, 5 | 3, 5 ^ 3, ~5, 1 << 31, -8 >> 1, -1 >>> 0, 1 << 33, 4294967296 | 0);
console.log(123456789 * 987654321, 0.1 * 3, 100 / 3, 2 ** -3, (-2) ** 3);
var x = 10;
x += 5; x -= 3; x *= 2; x /= 3; x %= 5; x **= 2;
console.log(x);
var i = 0, s = 0;
for (i = 0; i < 100; i++) s += i * i;
console.log(s, i++, ++i, i--, --i);
// Remainders of whole numbers, signs and zeros, and past 2^53.
console.log([[7, 3], [7, -3], [-7, 3], [-7, -3], [-4, 2], [4, -2], [0, 5], [-0, 5], [5.5, 2], [6, 0.5], [6, 1.5],
  [2 ** 53, 3], [2 ** 53 + 2, 3], [2 ** 53, 2 ** 53], [2 ** 53 - 1, 2 ** 53], [1e300, 7], [3, 2 ** 60], [2 ** 60, 7],
  [1, 0], [1, Infinity], [1e-300, 3], [123456789, 1000003]].map(function (p) {
  var r = p[0] % p[1];
  return Object.is(r, -0) ? '-0' : String(r);
}).join(' '));
