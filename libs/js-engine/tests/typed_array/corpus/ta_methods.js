// The TypedArray.prototype methods against node: copying and writing,
// search, callbacks, sorting, join and the iterators.
var show = (a) => Array.from(a, (x) => (Object.is(x, -0) ? '-0' : String(x))).join();
var u = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]);
u.set(u.subarray(0, 4), 2);
console.log(show(u));
u.set(new Uint16Array(u.buffer, 0, 2), 4);
console.log(show(u));
u.set([300, -1], 6);
console.log(show(u), show(u.copyWithin(0, 5)), show(u.copyWithin(3, 0, 2)));
console.log(show(new Int16Array(6).fill(-3, 1, -2)), show(new Float32Array(3).fill(0.1)));
var f = new Float64Array([3, NaN, 1, -0, 0, NaN, -Infinity, 2]);
console.log(show(f.slice().sort()), show(f.toSorted((a, b) => b - a)), show(f));
console.log(f.indexOf(NaN), f.includes(NaN), f.indexOf(0), f.lastIndexOf(0), f.indexOf(1, -6), f.lastIndexOf(3, -9));
var b = new BigInt64Array([5n, -1n, 0n, -(2n ** 40n), 5n]);
console.log(show(b.sort()), b.indexOf(5n), b.lastIndexOf(5n), b.includes(0), b.includes(0n));
console.log(f.join(), f.join(''), f.join(null), new Float64Array([1e21, 1e-7]).join(';'));
var i8 = new Int8Array([1, -2, 3, -4]);
console.log(show(i8.map((x) => x * 100)), show(i8.filter((x) => x > 0)), i8.reduce((a, x) => a + x),
  i8.reduceRight((a, x) => a + ',' + x, 's'));
console.log(i8.find((x) => x < 0), i8.findIndex((x) => x < 0), i8.findLast((x) => x > 0), i8.findLastIndex((x) => x > 9),
  i8.every((x) => x > -5), i8.some((x) => x > 3));
console.log(show(i8.with(-1, 9)), show(i8.toReversed()), show(i8.reverse()), i8.at(-1), i8.at(9));
console.log([...i8.keys()].join(), [...i8.entries()].join('|'), [...i8].join());
var sub = new Uint8Array([1, 2, 3, 4, 5]).subarray(1, -1);
console.log(show(sub), sub.byteOffset, sub.length, sub.buffer.byteLength);
class S extends Uint8Array { static get [Symbol.species]() { return Uint16Array; } }
var s = new S([1, 2, 250]);
console.log(s.slice(1).constructor.name, show(s.map((x) => x * 2)), s.filter(() => true).constructor.name);
console.log(String(new Uint8Array([1, 2])), Object.prototype.toString.call(new Float32Array(1)),
  new Int8Array(2)[Symbol.toStringTag], Uint8Array.prototype[Symbol.toStringTag]);
console.log(show(Int8Array.of(1, 2, 300)), show(Uint8Array.from([1, 2, 3], (v, k) => v * 10 + k)),
  show(Uint8Array.from({ length: 2, 0: '7' })), show(Uint8Array.from(new Set([4, 5]))));
var calls = [];
new Int8Array([3, 2, 1]).sort((a, b) => { calls.push(a + ':' + b); return a - b; });
console.log(new Int8Array([3, 2, 1]).sort((a, b) => a - b).join(), calls.length > 0);
var keys = [];
for (var k in new Uint8Array(3)) keys.push(k);
console.log(keys.join(), Object.keys(new Int8Array(2)).join(), 1 in new Int8Array(2), 2 in new Int8Array(2),
  '-0' in new Int8Array(2), JSON.stringify(new Uint8Array([1, 2])));
