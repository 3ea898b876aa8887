// Mutators, callbacks, search and copying over arrays, holes and array-likes.
const str = (v) => '' + v;
function show(label, f) {
  try {
    console.log(label, str(f()));
  } catch (e) {
    console.log(label, 'threw', e.name);
  }
}
const holes = (a) => Array.from(a.keys(), (k) => (k in a ? str(a[k]) : '_')).join(',');
show('push', () => { const a = [1]; return a.push(2, 3) + ':' + a.join(); });
show('pop', () => { const a = [1, 2]; return a.pop() + ':' + a.length; });
show('pop empty', () => [].pop());
show('shift hole', () => { const a = [1, , 3]; a.shift(); return holes(a); });
show('unshift', () => { const a = [3]; return a.unshift(1, 2) + ':' + a.join(); });
show('unshift array-like', () => { const o = { length: 3.5 }; return Array.prototype.unshift.call(o) + ':' + o.length; });
show('splice', () => { const a = [1, 2, 3, 4]; const r = a.splice(1, 2, 'x'); return a.join() + '|' + r.join(); });
show('splice(-2)', () => { const a = [1, 2, 3]; return a.splice(-2).join() + '|' + a.join(); });
show('splice(1, -5, 9)', () => { const a = [1, 2, 3]; a.splice(1, -5, 9); return a.join(); });
show('reverse holes', () => holes([1, , 3, , ].reverse()));
show('fill', () => [1, 2, 3, 4, 5].fill(0, 1, -1).join());
show('push huge', () => Array.prototype.push.call({ length: 2 ** 53 - 1 }, 1));
show('map holes', () => holes([1, , 3].map((x) => x * 2)));
show('filter', () => [1, 2, 3, 4].filter((x) => x % 2).join());
show('forEach pushes', () => { const a = [1, 2, 3]; let n = 0; a.forEach((x) => { n++; a.push(x); }); return n + ':' + a.length; });
show('reduce', () => [1, 2, 3, 4].reduce((a, b) => a + b, 0));
show('reduce no init', () => [, 5, , ].reduce((a, b) => a + b));
show('reduce empty', () => [].reduce((a, b) => a + b));
show('reduceRight', () => ['a', 'b', 'c'].reduceRight((a, b) => a + b));
show('find hole', () => [, 1].findIndex((x) => x === undefined));
show('some hole', () => [, 1].some((x) => x === undefined));
show('findLast', () => [1, 2, 3].findLast((x) => x < 3));
show('findLastIndex', () => [1, 2, 3].findLastIndex((x) => x > 5));
show('every', () => [2, 4].every((x) => x % 2 === 0));
show('forEach(5)', () => [].forEach(5));
show('includes NaN', () => [NaN].includes(NaN) + ':' + [NaN].indexOf(NaN));
show('includes -0', () => [-0].includes(0) + ':' + [0].indexOf(-0));
show('includes hole', () => [, 1].includes(undefined) + ':' + [, 1].indexOf(undefined));
show('lastIndexOf', () => [1, 1].lastIndexOf(1) + ':' + [1, 1].lastIndexOf(1, undefined));
show('indexOf -Infinity', () => [1, 2].indexOf(1, -Infinity) + ':' + [1, 2].lastIndexOf(1, -Infinity));
show('at', () => [1, 2, 3].at(-1) + ':' + [1, 2, 3].at(3));
show('concat', () => { const r = [1, 2].concat([3, [4]], 5); return r.length + ':' + Array.isArray(r[3]); });
show('concat spreadable', () => [].concat({ length: 2, 0: 'a', 1: 'b', [Symbol.isConcatSpreadable]: true }).join());
show('concat not spreadable', () => { const a = [1, 2]; a[Symbol.isConcatSpreadable] = false; return [].concat(a).length; });
show('concat holes', () => holes([, 1].concat([, 2])));
show('slice', () => [1, 2, 3].slice(-2).join() + '|' + [1, 2, 3].slice(0, undefined).join() + '|' + [1, 2, 3].slice(2, 1).length);
show('slice holes', () => holes([, 1].slice()));
show('join', () => [1, [2, [3]]].join(';'));
show('toString fallback', () => Array.prototype.toString.call({ join: 1 }));
show('entries pairs', () => Array.from(['x', 'y'].entries(), (e) => e.join('=')).join());
