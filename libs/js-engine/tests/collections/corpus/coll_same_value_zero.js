// SameValueZero across key types, and the shapes of the collections.
var keys = [0, -0, NaN, 0 / 0, 1, '1', 1n, true, 'true', null, undefined, '', [], {}];
var sym = Symbol('s');
keys.push(sym, sym, Symbol('s'));
var m = new Map();
keys.forEach(function (k, i) { m.set(k, i); });
console.log('map size', m.size);
console.log('lookups', m.get(-0), m.get(NaN), m.get(1), m.get('1'), m.get(1n), m.get(sym), m.get(Symbol('s')));
console.log('first key is +0', 1 / [...m.keys()][0]);
var s = new Set(keys);
console.log('set size', s.size, s.has(-0), s.has(NaN), s.has(2n - 1n), s.has(false));
var order = [];
new Set([3, 1, 3, 2, 1]).forEach(function (v, v2, set) { order.push(v + ':' + v2 + ':' + set.size); });
console.log(order.join(' '));
console.log(Object.prototype.toString.call(new Map()), Object.prototype.toString.call(new WeakSet()));
console.log(typeof Map.prototype[Symbol.iterator], Map.prototype[Symbol.iterator] === Map.prototype.entries);
console.log(Set.prototype.keys === Set.prototype.values, Map.length, Set.name, WeakMap.length);
var wm = new WeakMap();
var o = {};
var f = function () {};
wm.set(o, 'o').set(f, 'f').set(Symbol('w'), 'w');
console.log(wm.get(o), wm.get(f), wm.has({}), wm.get(1), wm.delete('x'));
var errors = [];
[1, 'a', null, undefined, true, Symbol.for('reg')].forEach(function (k) {
  try { wm.set(k, 1); } catch (e) { errors.push(e.constructor.name); }
  try { new WeakSet().add(k); } catch (e) { errors.push(e.constructor.name); }
});
console.log(errors.join(' '));
try { Map(); } catch (e) { console.log(e.constructor.name, e.message); }
try { Map.call(new Map()); } catch (e) { console.log(e.constructor.name, e.message); }
class Doubling extends Map { set(k, v) { return super.set(k, v * 2); } }
console.log(new Doubling([[1, 1], [2, 5]]).get(2));
var added = [];
class Logging extends Set { add(v) { added.push(v); return super.add(v); } }
console.log(new Logging([1, 2, 1]).size, added.join());
