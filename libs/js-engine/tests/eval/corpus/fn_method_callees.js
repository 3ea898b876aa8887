// Method calls by name off names, `this`, literals and globals: the callee's
// read, its `this`, getters on the way, and the errors of a missing method
// or a nullish base.
const order = [];
const o = {
  n: 1,
  add(k) { return this.n + k; },
  get viaGetter() { order.push('get'); return function (x) { return [this === o, x]; }; },
};
console.log(o.add(2), o.viaGetter(5).join(), order.join());
class P {
  constructor(x) { this.x = x; }
  twice() { return this.x * 2; }
  run() { return this.twice() + this.other(); }
  other() { return 1; }
}
console.log(new P(4).run());
const a = [];
for (let i = 0; i < 5; i++) a.push(i * i);
console.log(a.join(), 'abc'.charCodeAt(1), (12.5).toFixed(2), true.toString());
const g = { f() { return typeof this; } };
console.log(g.f(), g["f"]());
function strictThis() { 'use strict'; return typeof this; }
const holder = { strictThis, n: 7 };
console.log(holder.strictThis());
const proto = { inherited() { return 'from proto ' + this.own; } };
const child = Object.create(proto);
child.own = 'child';
console.log(child.inherited());
const tries = [
  () => o.missing(),
  () => o.n(),
  () => { let u; return u.foo(); },
  () => { const z = null; return z.foo(1, order.push('arg')); },
  () => 'str'.nope(),
  () => (5).nope(),
];
for (const t of tries) {
  try { t(); console.log('no error'); } catch (e) { console.log(e.constructor.name); }
}
console.log(order.join());
let maybe = null;
console.log(maybe?.foo(order.push('skipped')), order.length);
maybe = { foo(x) { return x + 1; } };
console.log(maybe?.foo(1), maybe.bar?.(1));
const sym = Symbol('s');
const withSym = { [sym]() { return 'sym'; } };
console.log(withSym[sym](), o['add'](10));
function Outer() { return { inner: () => this.tag }; }
console.log(Outer.call({ tag: 'outer' }).inner());
