// A function's `prototype` object, seen through every door before and after
// the first read: identity, key order, descriptors, integrity levels, writes.
function show(label, f) {
  var d = Object.getOwnPropertyDescriptor(f, 'prototype');
  console.log(label, Reflect.ownKeys(f).join(), Object.getOwnPropertyNames(f).join(), JSON.stringify(Object.keys(f)),
              d ? [typeof d.value, d.writable, d.enumerable, d.configurable].join() : 'none');
}
function a() {}
show('fresh', a);
console.log(a.prototype === a.prototype, a.prototype.constructor === a, Object.getPrototypeOf(a.prototype) === Object.prototype);
console.log(Reflect.ownKeys(a.prototype).join(), Object.getOwnPropertyDescriptor(a.prototype, 'constructor').enumerable);
function b() {}
b.extra = 1;
show('extra', b);
function c() {}
Object.freeze(c);
show('frozen', c);
console.log(Object.isFrozen(c), Object.isFrozen(c.prototype), Object.isExtensible(c.prototype), c.prototype.constructor === c);
function d() {}
Object.seal(d);
console.log(Object.isSealed(d), Object.isExtensible(d));
d.prototype = 5;
console.log(d.prototype, Object.isSealed(d));
function e() {}
Object.preventExtensions(e);
var p = e.prototype;
console.log(typeof p, Object.isExtensible(e), Object.isExtensible(p), p === e.prototype);
function f() {}
console.log(delete f.prototype, typeof f.prototype);
function g() {}
var replaced = { tag: 'mine' };
g.prototype = replaced;
console.log(g.prototype === replaced, new g().tag, Object.getPrototypeOf(new g()) === replaced);
function h() {}
Object.defineProperty(h, 'prototype', { writable: false });
console.log(Object.getOwnPropertyDescriptor(h, 'prototype').writable, h.prototype.constructor === h);
function i() {}
Object.defineProperty(i, 'prototype', { value: 7 });
console.log(i.prototype);
function j() {}
try { Object.defineProperty(j, 'prototype', { get() { return 1; } }); } catch (err) { console.log(err.constructor.name); }
function k() {}
var made = new k();
console.log(Object.getPrototypeOf(made) === k.prototype, made instanceof k, made.constructor === k);
function l() {}
console.log({} instanceof l, Object.create(l.prototype) instanceof l);
function m() {}
class N extends m {}
console.log(Object.getPrototypeOf(N.prototype) === m.prototype, new N() instanceof m);
function n() {}
var copy = Object.assign({}, n);
console.log(JSON.stringify(copy), 'prototype' in n, n.hasOwnProperty('prototype'), Object.hasOwn(n, 'prototype'));
function o() {}
var keys = [];
for (var key in o) keys.push(key);
console.log(keys.length, JSON.stringify(Object.getOwnPropertyDescriptors(o).prototype.writable));
function q() {}
var inherits = Object.create(q);
console.log(inherits.prototype === q.prototype, typeof inherits.prototype);
function r() {}
console.log(Reflect.get(r, 'prototype') === r.prototype, Reflect.has(r, 'prototype'), Reflect.deleteProperty(r, 'prototype'));
function s() {}
console.log(Reflect.set(s, 'prototype', null), s.prototype, Reflect.defineProperty(s, 'prototype', { enumerable: true }));
function t() {}
var pt = t.prototype;
pt.shared = 'yes';
console.log(new t().shared, t.prototype.shared);
var strictOne = function () { 'use strict'; };
show('strict', strictOne);
console.log(typeof strictOne.prototype, strictOne.prototype.constructor === strictOne);
var obj = { method() {} };
show('method', obj.method);
show('arrow', () => 1);
function u() {}
var bound = u.bind(null);
show('bound', bound);
console.log(new bound() instanceof u);
var list = [];
for (var z = 0; z < 3; z++) list.push(function () {});
console.log(list[0].prototype !== list[1].prototype, list[2].prototype.constructor === list[2]);
function w() {}
Object.setPrototypeOf(w.prototype, null);
console.log(Object.getPrototypeOf(w.prototype), Object.getPrototypeOf(new w()) === w.prototype);
function x() {}
console.log(Object.entries(x).length, Object.getOwnPropertyNames(x.prototype).join());
