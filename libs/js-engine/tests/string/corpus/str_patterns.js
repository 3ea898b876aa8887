// The pattern methods with plain-text patterns, and their dispatch to a
// pattern object's own Symbol.match / matchAll / replace / search / split.
const show = (label, f) => {
  try { const v = f(); console.log(label, typeof v === 'string' ? '[' + v + ']' : Array.isArray(v) ? JSON_list(v) : String(v)); }
  catch (e) { console.log(label, e.name); }
};
const JSON_list = a => '<' + a.map(x => typeof x === 'string' ? '"' + x + '"' : String(x)).join(',') + '>';
const subject = 'a-b-\u00e9-b-c';
for (const [pat, rep] of [['b', 'X'], ['-', '$$'], ['b', '[$&]'], ['b', '[$`]'], ['b', "[$']"], ['\u00e9', '$1$0$<n>$'], ['', '_'], ['zz', 'Q'], ['c', '$'], ['a-', "$'$`"]]) {
  show(`replace(${pat},${rep})`, () => subject.replace(pat, rep));
  show(`replaceAll(${pat},${rep})`, () => subject.replaceAll(pat, rep));
}
const calls = [];
const fn = (...a) => { calls.push(a.join('/')); return '<' + a[1] + '>'; };
show('replace fn', () => subject.replace('b', fn));
show('replaceAll fn', () => subject.replaceAll('b', fn));
show('replaceAll empty fn', () => 'h\u00e9y'.replaceAll('', fn));
console.log(calls.join(' | '));
show('replace fn this', () => { let t; 'ab'.replace('a', function () { t = this; return ''; }); return t === undefined || t === globalThis; });
show('replace fn returns obj', () => 'ab'.replace('a', () => ({ toString: () => 'Z' })));
show('replace non-callable', () => 'ab'.replace('a', 12));
show('replace undefined', () => 'undefined'.replace(undefined, null));
show('replaceAll empty on empty', () => ''.replaceAll('', 'x'));
show('replace empty on empty', () => ''.replace('', 'x'));
for (const [sep, lim] of [[',', undefined], [',', 2], [',', 0], ['', undefined], ['', 3], [undefined, undefined], [undefined, 0], ['zz', undefined], ['a,', undefined], [',', -1], [',', 2 ** 32 + 1]]) {
  show(`split(${sep},${lim})`, () => 'a,b,,\u00e9,'.split(sep, lim));
}
show('split empty text', () => ''.split(''));
show('split empty text sep', () => ''.split(','));
show('split number', () => String.prototype.split.call(1.5e3, '0'));
// Dispatch: a pattern's own method gets the receiver unconverted.
const log = [];
const pattern = {
  [Symbol.match](s) { log.push('match:' + typeof s); return 'm'; },
  [Symbol.matchAll](s) { log.push('matchAll:' + typeof s); return 'ma'; },
  [Symbol.replace](s, r) { log.push('replace:' + typeof s + ':' + r); return 'r'; },
  [Symbol.search](s) { log.push('search:' + typeof s); return 's'; },
  [Symbol.split](s, l) { log.push('split:' + typeof s + ':' + l); return 'p'; },
};
const recv = { toString() { log.push('toString'); return 'R'; } };
show('dispatch', () => [String.prototype.match.call(recv, pattern), String.prototype.matchAll.call(recv, pattern),
  String.prototype.replace.call(recv, pattern, 'x'), String.prototype.replaceAll.call(recv, pattern, 'y'),
  String.prototype.search.call(recv, pattern), String.prototype.split.call(recv, pattern, 3)].join());
console.log(log.join(' '));
show('dispatch on primitive', () => 'abc'.split({ [Symbol.split]: (s, l) => [s, l] }, 7));
show('not callable', () => 'a'.replace({ [Symbol.replace]: 1 }, ''));
show('not callable split', () => 'a'.split({ [Symbol.split]: {} }));
show('nullish method', () => 'anull'.replace({ [Symbol.replace]: null, toString: () => 'null' }, '!'));
show('undefined method', () => 'a,b'.split({ [Symbol.split]: undefined, toString: () => ',' }));
show('null receiver', () => String.prototype.replace.call(null, 'a', 'b'));
show('undefined receiver split', () => String.prototype.split.call(undefined, pattern));
show('matchAll non-global', () => 'a'.matchAll({ [Symbol.match]: true, flags: 'i' }));
show('matchAll global', () => 'a'.matchAll({ [Symbol.match]: true, flags: 'g', [Symbol.matchAll]: () => 'ok' }));
show('replaceAll non-global', () => 'a'.replaceAll({ [Symbol.match]: true, flags: 'y' }, ''));
show('replaceAll undefined flags', () => 'a'.replaceAll({ [Symbol.match]: true }, ''));
show('replaceAll global', () => 'a'.replaceAll({ [Symbol.match]: true, flags: 'gu', [Symbol.replace]: () => 'ok' }, ''));
