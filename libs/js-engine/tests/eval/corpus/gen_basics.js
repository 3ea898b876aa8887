function* g(){ const a = yield 1; console.log("got", a); yield a + 1; return 9; }
const it = g();
console.log(JSON.stringify(it.next()), JSON.stringify(it.next(5)), JSON.stringify(it.next()), JSON.stringify(it.next()));
function* h(){ for (let i = 0; i < 3; i++) yield i; }
console.log([...h()].join());
function* k(){ try { yield 1; yield 2; } finally { console.log("fin"); } }
for (const x of k()) { console.log(x); break; }
function* d(){ const r = yield* [1,2]; return r; }
console.log([...d()].join());
function* inner(){ yield 1; return 'done'; } function* o2(){ return yield* inner(); }
const i2 = o2(); console.log(JSON.stringify(i2.next()), JSON.stringify(i2.next()));
function* f(a){ return f2(yield a, yield a+1); } function f2(x,y){ return x*y; }
const i3 = f(2); i3.next(); i3.next(3); console.log(JSON.stringify(i3.next(4)));
