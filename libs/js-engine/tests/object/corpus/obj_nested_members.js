// Reads of a member off a member of `this` or of a parameter (this.pos.x,
// p.vel.y), many times at one site, with the answer changed between runs:
// the inner value turned into a string, a number, null or a proxy, the outer
// key made a getter, moved to the prototype, deleted or shadowed, and the
// inner key made an accessor.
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
}
class Body {
  constructor(i) { this.pos = new Vec(i, i * 2); this.tag = 'b' + i; }
  px() { return this.pos.x; }
  py() { return this.pos.y < 5 || this.pos.y > 100; }
  plen() { return this.pos.len; }
  tagLength() { return this.tag.length; }
}
function vy(b) { return b.pos.y; }

show('plain', function () {
  var out = [];
  for (var i = 0; i < 40; i++) { var b = new Body(i); out.push(b.px() + vy(b) + (b.py() ? 1 : 0)); }
  return out.join(',');
});

show('inner changes kind', function () {
  var b = new Body(3), out = [];
  for (var i = 0; i < 30; i++) {
    if (i === 10) b.pos = 'text';
    if (i === 15) b.pos = 42;
    if (i === 20) b.pos = { x: 'other', y: 9 };
    if (i === 25) b.pos = [7, 8];
    out.push(String(b.px()) + '/' + String(vy(b)));
  }
  return out.join(' ');
});

show('null inner', function () {
  var b = new Body(1);
  for (var i = 0; i < 20; i++) b.px();
  b.pos = null;
  return b.px();
});

show('undefined inner', function () {
  var b = new Body(1);
  for (var i = 0; i < 20; i++) vy(b);
  delete b.pos;
  return vy(b);
});

show('outer key changes', function () {
  var b = new Body(2), out = [];
  for (var i = 0; i < 40; i++) {
    if (i === 8) Object.defineProperty(b.pos, 'x', { get() { return 'got'; }, configurable: true });
    if (i === 16) { delete b.pos.x; Vec.prototype.x = 'proto'; }
    if (i === 24) b.pos.x = 'own again';
    if (i === 32) { b.pos = Object.create({ x: 'inherited' }); b.pos.y = 1; }
    out.push(b.px());
  }
  delete Vec.prototype.x;
  return out.join(' ');
});

show('layout changes', function () {
  var out = [];
  for (var i = 0; i < 30; i++) {
    var b = new Body(i);
    if (i % 3 === 1) b.pos = { y: i, x: -i };
    if (i % 5 === 2) b.pos = { a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9, x: 'wide', y: 'wide' };
    out.push(b.px() + ':' + vy(b));
  }
  return out.join(' ');
});

show('inner accessor', function () {
  var b = new Body(4), reads = 0, out = [];
  for (var i = 0; i < 20; i++) {
    if (i === 10) {
      var inner = b.pos;
      Object.defineProperty(b, 'pos', { get() { reads++; return inner; }, configurable: true });
    }
    out.push(b.px());
  }
  return out.join(',') + ' reads ' + reads;
});

show('proxy inner', function () {
  var b = new Body(5), log = [];
  for (var i = 0; i < 20; i++) b.px();
  b.pos = new Proxy({ x: 'px' }, { get(t, k) { log.push(String(k)); return t[k]; } });
  return b.px() + ' ' + log.join();
});

show('getter outer and strings', function () {
  var out = [];
  for (var i = 0; i < 20; i++) {
    var b = new Body(i);
    if (i === 12) b.pos = new (class extends Vec { get len() { return 'sub'; } })(1, 1);
    out.push(b.plen() + ':' + b.tagLength());
  }
  return out.join(' ');
});

show('frozen and sealed inner', function () {
  var b = new Body(6), out = [];
  for (var i = 0; i < 10; i++) out.push(b.px());
  Object.freeze(b.pos);
  for (var j = 0; j < 10; j++) out.push(b.px());
  return out.join(',');
});

show('constructor arguments over member pairs', function () {
  class Pair {
    constructor(a, b) { this.a = a; this.b = b; }
    add(o) { return new Pair(this.a + o.a, this.b < o.b); }
    mix(o) { return new Pair(this.a * o.b, this.b + o.a); }
  }
  var out = [], p = new Pair(1, 2);
  var others = [new Pair(2, 3), new Pair('s', 't'), new Pair(0.5, -0), new Pair(NaN, 1), new Pair(3n, 4n),
                new Pair({ valueOf() { return 9; } }, 1), new Pair(undefined, null), new Pair('10', '9')];
  for (var i = 0; i < 40; i++) {
    var o = others[i % others.length];
    try {
      var r = p.add(o), m = p.mix(o);
      out.push(String(r.a) + '/' + String(r.b) + '/' + String(m.a) + '/' + String(m.b));
    } catch (e) {
      out.push(e.constructor.name);
    }
  }
  return out.join(' ');
});
