// Calls whose records are made again in the same place: a record a closure,
// an arguments object or a generator holds stays live; comparators that
// throw, sort again, are bound, native or proxies; calls of different
// functions taking turns at one depth; constructors adding keys to a fresh
// object past setters, read-only and non-extensible cases.
function keep(x) { return () => x; }
const kept = [];
for (let i = 0; i < 4; i++) kept.push(keep(i));
function plain(a, b) { return a + b; }
for (let i = 0; i < 4; i++) plain(i, i);
console.log(kept.map((f) => f()).join(), plain(1, 2));
function args(a) { return arguments; }
const held = [args(1, 2), args(3), args()];
console.log(held.map((a) => a.length + ':' + a[0]).join());
function* gen(a, b) { yield a; yield b; }
const gens = [gen(1, 2), gen(3, 4)];
plain(5, 6);
console.log(gens[0].next().value, gens[1].next().value, gens[0].next().value, gens[1].next().value);
// A parameter assigned, a var left from the last call, a missing argument.
function vars(a, b) { var c; var d = c === undefined ? 'fresh' : 'stale'; c = a; a = 9; return [a, b, d].join(); }
console.log(vars(1, 2), vars(3), vars(), vars(4, 5, 6));
// Two functions taking turns in one slot, and recursion through both.
function even(n) { return n === 0 ? true : odd(n - 1); }
function odd(n) { return n === 0 ? false : even(n - 1); }
console.log(even(10), odd(7), even(3));
// Comparators: sloppy and strict, with this, throwing partway, sorting again
// inside, bound, native, proxies, closures made inside.
const nums = [5, 3, 8, 1, 9, 2, 7, 4, 6, 0];
const calls = [];
console.log(nums.slice().sort(function (a, b) { calls.push(this === globalThis); return a - b; }).join(), calls.every((x) => x));
console.log(nums.slice().sort(function (a, b) { 'use strict'; calls.push(this); return b - a; }).join(), calls.pop());
let count = 0;
const fragile = nums.slice();
try { fragile.sort((a, b) => { if (++count === 7) throw new Error('seventh'); return a - b; }); } catch (e) { console.log(e.message, fragile.join()); }
const nested = [[3, 1, 2], [9, 7, 8], [6, 4, 5]];
console.log(nested.sort((x, y) => x.slice().sort((a, b) => a - b)[0] - y.slice().sort((a, b) => a - b)[0]).map((r) => r.join('')).join());
const order = [];
console.log([4, 2, 3, 1].sort((a, b) => { order.push(a + '' + b); return a - b; }).join(), order.length > 3);
function cmp(a, b) { return this.dir * (a - b); }
console.log(nums.slice().sort(cmp.bind({ dir: -1 })).join());
console.log(['b', 'a', 'c'].sort(String.prototype.localeCompare.call.bind(String.prototype.localeCompare)).join());
console.log([3, 1, 2].sort(isNaN).join(), [3, 1, 2].sort(Math.sign.bind(null, 0)).join());
console.log(nums.slice().sort(new Proxy((a, b) => a - b, {})).join());
console.log(nums.slice().sort(new Proxy(() => 0, { apply(t, self, list) { return list[1] - list[0]; } })).join());
const made = [];
console.log(nums.slice().sort((a, b) => { made.push(() => a - b); return a - b; }).join(), made.every((f, i) => typeof f() === 'number'));
const seen = [];
console.log(nums.slice().sort(function (a, b) { seen.push(arguments); return a - b; }).join(), seen.every((x) => x.length === 2 && x[0] !== x[1]));
console.log([2, 1, 3].sort((a, b) => ({ valueOf() { return [5, 3, 8].sort((x, y) => x - y)[0] * (a - b); } })).join());
const people = [];
for (let i = 0; i < 200; i++) people.push({ name: 'p' + ((i * 37) % 23), age: (i * 11) % 9, id: i });
people.sort(function (a, b) { return a.age - b.age || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0); });
console.log(people.slice(0, 12).map((p) => p.id).join(), people[199].id);
// Constructors adding keys to a fresh object.
class Vec { constructor(x, y) { this.x = x; this.y = y; } add(o) { return new Vec(this.x + o.x, this.y + o.y); } }
let v = new Vec(0, 0);
for (let i = 0; i < 5; i++) v = v.add(new Vec(i, 1));
console.log(v.x, v.y, Object.keys(v).join());
const log = [];
class Watched { constructor(x) { this.x = x; this.y = x; } }
Object.defineProperty(Watched.prototype, 'y', { set(v) { log.push('set ' + v); }, get() { return 'got'; } });
const w = new Watched(3);
console.log(w.x, w.y, Object.keys(w).join(), log.join());
function Fixed(x) { 'use strict'; this.k = x; }
Object.defineProperty(Fixed.prototype, 'k', { value: 1, writable: false });
try { new Fixed(2); } catch (e) { console.log(e.constructor.name); }
function Sloppy(x) { this.k = x; this.j = x; }
Object.defineProperty(Sloppy.prototype, 'k', { value: 1, writable: false });
const s = new Sloppy(2);
console.log(s.k, s.j, Object.keys(s).join());
class Sealed { constructor() { Object.preventExtensions(this); try { this.a = 1; } catch (e) { Sealed.err = e.constructor.name; } } }
const sealed = new Sealed();
function Loose() { Object.preventExtensions(this); this.a = 1; }
console.log(sealed.a, Sealed.err, Object.keys(sealed).length, new Loose().a);
function Indexed() { this[0] = 'a'; this['1'] = 'b'; this.length = 2; this.name = 'n'; }
const ix = new Indexed();
console.log(Object.keys(ix).join(), Array.prototype.join.call(ix, '-'));
const trapLog = [];
function Trapped() { this.t = 1; }
Trapped.prototype = new Proxy({}, { set(target, key, value, receiver) { trapLog.push(String(key)); return Reflect.set(target, key, value, receiver); } });
const tp = new Trapped();
console.log(tp.t, Object.keys(tp).join(), trapLog.join());
function Deep() { this.z = 1; }
Deep.prototype = Object.create(Object.create(Object.create({ z: 0 })));
console.log(new Deep().z, Object.keys(new Deep()).join());
Object.defineProperty(Object.prototype, 'late', { set(v) { log.push('late ' + v); }, configurable: true });
function Late() { this.late = 4; this.early = 5; }
const late = new Late();
console.log(Object.keys(late).join(), log.pop());
delete Object.prototype.late;

// Values a record's last call left behind: missing arguments and vars read
// as undefined, two closures of one body taking turns in one slot see their
// own outer records, comparators of texts with one or three parameters, and
// the this value of strict, sloppy and arrow comparators.
function mk(k) { return function (a, b, c) { var v; var w = v === undefined && c === undefined ? k : 'stale'; v = a; return w + a + b; }; }
const f1 = mk('f'), g1 = mk('g');
console.log([f1('x', 'y', 'z'), g1('p', 'q'), f1('s'), g1(), f1('1', '2')].join('|'));
const texts = [];
console.log(['b', 'a', 'c', 'a'].sort((x) => { texts.push(typeof x); return 0; }).join(),
  ['q', 'p', 'r', 'p'].sort(function (x, y, z) { var t; texts.push(typeof z + typeof t); t = x; return x < y ? -1 : x > y ? 1 : 0; }).join(),
  [...new Set(texts)].join());
const thises = [];
class Dir { constructor(n) { this.n = n; } go() { return [3, 1, 2].sort((a, b) => this.n * (a - b)).join(); } }
console.log(new Dir(-1).go(), new Dir(1).go(),
  [2, 3, 1].sort(function (a, b) { 'use strict'; thises.push(typeof this); return a - b; }).join(),
  [2, 3, 1].sort(function (a, b) { thises.push(this === globalThis); return a - b; }).join(),
  [...new Set(thises)].join());
