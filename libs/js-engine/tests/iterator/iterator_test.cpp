// The Iterator family: the constructor and Iterator.from, the prototype's
// accessors, the lazy helpers with their close order and running guard,
// the consuming methods, Iterator.concat and the zip modes.
#include <gtest/gtest.h>

#include "../script_table.hpp"

namespace js::test {
namespace {

// A logging iterator of n values named `name`, inheriting Iterator.prototype.
constexpr const char* kSource =
    "const log = [];"
    "const src = (n, name = 'a') => ({ __proto__: Iterator.prototype, i: 0,"
    "  next() { log.push(name + '.next'); return this.i < n ? { value: this.i++, done: false } : { done: true }; },"
    "  return() { log.push(name + '.return'); return {}; } });";

// The prelude ends in a semicolon, so a body can start with any statement, but it cannot declare
// `log` or `src` again at top level. Each script builds its own `log`. Draining src(n) logs n + 1
// calls of next, because the call that reports done is logged too.
std::string with_source(const char* body) { return std::string(kSource) + body; }

// Each row pairs a script body with the text of its final expression. Rows append log.join() to
// that expression, so one string checks both the result and the exact order of next and return
// calls on the source. Use this rather than check_scripts when a body needs `src` or `log`.
void check_logged(const std::vector<std::pair<const char*, const char*>>& rows) {
  for (const auto& [body, expected] : rows) {
    std::string source = with_source(body);
    ScriptResult r = run_script(source);
    // EXPECT rather than ASSERT lets the later rows run after a mismatch, and the message prints
    // the body without the prelude.
    EXPECT_EQ(r.outcome, expected) << body;
  }
}

// Iterator.from hands back an iterator that already inherits Iterator.prototype, as the string
// iterator does, and wraps other objects. The wrapper reads `next` once, so setting o.next to null
// afterwards changes nothing, and it passes the source's result object through with its extra `v`.
// With no return method on the source, the wrapper's return still answers with a done result.
TEST(Iterator, ConstructorFromAndAccessors) {
  // Assigning constructor or Symbol.toStringTag goes through a setter. It throws when the receiver
  // is Iterator.prototype itself, even in sloppy code, and otherwise defines an ordinary
  // enumerable own property on the receiver.
  check_scripts({
      {"try { Iterator(); } catch (e) { e.message }", "Abstract class Iterator not directly constructable"},
      {"try { new Iterator(); } catch (e) { e.message }", "Abstract class Iterator not directly constructable"},
      {"class C extends Iterator {}; Object.getPrototypeOf(new C()) === C.prototype", "true"},
      {"const s = Iterator.from('ab'); Object.getPrototypeOf(s) === Object.getPrototypeOf(''[Symbol.iterator]())",
       "true"},
      {"try { Iterator.from(5); } catch (e) { e.message }", "value is not an object"},
      {"const o = { next() { return { done: true, v: 1 }; } }; const w = Iterator.from(o);"
       "o.next = null; JSON.stringify([w.next(), w.return()])",
       "[{\"done\":true,\"v\":1},{\"done\":true}]"},
      {"try { Iterator.from({ next() {} }).next.call({}); } catch (e) { e.message }",
       "receiver is not an Iterator wrapper"},
      {"try { Iterator.prototype.constructor = 1; } catch (e) { e.message }",
       "cannot reassign this property of Iterator.prototype"},
      {"const o = Object.create(Iterator.prototype); o[Symbol.toStringTag] = 'x';"
       "const d = Object.getOwnPropertyDescriptor(o, Symbol.toStringTag); d.value + d.enumerable",
       "xtrue"},
      // A frozen receiver refuses the new property.
      {"'use strict'; const o = Object.freeze(Object.create(Iterator.prototype));"
       "try { o.constructor = 1; 'set' } catch (e) { e.constructor.name }",
       "TypeError"},
      {"const f = function(){}; Object.setPrototypeOf(f, Iterator.prototype); f.constructor = 2; f.constructor",
       "2"},
      {"Iterator.prototype[Symbol.toStringTag] + (Iterator.prototype.constructor === Iterator)", "Iteratortrue"},
  });
}

// The logs tell exhaustion from early exit: a source that reported done gets no return call. For
// src(5).filter(odd).take(2), four next calls reach 1 and 3, then the third request to take finds
// its count used up and closes the source without reading 4.
TEST(Iterator, HelpersAndTheirCloseOrder) {
  // take(0) closes at the first next without reading anything. A bad mapper also closes the source
  // before any read, while flatMap refuses a string result although strings are iterable. When
  // flatMap is abandoned midway, the inner iterator is closed before the outer one.
  check_logged({
      {"JSON.stringify(src(3).map((v, i) => [v, i]).toArray()) + log.join()",
       "[[0,0],[1,1],[2,2]]a.next,a.next,a.next,a.next"},
      {"src(5).filter(v => v % 2).take(2).toArray().join() + '|' + log.join()",
       "1,3|a.next,a.next,a.next,a.next,a.return"},
      {"const h = src(5).take(0); JSON.stringify(h.next()) + log.join()", "{\"done\":true}a.return"},
      {"src(3).drop(1).toArray().join() + '|' + log.join()", "1,2|a.next,a.next,a.next,a.next"},
      {"src(2).flatMap(v => [v, v]).toArray().join() + '|' + log.join()", "0,0,1,1|a.next,a.next,a.next"},
      // A throwing callback closes the source; a throwing source is not closed.
      {"try { src(3).map(() => { throw 1; }).next(); } catch (e) {} log.join()", "a.next,a.return"},
      {"const it = { __proto__: Iterator.prototype, next() { throw 2; }, return() { log.push('ret'); } };"
       "try { it.map(x => x).next(); } catch (e) {} log.join()",
       ""},
      {"try { src(1).map(5); } catch (e) { e.message + log.join() }",
       "Iterator.prototype.map requires a callable mappera.return"},
      {"try { src(2).flatMap(() => 'ab').next(); } catch (e) { e.message + log.join() }",
       "value is not an objecta.next,a.return"},
      // return closes an unfinished helper once, and a finished one never.
      {"const h = src(3).map(x => x); h.next(); h.return(); h.return(); log.join()", "a.next,a.return"},
      {"const h = src(3).map(x => x); h.return(); log.join()", "a.return"},
      {"const h = src(0).map(x => x); h.next(); h.return(); log.join()", "a.next"},
      {"const h = src(2).flatMap(v => src(2, 'in')); h.next(); h.return(); log.join()",
       "a.next,in.next,in.return,a.return"},
  });
}

// The guard covers re-entry from a callback during next and from the source's return method while
// the helper closes. The second row calls h.next() first so that return acts on a helper already
// under way.
TEST(Iterator, RunningGuardAndLimits) {
  // Limits are converted to a number and truncated toward zero before the sign test, so -0.5
  // becomes zero and is accepted while -1 is refused. A missing limit converts to NaN. Infinity is
  // allowed, but 2 ** 53 is just past the largest safe integer and raises a RangeError.
  check_scripts({
      {"let h; h = [1, 2].values().map(() => h.next()); try { h.next(); } catch (e) { e.message }",
       "Iterator Helper is already running"},
      {"let h; const it = { __proto__: Iterator.prototype, next() { return { value: 1 }; },"
       "return() { return h.next(); } }; h = it.map(x => x); h.next(); try { h.return(); } catch (e) { e.message }",
       "Iterator Helper is already running"},
      {"try { [].values().take(NaN); } catch (e) { e.message }", "Iterator take/drop limit must not be NaN"},
      {"try { [].values().take(); } catch (e) { e.message }", "Iterator take/drop limit must not be NaN"},
      {"try { [].values().drop(-1); } catch (e) { e.message }", "Iterator take/drop limit must not be negative"},
      {"[1, 2].values().take(-0.5).toArray().length", "0"},
      {"[1, 2, 3].values().drop(Infinity).toArray().length", "0"},
      {"try { [].values().take(2 ** 53); } catch (e) { e.constructor.name }", "RangeError"},
      {"const p = Object.getPrototypeOf([].values().map(x => x));"
       "try { p.next.call({}); } catch (e) { e.message }",
       "receiver is not an Iterator Helper"},
  });
  // The results carry no `done`, which counts as not finished, so this single next call would
  // discard elements forever. The low limit of 20000 steps makes it stop quickly.
  ScriptResult r = run_script("const inf = { __proto__: Iterator.prototype, next() { return { value: 1 }; } };"
                              "inf.drop(Infinity).next();", 20000);
  EXPECT_EQ(r.outcome, "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)");
  // This run keeps the default step limit, which must stay high enough for toArray to reach the
  // array length ceiling first. The outcome is then an ordinary RangeError instead of a fatal
  // abort.
  r = run_script("const inf = { __proto__: Iterator.prototype, next() { return { value: 1 }; } }; inf.toArray();");
  EXPECT_EQ(r.outcome, "Uncaught RangeError: Invalid array length");
}

// Without an initial value, reduce takes the first element as accumulator and starts the index at
// 1: 0, then 0+10+1=11, 11+20+2=33, 33+30+3=66. An explicit undefined counts as an initial value,
// so the empty source returns it instead of throwing.
TEST(Iterator, ConsumingMethods) {
  // some, every and find close the source once the answer is known, but not after running it to
  // the end. Symbol.dispose calls the receiver's return and discards its result, giving undefined.
  check_logged({
      {"src(4).reduce((a, v, i) => a + v * 10 + i)", "66"},
      {"try { src(0).reduce((a, b) => a); } catch (e) { e.message }",
       "Reduce of an empty iterator with no initial value"},
      {"String(src(0).reduce((a, b) => a, undefined))", "undefined"},
      {"src(3).some(v => v === 0) + log.join()", "truea.next,a.return"},
      {"src(3).every(v => v > 0) + log.join()", "falsea.next,a.return"},
      {"src(3).find(v => v === 1) + log.join()", "1a.next,a.next,a.return"},
      {"src(2).some(v => false) + log.join()", "falsea.next,a.next,a.next"},
      // A callback that is not callable closes the receiver.
      {"try { src(2).find(5); } catch (e) { e.message + log.join() }",
       "Iterator helper requires a callable predicatea.return"},
      {"try { src(2).forEach(() => { throw 3; }); } catch (e) { e + log.join() }", "3a.next,a.return"},
      {"let n = 0; src(3).forEach((v, i) => n += i); n", "3"},
      {"const o = { __proto__: Iterator.prototype, return: 1 };"
       "try { o[Symbol.dispose](); } catch (e) { e.message }",
       "proxy handler.return is not a function"},
      {"src(1)[Symbol.dispose]() + log.join()", "undefineda.return"},
  });
}

// Arguments are checked when concat is called, but each iterable is opened when its turn comes.
// Returning during the first therefore leaves `opened` at 0 and closes just the current iterator.
// Passing `a` twice yields its values twice, since each turn opens a new iterator.
TEST(Iterator, Concat) {
  // In the last row the re-entry error escapes through the inner next and finishes the helper, so
  // the following c.next() reports done.
  check_logged({
      {"JSON.stringify(Iterator.concat().next())", "{\"done\":true}"},
      {"try { Iterator.concat([1], 'ab'); } catch (e) { e.message }", "Iterator.concat argument is not an object"},
      {"try { Iterator.concat({}); } catch (e) { e.message }", "Iterator.concat argument is not iterable"},
      {"try { Iterator.concat({ [Symbol.iterator]: 3 }); } catch (e) { e.message }",
       "Symbol.iterator is not callable"},
      {"const a = [1, 2]; Iterator.concat(a, new Set([3]), a).toArray().join()", "1,2,3,1,2"},
      {"let opened = 0; const b = { [Symbol.iterator]() { opened++; return src(1, 'b'); } };"
       "const c = Iterator.concat({ [Symbol.iterator]: () => src(2) }, b); c.next(); c.return();"
       "opened + log.join()",
       "0a.next,a.return"},
      {"let c; const it = { [Symbol.iterator]() { return this; }, next() { return c.next(); } };"
       "c = Iterator.concat(it); try { c.next(); } catch (e) { e.message + JSON.stringify(c.next()) }",
       "Iterator Helper is already running{\"done\":true}"},
  });
}

// Inputs are read left to right in each round. With lengths 2 and 1, the second round reads 1 from
// `a`, finds `b` done, and closes `a` alone. Strict mode still polls the others after the first is
// done, to detect a longer one, and closes that before throwing. An explicit return closes the
// open inputs from last to first.
TEST(Iterator, ZipModesAndCloseOrder) {
  // Padding is read while zip is being called, one value per input: two inputs take two of the
  // five values, then the padding iterator is closed. The mode is not coerced, so a String object
  // is refused. zipKeyed skips undefined values and non-enumerable keys, and keeps symbols and
  // own-key order.
  check_logged({
      {"JSON.stringify(Iterator.zip([src(2), src(1, 'b')]).toArray()) + log.join()",
       "[[0,0]]a.next,b.next,a.next,b.next,a.return"},
      {"JSON.stringify(Iterator.zip([[1, 2], [3]], { mode: 'longest' }).toArray())", "[[1,3],[2,null]]"},
      {"JSON.stringify(Iterator.zip([[1, 2], [3]], { mode: 'longest', padding: ['p', 'q'] }).toArray())",
       "[[1,3],[2,\"q\"]]"},
      {"try { Iterator.zip([src(2), src(1, 'b')], { mode: 'strict' }).toArray(); } catch (e) { e.message + log.join() }",
       "Iterator.zip strict mode: iterables have different lengthsa.next,b.next,a.next,b.next,a.return"},
      {"try { Iterator.zip([src(1), src(2, 'b')], { mode: 'strict' }).toArray(); } catch (e) { e.message + log.join() }",
       "Iterator.zip strict mode: iterables have different lengthsa.next,b.next,a.next,b.next,b.return"},
      {"JSON.stringify(Iterator.zip([src(1), src(1, 'b')], { mode: 'strict' }).toArray())", "[[0,0]]"},
      {"try { Iterator.zip([], { mode: new String('longest') }); } catch (e) { e.message }",
       "Iterator.zip mode must be \"shortest\", \"longest\", or \"strict\""},
      {"try { Iterator.zip([], null); } catch (e) { e.message }",
       "Iterator.zip options must be undefined or an object"},
      {"JSON.stringify(Iterator.zip([]).next())", "{\"done\":true}"},
      {"const z = Iterator.zip([src(1), src(1, 'b'), src(1, 'c')]); z.return(); z.return(); log.join()",
       "c.return,b.return,a.return"},
      {"const pad = { [Symbol.iterator]() { return src(5, 'p'); } };"
       "Iterator.zip([[1], [2]], { mode: 'longest', padding: pad }); log.join()",
       "p.next,p.next,p.return"},
      {"const o = { b: [2], a: [1], u: undefined, [Symbol('s')]: [3] }; Object.defineProperty(o, 'h', { value: [4] });"
       "const r = Iterator.zipKeyed(o).next().value;"
       "(Object.getPrototypeOf(r) === null) + ':' + Reflect.ownKeys(r).map(String).join()",
       "true:b,a,Symbol(s)"},
      {"let z; const it = { next() { return z.next(); } }; z = Iterator.zip([it]);"
       "try { z.next(); } catch (e) { e.message }",
       "Iterator Helper is already running"},
  });
}

}  // namespace
}  // namespace js::test
