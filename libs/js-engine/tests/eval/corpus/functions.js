function fact(n) { return n <= 1 ? 1 : n * fact(n - 1); }
console.log(fact(10));
const add = (a, b = 2) => a + b;
console.log(add(1), add(1, 5));
function counter() { let c = 0; return () => ++c; }
const c1 = counter(); c1(); c1();
console.log(c1());
const fs = [];
for (let i = 0; i < 3; i++) fs.push(() => i);
console.log(fs[0](), fs[1](), fs[2]());
const o = { v: 7, get() { return this.v; }, f: function () { return this.v; } };
console.log(o.f());
function rest(a, ...r) { return r.length; }
console.log(rest(1, 2, 3), rest.length, fact.name);
console.log(hoisted());
function hoisted() { return "up"; }
try { let u; u(); } catch (e) { console.log(typeof e.message); }
let d = 0; function deep() { d++; deep(); }
try { deep(); } catch (e) { console.log(e.message, d > 500); }
