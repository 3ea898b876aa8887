// The Array constructor, Array.of, Array.from and Array.isArray.
const str = (v) => '' + v;
function show(label, f) {
  try {
    console.log(label, str(f()));
  } catch (e) {
    console.log(label, 'threw', e.name);
  }
}
show('Array(3).length', () => Array(3).length);
show('0 in Array(3)', () => 0 in Array(3));
show('Array("3")', () => Array('3').length + ':' + Array('3')[0]);
show('Array(1, 2)', () => Array(1, 2).join('|'));
show('new Array(2.5)', () => new Array(2.5));
show('new Array(-1)', () => new Array(-1));
show('Array(1048576)', () => Array(1048576).length);
show('Array.of(7)', () => Array.of(7).join());
show('Array.of()', () => Array.of().length);
function F(n) { this.n = n; }
show('Array.of.call(F)', () => { const r = Array.of.call(F, 'a', 'b'); return [r.n, r[0], r[1], r.length, r instanceof F].join(); });
show('Array.from(array-like)', () => { const r = Array.from({ length: 3, 1: 'x' }); return r.length + ':' + (0 in r) + ':' + r[1]; });
show('Array.from(string)', () => Array.from('héllo').join('.'));
show('Array.from(map fn)', () => Array.from([1, 2, 3], (v, k) => v * 10 + k).join());
show('Array.from(iterable)', () => Array.from({ [Symbol.iterator]() { let i = 0; return { next: () => ({ value: i * i, done: i++ >= 4 }) }; } }).join());
show('Array.from.call(F, iterable)', () => { const r = Array.from.call(F, [1, 2]); return [r.n, r.length, r instanceof F].join(); });
show('Array.from.call(F, array-like)', () => { const r = Array.from.call(F, { length: 2, 0: 'p' }); return [r.n, r.length, r[0], r[1]].join(); });
show('Array.from(null mapfn)', () => Array.from([], null));
show('Array.from(bad @@iterator)', () => Array.from({ [Symbol.iterator]: 1 }));
show('Array.from(@@iterator gives 1)', () => Array.from({ [Symbol.iterator]() { return 1; } }));
let closed = 0;
const counting = { [Symbol.iterator]() { let i = 0; return { next: () => ({ value: i, done: i++ > 5 }), return() { closed++; return {}; } }; } };
show('Array.from closes on map error', () => Array.from(counting, (v) => { if (v === 2) throw new Error('x'); return v; }));
console.log('closed', closed);
show('Array.isArray(proxy)', () => Array.isArray(new Proxy([], {})));
show('Array.isArray(array-like)', () => Array.isArray({ length: 0 }));
show('Array[Symbol.species]', () => Array[Symbol.species] === Array);
class Sub extends Array {}
show('Sub.from', () => { const s = Sub.from([1, 2]); return (s instanceof Sub) + ':' + s.length; });
show('Sub.of', () => Sub.of(1, 2, 3) instanceof Sub);
show('new Sub(3)', () => { const s = new Sub(3); return (s instanceof Sub) + ':' + s.length; });
show('Sub map', () => new Sub(1, 2).map((x) => x) instanceof Sub);
show('Sub filter', () => new Sub(1, 2).filter((x) => x > 0) instanceof Sub);
show('Sub slice', () => new Sub(1, 2).slice(0) instanceof Sub);
show('Sub toReversed', () => new Sub(1, 2).toReversed() instanceof Sub);
show('Sub concat', () => new Sub(1, 2).concat([3]) instanceof Sub);
