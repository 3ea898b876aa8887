// Labeled loops, label sets, labeled blocks and switch, break and continue
// through finally blocks.
var out = [];
a: for (var i = 0; i < 3; i++) {
  for (var j = 0; j < 3; j++) {
    if (j == 1) continue a;
    if (i == 2) break a;
    out.push('' + i + j);
  }
}
console.log(out.join());

var n = 0;
x: y: while (true) { n++; if (n < 3) continue x; break y; }
console.log(n);

var s = '';
outer: { s += 'a'; inner: { s += 'b'; break outer; } s += 'c'; }
console.log(s);

s = '';
l: switch (1) { case 1: for (;;) { s += 'y'; break l; } case 2: s += 'z'; }
console.log(s);

s = '';
m: for (var v of [1, 2, 3]) {
  for (var k in { p: 1, q: 2 }) { if (v == 2) continue m; s += v + k; }
}
console.log(s);

function ret() { try { return 'try' } finally { console.log('finally runs') } }
console.log(ret());
function override() { try { return 1 } finally { return 2 } }
console.log(override());
function loop() {
  for (var k = 0; k < 3; k++) { try { if (k == 1) break; } finally { console.log('f' + k) } }
  return k;
}
console.log(loop());
for (var c = 0; c < 2; c++) { try { continue; } finally { console.log('c' + c) } }
function swallow() { l: try { throw new Error('lost') } finally { break l; } return 'after'; }
console.log(swallow());
function nested() {
  try { try { throw 1 } finally { console.log('inner') } }
  catch (e) { console.log('caught ' + e) }
  finally { console.log('outer') }
}
nested();
