// Loop bodies that declare with let and const: one plain name given a
// value is bound in place, every other shape (several declarators, no
// value, a pattern, a function or class that takes the name) the general
// way; each iteration's names are its own, dead until declared.
var out = [];
for (let i = 0; i < 3; i++) {
  let j = i * 2;
  const k = j + 1;
  let a = 1, b = j;
  let none;
  let [p, q] = [i, k];
  const { r = i * 10 } = {};
  let f = function () { return j; };
  let g = () => k;
  const C = class {};
  out.push([j, k, a + b, none, p, q, r, f.name, f(), g.name, g(), C.name].join(' '));
}
console.log(out.join(' | '));

// A name read in its own initializer is still dead.
for (let i = 0; i < 2; i++) {
  try {
    let t = t + 1;
    console.log('read', t);
  } catch (e) {
    console.log(i, e.constructor.name);
  }
}

// A const is written only by its declaration; closures keep each
// iteration's value.
var keep = [];
var n = 0;
while (n < 3) {
  const m = n * n;
  let h = () => m;
  keep.push(h);
  n++;
}
console.log(keep.map((h) => h()).join(','));
try {
  for (let i = 0; i < 1; i++) {
    const c = 1;
    c = 2;
  }
} catch (e) {
  console.log(e.constructor.name);
}

// The value's errors end the declaration before the name is bound.
var bad = { get v() { throw new Error('getter'); } };
for (let i = 0; i < 2; i++) {
  try {
    let w = bad.v;
    console.log('bound', w);
  } catch (e) {
    console.log(i, e.message);
  }
}
