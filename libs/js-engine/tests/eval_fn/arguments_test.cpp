// Script tables for the arguments object: sloppy functions with plain
// parameters alias indices to their parameters until an index is deleted;
// strict functions and functions with defaults, rest or patterns do not.
#include "../script_table.hpp"

namespace js::test {
namespace {

TEST(EvalArguments, MappedIndicesAliasParameters) {
  check_scripts({
      {"function f(a) { a = 2; return arguments[0]; } f(1)", "2"},
      {"function f(a) { arguments[0] = 3; return a; } f(1)", "3"},
      {"function f(a, b) { b = 'y'; arguments[0] = 'x'; return a + b + arguments[1]; } f(1, 2)", "xyy"},
      {"function f(a) { arguments[0]++; a += 10; arguments[0] *= 2; return arguments[0] + ',' + a; } f(1)",
       "24,24"},
      // assigned before the object is first read
      {"function f(a) { a = 5; var g = arguments; a = 6; return g[0]; } f(1)", "6"},
      // a var of the same name is the same binding; a function declaration replaces it
      {"function f(a) { var a; return arguments[0]; } f(1)", "1"},
      {"function f(a) { function a() {} return typeof arguments[0]; } f(1)", "function"},
      // arrows see the enclosing function's object
      {"function f(a) { const g = () => arguments[0]; a = 12; return g(); } f(1)", "12"},
      // iteration and natives read the live values
      {"function f(a, b) { a = 'x'; return [...arguments].join() + ' ' + Array.prototype.slice.call(arguments).join(); } "
       "f(1, 2)",
       "x,2 x,2"},
      {"function f(a, b) { a = 1; let s = ''; for (const k in arguments) s += k + '=' + arguments[k] + ';'; return s; } "
       "f(5, 6)",
       "0=1;1=6;"},
  });
}

TEST(EvalArguments, OnlyPassedAndDistinctParametersAreMapped) {
  check_scripts({
      // a parameter without an argument has no index
      {"function f(a, b) { b = 4; return arguments.length + ',' + arguments[1]; } f(1)", "1,undefined"},
      {"function f(a, b) { arguments[1] = 4; return String(b); } f(1)", "undefined"},
      // an argument without a parameter is a plain index
      {"function f(a) { arguments[1] = 8; return arguments[1] + ',' + arguments.length; } f(1)", "8,1"},
      // duplicated names: the last one is mapped, only when it has an argument
      {"function f(a, a) { a = 8; return arguments[0] + ',' + arguments[1]; } f(1, 2)", "1,8"},
      {"function f(a, a) { a = 8; return arguments[0] + ',' + a; } f(1)", "1,8"},
      // the length is an ordinary property
      {"function f(a) { arguments.length = 0; a = 2; return arguments[0] + ',' + arguments.length; } f(1)", "2,0"},
  });
}

TEST(EvalArguments, DeletingAnIndexEndsItsAlias) {
  check_scripts({
      {"function f(a) { delete arguments[0]; arguments[0] = 9; a = 4; return a + ',' + arguments[0]; } f(1)", "4,9"},
      {"function f(a) { delete arguments[0]; return (0 in arguments) + ',' + a; } f(1)", "false,1"},
      {"function f(a) { const p = new Proxy(arguments, {}); delete p[0]; a = 6; return String(arguments[0]); } f(1)",
       "undefined"},
  });
}

TEST(EvalArguments, WritesThroughOtherReceivers) {
  check_scripts({
      // a proxy's default set defines the index on the object: the alias follows
      {"function f(a) { const p = new Proxy(arguments, {}); p[0] = 5; return a + ',' + arguments[0]; } f(1)", "5,5"},
      // read through the prototype chain: the alias; a write on the child stays there
      {"function f(a) { const c = { __proto__: arguments }; a = 3; return c[0]; } f(1)", "3"},
      {"function f(a) { const c = { __proto__: arguments }; c[0] = 4; return a + ',' + c[0] + ',' + arguments[0]; } f(1)",
       "1,4,1"},
  });
}

TEST(EvalArguments, UnmappedObjects) {
  check_scripts({
      {"function f(a) { 'use strict'; a = 2; arguments[0] = 5; return a + ',' + arguments[0]; } f(1)", "2,5"},
      {"'use strict'; function f(a) { a = 2; return arguments[0]; } f(1)", "1"},
      {"function f(a = 0) { a = 2; arguments[0] = 5; return a + ',' + arguments[0]; } f(1)", "2,5"},
      {"function f(a, ...r) { a = 2; return arguments[0] + ',' + r.length; } f(1, 2)", "1,1"},
      {"function f({ x }, b) { b = 7; return arguments[1]; } f({ x: 1 }, 2)", "2"},
      {"class C { m(a) { a = 2; return arguments[0]; } } new C().m(1)", "1"},
      {"function f(arguments) { return typeof arguments; } f(3)", "number"},
  });
}

TEST(EvalArguments, TheObjectOutlivesItsCall) {
  check_scripts({
      {"function f(a) { return arguments; } function g(b) { const t = b + 1; return t; } "
       "const k = f(1); g(2); k[0] = 7; k[0] + ',' + k.length",
       "7,1"},
      {"function f(a) { a = 5; return arguments; } const k = f(1); k[0] + ',' + k.length", "5,1"},
      {"function f(a) { return arguments; } const k = f(1); delete k[0]; k[0] = 2; k[0]", "2"},
      {"function f(a) { const g = arguments; return function () { a = 11; return g[0]; }; } f(1)()", "11"},
      {"function f(a) { return [arguments, () => a]; } const [x, get] = f(1); x[0] = 'set'; get()", "set"},
  });
}

}  // namespace
}  // namespace js::test
