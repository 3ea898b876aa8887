// Random operation sequences on a Map and a Set (set, delete, clear,
// re-add) interleaved with live iterators and forEach; every yielded value
// is printed, so the sequences are compared with node's.
var x = 12345;
function rand(n) {
  x = (x * 1103515245 + 12345) % 2147483648;
  return x % n;
}
function run(round) {
  var m = new Map();
  var s = new Set();
  var iters = [];
  var out = [];
  for (var step = 0; step < 300; step++) {
    var op = rand(12);
    var k = rand(20);
    if (op < 4) { m.set(k, step); s.add(k); }
    else if (op < 6) { out.push('d' + m.delete(k) + s.delete(k)); }
    else if (op == 6 && rand(8) == 0) { m.clear(); s.clear(); out.push('c'); }
    else if (op == 7) { iters.push(rand(2) ? m.entries() : s.values()); }
    else if (op == 8 && iters.length) {
      var it = iters[rand(iters.length)];
      var r = it.next();
      out.push(r.done ? 'done' : String(r.value));
    } else if (op == 9) {
      var seen = [];
      m.forEach(function (v, key) {
        seen.push(key + '=' + v);
        if (rand(4) == 0) m.delete(rand(20));
        if (rand(6) == 0) m.set(rand(30), -1);
      });
      out.push('f[' + seen.join(' ') + ']');
    } else if (op == 10) {
      var seen2 = [];
      s.forEach(function (v) { seen2.push(v); if (rand(5) == 0) s.add(rand(25)); if (rand(5) == 0) s.delete(rand(25)); });
      out.push('g[' + seen2.join(' ') + ']');
    } else {
      out.push(m.size + '/' + s.size + '/' + m.get(k) + '/' + s.has(k));
    }
  }
  console.log('round ' + round + ': ' + out.join(','));
  console.log('  keys ' + [...m.keys()].join(' ') + ' | values ' + [...s].join(' '));
}
for (var round = 0; round < 6; round++) run(round);
