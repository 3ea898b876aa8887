// Literals tested in a loop, a global replace with a plain text over a long
// non-ASCII subject, captures kept across many matches, one-byte separators
// with and without a limit, and RegExp.prototype.exec replaced, removed and
// put back between tests (a test always asks the exec of the moment).
var words = ['alpha', 'Beta', 'gamma', 'x1', 'caf\u00e9', 'Omega', '', 'zz'];
var plain = 0, caps = 0;
for (var i = 0; i < 400; i++) {
  var w = words[i % words.length];
  if (/^[a-z]+$/i.test(w)) plain++;
  if (/^[A-Z]/.test(w)) caps++;
}
console.log(plain, caps);
var parts = [];
for (var i = 0; i < 3000; i++) parts.push(words[i % words.length] + i);
var text = parts.join(' ');
var upper = text.replace(/a/g, 'A');
console.log(upper.length === text.length, upper.slice(0, 60), upper.slice(-40));
console.log(text.replace(/(a)(l)?/g, '[$2$1]').slice(0, 80));
console.log(text.replace(/(\d)(\d)(x)?/g, '<$3$2$1>').slice(-60));
console.log(JSON.stringify(text.match(/\d+/g).slice(100, 110)), text.match(/a/g).length);
var rows = text.split(' ');
console.log(rows.length, rows[7], rows[2999], JSON.stringify('a,b,,c,'.split(',')), JSON.stringify('a,b,c'.split(',', 2)));
console.log(JSON.stringify(',,'.split(',')), JSON.stringify('x'.split(',')), JSON.stringify(''.split(',')));
console.log(JSON.stringify('\u00e9,\u00e9\u00e9,'.split(',')), JSON.stringify('a\u00e9b\u00e9'.split('\u00e9')));
console.log(JSON.stringify('1-2-3-4'.split('-', 0)), JSON.stringify('1-2-3-4'.split('-', 3)));
var seen = [];
var exec = RegExp.prototype.exec;
function count() { var n = 0; for (var k = 0; k < 5; k++) if (/b/.test('abc')) n++; return n; }
console.log(count());
RegExp.prototype.exec = function (s) { seen.push(s); return null; };
console.log(count(), seen.length);
delete RegExp.prototype.exec;
try { count(); } catch (e) { console.log(e.constructor.name); }
Object.defineProperty(RegExp.prototype, 'exec', { value: exec, writable: true, configurable: true });
console.log(count());
Object.defineProperty(RegExp.prototype, 'exec', { get: function () { seen.push('get'); return exec; }, configurable: true });
console.log(count(), seen.length);
Object.defineProperty(RegExp.prototype, 'exec', { value: exec, writable: true, configurable: true });
var r = /q/;
r.exec = function () { return {}; };
console.log(r.test('abc'), /q/.test('abc'));
// Anchored patterns whose first code point is tested alone or as the first
// of a run (a rejected first code point fails the attempt at once), beside
// those that open otherwise, over ASCII, wider and empty subjects; with g
// and y the failed test leaves lastIndex at 0, and a replaced exec is still
// asked.
var anchored = [/^[A-Z]/, /^a/, /^a/i, /^./, /^./s, /^[a-z]+$/i, /^\d+?x/, /^\s*$/, /^(?:ab)+/, /^(a)/, /^a|b/,
                /^a/m, /^[^a]/u, /^\u00e9+/, /^.?b/, /^[A-Z]/g, /^[A-Z]/y, /^a{2,}/];
var heads = ['alpha', 'Beta', 'aab', '\u00e9t\u00e9', '\u00c9', '', '\n', '\u2028x', '12x', '  ', 'ab', 'b', '\nab'];
anchored.forEach(function (re) {
  var row = '';
  heads.forEach(function (h, k) {
    re.lastIndex = k % 3 === 2 ? 1 : 0;
    var hit = re.test(h);
    row += (hit ? 'T' : 'f') + re.lastIndex + ' ';
  });
  console.log(String(re), row, JSON.stringify('\u00e9ab\nAb'.replace(re, '<$&>')), JSON.stringify('Ab\nab'.split(re)));
});
var asked = 0;
var own = /^Z/;
own.exec = function (s) { asked++; return s === 'Zed' ? [s] : null; };
console.log(own.test('abc'), own.test('Zed'), asked);
// Patterns that are one test of a single code point: each attempt passes or
// fails at its first step, as exec, test, replace, split and match see it,
// with g, y and d, over ASCII, wider and empty subjects.
var singles = [/a/, /a/g, /a/y, /a/gi, /./g, /./gs, /[,;]/g, /[^a]/y, /\u00e9/g, /\u4e2d/gu, /\n/g, /a/dg];
var texts = ['banana', 'a;b,c', '', '\u00e9a\u00e9', '\n\u4e2da\n', 'AaA', 'xyz'];
singles.forEach(function (re) {
  var row = [];
  texts.forEach(function (t) {
    re.lastIndex = 0;
    var m, spots = [];
    while ((m = re.exec(t)) !== null && spots.length < 6) {
      spots.push(m.index + ':' + re.lastIndex + (m.indices ? '@' + m.indices[0].join('-') : ''));
      if (!re.global && !re.sticky) break;
    }
    re.lastIndex = 1;
    row.push(spots.join(','), re.test(t), re.lastIndex, t.replace(re, '[$&]'), JSON.stringify(t.split(re)),
             String(t.match(re)));
  });
  console.log(String(re), JSON.stringify(row));
});
