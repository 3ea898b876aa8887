// Object and array literals: members in order, repeated keys kept in their
// first place with the last value, index-like keys listed first, values
// that name functions, and a value that throws partway through.
function show(o) {
  return Object.keys(o).map(function (k) { return k + '=' + String(o[k]); }).join(' ');
}
var log = [];
function note(v) { log.push(v); return v; }
var i = 3;
console.log(show({id: i, name: 'n' + (i % 100), x: i * 2, y: i % 7}));
console.log(show({a: note(1), b: note(2), a: note(3), c: note(4), b: note(5)}), log.join());
console.log(show({k: 1, '3': 2, j: 3, '0': 4, '4294967295': 5, '01': 6, 'x y': 7}));
console.log(show({p0: 0, p1: 1, p2: 2, p3: 3, p4: 4, p5: 5, p6: 6, p7: 7, p8: 8, p9: 9, p3: 'again', p10: 10}));
var named = {f: function () {}, g: () => 1, h: class {}, m() {}, v: i};
console.log(named.f.name, named.g.name, named.h.name, named.m.name, Object.keys(named).join());
var proto = {inherited: 1};
var withProto = {a: 1, __proto__: proto, b: 2};
console.log(show(withProto), withProto.inherited, Object.getPrototypeOf(withProto) === proto);
var key = 'c';
console.log(show({a: 1, [key]: 2, b: 3, ['a']: 4, ...{d: 5, a: 6}, e: i}));
var acc = {a: 1, get b() { return this.a + 1; }, c: 3, set c(v) { log.push('set ' + v); }};
console.log(Object.keys(acc).join(), acc.b, JSON.stringify(Object.getOwnPropertyDescriptor(acc, 'a')));
var d = Object.getOwnPropertyDescriptor({q: i + 1}, 'q');
console.log(d.value, d.writable, d.enumerable, d.configurable);
try {
  var partial = {a: note('a'), b: (function () { throw new Error('stop'); })(), c: note('c')};
} catch (e) {
  console.log(e.message, partial, log.slice(-2).join());
}
var rows = [];
for (var r = 0; r < 300; r++) rows.push({id: r, tag: 't' + (r % 3), v: r / 4, ok: r % 2 === 0});
console.log(rows.length, show(rows[299]), rows.filter(function (o) { return o.ok; }).length);
var arr = [i, i * 2, 'a' + i, , i % 2, ...[7, 8], note('z')];
console.log(arr.length, JSON.stringify(arr), 3 in arr);
console.log(JSON.stringify([[i, [i + 1, [i + 2]]], {x: [i]}]));
try {
  [1, (function () { throw new TypeError('mid array'); })(), 3];
} catch (e) {
  console.log(e.name, e.message);
}
