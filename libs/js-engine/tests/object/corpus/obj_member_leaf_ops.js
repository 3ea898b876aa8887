// Operators over a member read and a number literal or a name (o.y + 1,
// i < list.length, n - this.x), off global names, near names and `this`:
// numbers read in place, and the reads that must go the general way: a
// name or entry holding another kind, a getter, a missing key, an array's
// length beside other bases' lengths, and a name not yet initialized.
var log = [];
function show(label, v) { console.log(label, typeof v, String(v)); }

var list = [1, 2, 3, 4, 5];
var o = { x: 3, y: 0.5 };
let t = { x: 10 };
var total = 0;
for (var i = 0; i < list.length; i++) {
  total += o.x * i;
  o.y = o.y + 1;
  t.x = 2 - t.x;
  total -= list.length - i;
}
show('loop', total);
show('loop y', o.y);
show('loop t', t.x);

function near(p, n) {
  var a = [7, 8], str = 'h\u00e9llo';
  return [p.x + n, n - p.x, a.length * n, 1 / p.x, p.x % n, p.x ** 2, n >>> p.x, p.x === 3, n < a.length,
          str.length - n];
}
show('near', near({ x: 3 }, 4));
show('near strings', near({ x: '3' }, 4));
show('near missing', near({ y: 3 }, 4));
show('near other n', near({ x: 3 }, '4'));
function withThis(n) { return [this.x - n, n * this.x, this.length + n]; }
show('this', withThis.call({ x: 5 }, 2));
show('this array', withThis.call([1, 2], 2));

// A global name's number beside a member read; then the name holds a string.
var n = 6;
show('global n', o.x + n);
n = 'six';
show('global n string', o.x + n);
show('literal first', 1 - o.x);
var lengths = [[1, 2], 'abc', '\u00e9x', '', { length: 9 }, { length: '9' }, new String('xy'), function (a, b) {}];
var cur;
for (var k = 0; k < lengths.length; k++) {
  cur = lengths[k];
  show('length ' + k, cur.length + 1);
}

// A getter runs once for each read, after the names before it.
var g = { get x() { log.push('get x'); return 2; } };
show('getter', g.x * 4);
show('getter right', 4 - g.x);
console.log(log.join(' '));

// An entry that changes kind between reads of one site.
var flip = { v: 1 };
for (var r = 0; r < 4; r++) {
  if (r === 2) flip.v = 'str';
  if (r === 3) flip.v = 10n;
  try { show('flip ' + r, flip.v + 1); } catch (e) { console.log('flip ' + r, e.constructor.name); }
}
try { show('tdz', o.x + late); } catch (e) { console.log('tdz', e.constructor.name); }
let late = 1;
show('after tdz', o.x + late);
