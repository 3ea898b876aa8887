// Async generators: the order in which queued requests settle against other
// jobs, return and throw in each state, awaited yields and returns, yield*
// over async and sync iterables, and rejections thrown in at a yield.

const note = (s) => console.log(s);
const show = (tag) => (r) => note(tag + ' ' + JSON.stringify(r));
const fail = (tag) => (e) => note(tag + ' rejected ' + (e && e.message ? e.message : e));

async function* counter() {
  note('body start');
  const a = yield 1;
  note('got ' + a);
  const b = yield Promise.resolve(2);
  note('got ' + b);
  await null;
  return 'end';
}

// Three next() calls back to back, before any job runs.
const c = counter();
c.next('x').then(show('n1'));
c.next('y').then(show('n2'));
c.next('z').then(show('n3'));
c.next('w').then(show('n4'));
Promise.resolve().then(() => note('tick 1')).then(() => note('tick 2')).then(() => note('tick 3'));

// return and throw before the body started: no body runs.
async function* never() { note('never ran'); yield 0; }
never().return(Promise.resolve(5)).then(show('early return'));
never().throw(new Error('early')).then(show('early throw'), fail('early throw'));

// return at a yield: finally blocks run, the value is awaited.
async function* guarded() {
  try { yield 'g1'; yield 'g2'; } finally { note('guarded finally'); }
}
const g = guarded();
g.next().then(show('g next'));
g.return(Promise.resolve('R')).then(show('g return'));
g.next().then(show('g after'));

// throw at a yield, caught by the body.
async function* catcher() {
  try { yield 'c1'; } catch (e) { note('caught ' + e); yield 'recovered'; }
}
const k = catcher();
k.next().then(show('k next'));
k.throw('boom').then(show('k throw'));
k.next().then(show('k done'));

// A rejected yielded promise is thrown in at the yield.
async function* rejecting() {
  try { yield Promise.reject(new Error('yielded')); } catch (e) { note('at yield ' + e.message); }
  return Promise.resolve('awaited return');
}
const r = rejecting();
r.next().then(show('r1'), fail('r1'));

// A request made from inside the running body waits its turn.
let self;
async function* inner() { self.next().then(show('inner request')); yield 'first'; yield 'second'; }
self = inner();
self.next().then(show('outer request'));

// yield* over an async generator and over a sync iterable.
async function* delegate() {
  const v = yield* counterLike();
  note('delegate got ' + v);
  yield* [Promise.resolve('s1'), 's2'];
  yield Promise.resolve('plain after delegation');
}
async function* counterLike() { const x = yield 'd1'; note('inner got ' + x); return 'inner done'; }
const d = delegate();
d.next().then(show('d1'));
d.next('sent').then(show('d2'));
d.next().then(show('d3'));
d.next().then(show('d4'));
d.next().then(show('d5'));

// Incompatible receivers reject instead of throwing.
const next = Object.getPrototypeOf(counter.prototype).next;
next.call({}).then(show('bad'), (e) => note('bad receiver ' + (e instanceof TypeError)));

// The function and prototype objects.
const AGF = Object.getPrototypeOf(counter);
note([Object.prototype.toString.call(c), typeof counter.prototype, Object.getPrototypeOf(c) === counter.prototype,
  Object.prototype.toString.call(AGF), c[Symbol.asyncIterator]() === c].join());



// return and throw issued while the body waits at an await: they queue
// behind the running request.
async function* waiting() {
  try { await Promise.resolve(); note('waited'); yield 'w1'; yield 'w2'; } finally { note('waiting finally'); await null; note('finally awaited'); }
}
const w = waiting();
w.next().then(show('w next'));
w.return('stop').then(show('w return'));
w.throw(new Error('late')).then(show('w throw'), fail('w throw'));
const w2 = waiting();
w2.next().then(show('w2 next'));
w2.throw(new Error('inside')).then(show('w2 throw'), fail('w2 throw'));
w2.next().then(show('w2 after'));

// The body's own return value is awaited; a rejected one rejects the request.
async function* returnsRejection() { return Promise.reject(new Error('ret')); }
returnsRejection().next().then(show('ret'), fail('ret'));
async function* returnsCaught() { try { return Promise.reject(new Error('x')); } catch (e) { note('return rejection caught'); } yield 'after'; }
returnsCaught().next().then(show('caught ret'));
