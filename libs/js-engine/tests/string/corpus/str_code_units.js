// charCodeAt and codePointAt at positions of every kind (whole numbers read
// at once, the rest through ToIntegerOrInfinity) and on receivers of every
// kind, over ASCII and two-byte text, scanned while the text grows.
const show = (label, f) => {
  try { console.log(label, String(f())); } catch (e) { console.log(label, e.name); }
};
const texts = ['abc', 'h\u00e9ll\u00f6', '\u0416\u20ac\u00e9x'];
const positions = [0, -0, 1, 2, 3, 4, 0.5, 2.9999999999999996, 1e-300, -1e-300, -0.5, -1, 2 ** 31, 2 ** 32,
  2 ** 53 - 1, 2 ** 53, 2 ** 53 + 2, 1e21, 1e300, -1e300, Number.MAX_VALUE, Number.MIN_VALUE];
for (const s of texts) {
  const row = [];
  for (const p of positions) row.push(s.charCodeAt(p), s.codePointAt(p));
  console.log(s, row.join());
}
// Receivers other than a string are made strings first, before the position.
const order = [];
const spy = (name, v) => ({ toString() { order.push(name); return v; }, valueOf() { order.push(name + '#'); return v; } });
show('wrapper', () => String.prototype.charCodeAt.call(new String('x\u00e9'), 1));
show('number', () => String.prototype.charCodeAt.call(1234, 2));
show('boolean', () => String.prototype.codePointAt.call(false, 4));
show('object', () => String.prototype.charCodeAt.call(spy('this', 'y\u00f6'), spy('pos', 1)));
show('object cp', () => String.prototype.codePointAt.call(spy('this', '\u20acz'), spy('pos', 0)));
show('null', () => String.prototype.charCodeAt.call(null, 0));
show('undefined', () => String.prototype.codePointAt.call(undefined, 0));
show('symbol pos', () => 'abc'.charCodeAt(Symbol()));
show('throwing pos', () => 'abc'.charCodeAt({ valueOf() { throw new RangeError('no'); } }));
console.log(order.join(' '));
// A scan of text that grows while it is read, and of pieces of it.
let grown = 'start\u00e9';
let sum = 0;
for (let i = 0; i < 400; i++) {
  grown += i % 5 === 0 ? '\u00f6' + i : 'w' + i;
  sum = (sum * 31 + grown.charCodeAt(i) + grown.codePointAt(grown.length - 1)) | 0;
}
const piece = grown.slice(3, 300);
let psum = 0;
for (let i = 0; i < piece.length; i++) psum = (psum * 31 + piece.charCodeAt(i)) | 0;
console.log('grown', grown.length, sum, piece.length, psum, piece.charCodeAt(piece.length), grown.charCodeAt(-1));
