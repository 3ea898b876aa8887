// JSON.stringify of plain objects read straight from their tables, and the
// objects beside them that are read the general way; JSON.parse of numbers,
// strings and keys that the parser takes apart without help, and of those
// that need it.
function show(label, f) {
  try {
    console.log(label, f());
  } catch (e) {
    console.log(label, e.name, e.message);
  }
}
var log = [];

// Keys in table order, index-like keys first in numeric order, getters called
// in key order, a getter that deletes, adds or redefines the keys after it.
show('table order', function () {
  return JSON.stringify({ b: 1, a: 2, 10: 'ten', 2: 'two', '-1': 'neg', '01': 'lead', z: [] });
});
show('getter in order', function () {
  var o = { a: 1, get b() { log.push('b'); return 'B'; }, c: 3, get d() { log.push('d'); return undefined; }, e: 5 };
  return JSON.stringify(o) + ' ' + log.splice(0).join();
});
show('getter deletes and adds', function () {
  var o = { a: 1, get b() { delete this.c; this.f = 'late'; this[7] = 'idx'; return 2; }, c: 3, d: 4 };
  return JSON.stringify(o) + ' ' + Object.keys(o).join();
});
show('getter turns later key into getter', function () {
  var o = { get a() { Object.defineProperty(o, 'b', { get: function () { log.push('new b'); return 'B2'; }, enumerable: true }); return 'A'; }, b: 'old' };
  return JSON.stringify(o) + ' ' + log.splice(0).join();
});
show('deleted key read through prototype proxy', function () {
  var proto = new Proxy({}, { get: function (t, k) { log.push('trap ' + String(k)); return 'from proxy ' + String(k); } });
  var o = Object.create(proto);
  o.a = 1;
  Object.defineProperty(o, 'b', { get: function () { delete o.c; return 2; }, enumerable: true, configurable: true });
  o.c = 3;
  o['c\u00e9'] = 4;
  var s = JSON.stringify(o);
  return s + ' ' + log.splice(0).join();
});
show('non-enumerable and symbol keys', function () {
  var o = { a: 1 };
  Object.defineProperty(o, 'hidden', { value: 2, enumerable: false });
  o[Symbol('s')] = 3;
  o.b = 4;
  return JSON.stringify(o);
});
show('null prototype and class instance', function () {
  class P { constructor(i) { this.i = i; this.s = 's' + i; } get g() { return 'not own'; } }
  class Q extends P { constructor(i) { super(i); this.q = true; } }
  var n = Object.create(null);
  n.x = 1;
  n.y = [new P(1), new Q(2)];
  return JSON.stringify(n);
});

// toJSON on the value itself, on its prototype, added to Object.prototype
// midway; the key handed to it, kept by the method, is the member's name.
show('toJSON on prototype', function () {
  var keys = [];
  var proto = { toJSON: function (k) { keys.push(k); return { k: k, t: typeof k }; } };
  var a = Object.create(proto);
  a.x = 1;
  var o = { first: a, 'sn\u2603w': a, 3: a, list: [a, a] };
  var s = JSON.stringify(o);
  return s + ' ' + JSON.stringify(keys) + ' ' + keys.map(function (k) { return k.length; }).join();
});
show('toJSON appears midway', function () {
  var o = { a: { x: 1 }, get b() { Object.prototype.toJSON = function (k) { return 'late ' + k; }; return { y: 2 }; }, c: { z: 3 } };
  try {
    return JSON.stringify(o);
  } finally {
    delete Object.prototype.toJSON;
  }
});
show('toJSON on Date and own', function () {
  return JSON.stringify({ d: new Date(0), o: { toJSON: function () { return [this.v, arguments.length]; }, v: 'own' } });
});

// A replacer function sees every key and holder, in order; a replacer array
// picks keys (numbers, duplicates and wrappers among them).
show('replacer function', function () {
  var seen = [];
  var s = JSON.stringify({ a: 1, b: { c: [1, 'x'], d: -0 }, 5: 'five' }, function (k, v) {
    seen.push(JSON.stringify(k) + ':' + typeof v + ':' + Array.isArray(this));
    if (k === 'd') return Object.is(v, -0) ? 'minus zero' : v;
    if (typeof v === 'number') return v * 10;
    return v;
  });
  return s + ' ' + seen.join(' ');
});
show('replacer keeps keys', function () {
  var keys = [];
  JSON.stringify({ alpha: 1, 'b\u00e9ta': { gamma: 2 } }, function (k, v) { keys.push(k); return v; });
  return keys.join('|') + ' ' + keys.join('').length;
});
show('replacer array', function () {
  var o = { a: 1, b: 2, 1: 'one', c: { a: 'inner', d: 4 }, e: [{ a: 5, b: 6 }] };
  return JSON.stringify(o, ['c', 'a', 1, 'a', new String('e'), new Number(1), {}, 'missing'], 2);
});

// Indentation by count and by string, with escaped keys.
show('indent number', function () {
  return JSON.stringify({ a: [1, { b: 2 }], 'q"k': {}, e: [], 'tab\tkey': 'v' }, null, 3);
});
show('indent string', function () {
  return JSON.stringify([{ a: 1 }, [2]], null, '--\u00e9--more than ten');
});

// Strings: nothing to escape, quotes and backslashes, control characters,
// non-ASCII text, and runs longer than a machine word. (Lone surrogates,
// which this engine's code-point strings cannot hold, are in json_test.cpp.)
show('strings', function () {
  return JSON.stringify(['plain', 'a"b\\c', '\u0000\u0001\u001f\u007f', 'caf\u00e9 \u2603 \ud83d\ude00',
    'sixteen chars ok', 'exactly8', '1234567"', '12345678"', '\n', 'long ' + 'word '.repeat(40) + '\t end']);
});
show('keys with escapes', function () {
  var o = {};
  o['a"b'] = 1; o['\\'] = 2; o['\n'] = 3; o['\u00e9'] = 5; o[''] = 6;
  return JSON.stringify(o);
});

// Numbers written: -0, integers near 2^53, big and small, fractions.
show('numbers out', function () {
  return JSON.stringify([0, -0, 1, -1, 1.25, -7.5, 1 / 3, 2 / 3, 9007199254740991, 9007199254740992, -9007199254740993,
    1e21, 1e20, 123456789012345680000, 1e-6, 1e-7, 5e-324, 1.7976931348623157e308, NaN, Infinity, -Infinity, 0.1 + 0.2]);
});

// Numbers read: short ones the parser makes itself, long ones and those
// with exponents the general way; -0 stays negative.
show('numbers in', function () {
  var text = '[0, -0, -0.0, 0.5, -0.5, 1.25, 123456789012345, -123456789012345, 999999999999999, 1234567890123456,' +
    ' 12345678901234567890, 0.1, 0.3333333333333333, 3.14159265358979, 314159265358979.3, 0.000001, 1e-7, 1E3, 2e+2, 5e-324,' +
    ' 1.7976931348623157e308, 1e400, 100000000000000000000000, 9007199254740993, 0.1234567890123456789]';
  var a = JSON.parse(text);
  return a.map(function (v) { return Object.is(v, -0) ? '-0' : String(v); }).join(' ');
});
show('bad numbers', function () {
  return ['01', '-', '1.', '.5', '1e', '-01', '1.e3', '00'].map(function (t) {
    try { return JSON.parse(t); } catch (e) { return e.name; }
  }).join();
});

// Strings and keys read: plain, escaped, repeated, with escapes that spell
// a key met before, across many distinct keys.
show('strings in', function () {
  var a = JSON.parse('["plain", "a\\"b", "\\u0041\\u00e9", "\\ud83d\\ude00", "long plain text past a word", "tab\\there", "", "\u00e9\u2603"]');
  return JSON.stringify(a) + ' ' + a.filter(function (s) { return s !== '\ud83d\ude00'; }).map(function (s) { return s.length; }).join();
});
show('keys in', function () {
  var o = JSON.parse('{"a": 1, "\\u0061": 2, "b": {"a": 3, "c": 4}, "10": 5, "2": 6, "x\\ny": 7, "": 8, "b": 9}');
  return JSON.stringify(o) + ' ' + Object.keys(o).join('|');
});
show('many keys', function () {
  var parts = [];
  for (var i = 0; i < 600; i++) parts.push('"k' + (i * 7919 % 1000) + '":' + i);
  var o = JSON.parse('[{' + parts.join(',') + '},{' + parts.slice(0, 50).join(',') + '}]');
  var keys = Object.keys(o[0]);
  return keys.length + ' ' + keys.slice(0, 5).join() + ' ' + Object.keys(o[1]).slice(-3).join() + ' ' + JSON.stringify(o).length;
});
show('bad strings', function () {
  return ['"abc', '"a\u0001b"', '"\\x"', '"\\u12"', '{"a" 1}', '{"a":1,}', '{1:2}'].map(function (t) {
    try { return JSON.parse(t); } catch (e) { return e.name; }
  }).join();
});

// Round trips of larger values, and of arrays with holes, extra members and
// a proxy standing for an array.
show('round trip', function () {
  var rows = [];
  for (var i = 0; i < 200; i++) rows.push({ id: i, name: 'row ' + i, tags: ['a', 'b' + (i % 3)], v: i / 3, ok: i % 2 === 0, n: { a: -i, b: null } });
  var text = JSON.stringify(rows);
  var back = JSON.parse(text);
  return text.length + ' ' + (JSON.stringify(back) === text) + ' ' + JSON.stringify(back[199]);
});
show('arrays', function () {
  var holes = [1, , 3];
  holes.extra = 'not written';
  var px = new Proxy([1, 2, 3], { get: function (t, k) { log.push(String(k)); return t[k]; } });
  var s = JSON.stringify([holes, px, new Array(3), [undefined, function () {}, Symbol('x')]]);
  return s + ' ' + log.splice(0).join();
});
show('wrappers', function () {
  return JSON.stringify({ n: new Number(-0), s: new String('w'), b: new Boolean(false) });
});
