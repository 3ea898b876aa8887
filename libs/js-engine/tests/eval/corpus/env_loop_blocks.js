// Loop bodies of expression statements and let/const declarations, each
// run in a block record of its own: closures made on some iterations only
// see their own iteration's names, a name read before its declaration and
// a write to a const throw, and blocks inside loops inside calls reuse
// their records without keeping a value from the run before.
const fs = [];
let t = 0;
for (let i = 0; i < 9; i++) { let j = i * 2; const k = j + 1; i % 3 === 1 ? fs.push(() => [i, j, k].join('/')) : 0; t += k; }
console.log(t, fs.map((f) => f()).join(' '));

let fresh = '';
for (let i = 0; i < 5; i++) { let u; fresh += u === undefined ? 'u' : 'stale'; u = i; let w = u; fresh += w; }
console.log(fresh);

let late = [];
try {
  for (let i = 0; i < 6; i++) { let a = i; late.push(a); i === 3 ? b : 0; let b = a + 1; late.push(b); }
} catch (e) {
  late.push(e.name, e.message);
}
console.log(late.join());

let fixed = [];
try {
  for (let i = 0; i < 6; i++) { const c = i * 10; fixed.push(c); i === 4 ? c = 1 : 0; }
} catch (e) {
  fixed.push(e.name);
}
console.log(fixed.join());

let grid = 0, seen = [];
for (let i = 0; i < 4; i++) for (let j = 0; j < 3; j++) { let k = i * 3 + j; grid += k; k === 7 ? seen.push(() => k + ':' + i + ':' + j) : 0; }
console.log(grid, seen.map((f) => f()).join());

let n = 0, held = [];
while (n < 7) { let m = n; n = m + 1; n % 2 ? held.push(() => m) : 0; }
do { const d = n; n = d + 2; } while (n < 12);
console.log(n, held.map((f) => f()).join());

function sum(k) { let s = 0; for (let i = 0; i < k; i++) { let v = i + k; s += v; } return s; }
function step(b) { return twice(b); }
function twice(c) { return c * 2; }
let calls = [];
for (let r = 0; r < 4; r++) { let a = sum(r + 1); let b = step(r); calls.push(a + '|' + b); }
console.log(calls.join());

let inner = [];
for (let i = 0; i < 3; i++) { let x = i; { let y = x * 5; inner.push(y); } let z = (() => x + 100)(); inner.push(z); }
console.log(inner.join());

// for-of and for-in heads of one let or const name, each iteration's record
// taken again from the slot the last one parked unless a closure holds it.
const heads = [];
const hs = [];
for (const p of [1, 2, 3, 4, 5]) { p % 2 ? hs.push(() => p) : 0; heads.push(p * 10); }
heads.push(hs.map((f) => f()).join('/'));
try { for (const q of [1, 2, 3]) { heads.push(q); q === 2 ? q = 9 : 0; } } catch (e) { heads.push(e.name); }
try { for (let r of [1, heads.length]) heads.push(r); for (let z of [z]) heads.push(z); } catch (e) { heads.push(e.message); }
let keys = '';
const o = { a: 1, b: 2, c: 3 }, kept = [];
for (const k in o) { keys += k; k === 'b' ? kept.push(() => k) : 0; for (let v of [o[k], o[k] * 2]) keys += v; }
heads.push(keys + kept[0]());
let g2 = 0;
for (let x of [1, 2]) for (const y of [3, 4]) { let w = x * y; g2 += w; }
function total(a) { let t = 0; for (const e of a) t += e; return t; }
const sums = [];
for (const row of [[1, 2], [3], [4, 5, 6]]) sums.push(total(row));
const bumped = [];
for (let n of [1, 2, 3]) { n = n + 100; bumped.push(n); }
console.log(heads.join(), g2, sums.join(), bumped.join());

// for loops with lexical heads started again and again (nested, in calls),
// each start's record taken from the slot the last start parked unless a
// closure holds it; a head read before its initialization and a const head
// written by the update throw.
const starts = [];
const sf = [];
for (let i = 0; i < 4; i++) for (let j = 0; j < 3; j++) { i === j ? sf.push(() => i * 10 + j) : 0; starts.push(i + j); }
starts.push(sf.map((f) => f()).join('/'));
try { for (let k = k; k < 2; k++) starts.push(k); } catch (e) { starts.push(e.message); }
for (let r = 0; r < 3; r++) try { for (const c = r; c < 5; c = c + 1) starts.push(c); } catch (e) { starts.push(e.name); }
function pairs(n) { let s = ''; for (let a = 0, b = n; a < b; a++, b--) s += a + ':' + b + ' '; return s; }
for (let q = 3; q < 6; q++) starts.push(pairs(q));
console.log(starts.join());
