// Global names in loops, read and written through operator trees worked
// out where the names are held: the trees keep their values when a name
// comes to hold a string, a boolean or undefined, or becomes an accessor,
// read-only or deleted between turns, inside `with` bodies, and nested
// past the depth worked out in place.
var a = 1, b = 2, c = 0, t = 0, out = [];
for (var i = 0; i < 12; i++) {
  t = (a * 3 + (b ^ (i >>> 1))) % 7 - (i & 3) / 2;
  c += a * 0.5 / (b + 1) - (i | 1);
  if (i === 3) b = 'x';
  if (i === 5) b = true;
  if (i === 7) b = undefined;
  if (i === 9) b = 4;
  out.push(t, c);
}
console.log(JSON.stringify(out));

// Comparisons give booleans, which a compound assignment adds as numbers.
var n = 0, m = 0, flag = null;
for (var j = 0; j < 6; j++) {
  flag = j * 2 < n + 3;
  m += j < 3;
  n = n + (j > 1) * 2;
}
console.log(flag, m, n);

// The name read (a property of the global object made by assignment, as a
// `var` declaration's could not be redefined) becomes an accessor, then
// read-only, then is deleted and made again.
globalThis.g = 5;
var acc = 0, reads = 0;
for (var k = 0; k < 8; k++) {
  acc = acc + g * 2 - 1;
  if (k === 1) Object.defineProperty(globalThis, 'g', { get: function () { reads++; return 10; }, configurable: true });
  if (k === 3) Object.defineProperty(globalThis, 'g', { value: 3, writable: false, configurable: true });
  if (k === 4) g = 100;
  if (k === 5) {
    delete globalThis.g;
    globalThis.g = 1;
  }
}
console.log(acc, reads, g);

// A target made read-only keeps its value; an accessor target calls its
// setter with the value worked out.
globalThis.ro = 0;
var sets = [];
for (var p = 0; p < 6; p++) {
  ro = ro + p * 2;
  ro += p;
  if (p === 2) Object.defineProperty(globalThis, 'ro', { writable: false });
}
console.log(ro);
globalThis.st = 1;
Object.defineProperty(globalThis, 'st', {
  get: function () { return 2; },
  set: function (v) { sets.push(v); },
  configurable: true,
});
for (var q = 0; q < 3; q++) { st = st * 3 + q; st += q * q; q++; q--; }
console.log(JSON.stringify(sets), st);

// Top-level let names, read and updated alongside var names.
let lx = 1;
var vy = 2;
for (var r = 0; r < 5; r++) { lx = (lx * 7 + vy) % 11 - r; vy += lx * 2 - (r & 1); lx++; }
console.log(lx, vy);

// A `with` object that holds one of the names for a while.
var w = 1, wsum = 0, holder = { w: 50 };
for (var s2 = 0; s2 < 4; s2++) {
  with (s2 % 2 ? holder : {}) { wsum = wsum + (w * 2 + s2) % 9; w++; }
}
console.log(wsum, w, holder.w);

// Operators nested deeper than the trees worked out in place.
var d = 1, deep = 0;
for (var e = 0; e < 4; e++) {
  deep = ((((((((((d + e) * 2 + 1) * 2 + 1) * 2 + 1) * 2 + 1) * 2 + 1) % 1000) - 3) * 2) + (d - e)) | 0;
  d = d + deep % 5;
}
console.log(deep, d);
