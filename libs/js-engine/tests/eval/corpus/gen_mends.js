// Loops, for-in, for-of and declarations behave the same inside a generator.
function* f01(){ const fs=[]; for (let i=0;i<2;i++){ fs.push(()=>i); yield; } return fs.map(f=>f()); }
const it1=f01(); it1.next(); it1.next(); console.log(JSON.stringify(it1.next().value));
function* f02(){ const o={a:1,b:2}; for (const k in o){ delete o.b; yield k; } }
console.log(JSON.stringify([...f02()]));
function f(){}; f.x=1; function* f03(){ for (const k in f) yield k; }
console.log(JSON.stringify([...f03()]));
function* f04(){ let x=[1]; { for (let x of x) yield x; } }
try { [...f04()]; console.log("no error"); } catch (e) { console.log(e.constructor.name + ": " + e.message); }
const mk = () => ({ i: 0, [Symbol.iterator]() { return this; },
  next() { this.i++; if (this.i > 3) return { done: true }; this.next = () => ({ done: true }); return { value: this.i, done: false }; } });
function* a(){ for (const x of mk()) yield x; }
function* b(){ yield* mk(); }
console.log(JSON.stringify([...a()]), JSON.stringify([...b()]));
const res = { value: 1, done: false, extra: 42 };
const inner = { [Symbol.iterator]() { return this; }, next() { return res; } };
function* f06(){ yield* inner; }
const r = f06().next(); console.log(r === res, r.extra);
class C { #x = 1; *g(){ yield this.#x; } }
console.log(new C().g().next().value);
let x = 1;
function* f13(){ x += yield 0; return x; }
const it13 = f13(); it13.next(); x = 100; console.log(it13.next(5).value);
function* f15(o){ return o?.m(yield 1); }
console.log(JSON.stringify(f15(null).next()));
const log = (s) => (console.log(s), s);
function* f16(){ let a = log("a"), b = yield log("b"); }
const it16 = f16(); it16.next(); console.log("--resume--"); it16.next();
function* thrower(){ try { yield 1; } finally { console.log("cleanup"); } }
for (const v of thrower()) { try { throw new Error("body"); } catch (e) { console.log(e.message); } break; }
function* noThrow(){ yield 1; yield 2; }
const nt = { [Symbol.iterator]() { return { next: () => ({ value: 1, done: false }), return() { console.log("inner return"); return {}; } }; } };
function* deleg(){ yield* nt; }
const dg = deleg(); dg.next();
try { dg.throw(new Error("t")); } catch (e) { console.log(e.constructor.name); }
const rt = { [Symbol.iterator]() { return this; }, next() { return { value: 0, done: false }; }, return(v) { return { value: 7, done: false }; } };
function* deleg2(){ yield* rt; }
const d2 = deleg2(); d2.next(); console.log(JSON.stringify(d2.return(5)));
