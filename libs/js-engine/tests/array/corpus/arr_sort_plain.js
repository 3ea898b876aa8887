// sort over plain arrays read and written back in place, and over arrays
// that are not plain, or stop or start being plain, while the elements are
// gathered, compared or written back: a getter on Array.prototype for a
// hole, a comparator that freezes, shrinks, empties or makes holes in the
// array, a setter that Array.prototype gains for an index, array-likes and
// a Proxy.
const str = (v) => '' + v;
function show(label, f) {
  try {
    console.log(label, str(f()));
  } catch (e) {
    console.log(label, 'threw', e.name);
  }
}
const holes = (a) => Array.from(a.keys(), (k) => (k in a ? str(a[k]) : '_')).join(',');
const byNumber = (x, y) => x - y;
show('plain', () => [5, 1, 4, 2, 3].sort(byNumber).join());
show('plain holes and undefined', () => holes([3, , undefined, 1, , 2].sort(byNumber)));
show('plain strings', () => ['b', 'a', 'c', 'a'].sort().join());
show('getter on the prototype for a hole', () => {
  Object.defineProperty(Array.prototype, 1, {
    get() { return 7; }, set(v) { console.log('proto set', v); }, configurable: true,
  });
  try { const a = [9, , 3]; a.sort(byNumber); return holes(a); } finally { delete Array.prototype[1]; }
});
show('getter that removes itself', () => {
  const log = [];
  Object.defineProperty(Array.prototype, 2, {
    get() { log.push('get'); delete Array.prototype[2]; return 0; }, configurable: true,
  });
  const a = [8, 6, , 4, 2];
  a.sort(byNumber);
  return holes(a) + ' ' + log.join();
});
show('comparator freezes', () => { const a = [3, 2, 1]; a.sort((x, y) => { Object.freeze(a); return x - y; }); return a.join(); });
show('comparator seals', () => { const a = [3, , 1]; a.sort((x, y) => { Object.seal(a); return x - y; }); return holes(a); });
show('comparator shrinks', () => { const a = [4, 3, 2, 1]; a.sort((x, y) => { a.length = 1; return x - y; }); return holes(a); });
show('comparator empties', () => { const a = [2, 1]; a.sort((x, y) => { a.length = 0; return x - y; }); return holes(a); });
show('comparator deletes', () => { const a = [4, 3, 2, 1]; a.sort((x, y) => { delete a[1]; delete a[2]; return x - y; }); return holes(a); });
show('comparator grows', () => { const a = [3, 1, 2]; a.sort((x, y) => { if (a.length < 6) a.push(9); return x - y; }); return holes(a); });
show('comparator adds a prototype setter', () => {
  const a = [3, 2, 1];
  const seen = [];
  a.sort((x, y) => {
    if (!Object.getOwnPropertyDescriptor(Array.prototype, 1)) {
      delete a[1];
      Object.defineProperty(Array.prototype, 1, {
        set(v) { seen.push(v); delete Array.prototype[1]; }, configurable: true,
      });
    }
    return x - y;
  });
  delete Array.prototype[1];
  return holes(a) + ' ' + seen.join();
});
show('non-writable element', () => {
  const a = [3, 2, 1];
  Object.defineProperty(a, 0, { value: 3, writable: false });
  return a.sort(byNumber).join();
});
show('accessor element', () => {
  const a = [3, 2, 1];
  let stored = 'none';
  Object.defineProperty(a, 2, { get() { return 1; }, set(v) { stored = v; }, configurable: true });
  a.sort(byNumber);
  return a[0] + ',' + a[1] + ' ' + stored;
});
show('array-like', () => { const o = { length: 4, 0: 'd', 1: 'b', 3: 'a' }; Array.prototype.sort.call(o); return [o[0], o[1], o[2], 3 in o].join(); });
show('proxy', () => {
  const log = [];
  const p = new Proxy([2, 1], {
    set(t, k, v) { log.push('set ' + k + '=' + v); t[k] = v; return true; },
    get(t, k) { if (typeof k === 'string') log.push('get ' + k); return t[k]; },
  });
  p.sort(byNumber);
  return log.join(';');
});
var big = [];
for (var i = 0; i < 3000; i++) big.push((i * 7919) % 3001);
big.sort(byNumber);
console.log(big.length, big[0], big[1], big[2999], big.every((v, k) => k === 0 || big[k - 1] <= v));
