// with: names resolve to properties of the object, unscopables hide some,
// calls by name get the object as this, and var still hoists outward.
var o = { a: 1, m() { return this === o }, [Symbol.unscopables]: { hidden: true }, hidden: 'prop' };
var a = 'outer', hidden = 'outer hidden', b = 'outer b';
with (o) {
  console.log(a, hidden, b, m());
  a = 2; b = 'set outer';
  var c = 'var in with';
}
console.log(o.a, b, c, 'c' in o);
function f() { with ({ x: 1 }) { return function () { return x } } }
console.log(f()());
with ('ab') console.log(length);
try { with (null) {} } catch (e) { console.log(e.name) }
var r; with ({}) { r = typeof nothere }
