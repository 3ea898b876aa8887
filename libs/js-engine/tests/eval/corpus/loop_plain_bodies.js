// Loops whose bodies are plain expression statements, over names of every
// kind: top-level bindings, the global object's own properties, and names
// that turn into accessors, are deleted or made read-only while the loop
// runs; operators over numbers and over strings, objects with valueOf and
// BigInts; failures thrown from the middle of a body.
function show(label, f) {
  try {
    console.log(label, JSON.stringify(f()));
  } catch (e) {
    console.log(label, 'threw', e.constructor.name);
  }
}

// Top-level var and let bindings, written by assignment, compound
// assignment and updates.
var s = 0;
for (var i = 0; i < 10; i++) { s = s + i; s += 1; }
let t = 0;
for (let j = 0; j < 10; j++) { t = t + j * 2; t -= 1; }
var w = 5, n = 0;
while (w > 0) { w--; n += w; }
var d = 3;
do d = d - 1; while (d > 0);
console.log('bindings', s, i, t, n, w, d);

// Global object properties made by name, and a sloppy write that makes one.
globalThis.g = 1;
for (var k = 0; k < 5; k++) { g = g * 2; ++g; }
for (var k2 = 0; k2 < 3; k2++) made = k2 + (typeof made === 'number' ? made : 100);
console.log('properties', g, made, Object.getOwnPropertyDescriptor(globalThis, 'made').enumerable);

// A property turned into an accessor part way through: reads call the
// getter, writes the setter, `++` reads once and writes once.
globalThis.acc = 0;
var calls = [];
for (var a = 0; a < 6; a++) {
  acc = acc + 1;
  acc++;
  a === 2 ? Object.defineProperty(globalThis, 'acc', {
    get() { calls.push('get'); return 40; },
    set(v) { calls.push('set ' + v); },
    configurable: true,
  }) : 0;
}
console.log('accessor', acc, calls.join());

// Deleted part way through: a read throws, and a sloppy write makes the
// property again.
globalThis.gone = 1;
show('deleted read', function () {
  for (var q = 0; q < 5; q++) { gone = gone + 1; q === 2 ? delete globalThis.gone : 0; }
  return gone;
});
gone = 7;
for (var q2 = 0; q2 < 3; q2++) gone += 1;
console.log('made again', gone);

// Made read-only part way through: the sloppy writes are ignored; a strict
// function's write throws.
globalThis.fixed = 1;
for (var r = 0; r < 5; r++) { fixed = fixed + 1; r === 1 ? Object.defineProperty(globalThis, 'fixed', { writable: false }) : 0; fixed++; }
console.log('read-only', fixed);
show('strict write', function () { 'use strict'; for (var r2 = 0; r2 < 2; r2++) fixed = fixed + 1; return fixed; });

// Operators over numbers and over other kinds, in tests and bodies.
var o = { v: 3, valueOf() { calls.push('valueOf'); return this.v; } };
calls = [];
var out = [];
for (var x = '1'; x < 5; x++) out.push(typeof x + x);
for (var y = 0; y < o; y++) out.push(y + o);
var str = 'a';
for (var z = 0; z < 3; z++) { str = str + z; str += o; }
var big = 1n;
for (var b = 0n; b < 4n; b++) big = big * 2n + b;
var ob = { valueOf() { return 9; } };
ob++;
var u;
u++;
var nul = null;
nul++;
console.log('operators', out.join(), str, String(big), ob, u, nul, calls.length);
var cmp = [];
for (var c = 0; c < 2; c++) { cmp.push('10' < '9', '10' < 9, null < 1, undefined < 1, NaN < NaN, -0 < 0, [2] < 3); }
console.log('comparisons', cmp.join());

// A failure in the middle of a body ends the loop there.
var seen = 0;
show('thrown valueOf', function () {
  var bad = { valueOf() { throw new TypeError('no'); } };
  for (var e = 0; e < 5; e++) { seen = seen + 1; e === 3 ? seen = seen + bad : 0; seen++; }
  return seen;
});
console.log('seen', seen);
show('missing name', function () { for (var m = 0; m < 3; m++) { seen++; seen = seen + missing; } });
console.log('seen again', seen);
show('dead zone', function () { for (var p = 0; p < 2; p++) { late = late + 1; } let late = 0; });
