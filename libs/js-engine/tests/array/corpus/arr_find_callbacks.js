// Callbacks of find, findIndex, findLast and findLastIndex, of reduce and
// reduceRight, and the mappers of flatMap and Array.from: script functions of every kind (sloppy and strict this,
// a this argument, arrows, the arguments object), bound, native and Proxy
// callbacks, callbacks that throw or change the array they visit, holes
// and array-likes.
const seq = [];
const a = [3, , 'x', 4, 4];
console.log(a.find(function (v, k, o) { seq.push(v + ':' + k + ':' + (o === a) + ':' + (this === globalThis)); return v === 'x'; }));
console.log(seq.join());
seq.length = 0;
a.findLast(function (v) { 'use strict'; seq.push(typeof this); return false; }, 7);
a.findIndex(function (v) { seq.push(typeof this + this.tag); return true; }, { tag: 't' });
console.log(seq.join());
console.log(a.findIndex((v) => v === 4), a.findLastIndex((v) => v === 4), a.findLast((v) => v === undefined), a.findIndex((v) => v === 9));
const obj = { k: 4, is(v) { return v === this.k; } };
console.log(a.findLastIndex(obj.is, obj), a.findIndex(obj.is.bind({ k: 'x' })), [0, '', 'y'].find(Boolean));
console.log([1, 2].find(new Proxy(function () { return false; }, { apply(t, s, l) { return l.length === 3 && l[0] === 2; } })));
console.log([1, 2, 3].findLast(function () { return arguments.length === 3 && arguments[1] === 1; }));
// A callback that throws stops the walk; one that changes the array sees
// the change (every index up to the first length is visited).
seq.length = 0;
try { a.findLast((v, k) => { seq.push(k); if (k === 2) throw new Error('at ' + k); }); } catch (e) { seq.push(e.message); }
const b = [1, 2, 3, 4];
b.find((v, k) => { seq.push(v); if (k === 0) { b.pop(); b[1] = 'two'; } return false; });
console.log(seq.join(), b.length);
console.log(Array.prototype.findLast.call({ length: 3, 0: 'p', 2: 'r' }, (v, k) => k === 1), Array.prototype.find.call('abc', (v) => v > 'a'));
try { [1].find(class {}); } catch (e) { console.log(e.constructor.name); }
// reduce keeps its accumulator across calls, strings and objects alike.
console.log(['a', , 'b', 'c'].reduce((p, v, k, o) => p + v + k + o.length), [1, 2, 3].reduceRight((p, v) => p + v, 'r'));
console.log([[1], [2, 3]].reduce((p, v) => p.concat(v), []).join(), [5].reduce((p) => p * 2, 3), [9].reduce(() => 0));
console.log([1, 2, 3].reduce(Math.max), [1, 2].reduce(function (p, v) { return p + arguments.length; }, 0));
seq.length = 0;
const c = [1, 2, 3, 4];
console.log(c.reduce((p, v, k) => { if (k === 1) c.length = 3; seq.push(v); return p + v; }), seq.join());
try { [].reduce((p, v) => p); } catch (e) { console.log(e.constructor.name); }
// flatMap's mapper and Array.from's, over arrays, array-likes and iterators
// (a mapper that throws closes the iterator).
console.log([1, [2], , 3].flatMap(function (v, i, o) { return [v, i, o.length, this.t]; }, { t: 'T' }).join());
console.log([1, 2].flatMap((v) => [[v]]).length, [1, 2].flatMap(String).join(), ['a b', 'c'].flatMap((s) => s.split(' ')).join());
try { [1, 2].flatMap((v) => { if (v === 2) throw new Error('two'); return v; }); } catch (e) { console.log(e.message); }
console.log(Array.from([1, 2, 3], function (v, k) { return v * 10 + k + (this === globalThis); }).join());
console.log(Array.from({ length: 3, 1: 'b' }, (v, k) => k + String(v)).join(), Array.from('ab', function () { return arguments.length; }).join());
console.log(Array.from(new Set([4, 5]), function (v) { return v + this.d; }, { d: 1 }).join());
function* g() { try { yield 1; yield 2; } finally { console.log('closed'); } }
try { Array.from(g(), (v) => { throw new Error('m' + v); }); } catch (e) { console.log(e.message); }
console.log(Array.from([1, 2], Math.sqrt.bind(null)).join(), Array.from.call(function () { this.z = 1; }, [7], (v) => v + 1)[0]);
try { Array.from([1], 3); } catch (e) { console.log(e.constructor.name); }
