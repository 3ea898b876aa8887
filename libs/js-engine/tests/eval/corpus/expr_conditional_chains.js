// Conditionals whose branches are conditionals, as the right operand of
// `||`, `&&` and `??` and on their own: the branch each test picks, the
// order of the tests' effects, tests that are conditionals themselves, and
// sort comparators of that shape over numbers, strings and mixed values
// (their results; the order of the comparisons is the engine's own).
var log = [];
function t(name, v) { log.push(name); return v; }

function rank(a, b) { return a < b ? -1 : a > b ? 1 : 0; }
console.log(rank(1, 2), rank(2, 1), rank(3, 3), rank('b', 'a'), rank(NaN, 1), rank(undefined, null));

function deep(n) {
  return n < 1 ? 'zero' : n < 2 ? 'one' : n < 3 ? 'two' : n < 4 ? 'three' : t('rest', n) > 9 ? 'big' : 'some';
}
for (var i = 0; i < 12; i += 2) console.log(i, deep(i));

function chain(x, y) {
  return t('x', x) || (t('y', y) ? t('c1', 'c') : t('z', x === 0) ? t('c2', 0) : t('c3', null));
}
console.log(chain(0, 1), chain(0, 0), chain('', ''), chain(7, 0), log.join());
log = [];
function both(x, y) { return t('x', x) && (y ? 'y' : x > 1 ? 'x>1' : 'x<=1'); }
function nullish(x, y) { return t('x', x) ?? (y ? 'y' : y === 0 ? 'zero' : 'other'); }
console.log(both(0, 1), both(1, 0), both(2, 0), nullish(null, 0), nullish(undefined, ''), nullish(false, 1), log.join());

// A test that is a conditional, and branches that are calls or
// assignments.
var n = 0;
function pick(a) { return (a ? a > 2 : a === 0) ? (n += 1) : a ? pick(a + 3) : 'none'; }
console.log(pick(0), pick(1), pick(3), pick(null), n);

// Sort comparators built of such chains: ties fall through to the next key.
var people = [];
for (var k = 0; k < 40; k++) people.push({ name: 'p' + ((k * 7) % 11), age: (k * 5) % 6, id: k });
people.sort(function (a, b) { return a.age - b.age || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0); });
console.log(people.map(function (p) { return p.age + p.name + ':' + p.id; }).join(' '));
var mixed = [3, 'b', 1, 'a', 2, '10', 'é', 'e', '😀', '\uffff'];
mixed.sort(function (a, b) {
  return typeof a === typeof b ? (a < b ? -1 : a > b ? 1 : 0) : typeof a === 'number' ? -1 : 1;
});
console.log(mixed.join());
console.log([5, 1, 4, 1, 3].sort(function (a, b) { return a > b ? 1 : a < b ? -1 : 0; }).join());
