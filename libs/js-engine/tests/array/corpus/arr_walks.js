// for-of and destructuring over arrays whose elements change as they are
// walked, holes with and without elements on the chain, accessors; reduce
// and reduceRight over holes and callbacks that change the array; element
// writes that fill an array at its end, past it and over holes.
var a = [1, 2, 3], out = [];
for (var v of a) { out.push(v); if (v === 1) a.push(4); if (v === 3) a.pop(); }
console.log(out.join(), a.length);
var h = [1, , 3]; out = []; for (const v of h) out.push(v); console.log(out.join('|'));
Array.prototype[1] = 'p'; out = []; for (const v of h) out.push(v); console.log(out.join('|')); delete Array.prototype[1];
var acc = [1, 2, 3]; Object.defineProperty(acc, 1, {get() { return 'g'; }, configurable: true});
out = []; for (var v of acc) out.push(v); console.log(out.join());
var [x, , z = 9, ...rest] = [1, 2, undefined, 4, 5]; console.log(x, z, rest.join());
var [p, q] = [[1, 2]][0]; console.log(p, q);
var pairs = [[1, 'a'], [2, 'b']], joined = [];
for (var [n, s] of pairs) joined.push(n + s); console.log(joined.join());
var shrink = [1, 2, 3, 4]; out = []; for (var v of shrink) { out.push(v); shrink.length = 2; } console.log(out.join());
console.log([1, , 3, , 5].reduce(function (x, y, i) { return x + y * i; }, 0));
console.log([1, , 3].reduce(function (x, y) { return x + ':' + y; }));
console.log([, , 3, , 5].reduceRight(function (x, y, i) { return x + y + i; }));
var grow = [1, 2, 3]; console.log(grow.reduce(function (x, y, i, arr) { if (i === 1) arr.push(100); return x + y; }));
var cut = [1, 2, 3, 4]; console.log(cut.reduce(function (x, y, i, arr) { if (i === 1) arr.length = 2; return x + y; }));
try { [].reduce(function () {}); } catch (e) { console.log(e.constructor.name, e.message); }
try { [, ,].reduce(function () {}); } catch (e) { console.log(e.constructor.name, e.message); }
console.log([5].reduce(function () { return 'never'; }), [].reduce(function () {}, 'init'));
console.log([1, 2].reduce(function (x, y) { 'use strict'; return x + String(this); }, ''));
var fill = []; for (var i = 0; i < 50; i++) fill[i] = i * i; console.log(fill.length, fill[49], fill.join().length);
fill[60] = 'far'; console.log(fill.length, 55 in fill, fill[60]); fill[55] = 'hole'; console.log(fill[55], fill.length);
var fr = Object.freeze([1, 2]); fr[2] = 3; console.log(fr.length, fr[2]);
Object.defineProperty(Array.prototype, 3, {set(v) { out.push('set:' + v); }, configurable: true});
var sp = [0, 1, 2]; out = []; sp[3] = 'x'; var own = sp.hasOwnProperty(3); delete Array.prototype[3];
console.log(sp.length, out.join(), own);
var ne = Object.preventExtensions([1]); ne[1] = 2; console.log(ne.length, ne[1]);
