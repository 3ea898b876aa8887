// Element reads where plain code takes a value (a declarator's value, an
// assignment's, an operand of `+=`, an argument), by a name or a literal
// key: present slots read in place, and the reads that must go the general
// way: holes, keys past the length or not indices, an index inherited from
// Array.prototype, a getter element, strings, typed arrays, proxies, a
// nullish base, and an optional chain cut short.
var log = [];
function show(label, v) { console.log(label, typeof v, String(v)); }

var a = [10, , 30, 'x', undefined];
var total = 0;
for (var i = 0; i < 7; i++) {
  var got = a[i];
  total += a[i] === undefined ? 1 : 0;
  show('slot ' + i, got);
}
show('total', total);
var keys = [-1, 1.5, '2', 'length', NaN, -0, 4294967295];
for (var k = 0; k < keys.length; k++) {
  var key = keys[k];
  var v = a[key];
  show('key ' + String(key), v);
}
Array.prototype[1] = 'from proto';
var hole = a[1];
show('inherited', hole);
delete Array.prototype[1];
Object.defineProperty(a, 5, { get: function () { log.push('get 5'); return 'getter'; }, configurable: true });
var g = a[5];
show('getter', g);
console.log(log.join(' '));

var s = 'h\u00e9llo', n = 1, ch = s[n];
show('string', ch + s[9]);
var ta = new Int16Array([7, -8]);
var t0 = ta[n];
show('typed', t0 + ta[2]);
var p = new Proxy([1, 2], { get: function (t, k) { log.push('trap ' + String(k)); return t[k]; } });
var pv = p[n];
show('proxy', pv);
console.log(log.join(' '));
var none = null, cut = none?.[n];
show('optional', cut);
try { var bad = none[n]; } catch (e) { console.log('nullish', e.constructor.name); }
function id(x) { return x; }
show('argument', id(a[2]) + id(a[0]));
var obj = { 0: 'zero', 1: 'one' }, ov = obj[n];
show('object', ov + obj[0]);
