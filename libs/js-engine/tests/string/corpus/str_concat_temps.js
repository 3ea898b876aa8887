// `+` over temporaries (a short left string no name holds grows in its own
// block) and string literals (made from what the parser kept of their text),
// next to strings two names share, non-ASCII and astral text, empty parts
// and strings that outgrow a short one's block. Text with astral code
// points is shown by its code points (lengths and positions differ from
// node's there by design: strings are code-point strings).
const cps = s => [...s].map(c => c.codePointAt(0).toString(16)).join(' ');
const show = (label, s) => console.log(label, [...s].length, JSON.stringify(s), cps([...s].slice(-3).join('')));

// Literals of each shape, evaluated again in a loop.
for (let k = 0; k < 2; k++) {
  for (const s of ['', 'a', 'caf\u00e9', '\u{1f600}', 'x\u{1f600}y\u00e9', '\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9z',
                   'eight ch', 'a longer literal of more than sixteen bytes']) {
    const last = [...s].pop() || '';
    console.log(k, [...s].length, last.codePointAt(0), s.includes('\u00e9'), s.toUpperCase(), s === 'caf\u00e9');
  }
}
show('template', `template ${'caf\u00e9'} \u{1f600} ${1 + 2}`);
show('template2', `\u00e9${''}${'\u{1f600}'}`);

// Temporaries joined with literals, numbers and other strings, of every
// length across a block's room.
let lens = [];
for (let i = 0; i < 40; i++) {
  const t = 'p' + i + ';' + '\u00e9' + i + '\u{1f600}' + 'q';
  lens.push([...t].length);
  if (i % 13 === 0) show('t' + i, t);
}
console.log(lens.join());
let grow = '';
for (let n = 0; n < 300; n++) {
  const piece = ('' + n + '') + (n % 7 === 0 ? '\u00e9' : '') + (n % 11 === 0 ? '\u{10437}' : '') + '';
  grow += piece;
  if (n % 50 === 0) show('grow' + n, grow);
}
show('grow', grow);
const bmp = grow.replace(/\u{10437}/gu, '#');
console.log(bmp.length, bmp.charCodeAt(17), bmp.codePointAt(bmp.length - 1), bmp.indexOf('#', 100), bmp.lastIndexOf('\u00e9'));

// A string two names share: the other name keeps the old text.
let a = 'ab' + 1;
const b = a;
a = a + 'cd';
const c = a + 'ef';
console.log(a, b, c, a === 'ab1cd', b === 'ab1');
let d = 'x' + 2;
const kept = [d];
d += 'y';
console.log(d, kept[0], kept[0] + d);
const obj = { s: 'o' + 3 };
obj.s += 'p';
const held = obj.s;
obj.s = obj.s + 'q';
console.log(obj.s, held);

// A getter that gives a fresh string, with `+=` through it and a setter.
let store = '';
const g = { get v() { return 'g' + store.length; }, set v(x) { store = x; } };
g.v += 'h';
g.v += '\u00e9';
console.log(store, g.v);

// Conversions: objects, arrays and numbers made strings on either side.
const o2 = { toString() { return 'ts' + 7; } };
console.log(o2 + 'x', 'x' + o2, [1, 2] + 'z' + [3], 1.5 + 'n' + -0 + 'm' + 1e21, ('k' + o2) + o2);

// Temporaries that are keys, compared, and read by position after growing.
const m = {};
for (let i = 0; i < 5; i++) m['key' + i + '_'] = i;
console.log(Object.keys(m).join(), m['key' + 3 + '_'], ('key' + 2 + '_') in m, ('a' + 1 + 'b') === 'a1b');
const long = 'L' + 'x'.repeat(60) + 1 + 'y';
console.log(long.length, long.slice(-4), (long + 'z').length, ('s' + 'x'.repeat(300) + 'e').length);

// A literal on either side of `+` with every kind of other operand, the
// literal empty or not.
const others = ['', 'str', '\u00e9\u{1f600}', 0, -0, 7, -12, 1.5, NaN, Infinity, 1e21, 2 ** 53, true, null, undefined,
                10n, [], [1, 'a'], {}, { valueOf() { return 'v' + 1; } }, { toString() { return 't'; }, valueOf() { return 9; } }];
for (const o of others) {
  const row = [('' + o), (o + ''), ('lit' + o), (o + 'lit'), ('\u00e9' + o + '\u{1f600}'), ('a' + o + 'b' + o + 'c')];
  console.log(row.map(s => JSON.stringify(s) + '/' + [...s].length).join(' '));
}
for (const bad of [Symbol('s'), Object.create(null), { toString() { throw new Error('no text'); } }]) {
  try { console.log('x' + bad); } catch (e) { console.log('left', e.name, e.message); }
  try { console.log(bad + 'x'); } catch (e) { console.log('right', e.name, e.message); }
}
// The other operand runs code, throws, or is itself made of literals.
let calls = 0;
const f = () => { calls++; return 'f' + calls; };
const boom = () => { throw new Error('boom' + calls); };
console.log('a' + f() + 'b', 'c' + (f() + 'd'), ('e' + 'f') + 'g', 'h' + ('i' + 'j'), 'k' + 'l');
try { console.log('before' + boom()); } catch (e) { console.log(e.message); }
try { console.log(boom() + 'after'); } catch (e) { console.log(e.message); }
const withGetter = { get g() { return 'got' + calls; } };
console.log('[' + withGetter.g + ']', withGetter.g + '!');
// Literals next to long strings: both sides grow past a short string.
const big = 'b'.repeat(250);
console.log(('pre' + big).length, (big + 'post').length, ('\u00e9'.repeat(130) + 'x').length, ('x' + big + 'y' + big).length);
// A literal whose other operand is a yield.
function* gen() {
  const a = 'start:' + (yield 1);
  const b = (yield 2) + ':end';
  return a + '|' + b;
}
const it = gen();
it.next();
it.next('one');
console.log(JSON.stringify(it.next('two')));
