// Bodies of several statements: returns from the top and from nested
// statements (if, try and finally, labels, switches, loops), bodies that
// fall off their end, closures of a body made after it was first called,
// arguments objects, defaults, rest parameters, comparators of several
// statements (one that throws, one that sorts again, bound, native and
// proxied ones), generators, async functions and methods.
function g(a, b) { var x = a + 1; if (x > b) return x; x = x * 2; return x + b; }
function tf(x) { try { if (x) return 'try'; } finally { x = 'fin'; } return x; }
function tr(x) { try { return x; } finally { if (x > 1) return 'over'; } }
function tc(x) { try { throw x; } catch (e) { return 'caught ' + e; } }
function lab(x) { out: { if (x) break out; x = 5; } return x; }
function sw(x) { switch (x) { case 1: return 'one'; default: x = 'other'; } return x; }
function lp(n) { let s = 0; for (let i = 0; i < n; i++) { if (i === 3) return 'at3'; s += i; } return s; }
function none(x) { x = x + 1; }
function empty() {}
function bare() { 1; return; }
function blk(x) { { let y = x * 2; if (y > 2) { return y; } } return -x; }
console.log([g(1, 0), g(1, 5), tf(1), tf(0), tr(1), tr(2), tc(3), lab(1), lab(0), sw(1), sw(2), lp(2), lp(9),
             none(1), empty(), bare(), blk(1), blk(2)].join());
console.log(typeof none(1), typeof empty(), typeof bare());
function clamp(x, lo, hi) { if (x < lo) return lo; if (x > hi) return hi; return x; }
function sign(x) { if (x > 0) { return 1; } else if (x < 0) { return -1; } else x = 0; return x; }
function nest(a, b) { if (a) if (b) return 'ab'; else return 'a'; if (b) var c = 'b'; return c; }
function thrown(x) { if (x.missing.deeper) return 1; return 2; }
const picked = [];
for (let i = -2; i < 13; i += 3) picked.push(clamp(i, 0, 9), sign(i));
picked.push(nest(1, 1), nest(1, 0), nest(0, 1), nest(0, 0));
try { thrown({}); } catch (e) { picked.push(e.constructor.name); }
console.log(picked.join());
function counter() { var c = 0; return function () { c = c + 1; return c; }; }
var first = counter();
first();
var t = 0;
for (var i = 0; i < 6; i++) { var f = counter(); f(); t += f() * i; }
console.log(t, first(), first());
function keep(x) { let y = x * 2; return () => { const z = y; return z + x; }; }
const kept = [];
for (let i = 0; i < 4; i++) kept.push(keep(i));
console.log(kept.map((k) => k()).join());
function a1(x) { var n = arguments.length; arguments[0] = 'm'; return n + x; }
function d(x, y = x + 1) { x = x + y; return x; }
function r(x, ...rest) { var q = rest.length; return q + x; }
function de({ p, q = 2 }, [s] = [3]) { const u = p + q; return u + s; }
console.log([a1(1, 2), a1(), d(1), d(1, 5), r(1), r(1, 2, 3), de({ p: 1 }), de({ p: 1, q: 0 }, [0])].join());
var seq = [];
var n = 0;
var arr = [5, 3, 8, 1, 9, 2, 7, 4];
try {
  arr.sort(function (x, y) { seq.push(x); if (++n === 5) throw new Error('5th'); var diff = x - y; return diff; });
} catch (e) {
  seq.push(e.message);
}
console.log(n, seq[seq.length - 1], arr.join());
seq = [];
console.log([[3, 1], [9, 7], [6, 4]].sort(function (x, y) {
  var s = x.slice().sort((p, q) => { seq.push(p); return p - q; });
  return s[0] - y[0];
}).join('|'), seq.length > 0);
function cmp(x, y) { var diff = this.dir * (x - y); return diff; }
console.log([4, 1, 3, 2].sort(cmp.bind({ dir: -1 })).join(), [3, 1, 2].sort(isNaN).join(),
            [4, 1, 3].sort(new Proxy(function (x, y) { var diff = x - y; return diff; }, {})).join());
function* gen(a) { var b = a + 1; yield a; return b; }
const it = gen(5);
console.log(it.next().value, it.next().value, it.next().done);
async function af(x) { var y = await x; return y + 1; }
af(1).then((v) => console.log('async', v));
class V { constructor(x) { this.x = x; } add(o) { const s = this.x + o.x; return new V(s); } }
let v = new V(0);
for (let k = 0; k < 5; k++) v = v.add(new V(k));
console.log(v.x);
