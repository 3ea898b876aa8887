// Declarators inside functions store to, or initialise, the binding their
// name reaches there: a function's own vars from closures and loops, vars
// in deep blocks, a catch parameter a var repeats, a function expression's
// own name, mapped and unmapped arguments, `with` objects that catch a
// var's store, destructuring, the dead zone of `let` and `const`, and
// top-level `let` and `const` read and written again and again.
function show(label, f) {
  try {
    console.log(label, JSON.stringify(f()));
  } catch (e) {
    console.log(label, 'threw', e.constructor.name, e.message);
  }
}

function counter() { var c = 0; return function () { c = c + 1; return c; }; }
show('closures', function () {
  var t = 0;
  for (var i = 0; i < 200; i++) { var f = counter(); f(); t += f(); }
  return t;
});

show('deep blocks', function () {
  var s = 0;
  { let a = 1; { let b = 2; { let c = 3; { let d = 4; { let e = 5;
    for (var i = 0; i < 4; i++) { var s = s + a + b + c + d + e + i; }
  } } } } }
  return s;
});

show('catch parameter', function () {
  var seen = [];
  try { throw 1; } catch (e) { var e = 2; seen.push(e); }
  try { throw [3]; } catch ([e2]) { seen.push(typeof e2); }
  return [seen, e];
});

show('function name', function () {
  var a = function nm() { var nm = 3; return nm; };
  var b = function nm2() { nm2 = 4; return typeof nm2; };
  var c = function nm3() { 'use strict'; try { nm3 = 4; } catch (e) { return e.constructor.name; } };
  return [a(), b(), c()];
});

show('arguments', function () {
  function own(a) { var arguments = 7; return arguments + a; }
  function mapped(a) { var a = 5; return [arguments[0], a]; }
  function unmapped(a) { 'use strict'; var a = 5; return [arguments[0], a]; }
  function defaults(a = 0) { var a = 5; return [arguments[0], a]; }
  return [own(1), mapped(1), unmapped(1), defaults(1)];
});

show('with', function () {
  function w(o) { var x = 1; with (o) { var x = 2; let y = x + 1; var z = y; } return [x, o.x, z]; }
  return [w({x: 0}), w({})];
});

show('destructuring', function () {
  function ds(o) {
    var {a, b: [c, d = 4]} = o;
    let [p, ...rest] = [a, c, d];
    const {u = p} = {};
    for (var i = 0; i < 3; i++) { var [m, n] = [i, i * 2]; let {q} = {q: m + n}; p += q; }
    return [a, c, d, p, rest.length, u, m, n];
  }
  return [ds({a: 1, b: [2]}), ds({a: 2, b: [3, 5]})];
});

show('dead zone', function () {
  const g = () => x;
  var m;
  try { g(); } catch (e) { m = e.constructor.name; }
  let x = 5;
  function inner() { try { return y; } catch (e) { return e.constructor.name; } }
  var before = inner();
  const y = 6;
  return [m, g(), before, inner()];
});

show('loops and switch', function () {
  function sw(n) { switch (n) { case 1: let a = 10; var b = a; break; default: const c = 20; var b = c; } return b; }
  var fs = [];
  for (let i = 0; i < 3; i++) { let j = i; var last = j; fs.push(() => j + last); }
  var r = 0;
  for (let i = 0; i < 5; i++) { const q = i * 2; let m; m = q; r += m; }
  return [sw(1), sw(2), fs.map(f => f()), r];
});

show('generator', function () {
  function* gen() { var x = 1; yield x; let y = x + 1; yield y; var [z] = [y + 1]; yield z; }
  return [...gen()];
});

show('shadowing', function () {
  var v = 'outer';
  function f() { var v = 'inner'; { let v = 'block'; var w = v; } return [v, w]; }
  function g() { v = 'changed'; return v; }
  return [f(), g(), v];
});

// Top-level lexical names read and written from loops and functions.
let tl = 0;
const tk = 3;
for (let i = 0; i < 50; i++) { let j = i * 2; tl += j + tk; }
function bump() { tl++; return tl; }
show('top-level let', function () { return [tl, bump(), bump(), tl]; });
show('top-level const', function () {
  var out = [];
  for (var i = 0; i < 3; i++) { try { tk = i; } catch (e) { out.push(e.constructor.name); } }
  return [out, tk];
});
function lateRead() { return late; }
var lateSeen = [];
for (var li = 0; li < 2; li++) { try { lateRead(); } catch (e) { lateSeen.push(e.constructor.name); } }
let late = 'set';
show('top-level dead zone', function () { return [lateSeen, lateRead(), lateRead()]; });
class TopClass { constructor(v) { this.v = v; } }
show('top-level class', function () {
  var n = 0;
  for (var i = 0; i < 4; i++) n += new TopClass(i).v;
  return n;
});
