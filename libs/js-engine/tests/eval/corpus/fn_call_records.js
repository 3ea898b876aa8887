// Call records: what a call binds, how names past `arguments` are found,
// rare parts (home objects, new.target, with objects, remembered walks) and
// names made while running.
function past(x, y) { var s = x * 10; let t = y; const u = s + t; function q() { return s + t + u; } class K {} return [q(), typeof K, u]; }
console.log(JSON.stringify(past(1, 2)));
function arrowArgs(x) { var v = x; const n = () => arguments.length; return [n(), v]; }
console.log(JSON.stringify(arrowArgs(5, 6, 7)));
function varArgs(p) { var arguments; return typeof arguments; }
function setArgs(p) { var arguments = [p, p]; return arguments.length; }
function fnArgs(p) { function arguments() { return p; } return arguments(); }
function paramArgs(arguments) { return arguments; }
function defaultArgs(p, q = arguments.length) { return q; }
console.log(varArgs(1), setArgs(2), fnArgs(3), paramArgs(4), defaultArgs(1, undefined, 3));
function withArgs(p) { with ({ q: 1 }) { return arguments[0] + q; } }
function evalLike(p) { return typeof arguments === 'object' && arguments.length; }
console.log(withArgs(41), evalLike(1, 2));
function sloppyThis() { return this === globalThis; }
function strictThis() { 'use strict'; return this; }
console.log(sloppyThis(), strictThis(), sloppyThis.call(7), strictThis.call(7));
// new.target and super through a call's record.
class Base { constructor() { this.made = new.target.name; } who() { return 'base'; } }
class Derived extends Base { constructor() { super(); this.nt = new.target === Derived; } who() { return super.who() + '>derived'; } }
const d = new Derived();
console.log(d.made, d.nt, d.who());
function Plain() { this.nt = new.target === Plain; }
console.log(new Plain().nt, (function () { return new.target; })());
const obj = { base() { return 'obj'; }, __proto__: { base() { return 'proto'; } }, up() { return super.base() + '/' + this.base(); } };
console.log(obj.up());
class Fields { x = this; y = (() => this.x === this)(); static s = new.target; }
const fi = new Fields();
console.log(fi.y, Fields.s);
// with objects: reads, writes and calls through them.
function withWrites() { var o = { a: 1, f() { return this === o; } }; with (o) { a = a + 1; var r = f(); } return [o.a, r]; }
console.log(JSON.stringify(withWrites()));
// Deep reads, repeated from one record and once from many.
function depth0() {
  let a = 1;
  return function () { return function () { return function () { return function () {
    let s = 0; for (let i = 0; i < 5; i++) s += a; a++; return s; }; }; }; };
}
const deep = depth0()()()();
console.log(deep(), deep(), deep());
let total = 0;
for (let j = 0; j < 4; j++) { const fresh = depth0()()()(); total += fresh(); }
console.log(total);
// Names bound while running: patterns, catch names, generator temporaries.
function patterns({ a, b: [c, ...d] }, [e = 5] = []) { var { f = a + c } = {}; return [a, c, d.length, e, f]; }
console.log(JSON.stringify(patterns({ a: 1, b: [2, 3, 4] })));
function caught() { try { throw { m: 'x' }; } catch ({ m }) { let n = m + m; return n; } }
console.log(caught());
function* gen(p) { for (const [k, v] of [[1, 2], [3, 4]]) { try { yield k + v + p; } finally { p++; } } }
console.log([...gen(10)].join());
const longName_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa = 3;
function readsLong() { const longName_bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb = longName_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa; return longName_bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb * 2; }
console.log(readsLong());
// Closures keep their records; released ones leave nothing behind.
const keep = [];
function mk(i) { return () => i * 2; }
for (let i = 0; i < 100; i++) keep.push(mk(i));
console.log(keep[99](), keep.length);
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
console.log(fib(15));
