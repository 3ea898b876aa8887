// Async generators, for await, await using and the disposable stacks: the
// disposal order and SuppressedError chains, the stacks' methods and
// errors, and the ceilings an endless async loop meets. The job order of
// queued requests and for await is diffed against node in the corpus
// (tests/eval/corpus/async_gen_queue.js, async_for_await.js).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../script_table.hpp"

namespace js::test {
namespace {

TEST(AsyncGenerators, RequestsAndDelegation) {
  check_scripts({
      // Requests queue and settle in call order; a finished body answers done.
      {"async function* g() { const a = yield 1; yield a; } const it = g(); const out = [];"
       " Promise.all([it.next(), it.next('A'), it.next(), it.return(Promise.resolve('R')), it.throw('T').catch(e => 'caught ' + e)])"
       ".then(rs => console.log(JSON.stringify(rs))); 0",
       "0", {"[{\"value\":1,\"done\":false},{\"value\":\"A\",\"done\":false},{\"done\":true},{\"value\":\"R\",\"done\":true},\"caught T\"]"}},
      // yield* forwards next, throw and return to an async inner iterator.
      {"async function* inner() { try { yield 1; yield 2; } catch (e) { yield 'inner caught ' + e; } finally { console.log('inner fin'); } }"
       " async function* outer() { const r = yield* inner(); console.log('r ' + r); }"
       " const it = outer(); it.next().then(() => it.throw('x')).then(r => { console.log(r.value); return it.return('stop'); })"
       ".then(r => console.log(JSON.stringify(r))); 0",
       "0", {"inner caught x", "inner fin", "{\"value\":\"stop\",\"done\":true}"}},
      // yield* over a sync iterable awaits each value; over a non-iterable it throws.
      {"async function* g() { yield* [Promise.resolve('p'), 'q']; } (async () => { const o = []; for await (const v of g()) o.push(v);"
       " console.log(o.join()); })(); 0",
       "0", {"p,q"}},
      {"async function* g() { yield* 5; } g().next().catch(e => console.log(e instanceof TypeError)); 0", "0", {"true"}},
      // Parameters bind at the call: a throwing default throws there.
      {"async function* g(a = (() => { throw new Error('param'); })()) {} try { g(); } catch (e) { console.log(e.message); } 0",
       "0", {"param"}},
      // Not a constructor; the prototype chain.
      {"async function* g() {} try { new g(); } catch (e) { console.log(e instanceof TypeError); }"
       " const AGP = Object.getPrototypeOf(g.prototype);"
       " [AGP === Object.getPrototypeOf(g()).__proto__, typeof AGP.next, Object.getPrototypeOf(AGP)[Symbol.asyncIterator].call(7)].join()",
       "true,function,7", {"true"}},
  });
}

TEST(AwaitUsing, DisposalOrderAndErrors) {
  check_scripts({
      // Last registered first; each async result awaited before the next; a
      // null registration only awaits.
      {"const log = []; const res = (n, a) => ({ [a ? Symbol.asyncDispose : Symbol.dispose]() { log.push('dispose ' + n);"
       " return a ? Promise.resolve().then(() => log.push('settled ' + n)) : undefined; } });"
       " async function f() { { await using a = res('a', true), b = res('b', false); await using c = res('c', true); log.push('body'); }"
       " log.push('after'); { await using n = null; } for (await using r of [res('r1', true), res('r2', false)]) log.push('iter'); }"
       " f().then(() => console.log(log.join('|'))); 0",
       "0", {"body|dispose c|settled c|dispose b|dispose a|settled a|after|iter|dispose r1|settled r1|iter|dispose r2"}},
      // Errors of later disposals wrap earlier ones: error is the newest.
      {"async function f() { try { await using x = { [Symbol.asyncDispose]() { throw new Error('first'); } },"
       " y = { [Symbol.asyncDispose]() { return Promise.reject(new Error('second')); } }; throw new Error('body'); }"
       " catch (e) { console.log([e.constructor.name, e.error.message, e.suppressed.error.message, e.suppressed.suppressed.message].join()); } }"
       " f(); 0",
       "0", {"SuppressedError,first,second,body"}},
      // A sync Symbol.dispose serves an await using; its throw arrives as a rejection.
      {"async function f() { try { await using x = { [Symbol.dispose]() { throw 'sync'; } }; } catch (e) { console.log('caught ' + e); } }"
       " f(); 0",
       "0", {"caught sync"}},
      {"async function f() { try { await using z = 5; } catch (e) { console.log(e.message); }"
       " try { await using z = {}; } catch (e) { console.log(e.message); } } f(); 0",
       "0", {"a disposable resource must be an object", "value is not disposable: no [Symbol.dispose] method"}},
  });
}

TEST(DisposableStacks, MethodsAndErrors) {
  check_scripts({
      {"const log = []; const s = new DisposableStack(); s.defer(() => log.push('a'));"
       " s.use({ [Symbol.dispose]() { log.push('u'); } }); s.adopt(5, (v) => log.push('adopt ' + v));"
       " const same = s.use(null) === null; const t = s.move(); [same, s.disposed, t.disposed].join() + ' ' +"
       " (t.dispose(), t.dispose(), log.join()) + ' ' + t.disposed",
       "true,true,false adopt 5,u,a true"},
      {"const s = new DisposableStack(); s.dispose(); try { s.use({}); } catch (e) { console.log(e.constructor.name + ': ' + e.message); }"
       " try { new DisposableStack().defer(1); } catch (e) { console.log(e.message); }"
       " try { DisposableStack(); } catch (e) { console.log(e.message); }"
       " try { DisposableStack.prototype.dispose.call(new AsyncDisposableStack()); } catch (e) { console.log(e.message); }"
       " DisposableStack.prototype.dispose === DisposableStack.prototype[Symbol.dispose]",
       "true",
       {"ReferenceError: DisposableStack is disposed", "onDispose is not a function",
        "Constructor DisposableStack requires 'new'", "receiver is not a DisposableStack"}},
      {"const s = new DisposableStack(); s.defer(() => { throw new Error('1'); }); s.defer(() => { throw new Error('2'); });"
       " try { s.dispose(); } catch (e) { console.log([e.constructor.name, e.error.message, e.suppressed.message].join()); } 0",
       "0", {"SuppressedError,1,2"}},
      {"const log = []; const a = new AsyncDisposableStack();"
       " a.use({ async [Symbol.asyncDispose]() { await null; log.push('A1'); } }); a.defer(async () => { log.push('A2'); });"
       " a.use(null); a.disposeAsync().then(v => console.log(v + ' ' + log.join() + ' ' + a.disposed));"
       " AsyncDisposableStack.prototype.disposeAsync.call({}).catch(e => console.log(e.message));"
       " a.disposeAsync().then(v => console.log('again ' + v)); 0",
       "0", {"receiver is not a AsyncDisposableStack", "again undefined", "undefined A2,A1 true"}},
      {"const a = new AsyncDisposableStack(); a.defer(() => { throw 'x'; }); a.defer(() => Promise.reject('y'));"
       " a.disposeAsync().catch(e => console.log([e.constructor.name, e.error, e.suppressed].join())); 0",
       "0", {"SuppressedError,x,y"}},
      // The async iterators' Symbol.asyncDispose calls and awaits return.
      {"async function* g() { try { yield 1; } finally { console.log('returned'); } } const it = g();"
       " it.next().then(() => it[Symbol.asyncDispose]()).then(v => console.log('disposed ' + v));"
       " const bad = Object.create(Object.getPrototypeOf(Object.getPrototypeOf(g.prototype))); bad.return = 5;"
       " bad[Symbol.asyncDispose]().catch(e => console.log(e instanceof TypeError)); 0",
       "0", {"true", "returned", "disposed undefined"}},
  });
}

TEST(AsyncGenerators, Ceilings) {
  // Endless async loops end at a ceiling, never hang.
  for (const char* src : {
           "async function* g() { for (;;) yield 1; } (async () => { for await (const x of g()) {} })(); 1",
           "const it = { [Symbol.iterator]() { return { next() { return { value: 1, done: false }; } }; } };"
           " (async () => { for await (const x of it) {} })(); 1",
           "async function* g() { for (;;) yield 1; } const it = g(); for (;;) it.next(); 1",
           "async function f() { for (;;) { await using x = null; } } f(); 1",
           // Registrations are held until disposal and count as storage.
           "const s = new DisposableStack(); const o = { [Symbol.dispose]() {} }; for (;;) s.use(o); 1",
       }) {
    std::string outcome = run_script(src, 200000).outcome;
    EXPECT_EQ(outcome, "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)")
        << src;
  }
}

}  // namespace
}  // namespace js::test
