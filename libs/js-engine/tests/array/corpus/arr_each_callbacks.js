// Callbacks of forEach, map, filter, some and every: script functions of
// every kind (sloppy and strict this, a this argument, arrows, methods),
// bound, native and Proxy callbacks, callbacks that throw partway, change
// the array they visit, or call the same method again inside; and values
// that are not callable.
const seq = [];
const a = [3, 1, 4, 1, 5];
a.forEach(function (v, k, o) { seq.push(v + ':' + k + ':' + (o === a) + ':' + (this === globalThis)); });
console.log(seq.join());
seq.length = 0;
a.forEach(function (v) { 'use strict'; seq.push(typeof this); });
a.forEach(function (v) { seq.push(this.tag + v); }, { tag: 't' });
[1, 2].forEach(function () { seq.push(typeof this); }, 7);
[1, 2].forEach(function () { 'use strict'; seq.push(typeof this); }, 7);
console.log(seq.join());
console.log(a.map((v, k) => v * k).join(), a.filter((v) => v > 1).join(), a.some((v) => v > 4), a.every((v) => v > 0));
const obj = { k: 10, add(v) { return v + this.k; } };
console.log(a.map(obj.add, obj).join(), a.map(obj.add.bind({ k: 100 })).join());
console.log(['1', '2', '3'].map(Number).join(), ['a', 'b'].map(String.prototype.toUpperCase.call.bind(String.prototype.toUpperCase)).join());
console.log(a.map(new Proxy(function (v) { return v; }, { apply(t, s, l) { return l.length + ':' + l[0]; } })).join());
// A callback that throws partway stops the visit there.
seq.length = 0;
try { a.forEach((v, k) => { seq.push(v); if (k === 2) throw new Error('at ' + k); }); } catch (e) { seq.push(e.message); }
try { a.map((v) => { if (v === 4) throw new TypeError('four'); return v; }); } catch (e) { seq.push(e.name + ' ' + e.message); }
console.log(seq.join());
// Changing the array while it is visited: appended elements are not
// visited, deleted ones are skipped, holes are passed by.
seq.length = 0;
const b = [1, 2, 3, 4];
b.forEach((v, k) => { seq.push(v); if (k === 0) { b.push(9); delete b[2]; } });
console.log(seq.join(), b.length);
const holes = [1, , 3, , 5];
console.log(holes.map((v) => v * 2).length, holes.filter(() => true).join(), Object.keys(holes.map((v) => v)).join());
// The same method called again inside its callback, and recursion.
console.log([[1, 2], [3, 4]].map((row) => row.map((v) => v * 10).join('+')).join('|'));
function depth(x) { return Array.isArray(x) ? 1 + Math.max(0, ...x.map(depth)) : 0; }
console.log(depth([1, [2, [3, [4]]], []]));
// Closures made in each call keep their own values.
const made = [5, 6, 7].map((v) => () => v);
console.log(made.map((f) => f()).join());
// Generator and async functions as callbacks, and a class.
console.log([1, 2].map(function* (v) { yield v; }).map((g) => g.next().value).join());
console.log([1, 2].map(async (v) => v).every((p) => p instanceof Promise));
try { [1].forEach(class {}); } catch (e) { console.log(e.constructor.name); }
for (const bad of [undefined, null, 1, 'f', {}]) {
  try { [1].map(bad); } catch (e) { console.log(e.constructor.name); }
}
// Array-likes and many arguments left over.
console.log(Array.prototype.map.call({ length: 3, 0: 'x', 2: 'z' }, (v, k) => k + v).join());
console.log([1, 2, 3].map(function () { return arguments.length; }).join());
