// Names that only the global record or the global object can hold, read
// and written from the top level, from functions, closures, blocks, loops,
// classes and generators: values, dead zones, errors and the order of the
// global object's accessors.
var log = [];
function show(label, f) {
  try {
    console.log(label, JSON.stringify(f()));
  } catch (e) {
    console.log(label, 'threw', e.constructor.name, e.message);
  }
}
// Only the kind of error, where the texts are the engine's own.
function showKind(label, f) {
  try {
    console.log(label, JSON.stringify(f()));
  } catch (e) {
    console.log(label, 'threw', e.constructor.name);
  }
}

// A global property made through globalThis, read and written by name,
// then deleted: reads throw, typeof gives "undefined", a sloppy write makes
// it again.
globalThis.made = 1;
function readMade() { return made; }
function typeofMade() { return typeof made; }
function writeMade(v) { made = v; return made; }
show('made read', function () { return [readMade(), made, typeofMade()]; });
show('made write', function () { return [writeMade(2), globalThis.made, made]; });
show('made deleted', function () { delete globalThis.made; return typeofMade(); });
show('made read after delete', readMade);
show('made written again', function () {
  writeMade(3);
  var d = Object.getOwnPropertyDescriptor(globalThis, 'made');
  return [made, d.writable, d.enumerable, d.configurable];
});

// Redefined as an accessor: reads call the getter, writes the setter, with
// the global object as receiver; `i++`, `x += v` and `x = x + v` read once
// and write once, the right side between them.
globalThis.acc = 10;
function bump() { acc++; return acc; }
show('acc data', bump);
var accValue = 0;
Object.defineProperty(globalThis, 'acc', {
  get: function () { log.push('get ' + (this === globalThis)); return accValue; },
  set: function (v) { log.push('set ' + v); accValue = v; },
  configurable: true,
});
show('acc accessor', function () {
  log = [];
  var r = [acc, bump()];
  acc += (log.push('rhs'), 5);
  acc = acc + (log.push('rhs2'), 1);
  var post = acc--;
  return [r, post, accValue, log];
});
// Back to data, and deleted again.
show('acc back to data', function () {
  Object.defineProperty(globalThis, 'acc', { value: 'data', writable: true, configurable: true });
  return [acc, bump()];
});
show('acc deleted', function () { delete globalThis.acc; return bump(); });

// A getter-only global and a read-only one: sloppy writes are ignored,
// strict ones throw; the value stays.
Object.defineProperty(globalThis, 'onlyGet', { get: function () { return 'g'; }, configurable: true });
Object.defineProperty(globalThis, 'fixed', { value: 'f', writable: false, configurable: true });
show('sloppy writes ignored', function () {
  onlyGet = 1;
  fixed = 2;
  fixed += 'x';
  return [onlyGet, fixed];
});
showKind('strict getter-only write', function () { 'use strict'; onlyGet = 1; });
showKind('strict read-only write', function () { 'use strict'; fixed = 1; });
showKind('strict read-only update', function () { 'use strict'; fixed++; });
show('values kept', function () { return [onlyGet, fixed]; });

// Properties defined with Object.defineProperty, enumerable or not.
Object.defineProperty(globalThis, 'hidden', { value: 1, writable: true, enumerable: false, configurable: true });
show('hidden', function () {
  hidden = hidden + 1;
  hidden += 1;
  hidden++;
  var d = Object.getOwnPropertyDescriptor(globalThis, 'hidden');
  return [hidden, d.enumerable, Object.keys(globalThis).indexOf('hidden')];
});

// Sloppy assignment to an undeclared name makes a global property; strict
// code throws, and so does a read of a name nobody declared.
function makeLoose() { loose = 'made'; return loose; }
show('sloppy assignment', function () {
  var r = makeLoose();
  var d = Object.getOwnPropertyDescriptor(globalThis, 'loose');
  return [r, d.value, d.writable, d.enumerable, d.configurable];
});
show('strict assignment', function () { 'use strict'; strictlyUndeclared = 1; });
show('strict compound', function () { 'use strict'; strictlyUndeclared += 1; });
show('strict update', function () { 'use strict'; strictlyUndeclared++; });
show('right side first', function () {
  'use strict';
  log = [];
  try { alsoUndeclared = (log.push('rhs'), 1); } catch (e) { log.push(e.message); }
  return log;
});
show('undeclared read', function () { return neverDeclared; });
show('undeclared typeof', function () { return [typeof neverDeclared, typeof neverDeclared.x === 'x']; });
show('undeclared call', function () { return neverDeclaredFn(); });
show('undeclared update', function () { neverDeclared2++; });

// A top-level `let` shadows a global property of the same name, before and
// after its declaration runs; a `const` refuses writes.
globalThis.shadowed = 'property';
function readShadowed() { return shadowed; }
function writeShadowed(v) { shadowed = v; }
show('dead zone read', readShadowed);
show('dead zone write', function () { writeShadowed(1); });
show('dead zone typeof', function () { return typeof shadowed; });
let shadowed = 'let';
show('shadowed', function () { writeShadowed('let2'); return [readShadowed(), globalThis.shadowed]; });
const constant = 'c';
showKind('const write', function () { constant = 1; });
showKind('const update', function () { constant++; });
show('const kept', function () { return constant; });

// Global reads and writes from the places a record can sit between.
var counter = 0;
var total = 0;
function loops() {
  for (let i = 0; i < 3; i++) { counter++; total += i; }
  for (var j = 0; j < 2; j++) total = total + j;
  for (const k of [1, 2]) { let inner = k; total += inner; }
  for (var key in { a: 1, b: 2 }) counter += key.length;
  try { throw 1; } catch (e) { total += e; } finally { counter++; }
  switch (counter) { case 6: { let sw = 'six'; total += sw.length; } break; default: total = -1; }
  { let block = 2; function inBlock() { return total + block; } total = inBlock(); }
  return [counter, total];
}
show('loops', loops);
show('closures', function () {
  function outer() { var local = 1; return function () { return function () { counter += local; return counter; }; }; }
  var f = outer()();
  return [f(), f(), (() => counter * 2)()];
});
class Counter {
  static read() { return counter; }
  bump() { counter++; return Counter.read(); }
}
show('class methods', function () { return [new Counter().bump(), Counter.read()]; });
function* gen() { counter++; yield counter; total = counter; yield total; }
show('generator', function () { return Array.from(gen()).concat([total]); });
var arrowGlobal = () => counter;
show('arrow at top level', arrowGlobal);

// A name bound by a record that the global one lies behind wins: a
// parameter, a var, a named function expression's own name, a class's
// name in its heritage and body.
globalThis.own = 'global';
show('own names', function () {
  function param(own) { return own; }
  function withVar() { var own = 'var'; return own; }
  var named = function own() { return typeof own; };
  return [param('param'), withVar(), named(), own];
});
globalThis.K = 'global K';
show('class name in its heritage', function () { return class K extends (K, Object) {}; });
show('class name in its heritage, typeof', function () { return class K extends (typeof K, Object) {}; });
show('class name in its body', function () { var C = class K { m() { return typeof K; } }; return [new C().m(), K]; });
show('heritage reads a global', function () {
  globalThis.Base = class { who() { return 'base'; } };
  return new (class extends Base {})().who();
});

// `with` objects come before the global object.
globalThis.wv = 'global wv';
var fromWith;
with ({ wv: 'with wv' }) { fromWith = function () { return wv; }; }
show('with', function () { return [fromWith(), wv]; });

// Many globals made and deleted around reads of others, so where each sits
// in the global object keeps moving.
show('moving', function () {
  var sum = 0;
  for (var n = 0; n < 40; n++) {
    globalThis['tmp' + n] = n;
    if (n % 3 === 0) delete globalThis['tmp' + (n - 1)];
    sum += counter + (typeof tmp5 === 'number' ? tmp5 : 100);
  }
  return sum;
});

// Program-level `var` declarators stored again and again, in loops and
// blocks, and a catch parameter that a var repeats.
var dsum = 0;
for (var di = 0; di < 30; di++) { var dval = di * 3; dsum += dval; }
show('declarator loop', function () { return [dsum, dval, di]; });
{ var dblock = dsum; lblock: for (;;) { var dblock = dblock + 1; break lblock; } }
show('declarator block', function () { return dblock; });
try { throw 1; } catch (dcatch) { for (var dn = 0; dn < 2; dn++) { var dcatch = dn + 5; } var dseen = dcatch; }
show('declarator catch parameter', function () { return [dseen, typeof dcatch]; });
