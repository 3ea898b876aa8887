// Math: every function converts with ToNumber (a BigInt is a TypeError),
// round as ECMA-262 rounds, hypot scales, the inverse hyperbolics and imul
// sit beside their neighbours, max/min convert every argument first.
function lit(x) { return typeof x === 'string' ? "'" + x + "'" : Array.isArray(x) ? '[' + x.map(lit).join() + ']' : String(x); }
function show(label, f) {
  try { console.log(label, String(f())); } catch (e) { console.log(label, e.name); }
}
function sign(x) { return Object.is(x, -0) ? '-0' : String(x); }
// The functions in their order (random is absent here: runs are deterministic).
console.log(Object.getOwnPropertyNames(Math).filter(function (n) {
  return typeof Math[n] === 'function' && n !== 'random' && n !== 'f16round';
}).join());
var rounds = [0.49999999999999994, 2 ** 52 + 1, -0.4, -0.5, -0.6, 0.5, 1.5, -1.5, 2.5, -0, NaN, Infinity, -(2 ** 52) - 0.5];
rounds.forEach(function (x) { show('round ' + sign(x), function () { return sign(Math.round(x)); }); });
var hypots = [[], [Infinity, NaN], [NaN, -Infinity], [1e200, 1e200], [3, 4], [-0], [1e-200, 1e-200], [NaN, 1],
              ['3', { valueOf: function () { return 4; } }]];
hypots.forEach(function (a) { show('hypot ' + lit(a), function () { return Math.hypot.apply(null, a); }); });
var imuls = [[3, 4], [-5, 12], [0xffffffff, 5], [0xfffffffe, 5], [2 ** 32 + 3, 2], ['7', 6], [NaN, 1]];
imuls.forEach(function (a) { show('imul ' + a, function () { return Math.imul(a[0], a[1]); }); });
var ones = ['abs', 'acos', 'acosh', 'asin', 'asinh', 'atan', 'atanh', 'cbrt', 'ceil', 'clz32', 'cos', 'cosh', 'exp',
            'expm1', 'floor', 'fround', 'log', 'log1p', 'log10', 'log2', 'sign', 'sin', 'sinh', 'sqrt', 'tan',
            'tanh', 'trunc'];
var inputs = [-0, 0.5, -2, 27, 1e-10, 64, '2', NaN, -Infinity];
ones.forEach(function (name) {
  console.log(name, inputs.map(function (x) { return sign(Math[name](x)); }).join(' '));
});
show('atan2', function () { return [Math.atan2(0, -0), Math.atan2(-0, -0), Math.atan2(1, 0)].map(sign).join(); });
show('pow', function () { return [Math.pow(NaN, 0), Math.pow(1, Infinity), Math.pow(-0, -3), Math.pow(-8, 1 / 3)].map(sign).join(); });
show('max min', function () { return [Math.max(), Math.min(), Math.max(-0, 0), Math.min(0, -0), Math.max(1, NaN, 3)].map(sign).join(); });
show('max objects', function () { return Math.max({ valueOf: function () { return 5; } }, [7]); });
var order = [];
show('max converts all', function () {
  return Math.max({ valueOf: function () { order.push('a'); return NaN; } },
                  { valueOf: function () { order.push('b'); return 1; } }) + ' ' + order.join();
});
show('abs bigint', function () { return Math.abs(1n); });
show('max bigint', function () { return Math.max(1, 2n); });
show('tag', function () { return Object.prototype.toString.call(Math); });
