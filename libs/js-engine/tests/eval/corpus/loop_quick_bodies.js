// Loop bodies of operators, assignments and updates of names and let or
// const declarations of one name each: the declarations are bound at the
// entry their block's record holds for them, and every iteration's names
// start out dead again.
let total = 0;
for (let i = 0; i < 5; i++) {
  let j = i * 2;
  const k = j + i;
  total += j + k;
}
console.log('sum', total);

// A name read before its declaration is dead: the loop ends in its first
// iteration, having run the statements before the read.
let seen = 0;
try {
  for (let i = 0; i < 3; i++) {
    seen = seen + 1;
    seen += later;
    let later = i;
  }
} catch (e) {
  console.log('dead', seen, e.constructor.name);
}

// An initializer that reads its own name finds it dead.
let tries = 0;
while (tries < 2) {
  tries++;
  try {
    for (let i = 0; i < 1; i++) {
      let own = own + 1;
      total = own;
    }
  } catch (e) {
    console.log('own', tries, e.constructor.name);
  }
}

// A const of such a body is written only by its declaration.
try {
  for (let i = 0; i < 2; i++) {
    const fixed = i;
    total += fixed;
    fixed = 3;
  }
} catch (e) {
  console.log('const', e.constructor.name, total);
}

// Names of an outer block and of the script shadowed by the body's own.
let shade = 'script';
{
  let inner = 10;
  for (let i = 0; i < 2; i++) {
    let shade = inner + i;
    let inner2 = shade * 2;
    total = total + inner2;
  }
}
console.log('shade', shade, total);

// The same body inside a with statement, whose object has the names too.
var box = { w: 100, v: 1 };
with (box) {
  for (let i = 0; i < 2; i++) {
    let w = i;
    let v = w + 1;
    total += w + v;
  }
}
console.log('with', box.w, box.v, total);

// A while loop, and an operand that calls back: each run of the body gets
// new names.
var calls = 0;
var counter = { valueOf() { calls++; return 1; } };
var n = 0;
while (n < 3) {
  let step = n + counter;
  n = n + step;
}
console.log('while', n, calls);

// Nested loops whose bodies both declare.
var grid = 0;
for (let r = 0; r < 3; r++) {
  let row = r * 10;
  for (let c = 0; c < 3; c++) {
    let cell = row + c;
    grid += cell;
  }
  grid = grid + row;
}
console.log('grid', grid);

// The loop's completion value is its last statement's.
console.log('done', total, n);
