// Closures made again and again: each keeps the record of the call that
// made it, whose slot is new while the calls of the closure reuse theirs;
// closures of two bodies made in turn; one made before its body's first
// call and after it; a call that makes a closure in a block of its own;
// named function expressions, async and generator expressions; classes
// whose constructors read their class part.
function counter(start, step) { var c = start; return function () { c = c + step; return c; }; }
let total = 0;
const made = [];
for (let i = 0; i < 50; i++) {
  const f = counter(i, i % 3);
  f();
  total += f();
  if (i % 10 === 0) made.push(f);
}
console.log(total, made.map((f) => f()).join());
// Fewer and more arguments than parameters, vars left undefined.
function maker(a, b) { var seen; return (x) => [a, b, seen, x].join('|'); }
console.log(maker(1)(2), maker(1, 2, 3)(), maker()(4));
// Two bodies whose closures are made in turn.
function adder(n) { return (x) => x + n; }
function scaler(n) { return (x) => x * n; }
const pairs = [];
for (let i = 1; i < 6; i++) pairs.push(adder(i), scaler(i));
console.log(pairs.map((f, i) => f(i)).join());
// A closure made before its body was ever called, then after.
const early = counter(100, 1);
const late = (early(), counter(200, 2));
console.log(early(), late(), early(), late());
// A call whose block makes the closure: the block's record is kept too.
function blocky(n) {
  let out;
  { let inner = n * 2; out = () => inner + n; }
  return out;
}
const blocks = [];
for (let i = 0; i < 5; i++) blocks.push(blocky(i));
console.log(blocks.map((f) => f()).join());
// Records made after the call's own one, held by a closure it made last.
function later(n) { const fs = []; for (let j = 0; j < n; j++) { let k = j; fs.push(() => k * n); } return fs; }
console.log(later(4).map((f) => f()).join(), later(2).map((f) => f()).join());
// Named function expressions see their own names; arrows see the caller's this.
const fact = function f(n) { return n <= 1 ? 1 : n * f(n - 1); };
const named = [];
for (let i = 0; i < 4; i++) named.push(function again() { return typeof again + i; });
console.log(fact(6), named.map((f) => f()).join(), (function self() { 'use strict'; try { self = 1; } catch (e) { return e.name; } })());
const holder = { v: 7, get() { return [1, 2].map(() => this.v).join(); } };
console.log(holder.get(), (function () { return (() => arguments.length)(); })(1, 2, 3));
// Generators and async functions made in a loop.
const gens = [];
for (let i = 0; i < 3; i++) gens.push(function* g() { yield i; yield typeof g; });
console.log(gens.map((g) => [...g()].join(':')).join());
const asyncs = [];
for (let i = 0; i < 3; i++) asyncs.push(async function a() { return i * 10; });
Promise.all(asyncs.map((f) => f())).then((xs) => console.log('async', xs.join()));
// Classes: a derived constructor's super call, a default one, fields.
class Base { constructor(x) { this.x = x; } }
class Kid extends Base { constructor(x) { super(x + 1); this.y = x; } }
class Quiet extends Base {}
class Fields { a = 1; #b = 2; sum() { return this.a + this.#b; } }
const kids = [];
for (let i = 0; i < 3; i++) kids.push(new Kid(i), new Quiet(i));
console.log(kids.map((k) => k.x + '/' + k.y).join(), new Fields().sum());
try { Kid(1); } catch (e) { console.log(e.constructor.name, e.message); }
const Anon = class extends Base {};
console.log(new Anon(5).x, typeof Anon, Anon.name);
// Properties of closures made lazily stay as they always are.
const fns = [];
for (let i = 0; i < 3; i++) fns.push(counter(i, 1));
console.log(fns[1].length, JSON.stringify(fns[1].name), Object.getOwnPropertyNames(fns[2]).join(), typeof fns[0].prototype);
// Declarations at the top of the closures' bodies: a var named twice, one
// left without a value, destructuring, let and const, the dead zone.
function decl(a) { var x; var [p, q] = [a, a * 2]; let y = p + q; const z = y * 2; var x = z; var w; return () => [x, y, z, p, q, w].join(); }
function tdz() { try { return early; } catch (e) { return e.name; } let early = 1; }
function fixed() { const k = 1; try { k = 2; } catch (e) { return e.name + k; } }
const decls = [];
for (let i = 0; i < 3; i++) decls.push(decl(i));
console.log(decls.map((f) => f()).join(' '), tdz(), fixed());
