// for-in: key order, deletion and addition during the loop, prototypes,
// shadowing, primitives and proxies.
function keys(o) { var ks = []; for (var k in o) ks.push(k); return ks.join(); }
console.log(keys({ b: 1, a: 2, 1: 3, 0: 4 }));
var o = { a: 1, b: 2, c: 3 }, ks = [];
for (var k in o) { delete o.b; ks.push(k); }
console.log(ks.join());
o = { a: 1 }; ks = [];
for (var k in o) { o.z = 1; ks.push(k); }
console.log(ks.join());
function P() { this.z = 3; }
P.prototype.x = 1;
P.prototype.y = 2;
console.log(keys(new P()));
var q = new P();
q.x = 'own';
console.log(keys(q));
console.log(keys('ab') + '|' + keys(5) + '|' + keys(undefined) + '|' + keys(null));
console.log(keys([7, , 9]));
var fns = [];
for (let k in { a: 1, b: 2 }) fns.push(() => k);
console.log(fns.map(f => f()).join());
var t = {};
for (t.k in { p: 1 });
console.log(t.k);
try { for (let x in x) {} } catch (e) { console.log(e.name); }
var p = new Proxy({ a: 1, b: 2 }, {
  ownKeys() { return ['a', 'b']; },
  getOwnPropertyDescriptor(t, k) { return { value: 1, enumerable: k == 'b', configurable: true }; },
});
console.log(keys(p));
console.log(keys(new String('ab')));
var arr = [1, 2, 3], seen = [];
for (var k in arr) { if (k == '0') arr.length = 1; seen.push(k); }
console.log(seen.join());
function F() {}
F.prototype.x = 1;
seen = [];
for (var k in new F()) { delete F.prototype.x; seen.push(k); }
console.log(seen.join());
