// The Array natives through scripts: holes, array-likes, error texts and
// limits; callbacks are native functions where a table needs one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/parser.hpp"
#include "array_harness.hpp"

namespace js {
namespace array_cases {

using namespace array_test;

// indexOf and lastIndexOf compare strictly and skip holes, so they find neither NaN nor a deleted
// slot; includes finds both, reading the hole as undefined. For lastIndexOf a missing start means
// the last index, but an explicit undefined counts as 0, so [1, 2, 1] gives 0 instead of 2. A
// start of -4 on three elements lands at -1, before the array, and gives -1.
TEST(ArraySearch, IndexOfAndIncludes) {
  check({
      {"[1, 2, 3].indexOf(2)", "1"},
      {"[1, 2, 3].indexOf(4)", "-1"},
      {"[1, 2, 1].indexOf(1, 1)", "2"},
      {"[1, 2, 1].indexOf(1, -1)", "2"},
      {"[NaN].indexOf(NaN)", "-1"},
      {"[NaN].lastIndexOf(NaN)", "-1"},
      {"[1, 2, 1].lastIndexOf(1)", "2"},
      {"[1, 2, 1].lastIndexOf(1, 1)", "0"},
      {"[1, 2, 1].lastIndexOf(1, -2)", "0"},
      {"[1, 2, 1].lastIndexOf(1, -4)", "-1"},
      {"[1, 2, 1].lastIndexOf(1, undefined)", "0"},
      {"[].lastIndexOf(1)", "-1"},
      {"[1, 2, 3].at(-1)", "3"},
      {"[1, 2, 3].at(1.7)", "2"},
      {"[1, 2, 3].at(3)", "undefined"},
      {"[1, 2, 3].at(-4)", "undefined"},
      {"[NaN].includes(NaN)", "true"},
      {"var a = [0, 1]; delete a[0]; a.includes(undefined)", "true"},
      {"var a = [0, 1]; delete a[0]; a.indexOf(undefined)", "-1"},
      {"[1, 2, 3].includes(3, 5)", "false"},
  });
}

// Holes, null and undefined all join as empty text. A nested array is turned into text with its
// own default comma, whatever the outer separator is. toString calls whatever function the join
// property holds, so with pop in its place it gives "1", and with a number there it falls back to
// "[object Object]".
TEST(ArrayJoin, SeparatorsHolesAndNullish) {
  check({
      {"[3, 1, 2].join('-')", "3-1-2"},
      {"[1, 2].join()", "1,2"},
      {"var a = [1, 0, null, undefined, 2]; delete a[1]; a.join()", "1,,,,2"},
      {"[].join('x')", ""},
      {"[1, [2, 3]].join(';')", "1;2,3"},
      {"[1, 2].toString()", "1,2"},
      {"var o = {join: 1, toString: [].toString}; o.toString()", "[object Object]"},
      {"var a = [1]; a.join = [].pop; a.toString()", "1"},
      {"var a = []; a.length = 3; a.join('ab')", "abab"},
  });
}

// The slots are all holes and add no text, so the size comes from the separators alone: 1048575
// times 17 is 17825775 bytes, against a ceiling of 16777216.
TEST(ArrayJoin, StringLengthLimit) {
  // 2^20 elements joined by a 17-byte separator pass the 16 MiB ceiling.
  check({
      {"var a = []; a.length = 1048576; a.join('12345678901234567')",
       "Uncaught RangeError: Invalid string length"},
  });
}

// Moving elements must move holes as holes. With index 1 deleted, shift turns [1, hole, 3] into
// [hole, 3], and reverse turns [1, hole, 3, hole] into [hole, 3, hole, 1]; the "in" checks tell
// such a slot from one holding undefined, which join cannot do. push also works on a plain object,
// writing at its length and then updating it.
TEST(ArrayMutators, PushPopShiftUnshiftReverse) {
  check({
      {"var a = [1]; a.push(2, 3)", "3"},
      {"var a = [1]; a.push(2, 3); a.join()", "1,2,3"},
      {"var a = [1, 2]; a.pop()", "2"},
      {"var a = [1, 2]; a.pop(); a.length", "1"},
      {"[].pop()", "undefined"},
      {"var a = [1, 2, 3]; a.shift()", "1"},
      {"var a = [1, 0, 3]; delete a[1]; a.shift(); a.join() + '|' + (0 in a) + (1 in a)", ",3|falsetrue"},
      {"var a = [3]; a.unshift(1, 2)", "3"},
      {"var a = [3]; a.unshift(1, 2); a.join()", "1,2,3"},
      {"[1, 2, 3].reverse().join()", "3,2,1"},
      {"var a = [1, 0, 3, 0]; delete a[1]; delete a[3]; a.reverse(); a.join() + '|' + (0 in a) + (1 in a)", ",3,,1|falsetrue"},
      {"var o = {length: 1, 0: 'x', push: [].push}; o.push('y'); o.length + o[1]", "2y"},
  });
}

// shift on an array of plain slots moves them down at once; holes, an
// element on the prototype chain, accessors, a frozen array and a read-only
// length take the element-by-element steps, with the same results.
TEST(ArrayMutators, ShiftOfPlainArrays) {
  // An inherited 'p' at index 1 is copied down and becomes an own element at 0. With an accessor
  // at index 1, the getter supplies the new a[0] and the setter receives 3. With a read-only
  // length the moves and the delete of the last slot happen before the length write throws, which
  // leaves "2,3,". In the queue case 60 of 100 elements leave, so 99 sits at index 39 and the
  // pushed 'x' at 40.
  check({
      {"var a = [1, , 3, , 5]; var r = a.shift(); r + '|' + a.length + '|' + (0 in a) + (1 in a) + (2 in a)",
       "1|4|falsetruefalse"},
      {"var a = [, 2]; var r = a.shift(); r + '|' + a.length + a[0]", "undefined|12"},
      {"Array.prototype[1] = 'p'; var a = [, , 3]; var r = a.shift(); delete Array.prototype[1];"
       " r + '|' + a[0] + a.hasOwnProperty(0) + a.length",
       "undefined|ptrue2"},
      {"Object.prototype[0] = 'o'; var a = [, 2]; var r = a.shift(); delete Object.prototype[0]; r + a[0]", "o2"},
      {"var log = []; var a = [1, 2, 3]; Object.defineProperty(a, 1, {get() { log.push('get'); return 9; },"
       " set(v) { log.push('set' + v); }, configurable: true}); var r = a.shift(); r + '|' + log.join() + '|' + a.join()",
       "1|get,set3|9,9"},
      {"var a = freeze([1, 2]); a.shift()", "Uncaught TypeError: Cannot assign to read-only property '0'"},
      {"var a = [1, 2, 3]; Object.defineProperty(a, 'length', {writable: false}); try { a.shift(); } catch (e) {}"
       " a.join()",
       "2,3,"},
      {"var a = []; for (var i = 0; i < 100; i++) a.push(i); for (var i = 0; i < 60; i++) a.shift();"
       " a.push('x'); a.length + '|' + a[0] + '|' + a[39] + '|' + a[40] + '|' + a.indexOf(99)",
       "41|60|99|x|39"},
      {"var a = [1, 2, 3]; a.shift(); a.length = 4; a[6] = 7; a.join()", "2,3,,,,,7"},
  });
  // A queue of ten thousand drains inside run_code's step ceiling.
  EXPECT_EQ(run("var q = []; for (var i = 0; i < 10000; i++) q.push(i); var s = 0; while (q.length) s += q.shift(); s",
                50'000'000),
            "49995000");
}

// Steps are compared as well as results, because a quicker element path that charged fewer steps
// would move the point at which the step limit ends a script.
TEST(ArrayElements, PlainArraysChargeWhatTheGeneralStepsDo) {
  // Each script runs twice: with `T(x)` defining x[0] as a plain element, and
  // with it defining x[0] non-configurable, an index descriptor that sends
  // every element operation on x down the general steps. Same result, same
  // steps.
  const char* scripts[] = {
      "var a = [0]; T(a); for (var i = 1; i < 300; i++) a[i] = i; var s = 0;"
      " for (var i = 0; i < 300; i++) s += a[i]; a[5] += 1; a[6]++; a[7] = a[8]; s + a[5] + a[6] + a[7]",
      "var a = [0]; T(a); for (var i = 0; i < 300; i++) a.push(i, i); a.push(); a.length",
      "var a = [0, 1, , 3]; T(a); var s = 0; a.forEach(function (v, k) { s += v * k; });"
      " var b = a.map(function (v) { return v + 1; }); var c = a.filter(function (v) { return v > 0; });"
      " s + '|' + b.join() + '|' + c.join() + '|' + a.some(function (v) { return v > 2; })",
      "var a = [0, , 2]; T(a); a[1] = 'h'; a[3] = 'n'; var r = a[1] + a[3] + a[4] + a[-0]; a.length + r",
      "var a = [0, , 'x', null, [1, 2], undefined, 3]; T(a); a.join('-') + '|' + a.join() + '|' + String(a)",
      // Natives that step an array iterator through the protocol.
      "var a = [0]; T(a); for (var i = 1; i < 300; i++) a[i] = i; var t = Uint8Array.from(a);"
      " var s = new Set(a.values()); var m = Array.from(a.values()); t.join().length + s.size + m.length",
      "var a = [0, , 2]; T(a); var it = a.values(); it.next(); Array.from(it).join() + '|' + it.next().done",
      // Callbacks that change what the next element read meets: the array's
      // length and slots, a getter on an index of its prototype, a Proxy
      // put in as its prototype.
      "var a = [0, 1, 2, 3]; T(a); var log = ''; a.forEach(function (v, k) { log += v + ',';"
      " if (k == 0) { a.push(9); delete a[2]; } if (k == 1) Object.defineProperty(Array.prototype, 2,"
      " {get() { return 'g' + k; }, configurable: true}); }); delete Array.prototype[2]; log + '|' + a.length",
      "var a = [0, 1, 2, 3]; T(a); var b = a.map(function (v, k) { if (k == 1) a.length = 2; return v * 2; });"
      " b.length + '|' + b.join()",
      "var a = [0, 1, 2, 3]; T(a); var log = ''; a.some(function (v, k) { log += v + ','; if (k == 0)"
      " Object.setPrototypeOf(a, new Proxy([], {has(t, key) { log += 'has' + key + ','; return key == '2'; },"
      " get(t, key) { return 'p' + key; }})); delete a[2]; }); log",
      // A present slot is the array's own element whatever its chain holds:
      // index keys, an accessor at the same index, a Proxy. Holes still ask
      // the chain.
      "Object.prototype[1] = 'o'; Array.prototype[4] = 'p'; var a = [0, 1, , 3, , 5]; T(a); var s = '';"
      " for (var i = 0; i < 7; i++) s += a[i]; a[1] = 'w'; a[3] = 'x'; a.forEach(function (v, k) { s += k + v; });"
      " var b = a.map(function (v) { return v + '!'; });"
      " var r = s + '|' + b.join() + '|' + a.join() + '|' + a.indexOf('p') + a.includes('o');"
      " delete Object.prototype[1]; delete Array.prototype[4]; r",
      "var log = ''; for (var k of [2, 3]) Object.defineProperty(Array.prototype, k, {get() { log += 'g'; return 'G'; },"
      " set(v) { log += 's' + v; }, configurable: true}); var a = [0, 1, 2, , 4]; T(a); a[2] = 'own'; a[3] = 'h';"
      " var r = [a[2], a[3], a.indexOf('own'), a.includes('G')].join(); a.sort(); delete Array.prototype[2];"
      " delete Array.prototype[3]; r + '|' + log + '|' + a.join()",
      "var log = ''; var a = [0, 1, , 3]; T(a); Object.setPrototypeOf(a, new Proxy(Array.prototype, {has(t, k) {"
      " log += 'h' + String(k) + ','; return Reflect.has(t, k); }, get(t, k, r) { if (typeof k == 'string' &&"
      " k >= '0' && k <= '9') log += 'g' + k + ','; return Reflect.get(t, k, r); }})); var s = 0;"
      " for (var i = 0; i < 4; i++) s += a[i] | 0; a[1] = 5; var c = a.filter(function (v) { return v > 0; });"
      " s + '|' + c.join() + '|' + log",
  };
  // A script added here has to call T(a) on its array before the work it measures; without that
  // call both runs would take the same path and the comparison would prove nothing.
  for (const char* script : scripts) {
    auto run_with = [&](bool configurable) {
      // T keeps the value of x[0] and leaves it writable and enumerable, so the two sources differ
      // in one word. The scripts must not delete or redefine index 0 of their array, since
      // configurable would then change the result itself.
      std::string src = std::string("function T(x) { Object.defineProperty(x, 0, {value: x[0], writable: true,"
                                    " enumerable: true, configurable: ") +
                        (configurable ? "true" : "false") + "}); } " + script;
      // These runs use the default options rather than array_options, so makeProxy, revoke and
      // freeze are not defined here and the scripts use the realm's own Proxy and Reflect.
      return test::run_script(src);
    };
    test::ScriptResult plain = run_with(true), general = run_with(false);
    EXPECT_EQ(plain.outcome, general.outcome) << script;
    // (The index descriptor is storage the general run holds besides.)
    EXPECT_EQ(plain.work_steps(), general.work_steps()) << script;
    // Two runs that ended in the same uncaught error could pass both comparisons above, so this
    // makes sure the script got through its work.
    EXPECT_EQ(plain.outcome.find("Uncaught"), std::string::npos) << plain.outcome;
  }
  // Strings read by number: code points, in range or not.
  check({
      {"var s = 'a\\u00e9\\u{1F600}b'; [s.length, s[1], s[2] === '\\u{1F600}', s[3], s[4], s[-0], s[1.5]].join()",
       "4,\u00e9,true,b,,a,"},
      {"var s = 'a\\u{1F600}b'; [s.charCodeAt(1), s.charCodeAt(2), s.indexOf('b'), s.indexOf('b', 3)].join()",
       "128512,98,2,-1"},
  });
}

// A missing delete count removes everything from the start index on, while splice() with no
// arguments removes nothing. A count of -5 is raised to 0, so 9 is inserted and nothing leaves. A
// negative start or end counts from the end: fill(0, 1, -1) on four elements covers indices 1 and
// 2. The text "z,42" is the join "z,4" followed by the length 2.
TEST(ArrayMutators, SpliceAndFill) {
  check({
      {"var a = [1, 2, 3, 4]; var r = a.splice(1, 2); a.join() + '|' + r.join()", "1,4|2,3"},
      {"var a = [1, 2, 3]; var r = a.splice(1, 1, 'x', 'y'); a.join() + '|' + r.join()", "1,x,y,3|2"},
      {"var a = [1, 2, 3]; var r = a.splice(-1); a.join() + '|' + r.join()", "1,2|3"},
      {"var a = [1, 2, 3]; var r = a.splice(); a.join() + '|' + r.length", "1,2,3|0"},
      {"var a = [1, 2, 3]; a.splice(1, -5, 9); a.join()", "1,9,2,3"},
      {"var a = [1, 2, 3, 4]; a.splice(0, 3, 'z'); a.join() + a.length", "z,42"},
      {"var o = {length: 9007199254740991, s: [].splice}; o.s(0, 0, 1)",
       "Uncaught TypeError: Array length exceeds the maximum safe integer"},
      {"[1, 2, 3, 4].fill(0, 1, -1).join()", "1,0,0,4"},
      {"var a = []; a.length = 2; a.fill(7).join()", "7,7"},
  });
}

// Array-likes are held to 2^53 - 1 and fail with a TypeError, while a real array fails at 1048576
// elements with a RangeError. The proxy log fixes the order of writes for push(5, 6): index 1,
// index 2, then length once. When length is read-only the failed push must leave the array as it
// was, with length 1 and nothing at index 1.
TEST(ArrayMutators, Limits) {
  check({
      {"var o = {length: 9007199254740991, push: [].push}; o.push(1)",
       "Uncaught TypeError: Pushing this many elements onto the array would exceed the maximum length"},
      {"var o = {length: 9007199254740991, unshift: [].unshift}; o.unshift(1)",
       "Uncaught TypeError: Unshifting this many elements onto the array would exceed the maximum length"},
      {"var a = []; a.length = 1048576; a.push(1)", "Uncaught RangeError: Invalid array length"},
      {"var log = []; var p = new Proxy([1], {set(t, k, v) { log.push(k); t[k] = v; return true; }});"
       " p.push(5, 6) + '|' + log.join() + '|' + p.length",
       "3|1,2,length|3"},
      {"var a = [1]; Object.defineProperty(a, 'length', {writable: false}); try { a.push(2) } catch (e) {"
       " e.message + '|' + a.length + a[1] }",
       "Cannot assign to read-only property 'length'|1undefined"},
      
  });
}

// Both methods carry holes over instead of filling them. Joining [hole, 1] and [2, hole] gives
// length 4 with indices 0 and 3 absent, so the trailing hole still counts towards the length. A
// plain object with a length is added by concat as one element, which makes 2 here.
TEST(ArrayCopying, SliceAndConcat) {
  check({
      {"[1, 2, 3, 4].slice(1, 3).join()", "2,3"},
      {"[1, 2, 3, 4].slice(-2).join()", "3,4"},
      {"[1, 2, 3].slice(5).length", "0"},
      {"var a = [1, 0, 3]; delete a[1]; var s = a.slice(); s.length + '|' + (1 in s)", "3|false"},
      {"[1].concat([2, 3], 4).join()", "1,2,3,4"},
      {"[1].concat({length: 1, 0: 9}).length", "2"},
      {"var a = [0, 1], b = [2, 0]; delete a[0]; delete b[1]; var c = a.concat(b); c.length + '|' + (0 in c) + (3 in c)", "4|falsefalse"},
  });
}

TEST(ArrayLimits, HugeArrayLikeEndsWithTheStepAbort) {
  const std::string abort =
      "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)";
  // slice is the exception in this list: its end argument bounds the work, so it finishes where
  // the other four run into the step limit.
  for (const char* method : {"indexOf", "includes", "join", "reverse", "slice"}) {
    std::string source = std::string("var o = {length: 9007199254740991, m: [].") + method + "}; o.m(1)";
    // Ten indices are looked at and none of them exist on o, yet the result has length 10, because
    // the length is set even when no element was copied.
    if (std::string_view(method) == "slice") source = "var o = {length: 9007199254740991, m: [].slice}; o.m(0, 10).length";
    std::string got = run(source, 100'000);
    if (std::string_view(method) == "slice") EXPECT_EQ(got, "10") << method;
    else EXPECT_EQ(got, abort) << method;
  }
}

// A constructor that is an object without Symbol.species means a plain Array, but null or a number
// as constructor is an error. The array-likes skip the species lookup, as they are not arrays, and
// fail because 2000000 is above the element ceiling.
TEST(ArraySpecies, ConstructorLookup) {
  check({
      {"var a = [1]; a.constructor = null; a.slice()", "Uncaught TypeError: Array species is not a constructor"},
      {"var a = [1]; a.constructor = 5; a.concat()", "Uncaught TypeError: Array species is not a constructor"},
      {"var a = [1, 2]; a.constructor = {}; a.slice().join()", "1,2"},
      {"var o = {length: 2000000, m: [].map}; o.m(console.log)", "Uncaught RangeError: Invalid array length"},
      {"var o = {length: 2000000, s: [].slice}; o.s().length", "Uncaught RangeError: Invalid array length"},
  });
}

// The filter callback returns 1 or 0 rather than a boolean, so its result is taken by truthiness.
// reduce has no initial value here and starts from the first element: 1 + 2, then 3 + 3.
TEST(ArrayCallbacks, ScriptFunctions) {
  check({
      {"[1, 2, 3].map(x => x * 2).join()", "2,4,6"},
      {"[1, 2, 3, 4].filter(x => x % 2).join()", "1,3"},
      {"[1, 2, 3].reduce((a, b) => a + b)", "6"},
      {"[3, 1, 2].sort((a, b) => b - a).join()", "3,2,1"},
  });
}

// An absent argument is treated as undefined, so Array.isArray() gives false instead of throwing.
TEST(ArrayStatics, IsArray) {
  check({
      {"Array.prototype.push === [].push", "true"},
      {"Array.isArray([])", "true"},
      {"Array.isArray({length: 0})", "false"},
      {"Array.isArray()", "false"},
  });
}

TEST(ArrayCallbacks, ErrorTexts) {
  check({
      {"[].forEach(5)", "Uncaught TypeError: Array.prototype.forEach requires a callback function"},
      {"[1].map()", "Uncaught TypeError: Array.prototype.map requires a callback function"},
      {"[].filter(null)", "Uncaught TypeError: Array.prototype.filter requires a callback function"},
      {"[].some({})", "Uncaught TypeError: Array.prototype.some requires a callback function"},
      {"[].every(1)", "Uncaught TypeError: Array.prototype.every requires a callback function"},
      {"[].find(1)", "Uncaught TypeError: Array.prototype.find requires a callback function"},
      {"[].findIndex(1)", "Uncaught TypeError: Array.prototype.findIndex requires a callback function"},
      {"[].findLast(1)", "Uncaught TypeError: Array.prototype.findLast requires a callback function"},
      {"[].findLastIndex()", "Uncaught TypeError: Array.prototype.findLastIndex requires a callback function"},
      {"[].reduce(1)", "Uncaught TypeError: Array.prototype.reduce requires a callback function"},
      {"[].reduce(console.log)", "Uncaught TypeError: Reduce of empty array with no initial value"},
      {"var a = []; a.length = 2; a.reduce(console.log)", "Uncaught TypeError: Reduce of empty array with no initial value"},
      {"[].reduce(console.log, undefined)", "undefined"},
      {"[5].reduce(console.log)", "5"},
      {"[].reduceRight(console.log)", "Uncaught TypeError: Reduce of empty array with no initial value"},
      {"[1, 2].sort(5)", "Uncaught TypeError: Array.prototype.sort comparator must be undefined or a function"},
  });
}

// Elements are compared as text, so 10 comes before 9. The order is by UTF-16 unit, not code
// point: U+1F600 starts with the surrogate D83D, which is below FF61, so it sorts first although
// its code point is higher. undefined goes after all other values and holes go last, still as
// holes, which is why 3 in a is false while the length stays 4.
TEST(ArraySort, DefaultOrder) {
  check({
      {"[3, 1, 2].sort().join()", "1,2,3"},
      {"[10, 9, 1].sort().join()", "1,10,9"},
      {"['\\uFF61', '\\u{1F600}', 'a'].sort().join()", "a,\U0001F600,\uFF61"},
      {"var a = [undefined, 'b', 0, 'a']; delete a[2]; a.sort(); a.join() + '|' + a.length + (3 in a)", "a,b,,|4false"},
  });
}

// Native callbacks stand in for script functions.
struct NativeFixture : ::testing::Test {
  // GoogleTest builds a new fixture object for each test, so each test gets its own interpreter.
  // Values made by native() and array() belong to that interpreter and must not be kept for
  // another test.
  Interp interp = new_interpreter();
  // The arity is 1 for each callback, yet sum, descending and by_tens read a[1], so these tests
  // also rely on the declared arity not cutting down the arguments passed.
  JsValue native(NativeFn f) { return JsValue::function(create_native_function(interp, f, "cb", 1)); }
  // JsValue::empty() among the values makes a hole at that index, which is not the same as passing
  // undefined.
  JsValue array(std::vector<JsValue> values) {
    return JsValue::object(create_array_from_values(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], values));
  }
  // The method is looked up on the Array prototype and not on the receiver, and the Completion is
  // handed back as it is, so a test can inspect either the value or the error.
  Completion invoke(std::string_view method, JsValue receiver, std::vector<JsValue> args) {
    JsValue proto = JsValue::object(*interp.intrinsics[Intrinsic::ArrayPrototype]);
    auto fn = get_v(interp, proto, method);
    EXPECT_TRUE(fn && fn->is_function()) << method;
    return call_value(interp, fn->as_function(), std::move(receiver), args);
  }
  // Uses the engine's own join, so a hole shows as an empty field. If that call fails or gives
  // something other than a string, the text is "?", which matches none of the expected results.
  std::string join(const Completion& c) {
    EXPECT_TRUE(c.has_value());
    auto r = invoke("join", *c, {});
    return r && r->is_string() ? r->as_string().str() : "?";
  }
};

JsValue n(double d) { return JsValue::number(d); }

void doubled(Completion& r, Interp&, JsValue, const JsValue* a, size_t) { r = n(a[0].as_number() * 2); }
void odd(Completion& r, Interp&, JsValue, const JsValue* a, size_t) {
  // The cast is needed because % does not work on a double in C++; it drops any fraction, which
  // the whole numbers used here do not have.
  r = JsValue::boolean(static_cast<int64_t>(a[0].as_number()) % 2 != 0);
}
// Appends the element to the accumulator as a decimal digit, so the result spells out the order of
// the visits.
void sum(Completion& r, Interp&, JsValue, const JsValue* a, size_t) { r = n(a[0].as_number() * 10 + a[1].as_number()); }
// Positive when the second value is larger, which puts the larger one first.
void descending(Completion& r, Interp&, JsValue, const JsValue* a, size_t) { r = n(a[1].as_number() - a[0].as_number()); }
// Compares by tens only, so the sort's stability shows in the units.
void by_tens(Completion& r, Interp&, JsValue, const JsValue* a, size_t) {
  // 21 and 25 both give 2 and so compare as equal, leaving their order to the sort.
  r = n(std::floor(a[0].as_number() / 10) - std::floor(a[1].as_number() / 10));
}
void thrower(Completion& r, Interp&, JsValue, const JsValue*, size_t) { r = throw_value(n(7)); }

TEST_F(NativeFixture, MapFilterSomeEveryFind) {
  // The hole sits at index 2, between elements that do reach the callbacks, so the cases below
  // show for each method whether it is kept, dropped or never met.
  JsValue a = array({n(1), n(2), JsValue::empty(), n(3)});
  // The callback is not called for the hole, but the result keeps it, hence the empty field in
  // "2,4,,6"; filter on the next line closes the gap instead.
  EXPECT_EQ(join(invoke("map", a, {native(doubled)})), "2,4,,6");
  EXPECT_EQ(join(invoke("filter", a, {native(odd)})), "1,3");
  EXPECT_EQ(invoke("some", a, {native(odd)})->as_bool(), true);
  EXPECT_EQ(invoke("every", a, {native(odd)})->as_bool(), false);
  // find and findLast do not skip holes but pass them on as undefined, while odd expects a number.
  // Both stop before that matters: find at index 0 and findLast at index 3. The 1 and 3 they give
  // are elements, whereas the findIndex and findLastIndex checks expect positions.
  EXPECT_EQ(invoke("find", a, {native(odd)})->as_number(), 1);
  EXPECT_EQ(invoke("findIndex", array({n(2), n(3)}), {native(odd)})->as_number(), 1);
  EXPECT_EQ(invoke("findIndex", array({n(2)}), {native(odd)})->as_number(), -1);
  EXPECT_EQ(invoke("findLast", a, {native(odd)})->as_number(), 3);
  EXPECT_EQ(invoke("findLastIndex", array({n(3), n(2)}), {native(odd)})->as_number(), 0);
  EXPECT_EQ(invoke("findLastIndex", array({}), {native(odd)})->as_number(), -1);
  // doubled returns a number for each element, and forEach must drop it.
  EXPECT_TRUE(invoke("forEach", a, {native(doubled)})->is_undefined());
}

TEST_F(NativeFixture, ReduceOrderAndHoles) {
  JsValue a = array({n(1), JsValue::empty(), n(2), n(3)});
  // Without an initial value the first element is the accumulator and the hole is skipped: 1, then
  // 1 * 10 + 2 = 12, then 123. From the right it goes 3, 32, 321.
  EXPECT_EQ(invoke("reduce", a, {native(sum)})->as_number(), 123);
  EXPECT_EQ(invoke("reduceRight", a, {native(sum)})->as_number(), 321);
  // With 9 as the initial value the first element is visited too: 91, 912, 9123.
  EXPECT_EQ(invoke("reduce", a, {native(sum), n(9)})->as_number(), 9123);
}

TEST_F(NativeFixture, SortWithComparatorIsStable) {
  EXPECT_EQ(join(invoke("sort", array({n(1), n(3), n(2)}), {native(descending)})), "3,2,1");
  // 12, 11 and 14 share the tens digit 1 and must keep their input order, as must 21, 23 and 25. A
  // sort that is not stable could give 11,12,14 and still satisfy the comparator.
  EXPECT_EQ(join(invoke("sort", array({n(21), n(12), n(23), n(11), n(25), n(14)}), {native(by_tens)})),
            "12,11,14,21,23,25");
}

TEST_F(NativeFixture, CallbackErrorPropagates) {
  auto r = invoke("map", array({n(1)}), {native(thrower)});
  // ASSERT ends the test here if the call succeeded, because r.error() below may be read only when
  // r holds an error.
  ASSERT_FALSE(r.has_value());
  // The thrown 7 passes through map unchanged, with no wrapping in an Error object, so the display
  // is the bare value after "Uncaught".
  EXPECT_EQ(display_outcome(r.error()), "Uncaught 7");
}

}  // namespace array_cases
}  // namespace js
