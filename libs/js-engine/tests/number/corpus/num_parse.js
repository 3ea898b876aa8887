// Text to number: Number(), the unary plus, parseInt (the exact value,
// rounded once) and parseFloat over their inputs' ToString; isNaN/isFinite
// convert with ToNumber; the Number statics.
function lit(x) { return typeof x === 'string' ? "'" + x + "'" : Array.isArray(x) ? '[' + x.map(lit).join() + ']' : String(x); }
function show(label, f) {
  try { console.log(label, String(f())); } catch (e) { console.log(label, e.name); }
}
var texts = ['', ' 12 ', '0x1F', '0o17', '0b101', '-0x1', '1e3', '.5', '5.', '+.5e-2', 'Infinity', '-Infinity',
             'infinity', '1_000', '0x', '12abc', '\u00a0\ufeff7\u2028', '\u0085 1', '1e400', '-1e-400', '00012',
             '9007199254740993', '0.1e1', '1.7976931348623158e308', '1.7976931348623157e308'];
texts.forEach(function (t) { show('Number ' + lit(t), function () { return Number(t); }); });
[[1n, 'bigint'], [2n ** 64n + 1n, 'big'], [-(2n ** 1100n), 'huge']].forEach(function (c) {
  show('Number ' + c[1], function () { return Number(c[0]); });
});
var ints = [['8219935181909378657'], ['cad78625e48e544eb9c7369237caf3511061', 16], ['  -0x1f'], ['0x1f', 16],
            ['0x1f', 10], ['z', 36], ['12', 1], ['12', 37], ['12', 0], ['-0'], ['1e21'], ['123', 4294967306],
            ['11', -4294967294], ['\u20281'], ['', 10], ['777777777777777777777777', 8],
            ['zzzzzzzzzzzzzzzzzzzzzzzz', 36]];
ints.forEach(function (c) { show('parseInt ' + lit(c), function () { return parseInt(c[0], c[1]); }); });
show('parseInt boxed', function () { return parseInt(new Number(42)); });
show('parseInt object', function () { return parseInt({ toString: function () { return '0x10'; } }); });
var floats = ['3.14abc', '  -.5', 'Infinityx', '-Infinity', '1e', '1e+', '1e-5x', '0x10', '.', '-.e1', '1.2.3',
              '0.0000001', '1e1000', '\u00a0 7'];
floats.forEach(function (t) { show('parseFloat ' + lit(t), function () { return parseFloat(t); }); });
show('parseFloat object', function () { return parseFloat({ toString: function () { return '2.5'; } }); });
show('isNaN object', function () { return isNaN({ valueOf: function () { return 0; } }) + ' ' + isFinite([7]); });
show('isNaN text', function () { return isNaN('x') + ' ' + isNaN('12') + ' ' + isFinite('12') + ' ' + isFinite('Infinity'); });
show('isNaN bigint', function () { return isNaN(1n); });
show('isFinite symbol', function () { return isFinite(Symbol()); });
var statics = [1, 1.5, -0, NaN, Infinity, 2 ** 53, 2 ** 53 - 1, '1', 1e300, -(2 ** 53 - 1)];
statics.forEach(function (x) {
  show('statics ' + String(x), function () {
    return [Number.isFinite(x), Number.isInteger(x), Number.isNaN(x), Number.isSafeInteger(x)].join();
  });
});
show('same functions', function () { return Number.parseInt === parseInt && Number.parseFloat === parseFloat; });
show('constants', function () {
  return [Number.EPSILON, Number.MAX_SAFE_INTEGER, Number.MIN_SAFE_INTEGER, Number.MAX_VALUE, Number.MIN_VALUE].join();
});
show('new Number', function () { return typeof new Number('0x10') + ' ' + new Number('0x10') + ' ' + new Number(); });
