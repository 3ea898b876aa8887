// Named reads, writes and method calls at one site, made many times on
// objects of one layout, then after each way the answer can change: a
// delete, a define (data to accessor and back), a new prototype, a key
// added to a prototype, integrity levels, a proxy and exotic objects.
function show(label, f) {
  try {
    console.log(label, JSON.stringify(f()));
  } catch (e) {
    console.log(label, 'threw', e.constructor.name);
  }
}

function P(x, y) { this.x = x; this.y = y; }
P.prototype.sum = function () { return this.x + this.y; };
P.prototype.kind = 'plain';

function readX(o) { return o.x; }
function readKind(o) { return o.kind; }
function callSum(o) { return o.sum(); }
function writeX(o, v) { o.x = v; return o.x; }
function addZ(o, v) { o.z = v; return o.z; }

function warm(n) {
  var out = 0;
  for (var i = 0; i < n; i++) {
    var p = new P(i, 1);
    out += readX(p) + callSum(p) + writeX(p, i) + addZ(p, i);
    if (readKind(p) !== 'plain') out = -1;
  }
  return out;
}

show('warm', function () { return warm(300); });

show('delete own', function () {
  var p = new P(1, 2);
  delete p.x;
  return [readX(p), callSum(p), writeX(p, 5), Object.keys(p)];
});

show('delete inherited', function () {
  var saved = P.prototype.kind;
  delete P.prototype.kind;
  var r = [readKind(new P(1, 2)), warm(20)];
  P.prototype.kind = saved;
  return r.concat(readKind(new P(1, 2)));
});

show('own shadows method', function () {
  var p = new P(3, 4);
  p.sum = function () { return 'own ' + this.x; };
  var q = new P(3, 4);
  return [callSum(p), callSum(q), callSum(p)];
});

show('own shadows data', function () {
  var p = new P(1, 2);
  p.kind = 'mine';
  return [readKind(p), readKind(new P(1, 2)), warm(10)];
});

show('define accessor', function () {
  var p = new P(1, 2);
  var log = [];
  Object.defineProperty(p, 'x', {
    get: function () { log.push('get'); return 40; },
    set: function (v) { log.push('set ' + v); },
    configurable: true
  });
  var r = [readX(p), writeX(p, 9), callSum(p)];
  Object.defineProperty(p, 'x', { value: 7, writable: true, enumerable: true, configurable: true });
  r.push(readX(p), writeX(p, 8), callSum(p), log);
  return r;
});

show('read-only', function () {
  var p = new P(1, 2);
  Object.defineProperty(p, 'x', { writable: false });
  var strictWrite = function (o) { 'use strict'; o.x = 3; };
  var r = [writeX(p, 5), readX(p)];
  try { strictWrite(p); } catch (e) { r.push(e.constructor.name); }
  return r;
});

show('accessor on prototype', function () {
  var log = [];
  Object.defineProperty(P.prototype, 'kind', {
    get: function () { log.push('kind of ' + this.x); return 'getter'; },
    configurable: true
  });
  var r = [readKind(new P(1, 2)), readKind(new P(2, 2))];
  Object.defineProperty(P.prototype, 'kind', { value: 'plain', writable: true, enumerable: true, configurable: true });
  r.push(readKind(new P(3, 2)), log);
  return r;
});

show('setter on prototype', function () {
  var log = [];
  var proto = { set z(v) { log.push('z ' + v); }, get z() { return 'proto z'; } };
  var o = Object.create(proto);
  o.x = 1;
  var r = [addZ(o, 4), Object.keys(o)];
  delete proto.z;
  r.push(addZ(o, 5), Object.keys(o), log);
  return r;
});

show('key added to prototype', function () {
  var base = { sum: function () { return 'base'; } };
  var mid = Object.create(base);
  var objs = [];
  for (var i = 0; i < 5; i++) { var o = Object.create(mid); o.x = i; objs.push(o); }
  var r = [callSum(objs[0]), callSum(objs[1])];
  mid.sum = function () { return 'mid ' + this.x; };
  r.push(callSum(objs[2]), callSum(objs[3]));
  Object.defineProperty(mid, 'z', { set: function (v) { r.push('mid z ' + v); }, configurable: true });
  r.push(addZ(objs[4], 6), Object.keys(objs[4]));
  return r;
});

show('setPrototypeOf', function () {
  var p = new P(1, 2);
  var r = [callSum(p), readKind(p)];
  Object.setPrototypeOf(p, { sum: function () { return 'other'; }, kind: 'other' });
  r.push(callSum(p), readKind(p));
  Object.setPrototypeOf(p, null);
  r.push(readKind(p));
  try { callSum(p); } catch (e) { r.push(e.constructor.name); }
  Object.setPrototypeOf(p, P.prototype);
  r.push(callSum(p), readKind(p));
  return r;
});

show('preventExtensions', function () {
  var p = new P(1, 2);
  Object.preventExtensions(p);
  var r = [writeX(p, 3), addZ(p, 4), 'z' in p];
  try { (function (o) { 'use strict'; o.z = 1; })(p); } catch (e) { r.push(e.constructor.name); }
  return r;
});

show('seal and freeze', function () {
  var s = new P(1, 2);
  Object.seal(s);
  var f = new P(1, 2);
  Object.freeze(f);
  return [writeX(s, 3), addZ(s, 4), writeX(f, 5), addZ(f, 6), readX(f), callSum(f), Object.isFrozen(f)];
});

show('frozen prototype', function () {
  var proto = Object.freeze({ x: 'proto', sum: function () { return 'frozen'; } });
  var o = Object.create(proto);
  var r = [readX(o), callSum(o), writeX(o, 1), Object.keys(o)];
  return r;
});

show('proxy', function () {
  var log = [];
  var target = new P(1, 2);
  var proxy = new Proxy(target, {
    get: function (t, k, r) { log.push('get ' + String(k)); return Reflect.get(t, k, r); },
    set: function (t, k, v, r) { log.push('set ' + String(k)); return Reflect.set(t, k, v, r); },
    defineProperty: function (t, k, d) { log.push('define ' + String(k)); return Reflect.defineProperty(t, k, d); },
    getOwnPropertyDescriptor: function (t, k) { log.push('gopd ' + String(k)); return Reflect.getOwnPropertyDescriptor(t, k); }
  });
  var r = [readX(proxy), callSum(proxy), writeX(proxy, 4), addZ(proxy, 5)];
  var o = Object.create(proxy);
  r.push(readX(o), callSum(o), readKind(o), addZ(o, 6), Object.keys(o));
  r.push(log);
  return r;
});

show('exotic objects', function () {
  var arr = [1, 2, 3];
  arr.x = 'ax';
  var args = (function () { return arguments; })(7, 8);
  args.x = 'argx';
  var str = new String('abc');
  str.x = 'sx';
  var ta = new Uint8Array(2);
  ta.x = 'tx';
  var fn = function () {};
  fn.x = 'fx';
  return [readX(arr), readX(args), readX(str), readX(ta), readX(fn), readX('text'), readX(5),
          writeX(arr, 1), writeX(fn, 2), addZ(ta, 3), addZ(args, 4)];
});

show('function prototype waits', function () {
  function F() {}
  function readProto(f) { return f.prototype; }
  var a = readProto(F);
  var b = readProto(F);
  function G() {}
  G.x = 1;
  return [a === b, typeof readProto(G), readProto(G).constructor === G, readX(G)];
});

show('deleted then re-added', function () {
  var p = new P(1, 2);
  delete p.x;
  p.x = 'back';
  var q = new P(1, 2);
  delete q.y;
  delete q.x;
  q.y = 'y2';
  q.x = 'x2';
  return [readX(p), Object.keys(p), readX(q), Object.keys(q), callSum(q), warm(5)];
});

show('many keys', function () {
  var o = new P(1, 2);
  for (var i = 0; i < 20; i++) o['k' + i] = i;
  var r = [readX(o), callSum(o), writeX(o, 9)];
  for (var j = 0; j < 20; j += 2) delete o['k' + j];
  delete o.x;
  r.push(readX(o), addZ(o, 1), Object.keys(o).join());
  return r;
});

show('after all', function () { return warm(50); });
