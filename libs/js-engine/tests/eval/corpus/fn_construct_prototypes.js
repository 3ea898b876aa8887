// The prototype a construction gives its object, read from the new target's
// `prototype` in every shape it takes, and the keys a constructor adds to
// its fresh object, in order, past a table's first block and its index.
function t(label, f) {
  try {
    console.log(label, f());
  } catch (e) {
    console.log(label, 'threw', e.constructor.name);
  }
}
const protoOf = (o) => Object.getPrototypeOf(o);
function F() { this.a = 1; }
t('plain', () => protoOf(new F()) === F.prototype);
t('replaced by an object', () => { const p = { tag: 'p' }; F.prototype = p; return protoOf(new F()) === p && new F().tag; });
t('replaced by a function', () => { const g = function g() {}; F.prototype = g; const o = new F(); return protoOf(o) === g && typeof o.call; });
t('replaced by a class', () => { class K {} F.prototype = K; return protoOf(new F()) === K; });
t('replaced by a number', () => { F.prototype = 7; return protoOf(new F()) === Object.prototype; });
t('replaced by null', () => { F.prototype = null; return protoOf(new F()) === Object.prototype; });
t('replaced by a symbol', () => { F.prototype = Symbol('s'); return protoOf(new F()) === Object.prototype; });
function G() {}
const bound = G.bind(null);
t('bound new target', () => protoOf(Reflect.construct(F, [], bound)) === Object.prototype);
t('bound target itself', () => protoOf(new bound()) === G.prototype);
const seen = [];
const proxied = new Proxy(G, { get(target, key, receiver) { seen.push(String(key)); return Reflect.get(target, key, receiver); } });
t('proxy new target', () => protoOf(Reflect.construct(F, [], proxied)) === G.prototype && seen.join());
t('proxy constructed', () => { seen.length = 0; return protoOf(new proxied()) === G.prototype && seen.join(); });
t('class new target', () => { class C {} return protoOf(Reflect.construct(F, [], C)) === C.prototype; });
t('built-in new target', () => protoOf(Reflect.construct(F, [], Array)) === Array.prototype);
t('built-in with own new target', () => Array.isArray(Reflect.construct(Array, [], G)) && protoOf(Reflect.construct(Array, [], G)) === G.prototype);
let reads = 0;
const getterTarget = function () {}.bind(null);
Object.defineProperty(getterTarget, 'prototype', { get() { reads++; return Map.prototype; } });
t('accessor prototype on a bound new target', () => protoOf(Reflect.construct(F, [], getterTarget)) === Map.prototype && reads);
function Wide(n) {
  this.k0 = 0; this.k1 = 1; this.k2 = 2; this.k3 = 3; this.k4 = 4;
  if (n > 0) { this.k5 = 5; this.k6 = 6; this.k7 = 7; this.k8 = 8; this.k9 = 9; this.k10 = 10; }
}
t('wide then narrow', () => [new Wide(1), new Wide(0), new Wide(1)].map((o) => Object.keys(o).join()).join(' | '));
t('wide values', () => { const o = new Wide(1); return o.k9 + o.k10 + o.k0 + ':' + JSON.stringify(Object.getOwnPropertyDescriptor(o, 'k10')); });
function Texts(s) { this.s = s; this.t = s + s; this.u = this.t.length; }
t('string values', () => { const a = new Texts('ab'), b = new Texts('cd'); return [a.s, a.t, a.u, b.s, b.t, b.u].join(); });
class Fields { x = 1; constructor(y) { this.y = y; this.z = this.x + y; } }
t('fields then keys', () => { const a = new Fields(2), b = new Fields(3); return Object.keys(a).join() + ' ' + [a.z, b.z].join(); });
function Guarded() { this.a = 1; this.b = 2; }
Object.defineProperty(Guarded.prototype, 'b', { set(v) { this.seen = v; }, configurable: true });
t('setter on the chain', () => { const o = new Guarded(); return Object.keys(o).join() + ':' + o.seen; });
delete Guarded.prototype.b;
t('setter gone', () => Object.keys(new Guarded()).join());
Object.defineProperty(Object.prototype, 'a', { value: 0, writable: false, configurable: true });
t('read-only key above', () => { const o = new Guarded(); return Object.keys(o).join() + ':' + o.a; });
t('read-only key above, strict', () => { 'use strict'; function S() { 'use strict'; this.a = 1; } return Object.keys(new S()).join(); });
delete Object.prototype.a;
t('read-only key gone', () => Object.keys(new Guarded()).join());
