// Live iterators: entries added after they start are seen, deleted ones
// skipped, a cleared collection goes on with what comes later, and an
// iterator that has reported done stays done.
var m = new Map([['a', 1], ['b', 2], ['c', 3]]);
var it = m.keys();
console.log(it.next().value);
m.delete('b');
m.set('d', 4);
m.set('a', 9);
console.log([...it].join());
console.log(it.next().done);
m.set('e', 5);
console.log(it.next().done);
var s = new Set([1, 2, 3]);
var v = s.values();
v.next();
s.clear();
s.add(7);
console.log([...v].join());
var e = new Set(['x']).entries();
var first = e.next().value;
console.log(first[0], first[1], first.length, Array.isArray(first));
var big = new Map();
for (var i = 0; i < 2000; i++) big.set(i, i);
var bi = big.values();
for (var i = 0; i < 1000; i++) bi.next();
for (var i = 0; i < 1990; i++) if (i !== 1500) big.delete(i);
big.set('tail', 't');
console.log([...bi].join(' '));
var lru = new Map();
for (var i = 0; i < 10; i++) lru.set(i, i);
for (var r = 0; r < 5000; r++) {
  var oldest = lru.keys().next().value;
  lru.delete(oldest);
  lru.set(oldest, r);
}
console.log([...lru].join(' '));
var proto = Object.getPrototypeOf(new Map().entries());
console.log(Object.prototype.toString.call(proto), typeof proto.next, proto.next.length, proto.next.name);
try { proto.next.call(new Set().values()); } catch (err) { console.log(err.constructor.name); }
