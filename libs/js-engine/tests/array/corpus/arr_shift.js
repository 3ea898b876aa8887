// shift over plain arrays, holes, elements on the prototype chain,
// accessors, frozen arrays and read-only lengths; a queue drained from the front.
var q = []; for (var i = 0; i < 10000; i++) q.push(i); var s = 0;
while (q.length > 0) s += q.shift();
console.log(s, q.length);
var h = [1, , 3, , 5]; console.log(h.shift(), JSON.stringify(h), 1 in h, 0 in h, h.length);
var h2 = [, 2]; console.log(h2.shift(), h2.length, 0 in h2);
Array.prototype[1] = 'p'; var h3 = [, , 3];
console.log(h3.shift(), h3[0], h3.hasOwnProperty(0), h3.length); delete Array.prototype[1];
Object.prototype[0] = 'o'; var h4 = [, 2]; console.log(h4.shift(), h4[0]); delete Object.prototype[0];
var f = Object.freeze([1, 2]); try { f.shift(); } catch (e) { console.log(e.constructor.name, f.join()); }
var g = [1, 2, 3]; Object.defineProperty(g, 'length', {writable: false});
try { g.shift(); } catch (e) { console.log(e.constructor.name, g.join()); }
var acc = [1, 2, 3];
Object.defineProperty(acc, 1, {get() { console.log('get1'); return 9; }, set(v) { console.log('set1', v); }, configurable: true});
console.log(acc.shift(), JSON.stringify(acc));
var big = []; for (var i = 0; i < 100; i++) big.push(i);
for (var i = 0; i < 60; i++) big.shift();
console.log(big.length, big[0], big[39], big.indexOf(99), big.slice(0, 3).join());
big.push('x'); big.unshift('y'); console.log(big.length, big[0], big[41], big.join().length);
var a = [1, 2, 3]; a.shift(); a.length = 5; console.log(JSON.stringify(a), a.length); a[7] = 1; console.log(a.length);
var sub = new (class extends Array {})(); sub.push(1, 2, 3); console.log(sub.shift(), sub.length, sub.join());
var e = []; console.log(e.shift(), e.length);
