// Promise combinators: order of their reactions, empty iterables,
// AggregateError, and iterator closing when a step throws.
const log = (s) => console.log(s);
Promise.all([]).then((v) => log("all [] " + JSON.stringify(v)));
Promise.allSettled([]).then((v) => log("allSettled [] " + JSON.stringify(v)));
Promise.any([]).catch((e) => log("any [] " + e.constructor.name + " " + e.errors.length + " " + Object.keys(e).length));
Promise.race([]).then(() => log("race [] never"));
Promise.all([1, Promise.resolve(2), { then(r) { log("all elem then"); r(3); } }]).then((v) => log("all " + v.join()));
Promise.allSettled([Promise.reject("no"), 5]).then((v) => log("allSettled " + JSON.stringify(v)));
Promise.any([Promise.reject("x"), Promise.reject("y")]).catch((e) => log("any " + (e instanceof AggregateError) + " " + e.errors.join()));
Promise.any([Promise.reject("x"), Promise.resolve("ok")]).then((v) => log("any " + v));
Promise.race([new Promise(() => {}), Promise.resolve("fast"), Promise.reject("slow")]).then((v) => log("race " + v));
Promise.all([Promise.resolve(1), Promise.reject("first"), Promise.reject("second")]).catch((e) => log("all rejects " + e));
queueMicrotask(() => log("microtask between"));
// An iterator whose next throws: rejected, not closed.
const throwingNext = { [Symbol.iterator]() { return this; }, next() { throw "next failed"; }, return() { log("must not close"); return {}; } };
Promise.all(throwingNext).catch((e) => log("next throws: " + e));
// A then that throws: the iterator is closed first.
const bad = Promise.resolve(0);
bad.then = () => { throw "then failed"; };
const closing = { [Symbol.iterator]() { return this; }, n: 0, next() { return { value: bad, done: false }; }, return() { log("closed"); return {}; } };
Promise.race(closing).catch((e) => log("then throws: " + e));
// next is read once.
let reads = 0;
const once = { [Symbol.iterator]() { return this; }, i: 0, get next() { reads++; return () => (this.i++ < 2 ? { value: this.i, done: false } : { done: true }); } };
Promise.all(once).then((v) => log("next read " + reads + " times: " + v.join()));
// Not iterable: rejected with a TypeError.
Promise.all(5).catch((e) => log("not iterable: " + e.constructor.name));
try { Promise.all.call(1, []); } catch (e) { log("non-constructor: " + e.constructor.name); }
log("script end");
