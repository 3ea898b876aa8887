// Script tables for calls and construction: `this` in every call form,
// Function.prototype natives and bound functions, `new` and its errors,
// optional chains, the call-depth ceiling and the refusal of dynamic code.
#include "../script_table.hpp"

namespace js::test {
namespace {

// Runs short scripts and compares the text of each outcome with an expected string, where an error
// that leaves the script reads as "Uncaught" with its name and message. A script's last expression
// is its outcome, so rows end in the value, counter or joined log that shows what happened. Rows
// redeclare the same top-level const and let names, so each one needs a global scope of its own. A
// side effect such as n++ inside an argument list shows whether the arguments ran before the
// callee was refused.
TEST(EvalCalls, ThisInEveryCallForm) {
  // The receiver comes from the form of the call. The comma in (0, o.f)() turns the method into a
  // plain value, so sloppy code sees globalThis. Sloppy functions box a primitive receiver, which
  // makes typeof answer "object" for 5, while strict ones keep it as passed. A bound receiver
  // beats a later call, so { k: 'c' } is ignored and "b" comes back, and an arrow ignores the 7
  // given to call. A super.m() call looks the method up on the parent but keeps the current this,
  // hence b.
  check_scripts({
      // plain, method, computed method, optional method
      {"function f() { 'use strict'; return this; } f()", "undefined"},
      {"function f() { return this === globalThis; } f()", "true"},
      {"const o = { f() { return this; } }; o.f() === o", "true"},
      {"const o = { f() { return this; } }; o['f']() === o", "true"},
      {"const o = { f() { return this; } }; o?.f() === o && o.f?.() === o", "true"},
      {"const o = { f() { return this; } }; (0, o.f)() === globalThis", "true"},
      // call, apply, bind
      {"function f() { 'use strict'; return this; } f.call(5)", "5"},
      {"function f() { return typeof this; } f.call(5)", "object"},
      {"function f() { return this === globalThis; } f.call(null) && f.apply(undefined)", "true"},
      {"function f() { 'use strict'; return this; } f.apply('s', [])", "s"},
      {"function f() { return this.k; } f.bind({ k: 'b' })()", "b"},
      {"function f() { return this.k; } f.bind({ k: 'b' }).call({ k: 'c' })", "b"},
      // primitives as receivers: boxed in sloppy code, kept in strict code
      {"Number.prototype.me = function () { return typeof this; }; (5).me()", "object"},
      {"Number.prototype.me = function () { 'use strict'; return typeof this; }; (5).me()", "number"},
      // arrows take the enclosing this
      {"const o = { f() { return (() => this)(); } }; o.f() === o", "true"},
      {"const o = { f() { return (() => this).call(7); } }; o.f() === o", "true"},
      // construction, getters, setters, tagged templates, callbacks of natives
      {"let seen; function F() { seen = this; } const x = new F(); seen === x", "true"},
      {"const o = { get g() { return this; } }; o.g === o", "true"},
      {"let seen; const o = { set s(v) { seen = this; } }; o.s = 1; seen === o", "true"},
      {"const o = { t() { return this; } }; o.t`x` === o", "true"},
      {"function t() { 'use strict'; return this; } t`x`", "undefined"},
      {"const o = { k: 3 }; [1].map(function () { return this.k; }, o)[0]", "3"},
      {"class A { m() { return this; } } class B extends A { m() { return super.m(); } } const b = new B(); b.m() === b",
       "true"},
  });
}

// Function text is a fixed form built from the name, not the source: a class also prints as a
// function with a native body, and an anonymous function leaves the name out.
TEST(EvalCalls, FunctionPrototypeNatives) {
  // The list given to apply is read as an array-like: the hole in [1, , 3] and the missing index 1
  // of { length: 2, 0: 'a' } both arrive as undefined, a length of -1 counts as 0, and null means
  // no arguments, while a string is refused. Binding twice keeps the first receiver and appends
  // arguments in order, giving t1,1,2,3. A bound length is the target's less the bound arguments,
  // never below zero: 3 - 1 is 2, and 3 - 4 gives 0. Constructing through a bound function makes
  // the target itself new.target.
  check_scripts({
      {"function f(a, b) { return a + b; } f.call(null, 2, 3)", "5"},
      {"function f() { return arguments.length; } f.call()", "0"},
      {"function f(a, b, c) { return '' + a + b + c; } f.apply(null, [1, , 3])", "1undefined3"},
      {"function f(a, b) { return a + b; } f.apply(null, { length: 2, 0: 'a' })", "aundefined"},
      {"function f() { return arguments.length; } f.apply(null, { length: -1 }) + f.apply(null, null)", "0"},
      {"function f() {} f.apply(null, 'ab')",
       "Uncaught TypeError: Function.prototype.apply: argument list is not an object"},
      {"Function.prototype.call.call(1)", "Uncaught TypeError: Function.prototype.call called on a non-function"},
      {"Function.prototype.apply.call(1)", "Uncaught TypeError: Function.prototype.apply called on a non-function"},
      {"Function.prototype.bind.call(1)", "Uncaught TypeError: Function.prototype.bind called on a non-function"},
      {"function f(a, b, c) { return [this.k, a, b, c].join(); } f.bind({ k: 't1' }, 1).bind({ k: 't2' }, 2)(3)",
       "t1,1,2,3"},
      {"function g(a, b, c) {} g.bind(null, 1).length + ':' + g.bind(null, 1, 2, 3, 4).length", "2:0"},
      {"function g() {} g.bind(null).name + '|' + g.bind(null).bind(null).name", "bound g|bound bound g"},
      {"function g() {} typeof g.bind(null).prototype", "undefined"},
      {"function F(a, b) { this.s = a + b; } const B = F.bind(null, 1); new B(2).s", "3"},
      {"function F() { this.t = new.target === F; } new (F.bind({}))().t", "true"},
      {"function f() {} f.toString()", "function f() { [native code] }"},
      {"(function () {}).toString()", "function () { [native code] }"},
      {"(class A {}).toString()", "function A() { [native code] }"},
      {"function f() {} f.bind(null).toString()", "function bound f() { [native code] }"},
      {"Function.prototype.toString.call({})",
       "Uncaught TypeError: Function.prototype.toString called on a non-callable object"},
      {"function F() {} F[Symbol.hasInstance](new F()) + ':' + F.bind(null)[Symbol.hasInstance](new F())",
       "true:true"},
      // ToPrimitive of a function runs its own valueOf and toString
      {"const f = function () {}; f.valueOf = () => 41; f + 1", "42"},
      {"function f() {} f.toString = () => 'T'; `${f}`", "T"},
      {"'' + function named() {}", "function named() { [native code] }"},
  });
}

// The name in a message is taken from how the callee is written: a variable or a dotted property
// gives its name, while o['m'] or an inline arrow gives "expression". The native call is reported
// under its own name even when a variable f holds it. The type in "got" follows typeof, so null is
// reported as object.
TEST(EvalCalls, NewAndItsErrors) {
  // Refusal can come before or after the arguments, and the counters pin which. A number, an
  // object's method or a missing property is refused first, so n stays 0; the native
  // Function.prototype.call is refused only after n++ has run, so n is 1. A constructor's returned
  // object or function replaces the new instance, while a returned 5 is ignored. When F.prototype
  // is not an object, the instance inherits from Object.prototype instead.
  check_scripts({
      {"function F(a) { this.a = a; } new F(3).a", "3"},
      {"function F() {} new F() instanceof F", "true"},
      {"function F() { return { k: 1 }; } new F().k", "1"},
      {"function F() { return 5; } typeof new F()", "object"},
      {"function F() { return function () {}; } typeof new F()", "function"},
      {"function f() { return new.target === f; } new f() && !f()", "true"},
      {"function F() {} F.prototype = 3; Object.prototype.isPrototypeOf === undefined || new F() instanceof Object", "true"},
      {"let n = 0; const f = 1; try { new f(n++); } catch (e) { e.message + ':' + n }", "f is not a constructor:0"},
      {"const o = { m: 1 }; new o.m()", "Uncaught TypeError: m is not a constructor"},
      {"const o = { m: 1 }; new o['m']()", "Uncaught TypeError: expression is not a constructor"},
      {"new (() => 1)()", "Uncaught TypeError: expression is not a constructor"},
      {"const a = () => 1; new a()", "Uncaught TypeError: a is not a constructor"},
      {"const o = { m() {} }; new o.m()", "Uncaught TypeError: m is not a constructor"},
      {"let n = 0; const o = { m() {} }; try { new o.m(n++); } catch (e) {} n", "0"},
      {"new ((() => 1).bind(null))()", "Uncaught TypeError: bound target is not a constructor"},
      {"const f = Function.prototype.call; new f()", "Uncaught TypeError: call is not a constructor"},
      {"const f = Function.prototype.call; let n = 0; try { new f(n++); } catch (e) {} n", "1"},
      {"const f = Function.prototype.call.bind(null); new f()", "Uncaught TypeError: call is not a constructor"},
      {"let u; u()", "Uncaught TypeError: u is not a function (got undefined)"},
      {"const o = {}; o.nope()", "Uncaught TypeError: nope is not a function (got undefined)"},
      {"const a = { b: {} }; a.b.c()", "Uncaught TypeError: c is not a function (got undefined)"},
      {"null()", "Uncaught TypeError: expression is not a function (got object)"},
      {"let n = 0; const o = {}; try { o.nope(n++); } catch (e) {} n", "0"},
      {"const t = 5; t`x`", "Uncaught TypeError: tagged template tag is not a function (got number)"},
  });
}

// A construction's arguments run left to right before the depth is entered,
// whatever their number and whether spread; a record made where a
// construction's or a method's was released sees no new.target, home
// object or with object of the one before.
TEST(EvalCalls, ConstructionsAndMethodCallsLeaveNothingToTheNextCall) {
  // In the first row push returns the new length, so log.push('x') logs x and passes 1 as a; F
  // then logs 2, 1, an empty slot for the missing e, and true. In the second, n++ has made n 1
  // before the next argument throws, hence "arg 1:1". The with row calls g right after the block:
  // g was defined outside it and must still read the global k. B has no constructor of its own,
  // yet A receives all three arguments and B as new.target, giving "3B". F(40) builds objects for
  // 40 down to 0, which is 41.
  check_scripts({
      {"var log = []; function F(a, b, c, d, e) { log.push(arguments.length, a, e, new.target === F); }"
       " new F(log.push('x'), 2); new F(1, 2, 3, 4, 5); new F(...[1, 2], 3); new F();"
       " log.join()",
       "x,2,1,,true,5,1,5,true,3,1,,true,0,,,true"},
      {"function F(a, b) { this.s = a + b; } let n = 0;"
       " try { new F(n++, (() => { throw new Error('arg ' + n); })()); } catch (e) { e.message + ':' + n }",
       "arg 1:1"},
      {"function F() { return new.target; } let r = []; for (let i = 0; i < 3; i++) { new F(); r.push(F() === undefined); }"
       " r.join()",
       "true,true,true"},
      {"class A { m() { return 'A'; } } class B extends A { m() { return super.m(); } }"
       " function f() { return typeof new.target; } const b = new B(); let r = [];"
       " for (let i = 0; i < 3; i++) r.push(b.m(), f()); r.join()",
       "A,undefined,A,undefined,A,undefined"},
      {"class A { constructor(...a) { this.n = a.length; this.t = new.target.name; } } class B extends A {}"
       " const b = new B(1, 2, 3); b.n + b.t",
       "3B"},
      {"var k = 'global'; function g() { return k; } const o = { k: 'with' }; let r = [];"
       " for (let i = 0; i < 2; i++) { with (o) { r.push(k); } r.push(g()); } r.join()",
       "with,global,with,global"},
      {"function F(n) { this.c = n > 0 ? new F(n - 1) : null; } let d = 0; for (let c = new F(40); c; c = c.c) d++; d",
       "41"},
      {"function F() { new F(); } try { new F(1, 2); } catch (e) { e.name + ': ' + e.message }",
       "RangeError: Maximum call stack size exceeded"},
  });
}

// A constructor built again and again answers as its first construction
// did (made before its call shape is known): with its own new.target or
// another's, returning an object or not, with fields, with arguments
// worked out in place or read through getters, and with too few or too many.
TEST(EvalCalls, RepeatedConstructionsAnswerAsTheFirst) {
  // Reflect.construct with Array as new.target changes only the prototype: the object inherits
  // from Array.prototype but is no array. For V the field n is set before the constructor body
  // runs, so i = 0 gives 0 + 1 + 1 = 2, and W reaches 3 with a second argument of 2. F returns its
  // own object once a exceeds 1, and such results are not instances of F. In the getter row push
  // returns 2 on the first pass and 4 on the second, so a result kept from the first pass would
  // show.
  check_scripts({
      {"function P(x, y) { this.x = x; this.y = y; } let r = [];"
       " for (let i = 0; i < 3; i++) { const p = new P(i * 2, i + 1); r.push(p.x + ':' + p.y); }"
       " const q = Reflect.construct(P, [7, 8], Array); r.push(Array.isArray(q), q.x, Object.getPrototypeOf(q) === Array.prototype);"
       " r.join()",
       "0:1,2:2,4:3,false,7,true"},
      {"function F(a) { if (a > 1) return { k: a }; this.k = -a; } let r = [];"
       " for (let i = 0; i < 4; i++) r.push(new F(i).k, new F(i) instanceof F); r.join()",
       "0,true,-1,true,2,false,3,false"},
      {"class V { n = 1; constructor(a, b) { this.s = a + b + this.n; } } class W extends V {} let r = [];"
       " for (let i = 0; i < 3; i++) r.push(new V(i, 1).s, new W(i, 2).s, new W(i) instanceof W); r.join()",
       "2,3,true,3,4,true,4,5,true"},
      {"let log = []; const o = { get a() { log.push('a'); return 1; } }; function F(x, y, z) { this.t = [x, y, z].join('/'); }"
       " let r = []; for (let i = 0; i < 2; i++) r.push(new F(o.a, i, log.push('b')).t, new F().t, new F(1, 2, 3, 4).t);"
       " r.join() + '|' + log.join()",
       "1/0/2,//,1/2/3,1/1/4,//,1/2/3|a,b,a,b"},
      {"function F(a) { this.a = a; } let r = []; for (let i = 0; i < 3; i++)"
       " try { new F(i < 2 ? i : null.x); r.push(i); } catch (e) { r.push(e.constructor.name); } r.join()",
       "0,1,TypeError"},
  });
}

// A callback a native calls again and again answers as a single call does,
// whether it takes the quick path or not.
TEST(EvalCalls, RepeatedCallbacksAnswerAsOneCall) {
  // The sort row logs a and b as "21", which pins the order in which the two elements reach the
  // comparator and that one comparison is enough. A generator used as a callback must return a new
  // iterator for each element instead of running its body, and a class must still be refused. In
  // the last row each call sees an undefined this and adds 10, so 11 + 12 + 13 = 36.
  check_scripts({
      {"let r = []; [2, 1].sort(function (a, b) { r.push(a + '' + b); return a - b; }).join() + '|' + r.join()",
       "1,2|21"},
      {"function* g(v) { yield v; } [1, 2].map(g).map((it) => it.next().value).join()", "1,2"},
      {"class C {} try { [1, 2].forEach(C); } catch (e) { e.message }",
       "Class constructor C cannot be invoked without 'new'"},
      {"let n = 0; [1, 2, 3].forEach(function (v) { 'use strict'; n += v + (this === undefined ? 10 : 0); }); n", "36"},
  });
}

// `new` of a generator or an async function evaluates the arguments, then
// refuses with the function's name (a method is refused before them).
TEST(EvalCalls, NewOfGeneratorsAndAsyncFunctionsAfterTheirArguments) {
  // A log length of 1 proves that the argument ran before the refusal, and n staying 0 in the last
  // row proves the opposite for methods. A function expression assigned to g takes that name,
  // while one with no name at all is reported as "value". The extra list in the first row holds
  // the expected console output.
  check_scripts({
      {"var log = []; function* gf() {} try { new gf(log.push(1)) } catch (e) { console.log(e.name + ': ' + e.message) }"
       " log.length",
       "1", {"TypeError: gf is not a constructor"}},
      {"var log = []; async function af() {} try { new af(log.push(1)) } catch (e) { e.message + ':' + log.length }",
       "af is not a constructor:1"},
      {"var log = []; async function* ag() {} try { new ag(log.push(1)) } catch (e) { e.message + ':' + log.length }",
       "ag is not a constructor:1"},
      {"var log = []; try { new (async function () {})(log.push(1)) } catch (e) { e.message + ':' + log.length }",
       "value is not a constructor:1"},
      {"var log = []; var g = function* () {}; try { new g(log.push(1)) } catch (e) { e.message + ':' + log.length }",
       "g is not a constructor:1"},
      {"let n = 0; const o = { *g() {}, async a() {} }; for (const k of ['g', 'a']) try { new o[k](n++) } catch (e) {} n",
       "0"},
  });
}

// A read or write through null or undefined names a symbol key as such.
TEST(EvalCalls, SymbolKeysInNullishAccessMessages) {
  // A string key is quoted in the message, but a symbol's description is left out. The compound
  // assignment reads before it writes, so its error speaks of reading, not setting. The super
  // lookup starts at the parent of A.prototype, so a receiver of 1 does no harm and the missing
  // key gives undefined.
  check_scripts({
      {"undefined[Symbol('id')]", "Uncaught TypeError: Cannot read properties of undefined (reading a Symbol key)"},
      {"null[Symbol.iterator] = 1", "Uncaught TypeError: Cannot set properties of null (setting a Symbol key)"},
      {"let o; const k = Symbol('k'); o[k] += 1", "Uncaught TypeError: Cannot read properties of undefined (reading a Symbol key)"},
      {"let o = null; o?.[Symbol('x')] === undefined", "true"},
      {"class A { m() { return super[Symbol('s')]; } } A.prototype.m.call(1)", "undefined"},
      {"undefined['id']", "Uncaught TypeError: Cannot read properties of undefined (reading 'id')"},
  });
}

// A nullish value before ?. ends the whole chain, not just one step: a?.b.c.d gives undefined for
// a null a.
TEST(EvalCalls, OptionalChains) {
  // The skipped part is not evaluated either, so n++ in an argument or a computed key leaves n at
  // 0. Only null and undefined stop a chain, so (0)?.constructor goes on to Number. A link without
  // ?. keeps its usual error, as a.b.c shows. Deleting through a chain that stops early answers
  // true, and through one that does not it really removes the property.
  check_scripts({
      {"let a; a?.b", "undefined"},
      {"let a = null; a?.b.c.d", "undefined"},
      {"let a; a?.b()", "undefined"},
      {"let n = 0; let a; a?.b(n++); n", "0"},
      {"let n = 0; let a; a?.[n++]; n", "0"},
      {"const a = { b: null }; a.b?.c()", "undefined"},
      {"const a = {}; a.b?.()", "undefined"},
      {"let f = null; f?.()", "undefined"},
      {"(0)?.constructor === Number", "true"},
      {"const a = { b: { c: () => 7 } }; a?.b?.c?.()", "7"},
      {"const a = { b: undefined }; a.b.c", "Uncaught TypeError: Cannot read properties of undefined (reading 'c')"},
      {"const a = {}; a.b?.c.d", "undefined"},
      {"let a; (delete a?.b) + ':' + (delete a?.b.c)", "true:true"},
      {"const o = { b: { c: 1 } }; (delete o?.b.c) + ':' + o.b.c", "true:undefined"},
  });
}

// A callee that is a plain name holding a function is called without a
// copy of its value; one that holds anything else, or is read through a
// getter, `with` or a deleted global, goes the general way.
TEST(EvalCalls, PlainNameCalleesAnswerAsTheGeneralRead) {
  // The callee is fixed before the arguments run: in a(a = b) the assignment replaces a, yet the
  // old function is called, giving "ab" in all. A name has to be looked at afresh on each call,
  // since f turns into 5 after two rounds and the third must fail with "got number". Inside with,
  // the object that supplied the name becomes the receiver. A getter runs on each read, and a
  // deleted global is reported as not defined, not as a value that cannot be called.
  check_scripts({
      {"function f(n) { return n + 1; } let t = 0; for (let i = 0; i < 5; i++) t += f(i); t", "15"},
      {"var g = function (a, b) { return a * b; }; g(6, 7)", "42"},
      {"let h = (x) => x - 1; h(h(10))", "8"},
      {"function outer() { let k = function () { return 'near'; }; return k() + k(); } outer()", "nearnear"},
      {"function outer() { var c = 0; function inc() { return ++c; } inc(); inc(); return inc(); } outer()", "3"},
      {"var f = function () { return 1; }; let s = ''; try { for (let i = 0; i < 3; i++) { s += f(); if (i === 1) f = 5; } }"
       " catch (e) { s += e.message; } s",
       "11f is not a function (got number)"},
      {"function a() { return 'a'; } function b() { return 'b'; } a(a = b) + a()", "ab"},
      {"k(); let k = function () {};", "Uncaught ReferenceError: Cannot access 'k' before initialization"},
      {"function w() { return 'w'; } const o = { w() { return this === o; } }; with (o) { w(); }", "true"},
      {"Object.defineProperty(globalThis, 'acc', { get() { return () => 'got'; }, configurable: true }); acc() + acc()",
       "gotgot"},
      {"globalThis.gone = () => 1; let r = gone(); delete globalThis.gone; try { gone(); } catch (e) { r += ' ' + e.message; } r",
       "1 gone is not defined"},
      {"function outer() { let q = 3; return q(); } outer()", "Uncaught TypeError: q is not a function (got number)"},
      {"var u; u?.() === undefined", "true"},
      {"var f = function () { 'use strict'; return this; }; f()", "undefined"},
      {"var f = function () { return this === globalThis; }; f()", "true"},
  });
}

// The ceiling is 512 nested script calls. Since r(511) counts down to 0 it needs exactly 512 and
// passes, while r(512) needs one more and fails.
TEST(EvalCalls, CallDepth) {
  // Constructions count against the same ceiling as calls, so F passes at 511 and fails at 512,
  // and getters that read themselves are stopped too. The error is an ordinary RangeError that a
  // script can catch. Moving the ceiling means changing both sides of each pair.
  check_scripts({
      {"function r(n) { return n === 0 ? 'ok' : r(n - 1); } r(511)", "ok"},
      {"function r(n) { return n === 0 ? 'ok' : r(n - 1); } r(512)",
       "Uncaught RangeError: Maximum call stack size exceeded"},
      {"function F(n) { if (n) new F(n - 1); } new F(511); 'ok'", "ok"},
      {"function F(n) { if (n) new F(n - 1); } new F(512)", "Uncaught RangeError: Maximum call stack size exceeded"},
      {"class A { constructor(n) { if (n) new A(n - 1); } } try { new A(600); } catch (e) { e.message }",
       "Maximum call stack size exceeded"},
      {"const o = { get g() { return this.g; } }; try { o.g; } catch (e) { e.message }",
       "Maximum call stack size exceeded"},
  });
}

// These scripts recurse without a function plainly calling itself: through a field initializer, a
// template tag, a constructor that returns a new subclass instance, or long chains of proxies and
// parent classes. Each such layer has to count towards the depth, or the native stack would run
// out first.
TEST(EvalCalls, HostileRecursionIsContained) {
  const char* depth = "Maximum call stack size exceeded";
  // The chains of 2000 proxies and 3000 classes are built in a loop, which nests nothing; only the
  // final call or construction walks them. The spread row is the counterpart: 100000 arguments
  // belong to one call, so it must succeed. A proxy does not carry its target's private members,
  // so reading #x through it fails with its own message and no recursion.
  check_scripts({
      {"class A { x = new A(); } try { new A(); } catch (e) { e.message }", depth},
      {"function f() { return new f(); } try { new f(); } catch (e) { e.message }", depth},
      {"let p = function () {}; for (let i = 0; i < 2000; i++) p = new Proxy(p, {}); try { new p(); } catch (e) { e.message }",
       depth},
      {"let p = function () {}; for (let i = 0; i < 2000; i++) p = new Proxy(p, {}); try { p(); } catch (e) { e.message }",
       depth},
      {"class A { constructor() { return new B(); } } class B extends A {} try { new B(); } catch (e) { e.message }", depth},
      {"let c = class {}; for (let i = 0; i < 3000; i++) c = class extends c {}; try { new c(); } catch (e) { e.message }",
       depth},
      {"function t() { return t`x`; } try { t`y`; } catch (e) { e.message }", depth},
      {"const f = (...a) => a.length; f(...new Array(100000))", "100000"},
      {"class A { #x; static g(o) { return o.#x; } } try { A.g(new Proxy(new A(), {})); } catch (e) { e.message }",
       "object has no private member #x"},
  });
}

// Each bind puts "bound " in front of the previous name, so deleting the name on every round keeps
// the strings short and lets the million-layer chain be completed. The last script leaves the
// delete out and is expected to end as Fatal. For the class test 600 layers are enough, being more
// than the 512 allowed.
TEST(EvalCalls, MillionBoundFunctionsEndInRangeError) {
  // Every bound layer is one more nested call, for calls, construction and
  // the constructor test alike: a long chain is a RangeError, never a crash.
  ScriptResult r = run_script(
      "let h = function () { return 1; };"
      "for (let i = 0; i < 1000000; i++) { h = h.bind(null); delete h.name; }"
      "const out = [];"
      "try { h(); } catch (e) { out.push(e.message); }"
      "try { new h(); } catch (e) { out.push(e.message); }"
      "class C { constructor() { this.k = 1; } }"
      "let c = C; for (let i = 0; i < 600; i++) c = c.bind(null);"
      "try { class D extends c {} } catch (e) { out.push(e.message); }"
      "out.join('|')");
  // There is one message for each try block, so an attempt that wrongly succeeded would leave the
  // joined text one entry short.
  EXPECT_EQ(r.outcome,
            "Maximum call stack size exceeded|Maximum call stack size exceeded|Maximum call stack size exceeded");
  // A chain whose names keep growing is stopped by the step ceiling.
  EXPECT_EQ(run_script("let h = function () {}; for (let i = 0; i < 1000000; i++) h = h.bind(null);").outcome,
            "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)");
}

TEST(EvalCalls, DynamicCodeIsRefused) {
  const char* refused = "Uncaught TypeError: dynamic code generation (eval / Function) is denied by the security policy (C2)";
  // Every spelling must end in the same refusal: direct and indirect eval, Function with and
  // without new, and the constructor reached through a function value. The empty new Function()
  // shows that the refusal does not depend on there being code to compile.
  check_scripts({
      {"eval('1')", refused},
      {"(0, eval)('1')", refused},
      {"Function('return 1')", refused},
      {"new Function()", refused},
      {"(function () {}).constructor('return 1')", refused},
  });
}

}  // namespace
}  // namespace js::test
