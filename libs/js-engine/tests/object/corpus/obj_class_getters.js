// A class's getter read off its instances at one site, many times over, with
// the answer changed between reads: the getter redefined, turned into a
// data property or a setter alone, deleted, shadowed by an own key, moved
// to a grand-prototype, throwing, and read off a subclass's instances.
function show(label, f) {
  try {
    console.log(label, JSON.stringify(f()));
  } catch (e) {
    console.log(label, 'threw', e.constructor.name, e.message);
  }
}

class Vec {
  constructor(x, y) { this.x = x; this.y = y; }
  get len() { return this.x + this.y; }
  get self() { return this === undefined ? 'none' : typeof this; }
}
class Sub extends Vec {}
function len(v) { return v.len; }

show('plain', function () {
  var out = [];
  for (var i = 0; i < 30; i++) out.push(len(new Vec(i, 1)));
  return out.join(',') + ' ' + new Vec(1, 2).self;
});

show('redefined', function () {
  var v = new Vec(2, 3), out = [];
  for (var i = 0; i < 40; i++) {
    if (i === 8) Object.defineProperty(Vec.prototype, 'len', { get() { return 'new ' + this.x; }, configurable: true });
    if (i === 16) Object.defineProperty(Vec.prototype, 'len', { value: 'data', writable: true, configurable: true });
    if (i === 24) Object.defineProperty(Vec.prototype, 'len', { set(v) {}, configurable: true });
    if (i === 32) delete Vec.prototype.len;
    out.push(String(len(v)));
  }
  Object.defineProperty(Vec.prototype, 'len', { get() { return this.x + this.y; }, configurable: true });
  return out.join(' ');
});

show('shadowed and subclassed', function () {
  var out = [];
  for (var i = 0; i < 30; i++) {
    var v = i % 3 === 0 ? new Sub(i, 2) : new Vec(i, 2);
    if (i % 5 === 1) v.len = 'own';
    if (i % 7 === 2) Object.defineProperty(v, 'len', { get() { return 'own getter'; } });
    out.push(String(len(v)));
  }
  return out.join(' ');
});

show('moved up', function () {
  var v = new Sub(4, 4), out = [];
  for (var i = 0; i < 20; i++) {
    if (i === 10) {
      Object.defineProperty(Sub.prototype, 'len', { get() { return 'sub ' + this.y; }, configurable: true });
    }
    out.push(String(len(v)));
  }
  delete Sub.prototype.len;
  out.push(String(len(v)));
  return out.join(' ');
});

show('throwing', function () {
  var v = new Vec(1, 1), n = 0;
  for (var i = 0; i < 10; i++) n += len(v);
  Object.defineProperty(Vec.prototype, 'len', {
    get() { throw new RangeError('no len ' + this.x); }, configurable: true
  });
  try { return len(v); } finally {
    Object.defineProperty(Vec.prototype, 'len', { get() { return this.x + this.y; }, configurable: true });
  }
});

show('prototype swapped', function () {
  var v = new Vec(5, 6), out = [];
  for (var i = 0; i < 20; i++) {
    if (i === 7) Object.setPrototypeOf(v, { get len() { return 'other'; } });
    if (i === 14) Object.setPrototypeOf(v, null);
    out.push(String(len(v)));
  }
  return out.join(' ');
});

show('getter on primitives and proxies', function () {
  var out = [];
  var p = new Proxy(new Vec(7, 8), {});
  for (var i = 0; i < 10; i++) out.push(String(len(i % 2 ? p : 'str')));
  return out.join(' ');
});
