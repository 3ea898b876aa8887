// Binary operators over two member reads of parameters or `this` (a.x - b.x,
// a.s < b.s), as comparators and function bodies use them: numbers and
// strings read in place, and the reads that must go the general way:
// strings under operators other than a relation, mixed kinds, objects that
// convert, getters, inherited and missing keys, and tables that change
// layout between calls. Negated literals as operands.
var log = [];
function sub(a, b) { return a.x - b.x; }
function lt(a, b) { return a.x < b.x; }
function ge(a, b) { return a.x >= b.x; }
function add(a, b) { return a.x + b.x; }
function eq(a, b) { return a.x === b.x; }
function show(label, v) { console.log(label, typeof v, String(v)); }

var cases = [
  [{ x: 7 }, { x: 2.5 }],
  [{ x: 'pear' }, { x: 'peach' }],
  [{ x: '10' }, { x: '9' }],
  [{ x: 3 }, { x: '3' }],
  [{ x: 'b' }, { x: '\u{1F600}' }],
  [{ x: '\uFFFF' }, { x: '\u{10000}' }],
  [{ x: NaN }, { x: 1 }],
  [{ x: -0 }, { x: 0 }],
  [{ x: undefined }, { x: null }],
  [{ y: 1 }, { x: 1 }],
  [{ x: 10n }, { x: 3n }],
];
for (var i = 0; i < cases.length; i++) {
  var p = cases[i][0], q = cases[i][1];
  show('sub ' + i, sub(p, q)); show('lt ' + i, lt(p, q)); show('ge ' + i, ge(q, p));
  show('add ' + i, add(p, q)); show('eq ' + i, eq(p, q));
}

// Objects that convert run their code, left first, once each.
function conv(name, prim) {
  return { valueOf: function () { log.push(name); return prim; } };
}
show('conv lt', lt({ x: conv('l', 2) }, { x: conv('r', 1) }));
show('conv sub', sub({ x: conv('l', 2) }, { x: conv('r', 5) }));
console.log(log.join(' ')); log = [];

// A getter runs on each read; an inherited key and a key added later are
// found all the same.
var withGetter = { get x() { log.push('get'); return 4; } };
show('getter', sub(withGetter, { x: 1 }));
var proto = { x: 'inherited' };
show('inherited', lt(Object.create(proto), { x: 'z' }));
var grown = { a: 1 };
show('before', sub({ x: 1 }, { x: 2 }));
grown.x = 9;
show('grown', sub(grown, { x: 2 }));
delete grown.x;
show('deleted', sub(grown, { x: 2 }));
console.log(log.join(' ')); log = [];

// The same site over objects of many layouts.
var shapes = [];
for (var k = 0; k < 6; k++) {
  var o = {};
  for (var j = 0; j < k; j++) o['k' + j] = j;
  o.x = k % 2 ? 'odd' + k : k;
  shapes.push(o);
}
for (var k = 1; k < shapes.length; k++) {
  show('shape sub ' + k, sub(shapes[k], shapes[k - 1]));
  show('shape lt ' + k, lt(shapes[k], shapes[k - 1]));
}

// Methods read off `this` and a parameter.
function Point(x) { this.x = x; }
Point.prototype.minus = function (o) { return this.x - o.x; };
Point.prototype.before = function (o) { return this.x < o.x ? -1 : this.x > o.x ? 1 : -0; };
var p1 = new Point(5), p2 = new Point(8);
show('minus', p1.minus(p2));
show('before', p1.before(p2)); show('after', p2.before(p1)); show('same', 1 / p1.before(p1));

// The comparator of a sort by two keys, with equal keys kept in order.
var people = [];
var names = ['kim', 'al', 'bo', 'al', 'kim', 'cy'];
for (var n = 0; n < 24; n++) people.push({ name: names[n % names.length], age: (n * 7) % 5, id: n });
people.sort(function (a, b) { return a.age - b.age || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0); });
console.log(people.map(function (p) { return p.age + p.name + p.id; }).join(' '));
