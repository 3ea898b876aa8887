// A function's own properties through every kind of first operation on a
// fresh function: values, attributes, key order and integrity levels.
function keys(f) { return Reflect.ownKeys(f).map(String).join(); }
function attrs(f, key) {
  var d = Object.getOwnPropertyDescriptor(f, key);
  return d ? [key, typeof d.value, d.writable, d.enumerable, d.configurable].join(':') : key + ':none';
}
var firsts = {
  get: function (f) { return f.name + '/' + f.length; },
  set: function (f) { f.extra = 1; return f.extra; },
  has: function (f) { return 'name' in f; },
  hasOwn: function (f) { return Object.prototype.hasOwnProperty.call(f, 'length'); },
  deleteName: function (f) { return delete f.name; },
  deleteLength: function (f) { return delete f.length + '/' + f.hasOwnProperty('length'); },
  defineNew: function (f) { Object.defineProperty(f, 'added', { value: 2 }); return f.added; },
  defineName: function (f) { Object.defineProperty(f, 'name', { value: 'renamed' }); return f.name; },
  descriptor: function (f) { return attrs(f, 'length'); },
  descriptors: function (f) { return Object.keys(Object.getOwnPropertyDescriptors(f)).join(); },
  keys: function (f) { return JSON.stringify(Object.keys(f)); },
  names: function (f) { return Object.getOwnPropertyNames(f).join(); },
  symbols: function (f) { return Object.getOwnPropertySymbols(f).length; },
  forIn: function (f) { var n = 0; for (var k in f) n++; return n; },
  assign: function (f) { return JSON.stringify(Object.assign({}, f)); },
  entries: function (f) { return JSON.stringify([Object.entries(f), Object.values(f)]); },
  preventExtensions: function (f) { Object.preventExtensions(f); f.later = 1; return Object.isExtensible(f) + '/' + f.later; },
  freeze: function (f) { Object.freeze(f); return Object.isFrozen(f) + '/' + attrs(f, 'name'); },
  seal: function (f) { Object.seal(f); return Object.isSealed(f) + '/' + attrs(f, 'length'); },
  isFrozen: function (f) { return Object.isFrozen(f) + '/' + Object.isSealed(f); },
  symbolKey: function (f) { f[Symbol.iterator] = 3; return Reflect.ownKeys(f).length; },
  bind: function (f) { var g = f.bind(null, 1); return g.name + '/' + g.length + '/' + keys(g); },
  call: function (f) { return typeof f.call(null) + '/' + typeof f.apply(null, []); },
  inherit: function (f) { var o = Object.create(f); return o.name + '/' + o.length + '/' + o.hasOwnProperty('name'); },
  write: function (f) { try { f.name = 'other'; } catch (e) { return e.constructor.name; } return f.name; },
};
var makers = {
  sloppy: function () { return function sloppy(a, b) {}; },
  strict: function () { return function strict(a) { 'use strict'; }; },
  arrow: function () { return (a, b, c) => a; },
  method: function () { return { m(a) {} }.m; },
  getter: function () { return Object.getOwnPropertyDescriptor({ get g() { return 1; } }, 'g').get; },
  generator: function () { return function* gen(a) {}; },
  async: function () { return async function asy(a, b) {}; },
  asyncArrow: function () { return async (a) => a; },
  asyncGenerator: function () { return async function* ag() {}; },
  cls: function () { return class K { constructor(a, b) {} static s() {} }; },
  anonymousClass: function () { return class {}; },
};
for (var m in makers) {
  for (var op in firsts) {
    var f = makers[m]();
    var r;
    try { r = firsts[op](f); } catch (e) { r = 'threw ' + e.constructor.name; }
    console.log(m, op, r, keys(f));
  }
  var g = makers[m]();
  console.log(m, 'attributes', ['length', 'name', 'prototype'].map(function (k) { return attrs(g, k); }).join(' '));
}
var named = { p: function () {}, q: () => 1, [Symbol('sym')]: function () {} };
console.log(named.p.name, named.q.name, named[Object.getOwnPropertySymbols(named)[0]].name);
var ar = () => 1;
try { new ar(); } catch (e) { console.log(e.message); }
function P(a) {}
class C extends P {}
console.log(C.name, C.length, keys(C), P.name, keys(P));
// Reached through a proxy, a `with` scope, class fields and static blocks, a chain.
var viaProxy = new Proxy(function pf(a) {}, {});
console.log(keys(viaProxy), viaProxy.name, viaProxy.length, Object.getOwnPropertyDescriptor(viaProxy, 'name').value);
var scoped = function wf() {};
with (scoped) { console.log(name, length, typeof prototype); }
class Fielded { static name = 'x'; static #p = 1; static { this.q = 2; } }
console.log(keys(Fielded), Fielded.name);
class Keyed { static [Symbol.iterator]() {} static 0() {} }
console.log(keys(Keyed));
var base = function () {};
var heir = Object.create(base);
heir.own = 1;
var inherited = [];
for (var key in heir) inherited.push(key);
console.log(keys(heir), 'prototype' in heir, heir.prototype === base.prototype, inherited.join());
