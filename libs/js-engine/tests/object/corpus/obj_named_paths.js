// Named reads and writes on plain objects, their prototype chains and
// object literals: values, order of operations and error texts.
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

// Reads: own data, own accessor, inherited data and accessor (receiver is
// the object read), a getter-less accessor, a missing name, a long chain.
var proto = { inherited: 'p', get viaGetter() { return this.tag; } };
var o = Object.create(proto);
o.tag = 'own';
o.own = 1;
Object.defineProperty(o, 'setterOnly', { set: function (v) {}, configurable: true });
var deep = o;
for (var i = 0; i < 20; i++) deep = Object.create(deep);
show('reads', function () {
  return [o.own, o.inherited, o.viaGetter, o.setterOnly, o.missing, deep.inherited, deep.viaGetter, deep.tag];
});

// A proxy on the chain sees the read and the write with the first receiver.
var trapped = new Proxy({ far: 'target' }, {
  get: function (t, k, r) { log.push('get ' + String(k) + ' ' + (r === viaProxy)); return Reflect.get(t, k, r); },
  set: function (t, k, v, r) { log.push('set ' + String(k) + ' ' + (r === viaProxy)); return Reflect.set(t, k, v, r); }
});
var viaProxy = Object.create(trapped);
viaProxy.near = 1;
show('proxy chain', function () {
  var r = [viaProxy.near, viaProxy.far];
  viaProxy.near = 2;
  viaProxy.added = 3;
  r.push(viaProxy.near, Object.keys(viaProxy), log.splice(0));
  return r;
});

// Writes: own writable, own read-only (sloppy and strict), inherited
// read-only, an inherited setter (runs with the object as this), frozen and
// non-extensible objects.
var ro = {};
Object.defineProperty(ro, 'fixed', { value: 1, writable: false, enumerable: true, configurable: true });
var heir = Object.create(ro);
var setterProto = { set name(v) { log.push('setter ' + (this === child) + ' ' + v); } };
var child = Object.create(setterProto);
show('sloppy writes', function () {
  var w = { a: 1 };
  w.a = 2; w.b = 3;
  ro.fixed = 9; heir.fixed = 9;
  child.name = 'x';
  var fr = Object.freeze({ a: 1 }); fr.a = 2; fr.b = 2;
  var ne = Object.preventExtensions({ a: 1 }); ne.a = 5; ne.b = 6;
  return [w, ro.fixed, heir.fixed, Object.keys(heir), Object.keys(child), log.splice(0), fr, ne];
});
showKind('strict own read-only', function () { 'use strict'; ro.fixed = 2; });
showKind('strict inherited read-only', function () { 'use strict'; heir.fixed = 2; });
showKind('strict frozen', function () { 'use strict'; Object.freeze({ a: 1 }).a = 2; });
show('strict not extensible', function () { 'use strict'; Object.preventExtensions({}).b = 1; });
showKind('strict getter only', function () { 'use strict'; o.viaGetter = 1; });

// Compound assignment: one read, then the right side, then one write.
var counted = { get v() { log.push('get v'); return 10; }, set v(x) { log.push('set v ' + x); } };
show('compound', function () {
  counted.v += (log.push('rhs'), 5);
  counted.v *= 2;
  var plain = { n: 1 };
  plain.n += 1; plain.n <<= 3; plain.m += 1;
  return [log.splice(0), plain];
});

// Reads and writes on nullish and primitive bases.
show('read null', function () { var n = null; return n.x; });
show('read undefined', function () { var u; return u.x; });
show('write null', function () { var n = null; n.x = 1; });
show('compound undefined', function () { var u; u.x += 1; });
show('primitive bases', function () {
  var s = 'abc';
  s.extra = 1;
  return [s.length, s.extra, (5).toFixed.name, true.constructor.name];
});
show('strict primitive write', function () { 'use strict'; 'abc'.extra = 1; });

// Object literals: key order (integer keys first), a later member replacing
// an earlier one in its place, accessors replaced by data and back, function
// names from keys, __proto__, spread and computed keys in order.
show('literal order', function () {
  var lit = { b: 1, 2: 'two', a: 2, 1: 'one', b: 3, 'c d': 4 };
  return [Object.keys(lit), lit.b];
});
show('literal accessor then data', function () {
  var lit = { get x() { return 1; }, y: 0, x: 2 };
  var back = { x: 2, get x() { return 3; } };
  var d = Object.getOwnPropertyDescriptor(lit, 'x');
  return [Object.keys(lit), d.value, d.writable, d.enumerable, d.configurable, back.x, Object.keys(back)];
});
show('literal names', function () {
  var lit = { f: function () {}, g: () => 1, k: class {}, 'str key': function () {}, h: function named() {} };
  return [lit.f.name, lit.g.name, lit.k.name, lit['str key'].name, lit.h.name];
});
show('literal proto', function () {
  var base = { hello: 'hi' };
  var lit = { __proto__: base, own: 1 };
  var nul = { __proto__: null };
  var prim = { __proto__: 5 };
  return [lit.hello, Object.getPrototypeOf(lit) === base, Object.getPrototypeOf(nul), Object.getPrototypeOf(prim) === Object.prototype, Object.keys(lit)];
});
show('literal evaluation order', function () {
  function at(k) { log.push(k); return k; }
  var lit = { a: at('a'), [at('b')]: at('bv'), ...{ c: at('c') }, d: at('d') };
  return [Object.keys(lit), log.splice(0)];
});
show('literal descriptors', function () {
  var d = Object.getOwnPropertyDescriptor({ a: 1 }, 'a');
  return [d.value, d.writable, d.enumerable, d.configurable];
});
show('literal symbols and numbers', function () {
  var s = Symbol('k');
  var lit = { [s]: 1, 1.5: 'x', 0x10: 'y', 1e3: 'z' };
  return [Object.keys(lit), lit[s], Object.getOwnPropertySymbols(lit).length];
});
