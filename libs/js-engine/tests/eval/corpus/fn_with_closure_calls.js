// Closures made inside a with statement, called again and again: each
// call's record lies inside the with record, so the names it does not bind
// resolve through the with object, whichever slot the record is made in.
var o = { x: 1 };
var r = [];
with (o) {
  var g = function (a) { return x + a; };
  var h = function () { return function () { return x * 10; }; };
}
for (var i = 0; i < 3; i++) { r.push(g(i)); o.x = i + 5; r.push(h()()); }
var k = (function () { with ({ y: 7 }) { return function (z) { var q = y + z; return q; }; } })();
r.push(k(1), k(2));
function plain(n) { return n + 1; }
r.push(plain(1), k(3), plain(2));
console.log(r.join(','));
