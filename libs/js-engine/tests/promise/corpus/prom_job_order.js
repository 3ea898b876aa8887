// Promise job order: every reaction logs. Thenables, resolving with a
// promise, finally, queueMicrotask interleaved.
const log = (s) => console.log(s);
queueMicrotask(() => log("q1"));
Promise.resolve().then(() => log("a1")).then(() => log("a2")).then(() => log("a3"));
const thenable = { then(res) { log("thenable.then"); res("t"); } };
Promise.resolve(thenable).then((v) => log("thenable " + v));
new Promise((res) => res(Promise.resolve("inner"))).then((v) => log("resolved with a promise: " + v));
Promise.resolve("f").finally(() => log("finally")).then((v) => log("after finally " + v));
Promise.reject("r").finally(() => log("finally on reject")).catch((e) => log("caught " + e));
Promise.resolve(1).finally(() => Promise.reject("from finally")).catch((e) => log("finally rejects: " + e));
queueMicrotask(() => { log("q2"); queueMicrotask(() => log("q3")); });
let resolveLater;
const pending = new Promise((r) => { resolveLater = r; });
pending.then(() => log("p1")); pending.then(() => log("p2"));
Promise.resolve().then(() => { resolveLater(); log("resolved later"); });
const fnThenable = function () {}; fnThenable.then = (r) => r("fn");
Promise.resolve(fnThenable).then((v) => log("function thenable " + v));
Promise.resolve().then(() => { throw new Error("e1"); }).then(() => log("skipped"), (e) => log("rejected " + e.message));
Promise.reject(new Error("bad")).then(null, (e) => log("onRejected " + e.message));
log("script end");
