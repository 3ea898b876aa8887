// BigInt(): numbers, text (ECMA-262's blanks: U+0085 is not one) and
// objects; asIntN/asUintN, including huge bit counts whose result fits;
// toString's radix truncated before its check; the prototype's receivers.
function lit(x) { return typeof x === 'string' ? "'" + x + "'" : Array.isArray(x) ? '[' + x.map(lit).join() + ']' : String(x); }
function show(label, f) {
  try { console.log(label, String(f())); } catch (e) { console.log(label, e.name); }
}
var inputs = [0, -0, 1e21, 2 ** 53 + 2, -123, '  42\n', '0x1F', '0o17', '0b11', '', ' ', '-0', '+5', '1e3', '1.5',
              '0x', '-0x1', '\u008512', '\u00a012\ufeff', '12n', true, false, 1.5, NaN, Infinity, -1e308];
inputs.forEach(function (x) { show('BigInt ' + lit(x), function () { return BigInt(x); }); });
show('BigInt symbol', function () { return BigInt(Symbol()); });
show('BigInt undefined', function () { return BigInt(); });
show('BigInt null', function () { return BigInt(null); });
show('BigInt object', function () { return BigInt({ valueOf: function () { return 7; } }); });
show('BigInt boxed', function () { return BigInt(Object(9n)); });
show('new BigInt', function () { return new BigInt(1); });
var widths = [[0, 5n], [1, 1n], [1, -1n], [8, 255n], [8, 128n], [8, -129n], [64, 2n ** 64n - 1n], [65, -1n],
              [2 ** 40, 5n], [2 ** 40, -5n], [2 ** 53 - 1, 3n], ['8', 300n], [7.9, 200n]];
widths.forEach(function (w) {
  show('asIntN ' + w[0] + ' ' + w[1], function () { return BigInt.asIntN(w[0], w[1]); });
  show('asUintN ' + w[0] + ' ' + w[1], function () { return BigInt.asUintN(w[0], w[1]); });
});
show('asIntN -1', function () { return BigInt.asIntN(-1, 1n); });
show('asUintN 2^53', function () { return BigInt.asUintN(2 ** 53, 1n); });
show('asIntN number', function () { return BigInt.asIntN(8, 1); });
show('asUintN text', function () { return BigInt.asUintN(8, '257'); });
var radixes = [2, 8, 16, 36, 36.5, 10.9, '7', undefined];
radixes.forEach(function (r) {
  show('toString ' + r, function () { return (255n).toString(r) + ' ' + (-(2n ** 70n) - 1n).toString(r); });
});
show('toString 1', function () { return (255n).toString(1); });
show('toString 37', function () { return (255n).toString(37); });
show('toLocaleString', function () { return (-12n).toLocaleString(); });
show('valueOf boxed', function () { return typeof Object(3n).valueOf(); });
show('valueOf receiver', function () { return BigInt.prototype.valueOf.call(3); });
show('toString receiver', function () { return BigInt.prototype.toString.call({}); });
show('tag', function () { return Object.prototype.toString.call(1n); });
show('round trip', function () {
  var x = -(3n ** 200n);
  return BigInt(String(x)) === x && BigInt('0x' + (-x).toString(16)) === -x;
});
