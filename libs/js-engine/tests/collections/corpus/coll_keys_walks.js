// Lookups by kept string hashes and by every other key kind, strings of one
// length that differ in one byte, the same text in different strings, and
// forEach and for-of walks that delete, re-add and insert as they go; Map
// and Set receivers refused.
var m = new Map();
var words = ['ab', 'ba', 'aa', 'bb', 'abc', 'acb', 'w1', 'w2', 'w10', 'w01', '', 'é', 'e\u0301'];
words.forEach(function (w, i) { m.set(w, i); });
var made = ['a' + 'b', 'b' + 'a', 'w' + 1, 'w' + (5 + 5), 'w' + '0' + 1, 'e' + '\u0301'];
console.log(made.map(function (w) { return m.get(w) + ':' + m.has(w); }).join(' '), m.size);
for (var i = 0; i < 300; i++) m.set('k' + i, i);
var hits = 0; for (var i = 0; i < 300; i++) if (m.get('k' + i) === i && m.has('k' + i)) hits++;
console.log(hits, m.get('k300'), m.has('k-1'), m.size);
for (var i = 0; i < 300; i += 2) m.delete('k' + i);
console.log(m.size, m.get('k2'), m.get('k3'), [...m.keys()].slice(13, 16).join());
var nums = new Map([[0, 'zero'], [NaN, 'nan'], [1.5, 'f'], [-1, 'neg']]);
console.log(nums.get(-0), nums.get(0 / 0), nums.get(3 / 2), nums.get(-1), nums.has(-0), Object.is([...nums.keys()][0], -0));
nums.set(-0, 'again'); console.log(nums.size, nums.get(0), 1 / [...nums.keys()][0]);
var o1 = {}, o2 = {}, f1 = function () {}, s1 = Symbol('x');
var objs = new Map([[o1, 1], [o2, 2], [f1, 3], [s1, 4], [10n, 5], [true, 6], [null, 7], [undefined, 8]]);
console.log(objs.get(o1), objs.get(o2), objs.get({}), objs.get(f1), objs.get(s1), objs.get(10n), objs.get(true), objs.get(null), objs.get(undefined), objs.get('null'));
var live = new Map([['a', 1], ['b', 2], ['c', 3], ['d', 4]]), seen = [];
live.forEach(function (v, k, map) {
  seen.push(k + v);
  if (k === 'a') { map.delete('b'); map.set('e', 5); }
  if (k === 'c') { map.delete('a'); map.set('a', 6); }
  if (k === 'e') map.clear();
});
console.log(seen.join(), live.size);
var s = new Set(['x', 'y', 'z']), order = [];
for (var v of s) { order.push(v); if (v === 'x') { s.delete('y'); s.add('y'); } if (order.length > 8) break; }
console.log(order.join(), s.size);
var re = new Map([[1, 'a'], [2, 'b'], [3, 'c']]), walk = [];
for (var [k, v] of re) { walk.push(k + v); if (v === 'a') { re.delete(1); re.set(1, 'again'); } if (k === 2) re.delete(3); }
console.log(walk.join());
var big = new Set(); for (var i = 0; i < 100; i++) big.add(i);
var sum = 0; big.forEach(function (v) { if (v < 90) big.delete(v); sum += v; if (v === 99) big.add(100); });
console.log(sum, big.size, [...big].join());
var acc = 0; new Set([1, 2, 3]).forEach(function (v, v2, set) { acc += v * 10 + v2 + this.k; }, {k: 100});
console.log(acc);
try { Map.prototype.get.call(new Set(), 1); } catch (e) { console.log(e.constructor.name); }
try { Set.prototype.has.call(new Map(), 1); } catch (e) { console.log(e.constructor.name); }
try { Map.prototype.forEach.call({}, function () {}); } catch (e) { console.log(e.constructor.name); }
try { new Map().forEach(1); } catch (e) { console.log(e.constructor.name); }
