// Async functions and async arrows: what a call answers, the order of the
// awaits against other jobs, the throws that become rejections, the forms
// still refused (with their texts) and the ceilings an awaiting loop meets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../script_table.hpp"

namespace js::test {
namespace {

TEST(AsyncFunctions, ResultsAndOrder) {
  check_scripts({
      // The body runs to its first await during the call.
      {"async function f() { console.log('in'); await 0; console.log('after'); } f(); console.log('out'); 1", "1",
       {"in", "out", "after"}},
      {"async function f(x) { return (await x) + (await Promise.resolve(2)); } f(1).then(v => console.log(v)); 0",
       "0", {"3"}},
      // Awaits inside expressions, loops, try and destructuring.
      {"async function f() { var r = (await 1) ? await 2 : 3; return r + (await 4); } f().then(v => console.log(v)); 0",
       "0", {"6"}},
      {"async function f() { const o = { a: await 1, [await 'k']: await 2 }; return JSON.stringify(o) + [await 3, ...[await 4]]; }"
       " f().then(v => console.log(v)); 0",
       "0", {"{\"a\":1,\"k\":2}3,4"}},
      {"async function f(n) { let s = 0; for (let i = 0; i < n; i++) s += await i; while (n-- > 0) s += await 10; return s; }"
       " f(3).then(v => console.log(v)); 0",
       "0", {"33"}},
      {"async function f() { try { await Promise.reject(new Error('no')); } catch (e) { console.log(e.message); }"
       " finally { console.log('fin'); } return 'end'; } f().then(v => console.log(v)); 0",
       "0", {"no", "fin", "end"}},
      // Interleaving with then-reactions: one tick per await of a native promise.
      {"async function f() { console.log('a1'); await null; console.log('a2'); await null; console.log('a3'); }"
       " f(); Promise.resolve().then(() => console.log('t1')).then(() => console.log('t2')); 0",
       "0", {"a1", "a2", "t1", "a3", "t2"}},
      // await reads "constructor": a promise with another one is wrapped (two more ticks).
      {"const p = Promise.resolve('p'); p.constructor = Object; async function f() { console.log(await p); }"
       " f(); Promise.resolve().then(() => console.log('t1')).then(() => console.log('t2')).then(() => console.log('t3')); 0",
       "0", {"t1", "t2", "p", "t3"}},
      {"let reads = 0; const p = Promise.resolve(1); Object.defineProperty(p, 'constructor', { get() { reads++; return Promise; } });"
       " (async () => { await p; console.log(reads); })(); 0",
       "0", {"1"}},
      // A throwing constructor getter throws into the body at the await.
      {"const p = Promise.resolve(1); Object.defineProperty(p, 'constructor', { get() { throw 'ctor'; } });"
       " (async () => { try { await p; } catch (e) { console.log('caught ' + e); } })(); 0",
       "0", {"caught ctor"}},
      {"const t = { then(r) { console.log('then'); r('T'); } }; (async () => console.log(await t))(); console.log('sync'); 0",
       "0", {"sync", "then", "T"}},
      // A parameter that fails to bind rejects; the call itself returns.
      {"async function f({ a }) { console.log('body'); } const p = f(); console.log(p instanceof Promise);"
       " p.catch(e => console.log(e instanceof TypeError)); 0",
       "0", {"true", "true"}},
      {"async function f(a = (() => { throw 'dflt'; })()) {} f().catch(e => console.log(e)); 0", "0", {"dflt"}},
      // Methods, class methods, arrows keep this and arguments.
      {"const o = { async m() { return this === o; } }; o.m().then(v => console.log(v)); 0", "0", {"true"}},
      {"class K { async m() { return await 5; } static async s() { return 's'; } async #p() { return 'p'; } q() { return this.#p(); } }"
       " new K().m().then(v => console.log(v)); K.s().then(v => console.log(v)); new K().q().then(v => console.log(v)); 0",
       "0", {"s", "p", "5"}},
      {"function outer() { return (async () => [this.x, arguments[0]])(); } outer.call({ x: 1 }, 2).then(v => console.log(v.join())); 0",
       "0", {"1,2"}},
      // The function objects.
      {"async function f(a, b) {} const P = Object.getPrototypeOf(f);"
       " [P === Object.getPrototypeOf(async () => {}), Object.prototype.toString.call(f), typeof f.prototype, f.length,"
       " Object.getPrototypeOf(P) === Function.prototype, f.name].join()",
       "true,[object AsyncFunction],undefined,2,true,f"},
      {"async function f() {} try { new f(); } catch (e) { console.log(e instanceof TypeError); } 0", "0", {"true"}},
  });
}

TEST(AsyncFunctions, FailuresAndRefusals) {
  check_scripts({
      // A rejection nobody handles fails the run with its reason.
      {"async function f() { throw new TypeError('bad'); } f(); 'x'", "Uncaught TypeError: bad"},
      {"(async () => { await Promise.reject(7); })(); 0", "Uncaught 7"},
      // Once refused, now run: async generators, for await and await using.
      {"async function* g() { yield 1; } g().next().then(r => console.log(r.value)); 1", "1", {"1"}},
      {"async function f() { for await (const x of [Promise.resolve(2)]) console.log(x); } f(); 1", "1", {"2"}},
      {"class C { async *m() { yield 3; } } new C().m().next().then(r => console.log(r.value)); 1", "1", {"3"}},
      {"async function f() { await using x = { async [Symbol.asyncDispose]() { console.log('disposed'); } }; } f(); 1",
       "1", {"disposed"}},
      // An await the front end rejects: in the parameters of an arrow inside an async body.
      {"async function f() { (a = await 1) => a; }",
       "SyntaxError: arrow parameters may not contain an 'await' expression (at 35..37)"},
  });
}

TEST(AsyncFunctions, Ceilings) {
  // An endless awaiting loop ends at the step ceiling, never hangs.
  const std::string step_abort =
      "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)";
  EXPECT_EQ(run_script("async function f() { for (;;) await 1; } f(); 1", 200000).outcome, step_abort);
  EXPECT_EQ(run_script("async function f() { for (;;) await null; } f(); 1", 200000).outcome, step_abort);
  // Recursion through async calls meets the call-depth ceiling.
  EXPECT_EQ(run_script("async function f() { return f(); } f(); 1").outcome,
            "Uncaught RangeError: Maximum call stack size exceeded");
}

}  // namespace
}  // namespace js::test
