// Positional reads of non-ASCII text in every order (forward scans, backward
// scans, jumps, reads between searches), and member reads on string values
// that String.prototype answers, or that pass it by.
const parts = [];
for (let i = 0; i < 300; i++) parts.push(i % 7 === 0 ? 'caf\u00e9' : i % 11 === 0 ? '\u20ac' + i : 'w' + i);
const s = parts.join(' ');
let fwd = 0;
for (let i = 0; i < s.length; i++) fwd = (fwd * 31 + s.charCodeAt(i)) | 0;
let back = 0;
for (let i = s.length - 1; i >= 0; i--) back = (back * 31 + s.charCodeAt(i)) | 0;
console.log('scans', s.length, fwd, back);
const picks = [];
for (const i of [5, 4, 40, 39, 41, 0, 1000, 999, 31, 32, 33, 64, 63, 1, s.length - 1, s.length, -1, 2])
  picks.push(s.charCodeAt(i), s.codePointAt(i), s.charAt(i), s[i]);
console.log('picks', picks.join());
let steps = [];
for (let i = 0; i < s.length; i += 37) steps.push(s.charCodeAt(i), s.charCodeAt(i + 3), s.charCodeAt(i - 2));
console.log('strides', steps.join());
let found = [], p = 0;
while ((p = s.indexOf('caf\u00e9', p)) >= 0) { found.push(p, s.charCodeAt(p + 3), s.charAt(p - 1)); p++; }
console.log('search', found.length, found.slice(0, 12).join(), found.slice(-6).join());
// Strings that share text and derived strings read their own positions.
const t = s + '\u00f6';
const u = s.slice(7, 200);
const mixed = [];
for (let i = 0; i < 190; i += 3) mixed.push(t.charCodeAt(i + 300), u.charCodeAt(i), s.charCodeAt(i + 100));
console.log('shared', t.length, u.length, t.charCodeAt(t.length - 1), mixed.join());
let rebuilt = '';
for (let i = 0; i < u.length; i++) rebuilt += u[i];
console.log('rebuilt', rebuilt === u);

const show = (label, f) => {
  try { console.log(label, String(f())); } catch (e) { console.log(label, e.name + ': ' + e.message); }
};
show('length', () => 'h\u00e9llo'.length);
show('method', () => typeof 'x'.charCodeAt);
show('own index', () => 'h\u00e9llo'['1']);
show('non-canonical index', () => 'abc'['01']);
show('missing', () => 'abc'.nothingHere);
show('from Object.prototype', () => 'abc'.hasOwnProperty('1'));
String.prototype[''] = 'empty key';
String.prototype['01'] = 'zero one';
String.prototype['-0'] = 'minus zero';
show('empty key', () => 'abc'['']);
show('key 01', () => 'abc'['01']);
show('key -0', () => 'abc'['-0']);
Object.defineProperty(String.prototype, 'sloppyKind', { get() { return typeof this; }, configurable: true });
Object.defineProperty(String.prototype, 'strictKind', { get() { 'use strict'; return typeof this; }, configurable: true });
Object.defineProperty(String.prototype, 'noGetter', { set(v) {}, configurable: true });
show('sloppy getter', () => 'abc'.sloppyKind);
show('strict getter', () => 'abc'.strictKind);
show('setter only', () => 'abc'.noGetter);
const saved = String.prototype.charCodeAt;
String.prototype.charCodeAt = function (i) { return 'mine ' + i + ' ' + this; };
show('replaced', () => 'abc'.charCodeAt(1));
delete String.prototype.charCodeAt;
show('deleted', () => typeof 'abc'.charCodeAt);
Object.prototype.charCodeAt = function () { return 'from Object.prototype'; };
show('inherited', () => 'abc'.charCodeAt(0));
delete Object.prototype.charCodeAt;
String.prototype.charCodeAt = saved;
show('restored', () => 'abc'.charCodeAt(1));
const seen = [];
const objectProto = Object.getPrototypeOf(String.prototype);
Object.setPrototypeOf(String.prototype, new Proxy(objectProto, {
  get(target, key, receiver) { seen.push(String(key) + ':' + typeof receiver); return Reflect.get(target, key, receiver); },
}));
show('through proxy', () => ['abc'.charAt(1), 'abc'.viaProxy, typeof 'abc'.toString, typeof 'abc'.valueOf].join());
show('proxy hasOwnProperty', () => 'abc'.hasOwnProperty('length'));
Object.setPrototypeOf(String.prototype, objectProto);
console.log('proxy saw', seen.join());
show('symbol key', () => typeof 'abc'[Symbol.iterator]);
show('null base', () => null.charCodeAt);
