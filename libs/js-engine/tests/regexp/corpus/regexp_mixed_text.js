// Searches over text that mixes ASCII with two- and three-byte code points:
// match positions, captures, replacements and splits land where they would
// in plain ASCII text of the same shape.
var words = ['alpha', 'caf\u00e9', '\u00fcber', 'na\u00efve', '\u20ac12', 'x\u4e2dy', 'Gamma', '\u0416z', 'zeta'];
var text = '';
for (var i = 0; i < 60; i++) text += words[(i * 7) % words.length] + (i % 5 === 4 ? '\n' : ' ');
console.log(text.length, text.replace(/a/g, 'A').length);
console.log(JSON.stringify(text.replace(/a/g, '[$&]').slice(0, 120)));
console.log(JSON.stringify(text.replace(/(\w)(\w)/g, '$2$1').slice(40, 160)));
console.log(JSON.stringify(text.replace(/\u00e9|\u4e2d/g, function (m, at) { return '<' + at + '>'; }).slice(0, 200)));
var re = /[a-z]+/g, m, seen = [];
while ((m = re.exec(text)) !== null && seen.length < 40) seen.push(m.index + ':' + m[0] + ':' + re.lastIndex);
console.log(seen.join(' '));
var lines = text.split('\n');
var plain = 0, caps = 0, tests = [];
for (var k = 0; k < lines.length; k++) {
  var ws = lines[k].split(' ');
  for (var j = 0; j < ws.length; j++) {
    if (/^[a-z]+$/i.test(ws[j])) plain++;
    if (/^[A-Z]/.test(ws[j])) caps++;
    tests.push(/\u00e9$/.test(ws[j]) ? 1 : 0);
  }
}
console.log(plain, caps, tests.join(''));
console.log(JSON.stringify(text.match(/\S+\s\S+/g).slice(0, 12)));
console.log(JSON.stringify('x\u4e2dy\u00e9z'.split(/(?:)/)), JSON.stringify('a\u00e9b\u00e9c'.split(/\u00e9/)));
var u = /(\u00fc)(b)/.exec(text);
console.log(u.index, u[0], u[1], u[2], u.input.length);
// Strings ordered by code units, with ASCII and wider code points meeting
// at the first difference.
var names = ['p10', 'p9', 'p\u00e9', 'pz', 'p\u{1F600}', 'p\uFFFF', 'p', 'P1', 'p\u00e9a', 'p~', 'p\u007f', 'p\u0080'];
console.log(JSON.stringify(names.slice().sort()));
console.log(JSON.stringify(names.slice().sort(function (a, b) { return a < b ? 1 : a > b ? -1 : 0; })));
var rel = [];
for (var x = 0; x < names.length; x++) for (var y = 0; y < names.length; y++) rel.push(names[x] < names[y] ? '<' : names[x] > names[y] ? '>' : '=');
console.log(rel.join(''));
// Map keys looked up through strings of equal text made different ways.
var counts = new Map();
for (var n = 0; n < 200; n++) {
  var w = 'w' + (n % 17), v = ['w', n % 17].join('');
  counts.set(w, (counts.get(v) || 0) + 1);
  if (!counts.has(w.slice(0))) throw new Error('has');
}
var listed = [];
counts.forEach(function (c, key) { listed.push(key + '=' + c); });
console.log(counts.size, listed.join(','));
