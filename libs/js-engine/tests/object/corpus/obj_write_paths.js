// Named writes that add a key, along chains that have their say or not,
// and methods and constructors called with their records made in one pass.
'use strict';
const log = (...a) => console.log(...a);
// Errors by kind: their texts are the engine's own.
const tryit = (f) => { try { return f(); } catch (e) { return e.constructor.name; } };

// A key new to the object and to every prototype: added, in order.
class Point { constructor(x, y) { this.x = x; this.y = y; this.z = x + y; } }
const p = new Point(1, 2);
log(Object.keys(p), JSON.stringify(Object.getOwnPropertyDescriptor(p, 'z')));

// A setter, a read-only data property and a getter without setter on the chain.
const seen = [];
const base = {
  set s(v) { seen.push(['set', v, this === child]); },
  get g() { return 1; },
};
Object.defineProperty(base, 'ro', { value: 1, writable: false });
const child = Object.create(base);
child.s = 5;
log(seen, Object.keys(child));
log(tryit(() => { child.ro = 2; }), tryit(() => { child.g = 2; }), Object.keys(child));
const deeper = Object.create(Object.create(Object.create(base)));
deeper.s = 7;
log(seen.length, tryit(() => { deeper.ro = 3; }), Object.keys(deeper));

// A writable data property on the chain: the key is added to the receiver.
const proto = { w: 1 };
const kid = Object.create(proto);
kid.w = 2;
log(proto.w, kid.w, Object.keys(kid));

// Non-extensible, sealed and frozen receivers.
const ne = Object.preventExtensions({ a: 1 });
log(tryit(() => { ne.b = 1; }), tryit(() => { ne.a = 2; }), ne.a, 'b' in ne);
const fr = Object.freeze({ a: 1 });
log(tryit(() => { fr.a = 2; }), tryit(() => { fr.c = 2; }));

// A proxy, an array and a String wrapper on the chain have their say.
const trapLog = [];
const viaProxy = Object.create(new Proxy({}, {
  set(t, k, v, r) { trapLog.push(k, v, r === viaProxy); return true; },
}));
viaProxy.q = 9;
log(trapLog, Object.keys(viaProxy));
const overArray = Object.create([1, 2]);
overArray.length = 5;
overArray.extra = 1;
log(Object.keys(overArray), overArray.length);
const overString = Object.create(new String('ab'));
log(tryit(() => { overString.length = 5; }), tryit(() => { overString[0] = 'z'; }), Object.keys(overString));

// A null-prototype object and a changed prototype.
const bare = Object.create(null);
bare.k = 1;
log(Object.keys(bare));
const before = [];
for (let i = 0; i < 3; i++) {
  const o = {};
  if (i === 1) Object.setPrototypeOf(o, { set k(v) { before.push(v); } });
  o.k = i;
  before.push(Object.keys(o).length);
}
log(before);

// Methods, getters, super and new.target in calls whose records are made at once.
class A {
  constructor(v) { this.v = v; this.t = new.target === A ? 'A' : 'sub'; }
  m(k) { return this.v * k; }
  get twice() { return this.v * 2; }
  static s(a, b) { return a + b; }
}
class B extends A {
  constructor(v) { super(v); this.w = v + 1; }
  m(k) { return super.m(k) + 1; }
  n() { return super.twice; }
}
const a = new A(3), b = new B(4);
log(a.m(2), a.twice, A.s(1, 2), a.t, b.t, b.m(2), b.n(), Object.keys(b));
function F(x) { this.x = x; this.nt = new.target === F; }
const f = new F(1);
log(f.x, f.nt, Object.keys(f));
const obj = { m(x) { return [this === obj, x, typeof super.toString]; } };
log(obj.m(1));
log(tryit(() => A()), tryit(() => new a.m()));
