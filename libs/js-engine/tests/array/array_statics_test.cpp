// The Array constructor, Array.of, Array.from, Array.isArray and species
// creation through scripts.
#include "array_harness.hpp"

namespace js {
namespace {

using namespace array_test;

// One numeric argument is a length and must be a whole number from 0 to 1048576; a single string
// such as '3', or two arguments, become elements. Array(3) makes holes, so 0 in a is false
// although the length is 3. Calls with and without new agree.
TEST(ArrayConstructor, LengthsAndElements) {
  check({
      {"var a = Array(3); a.length + '|' + (0 in a) + (2 in a)", "3|falsefalse"},
      {"Array(3.5)", "Uncaught RangeError: Invalid array length"},
      {"Array(-1)", "Uncaught RangeError: Invalid array length"},
      {"Array(NaN)", "Uncaught RangeError: Invalid array length"},
      {"Array(Infinity)", "Uncaught RangeError: Invalid array length"},
      {"Array(1048577)", "Uncaught RangeError: Invalid array length"},
      {"Array(1048576).length", "1048576"},
      {"var a = Array('3'); a.length + '|' + a[0] + typeof a[0]", "1|3string"},
      {"Array(1, 2).join()", "1,2"},
      {"Array().length", "0"},
      {"var a = new Array(3); a.length + '|' + (1 in a)", "3|false"},
      {"new Array(-1)", "Uncaught RangeError: Invalid array length"},
      {"new Array(1, 2).join()", "1,2"},
      {"Array.length + Array.name", "1Array"},
      {"Array.prototype.constructor === Array", "true"},
      {"Array[Symbol.species] === Array", "true"},
      {"[].constructor === Array", "true"},
  });
}

// Each function adds its name and its length to one joined text, so the expected string follows
// the order of the list. Optional parameters do not count: flat has 0 and Array.from has 1,
// although it also takes a mapper and a this value.
TEST(ArrayConstructor, MethodLengthsAndNames) {
  check({
      {"var p = Array.prototype; [p.copyWithin, p.flat, p.flatMap, p.toSorted, p.toSpliced, p.with, p.toReversed,"
       " p.values, p.keys, p.entries, Array.from, Array.of, Array.isArray]"
       ".map(function (f) { return f.name + f.length; }).join()",
       "copyWithin2,flat0,flatMap1,toSorted1,toSpliced2,with2,toReversed0,values0,keys0,entries0,from1,of0,isArray1"},
  });
}

// Array.of(7) holds the element 7, where Array(7) would be seven holes. A receiver that is not a
// constructor, such as {} or the undefined this of a detached call, falls back to a plain Array.
// An element the result refuses is an error, not a silent skip.
TEST(ArrayStatics, Of) {
  check({
      {"Array.of(7).join() + '|' + Array.of(7).length", "7|1"},
      {"Array.of().length", "0"},
      {"var of = Array.of; of(1, 2).join()", "1,2"},
      {"Array.of.call({}, 1, 2).join()", "1,2"},
      // A constructor receiver gets the count, then the elements and length.
      {"function F(n) { this.count = n; } var r = Array.of.call(F, 1, 2);"
       "r.count + '|' + r[0] + r[1] + '|' + r.length + (r instanceof F)",
       "2|12|2true"},
      {"function F() { return freeze({}); } Array.of.call(F, 1)", "Uncaught TypeError: Cannot create property '0'"},
  });
}

// Missing indices are filled with undefined instead of staying holes, so 1 in r is true. Lengths
// are truncated and negative ones become 0. The mapper case works out as 1 * 10 + 0 + 100 = 110
// and 2 * 10 + 1 + 100 = 121, which shows both the index and the this value arriving.
TEST(ArrayStatics, FromArrayLikes) {
  check({
      {"var r = Array.from({length: 2, 0: 'x'}); r.length + r[0] + (1 in r) + r[1]", "2xtrueundefined"},
      {"Array.from({length: 3.7}).length", "3"},
      {"Array.from({length: -5}).length", "0"},
      {"Array.from({}).length", "0"},
      {"Array.from('ab').join('|')", "a|b"},
      {"Array.from({length: 2, 0: 1, 1: 2}, function (v, k) { return v * 10 + k + this.d; }, {d: 100}).join()",
       "110,121"},
      {"Array.from({length: 2000000})", "Uncaught RangeError: Invalid array length"},
      {"var from = Array.from; from({length: 2000000})", "Uncaught RangeError: Invalid array length"},
      {"Array.from(null)", "Uncaught TypeError: Cannot read properties of null (reading a Symbol key)"},
      {"Array.from([], null)", "Uncaught TypeError: Array.from mapfn is not a function"},
      {"Array.from([], {})", "Uncaught TypeError: Array.from mapfn is not a function"},
      {"function F(n) { this.n = n; } var r = Array.from.call(F, {length: 2, 0: 'a', 1: 'b'});"
       "r.n + r[0] + r[1] + r.length + (r instanceof F)",
       "2ab2true"},
  });
}

// The iterator is closed when the mapper or the write of an element fails, but not after it has
// run out or when next itself throws. A full run calls next four times, three for the values and
// one for done, hence "0,1,2|40" with nexts 4 and closed 0. A null Symbol.iterator means the
// source is read as an array-like.
TEST(ArrayStatics, FromIterables) {
  // An iterator over 0, 1, 2, ... that counts its `return` calls.
  const std::string counter =
      "var closed = 0; var nexts = 0;"
      "var it = {}; it[Symbol.iterator] = function () { var i = 0; return {"
      "  next: function () { nexts++; return {value: i, done: i++ >= 3}; },"
      "  return: function () { closed++; return {}; } }; };";
  // The c_str() pointers refer to temporaries that live until this whole call expression ends,
  // which covers the run of the table. Moving the cases into a named variable first would leave
  // those pointers dangling.
  check({
      {"Array.from([1, 2], function (v, k) { return v * 10 + k; }).join()", "10,21"},
      {"var a = [1, 2, 3]; var r = Array.from(a); r === a ? 'same' : r.join()", "1,2,3"},
      {(counter + "Array.from(it).join() + '|' + nexts + closed").c_str(), "0,1,2|40"},
      {(counter + "try { Array.from(it, function (v) { if (v == 1) throw 'boom'; return v; }); }"
                  "catch (e) { e + closed }").c_str(),
       "boom1"},
      {(counter + "function F() { return freeze({}); }"
                  "try { Array.from.call(F, it); } catch (e) { e.message + '|' + closed }").c_str(),
       "Cannot create property '0'|1"},
      // next throwing is not followed by a close.
      {"var closed = 0; var it = {}; it[Symbol.iterator] = function () { return {"
       "  next: function () { throw 'n'; }, return: function () { closed++; } }; };"
       "try { Array.from(it); } catch (e) { e + closed }",
       "n0"},
      {"var o = {}; o[Symbol.iterator] = 1; Array.from(o)",
       "Uncaught TypeError: the @@iterator property of the argument is not a function"},
      {"var o = {}; o[Symbol.iterator] = function () { return 1; }; Array.from(o)",
       "Uncaught TypeError: result of Symbol.iterator is not an object"},
      {"var o = {length: 1, 0: 'z'}; o[Symbol.iterator] = null; Array.from(o).join()", "z"},
      {"function F() { this.tag = 't'; } var r = Array.from.call(F, [7]); r.tag + r[0] + r.length", "t71"},
  });
}

// A proxy is judged by its target, through more than one layer if need be. A revoked proxy has no
// target left to ask, so the call throws instead of giving false.
TEST(ArrayStatics, IsArray) {
  check({
      {"Array.isArray(makeProxy([], {}))", "true"},
      {"Array.isArray(makeProxy(makeProxy([], {}), {}))", "true"},
      {"Array.isArray({length: 0})", "false"},
      {"Array.isArray(Array)", "false"},
      {"var p = makeProxy([], {}); revoke(p); Array.isArray(p)",
       "Uncaught TypeError: Cannot perform 'IsArray' on a proxy that has been revoked"},
  });
}

// The result is built by the Symbol.species of the receiver's constructor. map passes the length
// to it (3 here) and filter passes 0, as the count of matches is not known yet. A species of null
// or undefined means a plain Array, while a null constructor, a number or an arrow function is a
// TypeError. The frozen results show where a refusal appears: at the first element for map, and at
// the length write for an empty concat.
TEST(ArraySpecies, ConstructorsAndErrors) {
  check({
      // A constructor without Symbol.species gives a plain Array.
      {"var a = [1, 2]; a.constructor = function (n) { this.n = n; }; var r = a.slice(); r.n + '|' + Array.isArray(r)",
       "undefined|true"},
      {"var a = [1, 2, 3]; var c = {}; c[Symbol.species] = function (n) { this.n = n; }; a.constructor = c;"
       "var r = a.map(function (x) { return x * 2; }); r.n + '|' + r[0] + r[2] + '|' + Array.isArray(r)",
       "3|26|false"},
      {"var a = [1, 2]; var c = {}; c[Symbol.species] = function (n) { this.made = n; }; a.constructor = c;"
       "var r = a.filter(function () { return true; }); r.made + '|' + r[0] + r[1]",
       "0|12"},
      {"var a = [1]; var c = {}; c[Symbol.species] = null; a.constructor = c; Array.isArray(a.slice())", "true"},
      {"var a = [1]; var c = {}; c[Symbol.species] = undefined; a.constructor = c; Array.isArray(a.slice())", "true"},
      {"var a = [1]; a.constructor = null; a.splice(0)", "Uncaught TypeError: Array species is not a constructor"},
      {"var a = [1]; var c = {}; c[Symbol.species] = 5; a.constructor = c; a.flat()",
       "Uncaught TypeError: Array species is not a constructor"},
      {"var a = [1]; var c = {}; c[Symbol.species] = () => 1; a.constructor = c; a.flatMap(x => x)",
       "Uncaught TypeError: Array species is not a constructor"},
      {"var a = [1]; var c = {}; c[Symbol.species] = function () { return freeze({}); }; a.constructor = c; a.map(function (x) { return x; })",
       "Uncaught TypeError: Cannot create property '0'"},
      // The result's refused length write is reported.
      {"var a = []; var c = {}; c[Symbol.species] = function () { return freeze({}); }; a.constructor = c; a.concat()",
       "Uncaught TypeError: Cannot add property length, object is not extensible"},
      {"var o = {length: 2000000, m: [].map}; o.m(function () {})", "Uncaught RangeError: Invalid array length"},
      {"var a = [1, 2]; a.constructor = Array; a.slice().join()", "1,2"},
  });
}

}  // namespace
}  // namespace js
