// Element reads and writes by number, push, forEach, map and filter over
// plain arrays and over the cases that must take the general steps: holes
// with elements or setters on the chain, integrity levels, read-only
// lengths, index descriptors, odd numbers as keys, arrays changed by the
// callback, proxies, typed arrays and strings.
var a = []; for (var i = 0; i < 50; i++) a[i] = i * 2; var s = 0;
for (var i = 0; i < 50; i++) s += a[i];
a[3] += 5; a[4]++; --a[5];
console.log(s, a.length, a[3], a[4], a[5], a[-0], a[0.5], a[-1], a[NaN], a[50], a['7'], a[1e21]);
a[0.5] = 'h'; a[-1] = 'n'; a[NaN] = 'x'; a[4294967295] = 'big'; a[-0] = 'z';
console.log(a.length, a[0], Object.keys(a).slice(48).join());
var gap = [1, 2]; gap[5] = 6; console.log(gap.length, JSON.stringify(gap), 3 in gap);
var holes = [, 1, , 3]; holes[0] = 'a'; holes[2] = 'c'; console.log(holes.join(), holes.length);
Array.prototype[1] = 'P'; var h = [0, , 2]; console.log(h[1], h.hasOwnProperty(1), h.join(), [, , ].join('-'));
var seen = []; h.forEach(function (v, k) { seen.push(k + ':' + v); }); console.log(seen.join());
console.log(h.map(function (v) { return v + '!'; }).join(), h.filter(function (v) { return v; }).join());
delete Array.prototype[1];
Object.defineProperty(Object.prototype, 3, {set: function (v) { console.log('proto set', v); }, configurable: true});
var w = [0, 1, 2]; w[3] = 'w'; w.push('p'); var wl = [w.length, w.hasOwnProperty(3), w.join()];
var g = [0, , 2]; g[1] = 'g'; var gl = g.join();
delete Object.prototype[3]; console.log(wl.join(), gl);
Object.prototype[1] = 'O'; var o2 = [0, , 2]; console.log(o2[1]); o2.forEach(function (v) { console.log('each', v); });
delete Object.prototype[1];
var fr = Object.freeze([1, 2, 3]); fr[0] = 9; fr[3] = 9; console.log(fr.join(), fr.length);
try { (function () { 'use strict'; fr[0] = 9; })(); } catch (e) { console.log(e.constructor.name); }
try { (function () { 'use strict'; fr[3] = 9; })(); } catch (e) { console.log(e.constructor.name); }
try { fr.push(4); } catch (e) { console.log(e.constructor.name, e.message); }
var se = Object.seal([1, 2]); se[0] = 5; se[2] = 6; console.log(se.join(), se.length);
try { se.push(3); } catch (e) { console.log(e.constructor.name, e.message); }
var ne = Object.preventExtensions([1, , 3]); ne[1] = 2; ne[0] = 7; ne[3] = 4; console.log(ne.join(), ne.length, 1 in ne);
try { ne.push(1); } catch (e) { console.log(e.constructor.name, e.message); }
var ro = [1, 2]; Object.defineProperty(ro, 'length', {writable: false}); ro[0] = 3; ro[2] = 4;
console.log(ro.join(), ro.length);
try { ro.push(5); } catch (e) { console.log(e.constructor.name, ro.length); }
var d = [1, 2, 3]; Object.defineProperty(d, 1, {value: 'd', writable: false});
d[1] = 'x'; d[0] = 'y'; d.push('q'); console.log(d.join(), d.length);
var acc = [1, 2, 3];
Object.defineProperty(acc, 1, {get: function () { console.log('get'); return 'G'; }, set: function (v) { console.log('set', v); }});
acc[1] = 'v'; console.log(acc[1], acc.map(function (v) { return v; }).join());
var grow = [1, 2, 3]; var visits = [];
grow.forEach(function (v, k) { visits.push(v); if (k === 0) { grow.push(9); grow[2] = 'c'; } if (k === 1) grow.length = 2; });
console.log(visits.join(), grow.join());
var shrink = [1, 2, 3, 4]; console.log(shrink.map(function (v, k) { if (k === 1) shrink.pop(); return v * 10; }).join());
var fl = [1, 2, 3, 4]; console.log(fl.filter(function (v, k) { if (k === 0) fl[3] = 40; return v % 2 === 0; }).join());
class Sub extends Array {}
var sub = Sub.from([1, 2, 3]); var sm = sub.map(function (v) { return v * 2; });
console.log(sm instanceof Sub, sm.join(), sub.filter(function (v) { return v > 1; }) instanceof Sub);
var sp = [1, 2]; sp.constructor = {}; sp.constructor[Symbol.species] = function (n) { return {length: 0, n: n}; };
var spm = sp.map(function (v) { return v + 1; }); console.log(JSON.stringify(spm));
var pr = new Proxy([1, 2, 3], {get: function (t, k, r) { if (k === '1') return 'trap'; return Reflect.get(t, k, r); },
  set: function (t, k, v) { console.log('set trap', k, v); t[k] = v; return true; }});
console.log(pr[1], pr[0]); pr[0] = 'a'; pr[3] = 'b'; pr.push('c'); console.log(pr.length);
var ta = new Int8Array(3); ta[0] = 300; ta[1] = -1; ta[5] = 1; console.log(ta[0], ta[1], ta[5], ta.length);
var str = 'h\u00e9llo w\u00f6rld'; var out = '';
for (var i = 0; i < str.length; i++) out += str[i] + str.charCodeAt(i) + ' ';
console.log(out, str[-0], str[0.5], str[str.length], str[-1], str[1e3]);
var ascii = 'abc'; console.log(ascii[1], ascii[2.0], ascii.charCodeAt(1), ascii.indexOf('c', 1));
var pp = []; console.log(pp.push(), pp.push(1, 2, 3), pp.push(undefined), pp.length, pp.join());
var big = []; for (var i = 0; i < 3000; i++) big.push(i); var sum = 0;
big.forEach(function (v) { sum += v; }); console.log(sum, big.map(function (v) { return v & 1; }).filter(Boolean).length);
var args = (function () { return arguments; })(1, 2, 3); console.log(Array.prototype.map.call(args, function (v) { return v * 3; }).join());
var like = {length: 3, 0: 'a', 2: 'c'}; Array.prototype.push.call(like, 'd'); console.log(JSON.stringify(like));
console.log(Array.prototype.map.call('xyz', function (c) { return c.toUpperCase(); }).join(''));
