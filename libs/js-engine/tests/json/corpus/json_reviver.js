// JSON.parse with a reviver: the order of calls, their this values and
// arguments, deletion by undefined, and values changed ahead of the walk.
function trace(text, fn) {
  var log = [];
  var result = JSON.parse(text, function (k, v) {
    log.push(JSON.stringify(k) + ':' + JSON.stringify(v) + ':' + Array.isArray(this));
    return fn ? fn.call(this, k, v) : v;
  });
  console.log(log.join(' '));
  console.log(JSON.stringify(result));
}
trace('{"a":[1,{"b":"q"}],"c":2.5,"d":{"e":[]}}');
trace('[1,2,3]', function (k, v) { return k === '1' ? undefined : v; });
trace('{"a":1,"b":2}', function (k, v) { return k === 'a' ? undefined : v; });
trace('1', function () { return undefined; });
trace('{"a":1,"b":2}', function (k, v) { return typeof v === 'number' ? v * 10 : v; });
trace('[1,[]]', function (k, v) { if (v === 1) this[1].push('x'); return this[k]; });
trace('{"p":1,"q":{}}', function (k, v) { if (v === 1) this.q.added = 'y'; return v; });
trace('{"a":0,"b":1}', function (k, v) { if (k === 'a') this.b = [5, 6]; return v; });
trace('{"a":1,"a":2}');
// A refused store is ignored.
var r = JSON.parse('{"a":1,"b":2}', function (k, v) {
  if (k === 'a') Object.defineProperty(this, 'b', {configurable: false});
  return k === 'b' ? 22 : v;
});
console.log(r.b);
// Errors of the reviver pass through.
try { JSON.parse('[1]', function () { throw new RangeError('r'); }); } catch (e) { console.log(e.name, e.message); }
// Proxies met on the walk are read through their traps.
var log = [];
var p = new Proxy({a: 1, b: 2}, {
  ownKeys: function (t) { log.push('ownKeys'); return Reflect.ownKeys(t); },
  getOwnPropertyDescriptor: function (t, k) { log.push('gopd ' + k); return Reflect.getOwnPropertyDescriptor(t, k); },
  get: function (t, k) { log.push('get ' + String(k)); return t[k]; },
  deleteProperty: function (t, k) { log.push('delete ' + k); return delete t[k]; },
  defineProperty: function (t, k, d) { log.push('define ' + k); return Reflect.defineProperty(t, k, d); },
});
JSON.parse('{"x":0,"y":0}', function (k, v) {
  if (k === 'x') this.y = p;
  if (k === 'a') return undefined;
  if (k === 'b') return 3;
  return v;
});
console.log(log.join(', '));
// Arrays through proxies are walked by length.
var seen = [];
JSON.parse('{"x":0,"y":0}', function (k, v) {
  if (k === 'x') this.y = new Proxy([7, 8], {});
  seen.push(k);
  return v;
});
console.log(seen.join());
