// Positional reads (forward, backward, at random) and searches of text made
// of ASCII runs of every length between non-ASCII code points, of pieces
// of it and of strings built from it: every read goes through the position
// index, whose scan passes ASCII runs eight bytes at a time.
var seed = 12345;
function rnd(n) { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; }
var pieces = ['a', 'bcdefgh', 'ijklmnopqrstuvwxyz0123456789', '\u00e9', '\u20ac', '\u0416\u0417', 'xy\u00f6z', '                                        '];
var out = [];
for (var round = 0; round < 40; round++) {
  var s = '';
  var n = 1 + rnd(200);
  for (var k = 0; k < n; k++) s += pieces[rnd(pieces.length)];
  var h = 0;
  for (var j = 0; j < 30; j++) { var p = rnd(s.length + 2); h = (h * 31 + (s.charCodeAt(p) | 0)) | 0; }
  for (var i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) | 0;
  var a = rnd(s.length), b = a + rnd(s.length - a + 1);
  var t = s.slice(a, b);
  for (var i = t.length - 1; i >= 0; i--) h = (h * 31 + t.charCodeAt(i)) | 0;
  var u = s + pieces[rnd(pieces.length)] + s;
  for (var j = 0; j < 50; j++) { var p = rnd(u.length); h = (h * 31 + u.charCodeAt(p) + u.indexOf(u.charAt(p), rnd(u.length))) | 0; }
  out.push(h, s.length, t.length, u.lastIndexOf('\u00e9'), u.indexOf('z', 5));
}
console.log(out.join());
