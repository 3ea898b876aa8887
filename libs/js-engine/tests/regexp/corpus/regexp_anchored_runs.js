// Anchored patterns that are one test or a greedy run of one, with and
// without a line end, over ASCII, non-ASCII and astral subjects; the same
// tests through exec, with the g and y flags (lastIndex read and written),
// with lastIndex holding an object, and with exec replaced on the instance
// and on the prototype.
var patterns = [/^[a-z]+$/i, /^[A-Z]/, /^\d+/, /^\d{2,3}$/, /^a*$/, /^.+$/, /^.$/u, /^[^x]*$/,
  /^\w{0,2}/, /^[\u00e9a-z]+$/, /^[\u{1F600}-\u{1F64F}]+$/u, /^\s*$/, /^B$/i, /^x+?$/, /^(a)+$/, /^ab$/];
var subjects = ['alpha', 'Beta', 'x1', 'caf\u00e9', '', '12', '1234', 'aaa', 'aab', 'B', 'b',
  '\u{1F600}\u{1F601}', '\u{1F600}a', '   ', ' \n ', 'line\nnext', 'xxxx', 'ab', 'ABC', '\u00e9\u00e9'];
var table = [];
for (var p = 0; p < patterns.length; p++) {
  var row = '';
  for (var s = 0; s < subjects.length; s++) row += patterns[p].test(subjects[s]) ? '1' : '0';
  table.push(row);
}
console.log(table.join(' '));
var spans = [];
for (var p = 0; p < patterns.length; p++) {
  var m = patterns[p].exec('1234abc');
  spans.push(m ? m.index + ':' + m[0] : '-');
}
console.log(spans.join(' '));
var long = '';
for (var i = 0; i < 2000; i++) long += String.fromCharCode(97 + (i % 26));
console.log(/^[a-z]+$/.test(long), /^[a-z]+$/.test(long + '1'), /^[a-y]+/.exec(long)[0].length, /^\w+$/.test(long + '\u00e9'));
// g and y: lastIndex decides where the attempt is and is written after it.
var g = /^[a-z]+/g, y = /^\d+$/y;
console.log(g.test('abc'), g.lastIndex, g.test('abc'), g.lastIndex, g.test('abc'), g.lastIndex);
console.log(y.test('42'), y.lastIndex, y.test('42'), y.lastIndex);
var reads = [];
y.lastIndex = { valueOf: function () { reads.push('valueOf'); return 0; } };
console.log(y.test('7'), y.lastIndex, reads.join());
var frozen = Object.freeze(/^a+/g);
try { frozen.test('aa'); } catch (e) { console.log(e.constructor.name); }
// exec replaced on the instance and on the prototype.
var own = /^[a-z]+$/;
own.exec = function (s) { reads.push('own ' + s); return null; };
console.log(own.test('abc'), reads.length);
var exec = RegExp.prototype.exec;
RegExp.prototype.exec = function (s) { reads.push('proto ' + s); return exec.call(this, s); };
console.log(/^\d+$/.test('123'), /^\d+$/.test('12a'), reads.slice(-2).join());
RegExp.prototype.exec = exec;
console.log(/^\d+$/.test('123'), reads.length);
// A subclass whose exec is its own.
class Digits extends RegExp {
  exec(s) { reads.push('sub'); return super.exec(s); }
}
console.log(new Digits('^\\d+$').test('99'), new Digits('^\\d+$').test('9x'), reads.length);
// Many tests in a loop, counted.
var words = ['alpha', 'Beta', 'x1', 'caf\u00e9', 'OMEGA', '', '12'], plain = 0, caps = 0, nums = 0;
for (var i = 0; i < 700; i++) {
  var w = words[i % words.length];
  if (/^[a-z]+$/i.test(w)) plain++;
  if (/^[A-Z]/.test(w)) caps++;
  if (/^\d+$/.test(w)) nums++;
}
console.log(plain, caps, nums);
// Global replaces over mixed text: positions walked past ASCII, two-byte,
// three-byte and astral code points.
var mixed = 'a\u00e9b\u20acc\u{1F600}da\u00e9\u{1F601}a';
console.log(mixed.replace(/a/g, '<$&>'), mixed.replace(/[\u00e9\u20ac]/g, '$`|'), mixed.replace(/\u{1F600}|d/gu, "[$']"));
console.log(mixed.replace(/(.)a/gu, '$1$1'), mixed.replace(/x*/gu, '-'), 'a\u00e9b'.replace(/x*/g, '-'));
// Searches for patterns that can begin with one code point only.
console.log(JSON.stringify('a,b,,c'.split(/,/)), 'abc'.match(/\u00e9/g), JSON.stringify(mixed.match(/\u00e9./gu)),
  JSON.stringify('x-y-z'.replace(/-/g, '+')), 'caf\u00e9 caf\u00e9'.search(/\u00e9/), JSON.stringify(mixed.split(/\u{1F601}/u)));
