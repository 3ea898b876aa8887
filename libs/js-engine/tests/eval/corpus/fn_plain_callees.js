// Calls whose callee is a plain name: a global function, a global `var`
// or `let` holding one, a near binding, a closure's own name; names that
// stop holding a function between calls, a callee replaced by its own
// arguments, a getter on the global object, a deleted global, `with`.
function add(a, b) { return a + b; }
var twice = function (x) { return add(x, x); };
let dec = (x) => x - 1;
var total = 0;
for (var i = 0; i < 30; i++) total = add(total, twice(dec(i)));
console.log(total);

function counter() { var c = 0; function inc() { return ++c; } inc(); inc(); return inc; }
var next = counter();
console.log(next(), next(), counter()());

function near() { let k = function () { return "k"; }; let s = ""; for (let j = 0; j < 4; j++) s += k(); return s; }
console.log(near());

var swap = function () { return 1; };
var seen = "";
try { for (var j = 0; j < 4; j++) { seen += swap(); if (j === 1) swap = 5; } } catch (e) { seen += e.constructor.name; }
console.log(seen);

function first() { return "first"; }
function second() { return "second"; }
console.log(first(first = second), first());

try { early(); } catch (e) { console.log(e.constructor.name); }
let early = function () {};

Object.defineProperty(globalThis, "viaGetter", { get() { return () => "got"; }, configurable: true });
console.log(viaGetter() + viaGetter());

globalThis.gone = () => 1;
var r = gone();
delete globalThis.gone;
try { gone(); } catch (e) { r += e.constructor.name; }
console.log(r);

function w() { return "outer"; }
var holder = { w() { return this === holder; } };
with (holder) { console.log(w()); }
with ({}) { console.log(w()); }

var none;
console.log(none?.(), typeof none?.(1, 2));
function sloppy() { return this === globalThis; }
function strictThis() { "use strict"; return this; }
console.log(sloppy(), strictThis());
function rec(n) { return n < 2 ? n : rec(n - 1) + rec(n - 2); }
console.log(rec(15));
function local() { const notFn = 3; try { return notFn(); } catch (e) { return e.constructor.name; } }
console.log(local());
