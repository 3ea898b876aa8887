// RegExp objects: the constructor, the flag and source accessors, toString,
// compile, the d flag's indices, and the messages of the receiver checks.
function err(f) {
  try { return String(f()); } catch (e) { return e.constructor.name; }
}
var sources = ['/', '\\/', '[/]', '\n', '\\\n', '\r', '\u2028', 'a/b/c', '[\\]/]/', '', 'a|b', '(?:)'];
for (var i = 0; i < sources.length; i++) {
  var r = new RegExp(sources[i]);
  console.log(i, JSON.stringify(r.source), String(r), r.test('a/b/c'));
}
var r = /a/g;
console.log(RegExp(r) === r, RegExp(r, undefined) === r, new RegExp(r) === r, RegExp(r, 'i').flags, new RegExp(r).flags);
var o = /x/; o.constructor = Object;
console.log(RegExp(o) === o);
var like = { source: 'ab', flags: 'g' };
like[Symbol.match] = true;
console.log(String(new RegExp(like)), RegExp(like) === like);
console.log(new RegExp().source, new RegExp(undefined, undefined).source, new RegExp(null).source, String(new RegExp(1, '')));
console.log(/a/dgimsy.flags, /a/v.flags, /a/.flags === '', RegExp.prototype.flags === '');
console.log(RegExp.prototype.global, RegExp.prototype.sticky, RegExp.prototype.source, RegExp.prototype.toString());
console.log(err(function () { return Object.getOwnPropertyDescriptor(RegExp.prototype, 'global').get.call({}); }));
console.log(err(function () { return Object.getOwnPropertyDescriptor(RegExp.prototype, 'source').get.call(3); }));
var flagsGet = Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags').get;
console.log(flagsGet.call({ global: 1, sticky: 'x', unicode: 0, hasIndices: [] }), err(function () { return flagsGet.call(1); }));
var log = [];
var spy = {};
['hasIndices', 'global', 'ignoreCase', 'multiline', 'dotAll', 'unicode', 'unicodeSets', 'sticky'].forEach(function (k) {
  Object.defineProperty(spy, k, { get: function () { log.push(k); return k.length > 6; } });
});
console.log(flagsGet.call(spy), log.sort().join());
console.log(RegExp.prototype.toString.call({ source: 'S', flags: 'F' }), err(function () { return RegExp.prototype.toString.call(1); }));
console.log(Object.getOwnPropertyNames(RegExp.prototype).sort().join());
console.log(RegExp.length, RegExp.name, RegExp[Symbol.species] === RegExp);
// The prototype is read before the pattern is converted.
var order = [];
var nt = function () {}.bind();
Object.defineProperty(nt, 'prototype', { get: function () { order.push('proto'); return RegExp.prototype; } });
Reflect.construct(RegExp, [{ toString: function () { order.push('P'); return 'a'; } }, { toString: function () { order.push('F'); return 'g'; } }], nt);
console.log(order.join());
class Sub extends RegExp {}
var s = new Sub('b', 'g');
console.log(s instanceof Sub, s.test('abc'), s.lastIndex, Object.getPrototypeOf(s) === Sub.prototype);
var c = /x/y;
console.log(c.compile('b', 'g') === c, c.source, c.flags, c.lastIndex, c.compile(/q/i).flags, c.source);
console.log(err(function () { return c.compile(/q/, 'g'); }), err(function () { return c.compile('('); }), c.source);
var m = /(?<x>a)(z)?(?<y>b)/d.exec('xab');
console.log(JSON.stringify(m.indices), JSON.stringify(m.indices.groups), Object.keys(m).join());
console.log(/a/.exec('a').indices, 'indices' in /a/.exec('a'));
console.log(err(function () { return new RegExp('('); }), err(function () { return new RegExp('a', 'gg'); }), err(function () { return RegExp('a', 'z'); }));
console.log(err(function () { return RegExp.prototype.exec.call({}, 'a'); }), err(function () { return RegExp.prototype.test.call(1, 'a'); }));
console.log([/a/, /b/gi, new RegExp('/', 'g'), new RegExp('\n'), new RegExp('')]);
