// for await: over async generators, async iterables and sync iterables
// (each value awaited through the async-from-sync wrapper), early exits
// that call and await return, rejections, and the job order against
// other reactions.
const note = (s) => console.log(s);
const tick = (n) => { let p = Promise.resolve(); for (let i = 1; i <= n; i++) p = p.then(() => note('tick ' + i)); };

async function* source() { try { yield 'a'; yield 'b'; yield 'c'; } finally { note('source finally'); } }

async function overGenerator() {
  for await (const v of source()) { note('gen ' + v); if (v === 'b') break; }
  note('after break');
}

async function overSync() {
  const out = [];
  for await (const v of [Promise.resolve(1), 2, Promise.resolve(3)]) out.push(v);
  note('sync ' + out.join());
}

async function overRejection() {
  try {
    for await (const v of [1, Promise.reject(new Error('second')), 3]) note('rej loop ' + v);
  } catch (e) { note('rej caught ' + e.message); }
}

function syncWithReturn() {
  let i = 0;
  return {
    [Symbol.iterator]() { return this; },
    next() { i++; return { value: i, done: i > 5 }; },
    return() { note('sync return called'); return {}; },
  };
}
async function earlyExitSync() {
  for await (const v of syncWithReturn()) { if (v === 2) break; }
  note('sync exit done');
}

const asyncIterable = {
  [Symbol.asyncIterator]() {
    let n = 0;
    return {
      next() { n++; note('async next ' + n); return Promise.resolve({ value: n, done: n > 3 }); },
      return() { note('async return called'); return Promise.resolve({ done: true }); },
    };
  },
};
async function earlyExitAsync() {
  for await (const v of asyncIterable) { if (v === 2) throw new Error('leave'); }
}

async function labelled() {
  const seen = [];
  outer: for await (const x of [1, 2, 3]) {
    for await (const y of ['p', 'q']) { if (y === 'q') continue outer; seen.push(x + y); }
  }
  note('labelled ' + seen.join());
}

async function destructured() {
  const rows = [];
  for await (const [k, { v = 'dflt' }] of [['x', { v: 1 }], Promise.resolve(['y', {}])]) rows.push(k + v);
  let last;
  for await (last of source()) {}
  note('destructured ' + rows.join() + ' ' + last);
}

async function badResults() {
  const it = { [Symbol.asyncIterator]() { return { next() { return 5; } }; } };
  try { for await (const v of it) {} } catch (e) { note('bad result ' + e.constructor.name); }
  try { for await (const v of 7) {} } catch (e) { note('not iterable ' + e.constructor.name); }
}

overGenerator();
overSync();
overRejection();
earlyExitSync();
earlyExitAsync().catch((e) => note('async exit ' + e.message));
labelled();
destructured();
badResults();
tick(12);
