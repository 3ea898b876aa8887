// Operators over the conversions: ToInt32/ToUint32 wrapping, remainder and
// exponent edge cases, string order by UTF-16 code units, loose equality.
var ints = [0, -1, 1.9, -1.9, 2147483647, 2147483648, -2147483649, 4294967295, 4294967296, 4294967297,
  1e20, -1e20, 2 ** 53, 2 ** 53 + 2, 1e308, NaN, Infinity, -Infinity, 0.5, -0.5];
for (var i = 0; i < ints.length; i++) {
  var x = ints[i];
  console.log('' + (x | 0), '' + (x >>> 0), '' + (x >> 3), '' + (x << 5), '' + ~x, '' + (x ^ 0x5555), '' + (x & -1));
}
console.log(1 << 32, 1 << -1, -1 >>> 31, -1 >> 40, 5 >>> 33);
var mods = [[5, 3], [-5, 3], [5, -3], [-5, -3], [5.5, 2], [-5.5, 2], [0.3, 0.1], [1, Infinity], [Infinity, 1],
  [0, 5], [-0, 5], [5, 0], [1e300, 3], [2 ** 53, 7]];
for (var j = 0; j < mods.length; j++) console.log('' + mods[j][0] % mods[j][1], 1 / (mods[j][0] % mods[j][1]));
console.log(2 ** 10, 2 ** -2, (-2) ** 3, (-8) ** (1 / 3), 0 ** 0, Infinity ** 0, NaN ** 0, 1 ** NaN,
  (-1) ** Infinity, 0.5 ** -Infinity, 10 ** 21, 10 ** -7, 2 ** 0.5, 1 / 0 ** -1, '' + (-0) ** 3);
var strs = ['a', 'b', 'B', '', 'ab', 'a\u0000', '\uFFFF', '\u{10000}', '\u{1F600}', '\uE000', '\uD7FF', 'é', 'z',
  '\u{10FFFF}', 'abc\u{1F600}', 'abc\uFFFF'];
for (var a = 0; a < strs.length; a++) {
  var row = '';
  for (var b = 0; b < strs.length; b++) row += strs[a] < strs[b] ? '<' : strs[a] > strs[b] ? '>' : '=';
  console.log(a, row);
}
var eqs = [0, -0, '', '0', ' 0 ', '0x0', null, undefined, false, true, NaN, '1', 1, '\t1\n', 'true'];
for (var p = 0; p < eqs.length; p++) {
  var line = '';
  for (var q = 0; q < eqs.length; q++) line += eqs[p] == eqs[q] ? '1' : eqs[p] === eqs[q] ? '!' : '0';
  console.log(p, line);
}
var s = '5'; s++; var t = 'x'; t++; var u = null; u--; var w = '1e3'; w *= 1;
console.log(s, '' + t, u, w, typeof s, -'-0' === 0, +'+5' + +'-5');
console.log(typeof 1, typeof 'a', typeof null, typeof undefined, typeof {}, typeof [], typeof function () {},
  typeof Symbol.iterator, typeof undeclaredName, typeof Math, typeof console.log);
var o = { a: 1, b: 2 };
console.log(delete o.a, 'a' in o, delete o.zz, delete o['b'], Object === Object, void 0 === undefined);
