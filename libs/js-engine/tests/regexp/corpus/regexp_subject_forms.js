// One pattern over ASCII subjects and subjects with wider code points in
// turn (each switch of subject starts a new reading of the text), runs,
// lookbehind, back references and boundaries in both, lastIndex forms a
// test converts (or only reads) on each kind of RegExp, and test through
// every kind of exec: replaced mid-loop, own, inherited by a subclass, and a
// Proxy's.
var subjects = ['abcab cab', 'ab\u00e9ab \u00e9ab', 'AbCaB\nCAB', '\u4e2dab\u4e2d\nab', '', 'xx', '\u00e9'];
var patterns = [/ab/g, /(?<=\u00e9|c)ab/g, /(a)(b)\2?\1?/gi, /\bab\b/g, /^ab/gm, /[a-c]+/gi, /[^a-c\s]+/g, /a.?b/gs,
                /(?:ab)+?/g, /b{1,2}/gy, /.+$/gm, /(?<!a)b/g, /[\u00e9\u4e2d]/g, /\w+/giu];
patterns.forEach(function (re) {
  var row = [];
  for (var round = 0; round < 2; round++) {
    subjects.forEach(function (s) {
      re.lastIndex = 0;
      var m, spots = [];
      while ((m = re.exec(s)) !== null && spots.length < 8) {
        spots.push(m.index + ':' + m[0].length + ':' + re.lastIndex);
        if (m[0] === '') re.lastIndex++;
      }
      row.push(spots.join(','), s.replace(re, '<$&>'), JSON.stringify(s.split(re)), String(s.match(re)));
    });
  }
  console.log(String(re), JSON.stringify(row));
});
// The same text read again after another subject, and a test on each word.
var words = 'alpha Gamma caf\u00e9 x1 \u00c9cole zeta ETA'.split(' ');
var marks = '';
for (var i = 0; i < 3 * words.length; i++) {
  var w = words[i % words.length];
  marks += (/^[a-z]+$/i.test(w) ? 'p' : '-') + (/^[A-Z]/.test(w) ? 'C' : '-') + (/\u00e9/.test(w) ? 'e' : '-') + ' ';
}
console.log(marks);
// lastIndex: a non-number is converted even where its value is not used;
// a number is used only by g and y.
var calls = 0;
var counting = { valueOf: function () { calls++; return 3; } };
[/b/, /b/g, /b/y, /b/gy].forEach(function (re) {
  re.lastIndex = counting;
  var hit = re.test('abcb');
  var after = re.lastIndex;
  re.lastIndex = 3.7;
  console.log(String(re), hit, String(after), calls, re.test('abcb'), re.lastIndex, re.test('abcb'), re.lastIndex);
});
var thrower = /b/;
thrower.lastIndex = { valueOf: function () { throw new Error('lastIndex read'); } };
try { thrower.test('b'); } catch (e) { console.log(e.message); }
var getter = /b/;
Object.defineProperty(getter, 'lastIndex', { value: '2', writable: true });
console.log(getter.test('abc'), getter.lastIndex, typeof getter.lastIndex);
// test through exec: the built-in one, then a replaced one mid-loop, then
// the built-in one again; an own exec; a subclass's exec; a Proxy's.
var seen = [];
var builtin = RegExp.prototype.exec;
for (var k = 0; k < 6; k++) {
  if (k === 2) RegExp.prototype.exec = function (s) { seen.push('replaced:' + s); return k % 2 ? null : {}; };
  if (k === 4) RegExp.prototype.exec = builtin;
  seen.push(k + ':' + /a/.test(k % 2 ? 'bcd' : 'abc'));
}
console.log(seen.join(' '));
var own = /a/;
own.exec = function (s) { return s.length > 2 ? [s] : null; };
console.log(own.test('xy'), own.test('xyz'), own.test('a'));
class Sub extends RegExp {
  exec(s) { seen.length = 0; seen.push('sub:' + s); return super.exec(s); }
}
var sub = new Sub('\u00e9');
console.log(sub.test('caf\u00e9'), sub.test('cafe'), seen.join());
var traps = [];
var proxy = new Proxy(/\u00e9b/, {
  get: function (t, key) {
    traps.push(String(key));
    var v = Reflect.get(t, key);
    return typeof v === 'function' ? v.bind(t) : v;
  },
});
console.log(RegExp.prototype.test.call(proxy, 'a\u00e9b'), RegExp.prototype.test.call(proxy, 'ab'), traps.join());
