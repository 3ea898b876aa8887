// Reads of `this.x`, writes of `this.x = v`, method callees and getters of
// one class at one site, many times over, with the answer changed in the
// middle of the loop: an own key shadowing a method at several positions,
// an own accessor, a key deleted, a prototype swapped, a proxy, a frozen
// instance and a setter on the prototype.
function show(label, f) {
  try {
    console.log(label, JSON.stringify(f()));
  } catch (e) {
    console.log(label, 'threw', e.constructor.name);
  }
}

class Vec {
  constructor(x, y) { this.x = x; this.y = y; }
  sum() { return this.x + this.y; }
  bump(d) { this.x = this.x + d; return this.x; }
  get len() { return this.x * this.x + this.y * this.y; }
}
class Other {
  sum() { return 'other ' + this.x; }
  get len() { return 'other len'; }
}

function callSum(v) { return v.sum(); }
function readLen(v) { return v.len; }
function bump(v, d) { return v.bump(d); }

show('shadowed methods by position', function () {
  var out = [];
  for (var i = 0; i < 12; i++) {
    var v = new Vec(i, 1);
    if (i % 4 === 1) v.sum = function () { return 'last ' + this.x; };
    if (i % 4 === 2) { var w = new Vec(0, 0); delete w.x; delete w.y; w.sum = function () { return 'first'; }; w.x = i; v = w; }
    if (i % 4 === 3) Object.defineProperty(v, 'sum', { get: function () { return function () { return 'got'; }; }, configurable: true });
    out.push(callSum(v), readLen(v));
  }
  return out;
});

show('method deleted mid-loop', function () {
  var v = new Vec(1, 2);
  v.sum = function () { return 'own'; };
  var out = [];
  for (var i = 0; i < 6; i++) {
    out.push(callSum(v));
    if (i === 2) delete v.sum;
  }
  return out;
});

show('own key deleted mid-loop', function () {
  var v = new Vec(3, 4);
  var out = [];
  for (var i = 0; i < 6; i++) {
    out.push(v.x, readLen(v));
    if (i === 2) delete v.x;
    if (i === 4) v.x = 10;
  }
  return out.map(String);
});

show('prototype swapped mid-loop', function () {
  var vs = [new Vec(1, 1), new Vec(2, 2), new Vec(3, 3)];
  var out = [];
  for (var round = 0; round < 3; round++) {
    for (var j = 0; j < vs.length; j++) out.push(callSum(vs[j]), readLen(vs[j]));
    if (round === 0) Object.setPrototypeOf(vs[1], Other.prototype);
    if (round === 1) Vec.prototype.sum = function () { return 'patched ' + this.y; };
  }
  return out;
});

show('getter shadowed by own data', function () {
  var v = new Vec(2, 3);
  var out = [readLen(v), readLen(v)];
  Object.defineProperty(v, 'len', { value: 'own len', writable: true, configurable: true });
  out.push(readLen(v), readLen(new Vec(1, 1)));
  delete v.len;
  out.push(readLen(v));
  return out;
});

show('proxy instance', function () {
  var log = [];
  var p = new Proxy(new Vec(1, 2), {
    get: function (t, k, r) { log.push('get ' + String(k)); return Reflect.get(t, k, r); },
    set: function (t, k, v, r) { log.push('set ' + String(k)); return Reflect.set(t, k, v, r); }
  });
  var out = [];
  for (var i = 0; i < 3; i++) out.push(callSum(new Vec(i, i)), callSum(p), readLen(p), bump(p, 1));
  return [out, log];
});

show('frozen instance', function () {
  var out = [];
  var vs = [new Vec(1, 1), Object.freeze(new Vec(2, 2)), new Vec(3, 3)];
  for (var j = 0; j < vs.length; j++) {
    try { out.push(bump(vs[j], 5)); } catch (e) { out.push(e.constructor.name); }
    out.push(vs[j].x);
  }
  return out;
});

show('setter on the prototype', function () {
  var log = [];
  class Base {
    set x(v) { log.push('set x ' + v); }
    get x() { return 'base x'; }
  }
  class Kid extends Base {
    put(v) { this.x = v; return this.x; }
  }
  var k = new Kid();
  var out = [];
  for (var i = 0; i < 4; i++) {
    out.push(k.put(i));
    if (i === 1) Object.defineProperty(k, 'x', { value: 'own', writable: true, configurable: true });
    if (i === 2) delete k.x;
  }
  return [out, log, Object.keys(k)];
});

show('writes to own keys', function () {
  var v = new Vec(0, 0);
  var total = 0;
  for (var i = 0; i < 50; i++) total += bump(v, i);
  Object.defineProperty(v, 'x', { writable: false });
  try { bump(v, 1); } catch (e) { total += ' ' + e.constructor.name; }
  return [total, v.x, Object.keys(v)];
});

// Inherited values read as operands (`s + o.k`, `this.k * 2`), with the
// prototype's entry changed between the reads.
class Base2 { scaled() { return this.k * 2 + this.j; } }
Base2.prototype.k = 5;
Base2.prototype.j = 1;
function addK(o, s) { return s + o.k; }

show('inherited operands', function () {
  var out = [];
  var b = new Base2();
  var fn = function () {};
  for (var i = 0; i < 8; i++) {
    out.push(addK(b, i), b.scaled(), String(addK(fn, 0)));
    if (i === 1) b.k = 100;
    if (i === 2) delete b.k;
    if (i === 3) Object.defineProperty(Base2.prototype, 'k', { get: function () { return 7; }, configurable: true });
    if (i === 4) Object.defineProperty(Base2.prototype, 'k', { value: 9, writable: true, configurable: true });
    if (i === 5) Object.setPrototypeOf(b, new Proxy(Object.create(Base2.prototype, { k: { value: 11 }, j: { value: 2 } }), {}));
    if (i === 6) Object.setPrototypeOf(b, Object.freeze(Object.create(Base2.prototype, { k: { value: 13 } })));
  }
  function F() {}
  function protoOf(f) { return 0 + (f.prototype === f.prototype); }
  out.push(protoOf(F), typeof F.prototype, Object.getOwnPropertyNames(F).indexOf('prototype') >= 0);
  return out;
});

// Getters read as operands, off a parameter and off `this`, turned into
// data and back between the reads; a getter that throws.
class Gauge {
  constructor(v) { this.v = v; }
  get twice() { return this.v * 2; }
  sumTwice(n) { var s = 0; for (var i = 0; i < n; i++) s = s + this.twice; return s; }
}
function addTwice(g, s) { return s + g.twice; }

show('getter operands', function () {
  var g = new Gauge(3);
  var out = [];
  for (var i = 0; i < 6; i++) {
    out.push(addTwice(g, i), g.sumTwice(2));
    if (i === 1) Object.defineProperty(g, 'twice', { value: 50, writable: true, configurable: true });
    if (i === 2) delete g.twice;
    if (i === 3) Object.defineProperty(Gauge.prototype, 'twice', { get: function () { throw new RangeError('no'); }, configurable: true });
    if (i === 3) { try { addTwice(g, 0); } catch (e) { out.push(e.constructor.name); } }
    if (i === 3) Object.defineProperty(Gauge.prototype, 'twice', { get: function () { return this.v; }, configurable: true });
  }
  return out;
});
