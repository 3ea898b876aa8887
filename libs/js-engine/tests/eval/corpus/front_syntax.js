// Forms the parser accepts as ECMA-262 does: labels named by contextual
// words, for-in objects after a comma, duplicate var forms.
var out = [];
of: for (var i = 0; i < 3; i++) {
  get: for (var j = 0; j < 3; j++) {
    if (j === 1) continue of;
    if (i === 2) break of;
    out.push(i + ":" + j);
  }
}
var o = { a: 1, b: 2 };
var keys = "";
for (var k in 0, o) keys += k;
out.push(keys);
var x = 1; var x = 2; out.push(("" + x));
function f() { return 1; } function f() { return 2; }
out.push(("" + f()));
try { throw 3; } catch (e) { var e = 4; out.push(("" + e)); }
let: { out.push("let label"); break let; }
console.log(out.join(" "));
