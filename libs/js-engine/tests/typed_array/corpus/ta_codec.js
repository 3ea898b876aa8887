// Element conversion: integer wrap-around, Uint8Clamped rounding, float
// rounding, BigInt truncation, and typed-array-to-typed-array copies.
var show = (a) => Array.from(a, (x) => (Object.is(x, -0) ? '-0' : String(x))).join();
var values = [0, -0, 1.5, 2.5, -1.5, 127, 128, 255, 256, -129, 65535, 65536, 2 ** 31, 2 ** 32 + 7, -(2 ** 32) - 1,
  1e20, -1e20, NaN, Infinity, -Infinity, 0.1, 1 / 3, 3.4028235677973366e38, 1e-46, 2 ** -149];
for (var C of [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
  Float32Array, Float64Array]) {
  console.log(C.name, show(new C(values)));
}
var big = [0n, 1n, -1n, 2n ** 63n, 2n ** 64n + 5n, -(2n ** 63n), -(2n ** 63n) - 1n, 12345678901234567890123n];
console.log(show(new BigInt64Array(big)));
console.log(show(new BigUint64Array(big)));
console.log(show(new Uint8Array(new Float64Array([256.7, -1, NaN, 1e10]))));
console.log(show(new Float32Array(new Float64Array([0.1, 1e39, -1e-50]))));
console.log(show(new BigUint64Array(new BigInt64Array([-1n, -2n]))));
var f = new Float64Array([1.5, -2.25]);
console.log(show(new Uint8Array(f.buffer)));
var d = new DataView(new ArrayBuffer(16));
d.setFloat64(0, Math.PI);
d.setUint32(8, 0xdeadbeef, true);
console.log(show(new Uint8Array(d.buffer)));
console.log(d.getInt16(8), d.getInt16(8, true), d.getUint32(8).toString(16), d.getFloat32(0), d.getBigInt64(0));
d.setBigUint64(0, 2n ** 64n - 3n);
console.log(d.getBigInt64(0), d.getBigUint64(0, true), d.getInt8(7));
