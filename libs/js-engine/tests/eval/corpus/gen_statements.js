class C { #x = 1; *g(){ yield this.#x; } static *s(){ yield 2; } }
const c = new C(); console.log(c.g().next().value, C.s().next().value);
function* g(){}
const GF = Object.getPrototypeOf(g);
console.log(GF === Object.getPrototypeOf(function*(){}), Object.prototype.toString.call(GF), GF.constructor.name, GF.constructor.length);
console.log(Object.getPrototypeOf(g.prototype) === GF.prototype, Object.getPrototypeOf(g()) === g.prototype, g.hasOwnProperty("caller"));
console.log(Object.getOwnPropertyNames(g).join(), JSON.stringify(Object.getOwnPropertyDescriptor(g, "prototype")));
try { new g(); } catch (e) { console.log(e.constructor.name, e.message); }
const gen = g(); console.log(Object.prototype.toString.call(gen), gen[Symbol.iterator]() === gen);
function* r(){ gen2.next(); yield 1; } const gen2 = r();
try { gen2.next(); } catch (e) { console.log(e.constructor.name, e.message); }
function* t(){ try { yield 1; } finally { yield 2; } }
const t1 = t(); console.log(JSON.stringify([t1.next(), t1.return(9), t1.next(), t1.next()]));
const t2 = t(); console.log(JSON.stringify([t2.return(5), t2.next()]));
const t3 = t(); try { t3.throw(new Error("x")) } catch (e) { console.log("thrown", e.message, JSON.stringify(t3.next())); }
function* u(){ try { yield f(); } catch (e) { yield 'caught'; } } function f(){ throw 1; }
console.log([...u()].join());
function* sw(x){ switch (x) { case 1: yield 'a'; case 2: yield 'b'; break; default: yield 'c'; } yield 'end'; }
console.log([...sw(1)].join(), [...sw(2)].join(), [...sw(3)].join());
function* lab(){ outer: for (const x of [1,2]) { for (const y of [3,4]) { yield x*y; continue outer; } } }
