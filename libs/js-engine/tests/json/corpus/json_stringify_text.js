// The text JSON.stringify gives reads by code point as any string does,
// whether every byte written was ASCII or non-ASCII text came in through a
// value, a key (listed from the table, from a replacer array or through a
// proxy), the gap, toJSON or a replacer function.
function show(label, s) {
  var codes = [];
  for (var i = 0; i < s.length; i += 3) codes.push(s.charCodeAt(i));
  console.log(label, s.length, s.slice(-4), s.indexOf('\u00e9'), s.lastIndexOf('"'), codes.join(','));
}
show('ascii', JSON.stringify([{a: 1, b: 'x y', c: [true, null, 2.5]}, 'tail']));
show('value', JSON.stringify({a: 'caf\u00e9', b: 'plain'}));
show('key', JSON.stringify({'cl\u00e9': 1, k: 'v'}));
show('key list', JSON.stringify({'cl\u00e9': 1, k: 'v'}, ['k', 'cl\u00e9']));
show('proxy keys', JSON.stringify(new Proxy({'\u20ac': 2, x: 3}, {})));
show('gap', JSON.stringify({a: [1, {b: 2}]}, null, '\u00e9\u00e9'));
show('ascii gap', JSON.stringify({a: [1, {b: 2}]}, null, 2));
show('toJSON', JSON.stringify({d: {toJSON: function () { return '\u00e9t\u00e9'; }}, e: 1}));
show('replacer', JSON.stringify({a: 1, b: 2}, function (k, v) { return k === 'b' ? '\u00fc' : v; }));
show('escaped', JSON.stringify({'q"\u00e9': 'line\n\u00e9'}));
show('skipped key', JSON.stringify({'\u00e9': undefined, a: 1}));
