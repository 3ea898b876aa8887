// indexOf, lastIndexOf, includes, startsWith, endsWith, split, replace and
// replaceAll of plain texts over many small texts and search texts (ASCII
// and other code points of the Basic Multilingual Plane), with start
// positions in and out of range; then array searches, far index writes and
// string spreads.
let seed = 12345;
function rand(n) {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed % n;
}
const alphabet = ['a', 'b', 'ab', '\u00e9', '\u4e2d', 'x'];
function text(max) {
  let s = '';
  const n = rand(max + 1);
  for (let i = 0; i < n; i++) s += alphabet[rand(alphabet.length)];
  return s;
}
const positions = [undefined, -3, 0, 1, 2, 5, 100, NaN, Infinity, -Infinity];
const lines = [];
for (let round = 0; round < 300; round++) {
  const s = text(10), t = text(3);
  const p = positions[rand(positions.length)];
  lines.push([
    JSON.stringify(s), JSON.stringify(t), String(p),
    s.indexOf(t, p), s.lastIndexOf(t, p), s.includes(t, p), s.startsWith(t, p), s.endsWith(t, p),
    JSON.stringify(s.split(t)), JSON.stringify(s.split(t, 2)),
    JSON.stringify(s.replace(t, '[$&]')), JSON.stringify(s.replaceAll(t, '<$`|$\'>')),
  ].join(' '));
}
for (const l of lines) console.log(l);
const long = 'x'.repeat(3000), near = 'x'.repeat(1500) + 'y';
console.log(long.indexOf(near), long.lastIndexOf(near), long.includes(near), (long + near).indexOf(near),
            (near + long).lastIndexOf(near), (long + near + long).split(near).length);
const arr = [long, near, NaN, 'x', -0];
console.log(arr.indexOf(near), arr.lastIndexOf(long), arr.includes(NaN), arr.indexOf(NaN), arr.includes(0),
            arr.indexOf('x'.repeat(1500) + 'y'), arr.lastIndexOf('x'.repeat(3000)));
const a = [1];
a[10] = 2;
console.log(a.length, Object.keys(a).join(), 5 in a);
Object.defineProperty(a, '20', { value: 3, writable: true, enumerable: true, configurable: true });
console.log(a.length, Object.keys(a).join());
const b = [];
b['7'] = 'seven';
console.log(b.length, b.join('-'));
const word = 'h\u00e9\u4e2do';
console.log(JSON.stringify([...word]), JSON.stringify({ ...word }), Math.max(...'123'));
const { 1: second, ...rest } = word;
console.log(second, JSON.stringify(rest));
