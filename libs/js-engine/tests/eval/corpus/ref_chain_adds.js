// A write site that adds keys to many objects of one layout, run again
// after each way an object further up the chain can change: a key, a
// setter or a read-only entry put on a grandparent or on Object.prototype
// (by assignment, by defineProperty, by Object.assign), a link swapped
// deeper in the chain, a Proxy or an exotic object put in the chain, frozen
// and sealed links. Then compound assignments to members over every kind of
// base. Keys, their order and descriptors as well as values.
function shape(o) {
  return Reflect.ownKeys(o).map(function (k) {
    var d = Object.getOwnPropertyDescriptor(o, k);
    return String(k) + ':' + ('value' in d ? String(d.value) : 'acc') + (d.writable ? 'w' : '') +
           (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '');
  }).join(' ');
}
function caught(f) {
  try { return String(f()); } catch (e) { return e.constructor.name; }
}

var log = [];
var Base = { kind: 'base' };
var Mid = Object.create(Base);
function make(x) { var o = Object.create(Mid); o.a = x; o.b = x + 1; o.c = x + 2; return o; }
function makeStrict(x) { 'use strict'; var o = Object.create(Mid); o.a = x; o.b = x + 1; o.c = x + 2; return o; }
function round(what) {
  var made = [], strict = [];
  for (var i = 0; i < 3; i++) {
    made.push(caught(function () { return shape(make(i)); }));
    strict.push(caught(function () { return shape(makeStrict(i)); }));
  }
  console.log(what, '|', made.join(' / '), '|', strict.join(' / '), '|', log.splice(0).join());
}
round('plain');
Base.b = 'on base';
round('key on grandparent');
Object.defineProperty(Base, 'c', { set: function (v) { log.push('base setter c ' + v); }, configurable: true });
round('setter on grandparent');
delete Base.c;
Object.defineProperty(Base, 'a', { value: 'fixed', writable: false, configurable: true });
round('read-only on grandparent');
delete Base.a;
round('read-only deleted');
Object.prototype.c = 'on Object.prototype';
round('key on Object.prototype');
delete Object.prototype.c;
Object.defineProperty(Object.prototype, 'b', { get: function () { return 'g'; }, set: function (v) { log.push('op setter b ' + v); },
                                               configurable: true });
round('accessor on Object.prototype');
delete Object.prototype.b;
Object.assign(Mid, { a: 'assigned' });
round('key assigned on parent');
delete Mid.a;
var Other = { get b() { return 'other'; } };
Object.setPrototypeOf(Base, Other);
round('grandparent link swapped to a getter-only holder');
Object.setPrototypeOf(Base, Object.prototype);
round('grandparent link restored');
var trapped = [];
Object.setPrototypeOf(Base, new Proxy({}, {
  set: function (t, k, v, r) { trapped.push('set ' + String(k)); return Reflect.set(t, k, v, r); },
  has: function (t, k) { return Reflect.has(t, k); }
}));
round('proxy above grandparent');
console.log(trapped.join());
Object.setPrototypeOf(Base, Object.prototype);
Object.setPrototypeOf(Mid, []);
round('array as parent');
Object.setPrototypeOf(Mid, new Date(0));
round('date as parent');
Object.setPrototypeOf(Mid, Base);
Object.freeze(Base);
round('frozen grandparent');
Object.setPrototypeOf(Mid, Object.seal({ c: 'sealed' }));
round('sealed parent above');
Object.setPrototypeOf(Mid, Object.create(null));
round('null-prototype holder');
var sym = Symbol('s');
Mid[sym] = 'symbol on parent';
round('symbol key on parent');

// One site, many layouts in turn: the remembered chain is the last one.
function Point(x) { this.x = x; this.y = -x; }
var protos = [Point.prototype, Object.create(Point.prototype), { y: 'above' }, Object.create(null)];
var seen = [];
for (var n = 0; n < 12; n++) {
  var proto = protos[n % protos.length];
  var p = Object.create(proto);
  Point.call(p, n);
  seen.push(shape(p));
  if (n === 5) Object.defineProperty(protos[2], 'y', { set: function (v) { seen.push('setter y ' + v); } });
}
console.log(seen.join(' / '));

class Shape { constructor(r) { this.r = r; this.area = r * r; } }
class Circle extends Shape { constructor(r) { super(r); this.round = true; } }
var circles = [];
for (var m = 0; m < 3; m++) circles.push(shape(new Circle(m)));
Object.defineProperty(Shape.prototype, 'area', { set: function (v) { log.push('area ' + v); }, configurable: true });
circles.push(shape(new Circle(5)));
Object.defineProperty(Object.prototype, 'round', { value: false, writable: false, configurable: true });
circles.push(caught(function () { return shape(new Circle(6)); }));
delete Object.prototype.round;
circles.push(shape(new Circle(7)));
console.log(circles.join(' / '), log.splice(0).join());

// Compound assignment to members: own and inherited entries, getters and
// setters, a proxy, frozen objects, primitives and arrays as bases.
var hits = [];
var bases = [
  ['own', function () { return { n: 1 }; }],
  ['inherited', function () { return Object.create({ n: 10 }); }],
  ['getter', function () { return { get n() { hits.push('get'); return 3; } }; }],
  ['accessor', function () { return { get n() { return 4; }, set n(v) { hits.push('set ' + v); } }; }],
  ['setter above', function () { return Object.create({ get n() { return 5; }, set n(v) { hits.push('proto set ' + v); } }); }],
  ['proxy', function () {
    return new Proxy({ n: 6 }, {
      get: function (t, k, r) { hits.push('trap get ' + String(k)); return Reflect.get(t, k, r); },
      set: function (t, k, v, r) { hits.push('trap set ' + String(k) + ' ' + v); return Reflect.set(t, k, v, r); }
    });
  }],
  ['frozen', function () { return Object.freeze({ n: 7 }); }],
  ['read-only above', function () { return Object.create(Object.defineProperty({}, 'n', { value: 8 })); }],
  ['missing', function () { return {}; }],
  ['array', function () { return [1, 2, 3]; }],
  ['function', function () { return function named(a, b) {}; }]
];
function bump(o) { o.n += 2; o.length += 1; o.n *= 3; return o; }
function bumpStrict(o) { 'use strict'; o.n += 2; o.length += 1; o.n *= 3; return o; }
bases.forEach(function (b) {
  var r1 = caught(function () { var o = bump(b[1]()); return o.n + ',' + o.length; });
  var r2 = caught(function () { var o = bumpStrict(b[1]()); return o.n + ',' + o.length; });
  console.log(b[0], r1, r2, hits.splice(0).join());
});
var s = 'text';
console.log(caught(function () { s.length += 1; return s.length; }),
            caught(function () { 'use strict'; s.length += 1; return s.length; }),
            caught(function () { var u; u.n += 1; }), caught(function () { var z = null; z.n -= 1; }));
var counter = { total: 0 };
for (var q = 0; q < 5; q++) { counter.total += q; counter.last = q; counter.last **= 2; }
console.log(shape(counter));
