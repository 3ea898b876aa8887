// Calls with few and many arguments, spread among them, and `arguments`
// reached from every place that can name it.
function list() { return arguments.length + ":" + Array.prototype.join.call(arguments, ","); }
function two(a, b) { return a + "/" + b; }
var xs = [1, 2, 3];
console.log(list(), list(1), list(1, 2, 3, 4), list(1, 2, 3, 4, 5), list(...xs), list(0, ...xs, 4));
console.log(two(), two(1), two(1, 2, 3), two(...[7]), two(...xs, 9));
var order = [];
function note(v) { order.push(v); return v; }
two(note("a"), note("b"));
list(note(1), note(2), note(3), note(4), note(5));
console.log(order.join());

function fromDefault(a, b = arguments.length) { return b; }
function fromDefaultArrow(a, f = () => arguments[0]) { return f(); }
function fromNestedArrow(a) { return (() => () => arguments[0])()(); }
function fromShorthand(a) { var o = { arguments }; return o.arguments[0]; }
function fromTypeof() { return typeof arguments; }
function fromWith(a) { with ({}) { return arguments[0]; } }
function fromTemplate(a) { return `${arguments[0]}!`; }
function fromComputedKey(a) { class C { [arguments[0]]() { return 1; } } return Object.getOwnPropertyNames(C.prototype).join(); }
function fromEscape(a) { return argu\u006dents[0]; }
function fromCatch(a) { try { throw 1; } catch (e) { return arguments[0]; } }
function fromSpread(a, b) { return list(...arguments); }
function notNamed(a) { var o = { arguments: 5 }; return o.arguments + a; }
console.log(fromDefault(1, undefined), fromDefaultArrow(2), fromNestedArrow(3), fromShorthand(4), fromTypeof());
console.log(fromWith(5), fromTemplate(6), fromComputedKey("m"), fromEscape(7), fromCatch(8), fromSpread(1, 2));
console.log(notNamed(1));

function* gen(a) { yield arguments.length; yield arguments[1]; }
console.log([...gen(1, 2, 3)].join());
async function later(a) { await null; return arguments[0]; }
later(9).then((v) => console.log("async", v));
var obj = { m(a) { return arguments[0]; }, get g() { return arguments.length; }, set s(v) { this.seen = arguments[0]; } };
obj.s = 10;
console.log(obj.m(11), obj.g, obj.seen);
class K { constructor(a) { this.n = arguments.length; } method() { return arguments[0]; } static st() { return arguments.length; } }
console.log(new K(1, 2).n, new K().method(12), K.st(1, 2, 3));

// Parameters bound straight from the arguments, and the record's other names.
function shapes(a, b, c) { var d = a + b; let e = c; function inner() { return d + e; } return inner(); }
function dup(a, a) { return a; }
function rest(a, ...r) { return a + ":" + r.join(); }
function pattern({ x }, [y]) { return x + y; }
console.log(shapes(1, 2, 3), shapes(1), dup(1, 2), rest(1, 2, 3), pattern({ x: 1 }, [2]));
function selfSet(a) { a = a + 1; return a; }
var total = 0;
for (var i = 0; i < 50; i++) total += selfSet(i);
console.log(total);
function deep(n) { return n === 0 ? 0 : 1 + deep(n - 1); }
console.log(deep(200));
