// Destructuring: defaults, holes, rest, nesting, assignment targets and
// the iterator a pattern drives.
let [a, , c = 9, ...rest] = [1, 2, undefined, 4, 5];
console.log(a, c, rest.length, rest[0], rest[1]);
let [x = 1, y = 2] = [null];
console.log(x, y);
var calls = 0;
function d() { calls++; return 5; }
let [p = d()] = [undefined];
let [q = d()] = [0];
console.log(p, q, calls);
const { e, b: { f = 3 } = {}, ...others } = { e: 1, g: 4, h: 5 };
console.log(e, f, others.g, others.h, 'e' in others);
let { fn = function () {}, arrow = () => 1 } = {};
console.log(fn.name, arrow.name);
let [[n1, n2], { m }] = [[1, 2], { m: 3 }];
console.log(n1 + n2 + m);
let { length } = 'abc';
const { ...chars } = 'ab';
console.log(length, chars[0], chars[1]);
try { let { z } = null; } catch (err) { console.log(err.name); }
try { let [z] = {}; } catch (err) { console.log(err.name); }
var s1, s2;
[s1, s2] = [1, 2];
[s1, s2] = [s2, s1];
console.log(s1, s2);
var o = {};
({ x: o.x, y: o['y'] = 'dy', ...o.rest } = { x: 1, z: 2 });
console.log(o.x, o.y, o.rest.z);
var h, t;
[h, ...t] = 'x\u{1F600}y';
console.log(h, t.length);
var holes = [, 'hole'];
let [u, w] = holes;
console.log(u, w);
try { throw { code: 7, info: [8] }; } catch ({ code, info: [i] }) { console.log(code, i); }
let { [Symbol.iterator]: sv, ...sr } = { [Symbol.iterator]: 1, t: 2 };
console.log(sv, sr.t);
var order = [];
var src = { get a() { order.push('a'); return 1; }, get b() { order.push('b'); return 2; } };
let { b: bb, ...ra } = src;
console.log(order.join(), ra.a);
var steps = 0;
var once = { [Symbol.iterator]() { return this; }, next() { steps++; return { done: true }; } };
var [first, ...more] = once;
console.log(steps, first, more.length);
function gen(log) {
  var i = 0;
  return {
    [Symbol.iterator]() { return this; },
    next() { log.push('n'); return { value: i++, done: i > 3 }; },
    return() { log.push('r'); return {}; },
  };
}
var log = [];
var [g1, g2] = gen(log);
console.log(log.join(''), g1, g2);
log = [];
var [...all] = gen(log);
console.log(log.join(''), all.length);
