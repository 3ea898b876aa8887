// Script tables: source in, outcome text and console lines out, as the
// gateway's runner would report them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "js/engine.hpp"
#include "js/parser.hpp"
#include "../script_table.hpp"

namespace js {
namespace {

using test::check_scripts;
using test::run_script;
using test::ScriptResult;

const std::string kStepAbort =
    "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)";

TEST(EvalProgram, CompletionValues) {
  check_scripts({
      {"", "undefined"},
      {"1; 2;", "2"},
      {"1; var x;", "1"},
      {"1; ;", "1"},
      {"2 + 3 * 4", "14"},
      {"if (0) 5;", "undefined"},
      {"var i = 0; while (i < 3) { i++; }", "2"},
      {"[1, 2]", "[object Object]"},
      {"({a: 1})", "[object Object]"},
      {"console.log", "function () { [native code] }"},
  });
}

// Statements run in place (expressions, declarations, if, plain blocks,
// loop bodies) complete with the values and the breaks, continues and
// returns that exec gives them.
TEST(EvalProgram, CompletionValuesOfStatementsRunInPlace) {
  check_scripts({
      {"for (var q = 0; q < 3; q++) { if (q == 1) { 'one'; } }", "undefined"},
      {"for (var q = 0; q < 3; q++) { if (q == 1) { 'one'; } else ; }", "undefined"},
      {"for (var q = 0; q < 3; q++) { 'v' + q; if (q == 1) break; }", "undefined"},
      {"for (var q = 0; q < 3; q++) { 'v' + q; { if (q == 2) { continue; } } }", "undefined"},
      {"for (var q = 0; q < 3; q++) { 'v' + q; { continue; } }", "v2"},
      {"var q = 0; while (q < 5) { q++; if (q == 3) { 'three'; break; } }", "three"},
      {"var q = 0; do { q++; ; } while (q < 3)", "2"},
      {"outer: for (var i = 0; i < 3; i++) { for (var j = 0; j < 3; j++) { if (j == 1) continue outer;"
       " if (i == 2) break outer; i + ':' + j; } }", "undefined"},
      {"l: { 1; if (true) { 2; break l; } 3; }", "2"},
      {"if (true) { } else { 5; }", "undefined"},
      {"3; if (false) 4;", "undefined"},
      {"function f(x) { if (x) { var y = 1; { return 'r' + y; } } return 'n'; } f(1) + f(0)", "r1n"},
      {"for (var i = 0; i < 2; i++) { let k = i; { k + 'x'; } }", "1x"},
  });
}

// A let/const block made again from the names its first run bound binds
// them afresh each run: a closure keeps its run's bindings, the dead zone
// and const hold every time, and blocks that bind a function, a class or a
// pattern are made each time as before; the charges are the same either way.
TEST(EvalProgram, BlocksMadeAgainBindAfresh) {
  check_scripts({
      {"var out = [], fs = []; for (var i = 0; i < 4; i++) {"
       " { let a = i, b; const c = a * 2; b = c + 1; fs.push(() => a + b + c); out.push(a + b + c); }"
       " try { { out.push(typeof z); let z = 1; } } catch (e) { out.push(e.constructor.name); }"
       " try { { const k = 1; if (i % 2) k = 2; out.push(k); } } catch (e) { out.push(e.constructor.name); }"
       " { function g() { return i; } let h = g(); out.push(h); }"
       " { class Q { v() { return 3; } } let [p, q] = [i, new Q().v()]; out.push(p + q); }"
       " lab: { let w = 'w' + i; if (i == 2) break lab; out.push(w); } }"
       " out.push(fs.map(f => f()).join('/')); out.join()",
       "1,ReferenceError,1,0,3,w0,6,ReferenceError,TypeError,1,4,w1,11,ReferenceError,1,2,5,16,ReferenceError,"
       "TypeError,3,6,w3,1/6/11/16"},
  });
  // The first run of a block goes the general way, the others from its
  // plan: the steps of n runs grow by the same amount per run (apart from
  // the storage the runs grow to, whose records are made in doublings).
  auto steps = [](int n) {
    return run_script("var t = 0; for (var i = 0; i < " + std::to_string(n) +
                      "; i++) { let j = i * 2; const k = j + 1; t += j + k; }")
        .work_steps();
  };
  EXPECT_EQ(steps(3) - steps(2), steps(2) - steps(1));
  EXPECT_EQ(steps(200) - steps(100), 100 * (steps(2) - steps(1)));
}

TEST(EvalConversions, NumbersAndStrings) {
  check_scripts({
      {"0.1 + 0.2", "0.30000000000000004"},
      {"2 ** 59", "576460752303423500"},
      {"2 ** 53", "9007199254740992"},
      {"1e21", "1e+21"},
      {"1e20", "100000000000000000000"},
      {"123e-20", "1.23e-18"},
      {"0.000001", "0.000001"},
      {"1e-7", "1e-7"},
      {"-0", "0"},
      {"1 / 0", "Infinity"},
      {"-1 / 0", "-Infinity"},
      {"0 / 0", "NaN"},
      {"+' 42 '", "42"},
      {"+''", "0"},
      {"+'0x1F'", "31"},
      {"+'0x'", "NaN"},
      {"+'0b102'", "NaN"},
      {"+'-0x10'", "NaN"},
      {"+'1e'", "NaN"},
      {"+'.5'", "0.5"},
      {"+'5.'", "5"},
      {"+'infinity'", "NaN"},
      {"+'1_000'", "NaN"},
      {"+'0x100000000000000000000000000000000'", "3.402823669209385e+38"},
      {"+true + +null", "1"},
      {"+undefined", "NaN"},
      {"'a' + 1 + 2", "a12"},
      {"1 + 2 + 'a'", "3a"},
      {"'' + null + undefined + true", "nullundefinedtrue"},
      {"`x${1 + 1}y${'z'}`", "x2yz"},
      {"'' + {}", "[object Object]"},
  });
}

TEST(EvalOperators, ArithmeticBitwiseRelational) {
  check_scripts({
      {"7 % 3", "1"},
      {"-7 % 3", "-1"},
      {"5.5 % 2", "1.5"},
      {"1 % 0", "NaN"},
      {"2 ** -1", "0.5"},
      {"1 ** Infinity", "NaN"},
      {"NaN ** 0", "1"},
      {"5 & 3", "1"},
      {"5 | 3", "7"},
      {"5 ^ 3", "6"},
      {"~5", "-6"},
      {"1 << 31", "-2147483648"},
      {"-8 >> 1", "-4"},
      {"-1 >>> 0", "4294967295"},
      {"1 << 33", "2"},
      {"4294967296 | 0", "0"},
      {"'b' > 'a'", "true"},
      {"'10' < '9'", "true"},
      {"'10' < 9", "false"},
      {"NaN < 1 || NaN >= 1", "false"},
      {"null >= 0", "true"},
      {"undefined >= 0", "false"},
      {"'a' in {a: 1}", "true"},
      {"'b' in {a: 1}", "false"},
      {"1 in 2", "Uncaught TypeError: Cannot use 'in' to search a non-object (number)"},
      {"'a' in null", "Uncaught TypeError: Cannot use 'in' to search a non-object (object)"},
      {"'length' in function () {}", "true"},
      {"0 in [1]", "true"},
      {"function F() {} var B = F.bind(null); [new F() instanceof B, ({}) instanceof B].join()", "true,false"},
      {"({}) instanceof {[Symbol.hasInstance]: () => true}", "true"},
      {"1 instanceof {[Symbol.hasInstance]: 1}", "Uncaught TypeError: Symbol.hasInstance is not a function"},
      {"({}) instanceof {}", "Uncaught TypeError: right-hand side of 'instanceof' is not callable"},
      {"({}) instanceof (() => {})", "Uncaught TypeError: 'instanceof' constructor has a non-object 'prototype'"},
      {"1 instanceof Number", "false"},
      {"[] instanceof Array && !(({}) instanceof Array)", "true"},
      {"({}) instanceof 1", "Uncaught TypeError: right-hand side of 'instanceof' is not callable"},
  });
}

TEST(EvalOperators, Equality) {
  check_scripts({
      {"NaN == NaN", "false"},
      {"NaN === NaN", "false"},
      {"null == undefined", "true"},
      {"null === undefined", "false"},
      {"null == 0", "false"},
      {"'1' == 1", "true"},
      {"true == 1", "true"},
      {"'' == 0", "true"},
      {"'0x10' == 16", "true"},
      {"({}) == '[object Object]'", "true"},
      {"var o = {}; o == o", "true"},
      {"({}) == ({})", "false"},
      {"0 === -0", "true"},
      {"'a' !== 'a'", "false"},
      {"1 != '1'", "false"},
  });
}

TEST(EvalOperators, UnaryUpdateLogicalAssignment) {
  check_scripts({
      {"typeof undeclared", "undefined"},
      {"typeof 1 + typeof 'a' + typeof true", "numberstringboolean"},
      {"typeof null", "object"},
      {"typeof {}", "object"},
      {"typeof console.log", "function"},
      {"typeof undefined", "undefined"},
      {"void 1", "undefined"},
      {"!''", "true"},
      {"-'3'", "-3"},
      {"var i = 1; i++ + i", "3"},
      {"var i = 1; ++i + i", "4"},
      {"var i = 1; i--; i", "0"},
      {"var o = {n: 1}; o.n++; o['n'] += 5; o.n", "7"},
      {"0 || 'x'", "x"},
      {"1 && 0", "0"},
      {"null ?? 'd'", "d"},
      {"0 ?? 'd'", "0"},
      {"var a = 0; a ||= 3; a &&= a + 1; a ?\?= 9; a", "4"},
      {"var a = null; a ?\?= 2; a", "2"},
      {"var x = 5; x -= 1; x *= 2; x /= 4; x %= 3; x **= 3; x", "8"},
      {"var x = 6; x &= 3; x |= 8; x ^= 1; x <<= 2; x >>= 1; x >>>= 1; x", "11"},
      {"var a, b; a = b = 3; a + b", "6"},
      {"(1, 2, 3)", "3"},
      {"true ? 'y' : 'n'", "y"},
      {"undefined.x", "Uncaught TypeError: Cannot read properties of undefined (reading 'x')"},
      {"null.x = 1", "Uncaught TypeError: Cannot set properties of null (setting 'x')"},
      {"5()", "Uncaught TypeError: expression is not a function (got number)"},
  });
}

TEST(EvalBindings, DeclarationsTdzConstAndGlobals) {
  check_scripts({
      {"x; var x = 1; x", "1"},
      {"y; let y = 1", "Uncaught ReferenceError: Cannot access 'y' before initialization"},
      {"{ z; let z = 1; }", "Uncaught ReferenceError: Cannot access 'z' before initialization"},
      {"let a = 1; { let a = 2; } a", "1"},
      {"var a = 1; { var a = 2; } a", "2"},
      {"let u; u", "undefined"},
      {"const c = 1; c = 2", "Uncaught TypeError: Assignment to constant variable 'c'"},
      {"const c = 1; c++", "Uncaught TypeError: Assignment to constant variable 'c'"},
      {"const c = 1; c", "1"},
      {"nope", "Uncaught ReferenceError: nope is not defined"},
      {"q = 1; q", "1"},
      {"'use strict'; q = 1", "Uncaught ReferenceError: q is not defined"},
      {"q = 1; globalThis.q", "1"},
      {"var v = 3; globalThis.v", "3"},
      {"let l = 3; globalThis.l", "undefined"},
      {"undefined = 1; undefined", "undefined"},
      {"'use strict'; undefined = 1", "Uncaught TypeError: Cannot assign to read-only property 'undefined'"},
      {"NaN", "NaN"},
      {"Infinity", "Infinity"},
      {"globalThis.globalThis === globalThis", "true"},
      {"for (let i = 0; i < 3; i++) {} typeof i", "undefined"},
      {"for (var i = 0; i < 3; i++) {} i", "3"},
  });
}

TEST(EvalBindings, Delete) {
  check_scripts({
      {"var o = {a: 1}; delete o.a; o.a", "undefined"},
      {"var o = {a: 1}; delete o['a']", "true"},
      {"delete undeclared", "true"},
      {"var v = 1; delete v", "false"},
      {"g = 1; delete g; typeof g", "undefined"},
      {"let l = 1; delete l", "false"},
      {"delete 1", "true"},
      {"delete null.x", "Uncaught TypeError: Cannot delete property of null"},
      {"delete globalThis.NaN", "false"},
      {"'use strict'; delete globalThis.NaN", "Uncaught TypeError: Cannot delete property in strict mode"},
  });
}

TEST(EvalStatements, ControlFlowAndTry) {
  check_scripts({
      {"var s = 0; for (var i = 0; i < 10; i++) { if (i % 2) continue; s += i; } s", "20"},
      {"var i = 0; do { i++; } while (i < 5); i", "5"},
      {"var i = 0; outer: for (;;) { for (;;) { i++; if (i > 5) break outer; continue outer; } } i", "6"},
      {"var r; switch (2) { case 1: r = 'a'; case 2: r = 'b'; case 3: r += 'c'; break; default: r = 'd'; } r",
       "bc"},
      {"switch (9) { case 1: 1; default: 'd' }", "d"},
      {"try { throw 1 } catch (e) { e + 1 }", "2"},
      {"try { null.x } catch (e) { typeof e }", "object"},
      {"try { null.x } catch (e) { throw e }", "Uncaught TypeError: Cannot read properties of null (reading 'x')"},
      {"var f = 0; try { throw 1 } catch { f = 2 } finally { f++ } f", "3"},
      {"throw 'boom'", "Uncaught boom"},
      {"throw 1.5", "Uncaught 1.5"},
      {"throw undefined", "Uncaught undefined"},
  });
}

TEST(EvalConsole, LinesInOrder) {
  ScriptResult r = run_script("console.log('a', 1, 0.5); console.log(); console.error(null, undefined, true); 'end'");
  EXPECT_EQ(r.outcome, "end");
  EXPECT_EQ(r.console, (std::vector<std::string>{"a 1 0.5", "", "null undefined true"}));
}

TEST(EvalCeilings, StepLimit) {
  EXPECT_EQ(run_script("1", 0).outcome, kStepAbort);
  EXPECT_EQ(run_script("", 0).outcome, "undefined");
  // A literal or a name is charged with what reads it, and so is an
  // operator over two of them: the statements `1` and `1 + 2` are one
  // checkpoint each, `(1 + 2) * 3` two (the statement and the product).
  EXPECT_EQ(run_script("1", 1).outcome, "1");
  EXPECT_EQ(run_script("1 + 2", 1).outcome, "3");
  EXPECT_EQ(run_script("(1 + 2) * 3", 2).outcome, "9");
  EXPECT_EQ(run_script("(1 + 2) * 3", 1).outcome, kStepAbort);
  EXPECT_EQ(run_script("for(;;);", 100000).outcome, kStepAbort);
  EXPECT_EQ(run_script("while (true) {}", 100000).outcome, kStepAbort);
  // Neither catch nor finally can stop an abort, and nothing after them runs.
  ScriptResult r = run_script("try { for(;;){} } catch (e) { console.log('caught') } finally { console.log('finally') }", 100000);
  EXPECT_EQ(r.outcome, kStepAbort);
  EXPECT_TRUE(r.console.empty());
  EXPECT_EQ(run_script("l: try { for(;;){} } finally { break l; }", 100000).outcome, kStepAbort);
}

// A named read answered from the object's table or its prototype's gives
// what the walk gives, and is charged as any read: the same steps whether the
// key sits on the object, one link up or three links up.
TEST(EvalProperties, NamedReadsAnswerAsTheWalk) {
  check_scripts({
      {"function rd(o) { return o.x; } var g = {get x() { return 6; }};"
       " var p = new Proxy({x: 9}, {get(t, k) { return k === 'x' ? 10 : undefined; }});"
       " var arr = [1]; arr.x = 7; var f = function () {}; f.x = 8; var out = [];"
       " for (var i = 0; i < 2; i++) out.push(rd({x: 1}), rd({y: 2, x: 3}), rd(Object.create({x: 4})),"
       " rd(Object.create(Object.create({x: 5}))), rd(g), rd(Object.create(g)), rd(Object.create(null)), rd(arr),"
       " rd(p), rd(new String('s')), rd(Object.create(arr)), rd(Object.create(f))); out.join()",
       "1,3,4,5,6,6,,7,10,,7,8,1,3,4,5,6,6,,7,10,,7,8"},
      {"function rd(o) { return o.x; } var b = {y: 2, x: 3}; var r = [rd(b)]; delete b.x; r.push(rd(b)); b.x = 11;"
       " r.push(rd(b)); Object.defineProperty(b, 'x', {get() { return 12; }}); r.push(rd(b)); r.join()",
       "3,,11,12"},
      {"function G() {} function pr(o) { return o.prototype; } [typeof pr(G), pr(G) === G.prototype,"
       " pr(G).constructor === G].join()", "object,true,true"},
      {"class K { constructor() { this.v = 1; } m() { return this.v + 1; } get w() { return this.v * 3; } }"
       " var k = new K(); var s = 0; for (var i = 0; i < 5; i++) s += k.m() + k.w; s", "25"},
      {"var o = {a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9, j: 10}; var t = 0;"
       " for (var i = 0; i < 4; i++) t += o.j + o.a + o.i; t", "80"},
  });
  const std::string make = "var near = {x: 1}, far = Object.create(Object.create(Object.create({x: 1}))); "
                           "var own = Object.create(null); own.x = 1; ";
  auto steps = [&](const char* name) {
    return run_script(make + "var s = 0; for (var i = 0; i < 500; i++) s += " + name + ".x; s").steps;
  };
  EXPECT_EQ(steps("near"), steps("far"));
  EXPECT_EQ(steps("near"), steps("own"));
}

// `run_with(true, ceiling)` takes a quick path that `run_with(false,
// ceiling)` leaves to the general steps: the same outcome (no uncaught
// error) and the same steps, whole and when the step ceiling stops the run
// partway.
template <class Run>
void expect_runs_alike(const char* script, const Run& run_with) {
  ScriptResult quick = run_with(true, std::nullopt), general = run_with(false, std::nullopt);
  EXPECT_EQ(quick.outcome, general.outcome) << script;
  EXPECT_EQ(quick.steps, general.steps) << script;
  EXPECT_EQ(quick.outcome.find("Uncaught"), std::string::npos) << quick.outcome;
  for (uint64_t ceiling : {quick.steps / 3, quick.steps / 2 + 7, quick.steps - 5}) {
    ScriptResult cut = run_with(true, ceiling), cut_general = run_with(false, ceiling);
    EXPECT_EQ(cut.outcome, kStepAbort) << script << " at " << ceiling;
    EXPECT_EQ(cut.steps, cut_general.steps) << script << " at " << ceiling;
  }
}

// A named read off `this` is charged as the same read off a parameter
// holding the same value: `this` in the method's own record, looked up from
// an arrow, and a primitive `this` (which the read does not take quickly).
// Same outcome, same steps, also when the step ceiling stops the run partway.
TEST(EvalProperties, ThisReadsChargeAsNameReads) {
  const char* scripts[] = {
      "function C(v) { this.x = v; this.y = [v]; } C.prototype.m = function (o) { return SELF.x + SELF.y.length"
      " + (SELF.z === undefined ? 1 : 0); }; var s = 0; for (var i = 0; i < 300; i++) { var c = new C(i); s += c.m(c); } s",
      "var P = {x: 2, m(o) { return (() => SELF.x * 2)(); }}; var s = 0; for (var i = 0; i < 300; i++) s += P.m(P); s",
      "'use strict'; function m(o) { return SELF.length; } var s = 0; for (var i = 0; i < 300; i++) s += m.call('abc', 'abc'); s",
  };
  for (const char* script : scripts) {
    auto run_with = [&](bool self, std::optional<uint64_t> ceiling) {
      std::string src = script;
      for (size_t at; (at = src.find("SELF")) != std::string::npos;) src.replace(at, 4, self ? "this" : "o");
      return run_script(src, ceiling);
    };
    expect_runs_alike(script, run_with);
  }
}

// A chain of named reads whose inner link is read off a name or `this`
// gives what the walk gives at each link: a getter, a Proxy, a string, a
// missing link (and its message), optional links, a link replaced partway
// through a loop. The inner read is charged as any read: the same steps
// whether the link sits on the object or three links up, off a name or
// `this`, also when the step ceiling stops the run partway.
TEST(EvalProperties, ChainedNamedReadsAnswerAsTheWalk) {
  check_scripts({
      {"var o = {p: {x: 1}, get g() { return {x: 2}; }, q: new Proxy({x: 3}, {get(t, k) { return k === 'x' ? 4 : 0; }}),"
       " s: 'abc', n: null}; function rd(b) { return [b.p.x, b.g.x, b.q.x, b.s.length, b.n?.x, b.m?.x, b?.p.x].join(); }"
       " var out = []; for (var i = 0; i < 3; i++) { out.push(rd(o)); if (i === 0) o.p = {x: 5};"
       " if (i === 1) Object.defineProperty(o, 'p', {get() { return {x: 6}; }}); } out.join('|')",
       "1,2,4,3,,,1|5,2,4,3,,,5|6,2,4,3,,,6"},
      {"var G = {a: {b: 7}}; function f() { return G.a.b + this.a.b; } f.call({a: {b: 8}})", "15"},
      {"var o = {p: undefined}; try { o.p.x } catch (e) { e.message }",
       "Cannot read properties of undefined (reading 'x')"},
      {"class V { constructor() { this.pos = {x: 1, y: 2}; } m() { return this.pos.x + this.pos.y; } }"
       " var v = new V(), s = 0; for (var i = 0; i < 4; i++) { s += v.m(); v.pos = {y: 3, x: i}; } s", "15"},
  });
  const char* scripts[] = {
      "function rd(b) { return b.p.x + b.p.y.length; } var s = 0; for (var i = 0; i < 300; i++) s += rd(BASE); s",
      "function rd() { return this.p.x + this.p.y.length; } var s = 0; for (var i = 0; i < 300; i++) s += rd.call(BASE); s",
  };
  for (const char* script : scripts) {
    auto run_with = [&](bool near, std::optional<uint64_t> ceiling) {
      std::string src = std::string("var NEAR = {p: {x: 1, y: 'ab'}}, FAR = Object.create(Object.create(Object.create(NEAR)));"
                                    " var BASE = ") + (near ? "NEAR" : "FAR") + "; " + script;
      return run_script(src, ceiling);
    };
    expect_runs_alike(script, run_with);
  }
}

// A member operand read off a near name or `this` whose node's hint finds
// the object's own entry (its checkpoint and its read's step charged at
// once) gives what the walk gives, also as the object changes under a
// loop (a key deleted and added again, made a getter, the prototype
// swapped), off a Proxy, a getter, a name in its TDZ or under `with`; and
// it is charged as the same read answered three links up by the walk: the
// same outcome and steps, whole and when the step ceiling stops the run
// partway.
TEST(EvalProperties, HintedOperandReadsAnswerAsTheWalk) {
  check_scripts({
      {"var log = []; var px = new Proxy({x: 1, y: 2}, {get(t, k) { log.push(k); return t[k]; }});"
       " var g = {get x() { log.push('gx'); return 3; }, y: 4}; function rd(b) { return b.x * 10 + b.y; } var out = [];"
       " for (var i = 0; i < 3; i++) out.push(rd({x: 1, y: 2}), rd(px), rd(g), rd(i === 1 ? px : {y: 5, x: 6}));"
       " out.join() + '|' + log.join()",
       "12,12,34,65,12,12,34,12,12,12,34,65|x,y,gx,x,y,gx,x,y,x,y,gx"},
      {"function f() { try { return q.x + 1; } finally { } let q = {x: 1}; } try { f(); } catch (e) { e.name + ': ' + e.message }",
       "ReferenceError: Cannot access 'q' before initialization"},
      {"var o = {x: 1}; function rd(b) { with ({x: 7}) { return b.x + x; } } function rd2(b) { var w = {b: {x: 9}};"
       " with (w) { return b.x * 2; } } [rd(o), rd2(o), rd(o)].join()", "8,18,8"},
  });
  const char* script =
      "function rd(b) { return b.x - b.y || (b.s < b.t ? b.x : b.y); } function me() { return this.x * 2 + this.y; }"
      " var s = 0, out = []; for (var i = 0; i < 300; i++) { s += (rd(BASE) | 0) + (me.call(BASE) | 0);"
      " if (i === 100) delete NEAR.x; if (i === 150) NEAR.x = 2;"
      " if (i === 200) Object.defineProperty(NEAR, 'x', {get() { return 5; }, configurable: true});"
      " if (i === 250) { delete NEAR.y; Object.setPrototypeOf(NEAR, {y: 9}); } if (i % 50 === 1) out.push(s); }"
      " out.join() + '|' + s";
  auto run_with = [&](bool near, std::optional<uint64_t> ceiling) {
    std::string src = std::string("var NEAR = {x: 1, y: 2, s: 'a', t: 'b'}, FAR = Object.create(Object.create("
                                  "Object.create(NEAR))); var BASE = ") + (near ? "NEAR" : "FAR") + "; " + script;
    return run_script(src, ceiling);
  };
  expect_runs_alike(script, run_with);
  EXPECT_EQ(run_with(true, std::nullopt).outcome, "6,156,303,311,718,1468|2188");
}

// A named write of a key new to a plain object whose chain is plain (what a
// constructor's `this.x = x` meets) adds it as the walk does and is charged
// as the walk charges it: each script runs with its prototypes plain and
// with a Date object linked in above them, which sends every such write
// down the general steps. Same outcome, same steps, also when the step
// ceiling stops the run partway.
TEST(EvalProperties, NamedAddsChargeWhatTheWalkCharges) {
  const char* scripts[] = {
      "function C(x) { this.a = x; this.b = x + 1; this.c = 'c' + x; } C.prototype = Object.create(ABOVE);"
      " var s = 0; for (var i = 0; i < 200; i++) { var o = new C(i); o.d = i; s += o.a + o.b + o.d; }"
      " s + Object.keys(o).join()",
      "'use strict'; function Base() { this.base = 1; } Base.prototype = Object.create(ABOVE);"
      " class P extends Base { constructor(v) { super(); this.v = v; this.w = [v]; } } var t = [];"
      " for (var i = 0; i < 100; i++) t.push(new P(i)); t.length + '|' + Object.keys(t[99]).join()",
      "function put(o, k) { o.x = k; o.y = k; return o; } var many = []; for (var i = 0; i < 150; i++)"
      " many.push(put(i % 2 ? Object.create(Object.create(ABOVE)) : Object.create(ABOVE), i));"
      " many[149].x + many[148].y",
  };
  for (const char* script : scripts) {
    auto run_with = [&](bool plain, std::optional<uint64_t> ceiling) {
      std::string src = std::string("var D = new Date(0), B = {}; var ABOVE = Object.create(") + (plain ? "B" : "D") +
                        "); ABOVE.kept = 1; " + script;
      return run_script(src, ceiling);
    };
    expect_runs_alike(script, run_with);
  }
}

// A site that adds keys remembers the chain above the objects it met lacked
// them; every change further up that chain that gives it a say (a key, a
// setter or a read-only entry on a grandparent or on Object.prototype, a
// link swapped or a Proxy linked in above, a frozen link) is seen at the
// next add. Each script runs with its chain plain and with a Date object
// linked in at its top, which sends every add down the general steps: same
// outcome, same steps, also when the step ceiling stops the run partway.
TEST(EvalProperties, RememberedChainsFollowChangesAboveThem) {
  const char* changes[] = {
      "TOP.b = 'top';",
      "Object.defineProperty(TOP, 'c', {set(v) { log.push('set c ' + v); }, configurable: true});",
      "Object.defineProperty(MID, 'a', {value: 'fixed', writable: false, configurable: true});",
      "Object.prototype.c = 'op';",
      "Object.defineProperty(Object.prototype, 'b', {get() { return 'g'; }, set(v) { log.push('op b ' + v); },"
      " configurable: true});",
      "Object.assign(MID, {a: 'assigned'});",
      "Object.setPrototypeOf(MID, {set a(v) { log.push('swapped a ' + v); }});",
      "Object.setPrototypeOf(TOP, new Proxy({}, {set(t, k, v, r) { log.push('trap ' + k); return Reflect.set(t, k, v, r); }}));",
      "Object.freeze(Object.defineProperty(TOP, 'b', {value: 0, writable: false}));",
      "MID[Symbol.iterator] = 1; TOP.z = 2;",
  };
  for (const char* change : changes) {
    const std::string script = std::string(
        "var log = []; var MID = Object.create(TOP); function make(x) { var o = Object.create(MID); o.a = x;"
        " o.b = x + 1; o.c = x + 2; return o; } function keys(o) { return Object.keys(o).join('') + o.a + o.b + o.c; }"
        " var out = []; for (var i = 0; i < 60; i++) { if (i === 30) { ") + change +
        " } try { out.push(keys(make(i))); } catch (e) { out.push(e.name); } }"
        " delete Object.prototype.b; delete Object.prototype.c; out.slice(28, 33).join() + '|' + log.join()";
    auto run_with = [&](bool plain, std::optional<uint64_t> ceiling) {
      std::string src = std::string("'use strict'; var D = new Date(0), B = {}; var TOP = Object.create(") +
                        (plain ? "B" : "D") + "); " + script;
      return run_script(src, ceiling);
    };
    ScriptResult quick = run_with(true, std::nullopt), general = run_with(false, std::nullopt);
    EXPECT_EQ(quick.outcome, general.outcome) << change;
    EXPECT_EQ(quick.steps, general.steps) << change;
    EXPECT_EQ(quick.outcome.find("Uncaught"), std::string::npos) << quick.outcome;
    for (uint64_t ceiling : {quick.steps / 2 + 3, quick.steps - 11}) {
      ScriptResult cut = run_with(true, ceiling), cut_general = run_with(false, ceiling);
      EXPECT_EQ(cut.outcome, kStepAbort) << change << " at " << ceiling;
      EXPECT_EQ(cut.steps, cut_general.steps) << change << " at " << ceiling;
    }
  }
  check_scripts({
      {"var T = {}, M = Object.create(T); function mk(x) { var o = Object.create(M); o.a = x; return o; }"
       " var r = [mk(1).hasOwnProperty('a')]; Object.defineProperty(T, 'a', {set(v) { r.push('set ' + v); }});"
       " r.push(mk(2).hasOwnProperty('a')); r.join()", "true,set 2,false"},
      {"'use strict'; var T = {}, M = Object.create(T); function mk(x) { var o = Object.create(M); o.a = x; return o; }"
       " mk(1); Object.defineProperty(Object.prototype, 'a', {value: 0}); try { mk(2); 'no' } catch (e) { e.name }",
       "TypeError"},
  });
}

// A compound assignment to a member reads the member as a plain read does:
// the same values and the same steps whether the read is answered in place
// or by the walk (a String wrapper's own key), with getters, setters and a
// Proxy seeing one read and one write each.
TEST(EvalProperties, CompoundMemberAssignmentsReadAsTheWalk) {
  check_scripts({
      {"var log = []; var acc = {get n() { log.push('get'); return 4; }, set n(v) { log.push('set ' + v); }};"
       " var px = new Proxy({n: 1}, {get(t, k) { log.push('trap get ' + k); return t[k]; },"
       " set(t, k, v) { log.push('trap set ' + k); t[k] = v; return true; }});"
       " var inh = Object.create({n: 10}); var s = 'ab', arr = [1, 2]; acc.n += 1; px.n *= 3; inh.n -= 1;"
       " arr.length += 1; s.length += 1; var miss = {}; miss.n += 1;"
       " [px.n, inh.n, Object.getPrototypeOf(inh).n, arr.length, s.length, miss.n].join() + '|' + log.join()",
       "3,9,10,3,2,NaN|get,set 5,trap get n,trap set n,trap get n"},
      {"'use strict'; var f = Object.freeze({n: 1}); try { f.n += 1; 'no' } catch (e) { e.name + f.n }", "TypeError1"},
      {"var u; try { u.n += 1; } catch (e) { e.message }", "Cannot read properties of undefined (reading 'n')"},
  });
  const std::string make = "var o = {x: 0}; var w = new String(''); w.x = 0; ";
  auto steps = [&](const char* name, std::optional<uint64_t> ceiling) {
    ScriptResult r = run_script(make + "for (var i = 0; i < 500; i++) { " + name + ".x += i; " + name + ".x -= 1; }" +
                                name + ".x", ceiling);
    return std::make_pair(r.outcome, r.steps);
  };
  EXPECT_EQ(steps("o", std::nullopt), steps("w", std::nullopt));
  EXPECT_EQ(steps("o", std::nullopt).first, "124250");
  for (uint64_t ceiling : {777u, 2501u}) EXPECT_EQ(steps("o", ceiling), steps("w", ceiling)) << ceiling;
}

// A named read of a string, an array or an object with internal slots that
// is answered at once gives what the walk gives, whatever a site met before
// (a String wrapper, a typed array, arguments, a proxy, an own key shadowing
// the prototype's, an accessor), and is charged as the walk charges it: the
// same steps as the read through an object the walk goes past.
TEST(EvalProperties, NamedReadsOfStringsArraysAndSlotsAnswerAsTheWalk) {
  check_scripts({
      {"function rd(o) { return o.length; } function gt(o) { return typeof o.get + typeof o.toUpperCase + typeof o.push; }"
       " var m = new Map([[1, 2]]); var ta = new Uint8Array(4); var args = (function () { return arguments; })(1, 2, 3);"
       " var px = new Proxy([1, 2], {get(t, k) { return k === 'length' ? 9 : t[k]; }}); var own = new Map(); own.get = 5;"
       " var out = []; for (var i = 0; i < 2; i++) out.push(rd('caf\u00e9'), rd([1, 2]), rd(new String('abcd')), rd(ta),"
       " rd(args), rd(px), rd(Object.create([1, 2, 3])), rd({length: 6}), rd(m), rd(/x/), gt(m), gt('s'), gt([]), gt(own),"
       " m.size, ta.Infinity, own.get, new Error('e').message, /ab/g.lastIndex, new Date(0).getTime()); out.join()",
       "4,2,4,4,3,9,3,6,,,functionundefinedundefined,undefinedfunctionundefined,undefinedundefinedfunction,"
       "numberundefinedundefined,1,,5,e,0,0,4,2,4,4,3,9,3,6,,,functionundefinedundefined,undefinedfunctionundefined,"
       "undefinedundefinedfunction,numberundefinedundefined,1,,5,e,0,0"},
      {"var r = []; function f(s) { return s.trim; } r.push(typeof f(' a')); String.prototype.trim = 7; r.push(f('b'));"
       " Object.defineProperty(String.prototype, 'trim', {get() { return typeof this; }}); r.push(f('c'));"
       " delete String.prototype.trim; Object.prototype.trim = 8; r.push(f('d')); r.join()",
       "function,7,object,8"},
      {"function g() { var s = 'h\u00e9llo', a = [1, 2, 3], m = new Map([[1, 1]]); let r = [];"
       " for (let i = 0; i < 2; i++) r.push(s.length, a.length, m.size, typeof s.at, typeof a.map, typeof m.get);"
       " a.length = 1; s = 7; r.push(a.length, s.length); return r.join(); } g()",
       "5,3,1,function,function,function,5,3,1,function,function,function,1,"},
      {"var a = [1, 2]; function n(x) { return x.push; } var r = [n(a) === Array.prototype.push]; a.push = 3;"
       " r.push(n(a)); Object.defineProperty(a, 'push', {get() { return 4; }}); r.push(n(a)); r.join()",
       "true,3,4"},
  });
  const std::string make = "var m = new Map(), d = Object.create(m), s = 'abc', w = new String('abc'), a = [1],"
                           " e = Object.create(a); var t = 0; ";
  auto steps = [&](const char* read) {
    return run_script(make + "for (var i = 0; i < 500; i++) t = " + read + ";").steps;
  };
  EXPECT_EQ(steps("m.get"), steps("d.get"));
  EXPECT_EQ(steps("s.length"), steps("w.length"));
  EXPECT_EQ(steps("s.trim"), steps("w.trim"));
  EXPECT_EQ(steps("a.length"), steps("e.length"));
  EXPECT_EQ(steps("a.push"), steps("e.push"));
  // The same reads through a function's own names.
  auto local_steps = [&](const char* read) {
    return run_script("function f() { " + make + "for (var i = 0; i < 500; i++) t = " + read + "; return t; } f()")
        .steps;
  };
  EXPECT_EQ(local_steps("m.get"), local_steps("d.get"));
  EXPECT_EQ(local_steps("s.length"), local_steps("w.length"));
  EXPECT_EQ(local_steps("a.length"), local_steps("e.length"));
  EXPECT_EQ(local_steps("s.trim"), local_steps("w.trim"));
}

// A named read off a fresh RegExp literal, whose "lastIndex" still waits to
// be made, finds other names on its prototype as the walk does: with
// RegExp.prototype.test replaced partway through the loop, then made a
// getter, then deleted; with an own `test` on the literal's object; with its
// lastIndex read and written, and a name found on Object.prototype. Each
// script reads off the literal itself (the quick way) and off an object made
// from it with Object.create (which sends every read down the walk): same
// outcome, same steps, also when the step ceiling stops the run partway.
TEST(EvalProperties, ReadsOffAFreshRegExpLiteralAnswerAsTheWalk) {
  const char* methods =
      "var out = [], words = ['abc', 'Ab1', 'xyz', ''], t; for (var i = 0; i < 40; i++) {"
      " var r = /^[a-z]+$/i, d = Object.create(r), w = words[i % 4];"
      " if (i === 10) RegExp.prototype.test = function (s) { return 'replaced ' + s; };"
      " if (i === 20) Object.defineProperty(RegExp.prototype, 'test', {get() { return function (s) { return 'got ' + s; }; }});"
      " if (i === 30) delete RegExp.prototype.test;"
      " if (i % 9 === 4) r.test = function (s) { return 'own ' + s; };"
      " out.push(typeof (t = SELF.test) === 'function' ? t.call(r, w) : String(t)); } out.join()";
  const char* last_index =
      "var out = []; for (var i = 0; i < 30; i++) { var r = /a/g, d = Object.create(r);"
      " if (i % 3 === 1) r.lastIndex = i; if (i % 5 === 2) r.exec('aaa');"
      " out.push(SELF.lastIndex, typeof SELF.exec, SELF.toString === RegExp.prototype.toString, SELF.missing);"
      " if (i === 15) Object.prototype.missing = 'op'; if (i === 20) RegExp.prototype.exec = function () { return null; }; }"
      " out.slice(0, 20).join() + '|' + out.slice(60, 72).join() + '|' + out.slice(-8).join()";
  auto with_self = [](const char* script, const char* self) {
    std::string src = script;
    for (size_t at; (at = src.find("SELF")) != std::string::npos;) src.replace(at, 4, self);
    return src;
  };
  const std::string quick_methods = with_self(methods, "r"), quick_last_index = with_self(last_index, "r");
  check_scripts({
      {quick_methods.c_str(),
       "true,false,true,false,own abc,false,true,false,true,false,replaced xyz,replaced ,replaced abc,own Ab1,"
       "replaced xyz,replaced ,replaced abc,replaced Ab1,replaced xyz,replaced ,got abc,got Ab1,got xyz,got ,got abc,"
       "got Ab1,got xyz,got ,got abc,got Ab1,undefined,own ,undefined,undefined,undefined,undefined,undefined,undefined,"
       "undefined,undefined"},
      {quick_last_index.c_str(),
       "0,function,true,,1,function,true,,1,function,true,,0,function,true,,4,function,true,|"
       "0,function,true,,16,function,true,op,1,function,true,op|28,function,true,op,0,function,true,op"},
  });
  for (const char* script : {methods, last_index}) {
    auto run_with = [&](bool quick, std::optional<uint64_t> ceiling) {
      return run_script(with_self(script, quick ? "r" : "d"), ceiling);
    };
    expect_runs_alike(script, run_with);
  }
}

TEST(EvalProperties, ReadsOfNamesAndThisAnswerAsTheChain) {
  check_scripts({
      {"var a = {x: 5}, b = {x: 2}; var o = {x: 1, f() { return this.x + a.x - b.x; }}; o.f() + Object.create(o).f()",
       "8"},
      {"var o = {x: 1}; var g = {get x() { return 4; }}; function f() { return this.x; } f.call(o) + f.call(g) +"
       " f.call(Object.create(g))", "9"},
      {"function f() { 'use strict'; return this.x; } f.call(5)", "undefined"},
      {"function f() { 'use strict'; return this.x; } f()",
       "Uncaught TypeError: Cannot read properties of undefined (reading 'x')"},
      {"var p = {x: 1}, q = {p: {x: 2}}; var r; with (q) { r = p.x; } r", "2"},
      {"class A {} class B extends A { constructor() { this.x; super(); } } new B()",
       "Uncaught ReferenceError: Must call super constructor in derived class before accessing 'this' or returning "
       "from derived constructor"},
      {"var o; o.x", "Uncaught TypeError: Cannot read properties of undefined (reading 'x')"},
      {"let e = {x: 1}; { e.x; let e = 2; }", "Uncaught ReferenceError: Cannot access 'e' before initialization"},
  });
  // A read answered at once charges what the walk charges, as an operand
  // and with `this` as its base.
  const std::string make = "var near = {x: 1, f() { return this.x - this.x; }};"
                           " var far = Object.create(Object.create(Object.create(near))); ";
  auto steps = [&](const char* loop) { return run_script(make + "var s = 0; for (var i = 0; i < 500; i++) " + loop).steps; };
  EXPECT_EQ(steps("s = near.x - near.x;"), steps("s = far.x - far.x;"));
  EXPECT_EQ(steps("s = near.f();"), steps("s = far.f();"));
}

// A named write stored at once where the object holds a writable data
// property gives what the walk gives, whatever the objects a site met
// before (read-only, frozen, accessor, proxy, array, function, inherited),
// and is charged as any write: the same steps as a write the walk refuses.
TEST(EvalProperties, NamedWritesAnswerAsTheWalk) {
  check_scripts({
      {"var out = []; function wr(o, v) { o.x = v; return o.x; }"
       " var ro = {x: 1}; Object.defineProperty(ro, 'x', {writable: false}); var fz = Object.freeze({x: 2});"
       " var log = []; var acc = {set x(v) { log.push(v); }, get x() { return 'g'; }};"
       " var px = new Proxy({}, {set(t, k, v) { log.push('trap ' + k); t[k] = v * 2; return true; }});"
       " var arr = [1]; var f = function () {}; var inh = Object.create({x: 3}); var inro = Object.create(ro);"
       " for (var i = 0; i < 2; i++) out.push(wr({x: 1}, 5), wr(ro, 6), wr(fz, 7), wr(acc, 8), wr(px, 9), wr(arr, 10),"
       " wr(f, 11), wr({}, 12), wr(inh, 13), wr(inro, 14));"
       " out.join() + '|' + log.join() + '|' + inh.hasOwnProperty('x') + Object.getPrototypeOf(inh).x",
       "5,1,2,g,18,10,11,12,13,1,5,1,2,g,18,10,11,12,13,1|8,trap x,8,trap x|true3"},
      {"var o = {x: 0}; for (var i = 0; i < 5; i++) { if (i == 2) Object.defineProperty(o, 'x', {writable: false});"
       " o.x = i; } o.x", "1"},
      {"'use strict'; var r = []; var o = {x: 1}; Object.defineProperty(o, 'x', {writable: false});"
       " for (var i = 0; i < 2; i++) { try { o.x = 2; } catch (e) { r.push(e.constructor.name); } }"
       " var w = {x: 1}; w.x = 3; r.push(w.x); r.join()", "TypeError,TypeError,3"},
      // A new key goes on the receiver unless the chain has a say; a
      // function on the chain has its own properties made first.
      {"var fn = function g() {}; var o = Object.create(fn); o.name = 'x'; o.prototype = 1;"
       " [o.name, o.prototype, typeof fn.prototype, o.hasOwnProperty('prototype')].join()", "g,1,object,true"},
  });
  const std::string make = "var o = {x: 1}; var ro = Object.freeze({x: 1}); ";
  auto steps = [&](const char* name) {
    return run_script(make + "for (var i = 0; i < 500; i++) " + name + ".x = i;").steps;
  };
  EXPECT_EQ(steps("o"), steps("ro"));
}

// What `new` makes of a script constructor: the prototype its `prototype`
// holds at each construction (an object, or Object.prototype for anything
// else), and keys in the order the body adds them whatever the instance
// before had.
TEST(EvalProperties, ConstructionsReadPrototypeAndKeepKeyOrder) {
  check_scripts({
      {"function F() {} F.prototype = {y: 1}; function G() {} G.prototype.q; G.prototype = {z: 2};"
       " function H() {} var a = new H(); H.prototype = 3; var b = new H();"
       " function K() {} K.prototype.k = 'k'; var c = Reflect.construct(H, [], K);"
       " [new F().y, new G().z, Object.getPrototypeOf(a) === Object.prototype,"
       " Object.getPrototypeOf(b) === Object.prototype, c.k].join()", "1,2,false,true,k"},
      {"function P(n) { for (var i = 0; i < n; i++) this['k' + i] = i; }"
       " [Object.keys(new P(5)), Object.keys(new P(1)), Object.keys(new P(9)).length, Object.keys(new P(3))].join('|')",
       "k0,k1,k2,k3,k4|k0|9|k0,k1,k2"},
      {"class C { a = 1; constructor(n) { if (n) this.b = 2; this.c = 3; } }"
       " [Object.keys(new C(1)), Object.keys(new C(0)), Object.keys(new C(1))].join('|')", "a,b,c|a,c|a,b,c"},
  });
}

// An object literal made again from its node takes its keys from what the
// node made before when every member is a named value with a key of its
// own: the keys, their order and the values stay those of the general way,
// with repeated, index, computed and `__proto__` keys, function values, and
// nested literals; a tree run on two interpreters, whose ids for the keys
// differ, finds its own keys on each.
// One parsed tree run three times on each of two interpreters, the second
// having first run `pad` (which interns other keys first and reads `pad.x`,
// 5), so that the tree's keys have other ids there: every run gives
// `expected`.
void expect_one_tree_on_two_interpreters(const char* source, const char* pad, const char* expected) {
  auto program = parse_program(source);
  ASSERT_TRUE(program);
  Interp a = new_interpreter(), b = new_interpreter();
  EXPECT_EQ(test::run_script_in(b, pad).outcome, "5");
  for (int i = 0; i < 3; ++i) {
    for (Interp* in : {&a, &b}) {
      Completion done = run_program(*in, *program);
      ASSERT_TRUE(done);
      EXPECT_EQ(display_value(*done), expected) << source;
    }
  }
}

TEST(EvalProperties, LiteralsMadeAgainKeepTheirKeys) {
  check_scripts({
      {"var r = []; for (var i = 0; i < 3; i++) r.push({b: i, a: 'v' + i, c: {d: i, b: -i}});"
       " r.map(o => Object.keys(o) + ':' + o.b + o.a + o.c.d + o.c.b + Object.keys(o.c)).join('|')",
       "b,a,c:0v000d,b|b,a,c:1v11-1d,b|b,a,c:2v22-2d,b"},
      {"var r = []; for (var i = 0; i < 3; i++) r.push({a: 1, b: i, a: i * 2}); r.map(o => Object.keys(o) + o.a).join('|')",
       "a,b0|a,b2|a,b4"},
      {"var r = []; for (var i = 0; i < 3; i++) r.push({'2': i, a: 1, 1: 'x', ['k' + i]: i, '0': 'y'});"
       " r.map(o => Object.keys(o).join()).join('|')", "0,1,2,a,k0|0,1,2,a,k1|0,1,2,a,k2"},
      {"var p = {q: 'p'}; var r = []; for (var i = 0; i < 3; i++) r.push({__proto__: p, x: i});"
       " r.map(o => o.q + o.x + Object.keys(o)).join('|')", "p0x|p1x|p2x"},
      {"var r = []; for (var i = 0; i < 3; i++) r.push({f: function () {}, g: class {}, h: () => 1, n: i});"
       " r.map(o => o.f.name + o.g.name + o.h.name + o.n).join('|')", "fgh0|fgh1|fgh2"},
      {"function mk(i) { return {inner: i, twice: {inner: i * 2}}; }"
       " var r = []; for (var i = 0; i < 4; i++) r.push({a: mk(i), b: mk(i + 1).twice, c: i});"
       " r.map(o => Object.keys(o) + o.a.inner + o.b.inner + o.c + Object.keys(o.a)).join('|')",
       "a,b,c020inner,twice|a,b,c141inner,twice|a,b,c262inner,twice|a,b,c383inner,twice"},
      {"var r = []; for (var i = 0; i < 3; i++) r.push({a1: 1, a2: 2, a3: 3, a4: 4, a5: 5, a6: 6, a7: 7, a8: 8, a9: i});"
       " r.map(o => Object.keys(o).length + ':' + o.a9 + o.a1).join('|')", "9:01|9:11|9:21"},
  });
  expect_one_tree_on_two_interpreters("var o = {y: 2, x: 1}; Object.keys(o).join() + o.x + o.y",
                                      "var pad = {p1: 1, p2: 2, x: 5, q: 4, y: 3}; pad.x", "y,x12");
}

// The nodes of a program run after another on the same interpreter may sit
// where the earlier program's nodes were, and one tree may run on two
// interpreters that gave its keys other ids: every named read and write
// still finds its own key. So does a member node made while the script runs
// (a generator's body rewritten around its yields).
TEST(EvalProperties, NamedAccessesFindTheirKeyAcrossProgramsAndInterpreters) {
  Interp interp = new_interpreter();
  const char* names[] = {"alpha", "beta", "gamma", "delta"};
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 4; ++k) {
      std::string n = names[k];
      std::string src = "var o = {alpha: 1, beta: 2, gamma: 3, delta: 4}; o." + n + " = o." + n + " * 10; o." + n;
      EXPECT_EQ(test::run_script_in(interp, src).outcome, std::to_string((k + 1) * 10)) << src;
      std::string gen = "var o = {alpha: 1, beta: 2, gamma: 3, delta: 4}; function* g() { var r = (yield 0)." + n +
                        "; r += (yield 1)." + n + "; return r; } var it = g(); it.next(); it.next(o); it.next(o).value";
      EXPECT_EQ(test::run_script_in(interp, gen).outcome, std::to_string((k + 1) * 2)) << gen;
    }
  }
  expect_one_tree_on_two_interpreters("var o = {x: 1, y: 2}; o.y = o.x + o.y; o.y",
                                      "var pad = {p1: 1, p2: 2, y: 3, q: 4, x: 5}; pad.x", "3");
}

TEST(EvalCeilings, SortChargesEveryComparison) {
  // Building the array takes about 13,000 steps. A native comparator does
  // not charge its calls, so the sort charges its ~8,000 comparisons itself;
  // a script comparator's calls charge their own step (one each: a body
  // that is one return of `x - y` is charged with the call).
  const std::string build = "var a = []; for (var i = 0; i < 1000; i++) a.push(1000 - i); ";
  EXPECT_EQ(run_script(build + "'built'", 14000).outcome, "built");
  EXPECT_EQ(run_script(build + "a.sort(Math.min); 'done'", 14000).outcome, kStepAbort);
  EXPECT_EQ(run_script(build + "a.sort(Math.min); 'done'", 24000).outcome, "done");
  EXPECT_EQ(run_script(build + "a.sort((x, y) => x - y); 'done'", 14000).outcome, kStepAbort);
  EXPECT_EQ(run_script(build + "a.sort((x, y) => x - y); a[0] + ',' + a[999]", 24000).outcome, "1,1000");
}

TEST(EvalCeilings, ChargesStayProportional) {
  // Each loop's steps grow with its trip count, whatever the charge per trip:
  // a loop over plain operands, a global read and write, a call whose body
  // is one return, and the same call with a block body.
  const char* loops[] = {
      "for (var i = 0; i < N; i++) ;",
      "var s = 0; for (var i = 0; i < N; i++) s = s + i;",
      "var f = (p, q) => p - q; for (var i = 0; i < N; i++) f(i, 1);",
      "function g(p) { return p; } for (var i = 0; i < N; i++) g(i);",
      "function h(p) { var q = p; return q; } for (var i = 0; i < N; i++) h(i);",
  };
  for (const char* loop : loops) {
    auto steps = [&](int n) {
      std::string src = "var N = " + std::to_string(n) + "; " + loop;
      ScriptResult r = run_script(src);
      EXPECT_EQ(r.outcome.find("Fatal"), std::string::npos) << src;
      return r.steps;
    };
    uint64_t small = steps(1000), large = steps(2000);
    EXPECT_GE(large - small, 1000u) << loop;  // at least one step per trip
    EXPECT_LE(large - small, 20000u) << loop;
  }
  // Numbers, comparisons and names give the same results on the short paths.
  check_scripts({
      {"var x = 7, y = 2; [x + y, x - y, x * y, x / y, x % y, x < y, x <= y, x > y, x >= y].join()",
       "9,5,14,3.5,1,false,false,true,true"},
      {"var n = NaN; [n < 1, n >= 1, n == n, n != n, 0 === -0, 1 / -0].join()", "false,false,false,true,true,-Infinity"},
      {"var a = -5, b = 33; [a & b, a | b, a ^ b, a << b, a >> b, a >>> b, -7 % 3, 5 % -0].join()",
       "33,-5,-38,-10,-3,2147483645,-1,NaN"},
      {"var s = '1'; s++; var t = 'x'; t++; var u = 10n; u++; [s, t, typeof u, u].join()", "2,NaN,bigint,11"},
      {"var o = { valueOf() { return 4; } }; var r = o++; [r, o].join()", "4,5"},
      {"var c = 0; Object.defineProperty(globalThis, 'g', { get() { return ++c; }, set(v) {}, configurable: true });"
       " g++; g += 1; c", "2"},
      {"'use strict'; try { undeclared = 1 } catch (e) { e.name }", "ReferenceError"},
      {"const k = 1; try { k += 1 } catch (e) { e.name }", "TypeError"},
      {"var f; f = function () {}; var h = () => 0; [f.name, h.name].join()", "f,h"},
      {"let z = 1; { z = z + 1; z *= 3; } z", "6"},
  });
}

TEST(EvalCeilings, SyntaxErrorsAreReported) {
  ScriptResult r = run_script("let = ;");
  EXPECT_TRUE(r.outcome.starts_with("SyntaxError: ")) << r.outcome;
  EXPECT_TRUE(r.outcome.ends_with(")")) << r.outcome;
}

TEST(EvalHostile, StringDoublingStopsAtTheLengthLimit) {
  EXPECT_EQ(run_script("var s = 'ab'; for (;;) s += s;").outcome, "Uncaught RangeError: Invalid string length");
  EXPECT_EQ(run_script("var s = 'ab'; for (;;) s = `${s}${s}`;").outcome, "Uncaught RangeError: Invalid string length");
  EXPECT_EQ(run_script("var s = 'ab'; try { for (;;) s += s; } catch (e) { s.length }").outcome, "16777216");
}

TEST(EvalHostile, ManyEnvironmentsAndDeepNesting) {
  EXPECT_EQ(run_script("var n = 0; for (let i = 0; i < 1000000; i++) { let x = i; n = x; } n").outcome, "999999");
  EXPECT_EQ(run_script("var n = 0; for (let i = 0; i < 300000; i++) { try { throw i } catch (e) { n = e } "
                "switch (i) { default: let k = i; } } n")
                .outcome,
            "299999");
  std::string deep;
  for (int i = 0; i < 500; ++i) deep += "(";
  deep += "1";
  for (int i = 0; i < 500; ++i) deep += "+1)";
  EXPECT_EQ(run_script(deep).outcome, "501");
  std::string blocks;
  for (int i = 0; i < 500; ++i) blocks += "{ let a = 1;";
  for (int i = 0; i < 500; ++i) blocks += "}";
  EXPECT_EQ(run_script(blocks + " 7").outcome, "7");
}

TEST(EvalHostile, ConsoleOutputIsBounded) {
  ScriptResult r = run_script("var s = 'ab'; while (s.length < 1000000) s += s; for (;;) console.log(s);");
  EXPECT_EQ(r.outcome,
            "Fatal: console output limit exceeded \u2014 execution aborted (excessive console output)");
  size_t total = 0;
  for (const auto& l : r.console) total += l.size() + 1;
  EXPECT_LE(total, kMaxConsoleBytes);
}

TEST(EvalHostile, ObjectCeiling) {
  auto program = parse_program("for (;;) { ({}); }");
  ASSERT_TRUE(program);
  Interp interp = new_interpreter();
  interp.max_objects = 1000;
  Completion done = run_program(interp, *program);
  ASSERT_FALSE(done);
  EXPECT_EQ(display_outcome(done.error()),
            "Fatal: allocation limit exceeded \u2014 execution aborted (excessive object allocation)");
}

}  // namespace
}  // namespace js
