// Script tables for object literals, array literals, tagged templates and
// the constructors the construction dispatcher builds itself.
#include "../script_table.hpp"

namespace js::test {
namespace {

// Duplicate keys resolve to the last definition, even when a data property and an accessor replace
// each other. A plain __proto__ key sets the prototype only for an object or null, so the 5 is
// ignored, while the computed ['__proto__'] makes an own property. Numeric keys are normalised
// first: 1.50 becomes '1.5' and 0x10 becomes '16'. Spreading runs a getter and copies its result,
// and null, undefined, 5 and true add nothing.
TEST(EvalLiterals, ObjectLiterals) {
  check_scripts({
      {"({ a: 1, a: 2 }).a", "2"},
      {"({ get a() { return 1; }, a: 2 }).a", "2"},
      {"({ a: 1, get a() { return 2; } }).a", "2"},
      {"const o = { get a() { return this.v; }, set a(x) { this.v = x * 2; } }; o.a = 4; o.a", "8"},
      {"({ __proto__: null }) instanceof Object", "false"},
      {"const p = {}; ({ __proto__: p }) instanceof Object", "true"},
      {"({ __proto__: 5 }) instanceof Object", "true"},
      {"const o = { ['__proto__']: 5 }; o.__proto__", "5"},
      {"({ 1.50: 'x' })['1.5'] + ({ 0x10: 'y' })[16]", "xy"},
      {"({ [Symbol.iterator]: 1 })[Symbol.iterator]", "1"},
      {"({ f: function () {} }).f.name + ({ C: class {} }).C.name + ({ a: () => 1 }).a.name", "fCa"},
      {"({ [Symbol.iterator]: function () {} })[Symbol.iterator].name", "[Symbol.iterator]"},
      {"const o = { get x() { return 1; } }; const d = { ...o }; d.x", "1"},
      {"const o = { ...'ab' }; o[0] + o[1]", "ab"},
      {"const o = { ...null, ...undefined, ...5, ...true }; ({ ...o }).x === undefined", "true"},
      {"const f = function () {}; f.x = 1; ({ ...f }).x", "1"},
      {"const o = { ...{ [Symbol.iterator]: 1 } }; o[Symbol.iterator]", "1"},
      {"const b = { m() { return 'b'; } }; const o = { __proto__: b, m() { return super.m() + 'o'; } }; o.m()", "bo"},
      {"const o = { m() { return super.x; } }; o.m()", "undefined"},
      {"({ m() {} }).m.name + ':' + ({ get g() { return 0; } }).g", "m:0"},
  });
}

// A hole counts towards the length but creates no property, so [1, , 3] has length 3 and no index
// 1. The comma in [, ] ends one hole and does not start a second. Spread takes what the iterator
// yields: f(...[1, 2, 3], ...'ab') passes 3 + 2 = 5 arguments, and 5 itself is not iterable.
TEST(EvalLiterals, ArrayLiterals) {
  check_scripts({
      {"[1, , 3].length", "3"},
      {"1 in [1, , 3]", "false"},
      {"[, ].length", "1"},
      {"[...'ab', ...[1, 2]].join()", "a,b,1,2"},
      {"[...[], ...[]].length", "0"},
      {"try { [...5]; } catch (e) { e.name }", "TypeError"},
      {"function f() { return [...arguments].join(); } f(1, 2)", "1,2"},
      {"const a = [1, 2]; const b = [0, ...a, 3]; b.join()", "0,1,2,3"},
      {"Math.max === undefined || [...[3, 1, 2]].length === 3", "true"},
      {"function f(...r) { return r.length; } f(...[1, 2, 3], ...'ab')", "5"},
  });
}

TEST(EvalLiterals, TaggedTemplates) {
  check_scripts({
      {"function t(s, ...v) { return s.length + ':' + v.length; } t`a${1}b`", "2:1"},
      {"function t(s) { return s.raw[0] + '|' + s[0]; } t`a\\nb`", "a\\nb|a\nb"},
      {"function t(s) { return s[0] === undefined; } t`\\unicode`", "true"},
      {"function t(s) { return s; } const f = () => t`x`; f() === f()", "true"},
      {"function t(s) { return s; } t`x` === t`x`", "false"},
      {"'use strict'; function t(s) { return s; } const s = t`x`; try { s[0] = 'y'; } catch (e) { e.name }",
       "TypeError"},
      {"'use strict'; function t(s) { return s; } const s = t`x`; try { s.raw[0] = 'y'; } catch (e) { e.name }",
       "TypeError"},
      {"function t(s) { return s; } ({ ...t`x` }).raw", "undefined"},
      {"let order = ''; function t() { return order; } t`${order += 'a'}${order += 'b'}`", "ab"},
      {"const o = { k: 1, t() { return this.k; } }; o.t`x`", "1"},
      {"let u; u`x`", "Uncaught TypeError: tagged template tag is not a function (got undefined)"},
  });
}

// One numeric argument to Array is a length without elements, but '3' is an element, giving length
// 1. The cause of 0 must survive although it is falsy. `new O(1)` must build an O and not a Number
// wrapper, because the class being constructed is not Object itself.
TEST(EvalLiterals, BuiltinConstructors) {
  check_scripts({
      {"typeof new Number(5) + typeof new String('s') + typeof new Boolean(false)", "objectobjectobject"},
      {"new Boolean(false) ? 'truthy' : 'falsy'", "truthy"},
      {"new String('abc').length", "3"},
      {"new Symbol()", "Uncaught TypeError: Symbol is not a constructor"},
      {"typeof new Object(1) + ':' + (new Object() instanceof Object)", "object:true"},
      {"const o = {}; new Object(o) === o", "true"},
      {"new Array(3).length + ':' + (0 in new Array(3)) + ':' + new Array(1, 2).join()", "3:false:1,2"},
      {"new Array(-1)", "Uncaught RangeError: Invalid array length"},
      {"new Array('3').length", "1"},
      {"const e = new Error('m', { cause: 0 }); e.message + ':' + e.cause", "m:0"},
      {"'message' in new Error() ? 'inherited' : 'none'", "inherited"},
      {"new TypeError(12).message + new RangeError('r').name", "12RangeError"},
      {"class E extends Error {} const e = new E('x'); e.message + ':' + (e instanceof E) + ':' + (e instanceof Error)",
       "x:true:true"},
      {"class A extends Array {} const a = new A(); a.push(1, 2); a.length + ':' + (a instanceof A)", "2:true"},
      {"class O extends Object {} new O(1) instanceof O", "true"},
  });
}

}  // namespace
}  // namespace js::test
