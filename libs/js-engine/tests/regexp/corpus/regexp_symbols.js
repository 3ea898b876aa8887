// RegExp's symbol methods and the String pattern methods: results, the
// lastIndex table, empty matches, limits, species, user exec objects and the
// observable order of reads and writes.
function err(f) {
  try { return JSON.stringify(f()); } catch (e) { return e.constructor.name; }
}
console.log('banana'.match(/a/g), 'banana'.match(/x/g), 'abc'.match(/(?:)/g), '😀😀'.match(/(?:)/gu));
console.log(JSON.stringify('banana'.match(/a(n)/)), 'abc'.match().index, 'a.b'.match('.').index);
var g = /a/g; g.lastIndex = 5;
console.log('xxa'.search(g), g.lastIndex, 'abc'.search('b'), 'abc'.search(/z/), 'abc'.search());
var splits = [
  ['a,b,,c', /,/], ['a,b,,c', /,/, 2], ['a,b,,c', /,/, 0], ['a,b', /(,)/], ['abc', /x*/], ['', /x/], ['', /(?:)/],
  ['abc', /(?:)/], ['a1b2c3', /\d/, 2], ['a1b22c', /(\d)(x)?/], ['😀a😀', /a/u], ['😀😀', /(?:)/u], ['aXbxc', /x/i],
  ['test', /(?:)/, -1], ['test', /t/, 4294967296], ['test', /t/, 2.9], ['abc', /$/], ['abc', /^/m], ['a\nb', /^/m],
];
splits.forEach(function (c, i) { console.log(i, JSON.stringify(c[0].split(c[1], c[2]))); });
var reps = [
  ['banana', /a/g, 'x'], ['banana', /a/, 'x'], ['ab', /(a)(b)?/, '[$1|$2]'], ['ac', /(a)(b)?/, '[$1|$2]'],
  ['John Smith', /(\w+)\s(\w+)/, '$2 $1'], ['abcdefghijk', /(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)/, '$10-$11-$01-$00-$0-$100'],
  ['ab', /(a)/, '$10|$01|$1$'], ['abc', /b/, "$$|$&|$`|$'|$x|$"], ['in 2024', /(?<y>\d{4})/, '[$<y>]'],
  ['in 2024', /(?<y>\d{4})/, '[$<z>]'], ['in 2024', /(\d{4})/, '[$<y>]'], ['in 2024', /(?<y>\d{4})/, '[$<y]'],
  ['abc', /(?:)/g, '-'], ['😀', /(?:)/gu, '-'], ['aaa', /a*?/g, '[$&]'], ['aaa', /a*/g, '[$&]'],
  ['xaxbx', /x/gy, '-'], ['éxéx', /x/g, "[$`|$']"],
];
reps.forEach(function (c, i) { console.log(i, c[0].replace(c[1], c[2])); });
console.log('abab'.replaceAll(/b/g, '[$`]'), 'a-b-c'.replaceAll(/-/g, function (m, p, s) { return p; }));
console.log('x1y22'.replace(/(\d)(\d)?/g, function () { return JSON.stringify([].slice.call(arguments)); }));
console.log('2024-05'.replace(/(?<y>\d+)-(?<m>\d+)/, function () { var a = arguments; return JSON.stringify(a[a.length - 1]); }));
console.log(err(function () { return 'a'.replaceAll(/a/, 'b'); }), err(function () { return 'a'.matchAll(/a/); }));
console.log(err(function () { return 'a'.replace(/a/, function () { throw new RangeError('x'); }); }), 'abc'.replace(/b/, function () { return 42; }));
var it = 'a1b22'.matchAll(/\d+/g);
console.log(Object.prototype.toString.call(it), it[Symbol.iterator]() === it, JSON.stringify([...it].map(function (m) { return [m[0], m.index]; })));
console.log(JSON.stringify(it.next()), JSON.stringify([...'aXa'.matchAll('a')].map(function (m) { return m.index; })));
var ng = /\d/y[Symbol.matchAll]('1a2');
console.log(JSON.stringify([...ng].map(function (m) { return m[0]; })));
var li = /a/g; li.lastIndex = 2;
var it2 = li[Symbol.matchAll]('aaaa');
console.log(li.lastIndex, JSON.stringify([...it2].map(function (m) { return m.index; })), li.lastIndex);
console.log(JSON.stringify([...'ab'.matchAll(/(?:)/g)].map(function (m) { return m.index; })));
// lastIndex after empty matches: ToLength, then one code point on.
[-5, NaN, Infinity, 2.5, '3', 1e20].forEach(function (v) {
  var writes = [];
  var fake = { flags: 'g', global: true, n: 0 };
  Object.defineProperty(fake, 'lastIndex', { get: function () { return this.n === 1 ? v : 0; }, set: function (x) { writes.push(x); } });
  fake.exec = function () { return this.n++ < 1 ? { 0: '', index: 0, length: 1 } : null; };
  RegExp.prototype[Symbol.match].call(fake, 'abc');
  console.log(String(v), JSON.stringify(writes));
});
// A logging imitation of a RegExp: every read and write in order (the
// flags reads aside).
function logger(name, results, flags) {
  var log = [];
  var n = 0;
  var last = 0;
  var target = {
    exec: function (s) { log.push('exec(' + s + ')@' + last); return n < results.length ? results[n++] : null; },
  };
  var p = new Proxy(target, {
    get: function (t, k) {
      // The flags are read as "flags" (or, by older engines, as "global"
      // and "unicode"): not logged.
      if (k === 'flags') return flags;
      if (k === 'global') return flags.indexOf('g') >= 0;
      if (k === 'unicode') return flags.indexOf('u') >= 0;
      if (k === 'unicodeSets') return flags.indexOf('v') >= 0;
      if (k === 'lastIndex') { log.push('get lastIndex'); return last; }
      log.push('get ' + String(k));
      return t[k];
    },
    set: function (t, k, v) { log.push('set ' + String(k) + '=' + v); if (k === 'lastIndex') last = v; return true; },
  });
  return { p: p, log: log };
}
function res(m, index, extra) {
  var r = [m]; r.index = index;
  if (extra) for (var k in extra) r[k] = extra[k];
  return r;
}
var l1 = logger('m', [res('a', 0), res('', 1)], 'g');
console.log(JSON.stringify(RegExp.prototype[Symbol.match].call(l1.p, 'xyz')), l1.log.join(' | '));
var l2 = logger('r', [res('b', 1, { groups: { n: 'N' } }), res('c', 99)], 'gu');
console.log(RegExp.prototype[Symbol.replace].call(l2.p, 'abc', '<$&$<n>>'), l2.log.join(' | '));
var l3 = logger('s', [res('b', 1)], '');
console.log(RegExp.prototype[Symbol.search].call(l3.p, 'abc'), l3.log.join(' | '));
var l4 = logger('r2', [res('b', 1)], '');
console.log(RegExp.prototype[Symbol.replace].call(l4.p, 'abc', function (m) { return m.toUpperCase(); }), l4.log.join(' | '));
console.log(err(function () { return RegExp.prototype[Symbol.replace].call({ exec: function () { return 1; }, flags: '' }, 'a', 'b'); }));
console.log(err(function () { return RegExp.prototype[Symbol.match].call(1, 'a'); }), err(function () { return RegExp.prototype[Symbol.split].call('x', 'a'); }));
console.log(err(function () { return RegExp.prototype[Symbol.matchAll].call(null, 'a'); }), err(function () { return RegExp.prototype[Symbol.search].call(true, 'a'); }));
console.log(err(function () { return RegExp.prototype[Symbol.replace].call(undefined, 'a'); }), err(function () { return 'a'.match({ [Symbol.match]: 42 }); }));
console.log(err(function () { return String.prototype.replace.call(null, /a/, 'b'); }), err(function () { return RegExp.prototype.exec.call(/a/.exec, ''); }));
// Species: a subclass's exec runs for split, the flags passed with y.
class Logged extends RegExp {
  constructor(p, f) { super(p, f); console.log('construct', String(p), f); }
  exec(s) { var r = super.exec(s); return r; }
}
console.log(JSON.stringify('a,b'.split(new Logged(','))), JSON.stringify([...'a1a'.matchAll(new Logged('a', 'g'))].map(function (m) { return m.index; })));
var sp = /,/; sp.constructor = { [Symbol.species]: function (src, f) { console.log('species', String(src), f); return /;/y; } };
console.log(JSON.stringify('a;b,c'.split(sp)));
// A species constructor that makes a function object is accepted by split.
var fnSpecies = /,/;
fnSpecies.constructor = { [Symbol.species]: function () { var f = function () {}; f.exec = function () { return null; }; return f; } };
console.log(JSON.stringify('a,b'.split(fnSpecies)));
// Non-RegExp arguments of the String methods.
console.log('a.b'.split('.'), 'a+b'.replace('+', '$&$&'), 'aaa'.replace('a', "$'"), 'abc'.replaceAll('', '-'), 'x'.match(null));
var fakeRe = /a/g; fakeRe[Symbol.match] = undefined;
console.log(JSON.stringify('x/a/gx'.match(fakeRe)));
// Invalid string length.
try { 'a'.repeat(1e5).replace(/a/g, '$`'); } catch (e) { console.log(e.name, e.message); }
try { 'a'.repeat(1e5).replaceAll('a', '$`'); } catch (e) { console.log(e.name, e.message); }
