// Function bodies whose top-level if statements return: a branch taken or
// not, else branches, else-if chains, a bare `return;`, a block or a nested
// if as the branch, a branch that only runs an expression, a labelled if,
// and what the test or the returned expression throws.
function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
function sign(x) { if (x > 0) return "+"; else if (x < 0) return "-"; else return "0"; }
function bare(x) { var r = 1; if (x) return; r = 2; return r; }
function blocky(x) { if (x) { var y = x * 2; if (y > 4) return y; } return -1; }
function nested(a, b) { if (a) if (b) return "ab"; else return "a"; return "none"; }
var seen = [];
function effects(x) { if (x) seen.push(x); else seen.push("no"); if (x > 1) { seen.push("big"); } return seen.length; }
function labelled(x) { out: if (x) { if (x > 1) break out; return "small"; } return "after"; }
function noReturn(x) { if (x) x = x + 1; }
console.log(fib(20), sign(3), sign(-2), sign(0), bare(true), bare(false));
console.log(blocky(3), blocky(1), blocky(0), nested(1, 1), nested(1, 0), nested(0, 1));
console.log(effects(0), effects(1), effects(2), seen.join());
console.log(labelled(1), labelled(2), labelled(0), noReturn(1), typeof noReturn(0));
function throwsInTest(o) { if (o.missing.deeper) return 1; return 2; }
function throwsInReturn(o) { if (o) return o.missing.deeper; return 0; }
for (const f of [() => throwsInTest({}), () => throwsInReturn({}), () => throwsInReturn(null)]) {
  try { console.log(f()); } catch (e) { console.log(e.constructor.name); }
}
function emptyish(x) { if (x) return [, 1][0]; return undefined; }
console.log(emptyish(1), emptyish(0));
function depth(n) { if (n === 0) return 0; return 1 + depth(n - 1); }
console.log(depth(300));
function tooDeep(n) { if (n < 0) return 0; return 1 + tooDeep(n + 1); }
try { tooDeep(0); } catch (e) { console.log(e.constructor.name); }
