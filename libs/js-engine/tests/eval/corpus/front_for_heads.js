// For heads whose first clause has no `in` operator: the object of a for-in
// may be an assignment, `in` inside brackets, parentheses, functions and a
// conditional's consequent belongs to the clause, and a parenthesised name
// is a target.
var out = [];
var a, b = { p: 1, q: 2 };
var keys = "";
for (var k in a = b) keys += k;
out.push(keys + " " + (a === b));
var x;
keys = "";
for ((x) in { r: 1, s: 2 }) keys += x;
out.push(keys);
var seen = "";
for (x of a = [3, 4]) seen += x;
out.push(seen + " " + a.length);
var o = { t: 1 };
var n = 0;
for (var c = ("t" in o) ? 1 : 0; c < 3; c++) n++;
out.push("" + n);
for (var d = true ? "t" in o : false, e = 0; e < 1; e++) out.push("" + d);
for (var f = function () { return "t" in o; }; ; ) { out.push("" + f()); break; }
for (var g = [("t" in o)], h = `${"t" in o}`; ; ) { out.push(g[0] + " " + h); break; }
var cnt = 0;
for (var i = 0, has = (x) => { return "t" in o; }; cnt < 2 && has(); i++) cnt++;
out.push("" + cnt);
var obj = { m: null };
keys = "";
for (obj.m in { u: 1, v: 2 }) keys += obj.m;
out.push(keys);
var target = {};
for ((target).w of ["last"]);
out.push(target.w);
console.log(out.join(" | "));
