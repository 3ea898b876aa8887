// Promises and the job queue: settlement, reaction order, the closures,
// the combinators, and how a run ends when a job fails or a rejection is
// left unhandled.
#include <gtest/gtest.h>

#include "../script_table.hpp"

namespace js::test {
namespace {

// The text a run shows when its script's value is undefined. It is matched by content, so a case
// that spells out "undefined" as its outcome gets the same rewriting as one that names the
// constant.
constexpr const char* kCompleted = "undefined";

// Like check_scripts; a case expecting kCompleted ends its script with
// undefined, so that the outcome does not show its last promise.
void check_job_scripts(const std::vector<ScriptCase>& cases) {
  for (const auto& c : cases) {
    std::string source = c.source;
    // The newline closes a trailing line comment and the semicolon closes an open statement, so
    // the added expression stands alone as the last one. Without it, a script ending in
    // p.then(...) would have that promise as its value.
    if (std::string_view(c.outcome) == kCompleted) source += "\n;undefined";
    ScriptResult r = run_script(source);
    // The failure message prints the script as the table has it, without the added ending.
    EXPECT_EQ(r.outcome, c.outcome) << c.source;
    // An empty console list means the output is not compared, not that there must be none. A case
    // that has to prove silence needs an assertion of its own.
    if (!c.console.empty()) {
      EXPECT_EQ(r.console, c.console) << c.source;
    }
  }
}

// The first settling call wins, so a later rej or a throw in the executor changes nothing.
// Handlers that are not callable, such as 5 and 6, let the value or reason through to the next
// promise. In the cycle case the handler can return q because it runs as a job, after the script
// has assigned q.
TEST(Promise, SettlesOnceAndPassesThroughWithoutHandlers) {
  check_job_scripts({
      {"new Promise((res, rej) => { res(1); rej(2); }).then(v => console.log('v', v));", kCompleted, {"v 1"}},
      {"new Promise((res) => { res(1); throw new Error('late'); }).then(v => console.log('v', v));", kCompleted,
       {"v 1"}},
      {"Promise.resolve(3).then(5, 6).then(v => console.log(v));", kCompleted, {"3"}},
      {"Promise.reject(4).then(undefined).catch(e => console.log('r', e));", kCompleted, {"r 4"}},
      {"const p = new Promise(r => r()); const q = p.then(() => q); q.catch(e => console.log(e.message));",
       kCompleted, {"Chaining cycle: a promise cannot be resolved with itself"}},
      {"Promise.resolve({ get then() { throw 7; } }).catch(e => console.log('t', e));", kCompleted, {"t 7"}},
      {"const f = function(){}; f.then = r => r(42); Promise.resolve(f).then(v => console.log(v));", kCompleted,
       {"42"}},
  });
}

// In the first case p is still pending when its three reactions are registered, so they enter the
// queue only at r(). By then q is already queued, which gives q, a, b, c.
TEST(Promise, ReactionsRunInRegistrationAndQueueOrder) {
  // In the last case both finally callbacks are queued before anything else. The first prints f,
  // but its promise must wait for the callback's result to be resolved, which takes further turns.
  // The second throws 3 and rejects its promise at once, so "e 3" comes out before "v 1".
  check_job_scripts({
      {"let r; const p = new Promise(x => r = x);"
       "p.then(() => console.log('a')); p.then(() => console.log('b')); p.then(() => console.log('c'));"
       "queueMicrotask(() => console.log('q')); r();",
       kCompleted, {"q", "a", "b", "c"}},
      {"queueMicrotask(() => { console.log(1); queueMicrotask(() => console.log(3)); });"
       "Promise.resolve().then(() => console.log(2));",
       kCompleted, {"1", "2", "3"}},
      // A thenable is called by a job of its own, one turn later.
      {"const t = { then(r) { console.log('then'); r('t'); } };"
       "Promise.resolve(t).then(v => console.log(v)); console.log('sync');",
       kCompleted, {"sync", "then", "t"}},
      {"Promise.resolve(1).finally(() => console.log('f')).then(v => console.log('v', v));"
       "Promise.reject(2).finally(() => { throw 3; }).catch(e => console.log('e', e));",
       kCompleted, {"f", "e 3", "v 1"}},
  });
}

// The outcome is the value the script itself ended with, here 5, even though a job ran after it.
TEST(Promise, TheScriptValueStaysAndAThrowingScriptRunsNoJobs) {
  check_job_scripts({
      {"Promise.resolve().then(() => console.log('job')); 5", "5", {"job"}},
      {"Promise.resolve().then(() => console.log('job')); throw new Error('stop')", "Uncaught Error: stop"},
  });
  // The table skips an empty console list, so the claim that no job ran is checked here directly.
  EXPECT_TRUE(run_script("Promise.resolve().then(() => console.log('job')); throw 1").console.empty());
}

// A rejection is judged only once the queue has drained: 'done' is still printed after the
// rejected promise is made, and a catch attached by a later job counts as handling it. In the
// Promise.all case the combinator handles the inner rejection, and the final catch handles the
// combinator's own.
TEST(Promise, UncaughtJobErrorsAndUnhandledRejectionsEndTheRun) {
  check_job_scripts({
      {"queueMicrotask(() => { throw new Error('x'); });", "Uncaught Error: x"},
      {"queueMicrotask(() => { throw new Error('x'); }); queueMicrotask(() => console.log('never'));",
       "Uncaught Error: x"},
      {"Promise.reject(new TypeError('boom')); console.log('done');", "Uncaught TypeError: boom", {"done"}},
      {"Promise.resolve().then(() => { throw new RangeError('in handler'); });", "Uncaught RangeError: in handler"},
      // Handled later in the same drain: no failure.
      {"const p = Promise.reject(1); queueMicrotask(() => p.catch(() => console.log('late')));", kCompleted,
       {"late"}},
      {"Promise.reject(1).catch(() => {}); Promise.all([Promise.reject(2)]).catch(() => {});", kCompleted},
  });
  // The flag belongs to the interpreter and has to be set before the run, so this case builds its
  // own instead of using the table. The same kind of rejection then leaves the completion
  // successful.
  auto program = parse_program("Promise.reject(1);");
  ASSERT_TRUE(program);
  Interp interp = new_interpreter();
  interp.report_unhandled_rejections = false;
  EXPECT_TRUE(run_program(interp, *program));
}

// Both scripts finish at once, but every job queues another, so the queue never empties. Each job
// is short, so only a step count carried across jobs can reach 20000. The first script loops
// through promise reactions, the second through plain microtasks.
TEST(Promise, AnEndlessChainEndsAtTheStepCeiling) {
  ScriptResult r = run_script("function loop() { return Promise.resolve().then(loop); } loop();", 20000);
  EXPECT_EQ(r.outcome, "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)");
  r = run_script("queueMicrotask(function again() { queueMicrotask(again); });", 20000);
  EXPECT_EQ(r.outcome, "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)");
}

TEST(Promise, QueuedJobsCountTowardStorage) {
  // p is already fulfilled, so each then queues a job immediately. No job can run before the loop
  // ends, so they pile up.
  auto program = parse_program(
      "const p = Promise.resolve(); for (let i = 0; i < 200000; i++) p.then(() => {});");
  ASSERT_TRUE(program);
  Interp interp = new_interpreter();
  // Spread over 200,000 iterations this leaves 40 bytes for each, so the loop cannot finish if a
  // turn is charged more than that on average.
  interp.max_storage_bytes = 8'000'000;
  Completion done = run_program(interp, *program);
  // The error may be read only from a failed completion, so the test stops here if the run
  // succeeded.
  ASSERT_FALSE(done);
  EXPECT_EQ(display_outcome(interp, done.error()),
            "Fatal: heap limit exceeded \u2014 execution aborted (excessive property storage)");
}

// The `read` case fixes an order: a bad executor is refused before anything is read from
// newTarget, so the proxy's get trap stays silent. P.resolve(p) makes a new promise because
// p.constructor is Promise and not P, while Promise.resolve(p) returns p itself.
TEST(Promise, ConstructorCapabilitiesAndStatics) {
  // Where a case ends in try and catch, e.message becomes the script's value, so no console output
  // is needed.
  check_job_scripts({
      {"try { Promise(() => {}); } catch (e) { e.message }", "Constructor Promise requires 'new'"},
      {"try { new Promise(1); } catch (e) { e.message }", "Promise executor is not a function"},
      {"let read = false; const nt = new Proxy(function(){}, { get(t, k) { read = true; return t[k]; } });"
       "try { Reflect.construct(Promise, [1], nt); } catch (e) {} read",
       "false"},
      {"try { Promise.resolve.call(undefined, 1); } catch (e) { e.message }", "Promise.resolve called on a non-object"},
      {"try { Promise.reject.call({}, 1); } catch (e) { e.message }",
       "Promise combinator requires a constructor receiver"},
      {"const p = Promise.resolve(1); Promise.resolve(p) === p", "true"},
      {"class P extends Promise {}; const p = Promise.resolve(1); P.resolve(p) !== p && P.resolve(p) instanceof P",
       "true"},
      {"function C(ex) { ex(() => {}, () => {}); ex(() => {}, () => {}); }"
       "try { Promise.resolve.call(C, 1); } catch (e) { e.message }",
       "Promise resolve function already set"},
      {"function C(ex) { ex(1, 2); } try { Promise.resolve.call(C, 1); } catch (e) { e.message }",
       "Promise resolve function is not callable"},
      {"Promise.try(5).catch(e => console.log(e.message));", kCompleted, {"Promise.try requires a callable"}},
      {"Promise.try((a, b) => a + b, 2, 3).then(v => console.log(v));", kCompleted, {"5"}},
      {"Object.keys(Promise.withResolvers()).join()", "promise,resolve,reject"},
      // then finds its species constructor whenever script has changed it.
      {"class P extends Promise {}; P.resolve(1).then(() => {}) instanceof P", "true"},
      {"let n = 0; Object.defineProperty(Promise, Symbol.species, { get() { n++; return Promise; } });"
       "Promise.resolve().then(); n",
       "1"},
      {"const p = Promise.resolve(); let n = 0; p.constructor = { get [Symbol.species]() { n++; return Promise; } };"
       "p.then(); n",
       "1"},
      {"try { Promise.prototype.then.call({}, () => {}); } catch (e) { e.message }",
       "Promise.prototype method called on a non-Promise"},
      {"Promise.prototype.catch.call({ then(a, b) { console.log(a, typeof b); } }, () => {}); 0", "0",
       {"undefined function"}},
  });
}

// A receiver that is no constructor makes the combinator throw, as there is no promise yet to
// reject. Once that promise exists, a bad P.resolve rejects it instead. The count of 0 keys for
// the AggregateError shows that its errors property is not enumerable.
TEST(Promise, Combinators) {
  // In the counting iterator, i++ < 2 holds for i = 0 and 1, and the value is read after the
  // increment, giving 1 and 2. In the last case the results carry no done, so only the throwing
  // then ends the loop. Promise.resolve returns `bad` unchanged, which is why its own then is
  // called.
  check_job_scripts({
      {"Promise.all([]).then(v => console.log(JSON.stringify(v)));"
       "Promise.allSettled([]).then(v => console.log(JSON.stringify(v)));"
       "Promise.any([]).catch(e => console.log(e.constructor.name, e.errors.length, Object.keys(e).length));",
       kCompleted, {"[]", "[]", "AggregateError 0 0"}},
      {"Promise.all([1, Promise.resolve(2), 3]).then(v => console.log(v.join()));", kCompleted, {"1,2,3"}},
      {"Promise.allSettled([1, Promise.reject(2)]).then(v => console.log(JSON.stringify(v)));", kCompleted,
       {"[{\"status\":\"fulfilled\",\"value\":1},{\"status\":\"rejected\",\"reason\":2}]"}},
      {"Promise.any([Promise.reject(1), Promise.reject(2)]).catch(e => console.log(e.errors.join()));", kCompleted,
       {"1,2"}},
      {"Promise.race([new Promise(() => {}), Promise.resolve(9)]).then(v => console.log(v));", kCompleted, {"9"}},
      // An element function called twice changes nothing the second time.
      {"const t = { then(r) { r(1); r(2); } }; Promise.all([t]).then(v => console.log(v.join()));", kCompleted,
       {"1"}},
      {"function C(ex) { ex(() => {}, () => {}); } C.resolve = 1;"
       "try { Promise.race.call(1, []); } catch (e) { e.message }",
       "Promise combinator requires a constructor receiver"},
      {"const P = function(ex) { return new Promise(ex); }; P.resolve = 5;"
       "Promise.all.call(P, [1]).catch(e => console.log(e.message));",
       kCompleted, {"Promise.resolve is not callable"}},
      // next is read once; a failing next rejects without closing, a failing then closes first.
      {"let reads = 0; const it = { [Symbol.iterator]() { return this; }, i: 0,"
       "get next() { reads++; return () => this.i++ < 2 ? { value: this.i } : { done: true }; } };"
       "Promise.all(it).then(v => console.log(v.join(), reads));",
       kCompleted, {"1,2 1"}},
      {"const it = { [Symbol.iterator]() { return this; }, next() { throw 'n'; }, return() { console.log('ret'); } };"
       "Promise.all(it).catch(e => console.log(e));",
       kCompleted, {"n"}},
      {"const bad = Promise.resolve(1); bad.then = () => { throw 'then'; };"
       "const it = { [Symbol.iterator]() { return this; }, next() { return { value: bad }; },"
       "return() { console.log('ret'); return {}; } };"
       "Promise.all(it).catch(e => console.log(e));",
       kCompleted, {"ret", "then"}},
  });
}

}  // namespace
}  // namespace js::test
