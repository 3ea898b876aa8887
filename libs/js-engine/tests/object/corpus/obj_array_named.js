// Named reads of arrays, their chains and whole numbers made into text:
// own and inherited names, length, index-like keys that are not indices,
// accessors with the array as receiver, and proxies on the chain.
function show(label, f) {
  try {
    console.log(label, JSON.stringify(f()));
  } catch (e) {
    console.log(label, 'threw', e.constructor.name, e.message);
  }
}

show('own name', function () { var a = [1, 2]; a.tag = 'x'; return [a.tag, a.length, a.missing]; });
show('inherited method', function () { var a = [3, 1, 2]; return typeof a.push + ' ' + a.join('-'); });
show('length after writes', function () { var a = []; a[4] = 1; var n = a.length; a.length = 2; return [n, a.length]; });
show('index-like names', function () {
  var a = [10, 20];
  a['01'] = 'lead'; a['4294967295'] = 'big'; a['-1'] = 'neg'; a['1.5'] = 'frac';
  return [a['01'], a['4294967295'], a['-1'], a['1.5'], a[1], a['1'], a.length, Object.keys(a)];
});
show('getter sees the array', function () {
  var a = [7, 8];
  Object.defineProperty(a, 'first', { get: function () { return this[0] + this.length; } });
  return a.first;
});
show('inherited getter', function () {
  var proto = Object.create(Array.prototype);
  Object.defineProperty(proto, 'size', { get: function () { return this.length * 10; } });
  var a = [1, 2, 3];
  Object.setPrototypeOf(a, proto);
  return [a.size, typeof a.map];
});
show('array on the chain', function () {
  var base = [5, 6];
  base.extra = 'e';
  var o = Object.create(base);
  return [o.extra, o.length, o[0], o['1']];
});
show('proxy on the chain', function () {
  var seen = [];
  var p = new Proxy({}, { get: function (t, k, r) { seen.push(String(k)); return k === 'answer' ? r.length : undefined; } });
  var a = [1, 2, 3];
  Object.setPrototypeOf(a, p);
  return [a.answer, a.length, a.nothing, seen];
});
show('shadowed method', function () { var a = [1]; a.push = function () { return 'mine'; }; return [a.push(2), a.length]; });
show('frozen array names', function () { var a = Object.freeze([1]); return [a.length, typeof a.concat, a.x]; });
show('whole numbers as text', function () {
  var xs = [0, -0, 7, -7, 100, 2 ** 31, -(2 ** 31), 2 ** 53 - 1, 2 ** 53, 2 ** 53 + 2, -(2 ** 53), 1e21, 123.5, -1e-7, 1e300];
  return xs.map(function (x) { return 'n' + x; }).concat([String(-0), (2 ** 40).toString(), [1e15, -3] + '']);
});
