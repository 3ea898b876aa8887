// BigInt literals and operators: the arithmetic, truncating division,
// shifts that round toward -Infinity, two's-complement bitwise operators,
// compound assignment, increments, comparisons with numbers and text, and
// the errors' kinds.
function show(label, f) {
  try { console.log(label, String(f())); } catch (e) { console.log(label, e.name + ': ' + e.message); }
}
var xs = [0n, 1n, -1n, 7n, -7n, 2n ** 64n, -(2n ** 64n) + 1n, 0xffffffffn, 123456789012345678901234567890n];
var ys = [3n, -3n, 1n, 2n ** 32n, -(2n ** 33n) - 5n];
xs.forEach(function (x) {
  ys.forEach(function (y) {
    console.log(String(x), String(y), [x + y, x - y, x * y, x / y, x % y, x & y, x | y, x ^ y,
                                       x << 3n, x >> 3n, x << -2n, x >> -2n, x ** 3n].join(' '));
  });
  console.log(String(x), [-x, ~x, x < 1, x == 1, x > '7', x == '7', x <= 2 ** 64, x < NaN, x == Infinity].join(' '));
});
var c = 1n;
c -= 1n; show('-=', function () { return c; });
c = 3n; c *= 4n; show('*=', function () { return c; });
c **= 3n; show('**=', function () { return c; });
c <<= 70n; show('<<=', function () { return c; });
c >>= 68n; show('>>=', function () { return c; });
c /= 7n; c %= 10n; show('/= %=', function () { return c; });
c &= 6n; c |= 8n; c ^= 1n; show('&= |= ^=', function () { return c; });
var d = 9n; d++; ++d; d--; show('++ --', function () { return d + ' ' + typeof d; });
show('literals', function () { return [0x1fn, 0o17n, 0b101n, 1_000n, 00 === 0 ? 5n : 6n].join(); });
show('typeof', function () { return typeof 1n + ' ' + typeof Object(1n); });
show('strict equal', function () { return (1n === 1n) + ' ' + (1n === 1) + ' ' + (1n == 1) + ' ' + [0n].includes(0n); });
show('truthiness', function () { return !!0n + ' ' + !!-1n + ' ' + (0n || 'empty'); });
show('text', function () { return '' + -12n + ' ' + `${2n ** 70n}` + ' ' + [1n, -2n]; });
show('key', function () { var o = {}; o[10n] = 'ten'; return o['10']; });
show('mixed +', function () { return 1n + 1; });
show('mixed *', function () { return 2 * 1n; });
try { 1n >>> 0n; } catch (e) { console.log('unsigned shift', e.name); }
show('division by zero', function () { return 1n / 0n; });
show('remainder by zero', function () { return 1n % 0n; });
try { 2n ** -1n; } catch (e) { console.log('negative exponent', e.name); }
show('unary plus', function () { return +1n; });
show('Math', function () { return Math.floor(1n); });
show('exponent zero', function () { return 0n ** 0n; });
show('negative zero', function () { return Object.is(-0n, 0n); });
show('sort', function () { return [3n, -1n, 2, 10n, 1].sort(function (p, q) { return p < q ? -1 : p > q ? 1 : 0; }).join(); });
