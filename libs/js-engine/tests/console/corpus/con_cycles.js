// Cycle markers: a value that contains itself is never expanded again.
var o = {}; o.self = o;
console.log(o);
var a = []; a.push(a, 1, a);
console.log(a);
var n = { b: {} }; n.b.b = n.b;
console.log(n);
var p = {}; p.p = p; var q = []; q.push(q);
console.log(p, q);
var m = { n: {} }; m.n.m = m; m.n.n = m.n;
console.log(m);
var big = []; for (var i = 0; i < 1000; i++) big.push(big);
console.log(big.length);
