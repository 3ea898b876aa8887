// Case mapping, trimming, padding, repetition, the HTML methods and the
// String statics.
const show = (label, f) => {
  try { const v = f(); console.log(label, typeof v === 'string' ? '[' + v + ']' : String(v)); }
  catch (e) { console.log(label, e.name + ': ' + e.message); }
};
const cps = s => [...s].map(c => c.codePointAt(0).toString(16)).join(' ');
for (const s of ['Hello World', '\u00df', '\u0130', 'I\u0307', '\u0149', '\u01f0', '\ufb03', '\u1e9e', '\u03a3', 'A\u03a3', 'A\u03a3b', 'A\u03a3 b',
                 'A.\u03a3', '\u03a3\u03a3', 'A\u03a3\u0301', '\u0391\u0301\u03a3', '\u10d0\u13a0\u13f8\uab70', '\u0587', '\u1f80\u1fb3',
                 'd\u017e', '\u01c5', '\u0345', '\u2126\u212a\u212b', '\u0131i', '\uff41\u24d0', '\ud801\udc28\ud801\udc00', '\ud83d\ude00a']) {
  show(`lower ${cps(s)}`, () => cps(s.toLowerCase()));
  show(`upper ${cps(s)}`, () => cps(s.toUpperCase()));
  show(`locale ${cps(s)}`, () => cps(s.toLocaleUpperCase()) + '/' + cps(s.toLocaleLowerCase()));
}
// Letters beside the ASCII letters' edges, code points whose mappings share
// their low byte (U+00E9, U+01E9, U+03E9, U+1EE9), and every code point up
// to U+24FF in one text, mapped whole.
show('ascii edges', () => '@AZ[`az{ \u00e9\u01e9\u03e9\u1ee9\u00e9\u01e9'.toUpperCase() + '/' + '@AZ[`az{ \u00c9\u01e8\u03e8\u1ee8\u00c9'.toLowerCase());
show('block', () => {
  let all = '';
  for (let c = 0x80; c < 0x2500; c++) all += String.fromCodePoint(c);
  let h = 0;
  for (const t of [all.toUpperCase(), all.toLowerCase()]) for (let i = 0; i < t.length; i++) h = (Math.imul(h, 31) + t.charCodeAt(i)) | 0;
  return [h, all.toUpperCase().length, all.toLowerCase().length].join();
});
const spaces = '\t\n\v\f\r \u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff';
show('trim all', () => (spaces + 'x' + spaces).trim());
show('trim keeps', () => cps(('\u0085\u180e\u200bx\u200b\u180e\u0085').trim()));
show('trimStart', () => (spaces + 'a b' + spaces).trimStart().length);
show('trimEnd', () => (spaces + 'a b' + spaces).trimEnd().length);
show('trimLeft is trimStart', () => String.prototype.trimLeft === String.prototype.trimStart && String.prototype.trimRight === String.prototype.trimEnd);
show('trimLeft name', () => String.prototype.trimLeft.name + ',' + String.prototype.trimRight.name);
show('trim obj', () => String.prototype.trim.call({ toString: () => '  o  ' }));
for (const [n, f] of [[5], [5, 'ab'], [6, '\u00e9\u0416'], [2, 'x'], [-1, 'x'], [NaN], [7, ''], [5, undefined], [5, null], ['8', 12]]) {
  show(`padStart(${n},${f})`, () => 'abc'.padStart(n, f));
  show(`padEnd(${n},${f})`, () => '\u00e9b'.padEnd(n, f));
}
// The count's RangeError text is the engine's own ("Invalid count value").
const showKind = (label, f) => {
  try { console.log(label, '[' + f() + ']'); } catch (e) { console.log(label, e.name); }
};
for (const n of [0, 1, 3, 2.9, '2', -0, NaN, null, -1, Infinity, -Infinity]) {
  showKind(`repeat(${n})`, () => 'ab\u00e9'.repeat(n));
  showKind(`empty repeat(${n})`, () => ''.repeat(n));
}
show('repeat huge empty', () => ''.repeat(2 ** 40));
const html = ['anchor', 'big', 'blink', 'bold', 'fixed', 'fontcolor', 'fontsize', 'italics', 'link', 'small', 'strike', 'sub', 'sup'];
for (const m of html) {
  show(m, () => 'x"y'[m]('a"b"c'));
  show(m + ' length', () => String.prototype[m].length);
}
show('anchor undefined', () => 'x'.anchor());
show('link obj', () => String.prototype.link.call(12, { toString: () => '"u"' }));
show('bold null', () => String.prototype.bold.call(null));
show('fromCharCode', () => String.fromCharCode(104, 0x00e9, 0x416, 65 + 65536, -1 >>> 16, '66', 67.9, { valueOf: () => 68 }));
show('fromCharCode none', () => String.fromCharCode());
show('fromCharCode NaN', () => cps(String.fromCharCode(NaN, Infinity, -Infinity, undefined, null, true)));
show('fromCharCode symbol', () => String.fromCharCode(Symbol()));
show('fromCodePoint', () => cps(String.fromCodePoint(0x1f600, 65, -0, '66', 0x10ffff, { valueOf: () => 0x416 })));
for (const bad of [1.5, -1, 0x110000, NaN, Infinity, undefined, 'x'])
  show(`fromCodePoint(${String(bad)})`, () => String.fromCodePoint(65, bad));
show('fromCodePoint none', () => String.fromCodePoint());
show('raw', () => String.raw`a\n${1}b${2}\u00e9`);
show('raw object', () => String.raw({ raw: ['a', 'b', 'c'] }, 1, 2, 3, 4));
show('raw short', () => String.raw({ raw: { length: 2, 0: 'x', 1: 'y' } }, '-'));
show('raw string', () => String.raw({ raw: 'xyz' }, '-', '+'));
show('raw zero', () => String.raw({ raw: { length: 0 } }, 1));
show('raw neg', () => String.raw({ raw: { length: -3 } }, 1));
show('raw null', () => String.raw(null));
show('raw nothing', () => String.raw({}));
show('String()', () => String() + '|' + String(undefined) + '|' + String(null) + '|' + String(Symbol('d')) + '|' + String(Symbol()) + '|' + String([1, [2]]));
show('new String(symbol)', () => new String(Symbol('d')));
show('String props', () => [String.length, String.name, String.fromCharCode.length, String.fromCodePoint.length, String.raw.length].join());
show('proto', () => [Object.getPrototypeOf(String.prototype) === Object.prototype, String.prototype.length, String.prototype.constructor === String].join());
class MyStr extends String { twice() { return this + this; } }
show('subclass', () => new MyStr('ab').twice() + new MyStr('ab').length);
