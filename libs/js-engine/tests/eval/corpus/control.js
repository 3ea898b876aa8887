// Bindings, control flow, equality and exceptions.
let a = 1;
{ let a = 2; console.log(a); }
console.log(a);
const c = 'const';
try { c = 1; } catch (e) { console.log('caught const'); }
try { later; } catch (e) { console.log('caught tdz'); }
let later = 3;
console.log(NaN == NaN, null == undefined, null == 0, '1' == 1, true == 1, '' == 0, 0 === -0);
var out = '';
outer: for (var i = 0; i < 4; i++) {
  for (var j = 0; j < 4; j++) {
    if (j === 2) continue outer;
    if (i === 3) break outer;
    out += i + '' + j + ' ';
  }
}
console.log(out);
var r = '';
switch (3) { case 1: r += 'a'; case 3: r += 'b'; case 4: r += 'c'; break; default: r += 'd'; }
console.log(r);
var n = 0;
do { n++; } while (n < 7);
console.log(n);
try { throw 'thrown'; } catch (e) { console.log(e); } finally { console.log('finally'); }
console.log(0 || 'or', 1 && 'and', null ?? 'nullish', 0 ?? 'zero');
var o = {p: 1, q: 'two'};
o.r = o.p + 1;
delete o.p;
console.log(o.p, o.q, o.r, 'q' in o, 'p' in o);
