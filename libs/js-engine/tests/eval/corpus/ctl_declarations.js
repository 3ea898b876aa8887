// Declaration instantiation: hoisting of var and function declarations,
// temporal dead zones, block functions and completion-free statements.
console.log(typeof early, typeof hoisted);
var early = 1;
function hoisted() { return 'hoisted'; }
console.log(hoisted());
{
  console.log(inBlock());
  function inBlock() { return 'block function'; }
}
try { later; } catch (e) { console.log(e.name); }
let later = 2;
function scope() {
  if (true) { var deep = 'var in if'; }
  for (var i = 0; i < 1; i++) { var inLoop = 'var in loop'; }
  try { var inTry = 'var in try'; } finally { var inFinally = 'var in finally'; }
  for (var k in { a: 1 });
  for (var v of [1]);
  switch (1) { case 1: var inCase = 'var in case'; }
  return [deep, inLoop, inTry, inFinally, k, v, inCase].join();
}
console.log(scope());
try { new C(); } catch (e) { console.log(e.name); }
class C {}
console.log(typeof C);
var fns = [];
for (let i = 0; i < 3; i++) fns.push(() => i);
console.log(fns.map(f => f()).join());
fns = [];
for (let i = 0, first = () => i; i < 2; i++) fns.push(first, () => i);
console.log(fns.map(f => f()).join());
fns = [];
for (let i = 0; i < 3; fns.push(() => i), i++);
console.log(fns.map(f => f()).join());
