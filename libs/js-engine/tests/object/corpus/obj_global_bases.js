// Named and element reads off names of the global object: a site read over
// objects of one layout, then over objects that differ (another layout, an
// inherited key, an accessor, a proxy, an exotic object), and element reads
// by a name or a literal over arrays, holes, odd keys and other bases.
var log = [];
function show(label, v) {
  console.log(label, JSON.stringify(v));
}

// One site, many bases: each read goes where the base's own table says.
var proto = { y: 'inherited', get z() { log.push('get z'); return 'zz'; } };
var bases = [
  { x: 1, y: 2 },
  { x: 3, y: 4 },
  { y: 5, x: 6 },
  Object.create(proto, { x: { value: 7, enumerable: true } }),
  { x: 8, get y() { log.push('get y ' + this.x); return 'g' + this.x; } },
  new Proxy({ x: 9, y: 10 }, { get: function (t, k) { log.push('trap ' + String(k)); return t[k]; } }),
  Object.freeze({ x: 11, y: 12 }),
  [13, 14],
  new String('ab'),
  function named() {}
];
var b, got = [];
for (var n = 0; n < bases.length; n++) {
  b = bases[n];
  got.push([b.x, b.y, b.z, b.length]);
}
show('many bases', got);
show('many bases log', log.splice(0));

// One layout, then a key made an accessor, then deleted, then a new key.
var same = { p: 1, q: 2 };
var seen = [];
for (var r = 0; r < 6; r++) {
  if (r === 2) Object.defineProperty(same, 'q', { get: function () { return 'accessor'; }, configurable: true });
  if (r === 3) delete same.q;
  if (r === 4) same.q = 'again';
  if (r === 5) Object.setPrototypeOf(same, { q: 'from proto' });
  seen.push(same.q, same.p);
}
show('changing layout', seen);

// A lexical global and a global accessor as bases.
let lexical = { v: 'lexical' };
Object.defineProperty(globalThis, 'viaGetter', {
  get: function () { log.push('global getter'); return { v: 'from getter' }; },
  configurable: true
});
var reads = [];
for (var t = 0; t < 3; t++) reads.push(lexical.v, viaGetter.v);
show('lexical and accessor', [reads, log.splice(0)]);

// Lengths: arrays as they grow and shrink, with holes, typed arrays,
// arguments objects, strings, an own length on a plain object.
var arr = [1, 2, 3];
var lengths = [];
for (var u = 0; u < 4; u++) {
  lengths.push(arr.length);
  arr.push(u);
}
arr.length = 2;
lengths.push(arr.length);
arr[9] = 'far';
lengths.push(arr.length);
var typed = new Int8Array(5);
var text = 'héllo';
var plain = { length: 'own' };
lengths.push(typed.length, text.length, plain.length);
(function () { lengths.push(arguments.length); })(1, 2);
show('lengths', lengths);

// Element reads off a global array by a global index and by a literal.
var list = ['a', , 'c'];
Array.prototype[1] = 'from Array.prototype';
var i, els = [];
for (i = 0; i < 4; i++) els.push(list[i]);
els.push(list[0], list[2], list[5]);
delete Array.prototype[1];
var keys = [-0, 0.5, '1', 1e300, -1, NaN, true];
for (var kk = 0; kk < keys.length; kk++) {
  i = keys[kk];
  els.push(list[i]);
}
show('elements', els);

// An element by index descriptor, a frozen array, a typed array, a string,
// an object, a proxy and an array subclass as global bases.
var described = [1, 2, 3];
Object.defineProperty(described, 1, { get: function () { log.push('index getter'); return 'got'; } });
var frozen = Object.freeze(['f0', 'f1']);
var str = 'xyz';
var obj = { 0: 'zero', 1: 'one' };
var trappedList = new Proxy(['p0', 'p1'], {
  get: function (t, k) { log.push('trap ' + String(k)); return t[k]; }
});
class Sub extends Array {}
var sub = Sub.from(['s0', 's1']);
var other = [];
for (i = 0; i < 2; i++)
  other.push(described[i], frozen[i], typed[i], str[i], obj[i], trappedList[i], sub[i]);
show('element bases', [other, log.splice(0)]);

// A method read as an element keeps its receiver; an optional element read
// off null gives undefined; a missing global base throws.
var methods = [function () { return this === methods; }];
var none = null;
i = 0;
show('element call', [methods[i](), methods[0](), none?.[i]]);
try {
  missingBase[i];
} catch (e) {
  show('missing base', e.constructor.name);
}
try {
  none[i];
} catch (e) {
  show('null base', e.constructor.name);
}
