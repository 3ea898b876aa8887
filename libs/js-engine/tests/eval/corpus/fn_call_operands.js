// Calls as the operands of operators, conditionals and logical operators:
// their values, the order they run in, and what they throw.
var order = [];
function note(v) { order.push(v); return v; }
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
function none() {}
var o = { k: 3, get() { return this.k; }, self() { return this; } };
console.log(fib(15), note(1) + note(2) * note(3), note("a") < note("b"), order.join());
console.log(none() + 1, typeof none(), none() === undefined, o.get() * 2, o.self() === o);
console.log(note(0) || note(4), note(5) && note(0), note(null) ?? note(6), order.join());
console.log(note(true) ? note("t") : note("f"), note(0) ? note(1) : note(2) ? note(3) : note(4), order.join());
console.log((() => 7)() - (function () { return 2; })(), [1, 2].map((x) => x * 2)[1] + fib(3));

// A callee that is not a function, and a call that throws, in each place:
// the error (a thrown one's message) and what ran before it.
var fails = [
  () => 1 + note("l") + notFn(),
  () => note("r") * o.k(),
  () => (note("c") ? o.missing() : 0),
  () => note(0) || o.missing(),
  () => note(1) - thrower(note("arg")),
  () => (note(1) ? fib(2) + thrower() : 0),
];
var notFn = 5;
function thrower(v) { throw new Error("thrown " + v); }
for (var f of fails) {
  order.length = 0;
  try { f(); console.log("no error"); } catch (e) {
    console.log(e.constructor.name, e instanceof TypeError ? "-" : e.message, order.join());
  }
}

// Calls nested in operands deeply enough to reach the depth limit, caught.
function down(n) { return 1 + down(n + 1); }
try { down(0); } catch (e) { console.log(e.constructor.name); }
function sum(n) { return n === 0 ? 0 : n + sum(n - 1); }
console.log(sum(200));
