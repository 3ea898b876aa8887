// Named writes that add a key and named reads at one site, meeting objects
// of one layout and then the ways a chain can change under it: a setter or a
// read-only entry put on the prototype, a prototype swapped, a key deleted
// or redefined as an accessor, a Proxy in the chain, frozen, sealed and
// closed objects. Keys, their order and descriptors as well as values.
function shape(o) {
  return Reflect.ownKeys(o).map(function (k) {
    var d = Object.getOwnPropertyDescriptor(o, k);
    return k + ':' + ('value' in d ? String(d.value) : 'acc') + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') +
           (d.configurable ? 'c' : '');
  }).join(' ');
}
function caught(f) {
  try { return String(f()); } catch (e) { return e.constructor.name; }
}

function C(x) { this.a = x; this.b = x + 1; }
C.prototype.sum = function () { return this.a + this.b; };
var made = [];
for (var i = 0; i < 4; i++) made.push(new C(i));
console.log(made.map(shape).join(' | '), made.map(function (c) { return c.sum(); }).join());
var log = [];
Object.defineProperty(C.prototype, 'b', { set: function (v) { log.push('set ' + v); }, get: function () { return 'got'; },
                                          configurable: true });
var d = new C(5);
console.log(shape(d), d.b, d.sum(), log.join());
delete C.prototype.b;
Object.defineProperty(C.prototype, 'a', { value: 7, writable: false, configurable: true });
var e = new C(6);
console.log(shape(e), e.a, e.b, e.sum());
delete C.prototype.a;
var f = new C(8);
console.log(shape(f), f.sum());
C.prototype.sum = function () { return 'replaced'; };
console.log(f.sum(), made[0].sum());
Object.defineProperty(C.prototype, 'sum', { get: function () { return function () { return 'from getter'; }; } });
console.log(f.sum(), made[1].sum());

function D(x) { 'use strict'; this.p = x; this.q = x * 2; }
var trapped = [];
var handler = {
  set: function (t, k, v, r) { trapped.push('set ' + String(k) + ' ' + v); return Reflect.set(t, k, v, r); },
  get: function (t, k, r) { if (typeof k === 'string') trapped.push('get ' + k); return Reflect.get(t, k, r); },
  defineProperty: function (t, k, desc) { trapped.push('define ' + String(k)); return Reflect.defineProperty(t, k, desc); }
};
console.log(shape(new D(1)), shape(new D(2)));
D.prototype = Object.create(new Proxy({ r: 'through proxy' }, handler));
var g = new D(3);
console.log(shape(g), g.r, g.p, trapped.join());
D.prototype = {};
Object.setPrototypeOf(D.prototype, { set q(v) { trapped.push('setter q ' + v); } });
var h = new D(4);
console.log(shape(h), trapped.slice(-1).join());
D.prototype = Object.freeze({ p: 'frozen' });
console.log(caught(function () { return new D(5); }));
D.prototype = Object.create(new Date(0));
var k = new D(6);
console.log(shape(k), typeof k.getTime);

function put(o, v) { o.z = v; return o; }
function putStrict(o, v) { 'use strict'; o.z = v; return o; }
var targets = [
  ['plain', function () { return {}; }],
  ['frozen', function () { return Object.freeze({}); }],
  ['sealed', function () { return Object.seal({ y: 1 }); }],
  ['closed', function () { return Object.preventExtensions({}); }],
  ['function', function () { return function () {}; }],
  ['array', function () { return []; }],
  ['null proto', function () { return Object.create(null); }],
  ['read-only above', function () { return Object.create(Object.defineProperty({}, 'z', { value: 0 })); }],
  ['deep', function () { return Object.create(Object.create(Object.create({}))); }],
  ['wide', function () { var o = {}; for (var n = 0; n < 12; n++) o['k' + n] = n; return o; }],
  ['frozen above', function () { return Object.create(Object.freeze({ z: 'kept' })); }],
  ['setter above', function () { return Object.create({ set z(v) { this.seen = v; } }); }]
];
targets.forEach(function (t) {
  var sloppy = t[1](), strict = t[1]();
  var r1 = caught(function () { put(sloppy, 1); put(sloppy, 2); return sloppy.z; });
  var r2 = caught(function () { putStrict(strict, 1); putStrict(strict, 2); return strict.z; });
  console.log(t[0], r1, r2, Object.keys(sloppy).slice(-2).join(), Object.keys(strict).slice(-2).join());
});

class P { constructor(v) { this.v = v; this.w = v * 2; } get both() { return this.v + this.w; } }
class Q extends P { constructor(v) { super(v); this.u = v; } twice() { return this.both * 2; } }
var qs = [];
for (var j = 0; j < 3; j++) qs.push(new Q(j));
console.log(qs.map(shape).join(' | '), qs.map(function (q) { return q.twice(); }).join());
Object.defineProperty(P.prototype, 'u', { get: function () { return 'getter'; }, configurable: true });
console.log(caught(function () { return new Q(9).u; }));
delete P.prototype.u;
Object.setPrototypeOf(Q.prototype, { both: 100 });
console.log(shape(new Q(4)), new Q(4).twice(), qs[0].twice());
