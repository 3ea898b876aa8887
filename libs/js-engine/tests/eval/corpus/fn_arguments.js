// Mapped and unmapped arguments objects.
function assignParam(a) { a = 2; return arguments[0]; }
function assignIndex(a) { arguments[0] = 3; return a; }
function deleteEndsAlias(a) { delete arguments[0]; arguments[0] = 9; a = 4; return a + "," + arguments[0]; }
function strictUnmapped(a) { "use strict"; a = 2; arguments[0] = 5; return a + "," + arguments[0]; }
function defaultUnmapped(a = 0) { a = 2; arguments[0] = 5; return a + "," + arguments[0]; }
function restUnmapped(a, ...r) { a = 2; return arguments[0] + "," + r.length; }
function patternUnmapped({ x }, b) { b = 7; return arguments[1]; }
function missingArgument(a, b) { b = 4; return arguments.length + "," + arguments[1]; }
function extraArgument(a) { arguments[1] = 8; return arguments[1] + "," + arguments.length; }
function duplicateNames(a, a) { a = 8; return arguments[0] + "," + arguments[1]; }
function duplicateShort(a, a) { a = 8; return arguments[0] + "," + a; }
function readers(a, b) {
  a = "x";
  return [...arguments].join() + " " + Array.prototype.slice.call(arguments).join();
}
function innerArguments(a) { return function () { return arguments[0]; }; }
function escapes(a) { var g = arguments; return function () { a = 11; return g[0]; }; }
function keepsObject(a) { return arguments; }
function other(b) { var t = b + 1; return t; }
function varRedeclared(a) { var a; return arguments[0]; }
function functionDeclared(a) { function a() {} return typeof arguments[0]; }
function updates(a) { arguments[0]++; a += 10; arguments[0] *= 2; return arguments[0] + "," + a; }
function inOperator(a) { delete arguments[0]; return (0 in arguments) + "," + a; }
function forIn(a, b) { a = 1; var s = ""; for (var k in arguments) s += k + "=" + arguments[k] + ";"; return s; }
function throughProxy(a) { var p = new Proxy(arguments, {}); p[0] = 5; return a + "," + arguments[0]; }
function deleteThroughProxy(a) { var p = new Proxy(arguments, {}); delete p[0]; a = 6; return String(arguments[0]); }
function inherited(a) { var child = { __proto__: arguments }; a = 3; return child[0]; }
function setOnChild(a) { var child = { __proto__: arguments }; child[0] = 4; return a + "," + child[0] + "," + arguments[0]; }
function arrowSees(a) { var f = () => arguments[0]; a = 12; return f(); }
function shadowedByParam(arguments) { return typeof arguments; }
function lengthChanged(a) { arguments.length = 0; a = 2; return arguments[0] + "," + arguments.length; }

console.log(assignParam(1), assignIndex(1), deleteEndsAlias(1));
console.log(strictUnmapped(1), defaultUnmapped(1), restUnmapped(1, 2), patternUnmapped({ x: 1 }, 2));
console.log(missingArgument(1), missingArgument(1, 2), extraArgument(1));
console.log(duplicateNames(1, 2), duplicateShort(1));
console.log(readers(1, 2));
console.log(innerArguments(1)(5), escapes(1)());
var kept = keepsObject(1);
other(2);
kept[0] = 7;
console.log(kept[0], kept.length);
console.log(varRedeclared(1), functionDeclared(1), updates(1), inOperator(1));
console.log(forIn(5, 6), throughProxy(1), deleteThroughProxy(1));
console.log(inherited(1), setOnChild(1), arrowSees(1), shadowedByParam(3), lengthChanged(1));
