// Buffers: resizing under length-tracking and fixed views, detach, slice
// with its species, and the refusals that name the problem.
var rab = new ArrayBuffer(8, { maxByteLength: 16 });
var track = new Uint16Array(rab, 2);
var fixed = new Int32Array(rab, 0, 2);
var view = new DataView(rab, 4);
var rows = [];
for (var n of [7, 2, 1, 0, 12, 16]) {
  rab.resize(n);
  rows.push([n, track.length, fixed.length, fixed.byteLength, track.byteOffset, (() => {
    try { return view.byteLength; } catch (e) { return e.name; }
  })()].join(':'));
}
console.log(rows.join(' '));
// node 20 detaches through structuredClone; this engine through transfer.
var detach = (b) => (typeof b.transfer === 'function' ? b.transfer() : structuredClone(b, { transfer: [b] }));
var t2 = new ArrayBuffer(8);
new Uint8Array(t2).set([1, 2, 3, 4, 5, 6, 7, 8]);
var u = new Uint8Array(t2);
var moved = detach(t2);
console.log(u.length, u.byteLength, u.byteOffset, t2.byteLength, String(new Uint8Array(moved)), u[0], 0 in u);
for (var f of [() => u.fill(1), () => u.at(0), () => new Uint8Array(t2), () => new DataView(t2), () => t2.slice(0),
  () => new ArrayBuffer(4, { maxByteLength: 2 }), () => new Uint8Array(-1),
  () => new Int16Array(new ArrayBuffer(3)), () => new Int16Array(new ArrayBuffer(4), 1),
  () => new Int16Array(new ArrayBuffer(4), 6), () => new Int16Array(new ArrayBuffer(4), 2, 2),
  () => new DataView(new ArrayBuffer(4), 5), () => new DataView(new ArrayBuffer(4), 2, 3),
  () => new DataView(new ArrayBuffer(4)).getInt32(1), () => new BigInt64Array([1]), () => Int8Array(2)]) {
  try { f(); console.log('ok'); } catch (e) { console.log(e.name); }
}
var src = new ArrayBuffer(8);
new Uint8Array(src).set([9, 8, 7, 6, 5, 4, 3, 2]);
console.log(String(new Uint8Array(src.slice(-3))), String(new Uint8Array(src.slice(2, -2))), src.slice(5, 2).byteLength);
var calls = 0;
console.log(src.slice({ valueOf() { calls++; return 6; } }).byteLength, calls);
class B extends ArrayBuffer {}
var sb = new B(4).slice(1);
console.log(sb instanceof B, sb.byteLength, ArrayBuffer.isView(u), ArrayBuffer.isView(view), ArrayBuffer.isView(src));
