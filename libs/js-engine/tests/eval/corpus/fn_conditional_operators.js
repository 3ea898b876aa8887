// A conditional whose branch taken is an operator: each kind of operator
// (a literal added to a string, member operands, names, calls, `in`,
// `instanceof`, a nested conditional inside it), what such a branch
// throws, and recursion whose body returns one, up to the depth limit;
// then logical operators whose right operand is an operator or a
// conditional.
var o = { a: 2, b: "x", list: [1, 2, 3] };
function pick(t, v) { return t ? v + "!" : "?" + v; }
function members(t) { return t ? o.a * o.a : o.b + o.b; }
function names(t, x, y) { return t ? x - y : x * y; }
function tests(k) { return k in o ? o instanceof Object : k + (o.list.length > 2 ? 1 : 0); }
function nested(n) { return n > 0 ? (n > 5 ? n - 5 : n + 5) * 2 : -n; }
console.log(pick(1, "a"), pick(0, "b"), members(true), members(false), names(1, 7, 3), names(0, 7, 3));
console.log(tests("a"), tests("z"), nested(9), nested(2), nested(-4));
var calls = [];
function note(v) { calls.push(v); return v; }
function both(t) { return note(t) ? note(1) + note(2) : note(3) - note(4); }
console.log(both(true), both(false), calls.join());
function cond3(n) { return n % 3 === 0 ? "three" : n % 3 === 1 ? n + 100 : n * -1; }
console.log([0, 1, 2, 3, 4, 5].map(cond3).join());
function bad(t) { return t ? missing + 1 : o.b.nope.deeper * 2; }
for (const t of [true, false]) {
  try { bad(t); } catch (e) { console.log(e.constructor.name); }
}
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
function sum(n) { return n === 0 ? 0 : n + sum(n - 1); }
console.log(fib(18), sum(300));
function down(n) { return n >= 0 ? 1 + down(n + 1) : 0; }
try { down(0); } catch (e) { console.log(e.constructor.name); }
function grow(n) { return n > 0 ? "ab" + grow(n - 1) : ""; }
console.log(grow(40).length, typeof grow(0));
// The right operand of a logical operator that is an operator or a
// conditional, and conditionals nested in branches, as a sort's comparator
// writes them.
function cmp(a, b) { return a.k - b.k || (a.s < b.s ? -1 : a.s > b.s ? 1 : 0); }
var rows = [{ k: 2, s: "b" }, { k: 1, s: "z" }, { k: 2, s: "a" }, { k: 1, s: "a" }, { k: 2, s: "b" }];
console.log(rows.sort(cmp).map((r) => r.k + r.s).join());
function logic(x, y) { return [x || y + 1, x && (y ? "y" : "n"), x ?? y * 2, x || (y || x - 1), !x && x === y]; }
console.log(logic(0, 4).join(), logic(3, 0).join(), logic(null, 5).join());
function deep(n) { return n <= 0 ? 0 : n % 2 ? 1 + deep(n - 1) : n % 3 ? deep(n - 1) * 1 : 2 + deep(n - 1); }
console.log(deep(60));
try { (function (o) { return o.a || o.b.c + 1; })({ a: 0 }); } catch (e) { console.log(e.constructor.name); }
