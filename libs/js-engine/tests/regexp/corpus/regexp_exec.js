// Regular expressions: exec results for the web-compatibility escapes,
// lookbehind, case folding, captures in repetitions and lastIndex.
function show(m) {
  if (m === null) return 'null';
  var parts = [];
  for (var i = 0; i < m.length; i++) parts.push(m[i] === undefined ? '<u>' : m[i]);
  return JSON.stringify(parts) + '@' + m.index;
}
var cases = [
  [/\8/, '8'], [/a\1b/, 'a\x01b'], [/(a)\2/, 'a\x02'], [/\c1/, '\\c1'], [/[\c1]/, '\x11'], [/[\c_]/, '\x1f'],
  [/\xZ1/, 'xZ1'], [/\u12/, 'u12'], [/^\u{2}$/, 'uu'], [/\u{41}/u, 'A'], [/a{,3}/, 'a{,3}'], [/x{/, 'x{'],
  [/]/, ']'], [/(?=(a))?a/, 'a'], [/\0123/, '\n3'], [/[\377]/, '\xff'], [/\k<a>/, 'k<a>'], [/\k<a>+/, 'k<a>>>'],
  [/(?<=(\d+)(\d+))$/, '1053'], [/(?<=(a+))b/, 'aaab'], [/(?<=(a)\1)b/, 'aab'], [/(?<!a)b/, 'ab b'],
  [/(?<=\b)x/, 'a x'], [/(?<=^|,)\w+/, 'a,bc'], [/(?<=([ab])+)c/, 'abc'],
  [/é/i, 'É'], [/[à-ÿ]/i, 'É'], [/\u1f80/i, '\u1f88'], [/\u212a/i, 'k'], [/\u212a/iu, 'k'], [/[\w]/iu, '\u017f'],
  [/\W/iu, 'S'], [/ß/i, 'ẞ'], [/ß/iu, 'ẞ'], [/[^k]/i, 'K'],
  [/\s/, '\ufeff'], [/\s/, '\u0085'], [/\S+/, 'a\u0085b'],
  [/(?:(a)|b)+/, 'ab'], [/(z)((a+)?(b+)?(c))*/, 'zaacbbbcac'], [/(a*)*b/, 'aaac'], [/(a|ab)(c|bcd)(d*)/, 'abcd'],
  [/^b/m, 'a\u2028b'], [/^b/m, 'a\u0085b'], [/./, '\u2028'], [/./s, '\u2028'],
  [/[\q{abc|ab}]c/v, 'abc'], [/[\p{L}--[a-z]]+/v, 'abcDÉF'], [/[[a-z]&&[^aeiou]]+/v, 'abcde'], [/\p{Lu}/vi, 'a'],
  [/[^\P{Lu}]/vi, 'a'], [/\P{Lu}/iu, 'A'],
];
for (var i = 0; i < cases.length; i++) console.log(i, show(cases[i][0].exec(cases[i][1])));
var r = /a/g;
console.log(show(r.exec('aba')), r.lastIndex, show(r.exec('aba')), r.lastIndex, show(r.exec('aba')), r.lastIndex);
r.lastIndex = -3; console.log(show(r.exec('aba')), r.lastIndex);
r.lastIndex = 9; console.log(show(r.exec('aba')), r.lastIndex);
var y = /b/y; console.log(show(y.exec('ab')), y.lastIndex); y.lastIndex = 1; console.log(show(y.exec('ab')), y.lastIndex);
var m = /(?<year>\d{4})-(?<month>\d\d)/.exec('on 2024-05-01');
console.log(m.groups.year, m.groups.month, Object.getPrototypeOf(m.groups), m.index, m.input);
console.log(/x/.test('axb'), /x/.test('ab'), /(?:x|y)+/.exec('xy'.repeat(50000))[0].length);
