// Yield in while tests, loop subjects, switch discriminants, classes, optional
// chains and destructuring: order of evaluation and return/throw into the
// suspended positions.
function drive(gen, sends) { const ys = []; let r, n = 0; while (!(r = gen.next(sends[n++])).done) ys.push(String(r.value)); return ys.join(' '); }
{
const log = [];
function* g1() {
  let i = 0;
  while (yield i) { log.push('body' + i); i++; }
  outer: for (var k = 0; k < 2; k++) { for (;;) { if (yield k) continue outer; break outer; } }
  switch (yield 'disc') {
    case log.push('t1'), 1: log.push('c1');
    case 2: log.push('c2'); break;
    default: log.push('dflt');
    case 3: log.push('c3');
  }
  for (const v of yield 'of') log.push('of' + v);
  for (const key in yield 'in') log.push('in' + key);
}
const sends = [undefined, 1, 1, 0, 1, 0, 2, [7, 8], { p: 1, q: 2 }, 0];
console.log(drive(g1(), sends)); console.log(log.join(' '));
}
{
const log = [];
function* g() {
  class C extends (yield 'h') { [(log.push('k1'), 'a')]() { return 'A'; } [yield 'k2']() { return 'B'; } static [yield 'k3'] = 5; get [(log.push('k4'), 'd')]() { return 'D'; } }
  const c = new C();
  log.push(c.a(), c.b(), C.s, c.d, Object.getPrototypeOf(C) === Base, C.name);
  const D = class { [yield 'e']() { return C; } };
  log.push(new D().m() === C);
  const sup = { m() { return 'sup'; } };
  const o = { __proto__: sup, *h() { return super[yield 'sk']() + (super[yield 'sk2'] = 3); } };
  const ih = o.h(); ih.next(); ih.next('m'); log.push(ih.next('q').value, o.q);
}
class Base {}
console.log(drive(g(), [undefined, Base, 'b', 's', 'm'])); console.log(log.join(' '));
}
{
const log = [];
function iterable(vals) {
  return { [Symbol.iterator]() { let i = 0; log.push('open'); return {
    next() { log.push('next' + i); return i < vals.length ? { value: vals[i++], done: false } : { done: true, value: 'x' }; },
    return() { log.push('return'); return {}; } }; } };
}
function* g() {
  let a, b, c, o = {};
  [a = yield 'd1', b, ...c] = iterable([undefined, 2, 3, 4]);
  log.push(a, b, c.join('+'));
  ({ p: o.q = yield 'd2', [yield 'k']: a, ...c } = { p: undefined, kk: 5, r: 6, s: 7 });
  log.push(o.q, a, JSON.stringify(c));
  var [v1 = yield 'v', { w = yield 'w' } = {}] = [];
  log.push(v1, w);
  let [l1, [l2 = yield 'l2'], ...lr] = [1, [], 3];
  const { c1 = function () {}, c2 = yield 'c2' } = {};
  log.push(l1, l2, lr.join(), c1.name, c2);
  for ([a = yield 'f'] of [[], [9]]) log.push('fo' + a);
  for (let [x = yield 'fl'] of [[], [8]]) log.push('fl' + x);
  for (const { k = yield 'fk' } in { z: 1 }) log.push('fk' + k);
  [a = yield 'never'] = iterable([1]);
  [a = yield 'last'] = iterable([]);
  log.push('end');
}
console.log(drive(g(), [undefined, 1, 'X', 'kk', 'V', 'W', 'L2', 'C2', 'F', 'FL', 'FK', 'Z'])); console.log(log.join(' '));
// return while suspended inside a pattern: the iterator is closed
log.length = 0;
function* h() { [a = yield 1, b] = iterable([undefined, 2]); var a, b; }
const ih = h(); ih.next(); console.log(JSON.stringify(ih.return(5)), log.join(' '));
log.length = 0;
const ih2 = h(); ih2.next(); try { ih2.throw(new Error('boom')); } catch (e) { console.log(e.message, log.join(' ')); }
// the return method throwing when returning
function* h3() { [ a = yield ] = { [Symbol.iterator]() { return { next() { return { value: undefined, done: false }; }, return() { throw new Error('ret'); } }; } }; }
const i3 = h3(); i3.next(); try { i3.return(); } catch (e) { console.log('caught', e.message); }
function* h4() { [ {} = yield ] = { [Symbol.iterator]() { return { next() { return { value: undefined, done: false }; }, return() { return null; } }; } }; }
const i4 = h4(); i4.next(); try { i4.return(); } catch (e) { console.log('caught', e.constructor.name); }
function* h5() { ({ x = yield } = null); }
try { h5().next(); } catch (e) { console.log(e.constructor.name); }
}
{
const log = [];
const f = (s, v) => (log.push(s), v);
function* g() {
  const b = { c: [22, 33] };
  log.push(b?.c[yield 'a']);
  log.push(undefined?.arr[yield 'never']);
  log.push(f('base', null)?.x.y(yield 'never2'));
  log.push({ d(v) { return [this === this, v]; } }?.d(yield 'b')[1]);
  const o = { p: { q(v) { return v * 2; } } };
  log.push(o?.p.q(yield 'c'));
  log.push((yield 'd')?.e.f);
  log.push(null?.e[yield 'never3'].f);
  let nn = null;
  log.push(nn?.a?.[yield 'never4']);
  log.push(typeof o?.p?.[yield "e"]);
}
console.log(drive(g(), [undefined, 1, 44, 21, { e: { f: 'F' } }, 'q'])); console.log(log.join(' '));
}
{
  // return and throw into a suspended while test, switch discriminant and patterns
  const log = [];
  const closer = (name, value) => ({ [Symbol.iterator]() { return { next() { return { value, done: false }; }, return() { log.push('close ' + name); return {}; } }; } });
  function* loops() {
    try { let i = 0; while (yield 'test') { i += 1; log.push('body' + i); } } finally { log.push('fin1'); }
  }
  let it = loops(); it.next(); it.next(true); log.push(JSON.stringify(it.return('R')));
  it = loops(); it.next(); it.next(true); try { it.throw(new Error('T')); } catch (e) { log.push('threw ' + e.message); }
  function* disc() { try { switch (yield 'disc') { case 0: log.push('zero'); } } finally { log.push('fin2'); } }
  it = disc(); it.next(); log.push(JSON.stringify(it.return(7)));
  it = disc(); it.next(); log.push(JSON.stringify(it.next(0)));
  function* nested() { let a, b; [[a = yield 'inner'], b] = closer('outer', closer('inner')); }
  it = nested(); it.next(); it.return(); 
  function* objs() { const { [yield 'key']: k = yield 'dflt', ...rest } = { a: 1, b: undefined, c: 3 }; return [k, JSON.stringify(rest)].join(); }
  it = objs(); it.next(); it.next('b'); log.push(it.next('D').value);
  function* whileTest() { let n = 0; while ((yield n) < 3) { n++; if (n === 2) continue; log.push('n' + n); } return n; }
  log.push(drive(whileTest(), [undefined, 1, 2, 3]));
  console.log(log.join(' | '));
}
{
  // The same positions with await in an async function.
  const log = [];
  const p = (v) => Promise.resolve(v);
  async function f() {
    let i = 0;
    while (await p(i < 3)) i++;
    switch (await p(2)) { case 1: log.push('one'); break; case 2: log.push('two'); }
    for (const v of await p([4, 5])) log.push('v' + v);
    const [x = await p('X'), { y = await p('Y') } = {}] = [];
    class C { [await p('m')]() { return 'M'; } }
    const o = { q: [1, 2] };
    log.push(i, x, y, new C().m(), o?.q[await p(1)]);
    try { await Promise.reject(new Error('E')); } catch ({ message = await p('never') }) { log.push(message); }
    return log.join();
  }
  f().then(v => console.log(v), e => console.log('err', e.message));
}
{
  // An optional method call with a yield in its arguments reads the method once.
  const log = [];
  const o = { get m() { log.push('get'); return function (...v) { return [this === o, ...v].join(); }; } };
  function* g() { log.push(o.m?.(yield 1)); log.push(o.n?.(yield 'never')); log.push(o['m']?.(yield 2, ...[yield 3]).length); }
  console.log(drive(g(), [0, 'a', 'b', 'c']), log.join(' '));
}
