// super through accessors and statics, private brands across subclasses,
// constructor returns and class prototype attributes.
const out = [];
const t = (f) => { try { out.push(String(f())); } catch (e) { out.push(e.constructor.name); } };
class A { static #s = 1; static get() { return this.#s; } #i = 2; geti() { return this.#i; } }
class B extends A {}
t(() => A.get());
t(() => B.get());
t(() => new B().geti());
class C { set v(x) { this._v = 'set:' + x; } get v() { return this._v; } }
class D extends C { write() { super.v = 5; return this._v; } read() { return super.v; } }
const d = new D();
t(() => d.write());
t(() => d.read());
t(() => { const o = { __proto__: { get w() { return this.tag; } }, tag: 'rcv', m() { return super.w; } }; return o.m(); });
t(() => { class E { static m() { return 'E'; } } class F extends E { static m() { return super.m() + 'F'; } } return F.m(); });
t(() => { class G { constructor() { this.a = 1; } } class H extends G { constructor() { const r = super(); return r === this ? 'same' : 'diff'; } } return new H(); });
t(() => { function P() {} P.prototype.hi = function () { return 'hi'; }; class Q extends P { hi() { return super.hi() + '!'; } } return new Q().hi(); });
t(() => { const fn = function () { return new.target; }; return typeof Reflect === 'object' ? 'r' : 'n'; });
t(() => { class K { static x = 1; static { this.y = this.x + 1; } } class L extends K {} return L.x + L.y; });
t(() => { class M { #a = 1; static eq(x, y) { return x.#a === y.#a; } } return M.eq(new M(), new M()); });
t(() => { class N { #m() { return 1; } static f(o) { return o.#m(); } } return N.f({}); });
t(() => { const o = { f() { return typeof super.toString; } }; return o.f(); });
t(() => { class R { ['x' + 'y'] = 1; static ['z'] = 2; } return new R().xy + R.z; });
t(() => { let s = ''; class S { constructor() { s += 'ctor'; } x = (s += 'field,'); } new S(); return s; });
t(() => { class T { constructor() { return 1; } } return typeof new T(); });
t(() => { class U { m() {} } return typeof U.prototype.m.prototype; });
t(() => { class V {} V.prototype = 1; return typeof V.prototype; });
t(() => { 'use strict'; class W {} try { W.prototype = 1; } catch (e) { return e.constructor.name; } return 'no'; });
t(() => { const arr = [1, 2]; function f(a, b) { return a + b; } return f(...arr) + Math.max === 0; });
console.log(out.join('\n'));
