// Logical and conditional operators, unary operators and comparisons, in
// function bodies that return one expression and in statements and loops:
// operands that convert through valueOf, toString and Symbol.toPrimitive,
// BigInts against numbers and strings, strings ordered by UTF-16 code
// units, and the order of the operands' effects.
var log = [];
function conv(name, prim) {
  return {
    valueOf: function () { log.push(name + '.valueOf'); return prim; },
    toString: function () { log.push(name + '.toString'); return 'S' + name; },
  };
}
function show(label, v) { console.log(label, typeof v, String(v)); }

// Comparisons with objects convert both sides, left first, once each.
function lt(a, b) { return a < b; }
function gt(a, b) { return a > b; }
function le(a, b) { return a <= b; }
function ge(a, b) { return a >= b; }
var x = conv('x', 3), y = conv('y', '10');
show('lt', lt(x, y)); show('gt', gt(x, y)); show('le', le(y, x)); show('ge', ge(y, x));
console.log(log.join(' ')); log = [];
var onlyString = { toString: function () { log.push('toString'); return 'b'; }, valueOf: null };
show('string side', lt('a', onlyString));
var prim = { [Symbol.toPrimitive]: function (hint) { log.push('hint ' + hint); return hint === 'number' ? 5 : 'p'; } };
show('toPrimitive', lt(prim, 6)); show('toPrimitive neg', -prim); show('toPrimitive not', !prim);
console.log(log.join(' ')); log = [];
try { lt({ valueOf: function () { return {}; }, toString: function () { return {}; } }, 1); } catch (e) { console.log('no primitive', e instanceof TypeError); }
try { lt(Symbol('s'), 1); } catch (e) { console.log('symbol', e instanceof TypeError); }
try { show('neg symbol', -Symbol('t')); } catch (e) { console.log('neg symbol', e instanceof TypeError); }

// NaN and undefined orders: every relation is false.
var nan = [lt(NaN, 1), gt(NaN, 1), le(NaN, NaN), ge(undefined, 0), lt('a', 1), ge('', 0), le(null, 0), lt(null, undefined)];
console.log('nan', nan.join());

// BigInts against numbers, strings and each other.
var big = [lt(1n, 2), gt(2n, 1.5), le(2n, 2), ge(-1n, -0.5), lt(10n, '11'), gt(10n, 'x'), lt('x', 10n), le(3n, 3n),
  lt(2n ** 64n, 2 ** 64 + 4096), gt(-(2n ** 70n), -Infinity), lt(1n, NaN), ge(0n, -0), lt(5n, '5.5'), gt('0x10', 15n)];
console.log('big', big.join());
show('neg big', -(2n ** 65n)); show('not big', !0n); show('bitnot big', ~5n); show('plus str', +'  12 ');
try { show('plus big', +1n); } catch (e) { console.log('plus big', e instanceof TypeError); }

// Strings by code units: astral characters against the BMP's upper end
// (a surrogate pair orders below U+E000 and U+FFFF), against each other,
// prefixes, long shared prefixes.
var astral = '\u{1F600}', high = '\uFFFF', priv = '\uE000', other = '\u{10400}';
var strs = [lt(astral, high), gt(astral, high), lt(astral, priv), ge(priv, astral), lt(other, astral),
  lt('a' + astral, 'a' + high), lt('abc', 'abd'), lt('ab', 'abc'), le('abc', 'abc'), ge('', ''), lt('Z', 'a'),
  lt('\u00e9', 'f'), lt('\u00e9', '\u0100'), gt('x'.repeat(3000) + 'b', 'x'.repeat(3000) + 'a'),
  lt('x'.repeat(1500), 'x'.repeat(1500) + 'y'), lt(astral + 'a', astral + 'b'), lt(astral, astral + '\0'),
  lt('\u{1F600}\u{1F601}', '\u{1F600}\uFFFF'), gt('\u07FF', '\u0800'), lt('\uD7FF', astral)];
console.log('strings', strs.join());

// Short circuits: the right side runs only when needed; ?? stops on any
// value but null and undefined.
function side(name, v) { log.push(name); return v; }
function pick(a, b) { return side('a', a) || side('b', b); }
function both(a, b) { return side('a', a) && side('b', b); }
function either(a, b) { return side('a', a) ?? side('b', b); }
var sc = [pick(0, 'r'), pick('l', 'r'), pick(NaN, ''), both(1, 2), both('', 2), both(0n, 1), either(null, 1),
  either(0, 1), either(undefined, undefined), either(false, 1), pick(x, 1), both(-0, 1), pick(1n, 2)];
console.log('short', sc.map(String).join('|'), log.join(''));
log = [];
// An object on the left of || is taken as it is: no conversion runs.
console.log('object left', pick(x, 2) === x, log.join(' '));
log = [];

// Conditionals pick one branch; unary minus and not on each kind.
function cond(t) { return t ? side('yes', 1) : side('no', -1); }
var cs = [cond(0), cond('0'), cond(''), cond({}), cond(NaN), cond(0n), cond(1n), cond(null), cond([])];
console.log('cond', cs.join(), log.join(' '));
log = [];
function neg(v) { return -v; }
function not(v) { return !v; }
var un = [neg(0), neg(-0), neg('3'), neg(''), neg(null), neg(undefined), neg(true), neg([4]), neg(x), not(''),
  not('0'), not(NaN), not(x), not(0n), not(-1n), void side('void', 1), typeof neg, ~'7', +[], - -'2'];
console.log('unary', un.map(function (v) { return Object.is(v, -0) ? '-0' : String(v); }).join(), log.join(' '));
log = [];

// The comparator shape sorting uses, with ties broken by names.
var people = [];
var names = ['b', 'a', astral, high, 'c' + other, 'c', '\u00e9', 'A', priv];
for (var i = 0; i < 40; i++) people.push({ name: names[i % names.length], age: i % 3, id: i });
people.sort(function (a, b) { return a.age - b.age || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0); });
console.log('sorted', people.map(function (p) { return p.age + ':' + encodeURIComponent(p.name) + ':' + p.id; }).join(' '));
// The same with objects whose order comes from valueOf, counted.
var calls = 0;
function rank(n) { return { valueOf: function () { calls++; return n; } }; }
var ranked = [rank(3), rank(1), rank(2), rank(1), rank(0)];
ranked.sort(function (a, b) { return a < b ? -1 : a > b ? 1 : 0; });
console.log('ranked', ranked.map(Number).join(), calls > 0);

// The same operators in statements and loop heads.
var n = 0, out = [];
for (var k = 0; k < 6 && n < 10; k++) {
  n += k % 2 ? k : -k || 1;
  out.push(!(k & 1) ? 'e' : n > 3 ? 'big' : 'small');
  k === 4 || out.push(k);
}
console.log('loop', n, out.join());
var w = 0;
while (!(w >= 3) && w !== '3') w = w + 1 || 0;
console.log('while', w);
var g = null, h = g ?? (g = 'set');
console.log('coalesce', g, h, (0 || null) ?? 'dflt', (1 && undefined) ?? 'u');

// A getter in a comparison runs once per read, in order.
var seen = [];
var o = { get a() { seen.push('a'); return 'm'; }, get b() { seen.push('b'); return 'n'; } };
function cmp(p) { return p.a < p.b ? p.b > p.a : p.a; }
console.log('getters', cmp(o), seen.join(''));
// A throwing conversion inside a condition stops the rest.
function thrower() { return { valueOf: function () { throw new RangeError('inside'); } }; }
try { cond(side('t', thrower()) < 1 || side('after', 1)); } catch (e) { console.log('threw', e.message, log.join(' ')); }
