// String keys of every length around the short-key boundary (16 bytes),
// made in different ways (literals, joins, slices, repeats), with NUL and
// non-ASCII bytes, beside number keys of the same text: each finds only
// its own entry, through deletes and the table's growth.
var m = new Map();
var keys = [];
for (var n = 0; n <= 20; n++) {
  var base = 'k'.repeat(n);
  keys.push(base, base + '\0', 'x' + base.slice(1), base + '\u00e9');
}
keys.push('1', 1, '1.5', 1.5, '-0', -0, 'NaN', NaN, 'true', true);
keys.forEach(function (k, i) { m.set(k, i); });
console.log('size', m.size, keys.length);
var found = [];
for (var n = 0; n <= 20; n++) {
  var made = '';
  for (var i = 0; i < n; i++) made += 'k';
  var cut = ('<' + made + '\u00e9>').slice(1, n + 1);
  found.push(m.get(made), m.get(cut), m.get(made + '\0'), m.get(made + '\u00e9'), m.has(made + 'k\0'));
}
console.log(found.join(','));
console.log(m.get('1'), m.get(1), m.get('1.5'), m.get(1.5), m.get('-0'), m.get(0), m.get('NaN'), m.get(NaN), m.get(true));
for (var n = 0; n <= 20; n += 3) m.delete('k'.repeat(n));
for (var i = 0; i < 2000; i++) m.set('w' + i, i);
var after = [];
for (var n = 0; n <= 20; n++) after.push(m.has('k'.repeat(n)) ? 1 : 0, m.get('k'.repeat(n) + '\0'));
console.log(after.join(','), m.size, m.get('w1999'), m.get('w' + 1000), m.get('w2000'));
var s = new Set(['abcdefghijklmnop', 'abcdefghijklmnopq', 'abcdefghijklmno']);
console.log(s.has('abcdefghijklmno' + 'p'), s.has('abcdefghijklmnop'.slice(0, 15)), s.has('abcdefghijklmnopqr'.slice(0, 17)), s.has('abcdefghijklmnoq'));
