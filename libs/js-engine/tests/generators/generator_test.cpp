// Generator functions and objects: the states a generator goes through
// under next, return and throw (with and without a yield* on top), the
// statements the stepper takes apart, the mends where the stepper follows
// the evaluator, and the positions it refuses, with their texts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../script_table.hpp"

namespace js::test {
namespace {

// A plain generator and one delegating to a hand-written iterator, with a
// log of what ran. Each case then brings a generator to a state, sends one
// request and reports its result, the next next() and the log.
constexpr const char* kStatePrelude = "const log = []; function show(f) { try { return JSON.stringify(f()); } catch (e) { return 'throw ' + (e instanceof Error ? e.constructor.name + ': ' + e.message : String(e)); } } function* plain() { try { log.push('start'); yield 1; yield 2; } finally { log.push('fin'); } } const inner = { [Symbol.iterator]() { return this; },   next(v) { log.push('next ' + v); return { value: 'i', done: false, extra: 1 }; },   return(v) { log.push('ret ' + v); return { value: 'r' + v, done: true }; },   throw(v) { log.push('thr ' + v); return { value: 't' + v, done: true }; } }; function* star() { try { log.push('start'); const r = yield* inner; log.push('after ' + r); yield 'post'; } finally { log.push('fin'); } } ";

// Outcomes as node 20 gives them.
TEST(Generators, StateTable) {
  // Rows pair a script tail with its expected outcome. Each sets up a state, empties the log, then
  // sends next(7), return(7) or throw(7), so the log holds only what that request and the
  // following next(8) caused. JSON.stringify drops an undefined value, hence {"done":true} for a
  // finished generator. Four next() calls finish plain() but leave star() inside its delegation,
  // because inner.next never reports done. With star() suspended, throw(7) reaches inner.throw,
  // whose done result makes t7 the value of yield*; the body logs after t7 and yields post, and
  // next(8) then runs the finally.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"const g = plain(); log.length = 0; const a = show(() => g.next(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "{\"value\":1,\"done\":false} | {\"value\":2,\"done\":false} | start"},
      {"const g = plain(); log.length = 0; const a = show(() => g.return(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "{\"value\":7,\"done\":true} | {\"done\":true} | "},
      {"const g = plain(); log.length = 0; const a = show(() => g.throw(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "throw 7 | {\"done\":true} | "},
      {"const g = plain(); g.next(); log.length = 0; const a = show(() => g.next(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "{\"value\":2,\"done\":false} | {\"done\":true} | fin"},
      {"const g = plain(); g.next(); log.length = 0; const a = show(() => g.return(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "{\"value\":7,\"done\":true} | {\"done\":true} | fin"},
      {"const g = plain(); g.next(); log.length = 0; const a = show(() => g.throw(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "throw 7 | {\"done\":true} | fin"},
      {"const g = plain(); g.next(); g.next(); g.next(); g.next(); log.length = 0; const a = show(() => g.next(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "{\"done\":true} | {\"done\":true} | "},
      {"const g = plain(); g.next(); g.next(); g.next(); g.next(); log.length = 0; const a = show(() => g.return(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "{\"value\":7,\"done\":true} | {\"done\":true} | "},
      {"const g = plain(); g.next(); g.next(); g.next(); g.next(); log.length = 0; const a = show(() => g.throw(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "throw 7 | {\"done\":true} | "},
      {"let g; function* self() { yield show(() => g.next(7)); } g = self(); [show(() => g.next()), show(() => g.next())].join(' | ')",
       "{\"value\":\"throw TypeError: Generator is already running\",\"done\":false} | {\"done\":true}"},
      {"let g; function* self() { yield show(() => g.return(7)); } g = self(); [show(() => g.next()), show(() => g.next())].join(' | ')",
       "{\"value\":\"throw TypeError: Generator is already running\",\"done\":false} | {\"done\":true}"},
      {"let g; function* self() { yield show(() => g.throw(7)); } g = self(); [show(() => g.next()), show(() => g.next())].join(' | ')",
       "{\"value\":\"throw TypeError: Generator is already running\",\"done\":false} | {\"done\":true}"},
      {"const g = star(); log.length = 0; const a = show(() => g.next(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "{\"value\":\"i\",\"done\":false,\"extra\":1} | {\"value\":\"i\",\"done\":false,\"extra\":1} | start,next undefined,next 8"},
      {"const g = star(); log.length = 0; const a = show(() => g.return(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "{\"value\":7,\"done\":true} | {\"done\":true} | "},
      {"const g = star(); log.length = 0; const a = show(() => g.throw(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "throw 7 | {\"done\":true} | "},
      {"const g = star(); g.next(); log.length = 0; const a = show(() => g.next(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "{\"value\":\"i\",\"done\":false,\"extra\":1} | {\"value\":\"i\",\"done\":false,\"extra\":1} | next 7,next 8"},
      {"const g = star(); g.next(); log.length = 0; const a = show(() => g.return(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "{\"value\":\"r7\",\"done\":true} | {\"done\":true} | ret 7,fin"},
      {"const g = star(); g.next(); log.length = 0; const a = show(() => g.throw(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "{\"value\":\"post\",\"done\":false} | {\"done\":true} | thr 7,after t7,fin"},
      {"const g = star(); g.next(); g.next(); g.next(); g.next(); log.length = 0; const a = show(() => g.next(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "{\"value\":\"i\",\"done\":false,\"extra\":1} | {\"value\":\"i\",\"done\":false,\"extra\":1} | next 7,next 8"},
      {"const g = star(); g.next(); g.next(); g.next(); g.next(); log.length = 0; const a = show(() => g.return(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "{\"value\":\"r7\",\"done\":true} | {\"done\":true} | ret 7,fin"},
      {"const g = star(); g.next(); g.next(); g.next(); g.next(); log.length = 0; const a = show(() => g.throw(7)); [a, show(() => g.next(8)), log.join()].join(' | ')",
       "{\"value\":\"post\",\"done\":false} | {\"done\":true} | thr 7,after t7,fin"},
      {"let g; const loop = { [Symbol.iterator]() { return this; }, next() { return { value: show(() => g.next(7)), done: false }; } }; function* self() { yield* loop; } g = self(); [show(() => g.next()), show(() => g.return())].join(' | ')",
       "{\"value\":\"throw TypeError: Generator is already running\",\"done\":false} | {\"done\":true}"},
      {"let g; const loop = { [Symbol.iterator]() { return this; }, next() { return { value: show(() => g.return(7)), done: false }; } }; function* self() { yield* loop; } g = self(); [show(() => g.next()), show(() => g.return())].join(' | ')",
       "{\"value\":\"throw TypeError: Generator is already running\",\"done\":false} | {\"done\":true}"},
      {"let g; const loop = { [Symbol.iterator]() { return this; }, next() { return { value: show(() => g.throw(7)), done: false }; } }; function* self() { yield* loop; } g = self(); [show(() => g.next()), show(() => g.return())].join(' | ')",
       "{\"value\":\"throw TypeError: Generator is already running\",\"done\":false} | {\"done\":true}"},
  };
  // Every row runs as its own script behind the same prelude, so a tail may declare g, loop or
  // self but must not redeclare log, show, plain, inner or star. The outcome compared is the value
  // of the tail's last expression, the parts joined with a bar; an empty log leaves the trailing
  // bar and space in the expected text.
  for (const auto& [tail, expected] : cases) {
    // The prelude has to come first: its const bindings must be initialised before the tail uses
    // them, and the tail's last expression must stay last in the script to be its value.
    ScriptResult r = run_script(std::string(kStatePrelude) + tail);
    // A non-fatal check, so one wrong row does not hide the rows after it. All rows fail at this
    // same place in the source, and the streamed tail is what tells them apart.
    EXPECT_EQ(r.outcome, expected) << tail;
  }
}

// Covers what surrounds the body: when the call itself does work, which prototype a new generator
// object gets, the shape of the function's own properties, and the method forms (object, static,
// private) that can be generators.
TEST(Generators, CallsAndObjects) {
  // Each entry is a script and the expected text of its final value; adjacent literals join into
  // one script. In the first, calling g(3) logs nothing, so made comes before body 3; the 9 is
  // lost, the 5 becomes x, and the return gives 5 * 2 = 10. Where a script ends in try, the value
  // of whichever block completed is the result: p0 is the message p followed by n, still 0 because
  // the body never ran.
  check_scripts({
      // The body runs at the first next(); its argument is dropped.
      {"let log = []; function* g(a) { log.push('body ' + a); const x = yield 1; log.push('got ' + x); return x * 2; }"
       " const it = g(3); log.push('made'); const r = [it.next(9), it.next(5), it.next()].map(JSON.stringify);"
       " log.concat(r).join(' ')",
       "made body 3 got 5 {\"value\":1,\"done\":false} {\"value\":10,\"done\":true} {\"done\":true}"},
      // Parameter defaults run at the call: a throwing one throws there.
      {"let n = 0; function* g(a = (() => { throw new Error('p'); })()) { n++; } try { g(); } catch (e) { e.message + n }",
       "p0"},
      // The generator's prototype: the function's own "prototype" when an object.
      {"function* g() {} const p = g.prototype; [Object.getPrototypeOf(g()) === p, p.hasOwnProperty('constructor'),"
       " Object.getPrototypeOf(p) === Object.getPrototypeOf(function* () {}).prototype].join()",
       "true,false,true"},
      {"function* g() {} g.prototype = 3; Object.getPrototypeOf(g()) === Object.getPrototypeOf(function* () {}).prototype",
       "true"},
      {"function* g() {} const d = Object.getOwnPropertyDescriptor(g, 'prototype'); [d.writable, d.enumerable, d.configurable,"
       " g.hasOwnProperty('caller'), g.hasOwnProperty('arguments')].join()",
       "true,false,false,false,false"},
      {"function* g() {} try { new g(); } catch (e) { e.constructor.name }", "TypeError"},
      // GeneratorFunction and its prototype.
      {"const GF = Object.getPrototypeOf(function* () {}); const C = GF.constructor; [C.name, C.length,"
       " Object.getPrototypeOf(C) === Function, Object.prototype.toString.call(GF), GF.prototype[Symbol.toStringTag],"
       " Object.getOwnPropertyDescriptor(C, 'prototype').writable].join()",
       "GeneratorFunction,1,true,[object GeneratorFunction],Generator,false"},
      {"try { Object.getPrototypeOf(function* () {}).constructor('yield 1'); } catch (e) { e.message }",
       "dynamic code generation (eval / Function) is denied by the security policy (C2)"},
      {"const o = { *m() { yield this.k; }, k: 4 }; class C { static *s() { yield 5; } *#p() { yield 6; } q() { return this.#p().next().value; } }"
       " [o.m().next().value, C.s().next().value, new C().q(), o.m.name, C.s.name].join()",
       "4,5,6,m,s"},
      {"const g = function* () {}; let { h = function* () {} } = {}; [g.name, h.name].join()", "g,h"},
      {"function* g() {} const it = g(); [it[Symbol.iterator]() === it, Object.prototype.toString.call(it)].join()",
       "true,[object Generator]"},
      {"const proto = Object.getPrototypeOf(function* () {}).prototype; [proto.next.length, proto.return.length,"
       " proto.throw.length].join()",
       "1,1,1"},
      {"try { Object.getPrototypeOf(function* () {}).prototype.next.call({}); } catch (e) { e.message }",
       "Generator.prototype method called on incompatible receiver"},
      // Private names resolve in the generator's own class on every resumption.
      {"class C { #x = 1; *g() { yield this.#x; yield this.#x + 1; } } const it = new C().g(); [it.next().value, it.next().value].join()",
       "1,2"},
  });
}

// Puts a yield inside each of many statement and expression forms and checks that the body resumes
// at the right place with the right pending state: a return waiting on a finally, a matched switch
// clause, an open inner iterator, or operands already evaluated.
TEST(Generators, Statements) {
  // Some results worth tracing. In the switch, g(9) matches no case, starts at default in the
  // middle and falls into case 3, giving d,c,end. With return(9) the finally yields 2 first, and
  // the pending 9 is delivered by the following next(). Each continue outer leaves the inner
  // for-of early and so calls its return(), which makes closed 2. In x + (yield 0) the left
  // operand is read before suspending, so the answer is 1 + 5 = 6 although x is 100 by then. The
  // last case sums 0 to 999, which is 499500.
  check_scripts({
      {"function* g() { const r = yield* [1, 2]; return r; } JSON.stringify([...g()]) + g().next().value", "[1,2]1"},
      {"function* inner() { yield 1; return 'done'; } function* g() { return yield* inner(); } const it = g();"
       " [it.next().value, it.next().value].join()",
       "1,done"},
      {"function* g() { try { yield 1; } finally { yield 2; } } const it = g(); it.next();"
       " JSON.stringify([it.return(9), it.next(), it.next()])",
       "[{\"value\":2,\"done\":false},{\"value\":9,\"done\":true},{\"done\":true}]"},
      {"function* g() { try { yield 1; } finally { return 3; } } const it = g(); it.next(); JSON.stringify(it.return(9))",
       "{\"value\":3,\"done\":true}"},
      {"function* g() { try { yield f(); } catch (e) { yield 'caught ' + e; } } function f() { throw 1; } [...g()].join()",
       "caught 1"},
      {"function* g(v) { switch (v) { case 1: yield 'a'; case 2: yield 'b'; break; default: yield 'd'; case 3: yield 'c'; } yield 'end'; }"
       " [[...g(1)], [...g(2)], [...g(3)], [...g(9)]].join(' ')",
       "a,b,end b,end c,end d,c,end"},
      {"function* g() { outer: for (const x of [1, 2]) { for (const y of it(x)) { yield y; continue outer; } } } let closed = 0;"
       " function it(x) { return { [Symbol.iterator]() { return this; }, next() { return { value: x * 10, done: false }; },"
       " return() { closed++; return {}; } }; } [...g()].join() + ' closed ' + closed",
       "10,20 closed 2"},
      {"function* g() { L: { yield 1; break L; } yield 2; } [...g()].join()", "1,2"},
      {"function* g() { let i = 0; while ((yield i) < 3) i++; } const it = g(); JSON.stringify([it.next(), it.next(1), it.next(5)])",
       "[{\"value\":0,\"done\":false},{\"value\":1,\"done\":false},{\"done\":true}]"},
      {"function* g() { do { yield 1; } while (false); } [...g()].join()", "1"},
      {"function* g() { for (const k in 'ab') yield k; function f() {} for (const k in f) yield k; } [...g()].join()", "0,1"},
      {"function* g() { const o = { a: yield 1, [yield 2]: 3, ...(yield 4) }; return o; } const it = g(); it.next(); it.next('A');"
       " it.next('k'); JSON.stringify(it.next({ z: 1 }).value)",
       "{\"a\":\"A\",\"k\":3,\"z\":1}"},
      {"function* g(a) { return a && (yield 'y'); } JSON.stringify([[...g(0)], g(1).next()])", "[[],{\"value\":\"y\",\"done\":false}]"},
      {"function* g(a) { return a ?? (yield 'y'); } JSON.stringify([g(0).next(), g(null).next()])",
       "[{\"value\":0,\"done\":true},{\"value\":\"y\",\"done\":false}]"},
      {"function* g() { return [yield 1, , yield 2]; } const it = g(); it.next(); it.next('x'); JSON.stringify(it.next('y').value)",
       "[\"x\",null,\"y\"]"},
      {"let x = 1; function* g() { return x + (yield 0); } const it = g(); it.next(); x = 100; it.next(5).value", "6"},
      {"function f(a, b) { return a + b; } let f2 = f; function* g() { return f2('a', yield 1); } const it = g(); it.next();"
       " f2 = null; it.next('b').value",
       "ab"},
      // Every statement of a loop body without yield runs whole.
      {"function* g() { let s = 0; for (let i = 0; i < 1000; i++) { s += i; } yield s; } g().next().value", "499500"},
  });
}

// Where the stepper follows the evaluator rather than a literal reading of
// the frames: the same loop behaves the same with a yield inside.
TEST(Generators, SameAsOutside) {
  // What each value rules out: [0,1] needs a fresh i per iteration, since a shared one would give
  // [2,2]. mk() replaces its own next during the first call, so 1,2,3 appears only if the method
  // is read once when iteration starts. The compound assignments keep the old left value across
  // the suspension: 1 + 5 = 6 and 1 * 5 = 5, not 105 or 500. A null o or undefined f
  // short-circuits before the argument, so the first next() is already done. In a,b,resume,aB the
  // declarator for a is not evaluated again on resumption.
  check_scripts({
      {"function* g() { const fs = []; for (let i = 0; i < 2; i++) { fs.push(() => i); yield; } return fs.map(f => f()); }"
       " const it = g(); it.next(); it.next(); JSON.stringify(it.next().value)",
       "[0,1]"},
      {"function* g() { const o = { a: 1, b: 2 }; for (const k in o) { delete o.b; yield k; } } JSON.stringify([...g()])", "[\"a\"]"},
      {"function f() {} f.x = 1; function* g() { for (const k in f) yield k; } JSON.stringify([...g()])", "[\"x\"]"},
      {"function* g() { let x = [1]; { for (let x of x) yield x; } } try { [...g()]; } catch (e) { e.constructor.name }",
       "ReferenceError"},
      {"const mk = () => ({ i: 0, [Symbol.iterator]() { return this; }, next() { this.i++; if (this.i > 3) return { done: true };"
       " this.next = () => ({ done: true }); return { value: this.i, done: false }; } });"
       " function* a() { for (const x of mk()) yield x; } function* b() { yield* mk(); } JSON.stringify([...a()]) + JSON.stringify([...b()])",
       "[1,2,3][1,2,3]"},
      {"const res = { value: 1, done: false, extra: 42 }; const inner = { [Symbol.iterator]() { return this; }, next() { return res; } };"
       " function* g() { yield* inner; } const r = g().next(); [r === res, r.extra].join()",
       "true,42"},
      {"let x = 1; function* g() { x += yield 0; return x; } const it = g(); it.next(); x = 100; it.next(5).value", "6"},
      {"let x = { p: 1 }; function* g() { x.p *= yield 0; return x.p; } const it = g(); it.next(); x.p = 100; it.next(5).value", "5"},
      {"function* g(o) { return o?.m(yield 1); } JSON.stringify(g(null).next())", "{\"done\":true}"},
      {"function* g(f) { return f?.(yield 1); } JSON.stringify([g(undefined).next(), g(x => x).next()])",
       "[{\"done\":true},{\"value\":1,\"done\":false}]"},
      {"const log = []; const f = (s) => (log.push(s), s); function* g() { let a = f('a'), b = yield f('b'); log.push(a + b); }"
       " const it = g(); it.next(); log.push('resume'); it.next('B'); log.join()",
       "a,b,resume,aB"},
      // A resource whose declaration was rewritten is disposed with its block.
      {"const log = []; const res = (n) => ({ [Symbol.dispose]() { log.push('dispose ' + n); } });"
       " function* g() { { using r = res(yield 1); log.push('body'); } log.push('after'); }"
       " const it = g(); it.next(); it.next('x'); log.join()",
       "body,dispose x,after"},
      {"const log = []; const res = (n) => ({ [Symbol.dispose]() { log.push('dispose ' + n); } });"
       " function* g() { using a = yield 1; log.push('body'); } const it = g(); it.next(); it.next(res('a')); log.join()",
       "body,dispose a"},
  });
}

// The positions the stepper refuses: SyntaxErrors with these texts, which
// the generator's own try statements do not catch.
TEST(Generators, Refusals) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"x ||= yield 1;", "yield in the right-hand side of a logical assignment is not yet supported (a later increment)"},
      {"x &&= yield 1;", "yield in the right-hand side of a logical assignment is not yet supported (a later increment)"},
      {"x ?\?= yield 1;", "yield in the right-hand side of a logical assignment is not yet supported (a later increment)"},
      {"String.raw`${yield 1}`;", "yield in this expression position is not yet supported"},
      {"#p in (yield o);", "yield in this expression position is not yet supported"},
      {"o?.p.m?.(yield 1);", "yield in this expression position is not yet supported"},
      {"do {} while (yield 1);", "yield in this statement position is not yet supported (a later increment)"},
      {"for (; yield 1;) {}", "yield in this statement position is not yet supported (a later increment)"},
      {"for (;; yield 1) {}", "yield in this statement position is not yet supported (a later increment)"},
      {"for (let i = yield; i < 1; i++) {}", "yield in this statement position is not yet supported (a later increment)"},
      {"with (o) { yield 1; }", "yield in this statement position is not yet supported (a later increment)"},
      {"switch (o) { case yield 1: }", "yield in a `switch` case test is not yet supported (a later increment)"},
      {"switch (yield o) { case yield 1: }", "yield in a `switch` case test is not yet supported (a later increment)"},
      {"L: switch (yield o) { case yield 1: }", "yield in a `switch` discriminant is not yet supported (a later increment)"},
      {"L: switch (o) { case yield 1: }", "yield in a `switch` case test is not yet supported (a later increment)"},
      {"L: while (yield 1) {}", "yield in a loop test is not yet supported (a later increment)"},
      {"L: for (const k in yield o) {}", "yield in a `for\u2026in` object is not yet supported (a later increment)"},
      {"L: for (const v of yield o) {}", "yield in a `for\u2026of` iterable is not yet supported (a later increment)"},
  };
  // Wraps each statement in a generator, calls next() once and compares the error text. One call
  // is enough because the refusal has to come before any yield hands control back; a normal return
  // from next() would produce none and fail the row.
  for (const auto& [stmt, message] : cases) {
    // A private name needs its class; `with` needs sloppy code.
    bool in_class = std::string_view(stmt).find('#') != std::string_view::npos;
    // The statement sits in a try block inside the body so that a refusal thrown as an ordinary
    // exception there would be caught and set inside to caught. The parameter o is the object the
    // with, switch, in and for rows refer to; the script passes an empty object for it.
    std::string gen = std::string("function* (o) { try { ") + stmt + " } catch (e) { inside = 'caught'; } }";
    // Both shapes expose the generator as K.g, so the call after them is the same. The variables x
    // and inside are declared outside the generator: x is the target of the logical assignments,
    // and inside must be readable after next() has thrown. The outer try surrounds only the call,
    // which means the script as a whole has to parse and the SyntaxError has to arise at run time;
    // an error while parsing the script could not be caught by its own code.
    std::string src = std::string("let x, inside = 'no'; ") +
                      (in_class ? "class K { #p; static g = " + gen + "; }" : "const K = { g: " + gen + " };") +
                      " try { K.g({}).next(); 'none'; } catch (e) { e.constructor.name + ': ' + e.message + ' / ' + inside }";
    // No step ceiling is given here, unlike the endless loop in the Ceilings test: each script
    // makes a single next() call that is expected to throw, so it has nothing to loop on.
    ScriptResult r = run_script(src);
    // The comparison checks three things at once: the error's constructor name, its full message,
    // and through the ending / no that the catch inside the generator did not run.
    EXPECT_EQ(r.outcome, std::string("SyntaxError: ") + message + " / no") << stmt;
  }
}

// Yield in the positions taken apart into steps: class heritage and
// computed keys, optional chains, destructuring (expected values from node 20).
TEST(Generators, YieldPositions) {
  // drive(g, sends): the yielded values, then the generator's return value.
#define DRIVE                                                                                             \
  "function drive(it, sends) { const ys = []; let r, n = 0; while (!(r = it.next(sends[n++])).done) " \
  "ys.push(String(r.value)); ys.push('=' + String(r.value)); return ys.join(' '); } "
  // The first entry of sends goes to the first next(), where it is dropped, so the lists begin
  // with a placeholder 0. In the class case h receives Object as the heritage, k receives m as a
  // method name and s receives t as a static field name, giving =m,1,true. In the pattern case the
  // undefined first element triggers the default yield, the hole skips 1, and the rest takes 2 and
  // 3. A yield of never would show up in the output if a short-circuited chain still evaluated its
  // argument or key. In the last case a close that returns null fails as well, because the result
  // must be an object, hence TypeError.
  check_scripts({
      {DRIVE "function* g() { class C extends (yield 'h') { [yield 'k']() { return 'm'; } static [yield 's'] = 1; }"
                " return [new C().m(), C.t, Object.getPrototypeOf(C) === Object].join(); } drive(g(), [0, Object, 'm', 't'])",
       "h k s =m,1,true"},
      {DRIVE "const o = { get m() { log.push('get'); return function (v) { return [this === o, v].join(); }; } }; const log = [];"
             " function* g() { return [o.m?.(yield 'm'), o.n?.(yield 'never')].join() + ' ' + log.join(); } drive(g(), [0, 'M'])",
       "m =true,M, get"},
      {DRIVE "function* g(o) { return [o?.a[yield 'k'], undefined?.a[yield 'never']].join(); }"
                " drive(g({ a: { x: 'X' } }), [0, 'x'])",
       "k =X,"},
      {DRIVE "function* g() { let a, b, r; [a = yield 'a', , ...r] = [undefined, 1, 2, 3]; ({ [yield 'k']: b = yield 'b' } = {});"
                " var [v = yield 'v'] = []; return [a, r.join('+'), b, v].join(); } drive(g(), [0, 'A', 'x', 'B', 'V'])",
       "a k b v =A,2+3,B,V"},
      {DRIVE "function* g() { const out = []; for ([out[out.length] = yield 'f'] of [[], [1]]); for (let { x = yield 'l' } of [{}]) out.push(x);"
                " return out.join(); } drive(g(), [0, 'F', 'L'])",
       "f l =F,1,L"},
      {DRIVE "function* g() { try { throw {}; } catch ({ e = yield 'e' }) { return e; } } drive(g(), [0, 'E'])", "e =E"},
      // A pattern's iterator is closed when the generator is returned or
      // thrown into while suspended inside it; a failing close wins over a return.
      {"const log = []; const it = (ret) => ({ [Symbol.iterator]() { return { next() { return { done: false }; },"
       " return() { log.push('close'); return ret(); } }; } });"
       " function* g(r) { let a; [a = yield] = it(r); } let x = g(() => ({})); x.next(); log.push(x.return(5).value);"
       " x = g(() => ({})); x.next(); try { x.throw('T'); } catch (e) { log.push(e); }"
       " x = g(() => { throw 'R'; }); x.next(); try { x.return(1); } catch (e) { log.push(e); }"
       " x = g(() => null); x.next(); try { x.return(1); } catch (e) { log.push(e.constructor.name); } log.join()",
       "close,5,close,T,close,R,close,TypeError"},
  });
#undef DRIVE
}

// Ceilings: an endless generator ends at the step ceiling; a deep yield*
// chain at the call depth.
TEST(Generators, Ceilings) {
  // Neither the generator nor the for-of loop has an end of its own, so the limit of 200000 passed
  // here is what stops the script. Without a ceiling this test would hang rather than fail.
  ScriptResult endless = run_script("function* g() { for (;;) yield 1; } for (const x of g()) {}", 200000);
  // Searches for the phrase only, so the test does not depend on the rest of the outcome text; the
  // full outcome is printed when the phrase is absent.
  EXPECT_NE(endless.outcome.find("step limit exceeded"), std::string::npos) << endless.outcome;
  // The recursion error is an ordinary exception that the script catches and reads. In the deep
  // case d(450) nests 451 generators, and the finally blocks run innermost first, so the levels
  // divisible by 200 log 0,200,400; that repeats three times, once each for finishing, return and
  // throw. The last case takes 0 to 19999 before 20000 triggers the break: 19999 * 20000 / 2 =
  // 199990000.
  check_scripts({
      {"function* d(n) { yield* d(n + 1); } try { d(0).next(); } catch (e) { e.message }", "Maximum call stack size exceeded"},
      // A delegation as deep as a call chain the depth ceiling allows runs;
      // a throw and a return travel through every level.
      {"const log = []; function* d(n) { try { if (n > 0) return yield* d(n - 1); yield 'b'; return 'done'; }"
       " finally { if (n % 200 === 0) log.push(n); } } let it = d(450); const a = [it.next().value, it.next().value];"
       " it = d(450); it.next(); a.push(it.return('R').value); it = d(450); it.next();"
       " try { it.throw('T'); } catch (e) { a.push(e); } a.concat(log).join()",
       "b,done,R,T,0,200,400,0,200,400,0,200,400"},
      {"function* g() { let i = 0; while (true) { const v = { i }; i++; yield v.i; } } let s = 0;"
       " for (const x of g()) { if (x >= 20000) break; s += x; } s",
       "199990000"},
  });
}

}  // namespace
}  // namespace js::test
