// Async functions: the order in which awaits, then-reactions and queued
// microtasks run, and what each call's promise settles with.
const log = [];
const note = (s) => log.push(s);

async function one(v) { note('one start'); const x = await v; note('one got ' + x); return x + 1; }
async function two() { note('two start'); await null; note('two a'); await undefined; note('two b'); return 'two'; }
const thenable = { then(res) { note('thenable then'); res('T'); } };
async function three() { note('three got ' + await thenable); }
const custom = Promise.resolve('C');
custom.constructor = function () {};
async function four() { note('four got ' + await custom); }
async function five() { try { await Promise.reject(new Error('no')); } catch (e) { note('five caught ' + e.message); } finally { note('five finally'); } throw 'five threw'; }
async function six({ a }) { note('six body'); return a; }
const arrow = async (x) => (await x) * 2;
const obj = { async m() { return this === obj; } };
class K { async m(n) { let s = 0; for (let i = 0; i < n; i++) s += await i; return s; } static async s() { return 'static'; } }

one(Promise.resolve(1)).then((v) => note('one done ' + v));
two().then((v) => note('two done ' + v));
Promise.resolve().then(() => note('then 1')).then(() => note('then 2')).then(() => note('then 3'));
queueMicrotask(() => note('microtask'));
three();
four();
five().catch((e) => note('five rejected ' + e));
let sixPromise;
try { sixPromise = six(); note('six returned ' + (sixPromise instanceof Promise)); } catch (e) { note('six threw'); }
sixPromise.catch((e) => note('six rejected ' + (e instanceof TypeError)));
arrow(21).then((v) => note('arrow ' + v));
obj.m().then((v) => note('method ' + v));
new K().m(4).then((v) => note('class ' + v));
K.s().then((v) => note('static ' + v));
note('script end');

const AsyncFunctionPrototype = Object.getPrototypeOf(one);
note([
  AsyncFunctionPrototype === Object.getPrototypeOf(arrow),
  AsyncFunctionPrototype === Object.getPrototypeOf(obj.m),
  Object.prototype.toString.call(one),
  typeof one.prototype,
  one.length,
  arrow.name,
  Object.getPrototypeOf(AsyncFunctionPrototype) === Function.prototype,
].join());
try { new one(); } catch (e) { note('new one: ' + (e instanceof TypeError)); }

Promise.resolve().then(() => {}).then(() => {}).then(() => {}).then(() => {}).then(() => {}).then(() => {})
  .then(() => {}).then(() => { for (const line of log) console.log(line); });
