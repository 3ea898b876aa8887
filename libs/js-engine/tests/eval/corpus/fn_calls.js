// Calls: this in each call form, call/apply/bind, arguments, defaults,
// rest parameters, closures, optional chains and tagged templates.
'use strict';
const o = {
  k: 'o',
  m() { return this.k; },
  arrow() { return (() => this.k)(); },
  get g() { return this.k + '-getter'; },
};
function show() { return this === undefined ? 'undefined' : this.k; }
console.log(o.m(), o['m'](), o.arrow(), o.g, show(), show.call(o), show.apply({ k: 'a' }));
const bound = show.bind({ k: 'b' });
console.log(bound(), bound.call(o), bound.name, bound.length);
function sum(a, b, c) { return a + b + c; }
const add1 = sum.bind(null, 1);
console.log(add1(2, 3), add1.length, sum.apply(null, [4, 5, 6]), sum.call(null, 7, 8, 9));
function F(a, b) { this.total = a + b; }
const BF = F.bind(null, 10);
console.log(new BF(5).total, new BF(1) instanceof F ? 'instance' : 'no');

function args() { return arguments.length + ':' + [...arguments].join('/'); }
console.log(args(), args(1, 'two', 3));
function defaults(a, b = a * 2, c = b + 1) { return a + ',' + b + ',' + c; }
console.log(defaults(1), defaults(1, 5), defaults(1, undefined, 0));
function rest(first, ...others) { return first + ':' + others.length; }
console.log(rest(), rest(1), rest(1, 2, 3));
function destr({ a, b: [c, d = 'dd'] }, [e] = ['ee']) { return a + c + d + e; }
console.log(destr({ a: 'a', b: ['c'] }));

function makeCounter() { let n = 0; return { up: () => ++n, down: () => --n }; }
const ctr = makeCounter();
ctr.up(); ctr.up(); ctr.down();
console.log(ctr.up());
const fns = [];
for (let i = 0; i < 3; i++) fns.push(() => i * 10);
console.log(fns.map((f) => f()).join());

const deep = { a: { b: { c: (x) => 'called ' + x } } };
let none;
console.log(deep?.a?.b?.c('c'), none?.a.b.c, none?.(), deep.a.x?.y.z, deep.a.b.c?.('again'));
let evaluated = 0;
none?.[evaluated++];
console.log(evaluated);

function tag(strings, ...values) {
  return strings.raw.join('|') + ' / ' + strings.join('|') + ' / ' + values.join(',') + ' / ' + strings.length;
}
console.log(tag`a${1}b${2}c`, tag`x\n`);
const site = () => tag2`same`;
let first;
function tag2(s) { if (!first) first = s; return s === first ? 'cached' : 'fresh'; }
site();
let frozen = 'thawed';
try { first[0] = 'changed'; } catch (e) { frozen = 'frozen'; }
console.log(site(), frozen, first[0]);

try { o.missing(); } catch (e) { console.log(e.constructor === TypeError ? 'TypeError' : 'other'); }
try { new o.m(); } catch (e) { console.log(e.constructor === TypeError ? 'TypeError' : 'other'); }
function depth(n) { return n === 0 ? 0 : 1 + depth(n - 1); }
console.log(depth(400));
