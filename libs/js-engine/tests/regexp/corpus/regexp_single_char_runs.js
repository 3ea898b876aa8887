// Global patterns of one code point's test (/a/g, /[,;]/g, /./g) over texts
// with thousands of matches, in ASCII and in text with wider code points:
// the matches found in runs give the same results, lastIndex and
// replacements as matches found one search at a time, and a one-character
// separator or search text splits and finds as a longer one does.
var parts = ['a', 'ba', 'caf\u00e9', 'x\u4e2da', ',', 'aa;', '\u20ac', 'dca'];
var ascii = '', mixed = '';
for (var i = 0; i < 3000; i++) {
  ascii += ['a', 'ba', 'cab', ',', 'aa;', 'dca'][(i * 5) % 6];
  mixed += parts[(i * 3) % parts.length];
}
var texts = [ascii, mixed, '', 'a', 'bbb', 'bbba', 'abbb'];
for (var t = 0; t < texts.length; t++) {
  var s = texts[t];
  var found = s.match(/a/g);
  var re = /[,;]/g;
  re.lastIndex = 5;
  var marks = s.replace(re, '|');
  console.log(s.length, found ? found.length : null, re.lastIndex, marks.length, marks.slice(-12));
  console.log(s.replace(/a/g, 'A').slice(0, 40), s.replace(/a/g, '').length, s.replace(/a/g, '<$&>').length);
  console.log(s.replace(/a/g, function (m, at) { return at % 7 === 0 ? '#' : m; }).slice(-30));
  var dots = s.match(/./g);
  console.log(dots ? dots.length + ':' + dots.slice(-3).join('') : null, (s.match(/\u00e9/g) || []).length);
  var pieces = s.split('a');
  console.log(pieces.length, pieces.slice(0, 6).join('/'), s.split(',', 7).join('|').slice(0, 40));
  console.log(s.indexOf('a'), s.indexOf('a', 100), s.indexOf(';', s.length - 10), s.indexOf('\u4e2d'));
}
