// Script tables for classes: constructors, methods and accessors, static
// members and blocks, fields, private names, super and derived classes.
#include "../script_table.hpp"

namespace js::test {
namespace {

// Rows reuse global names such as A, so they hold only if no row sees another's declarations.
// A.length stops counting at the first default, so (a, b = 1, c) gives 1 and the row reads "1A".
// Methods are not enumerable, which is why spreading A.prototype copies no m. A quoted
// 'constructor' key still names the constructor, and a constructor that returns an object replaces
// the new instance with it. Inside the class body A is a binding of its own, and a method called
// without a receiver gets undefined as `this` because class code is strict.
TEST(EvalClasses, ConstructorsMethodsAccessors) {
  check_scripts({
      {"class A { constructor(x) { this.x = x; } get dbl() { return this.x * 2; } static make() { return new A(4); } }"
       " A.make().dbl",
       "8"},
      {"class A { constructor(a, b = 1, c) {} } A.length + A.name", "1A"},
      {"const C = class {}; C.name", "C"},
      {"typeof class {}", "function"},
      {"class A { set v(x) { this._v = x; } get v() { return this._v; } } const a = new A(); a.v = 3; a.v", "3"},
      {"class A { 'constructor'() { this.x = 1; } } new A().x", "1"},
      {"class A { m() {} } ({ ...A.prototype }).m", "undefined"},
      {"class A { ['a' + 1]() {} } A.prototype.a1.name", "a1"},
      {"class A { [Symbol.iterator]() { return 'it'; } } new A()[Symbol.iterator]()", "it"},
      {"class A { static [Symbol.hasInstance](v) { return v === 1; } } A[Symbol.hasInstance](1)", "true"},
      {"class A { get [Symbol.toStringTag]() { return 'T'; } } new A()[Symbol.toStringTag]", "T"},
      {"class A { [Symbol.iterator]() {} } A.prototype[Symbol.iterator].name", "[Symbol.iterator]"},
      {"class A {} A.prototype.constructor === A", "true"},
      {"class A { m() { return typeof A; } } const B = A; new B().m()", "function"},
      {"class A {} A()", "Uncaught TypeError: Class constructor A cannot be invoked without 'new'"},
      {"class A {} try { A.call({}); } catch (e) { e.message }", "Class constructor A cannot be invoked without 'new'"},
      {"const o = { m() {} }; class A { constructor() { return o; } } new A() === o", "true"},
      {"class A { m() { 'use strict'; return this; } } const m = new A().m; m()", "undefined"},
      {"class A { static m() { return this; } } A.m() === A", "true"},
  });
}

// Instance initialisers run in source order with `this` set to the new object, so x = 1 is in
// place when y = this.x + 1 gives 2. In a base class they run before the constructor body, which
// is how this.c can read f. Private methods are installed ahead of fields, so a = this.#m() works,
// and static methods exist before static fields run. Static fields and blocks share one source
// order, giving "abc". A computed key is evaluated once, with the class: [n++] fixes key 0 and
// leaves n at 1, then both instances evaluate the value n and store 1.
TEST(EvalClasses, FieldsAndStaticBlocks) {
  check_scripts({
      {"class A { x = 1; y = this.x + 1; } const a = new A(); a.x + ':' + a.y", "1:2"},
      {"class A { x; } 'x' in new A()", "true"},
      {"class A { static s = 5; static t = A.s + 1; } A.t", "6"},
      {"class A { static x = A.m; static m() {} } typeof A.x", "function"},
      {"class A { static name = 'x'; } A.name", "x"},
      {"class A { static { this.y = 3; } } A.y", "3"},
      {"let log = ''; class A { static a = (log += 'a'); static { log += 'b'; } static c = (log += 'c'); } log", "abc"},
      {"class A { f = () => this; } const a = new A(); a.f() === a", "true"},
      {"class A { g = function () {}; } new A().g.name", "g"},
      {"let n = 0; class A { [n++] = n; } const a = new A(); const b = new A(); a[0] + ':' + b[0] + ':' + n", "1:1:1"},
      {"class A { a = this.#m(); #m() { return 1; } } new A().a", "1"},
      {"class A { constructor() { this.c = this.f; } f = 2; } new A().c", "2"},
  });
}

// A private name belongs to one evaluation of its class, so the two classes from make() have
// different #p and A.get refuses a B instance. The rows that construct S twice use a base
// constructor returning o: super(o) makes `this` the same object both times, and the second
// attempt to install #x or #m on it throws. `#x in {}` is false, but `#x in 1` throws because the
// right side is not an object. In the accessor row the setter stores 4 in s and the getter returns
// 9, hence 13; the compound updates go 0, 1, 11.
TEST(EvalClasses, PrivateNames) {
  check_scripts({
      {"class A { #p = 7; get() { return this.#p; } } new A().get()", "7"},
      {"class A { #m() { return 'm'; } call() { return this.#m(); } } new A().call()", "m"},
      {"class A { #m() {} n() { return this.#m.name; } } new A().n()", "#m"},
      {"class A { #x = 1; static has(o) { return #x in o; } } A.has(new A()) + ':' + A.has({})", "true:false"},
      {"class A { get #v() { return 9; } set #v(x) { this.s = x; } t() { this.#v = 4; return this.#v + this.s; } }"
       " new A().t()",
       "13"},
      {"class A { static #c = 0; static inc() { return ++A.#c; } } A.inc(); A.inc()", "2"},
      {"class A { #p = 1; static read(o) { return o.#p; } } A.read({})",
       "Uncaught TypeError: object has no private member #p"},
      {"class A { #p = 1; static read(o) { return o.#p; } } A.read(5)",
       "Uncaught TypeError: object has no private member #p"},
      {"class A { set #q(v) {} r() { return this.#q; } } new A().r()",
       "Uncaught TypeError: private member #q has no getter"},
      {"class A { get #q() { return 1; } w() { this.#q = 2; } } new A().w()",
       "Uncaught TypeError: private member #q has no setter"},
      {"class A { #m() {} w() { this.#m = 2; } } new A().w()", "Uncaught TypeError: private method #m is not writable"},
      {"class A { #x = 1; static has(o) { return #x in o; } } A.has(1)",
       "Uncaught TypeError: Cannot use 'in' operator to search for '#x' in 1"},
      {"const make = () => class { #p = 1; static get(o) { return o.#p; } }; const A = make(), B = make();"
       " A.get(new A()) + ':' + (() => { try { A.get(new B()); } catch (e) { return e.message; } })()",
       "1:object has no private member #p"},
      {"class B { constructor(o) { return o; } } class S extends B { #x = 1; constructor(o) { super(o); } }"
       " const o = {}; new S(o); new S(o)",
       "Uncaught TypeError: private field is already defined"},
      {"class B { constructor(o) { return o; } } class S extends B { #m() {} constructor(o) { super(o); } }"
       " const o = {}; new S(o); new S(o)",
       "Uncaught TypeError: private method is already defined"},
      {"class A { #x = 0; inc() { this.#x++; this.#x += 10; return this.#x; } } new A().inc()", "11"},
  });
}

// Super looks a property up on the parent but keeps the current `this`: the getter x reads k = 4
// from the B instance, and super.y = 5 writes to that instance. A derived constructor has no
// `this` until super() returns, may call it once, and may skip it only by returning an object.
// Returning 1 is a TypeError even after super(). The parent constructor is found through the
// class's own prototype link, so setting B.prototype.constructor to null changes nothing. A bad
// heritage value, or a parent whose prototype is 5, fails when the class is defined, before any
// instance is made.
TEST(EvalClasses, SuperAndDerivedConstructors) {
  check_scripts({
      {"class A { m() { return 'A'; } } class B extends A { m() { return 'B' + super.m(); } } new B().m()", "BA"},
      {"class A { constructor(v) { this.v = v; } } class B extends A { constructor() { super(5); this.w = this.v + 1; } }"
       " new B().w",
       "6"},
      {"class A { constructor(...a) { this.n = a.length; } } class B extends A {} new B(1, 2, 3).n", "3"},
      {"class A { constructor() { this.t = new.target === B; } } class B extends A {} new B().t", "true"},
      {"class A { get x() { return this.k; } } class B extends A { k = 4; m() { return super.x; } } new B().m()", "4"},
      {"class A { static f() { return 'sf'; } } class B extends A { static { this.r = super.f(); } } B.r", "sf"},
      {"class A { static f() { return 'sf'; } } class B extends A { static g() { return super.f(); } } B.g()", "sf"},
      {"class A {} class B extends A { x = super.constructor === A; } new B().x", "true"},
      {"class A { m() { return 1; } } class B extends A { m() { const f = () => super.m(); return f() + 1; } } new B().m()",
       "2"},
      {"class A {} class B extends A { constructor() { super(); super(); } } new B()",
       "Uncaught ReferenceError: Super constructor may only be called once per derived class"},
      {"class A {} class B extends A { constructor() {} } new B()",
       "Uncaught ReferenceError: Must call super constructor in derived class before returning from derived constructor"},
      {"class A {} class B extends A { constructor() { this.x = 1; super(); } } new B()",
       "Uncaught ReferenceError: Must call super constructor in derived class before accessing 'this' or returning from "
       "derived constructor"},
      {"class A {} class B extends A { constructor() { return { k: 1 }; } } new B().k", "1"},
      {"class A {} class B extends A { constructor() { super(); return 1; } } new B()",
       "Uncaught TypeError: Derived constructors may only return object or undefined"},
      {"class A { x = 1; } class B extends A { m() { return delete super.x; } } new B().m()",
       "Uncaught ReferenceError: Unsupported reference to 'super'"},
      {"class A {} class B extends A { m() { super.y = 5; return this.y; } } new B().m()", "5"},
      {"class A {} class B extends A { m() { super.m(); } } new B().m()",
       "Uncaught TypeError: super.m is not a function"},
      {"class A extends null {} A.prototype instanceof Object", "false"},
      {"class A extends null {} new A()", "Uncaught TypeError: Super constructor null of A is not a constructor"},
      {"const C = class extends null { constructor() { super(); } }; new C()",
       "Uncaught TypeError: Super constructor null of C is not a constructor"},
      {"(class {})()", "Uncaught TypeError: Class constructors cannot be invoked without 'new'"},
      {"class A extends 5 {}", "Uncaught TypeError: class extends value is not a constructor"},
      {"class A extends (() => 1) {}", "Uncaught TypeError: class extends value is not a constructor"},
      {"function P() {} P.prototype = 5; class A extends P {}",
       "Uncaught TypeError: class extends value does not have valid prototype property"},
      {"function P() { this.p = 1; } class A extends P { constructor() { super(); this.q = 2; } }"
       " const a = new A(); a.p + a.q + ':' + (a instanceof P)",
       "3:true"},
      {"class A extends null { m() { return super.x; } } A.prototype.m.call({})",
       "Uncaught TypeError: Cannot read properties of null (reading 'x')"},
      {"const o = { m() { return super.x; } }; o.m()", "undefined"},
      {"class A {} class B extends A { constructor() { super(); } } B.prototype.constructor = null; new B() instanceof A",
       "true"},
  });
}

// Methods, accessors and constructors whose parameters a call binds as its
// record is made see the home object, new.target and `this` a call that
// binds them one by one sees: each script runs with its `P` parameter
// plain, and again with a default (which takes the general way).
TEST(EvalClasses, QuickAndGeneralCallsSeeTheSameRecord) {
  // One script template with the single outcome that both of its variants must give, so a
  // difference between the two ways of binding parameters fails at least one check.
  struct Case {
    // P must come last in its parameter list, straight before the closing bracket, because the
    // edits below match on that text. A body must not read P or the length of the function that
    // has it, since those differ between the variants.
    const char* source;
    const char* outcome;
  };
  // In the first row b.m() gives "BA1" and the call on { k: 2 } gives "BA2": super is found from
  // the method's home object, not from `this`. The setPrototypeOf row shows that lookup being made
  // afresh at each call. Adding (3, 4) five times gives (15, 20), whose length is 25. The getter
  // row has no P, so it runs the same text twice.
  const Case cases[] = {
      {"class A { m() { return 'A' + this.k; } } class B extends A { m(P) { return 'B' + super.m(); } }"
       " const b = new B(); b.k = 1; b.m() + B.prototype.m.call({ k: 2 })",
       "BA1BA2"},
      {"class A { m() { return 1; } } class B extends A { m(P) { return (() => super.m() + 1)(); } } new B().m()", "2"},
      {"class A { get g() { return 'ag' + this.k; } } class B extends A { k = 3; get g() { return 'bg' + super.g; } }"
       " new B().g",
       "bgag3"},
      {"const p = { hi() { return 'p'; } }; const o = { __proto__: p, hi(P) { return 'o' + super.hi(); } };"
       " const q = { hi() { return 'q'; } }; const r = [o.hi()]; Object.setPrototypeOf(o, q); r.push(o.hi()); r.join()",
       "op,oq"},
      {"function F(P) { this.t = new.target === F; this.u = typeof new.target; } function G() {} const a = new F();"
       " const b = Reflect.construct(F, [], G); const c = {}; F.call(c);"
       " [a.t, a.u, b.t, b.u, Object.getPrototypeOf(b) === G.prototype, c.t, c.u].join()",
       "true,function,false,function,true,false,undefined"},
      {"class A { constructor(x, P) { this.t = new.target.name; this.x = x; } } class B extends A {}"
       " class C extends A { constructor() { super(7); } } [new A(1).t, new B(2).t, new C().t, new C().x].join()",
       "A,B,C,7"},
      {"class A { constructor(P) { this.f = () => new.target; } } const a = new A(); a.f() === A", "true"},
      {"class V { constructor(x, y, P) { this.x = x; this.y = y; } add(o, P) { return new V(this.x + o.x, this.y + o.y); }"
       " get len() { return Math.hypot(this.x, this.y); } } let v = new V(0, 0);"
       " for (let i = 0; i < 5; i++) v = v.add(new V(3, 4)); v.len",
       "25"},
      {"class A { static s(P) { return this.name + super.constructor.name; } } class B extends A {} B.s()", "BFunction"},
      {"const F = class { static f(P) { return this; } }.f; const o = { F }; [typeof F(), o.F() === o, F.call(5)].join()",
       "undefined,true,5"},
  };
  auto with = [](std::string s, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contained the pattern
    // would not be matched again. The pattern must not be empty, or find would succeed at every
    // position and the loop would not end.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
    return s;
  };
  for (const Case& c : cases) {
    // Takes P out altogether. The first edit handles a parameter after others, add(o, P) becoming
    // add(o), and the second a lone one, m(P) becoming m().
    std::string quick = with(with(c.source, ", P)", ")"), "(P)", "()");
    // Matching on the bracket alone covers both positions: m(P) becomes m(P = 0) and add(o, P)
    // becomes add(o, P = 0). The calls pass nothing for P, so the default is evaluated.
    std::string general = with(c.source, "P)", "P = 0)");
    EXPECT_EQ(run_script(quick).outcome, c.outcome) << quick;
    EXPECT_EQ(run_script(general).outcome, c.outcome) << general;
  }
}

}  // namespace
}  // namespace js::test
