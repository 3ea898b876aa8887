// Objects made again and again at one site, so that later ones are made
// from what the first ones ended with: literals whose keys are known, class
// and function instances whose constructors add keys, and the cases where a
// later object differs (more or fewer keys, a member that throws, a setter
// on the prototype, index and repeated keys, a literal made inside its own
// member, a Proxy looking on).
function show(label, f) {
  try {
    console.log(label, JSON.stringify(f()));
  } catch (e) {
    console.log(label, 'threw', e.constructor.name, e.message);
  }
}

function describe(o) {
  return Object.getOwnPropertyNames(o).map(function (k) {
    var d = Object.getOwnPropertyDescriptor(o, k);
    return k + ':' + d.value + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '');
  });
}

show('literal keys and descriptors', function () {
  var out = [];
  for (var i = 0; i < 4; i++) out.push(describe({ id: i, name: 'n' + i, x: i * 2 }));
  return out;
});
show('literal grown after it is made', function () {
  var out = [];
  for (var i = 0; i < 4; i++) {
    var o = { a: i, b: i + 1 };
    if (i % 2) o.c = i;
    delete o.a;
    o.a = -i;
    out.push(Object.keys(o).join(',') + '=' + JSON.stringify(o));
  }
  return out;
});
show('member throws midway', function () {
  var out = [];
  for (var i = 0; i < 4; i++) {
    try {
      var o = { p: i, q: i === 2 ? missing : i, r: 'r' };
      out.push(JSON.stringify(o));
    } catch (e) {
      out.push(e.constructor.name);
    }
  }
  return out;
});
show('setter on the prototype is not called', function () {
  var calls = 0;
  Object.defineProperty(Object.prototype, 'k', { set: function () { calls++; }, configurable: true });
  var out = [];
  try {
    for (var i = 0; i < 3; i++) out.push(Object.getOwnPropertyDescriptor({ k: i, m: 1 }, 'k').value);
  } finally {
    delete Object.prototype.k;
  }
  return [out, calls];
});
show('index and repeated keys', function () {
  var out = [];
  for (var i = 0; i < 3; i++) {
    var a = { b: 1, 2: 'two', a: 2, 1: 'one' };
    var d = { x: 1, y: 2, x: 3 };
    out.push(Object.keys(a).join(','), Object.keys(d).join(',') + ':' + d.x);
  }
  return out;
});
show('literal inside its own member', function () {
  function nest(n) { return { depth: n, inner: n > 0 ? nest(n - 1) : null, tail: 't' + n }; }
  var a = nest(3), b = nest(2);
  return [JSON.stringify(a), Object.keys(b.inner).join(',')];
});
show('nine keys, then eight', function () {
  var out = [];
  for (var i = 0; i < 3; i++) {
    var big = { a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: i };
    var eight = { a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: i };
    out.push(Object.keys(big).length + ':' + big.i, Object.keys(eight).length + ':' + eight.h);
  }
  return out;
});
show('constructor adds a varying number of keys', function () {
  function P(n) { for (var i = 0; i < n; i++) this['k' + i] = i; this.last = n; }
  var out = [];
  [3, 1, 5, 0, 9, 2].forEach(function (n) { out.push(Object.keys(new P(n)).join(',')); });
  return out;
});
show('class fields, private methods and the constructor', function () {
  class Base { tag = 'b'; constructor(v) { this.v = v; } }
  class Vec extends Base { x = 1; #m() { return this.x + this.v; } constructor(v) { super(v); this.y = this.#m(); } }
  class Plain { constructor(a) { this.a = a; this.b = a * 2; } }
  var out = [];
  for (var i = 0; i < 3; i++) {
    out.push(describe(new Vec(i)).join(' '), describe(new Plain(i)).join(' '));
  }
  return out;
});
show('constructor returns another object', function () {
  function R(i) { this.a = i; if (i % 2) return { other: i }; }
  var out = [];
  for (var i = 0; i < 4; i++) out.push(JSON.stringify(new R(i)));
  return out;
});
show('proxy on the prototype sees the adds', function () {
  var seen = [];
  var proto = new Proxy({}, {
    set: function (t, k, v, r) { seen.push('set ' + String(k)); return Reflect.set(t, k, v, r); },
    defineProperty: function (t, k, d) { seen.push('define ' + String(k)); return Reflect.defineProperty(t, k, d); }
  });
  function Q(i) { this.a = i; this.b = i + 1; }
  Q.prototype = proto;
  var made = [];
  for (var i = 0; i < 3; i++) made.push(JSON.stringify(new Q(i)));
  for (var j = 0; j < 2; j++) made.push(JSON.stringify({ a: j, b: j }));
  return [made, seen];
});
show('arrays of made objects', function () {
  var list = [];
  for (var i = 0; i < 6; i++) list.push({ id: i, age: (i * 7) % 5, name: 'p' + (i % 3) });
  list.sort(function (a, b) { return a.age - b.age || a.id - b.id; });
  return list.map(function (o) { return o.id + '/' + o.age + '/' + o.name; });
});
