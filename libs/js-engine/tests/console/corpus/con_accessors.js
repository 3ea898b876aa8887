// Accessors are shown, never run; proxies show their target, no trap runs.
var calls = 0;
var o = {
  get a() { calls++; throw new Error('getter ran'); },
  set b(v) { calls++; },
  get c() { calls++; return 1; },
  set c(v) { calls++; },
  d: 'data',
};
console.log(o);
console.log([o], { inner: o });
console.log(calls);
var handler = {
  get() { calls++; throw new Error('trap ran'); },
  ownKeys() { calls++; return []; },
  getOwnPropertyDescriptor() { calls++; return undefined; },
};
var p = new Proxy([1, 'two'], handler);
console.log(p, [p]);
var q = new Proxy({ x: 1, y: [2] }, handler);
console.log(q, { q: q });
console.log(calls);
