// Names read and written through the place the resolver numbered them at,
// in records whose entries were laid out for another construct before, or
// differ from the plain order: bodies taking turns in one slot with their
// names in other orders, a body that binds its names the general way after
// a quick one, duplicate parameters, a var over a parameter or named
// arguments, loop copies and with bodies.
function ab(a, b) { return a * 10 + b; }
function ba(b, a) { return a * 10 + b; }
function abc(c, a, b) { var t = a - b; return t * 100 + c; }
const turns = [];
for (let i = 0; i < 6; i++) turns.push(ab(i, 1), ba(i, 2), abc(i, 3, 1), ab(2, i));
console.log(turns.join());
// Quick and general records of arrows and functions in one slot.
const q = (x, y) => x - y;
const d = (y, x = 7) => x - y;
const r = (...xs) => xs.length;
function dflt(x, y = x + 1) { return [x, y].join(':'); }
const mixed = [];
for (let i = 0; i < 4; i++) mixed.push(q(i, 1), d(i), d(i, 1), r(i, i), dflt(i), q(5, i));
console.log(mixed.join());
// Duplicate parameters (the last one wins), a var over a parameter, a var
// named arguments, arguments read beside parameters.
function dup(a, a) { return a; }
function over(a) { var a; var b = a; return b; }
function named(a) { var arguments = a * 2; return arguments + a; }
function both(a, b) { return arguments.length + ':' + a + ':' + b; }
console.log(dup(1, 2), dup(3), over(4), over(), named(5), both(6), both(7, 8, 9));
// Closures reading and writing names one and two records out while other
// calls reuse the slots between.
function outer(n) {
  let count = n;
  function mid(k) {
    return function () { count += k; return count * 10 + k; };
  }
  return [mid(1), mid(2)];
}
const [inc1, inc2] = outer(3);
console.log(inc1(), ab(1, 2), inc2(), ba(3, 4), inc1(), inc2());
// Per-iteration copies of a let head, and a body with a let of its own.
const fns = [];
for (let i = 0, j = 10; i < 3; i++, j--) { let k = i + j; fns.push(() => [i, j, k].join('/')); }
console.log(fns.map((f) => f()).join());
// A with body names a parameter and a local that its object shadows.
function within(a, b) {
  var seen = [];
  with ({ a: 'obj' }) { seen.push(a, b); b = 'set'; }
  seen.push(a, b);
  return seen.join();
}
console.log(within(1, 2), within('x'));
