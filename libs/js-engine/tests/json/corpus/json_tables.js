// JSON.stringify and JSON.parse over objects whose members change while they
// are read: getters and toJSON methods that delete, add or redefine keys,
// proxies, index-like and symbol keys, non-enumerable members, replacers,
// revivers and toJSON methods that appear on the prototypes mid-run.
function show(label, f) {
  try {
    console.log(label, f());
  } catch (e) {
    console.log(label, e.name, e.message);
  }
}
var log = [];
function logged(label, v) {
  return { get: function () { log.push(label); return v; }, enumerable: true, configurable: true };
}

// Keys listed first, then each read in order: a getter deleting a later key
// makes it undefined (left out); one adding a key does not add it.
show('delete later', function () {
  var o = { a: 1, b: 2, c: 3 };
  Object.defineProperty(o, 'a', { get: function () { delete o.c; o.d = 4; return 'A'; }, enumerable: true, configurable: true });
  return JSON.stringify(o) + ' ' + Object.keys(o).join();
});
show('redefine later as getter', function () {
  var o = { a: 1, b: 2 };
  Object.defineProperty(o, 'a', { get: function () { Object.defineProperty(o, 'b', logged('b', 'B')); return 'A'; }, enumerable: true });
  var s = JSON.stringify(o);
  return s + ' ' + log.splice(0).join();
});
show('delete then re-add', function () {
  var o = { a: 1, b: 2, c: 3 };
  Object.defineProperty(o, 'a', { get: function () { delete o.b; o.b = 'again'; return 0; }, enumerable: true });
  return JSON.stringify(o) + ' ' + Object.keys(o).join();
});
show('made non-enumerable meanwhile', function () {
  var o = { a: 1, b: 2 };
  Object.defineProperty(o, 'a', { get: function () { Object.defineProperty(o, 'b', { enumerable: false }); return 1; }, enumerable: true });
  return JSON.stringify(o);
});
show('inherited after delete', function () {
  var p = { b: 'from proto' };
  var o = Object.create(p);
  o.b = 'own';
  Object.defineProperty(o, 'a', { get: function () { delete o.b; return 1; }, enumerable: true });
  var keys = Object.keys(o);
  return keys.join() + ' ' + JSON.stringify(o);
});
show('toJSON deleting in holder', function () {
  var o = { a: { toJSON: function (k) { delete o.b; o.z = 1; return 'k=' + k; } }, b: 2, c: [1, { toJSON: function (k) { return typeof k + k; } }] };
  return JSON.stringify(o);
});
show('getter setter no getter', function () {
  var o = { a: 1 };
  Object.defineProperty(o, 'w', { set: function () {}, enumerable: true });
  Object.defineProperty(o, 'h', { value: 'hidden', enumerable: false });
  o[Symbol('s')] = 'sym';
  Object.defineProperty(o, Symbol('t'), { get: function () { log.push('symbol read'); return 1; }, enumerable: true });
  return JSON.stringify(o) + ' ' + log.splice(0).join();
});

// Index-like keys come first in numeric order, then the others as added.
show('index keys', function () {
  return JSON.stringify({ b: 1, 10: 'ten', a: 2, 2: 'two', '-1': 'm', '01': 'z', 4294967295: 'big', 4294967294: 'max' });
});
show('index key deleted', function () {
  var o = { b: 1, 3: 3, a: 2 };
  delete o[3];
  o[1] = 'one';
  return JSON.stringify(o);
});
show('keys needing escapes', function () {
  var o = {};
  o['q"uote'] = 1; o['back\\slash'] = 2; o['nl\n'] = 3; o['\u0001'] = 4; o[''] = 5; o['é😀'] = 6;
  return JSON.stringify(o) + ' ' + JSON.stringify(o, null, 1);
});

// Proxies: every trap in order, and proxies of arrays.
show('proxy traps', function () {
  var target = { a: 1, b: { c: 2 } };
  var p = new Proxy(target, {
    ownKeys: function (t) { log.push('ownKeys'); return Reflect.ownKeys(t); },
    getOwnPropertyDescriptor: function (t, k) { log.push('gopd ' + String(k)); return Reflect.getOwnPropertyDescriptor(t, k); },
    get: function (t, k, r) { log.push('get ' + String(k)); return Reflect.get(t, k, r); },
  });
  var s = JSON.stringify({ p: p, q: [p] });
  return s + ' ' + log.splice(0).join('; ');
});
show('proxy of array', function () {
  var p = new Proxy([1, , 3], { get: function (t, k, r) { log.push(String(k)); return Reflect.get(t, k, r); } });
  return JSON.stringify(p) + ' ' + log.splice(0).join();
});

// Arrays: holes, inherited elements, getters on elements, a length changed
// while the elements are read.
show('array holes and inherited', function () {
  Array.prototype[1] = 'inherited';
  var s = JSON.stringify([0, , 2, , ]);
  delete Array.prototype[1];
  return s;
});
show('array element getter', function () {
  var a = [1, 2, 3];
  Object.defineProperty(a, 1, { get: function () { a.length = 1; a.push('new'); return 'g'; }, enumerable: true, configurable: true });
  return JSON.stringify(a);
});
show('array values', function () {
  return JSON.stringify([undefined, function () {}, Symbol('x'), null, NaN, -0, 1e21, new Number(5), new String('s'), new Boolean(true), [], {}]);
});

// toJSON found on the prototypes: added to Object.prototype or
// Array.prototype during a run, and removed again.
show('toJSON added to Object.prototype mid-run', function () {
  var o = {
    a: { x: 1 },
    b: { get g() { Object.prototype.toJSON = function (k) { return 'proto:' + k; }; return 1; } },
    c: { y: 2 },
    d: [{ z: 3 }],
  };
  try { return JSON.stringify(o); } finally { delete Object.prototype.toJSON; }
});
show('toJSON on Array.prototype', function () {
  Array.prototype.toJSON = function (k) { return 'array at ' + k; };
  try { return JSON.stringify({ a: [1], b: { c: [] } }); } finally { delete Array.prototype.toJSON; }
});
show('toJSON not a function', function () {
  return JSON.stringify({ a: { toJSON: 5, v: 1 }, b: Object.create({ toJSON: null }) });
});
show('toJSON as getter on prototype', function () {
  var proto = {};
  Object.defineProperty(proto, 'toJSON', { get: function () { log.push('toJSON read'); return undefined; } });
  var s = JSON.stringify([Object.create(proto), Object.create(proto)]);
  return s + ' ' + log.splice(0).join();
});
show('long chains', function () {
  var deep = {};
  for (var i = 0; i < 12; i++) deep = Object.create(deep);
  deep.own = 1;
  var withToJSON = { toJSON: function () { return 'deep toJSON'; } };
  for (var i = 0; i < 12; i++) withToJSON = Object.create(withToJSON);
  return JSON.stringify({ deep: deep, t: withToJSON, n: Object.create(null) });
});
show('Date and BigInt', function () {
  BigInt.prototype.toJSON = function () { return this.toString() + 'n'; };
  try { return JSON.stringify({ d: new Date(0), b: 10n, w: Object(3n) }); } finally { delete BigInt.prototype.toJSON; }
});

// Replacers: a function (called with the holder as this) and a list.
show('replacer function', function () {
  var o = { a: 1, b: [1, 2], c: { d: 'x' } };
  var s = JSON.stringify(o, function (k, v) { log.push(JSON.stringify(k) + (Array.isArray(this) ? '@array' : '')); return typeof v === 'number' ? v * 10 : v; });
  return s + ' ' + log.splice(0).join();
});
show('replacer list', function () {
  var o = { b: 1, a: { a: 1, b: 2, 1: 'one' }, 1: 'x' };
  Object.defineProperty(o, 'hidden', { value: 'listed anyway', enumerable: false });
  return JSON.stringify(o, ['a', 1, 'hidden', 'missing', new String('b'), 'a']);
});
show('gap', function () {
  return JSON.stringify({ a: [1, { b: 2 }], e: {}, f: [] }, null, '--') + JSON.stringify([[]], null, 20);
});

// JSON.parse: duplicate keys (the last wins, in the first one's place),
// index-like keys, __proto__, many distinct keys, revivers that delete and
// add members.
show('parse duplicates', function () {
  var o = JSON.parse('{"a":1,"b":2,"a":3,"2":"two","1":"one","__proto__":{"x":1}}');
  return Object.keys(o).join() + ' ' + JSON.stringify(o) + ' ' + (Object.getPrototypeOf(o) === Object.prototype);
});
show('parse many keys', function () {
  var parts = [];
  for (var i = 0; i < 600; i++) parts.push('"k' + (i * 7919 % 1000) + '":' + i);
  var o = JSON.parse('{' + parts.join(',') + '}');
  var keys = Object.keys(o);
  return keys.length + ' ' + keys.slice(0, 5).join() + ' ' + o.k0 + ' ' + JSON.stringify(o).length;
});
show('parse same keys in many objects', function () {
  var text = '[' + Array(50).fill('{"id":1,"name":"n","tags":["a"],"nested":{"id":2,"name":"m"}}').join(',') + ']';
  var v = JSON.parse(text);
  return v.length + ' ' + JSON.stringify(v[49]) + ' ' + (JSON.stringify(v) === text);
});
show('reviver deletes and adds', function () {
  var seen = [];
  var v = JSON.parse('{"a":{"x":1,"y":2},"b":[1,2,3],"c":3}', function (k, v) {
    seen.push(k);
    if (k === 'x') { delete this.y; this.added = 1; }
    if (k === 'b') return undefined;
    if (k === '0') this[2] = 'changed';
    return v;
  });
  return JSON.stringify(v) + ' ' + seen.join();
});
show('reviver index keys', function () {
  var seen = [];
  JSON.parse('{"b":1,"2":2,"a":3,"0":4}', function (k, v) { seen.push(k); return v; });
  return seen.join();
});
