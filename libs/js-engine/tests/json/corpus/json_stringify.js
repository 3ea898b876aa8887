// JSON.stringify over generated values: every combination of indentation,
// replacer array and replacer function, with toJSON hooks, proxies,
// wrappers, holes and the values that have no text.
var seed = 12345;
function next(n) {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed % n;
}
var keys = ['a', 'b', 'key', '0', '1', '10', '', 'é', 'q"x', 'back\\slash', 'nl\n', '__proto__', 'toJSON0'];
var strings = ['', 'a', 'hello world', '"', '\\', '/', '\b\f\n\r\t', '\u0000', '\u0001\u001f', '\u007f', '\u2028\u2029',
  'é', '€', '😀', 'mixed "q" \\ \u0010 😀'];
var numbers = [0, -0, 1, -1, 0.5, 1e21, 1e-7, 123.456, -9.87e-10, 2 ** 53, NaN, Infinity, -Infinity, 0.1 + 0.2];
function value(depth, containers) {
  var pick = containers ? 8 + next(6) : next(depth > 3 ? 8 : 14);
  switch (pick) {
    case 0: return numbers[next(numbers.length)];
    case 1: return strings[next(strings.length)];
    case 2: return next(2) === 0;
    case 3: return null;
    case 4: return undefined;
    case 5: return next(2) ? function () {} : Symbol('s');
    case 6: return next(2) ? new Number(numbers[next(numbers.length)]) : new Boolean(next(2) === 0);
    case 7: return numbers[next(numbers.length)];
    case 8: case 9: {
      var a = [];
      var n = next(5);
      for (var i = 0; i < n; i++) a.push(value(depth + 1));
      if (next(4) === 0) a[n + 1] = value(depth + 1);  // a hole
      return a;
    }
    case 10: case 11: {
      var o = {};
      var m = next(5);
      for (var j = 0; j < m; j++) o[keys[next(keys.length)]] = value(depth + 1);
      return o;
    }
    case 12: {
      var inner = value(depth + 1);
      return {toJSON: function (k) { return next(2) ? inner : 'key ' + k; }};
    }
    default: return next(2) ? new Proxy({a: value(depth + 1), b: 1}, {}) : new Proxy([value(depth + 1), 2], {});
  }
}
var spaces = [undefined, 0, 2, 4, 10, 12, -3, NaN, '', '\t', '--', 'abcdefghijklmn', new Number(3)];
var replacerArrays = [['a', 'b'], ['key', 'a', 'key', 1, 10, {}, true, null], [], [0, '1', 'é', 'q"x', new Number(10)]];
var replacerFunctions = [
  function (k, v) { return typeof v === 'number' ? v * 2 : v; },
  function (k, v) { return k === 'a' ? undefined : v; },
  function (k, v) { return typeof v === 'string' ? '<' + v + '>' : v; },
  function (k, v) { return v === null ? 'was null' : v; },
];
for (var round = 0; round < 120; round++) {
  var v = value(0, round % 4 !== 0);
  var space = spaces[round % spaces.length];
  var replacer = round % 3 === 0 ? replacerArrays[next(replacerArrays.length)]
    : round % 3 === 1 ? replacerFunctions[next(replacerFunctions.length)] : null;
  var text = JSON.stringify(v, replacer, space);
  console.log(round, text === undefined ? 'undefined' : text);
  var plainGap = typeof space !== 'string' || space === '' || space === '\t';
  if (text !== undefined && replacer === null && plainGap) console.log(JSON.stringify(JSON.parse(text)) === JSON.stringify(v));
}
// The replacer function's calls: key, value and this.
var calls = [];
var root = {a: [1, {b: 2}], c: 'x'};
JSON.stringify(root, function (k, v) {
  calls.push(JSON.stringify(k) + (this === root ? ' root' : Array.isArray(this) ? ' array' : ''));
  return v;
});
console.log(calls.join(', '));
// toJSON sees its key; a Number wrapper converts through valueOf.
var n = new Number(3);
n.valueOf = function () { return 4; };
console.log(JSON.stringify({when: {toJSON: function (k) { return 'at ' + k; }}, n: n, list: [n]}));
BigInt.prototype.toJSON = function () { return 'big ' + this; };
console.log(JSON.stringify({x: 10n, y: [Object(5n)]}));
delete BigInt.prototype.toJSON;
// What fails.
function fails(f) { try { f(); console.log('no error'); } catch (e) { console.log(e.name); } }
fails(function () { JSON.stringify(1n); });
fails(function () { JSON.stringify({a: [Object(1n)]}); });
fails(function () { var a = [1]; a.push(a); JSON.stringify(a); });
fails(function () { var o = {p: {}}; o.p.q = o; JSON.stringify(o); });
fails(function () { var o = {}; JSON.stringify({get a() { throw new EvalError('g'); }}); });
fails(function () { var r = Proxy.revocable([], {}); r.revoke(); JSON.stringify({}, r.proxy); });
var shared = {s: 1};
console.log(JSON.stringify([shared, shared, {t: shared}]));
// Proxies are read through their traps, in order.
var log = [];
var handler = {
  ownKeys: function (t) { log.push('ownKeys'); return Reflect.ownKeys(t); },
  getOwnPropertyDescriptor: function (t, k) { log.push('gopd ' + k); return Reflect.getOwnPropertyDescriptor(t, k); },
  get: function (t, k) { log.push('get ' + String(k)); return t[k]; },
};
console.log(JSON.stringify({p: new Proxy({a: 1, b: [2]}, handler), q: new Proxy([3, 4], handler)}));
console.log(log.join(', '));
