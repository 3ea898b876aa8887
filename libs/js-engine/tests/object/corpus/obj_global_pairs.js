// Binary operators over two member reads off global names (a `var` of the
// global object, a top-level `let`), alone or beside a parameter's or
// `this`'s read: numbers and strings read in place, and the reads that must
// go the general way: strings under operators other than a relation, mixed
// kinds, getters, inherited and missing keys, a base that stops being an
// object, and a table that changes layout between reads.
var log = [];
function show(label, v) { console.log(label, typeof v, String(v)); }

var g = { x: 7, y: 2.5, s: 'pear', t: 'peach', n: '10' };
let h = { x: 4, y: -1, s: 'b', t: '\u{1F600}' };
var sum = 0;
for (var i = 0; i < 40; i++) {
  sum += g.x + g.y;
  sum -= h.x * h.y;
  g.y = g.x - g.y;
  h.x = h.x + g.x % 3;
}
show('loop', sum);
show('loop g', g.y);
show('loop h', h.x);

show('var var', g.x - g.y);
show('let let', h.x / h.y);
show('var let', g.x * h.x);
show('let var', h.y < g.y);
show('strings lt', g.s < g.t);
show('strings ge', h.s >= h.t);
show('strings add', g.s + g.t);
show('strings sub', g.s - g.n);
show('mixed', g.x + g.n);
show('missing', g.x + g.zz);
function withParam(p) { return g.x + p.x; }
function withThis() { return this.x - h.x; }
show('param', withParam({ x: 0.5 }));
show('this', withThis.call({ x: 100 }));

// A getter runs on each read, an inherited key is found all the same, a
// key deleted then added again lands elsewhere in the table.
var acc = { a: 1, get b() { log.push('get b'); return this.a * 10; } };
for (var k = 0; k < 3; k++) show('getter ' + k, acc.a + acc.b);
console.log(log.join(' ')); log = [];
var inh = Object.create({ x: 'inherited' });
inh.y = 'own';
show('inherited', inh.x < inh.y);
var moved = { p: 1, q: 2 };
for (var r = 0; r < 5; r++) {
  if (r === 2) delete moved.p;
  if (r === 3) moved.p = 30;
  if (r === 4) Object.defineProperty(moved, 'q', { get: function () { log.push('get q'); return -2; } });
  show('moved ' + r, moved.p - moved.q);
}
console.log(log.join(' ')); log = [];

// A global name whose value changes kind between the reads of one site.
var bases = [{ x: 1, y: 2 }, 'str', [3, 4], { y: 5, x: 6 }, Object.freeze({ x: 7, y: 8 })];
var v;
for (var m = 0; m < bases.length; m++) {
  v = bases[m];
  show('kinds ' + m, v.x + v.y);
  show('kinds length ' + m, v.length + v.x);
}
// Objects that convert run their code, left first, once each.
var conv = { l: { valueOf: function () { log.push('l'); return 2; } }, r: { valueOf: function () { log.push('r'); return 3; } } };
show('conv', conv.l * conv.r);
console.log(log.join(' '));
