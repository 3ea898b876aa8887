// A RegExp object's own lastIndex as each kind of operation first meets
// it (every line starts from a fresh object), anchored patterns searched
// from later positions, class tests on ASCII and other code points, and
// replace with and without a template.
function err(f) {
  try { return String(f()); } catch (e) { return e.constructor.name + ': ' + (e instanceof TypeError ? 'type' : e.message); }
}
var fresh = function () { return /b/; };
console.log(fresh().lastIndex, fresh().hasOwnProperty('lastIndex'), 'lastIndex' in fresh(), 'exec' in fresh());
console.log(Object.getOwnPropertyNames(fresh()).join(), Reflect.ownKeys(fresh()).length, Object.keys(fresh()).length);
console.log(JSON.stringify(Object.getOwnPropertyDescriptor(fresh(), 'lastIndex')));
console.log(JSON.stringify(Object.getOwnPropertyDescriptors(fresh())), JSON.stringify(fresh()), JSON.stringify({ ...fresh() }));
console.log(Object.isFrozen(Object.freeze(fresh())), Object.isSealed(fresh()), Object.isFrozen(Object.preventExtensions(fresh())));
console.log(err(function () { return delete fresh().lastIndex; }), err(function () { 'use strict'; return delete fresh().lastIndex; }));
console.log(Reflect.defineProperty(fresh(), 'lastIndex', { value: 4 }), Reflect.defineProperty(fresh(), 'lastIndex', { enumerable: true }));
console.log(Reflect.set(fresh(), 'lastIndex', 7), Reflect.get(fresh(), 'lastIndex'), Object.assign({}, fresh()).lastIndex);
var keys = []; for (var k in fresh()) keys.push(k);
console.log(keys.length, fresh().propertyIsEnumerable('lastIndex'), Object.entries(fresh()).length);
var t = fresh(); t.extra = 1; console.log(Object.getOwnPropertyNames(t).join(), t.test('abc'), t.lastIndex);
var f = Object.freeze(/b/g); console.log(err(function () { return f.test('abc'); }), f.lastIndex);
var f2 = Object.freeze(/b/); console.log(f2.test('abc'), f2.exec('abc').index, f2.lastIndex);
var d = /b/; Object.defineProperty(d, 'lastIndex', { value: 9, writable: false }); console.log(d.test('abc'), d.lastIndex);
var v = /b/y; v.lastIndex = { valueOf: function () { return 1; } }; console.log(v.test('abc'), v.lastIndex);
[2, 2.9, -1, NaN, Infinity, '2', ' 1 ', 'x', true, null, undefined, [3], { valueOf: function () { return 2.5; } }].forEach(function (li) {
  var g = /b/g, y = /b/y, plain = /b/;
  g.lastIndex = li; y.lastIndex = li; plain.lastIndex = li;
  var e = /b/g; e.lastIndex = li; var m = e.exec('abcb');
  console.log(String(li), g.test('abcb'), g.lastIndex, y.test('abcb'), y.lastIndex, plain.test('abcb'), String(plain.lastIndex), m && m.index, e.lastIndex);
});
var own = /b/; own.exec = function () { return { 0: 'own' }; }; console.log(own.test('zzz'), 'zzz'.replace(own, 'Q'));
var proto = Object.create(/b/); console.log(err(function () { return proto.test('b'); }), err(function () { return proto.lastIndex; }));
// Anchored patterns: only position 0 can begin a match unless multiline.
var anchored = [/^ab/, /^ab/g, /^ab/y, /^ab/m, /^ab/gm, /^(?:ab|cd)/g, /^a|b/g, /(?<=^a)b/g, /^$/g];
anchored.forEach(function (re) {
  re.lastIndex = 2;
  var first = re.test('abab\nab'), after = re.lastIndex;
  re.lastIndex = 0;
  console.log(String(re), first, after, re.test('abab\nab'), re.lastIndex, 'abab\nab'.replace(re, '#'), JSON.stringify('xab\nab'.match(re)));
});
console.log(/^[a-z]+$/i.test('Gamma'), /^[a-z]+$/i.test('caf\u00e9'), /^[A-Z]/.test('\u00c9cole'), /^[\u00e0-\u00ff]/.test('\u00e9t\u00e9'));
console.log(/[^a-z]/i.test('abcZ'), /[\w-]+/.exec('  a-b_c  ')[0], /[\s\S]/.exec('\u2028').index, /[\u017f]/i.test('s'), /[\u017f]/iu.test('s'));
console.log(/[\d.]+/g[Symbol.replace]('v1.25 and 3', '<$&>'), 'a1b22'.replace(/(\d)(\d)?/g, '[$1$2$3]'), 'x'.replace(/x/g, '$'));
console.log('caf\u00e9 caf\u00e9'.replace(/\u00e9/g, 'e'), 'caf\u00e9 caf\u00e9'.replace(/(f)(\u00e9)/g, "$2$1$'|"), 'abc'.replace(/(?<n>b)/g, '[$<n>]'));
