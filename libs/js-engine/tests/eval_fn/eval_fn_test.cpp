// Script tables for script functions: declarations, expressions, arrows,
// closures, `this` in the call forms, recursion and the call-depth guard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "js/engine.hpp"
#include "js/heap.hpp"
#include "js/interp.hpp"
#include "js/parser.hpp"
#include "../script_table.hpp"

namespace js {
namespace {

using test::check_scripts;
using test::run_script;

// A default applies to a missing or undefined argument but not to null, and it can read parameters
// to its left: b = a + 1 gives 2 for f(1), while a = a reads itself too early and throws. In a
// sloppy function with plain parameters, arguments[0] and x are linked, so a write to either shows
// in the other. An arrow has no arguments object of its own and uses the enclosing function's, or
// fails at top level. `var x` without a value leaves the parameter x at 4. The destructuring row
// binds 1, 2, 3 and 4, which add up to 10.
TEST(EvalFunctions, DeclarationsExpressionsArrows) {
  check_scripts({
      {"function f(a, b) { return a + b; } f(2, 3)", "5"},
      {"f(); function f() { return 'hoisted'; }", "hoisted"},
      {"typeof function () {}", "function"},
      {"(function (x) { return x * 2; })(21)", "42"},
      {"((a, b) => a - b)(5, 3)", "2"},
      {"(() => { return; })()", "undefined"},
      {"(function () {})()", "undefined"},
      {"function f(a, b = a + 1) { return b; } f(1)", "2"},
      {"function f(a, b = 10) { return b; } f(1, undefined)", "10"},
      {"function f(a, ...r) { return r.length + ':' + r[1]; } f(1, 2, 3)", "2:3"},
      {"function f(a, b = 1, c) {} f.length", "1"},
      {"function named() {} named.name", "named"},
      {"function f() {} f.prototype.constructor === f", "true"},
      {"const a = () => 1; let b = function () {}; var c; c = function () {}; a.name + b.name + c.name", "abc"},
      {"({ m() {}, k: () => 0 }).k.name + ({ m() {} }).m.name", "km"},
      {"const g = function h() {}; g.name", "h"},
      {"function f() {} delete f.prototype", "false"},
      {"typeof (() => 1).prototype", "undefined"},
      {"typeof ({ m() {} }).m.prototype", "undefined"},
      {"(function g(n) { return n ? g(n - 1) + 1 : 0; })(5)", "5"},
      {"function f(x) { var x; return x; } f(4)", "4"},
      {"function f() { return g(); function g() { return 'inner'; } } f()", "inner"},
      {"function f() { if (true) { return 1; } return 2; } f()", "1"},
      {"function f() { for (;;) { while (true) { return 'out'; } } } f()", "out"},
      {"function f() { try { return 'try'; } finally { } } f()", "try"},
      {"function f() { return arguments.length + ':' + arguments[1]; } f(1, 2)", "2:2"},
      {"function f(x) { x = 2; return arguments[0]; } f(1)", "2"},
      {"function f(x) { arguments[0] = 2; return x; } f(1)", "2"},
      {"function f(arguments) { return arguments; } f(5)", "5"},
      {"function f() { return (() => arguments.length)(); } f(1, 2, 3)", "3"},
      {"function f() { return arguments.callee === f; } f()", "true"},
      {"function f() { 'use strict'; return arguments.callee; } f()",
       "Uncaught TypeError: 'caller' and 'arguments' may not be accessed on a function"},
      {"function f() { return [...arguments].length; } f(1, 2, 3)", "3"},
      {"function f() { return typeof arguments; } f(7, 8)", "object"},
      {"function f(a = arguments.length) { return a; } f()", "0"},
      {"function f(a = a) {} f()", "Uncaught ReferenceError: Cannot access 'a' before initialization"},
      {"function f(a = b, b = 1) {} f()", "Uncaught ReferenceError: b is not defined"},
      {"function f({ a, b: [c] }, ...[d, e]) { return a + c + d + e; } f({ a: 1, b: [2] }, 3, 4)", "10"},
      {"function f([a] = [5], { b } = { b: 6 }) { return a + b; } f()", "11"},
      {"function f(a = function () {}) { return a.name; } f()", "a"},
      {"function f(a, b = a) { return b; } f(1, null)", "null"},
      {"(() => arguments)()", "Uncaught ReferenceError: arguments is not defined"},
  });
}

// A named function expression's own name is immutable: assigning to it is
// ignored in sloppy code and refused in strict code; a parenthesised target
// gives an anonymous function no name.
// A labelled function declaration is declared as an unlabelled one (as
// node has it), at the top level, in a function body and in a block.
TEST(EvalFunctions, LabelledDeclarationsAreHoisted) {
  // The rows that store typeof f in t do so before control reaches the label, so "function" can
  // come only from hoisting. Two labels in a row, l: m:, must be looked through as well. In the
  // block row g() is called before its labelled declaration in the same block and still returns 4.
  check_scripts({
      {"l: function f() {} ; typeof f", "function"},
      {"var t = typeof f; l: m: function f() { return 1; } t + ':' + f()", "function:1"},
      {"(function () { var t = typeof f; l: function f() { return 2; } return t + ':' + f(); })()", "function:2"},
      {"(function () { return f(); l: function f() { return 3; } })()", "3"},
      {"var r; { r = g(); l: function g() { return 4; } } r", "4"},
      {"(function () { { var t = typeof h; l: function h() {} } return t; })()", "function"},
  });
}

// In the third row the inner f = null has no effect, so typeof f is "function", and the outer f is
// a separate variable that still holds 'out'; together they give "functionout". An assignment made
// in a parameter default is ignored in the same way. The last two rows differ only in the brackets
// around the target, which decide between the names '' and 'fn'.
TEST(EvalFunctions, OwnNameOfANamedExpression) {
  check_scripts({
      {"var r = function g() { g = 1; return g; }; r() === r", "true"},
      {"var r = function g() { 'use strict'; g = 1; }; r()", "Uncaught TypeError: Assignment to constant variable 'g'"},
      {"var f = 'out'; var h = function f() { f = null; return typeof f; }; h() + f", "functionout"},
      {"var g = function h(a = (h = 0)) { return typeof h; }; g()", "function"},
      {"var fn; (fn) = function () {}; fn.name === ''", "true"},
      {"var fn; fn = function () {}; fn.name", "fn"},
  });
}

// These rows break if a call or block gives up its variables while a closure can still reach them,
// the opposite risk to the one in ManyCallsReleaseTheirRecords. A `let` loop variable is a new
// binding each round, so the functions return 0, 1 and 2; with `var` they share one variable,
// which is 3 when the loop ends. Closures share the variable and not a copy of its value: get()
// sees x = 2, and set('b') changes the v that outer returns. Catch parameters and switch-block
// variables must outlive their blocks too.
TEST(EvalFunctions, Closures) {
  check_scripts({
      {"function counter() { let c = 0; return () => ++c; } const k = counter(); k(); k(); k()", "3"},
      {"function mk() { let a = 1; { let b = 2; return () => a + b; } } mk()()", "3"},
      {"let fs = []; for (let i = 0; i < 3; i++) fs.push(() => i); '' + fs[0]() + fs[1]() + fs[2]()", "012"},
      {"let fs = []; for (var i = 0; i < 3; i++) fs.push(() => i); '' + fs[0]() + fs[2]()", "33"},
      {"let x = 1; const get = () => x; x = 2; get()", "2"},
      {"function outer() { let v = 'a'; function set(n) { v = n; } set('b'); return v; } outer()", "b"},
      {"let g; try { throw 5; } catch (e) { g = () => e; } g()", "5"},
      {"let g; switch (1) { case 1: let s = 's'; g = () => s; } g()", "s"},
      {"const a = (x) => (y) => (z) => x + y + z; a(1)(2)(3)", "6"},
  });
}

// The receiver comes from the form of the call and not from where the function is stored: o.f()
// and o['f']() pass o, while the same function read into a variable first gets globalThis. A plain
// call inside a method does not inherit the method's `this`, but an arrow does, so o.f()() still
// reads v = 1. Strict code gets undefined in place of globalThis, and a directive at the top of
// the script covers the functions inside it.
TEST(EvalFunctions, ThisInCallForms) {
  check_scripts({
      {"const o = { v: 7, f: function () { return this.v; } }; o.f()", "7"},
      {"const o = { v: 7, f: function () { return this.v; } }; o['f']()", "7"},
      {"function f() { return this === globalThis; } f()", "true"},
      {"function f() { 'use strict'; return this; } f()", "undefined"},
      {"'use strict'; function f() { return this; } f()", "undefined"},
      {"const o = { v: 1, f: function () { return () => this.v; } }; o.f()()", "1"},
      {"const o = { v: 1, f: function () { const g = function () { return this === globalThis; }; return g(); } }; o.f()",
       "true"},
      {"const o = { f: function () { return this; } }; const f = o.f; f() === globalThis", "true"},
  });
}

// The guard allows 512 nested calls. r(511) needs calls for n = 511 down to 0, which is exactly
// 512, and r(512) needs one more. The call that is refused never runs its body, so d stops at 512.
// The error is an ordinary RangeError that a script can catch and carry on from. The "is not a
// function" texts name the callee by its variable or dotted property; a computed key or a literal
// is reported as "expression".
TEST(EvalFunctions, ErrorsAndDepth) {
  check_scripts({
      {"let d = 0; function r() { d++; r(); } try { r(); } catch (e) { e.message + ' ' + d; }",
       "Maximum call stack size exceeded 512"},
      {"function r(n) { return n === 0 ? 'ok' : r(n - 1); } r(511)", "ok"},
      {"function r(n) { return n === 0 ? 'ok' : r(n - 1); } r(512)", "Uncaught RangeError: Maximum call stack size exceeded"},
      {"let d = 0; function r() { d++; r(); } try { r(); } catch (e) { d = 0; } r.length + d", "0"},
      {"let u; u()", "Uncaught TypeError: u is not a function (got undefined)"},
      {"const o = { a: {} }; o.a.missing()", "Uncaught TypeError: missing is not a function (got undefined)"},
      {"const o = { k: 1 }; o['k']()", "Uncaught TypeError: expression is not a function (got number)"},
      {"(5)()", "Uncaught TypeError: expression is not a function (got number)"},
      {"let n = 0; let u; try { u(n++); } catch (e) {} n", "0"},
      {"function f() { throw 'inside'; } try { f(); } catch (e) { e }", "inside"},
      {"function* g() { yield 1; } g().next().value", "1"},
      {"typeof new (function () {})()", "object"},
  });
}

// The body's `let` gives a call a variable beside its parameter, and each call adds 1, so s counts
// the calls made. A run stopped by a limit would show an error text in place of the number.
TEST(EvalFunctions, ManyCallsReleaseTheirRecords) {
  // Calls that make no closure give their records back; a long loop of them
  // stays far below the environment ceiling.
  EXPECT_EQ(run_script("function f(x) { let y = x; return y + 1; } let s = 0; for (let i = 0; i < 100000; i++) s = f(s); s").outcome,
            "100000");
}

TEST(EvalFunctions, CallsMakeNoObjectsTheyDoNotUse) {
  // The arguments object is made only when the body reads it, so a long
  // loop of calls stays far below a small object ceiling.
  auto program = parse_program(
      "function f(x) { return x + 1; } let s = 0; for (let i = 0; i < 20000; i++) s = f(s);"
      "function g() { return arguments.length; } s + g(1, 2)");
  ASSERT_TRUE(program);
  Interp interp = new_interpreter();
  ResourceLimits limits;
  // One object for each of the 20000 calls to f would pass this ceiling a quarter of the way
  // through the loop. The single arguments object that g does need fits easily.
  limits.max_objects = 5000;
  // The ceiling has to be in place before run_program, as it is the script's own allocations that
  // are being measured.
  interp.set_limits(limits);
  Completion done = run_program(interp, *program);
  ASSERT_TRUE(done) << display_outcome(done.error());
  // 20000 from the loop plus the two arguments that g counts, which also shows that the late-made
  // arguments object holds the right values.
  EXPECT_EQ(display_value(*done), "20002");
}

// The key-order rows add x before anything reads prototype, yet prototype must be listed ahead of
// x. Strict functions have no arguments or caller keys. Freezing f fixes its prototype property
// but not the object it holds, hence "true,false,true", and a function that can no longer be
// extended must still yield its prototype object on a later read. Redefining the property with
// only writable: false must keep the object, whereas giving a value of 7 replaces it. Arrows and
// methods have no such property at all.
TEST(EvalFunctions, PrototypeObjectsWaitForTheirFirstRead) {
  // However the property is first reached, the object is one, the same
  // each time, and the function's keys keep their order.
  check_scripts({
      {"function f() {} f.prototype === f.prototype && f.prototype.constructor === f", "true"},
      {"function f() {} Object.getPrototypeOf(f.prototype) === Object.prototype", "true"},
      {"function f() {} f.x = 1; Reflect.ownKeys(f).join()", "length,name,arguments,caller,prototype,x"},
      {"var f = function () { 'use strict'; }; f.x = 1; Object.getOwnPropertyNames(f).join()", "length,name,prototype,x"},
      {"function f() {} var d = Object.getOwnPropertyDescriptor(f, 'prototype');"
       "[typeof d.value, d.writable, d.enumerable, d.configurable, d.value.constructor === f].join()",
       "object,true,false,false,true"},
      {"function f() {} var o = new f(); Object.getPrototypeOf(o) === f.prototype && o instanceof f", "true"},
      {"function f() {} ({}) instanceof f", "false"},
      {"function f() {} class C extends f {} Object.getPrototypeOf(C.prototype) === f.prototype", "true"},
      {"function f() {} Object.freeze(f); [Object.isFrozen(f), Object.isFrozen(f.prototype), f.prototype.constructor === f].join()",
       "true,false,true"},
      {"function f() {} Object.preventExtensions(f); var p = f.prototype; [Object.isExtensible(p), p === f.prototype].join()",
       "true,true"},
      {"function f() {} Object.freeze(f); f.prototype = 1; typeof f.prototype", "object"},
      {"function f() {} var r = { t: 1 }; f.prototype = r; f.prototype === r && new f().t === 1", "true"},
      {"function f() {} [delete f.prototype, typeof f.prototype].join()", "false,object"},
      {"function f() {} Object.defineProperty(f, 'prototype', { writable: false }); f.prototype.constructor === f", "true"},
      {"function f() {} Object.defineProperty(f, 'prototype', { value: 7 }); f.prototype", "7"},
      {"function f() {} Object.create(f).prototype === f.prototype", "true"},
      {"function f() {} var n = 0; for (var k in f) n++; n + Object.keys(f).length + JSON.stringify(Object.assign({}, f))", "0{}"},
      {"var fs = []; for (var i = 0; i < 3; i++) fs.push(function () {}); fs[0].prototype !== fs[1].prototype", "true"},
      {"(() => 1).hasOwnProperty('prototype') || ({ m() {} }).m.hasOwnProperty('prototype')", "false"},
  });
}

// Deleting length or name has to stick: a later listing shows the remaining keys and must not
// bring the deleted one back. Redefining name, or declaring a static method called name, changes
// the value but keeps its place after length. An arrow that cannot be extended is neither sealed
// nor frozen, because its length and name are still configurable. Binding one of two parameters
// leaves a length of 1. In the row expecting "false,,length" the gap is f.x, which is undefined
// because the write was refused, and join() prints undefined as nothing.
TEST(EvalFunctions, OwnPropertiesWaitForTheirFirstUse) {
  // A script function's own properties are made by whichever operation
  // first needs them; each row starts from a fresh function and shows the
  // same values, attributes and key order as when they were made at once.
  check_scripts({
      {"function f(a, b) {} f.length + f.name", "2f"},
      {"function f() {} f.x = 1; Object.getOwnPropertyNames(f).join()", "length,name,arguments,caller,prototype,x"},
      {"function f() {} ['name' in f, f.hasOwnProperty('caller'), Object.getOwnPropertyNames(f).length].join()",
       "true,true,5"},
      {"function f(a) {} [delete f.length, f.hasOwnProperty('length'), Object.getOwnPropertyNames(f).join()].join()",
       "true,false,name,arguments,caller,prototype"},
      {"function f() {} [delete f.name, f.hasOwnProperty('name'), Reflect.ownKeys(f).join()].join()",
       "true,false,length,arguments,caller,prototype"},
      {"function f() {} Object.defineProperty(f, 'z', { value: 1 }); Object.getOwnPropertyNames(f).join()",
       "length,name,arguments,caller,prototype,z"},
      {"function f() {} Object.defineProperty(f, 'name', { value: 'n' }); [f.name, Object.getOwnPropertyNames(f).join()].join()",
       "n,length,name,arguments,caller,prototype"},
      {"function f(a, b, c) {} JSON.stringify(Object.getOwnPropertyDescriptor(f, 'length'))",
       "{\"value\":3,\"writable\":false,\"enumerable\":false,\"configurable\":true}"},
      {"var f = function () {}; JSON.stringify(Object.getOwnPropertyDescriptor(f, 'name'))",
       "{\"value\":\"f\",\"writable\":false,\"enumerable\":false,\"configurable\":true}"},
      {"function f() {} Object.keys(Object.getOwnPropertyDescriptors(f)).join()",
       "length,name,arguments,caller,prototype"},
      {"function f() {} JSON.stringify(Object.keys(f)) + Object.getOwnPropertyNames(f).join()",
       "[]length,name,arguments,caller,prototype"},
      {"function f() {} JSON.stringify([Object.entries(f), Object.values(f), Object.getOwnPropertySymbols(f)]) + Reflect.ownKeys(f).length",
       "[[],[],[]]5"},
      {"function f() {} var n = 0; for (var k in f) n++; n + ':' + Object.getOwnPropertyNames(f).join()",
       "0:length,name,arguments,caller,prototype"},
      {"function f() {} f[Symbol.iterator] = 1; Reflect.ownKeys(f).length + ':' + Object.getOwnPropertyNames(f).join()",
       "6:length,name,arguments,caller,prototype"},
      {"function f() {} Object.preventExtensions(f); f.x = 1; [Object.isExtensible(f), f.x, Object.getOwnPropertyNames(f).join()].join()",
       "false,,length,name,arguments,caller,prototype"},
      {"function f() {} Object.freeze(f); [Object.isFrozen(f), Object.getOwnPropertyDescriptor(f, 'name').configurable, Object.getOwnPropertyNames(f).join()].join()",
       "true,false,length,name,arguments,caller,prototype"},
      {"function f() {} Object.seal(f); [Object.isSealed(f), Object.getOwnPropertyDescriptor(f, 'length').configurable, f.name].join()",
       "true,false,f"},
      {"var f = () => 1; Object.preventExtensions(f); [Object.isFrozen(f), Object.isSealed(f)].join()", "false,false"},
      {"function f() {} JSON.stringify(Object.assign({}, f)) + JSON.stringify({ f }) + Object.getOwnPropertyNames(f).length",
       "{}{}5"},
      {"function f(a, b) {} var g = f.bind(null, 1); [g.name, g.length, Object.getOwnPropertyNames(g).join()].join()",
       "bound f,1,length,name"},
      {"function f(a, b) { return this.v + a + b; } [f.call({ v: 1 }, 2, 3), f.apply({ v: 1 }, [2, 3]), Object.getOwnPropertyNames(f).join()].join()",
       "6,6,length,name,arguments,caller,prototype"},
      {"function f() {} var o = Object.create(f); o.name + o.length + o.hasOwnProperty('name')", "f0false"},
      {"function P(a) {} class C extends P {} [C.name, C.length, Object.getPrototypeOf(C) === P, P.name].join()",
       "C,0,true,P"},
      {"class A { static m() {} static x = 1; } Object.getOwnPropertyNames(A).join()", "length,name,prototype,m,x"},
      {"class A { static name() { return 'mine'; } } [typeof A.name, A.name(), Object.getOwnPropertyNames(A).join()].join()",
       "function,mine,length,name,prototype"},
      {"class A { constructor(a, b) {} } [A.name, A.length, JSON.stringify(Object.getOwnPropertyDescriptor(A, 'prototype'))].join()",
       "A,2,{\"value\":{},\"writable\":false,\"enumerable\":false,\"configurable\":false}"},
      {"var A = class {}; [A.name, Object.getOwnPropertyNames(A).join()].join()", "A,length,name,prototype"},
      {"var o = { m(a) {} }; [o.m.name, o.m.length, Object.getOwnPropertyNames(o.m).join()].join()", "m,1,length,name"},
      {"var g = Object.getOwnPropertyDescriptor({ get x() { return 1; } }, 'x').get; [g.name, g.length, Object.getOwnPropertyNames(g).join()].join()",
       "get x,0,length,name"},
      {"var s = Object.getOwnPropertyDescriptor({ set x(v) {} }, 'x').set; [s.name, s.length].join()", "set x,1"},
      {"async function af(a) {} [af.name, af.length, Object.getOwnPropertyNames(af).join()].join()",
       "af,1,length,name"},
      {"function* gf() {} [gf.name, Object.getOwnPropertyNames(gf).join(), Object.getPrototypeOf(gf.prototype) === Object.getPrototypeOf(gf).prototype].join()",
       "gf,length,name,prototype,true"},
      {"async function* ag() {} [ag.name, Object.getOwnPropertyNames(ag).join()].join()", "ag,length,name,prototype"},
      {"var ar = async (x, y) => x; [ar.name, ar.length, Object.getOwnPropertyNames(ar).join()].join()",
       "ar,2,length,name"},
      {"var f = function () { 'use strict'; }; Object.getOwnPropertyNames(f).join()", "length,name,prototype"},
      {"var o = { [Symbol('s')]: () => 1, p: function () {} }; [o[Object.getOwnPropertySymbols(o)[0]].name, o.p.name].join()",
       "[s],p"},
      {"var ar = () => 1; try { new ar(); } catch (e) { e.message }", "ar is not a constructor"},
      {"function f() {} f.name = 'other'; f.length = 9; [f.name, f.length].join()", "f,0"},
      {"'use strict'; function f() {} try { f.name = 'other'; } catch (e) { e.constructor.name + ':' + f.name }",
       "TypeError:f"},
      {"function f() {} Object.setPrototypeOf(f, null); [f.name, Object.getOwnPropertyNames(f).join()].join()",
       "f,length,name,arguments,caller,prototype"},
      {"function f() {} Object.defineProperty(f, 'prototype', { value: 7 }); [f.prototype, Object.getOwnPropertyNames(f).join()].join()",
       "7,length,name,arguments,caller,prototype"},
  });
}

TEST(EvalFunctions, ClosuresMakeNoPrototypeObjectsUntilRead) {
  // A thousand closures make a thousand function objects, not two thousand
  // records; reading their prototypes makes the rest.
  auto run = [](const char* source) {
    auto program = parse_program(source);
    EXPECT_TRUE(program);
    Interp interp = new_interpreter();
    ResourceLimits limits;
    // This lies between the 1000 functions alone and the 2000 objects there would be if each also
    // had its prototype object, so the two scripts below must land on opposite sides of it.
    limits.max_objects = 1500;
    interp.set_limits(limits);
    Completion done = run_program(interp, *program);
    // Both endings become text, so a caller can expect a value or an error in the same way.
    return done ? display_value(*done) : display_outcome(done.error());
  };
  // The array keeps every function reachable, so the count cannot pass merely because earlier ones
  // were given back.
  EXPECT_EQ(run("var keep = []; for (var i = 0; i < 1000; i++) keep.push(function () { return i; }); keep.length"), "1000");
  // The bare f.prototype statement is there for its side effect: reading it makes the object. Two
  // objects a round use up 1500 by about round 750, well before the loop ends. The outcome starts
  // with "Fatal" and not "Uncaught", which tells a reached ceiling from an ordinary thrown error.
  EXPECT_EQ(run("var keep = []; for (var i = 0; i < 1000; i++) { var f = function () {}; f.prototype; keep.push(f); }"),
            "Fatal: allocation limit exceeded \u2014 execution aborted (excessive object allocation)");
}

// A native that calls its first argument with `this` = its second and the
// rest as arguments, as an Array callback would.
void call_back(Completion& result, Interp& interp, JsValue, const JsValue* args, size_t argc) {
  // The count is tested first because args[0] and args[1] may be read only when two arguments
  // exist. It also keeps argc - 2 below from wrapping round, as size_t is unsigned.
  if (argc < 2 || !args[0].is_function()) {
    result = type_error("callback expected");
    return;
  }
  // For callBack(f, { k: 1 }, 2, 3) argc is 4, so the span holds 2 and 3; with exactly two
  // arguments it is empty. The callback's completion is stored as the native's own, so a value
  // thrown inside it carries on to the script that called callBack.
  result = call_value(interp, args[0].as_function(), args[1], std::span<const JsValue>(args + 2, argc - 2));
}

// Runs a script in a new interpreter that has callBack as a global, and returns its value or its
// error as text. No state passes from one call of this helper to the next.
std::string run_with_native(std::string_view source) {
  auto program = parse_program(source);
  // A script that does not parse gives its syntax error as the result, so a mistake in a test
  // script shows up in the failed comparison.
  if (!program) return syntax_error_text(program.error());
  Interp interp = new_interpreter();
  FunctionId f = create_native_function(interp, call_back, "callBack", 2);
  // The native has to be on the global object before the program runs, since the scripts look it
  // up by its bare name.
  define_str_property(interp.heap, *interp.global_object, "callBack",
                      Property::data(JsValue::function(f), true, false, true));
  Completion done = run_program(interp, *program);
  return done ? display_value(*done) : display_outcome(done.error());
}

TEST(EvalFunctions, NativesCallScriptFunctions) {
  // The second argument arrives as `this`, so the sum is 1 + 2 + 3.
  EXPECT_EQ(run_with_native("callBack(function (a, b) { return this.k + a + b; }, { k: 1 }, 2, 3)"), "6");
  // The arrow must still reach the script's n when it is called from C++, giving 10 + 5; it has no
  // `this` of its own, so the undefined passed for it does not matter.
  EXPECT_EQ(run_with_native("let n = 10; callBack((x) => n + x, undefined, 5)"), "15");
  // The throw crosses the native on its way out and is reported just as if script had called the
  // function directly.
  EXPECT_EQ(run_with_native("callBack(() => { throw 'out'; }, null)"), "Uncaught out");
  // The native's frame counts toward the depth like any other call.
  EXPECT_EQ(run_with_native("function r() { return callBack(r, null); } r()"),
            "Uncaught RangeError: Maximum call stack size exceeded");
}

}  // namespace
}  // namespace js
