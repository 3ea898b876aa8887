// copyWithin, with, toReversed, toSpliced, toSorted, flat and flatMap.
const str = (v) => '' + v;
function show(label, f) {
  try {
    console.log(label, str(f()));
  } catch (e) {
    console.log(label, 'threw', e.name);
  }
}
const holes = (a) => Array.from(a.keys(), (k) => (k in a ? str(a[k]) : '_')).join(',');
show('copyWithin(1, 0)', () => [1, 2, 3, 4].copyWithin(1, 0).join());
show('copyWithin(0, 2)', () => [1, 2, 3, 4].copyWithin(0, 2).join());
show('copyWithin(-2, 0, 2)', () => [1, 2, 3, 4, 5].copyWithin(-2, 0, 2).join());
show('copyWithin holes', () => holes([1, , 3].copyWithin(0, 1)));
show('copyWithin array-like', () => { const o = { length: 3, 0: 'a', 2: 'c' }; Array.prototype.copyWithin.call(o, 1, 0); return [o[0], o[1], 2 in o].join(); });
show('copyWithin frozen', () => Object.freeze([1, 2, 3]).copyWithin(0, 1));
show('fill frozen', () => Object.freeze([1, 2]).fill(0));
show('reverse frozen', () => Object.freeze([1, 2]).reverse());
show('with(-1, 9)', () => [1, 2, 3].with(-1, 9).join());
show('with(3, 9)', () => [1, 2, 3].with(3, 9));
show('with holes', () => holes([1, , 3].with(0, 0)));
show('toReversed holes', () => holes([1, , 3].toReversed()));
show('toReversed array-like', () => holes(Array.prototype.toReversed.call({ length: 3, 1: 'x' })));
show('toSpliced(1, 1, a, b)', () => [1, 2, 3].toSpliced(1, 1, 'a', 'b').join());
show('toSpliced()', () => [1, 2, 3].toSpliced().join());
show('toSpliced(1)', () => [1, 2, 3].toSpliced(1).join());
show('toSpliced huge', () => Array.prototype.toSpliced.call({ length: 2 ** 53 - 1 }, 0, 0, 1));
show('toSorted', () => holes([3, undefined, 1, , 2].toSorted()));
show('sort', () => { const a = [3, undefined, 1, , 2]; a.sort(); return holes(a) + ' length ' + a.length; });
show('toSorted(bad)', () => [].toSorted(5));
show('sort(bad)', () => [].sort(null));
show('sort numbers as text', () => [10, 9, 1, 100].sort().join());
show('sort comparator', () => [10, 9, 1, 100].sort((a, b) => a - b).join());
show('sort stable', () => [{ k: 1, n: 'A' }, { k: 0, n: 'B' }, { k: 1, n: 'C' }, { k: 0, n: 'D' }].sort((x, y) => x.k - y.k).map((x) => x.n).join(''));
show('sort NaN comparator', () => [3, 1, 2].sort(() => NaN).join());
show('sort astral vs BMP', () => ['\uFF61', '\u{1F600}', 'a'].sort().join());
show('flat()', () => { const r = [1, [2, [3, [4]]]].flat(); return r.length + ' ' + Array.isArray(r[2]); });
show('flat(Infinity)', () => [1, [2, [3, [4]]]].flat(Infinity).join());
show('flat(0) drops holes', () => [1, , [2]].flat(0).length);
show('flat("2")', () => [1, [2, [3]]].flat('2').length);
show('flat holes', () => [, 1, [, 2]].flat().join());
show('flat self depth 1', () => { const a = [1]; a.push(a); const r = a.flat(); return r.length + ' ' + (r[2] === a); });
show('flat self Infinity', () => { const a = [1]; a.push(a); return a.flat(Infinity); });
show('flat proxy', () => [new Proxy([1, 2], {})].flat().join());
show('flatMap', () => { const r = [1, 2].flatMap((x) => [x, [x]]); return r.length + ' ' + Array.isArray(r[1]); });
show('flatMap array-like', () => [1].flatMap((x) => ({ length: 1, 0: x })).length);
show('flatMap args', () => [5].flatMap(function (v, i, o) { return [this.k, v, i, o.length]; }, { k: 'k' }).join());
show('flatMap(5)', () => [].flatMap(5));
