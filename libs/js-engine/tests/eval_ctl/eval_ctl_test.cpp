// Control flow, for-in and for-of, destructuring and `using` declarations:
// script tables of source in, outcome text and console lines out, as the
// gateway's runner reports them. The console lines match node unless a case
// says otherwise.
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
using test::ConsoleLines;
using test::run_script;
using test::ScriptCase;
using test::ScriptResult;

// AbortsPassThrough compares a run's whole outcome with this text, so the dash and the wording
// must match the engine's report exactly. It has no "Uncaught" prefix, unlike the outcomes of
// thrown values, because running out of steps is not a JavaScript exception that a script can
// catch.
const std::string kStepAbort =
    "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)";

// Labeled break and continue, label sets of nested labels, labels on blocks and switch.
TEST(EvalControl, Labels) {
  // A labeled jump has to leave the loops and blocks between it and its label. In the first row i
  // = 0 and i = 1 push "00" and "10" and then hit `continue a` at j == 1, while i == 2 hits `break
  // a` before its push. With `a: b:` both labels belong to the same loop, so `continue a` starts
  // the next round although b stands between. In the switch row `break l` leaves the endless inner
  // loop and the switch together, so case 2 adds no "z". The outcome is "undefined" because the
  // last statement is a console.log call.
  check_scripts({
      {R"js(var out = []; a: for (var i = 0; i < 3; i++) { for (var j = 0; j < 3; j++) { if (j == 1) continue a; if (i == 2) break a; out.push('' + i + j); } } console.log(out.join());)js",
       "undefined",
       {"00,10"}},
      {R"js(var n = 0; a: b: while (true) { n++; if (n < 3) continue a; break b; } console.log(n);)js",
       "undefined",
       {"3"}},
      {R"js(var s = ''; outer: { s += 'a'; inner: { s += 'b'; break outer; } s += 'c'; } console.log(s);)js",
       "undefined",
       {"ab"}},
      {R"js(var s = ''; l: do { s += 'x'; if (s.length > 2) break l; continue l; } while (true); console.log(s);)js",
       "undefined",
       {"xxx"}},
      {R"js(var s = ''; l: switch (1) { case 1: for (;;) { s += 'y'; break l; } case 2: s += 'z'; } console.log(s);)js",
       "undefined",
       {"y"}},
      {R"js(var s = ''; a: for (var x of [1, 2, 3]) { for (var y in { p: 1, q: 2 }) { if (x == 2) continue a; s += x + y; } } console.log(s);)js",
       "undefined",
       {"1p1q3p3q"}},
  }, ConsoleLines::Always);
}

// break, continue and return through finally blocks, and a finally block that overrides.
TEST(EvalControl, Finally) {
  // The pending return, break, continue or throw is held while the finally block runs, and goes on
  // if that block completes normally. If the block itself jumps, its jump wins: `return 2`
  // replaces `return 1`, and `break l` drops the error 'lost', so f goes on to 'after'. The value
  // of a return is worked out before the finally block, hence "ret,fin". In the loop row the break
  // at k == 1 skips k++, so f returns 1 after printing "f1". The uncaught `throw 1` shows that
  // lines printed on the way out are still reported beside the error.
  check_scripts({
      {R"js(function f() { try { return 1 } finally { console.log('fin') } } console.log(f());)js",
       "undefined",
       {"fin", "1"}},
      {R"js(function f() { try { return 1 } finally { return 2 } } console.log(f());)js",
       "undefined",
       {"2"}},
      {R"js(function f() { for (var k = 0; k < 3; k++) { try { if (k == 1) break; } finally { console.log('f' + k) } } return k } console.log(f());)js",
       "undefined",
       {"f0", "f1", "1"}},
      {R"js(for (var k = 0; k < 2; k++) { try { continue; } finally { console.log('c' + k) } console.log('never'); })js",
       "undefined",
       {"c0", "c1"}},
      {R"js(function f() { l: try { throw new Error('lost') } finally { break l; } return 'after'; } console.log(f());)js",
       "undefined",
       {"after"}},
      {R"js(function f() { try { try { throw 1 } finally { console.log('inner') } } catch (e) { console.log('caught ' + e) } finally { console.log('outer') } } f();)js",
       "undefined",
       {"inner", "caught 1", "outer"}},
      {R"js(try { throw 1 } finally { console.log('runs') })js",
       "Uncaught 1",
       {"runs"}},
      {R"js(var log = []; function f() { try { return log.push('ret') } finally { log.push('fin') } } f(); console.log(log.join());)js",
       "undefined",
       {"ret,fin"}},
  }, ConsoleLines::Always);
}

// The value a script completes with (the run_code result).
TEST(EvalControl, CompletionValues) {
  // Two kinds of statement must be kept apart. A var, an empty statement, an empty block and a
  // function declaration have no value of their own, so an earlier 1 or 9 stays. An if, loop,
  // switch or try that yields nothing gives undefined instead and hides the earlier value. Within
  // a loop the last value produced counts: `i++` yields 0, 1, 2, so the while row gives 2, and the
  // for-of row gives 10, skips 2 by continue, then gives 30. A finally block that completes
  // normally discards its own value, so 12 beats 13.
  check_scripts({
      {R"js(1; var x;)js",
       "1",
       {}},
      {R"js(1; ;)js",
       "1",
       {}},
      {R"js(1; {})js",
       "1",
       {}},
      {R"js(1; if (true) {})js",
       "undefined",
       {}},
      {R"js(if (true) { 5 })js",
       "5",
       {}},
      {R"js(var i = 0; while (i < 3) i++;)js",
       "2",
       {}},
      {R"js(3; do { break; } while (0);)js",
       "undefined",
       {}},
      {R"js(1; for (var k in null) {})js",
       "undefined",
       {}},
      {R"js(1; l: { break l; })js",
       "1",
       {}},
      {R"js(l: { 7; break l; })js",
       "7",
       {}},
      {R"js(a: b: while (true) { 8; break a; })js",
       "8",
       {}},
      {R"js(switch (1) { case 1: 9; case 2: 10; break; case 3: 11 })js",
       "10",
       {}},
      {R"js(2; switch (5) { case 1: 3 })js",
       "undefined",
       {}},
      {R"js(try { 12 } finally { 13 })js",
       "12",
       {}},
      {R"js(try { throw 1 } catch (e) { e })js",
       "1",
       {}},
      {R"js(4; try {} finally {})js",
       "undefined",
       {}},
      {R"js(for (var v of [1, 2, 3]) { if (v == 2) continue; v * 10; })js",
       "30",
       {}},
      {R"js(for (var k in { a: 1, b: 2 }) k;)js",
       "b",
       {}},
      {R"js(5; while (false) 6;)js",
       "undefined",
       {}},
      {R"js(9; function f() {})js",
       "9",
       {}},
  }, ConsoleLines::Always);
}

// Fall-through, the default clause anywhere, strict matching and clause scopes.
TEST(EvalControl, Switch) {
  // Case expressions run in order until one matches, so f(2) is not called although 'two' is
  // printed by fall-through. The default clause is taken once no case has matched, wherever it
  // stands: 4 passes over a default in the middle and enters `case 4`, while 3 enters the leading
  // default and falls into `case 4`. All clauses share one scope, so `let a` in the skipped clause
  // still shadows outer names and stays uninitialized, which makes reading it in case 2 a
  // ReferenceError.
  check_scripts({
      {R"js(function f(x) { console.log('f' + x); return x; } switch (1) { case f(0): console.log('zero'); case f(1): console.log('one'); case f(2): console.log('two'); })js",
       "undefined",
       {"f0", "f1", "one", "two"}},
      {R"js(switch (3) { default: console.log('def'); case 4: console.log('four') })js",
       "undefined",
       {"def", "four"}},
      {R"js(switch (4) { case 1: console.log('one'); default: console.log('def'); case 4: console.log('four'); break; case 5: console.log('five') })js",
       "undefined",
       {"four"}},
      {R"js(switch ('1') { case 1: console.log('number'); break; default: console.log('strict') })js",
       "undefined",
       {"strict"}},
      {R"js(switch (2) { case 1: let a = 'one'; case 2: try { a } catch (e) { console.log(e.constructor === ReferenceError) } })js",
       "undefined",
       {"true"}},
      {R"js(switch (1) { case 1: function g() { return 'g' } console.log(g()) })js",
       "undefined",
       {"g"}},
  }, ConsoleLines::Always);
}

// Key order, deletion and addition during the loop, prototypes, shadowing and proxies.
TEST(EvalControl, ForIn) {
  // Integer keys come first in ascending order, then strings in insertion order, and own keys come
  // before inherited ones. A key deleted before its turn is skipped, and the key added in the loop
  // is not visited. The function's own `name` is not enumerable but still shadows the enumerable
  // one on Object.prototype, so "shown" is the sole key listed. That row changes Object.prototype,
  // and later rows expect no "shown", so rows must not share globals. `let x in x` fails because
  // the new x is already in scope, uninitialized, when the right side is evaluated.
  check_scripts({
      {R"js(var ks = []; for (var k in { b: 1, a: 2, 1: 3, 0: 4 }) ks.push(k); console.log(ks.join());)js",
       "undefined",
       {"0,1,b,a"}},
      {R"js(var o = { a: 1, b: 2, c: 3 }, ks = []; for (var k in o) { delete o.b; ks.push(k) } console.log(ks.join());)js",
       "undefined",
       {"a,c"}},
      {R"js(var o = { a: 1 }, ks = []; for (var k in o) { o.z = 1; ks.push(k) } console.log(ks.join());)js",
       "undefined",
       {"a"}},
      {R"js(function P() { this.z = 3 } P.prototype.x = 1; P.prototype.y = 2; var o = new P(); var ks = []; for (var k in o) ks.push(k); console.log(ks.join());)js",
       "undefined",
       {"z,x,y"}},
      {R"js(Object.prototype.name = 'hidden'; Object.prototype.shown = 1; var ks = []; for (var k in function () {}) ks.push(k); console.log(ks.join());)js",
       "undefined",
       {"shown"}},
      {R"js(var p = new Proxy({ a: 1, b: 2 }, { ownKeys() { return ['a', 'b'] }, getOwnPropertyDescriptor(t, k) { return { value: 1, enumerable: k == 'b', configurable: true } } }); var ks = []; for (var k in p) ks.push(k); console.log(ks.join());)js",
       "undefined",
       {"b"}},
      {R"js(var ks = []; for (var k in 'ab') ks.push(k); for (var k in 5) ks.push(k); for (var k in undefined) ks.push(k); console.log(ks.join());)js",
       "undefined",
       {"0,1"}},
      {R"js(var ks = []; for (var k in [7, , 9]) ks.push(k); console.log(ks.join());)js",
       "undefined",
       {"0,2"}},
      {R"js(var ks = []; for (let k in { a: 1, b: 2 }) ks.push(() => k); console.log(ks.map(f => f()).join());)js",
       "undefined",
       {"a,b"}},
      {R"js(var o = {}; for (o.k in { p: 1 }); console.log(o.k);)js",
       "undefined",
       {"p"}},
      {R"js(try { for (let x in x) {} } catch (e) { console.log(e.constructor === ReferenceError) })js",
       "undefined",
       {"true"}},
  }, ConsoleLines::Always);
}

// Binding and assignment patterns: defaults, holes, rest, nesting and errors.
TEST(EvalControl, Destructuring) {
  // A default applies to undefined and to missing elements, not to null or 0, and is evaluated
  // when needed: d() runs for [undefined] but not for [0], so calls stays 1. The swap works
  // because the right-hand array is built before either target is written. Array patterns walk a
  // string by code points, so the rest of 'x😀y' has 2 elements, whereas an object rest copies the
  // string's index keys. An object rest leaves out the keys already named, computed and symbol
  // keys included, and reads the others afterwards: getter b runs before getter a.
  check_scripts({
      {R"js(let [a, , c = 9, ...rest] = [1, 2, undefined, 4, 5]; console.log(a, c, rest.length, rest[0], rest[1]);)js",
       "undefined",
       {"1 9 2 4 5"}},
      {R"js(let [x = 1, y = 2] = [null]; console.log(x, y);)js",
       "undefined",
       {"null 2"}},
      {R"js(var calls = 0; function d() { calls++; return 5 } let [p = d()] = [undefined]; let [q = d()] = [0]; console.log(p, q, calls);)js",
       "undefined",
       {"5 0 1"}},
      {R"js(const { a, b: { c = 3 } = {}, ...others } = { a: 1, d: 4, e: 5 }; console.log(a, c, others.d, others.e, 'a' in others);)js",
       "undefined",
       {"1 3 4 5 false"}},
      {R"js(let { f = function () {}, g = () => 1 } = {}; console.log(f.name, g.name);)js",
       "undefined",
       {"f g"}},
      {R"js(let [[n1, n2], { m }] = [[1, 2], { m: 3 }]; console.log(n1 + n2 + m);)js",
       "undefined",
       {"6"}},
      {R"js(let { length } = 'abc'; const { ...s } = 'ab'; console.log(length, s[0], s[1]);)js",
       "undefined",
       {"3 a b"}},
      {R"js(try { let { a } = null } catch (e) { console.log(e.constructor === TypeError) })js",
       "undefined",
       {"true"}},
      {R"js(try { let [a] = {} } catch (e) { console.log(e.constructor === TypeError) })js",
       "undefined",
       {"true"}},
      {R"js(var a, b; [a, b] = [1, 2]; [a, b] = [b, a]; console.log(a, b);)js",
       "undefined",
       {"2 1"}},
      {R"js(var o = {}; ({ x: o.x, y: o['y'] = 'dy', ...o.rest } = { x: 1, z: 2 }); console.log(o.x, o.y, o.rest.z);)js",
       "undefined",
       {"1 dy 2"}},
      {R"js(var a, r; [a, ...r] = 'x😀y'; console.log(a, r.length, r[0]);)js",
       "undefined",
       {"x 2 😀"}},
      {R"js(var h = [, 'hole']; let [u, w] = h; console.log(u, w);)js",
       "undefined",
       {"undefined hole"}},
      {R"js(try { throw { code: 7, info: [8] } } catch ({ code, info: [i] }) { console.log(code, i) })js",
       "undefined",
       {"7 8"}},
      {R"js(var s = Symbol.iterator; let { [s]: v, ...r } = { [s]: 1, t: 2, [Symbol.toStringTag]: 3 }; console.log(v, r.t, r[Symbol.toStringTag]);)js",
       "undefined",
       {"1 2 3"}},
      {R"js(var log = []; var o = { get a() { log.push('a'); return 1 }, get b() { log.push('b'); return 2 } }; let { b, ...r } = o; console.log(log.join(), r.a);)js",
       "undefined",
       {"b,a 1"}},
  }, ConsoleLines::Always);
}

// for-of and array patterns close their iterator on every early exit.
TEST(EvalControl, IteratorClosing) {
  // The iterator from mk yields 0 to 4 and reports done on its sixth next(), so six n's mean it
  // ran dry, and an exhausted iterator is not closed. A break at value 1 gives "nnr", and `[p, q]`
  // stops after two values and closes as well. If the body threw, its error beats whatever
  // return() does; after a break, an error from return() or a non-object result surfaces. An
  // iterator whose next() throws counts as finished, so return() is not called. Once done is true,
  // its value is not read and next() is not called again, even for a following rest element.
  check_scripts({
      {R"js(function mk(log) { var i = 0; return { [Symbol.iterator]() { return this }, next() { log.push('n'); return { value: i++, done: i > 5 } }, return() { log.push('r'); return {} } } }
var log = []; for (var v of mk(log)) { if (v == 1) break; } console.log(log.join(''));
log = []; (function () { for (var v of mk(log)) return v })(); console.log(log.join(''));
log = []; try { for (var v of mk(log)) throw 'x' } catch (e) { log.push(e) } console.log(log.join(''));
log = []; outer: for (var a of [1, 2]) { for (var v of mk(log)) continue outer; } console.log(log.join(''));
log = []; for (var v of mk(log)) {} console.log(log.join(''));
log = []; var [p, q] = mk(log); console.log(log.join(''), p, q);
log = []; var [...all] = mk(log); console.log(log.join(''), all.length);
log = []; try { for (var { x } of mk(log)) { } } catch (e) { log.push('E') } console.log(log.join(''));)js",
       "undefined",
       {"nnr", "nr", "nrx", "nrnr", "nnnnnn", "nnr 0 1", "nnnnnn 5", "nnnnnn"}},
      {R"js(var it = { [Symbol.iterator]() { return this }, next() { return { value: 1, done: false } }, return() { throw new Error('from return') } };
try { for (var v of it) throw new Error('from body') } catch (e) { console.log(e.message) }
try { for (var v of it) break } catch (e) { console.log(e.message) })js",
       "undefined",
       {"from body", "from return"}},
      {R"js(var it = { [Symbol.iterator]() { return this }, next() { return { value: 1, done: false } }, return() { return 1 } };
try { for (var v of it) break } catch (e) { console.log(e.constructor === TypeError) }
try { for (var v of it) throw 'body' } catch (e) { console.log(e) })js",
       "undefined",
       {"true", "body"}},
      {R"js(var n = 0; var it = { [Symbol.iterator]() { return this }, next() { n++; return { done: true, get value() { throw 'read' } } } };
var [a, ...r] = it; console.log(n, a, r.length);)js",
       "undefined",
       {"1 undefined 0"}},
      {R"js(var it = { [Symbol.iterator]() { return this }, next() { return { value: 1, done: false } }, get return() { throw 'getter' } };
try { for (var v of it) throw 'body' } catch (e) { console.log(e) })js",
       "undefined",
       {"body"}},
      {R"js(var it = { [Symbol.iterator]() { return this }, next() { throw 'next' }, return() { console.log('not closed') } };
try { for (var v of it) {} } catch (e) { console.log(e) })js",
       "undefined",
       {"next"}},
      {R"js(var a = [1, 2]; var n = 0; for (var x of a) { n++; if (a.length < 4) a.push(0) } console.log(n);)js",
       "undefined",
       {"4"}},
      {R"js(var fns = []; for (let x of [1, 2, 3]) fns.push(() => x); console.log(fns.map(f => f()).join());)js",
       "undefined",
       {"1,2,3"}},
      {R"js(var n = 0; for (var c of 'a😀b') n++; console.log(n);)js",
       "undefined",
       {"3"}},
  }, ConsoleLines::Always);
}

// using declarations: disposal order and SuppressedError chains.
TEST(EvalControl, Using) {
  // Resources are disposed in reverse order of declaration when their scope ends, after a return
  // value has been computed. Null and undefined are accepted and skipped. Each later failure wraps
  // the earlier one: the body throws E1, b's disposer throws E2 and gives {E2, suppressed E1},
  // then a's throws E3 around that, which prints "E3 E2 E1". A lone failing disposer throws its
  // error unwrapped. A for-of resource is disposed after each round, that of a for(;;) header once
  // after the loop, and that of a switch clause at the end of the whole switch, so "fall" precedes
  // "a".
  check_scripts({
      {R"js(function res(name, log) { return { [Symbol.dispose]() { log.push(name) } } }
var log = []; { using a = res('a', log), b = res('b', log); using c = res('c', log); log.push('body') } console.log(log.join());)js",
       "undefined",
       {"body,c,b,a"}},
      {R"js(var log = []; function f() { using r = { [Symbol.dispose]() { log.push('disposed') } }; log.push('ret'); return 1 } console.log(f(), log.join());)js",
       "undefined",
       {"1 ret,disposed"}},
      {R"js(var log = []; { using x = null, y = undefined; log.push('ok') } console.log(log.join());)js",
       "undefined",
       {"ok"}},
      {R"js(try { { using x = 1; } } catch (e) { console.log(e.constructor === TypeError) })js",
       "undefined",
       {"true"}},
      {R"js(try { { using x = {}; } } catch (e) { console.log(e.constructor === TypeError) })js",
       "undefined",
       {"true"}},
      {R"js(var e1 = new Error('E1'); try { { using r = { [Symbol.dispose]() { throw e1 } }; throw new Error('E0') } } catch (e) { console.log(e.constructor === SuppressedError, e.error === e1, e.suppressed.message) })js",
       "undefined",
       {"true true E0"}},
      {R"js(try { { using a = { [Symbol.dispose]() { throw 'E2' } }, b = { [Symbol.dispose]() { throw 'E1' } }; } } catch (e) { console.log(e instanceof SuppressedError, e.error, e.suppressed) })js",
       "undefined",
       {"true E2 E1"}},
      {R"js(try { { using a = { [Symbol.dispose]() { throw 'E3' } }, b = { [Symbol.dispose]() { throw 'E2' } }; throw 'E1' } } catch (e) { console.log(e.error, e.suppressed.error, e.suppressed.suppressed) })js",
       "undefined",
       {"E3 E2 E1"}},
      {R"js(function f() { using r = { [Symbol.dispose]() { throw 'disposer' } }; return 1 } try { f() } catch (e) { console.log(e) })js",
       "undefined",
       {"disposer"}},
      {R"js(var log = []; for (using r of [{ [Symbol.dispose]() { log.push('r1') } }, { [Symbol.dispose]() { log.push('r2') } }]) log.push('body'); console.log(log.join());)js",
       "undefined",
       {"body,r1,body,r2"}},
      {R"js(var log = []; for (using r = { [Symbol.dispose]() { log.push('loop') } }, i = null; log.length < 2;) log.push('it'); console.log(log.join());)js",
       "undefined",
       {"it,it,loop"}},
      {R"js(var log = []; for (var i = 0; i < 2; i++) { using r = { [Symbol.dispose]() { log.push('d' + i) } }; if (i == 0) continue; break; } console.log(log.join());)js",
       "undefined",
       {"d0,d1"}},
      {R"js(var log = []; switch (1) { case 1: using a = { [Symbol.dispose]() { log.push('a') } }; case 2: log.push('fall'); } console.log(log.join());)js",
       "undefined",
       {"fall,a"}},
  }, ConsoleLines::Always);
}

// Per-iteration let bindings of for(;;) and a computed key converted once.
TEST(EvalControl, Mends) {
  // Each round gets a fresh copy of i, made before the update clause runs. A closure created in
  // the update clause therefore sees the new copy and gives 1,2,3 rather than 0,1,2. The closure
  // made in the initializer holds the first environment, which is not incremented, so f gives 0
  // both times while `() => i` gives 0 and then 1. In the last row two compound assignments
  // convert k twice in all: 1 + 1 is 2, and 2 ** 2 is 4.
  check_scripts({
      {R"js(var fns = []; for (let i = 0; i < 3; i++) fns.push(() => i); console.log(fns.map(f => f()).join());)js",
       "undefined",
       {"0,1,2"}},
      {R"js(var fns = []; for (let i = 0, f = () => i; i < 2; i++) fns.push(f, () => i); console.log(fns.map(f => f()).join());)js",
       "undefined",
       {"0,0,0,1"}},
      {R"js(var fns = []; for (let i = 0; i < 3; fns.push(() => i), i++); console.log(fns.map(f => f()).join());)js",
       "undefined",
       {"1,2,3"}},
      {R"js(var n = 0; var k = { toString() { n++; return 'a' } }; var o = { a: 1 }; o[k] += 1; o[k] **= 2; console.log(n, o.a);)js",
       "undefined",
       {"2 4"}},
  }, ConsoleLines::Always);
}

// A computed key of an assignment target is converted once, when the
// target is first read or written: after a plain assignment's value, before
// a compound one's. A super target takes its base before the key (node
// takes it after, and gives 0 for the last case).
TEST(EvalControl, TargetKeysAreConvertedWhenUsed) {
  // Prelude for the rows below: k logs 'key' whenever it is turned into a property name, so the
  // log shows both how often and at which moment that happens.
  const std::string k = "var log = []; var k = { toString() { log.push('key'); return 'p' } }; ";
  // `(log.push('value'), 1)` marks when the right side is evaluated. A compound assignment must
  // read the old value first, so its key comes before the value, and `o[k]++` converts once
  // although it reads and writes. In the destructuring row the source property is fetched before
  // the target's key is converted. The super row writes through `super[k]` but stores on `this`,
  // which is why this.p is 1.
  std::vector<ScriptCase> cases = {
      {"var o = {}; o[k] = (log.push('value'), 1); log.join() + ':' + o.p", "value,key:1", {}},
      {"var o = { p: 1 }; o[k] += (log.push('value'), 1); log.join() + ':' + o.p", "key,value:2", {}},
      {"var o = { p: 1 }; o[k]++; log.join() + ':' + o.p", "key:2", {}},
      {"var t = {}; ({ a: t[k] } = { get a() { log.push('get'); return 1 } }); log.join() + ':' + t.p", "get,key:1", {}},
      {"class B extends class {} { m() { super[k] = (log.push('value'), 1); return this.p } }"
       " new B().m() + ':' + log.join()",
       "1:value,key", {}},
      {"var o = { p: 1 }; delete o[k] && !('p' in o) && log.join()", "key", {}},
  };
  // The prelude has to be joined to each source, so these rows are run here one at a time. The log
  // is read back through the outcome, and console lines are not compared.
  for (auto& c : cases) {
    std::string source = k + c.source;
    ScriptResult r = run_script(source);
    EXPECT_EQ(r.outcome, c.outcome) << source;
  }
  // Converting the key switches obj's prototype from proto, where p is 1, to proto2, where p is
  // -1. The base was fixed as proto beforehand, so the result is 1 + 1 = 2; a base taken after the
  // conversion would give -1 + 1 = 0. The row builds its own key, so it does not need the prelude.
  check_scripts({
      {"var proto = { p: 1 }, proto2 = { p: -1 }; var obj = { __proto__: proto, m() { return super[key] += 1 } };"
       " var key = { toString() { Object.setPrototypeOf(obj, proto2); return 'p' } }; obj.m()",
       "2", {}},
  }, ConsoleLines::Always);
}

// with: object records in the scope chain.
TEST(EvalControl, With) {
  // Names are looked up on the object first, then outward. In the first row `a = 2` writes o.a,
  // while b is not on o and becomes an outer variable, so the sum is 4. A function found on the
  // object is called with that object as `this`, and a true entry in Symbol.unscopables hides the
  // name, so the outer x is found. An empty `with` yields undefined and does not keep the earlier
  // 1.
  check_scripts({
      {"var o = { a: 1 }; with (o) { a = 2; var b = a; } o.a + b", "4", {}},
      {"var o = { m() { return this === o } }; with (o) m()", "true", {}},
      {"var x = 'outer'; with ({ x: 1, [Symbol.unscopables]: { x: true } }) x", "outer", {}},
      {"with ({}) typeof missing", "undefined", {}},
      {"var o = { p: 1 }; with (o) delete p; 'p' in o", "false", {}},
      {"with (null) {}", "Uncaught TypeError: Cannot convert undefined or null to object", {}},
      {"1; with ({}) {}", "undefined", {}},
  }, ConsoleLines::Always);
}

// An assignment inside `with` writes to the object that held the name when
// the target was evaluated, even when the value's evaluation removed it; a
// name found in an outer record stays bound to that record. (node keeps
// neither: it gives ",2" and "2,0" for the first and the last case.)
TEST(EvalControl, WithKeepsTheTargetsObject) {
  // Each outcome lists o.x and then the outer x, so a write that went to the wrong place shows up
  // as a swapped pair. For `+=` the old 1 is read before the delete, and 1 + 5 = 6 creates o.x
  // again. The increments go 1, 2, 3 and back to 2. In the nested row the inner object has no x,
  // so the target is o; its 0 is falsy, and 9 is stored there even though the property was deleted
  // meanwhile.
  check_scripts({
      {"var x = 0, o = { x: 1 }; with (o) { x = (delete o.x, 2); } [o.x, x].join()", "2,0", {}},
      {"var x = 0, o = { x: 1 }; with (o) { x += (delete o.x, 5); } [o.x, x].join()", "6,0", {}},
      {"var x = 0, o = { x: 1 }; with (o) { x++; ++x; x--; } [o.x, x].join()", "2,0", {}},
      {"var x = 0, o = { x: 3 }; with (o) { x *= (delete o.x, 2); } [o.x, x].join()", "6,0", {}},
      {"var x = 0, o = { x: 0 }, i = { y: 1 }; with (o) with (i) { x ||= (delete o.x, 9); } [o.x, x].join()",
       "9,0", {}},
      {"var x = 0, o = {}; with (o) { x = (o.x = 1, 2); } [o.x, x].join()", "1,2", {}},
  }, ConsoleLines::Always);
}

// A broken ceiling is never replaced: not by a finally block, not by an
// iterator's return method, and disposers are not called.
TEST(EvalControl, AbortsPassThrough) {
  // There is no outcome field because each row must end with kStepAbort.
  struct AbortCase {
    const char* source;
    // Expected console lines. They are empty in all the rows, since a line would mean that script
    // code ran after the limit was hit.
    std::vector<std::string> console;
  };
  // The rows differ in where the endless loop sits: in a try body, a for-of body, return(), the
  // getter of `return`, a block with a `using` resource, and the default of an array pattern. The
  // return() and getter rows matter most: there an error 'body' is already pending and would
  // normally beat a failure while closing, but the abort must replace it and must also pass the
  // catch clause.
  const std::vector<AbortCase> cases = {
      {R"js(try { for (;;) {} } finally { console.log('finally') })js", {}},
      {R"js(var it = { [Symbol.iterator]() { return this }, next() { return { value: 1, done: false } },
               return() { console.log('return'); return {} } };
            for (var v of it) { for (;;) {} })js",
       {}},
      {R"js(var it = { [Symbol.iterator]() { return this }, next() { return { value: 1, done: false } },
               return() { for (;;) {} } };
            try { for (var v of it) throw new Error('body') } catch (e) { console.log('caught') })js",
       {}},
      {R"js(var it = { [Symbol.iterator]() { return this }, next() { return { value: 1, done: false } },
               get return() { for (;;) {} } };
            try { for (var v of it) throw 'body' } catch (e) { console.log('caught') })js",
       {}},
      {R"js({ using r = { [Symbol.dispose]() { console.log('disposed') } }; for (;;) {} })js", {}},
      {R"js(var it = { [Symbol.iterator]() { return this }, next() { return { done: false } },
               return() { console.log('return'); return {} } };
            try { var [a = (function () { for (;;) {} })()] = it } catch (e) { console.log('caught') })js",
       {}},
  };
  for (const auto& c : cases) {
    // The scripts do not end by themselves, so this call returns because the run is cut off.
    ScriptResult r = run_script(c.source, 20000);
    EXPECT_EQ(r.outcome, kStepAbort) << c.source;
    // The outcome alone is not enough: a finally block that logged and then completed normally
    // would pass the abort on with the same text.
    EXPECT_EQ(r.console, c.console) << c.source;
  }
}

// The engine's own messages for iteration and destructuring failures.
TEST(EvalControl, Messages) {
  // The outcome is the full text, "Uncaught" and the error's type included for a throw, or the
  // completion value for the rows that succeed.
  struct MessageCase {
    const char* source;
    const char* outcome;
  };
  // The "not iterable" text names the value's typeof, which is why null is reported as "object".
  // The iterator rows fail one protocol step at a time: the result of Symbol.iterator, next, the
  // result of next, return, and the result of return. The last two use `[a]` because it stops
  // while done is false and so has to close the iterator. In the row with a and b, `var a` is
  // hoisted and already a global property when the loop runs, while `let b` does not become one.
  // In the last row d ends at 1 from a single next() call; a body run would have set it to 10.
  const std::vector<MessageCase> cases = {
      {"for (var x of null) {}", "Uncaught TypeError: object is not iterable"},
      {"for (var x of 5) {}", "Uncaught TypeError: number is not iterable"},
      {"for (var x of {}) {}", "Uncaught TypeError: object is not iterable"},
      {"for (var x of { [Symbol.iterator]() { return 1 } }) {}",
       "Uncaught TypeError: result of Symbol.iterator is not an object"},
      {"for (var x of { [Symbol.iterator]() { return {} } }) {}",
       "Uncaught TypeError: iterator.next is not a function"},
      {"for (var x of { [Symbol.iterator]() { return { next() { return 1 } } } }) {}",
       "Uncaught TypeError: iterator result is not an object"},
      {"var [a] = { [Symbol.iterator]() { return { next() { return { done: false } }, return: 1 } } }",
       "Uncaught TypeError: iterator.return is not a function"},
      {"var it = { [Symbol.iterator]() { return this }, next() { return { done: false } }, return() { return 1 } };"
       " var [a] = it",
       "Uncaught TypeError: iterator return result is not an object"},
      {"let { a } = undefined", "Uncaught TypeError: cannot destructure 'null' or 'undefined'"},
      {"var a; ({ a } = null)", "Uncaught TypeError: cannot destructure 'null' or 'undefined'"},
      {"{ using x = 1; }", "Uncaught TypeError: a disposable resource must be an object"},
      {"{ using x = {}; }", "Uncaught TypeError: value is not disposable: no [Symbol.dispose] method"},
      {"for (let x of x) {}", "Uncaught ReferenceError: Cannot access 'x' before initialization"},
      // A top-level var of a global that exists leaves its value alone.
      {"var NaN; NaN", "NaN"},
      {"var undefined; typeof undefined", "undefined"},
      // A top-level function replaces a configurable global property and
      // becomes enumerable; a fixed one such as NaN refuses it.
      {"function Array() { return 'mine' } var ks = []; for (var k in globalThis) if (k == 'Array') ks.push(k);"
       " ks.join() + Array()",
       "Arraymine"},
      {"function NaN() {}", "Uncaught TypeError: Identifier 'NaN' has already been declared"},
      {"let b; var ks = []; for (var k in globalThis) if (k == 'a' || k == 'b') ks.push(k); var a; ks.join()", "a"},
      // A "done" of "0" is truthy: the loop body never runs.
      {"var d = 0; for (var v of { [Symbol.iterator]() { return this }, next() { d++; return { done: '0' } } }) d = 10; d",
       "1"},
  };
  // The comparison is on exact text, so rewording one of these messages in the engine makes its
  // row fail.
  for (const auto& c : cases) EXPECT_EQ(run_script(c.source).outcome, c.outcome) << c.source;
}

}  // namespace
}  // namespace js
