// switch: fall-through, default anywhere, strict matching, clause scope.
function f(x) { console.log('test ' + x); return x; }
switch (1) {
  case f(0): console.log('zero');
  case f(1): console.log('one');
  case f(2): console.log('two');
}
switch (3) { default: console.log('default'); case 4: console.log('four'); }
switch (4) {
  case 1: console.log('one');
  default: console.log('default');
  case 4: console.log('four'); break;
  case 5: console.log('five');
}
switch ('1') { case 1: console.log('loose'); break; default: console.log('strict'); }
switch (2) {
  case 1: let a = 'one';
  case 2: try { a; } catch (e) { console.log(e.name); }
}
switch (1) { case 1: function g() { return 'hoisted in clause'; } console.log(g()); }
var log = [];
for (var i = 0; i < 4; i++) {
  switch (i) { case 0: continue; case 1: log.push('one'); break; default: log.push('d' + i); }
  log.push('after' + i);
}
console.log(log.join());
