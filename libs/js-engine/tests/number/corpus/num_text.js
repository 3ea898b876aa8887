// Number to text: the digit methods round ties to the larger digit, print
// -0 without a sign, convert the digit count before looking at NaN, and
// take the exponent after rounding; radix text; the errors' kinds.
function lit(x) { return typeof x === 'string' ? "'" + x + "'" : Array.isArray(x) ? '[' + x.map(lit).join() + ']' : String(x); }
function show(label, f) {
  try { console.log(label, lit(f())); } catch (e) { console.log(label, e.name); }
}
var fixed = [[2.5, 0], [0.125, 2], [1.005, 2], [-1.5, 0], [-0, 2], [1e21, 2], [1e20, 3], [0.5, 0], [-0.5, 0],
             [123.456, 10], [5e-324, 100], [1.45, 1], [8.345, 2], [NaN, 2], [-Infinity, 1], [0.000001, 7]];
fixed.forEach(function (c) { show('toFixed ' + c[0] + ' ' + c[1], function () { return c[0].toFixed(c[1]); }); });
var exp = [[12345, 3], [-0, undefined], [0, 2], [1.25, 1], [1.35, 1], [9.995, 2], [5e-324, undefined], [1e21, 0],
           [-123.456, 100], [Infinity, 2], [0.000123, undefined], [1.7976931348623157e308, 20]];
exp.forEach(function (c) { show('toExponential ' + c[0] + ' ' + c[1], function () { return c[0].toExponential(c[1]); }); });
var prec = [[9.99, 2], [99.99, 2], [999999999999999.9, 16], [-0, 2], [0.000001234, 2], [1e-7, 3], [123456, 2],
            [123456, 6], [123456, 7], [1e21, 1], [2.5, 1], [0.5, 1], [NaN, 101], [1.23, undefined], [5e-324, 100]];
prec.forEach(function (c) { show('toPrecision ' + c[0] + ' ' + c[1], function () { return c[0].toPrecision(c[1]); }); });
var radix = [[255, 16], [-255, 2], [0.5, 2], [0.1, 3], [1e21, 36], [-0, 7], [3.14159, 36], [2 ** 60, 32],
             [1 / 3, 3], [NaN, 5], [-Infinity, 9], [1e-7, 2], [123.456, 8.9]];
radix.forEach(function (c) { show('toString ' + c[0] + ' ' + c[1], function () { return c[0].toString(c[1]); }); });
show('toFixed 101', function () { return (1).toFixed(101); });
show('toFixed -1', function () { return (1).toFixed(-1); });
show('toExponential 101', function () { return (1).toExponential(101); });
show('toPrecision 0', function () { return (1).toPrecision(0); });
show('toString 1', function () { return (1).toString(1); });
show('toString 37', function () { return (1).toString(37); });
show('toFixed receiver', function () { return Number.prototype.toFixed.call('1', 1); });
show('boxed', function () { return new Number(1.25).toFixed(1); });
var calls = 0;
(Infinity).toPrecision({ valueOf: function () { calls++; return 1; } });
show('precision converted once before NaN', function () { return calls; });
show('NaN digits first', function () { return NaN.toFixed({ valueOf: function () { calls += 10; return 200; } }); });
