// Array iterators, join and toString limits, and the step-limit abort over
// array-likes of length 2^53 - 1.
#include "array_harness.hpp"

namespace js {
namespace {

using namespace array_test;

// Drains an iterator into a comma-joined text.
const std::string kDrain =
    "function drain(it) { var out = []; var s; while (!(s = it.next()).done) out.push('' + s.value); "
    "return out.join(); }";

// Puts the drain definition before the body, so the script's final value is still that of the
// body. Inside drain, '' + s.value turns undefined into the text "undefined", which join alone
// would leave blank, so a yielded hole can be told from an empty string.
std::string with_drain(const char* body) { return kDrain + body; }

// Length and element are read at each step, not when the iterator is made: after values(), push(4)
// and a[0] = 9 still give 9,2,3,4, and cutting the length to 1 after one step ends the drain at
// once. Holes are visited rather than skipped, and a length of 2.5 counts as 2.
TEST(ArrayIterators, LiveOverArraysAndArrayLikes) {
  // The table owns its strings because with_drain returns a temporary. A const char* into that
  // temporary would dangle by the time the loop below reads it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {with_drain("var a = [1, 2, 3]; var it = a.values(); a.push(4); a[0] = 9; drain(it)"), "9,2,3,4"},
      {with_drain("var a = [1, 2, 3]; var it = a.values(); it.next(); a.length = 1; drain(it)"), ""},
      {with_drain("drain([, 1].keys())"), "0,1"},
      {with_drain("drain([, 1].values())"), "undefined,1"},
      {with_drain("drain(['a', 'b'].entries())"), "0,a,1,b"},
      {"var e = ['a'].entries().next().value; Array.isArray(e) + '|' + e.length", "true|2"},
      {with_drain("drain(Array.prototype.values.call({length: 2, 0: 'x', 1: 'y'}))"), "x,y"},
      {with_drain("drain(Array.prototype.keys.call({length: 2.5}))"), "0,1"},
      {with_drain("drain(Array.prototype.values.call('ab'))"), "a,b"},
      {with_drain("drain(Array.prototype.entries.call(makeProxy([7], {})))"), "0,7"},
      // Getters run at the step that reads them.
      {"var n = 0; var o = {length: 1, get 0() { n++; return 'g'; }}; var it = Array.prototype.values.call(o);"
       "n + it.next().value + n",
       "0g1"},
      {"var a = [1]; a.__proto__ = Array.prototype; Array.prototype[1] = 'p'; a.length = 2;"
       "var it = a.values(); it.next(); var v = it.next().value; delete Array.prototype[1]; v",
       "p"},
      // Done is final.
      {"var a = [1]; var it = a.values(); it.next(); it.next(); a.push(2); it.next().done", "true"},
      {"Array.prototype.values.call(undefined)", "Uncaught TypeError: Cannot convert undefined or null to object"},
  };
  for (const auto& [source, outcome] : cases) EXPECT_EQ(run(source), outcome) << source;
}

// values and the Symbol.iterator entry are one function object, so both report the name "values".
// The next method is likewise shared between values and keys iterators and checks its receiver.
// The script n === ... && n.name + n.length gives "next0" when the identity holds and "false" when
// it does not.
TEST(ArrayIterators, PrototypeAndNext) {
  check({
      {"Array.prototype.values === Array.prototype[Symbol.iterator]", "true"},
      {"Array.prototype.values.name + Array.prototype[Symbol.iterator].name", "valuesvalues"},
      {"Array.prototype.keys.length + Array.prototype.entries.length", "0"},
      {"[].values()[Symbol.toStringTag]", "Array Iterator"},
      {"var it = [].keys(); it[Symbol.iterator]() === it", "true"},
      {"var n = [].values().next; n === [].keys().next && n.name + n.length", "next0"},
      {"[].values().next.call({})", "Uncaught TypeError: Iterator.prototype.next called on incompatible receiver"},
      {"[].values().next.call(1)", "Uncaught TypeError: Iterator.prototype.next called on incompatible receiver"},
      {"var r = [5].values().next(); r.value + '|' + r.done", "5|false"},
      {"var r = [].values().next(); r.value + '|' + r.done", "undefined|true"},
      {"var u = Array.prototype[Symbol.unscopables]; u.flat + '|' + u.toSorted + '|' + u.map + '|' + u.__proto__",
       "true|true|undefined|undefined"},
  });
}

// The loop sees elements pushed while it runs. The out.length < 3 guard lets three pushes through,
// so a grows from [1, 2] to [1, 2, 1, 2, 1] and five values come out; without the guard the loop
// would never reach an end.
TEST(ArrayIterators, ForOfIsLive) {
  check({
      {"var out = []; var a = [1, 2]; for (var x of a) { if (out.length < 3) a.push(x); out.push(x); } out.join()",
       "1,2,1,2,1"},
      {"var out = []; for (var [k, v] of ['a', 'b'].entries()) out.push(k + v); out.join()", "0a,1b"},
      {"var out = []; for (var k of [7, 8].keys()) out.push(k); out.join()", "0,1"},
  });
}

// An array met again while it is still being joined adds empty text, but one that merely appears
// twice, like b in [b, b], is written both times. The mark for a join in progress must also go
// away when an element's toString throws, or the second a.join() would give "" instead of "1". In
// the limit cases 1048576 times 16 characters already fills 16 MiB, and the commas go past it.
TEST(ArrayJoin, CyclesAndStringLimit) {
  check({
      {"var a = [1, 2]; a.push(a); a.join()", "1,2,"},
      {"var a = [1, 2]; a.push(a); '' + a", "1,2,"},
      {"var b = [1]; var a = [b, b]; a.join(';')", "1;1"},
      {"var a = [1]; a.push([a, 2]); a.join()", "1,,2"},
      {"var a = [1, {toString: function () { throw 'x'; }}]; try { a.join(); } catch (e) {} a.length = 1; a.join()",
       "1"},
      {"[1, null, undefined, 2].join()", "1,,,2"},
      {"[1, 2].join(undefined)", "1,2"},
      {"[1, 2].join(null)", "1null2"},
      {"var a = Array(1048576).fill('0123456789abcdef'); a.toString()", "Uncaught RangeError: Invalid string length"},
      {"var a = Array(1048576).fill('0123456789abcdefg'); a.join('')", "Uncaught RangeError: Invalid string length"},
  });
}

TEST(ArrayLimits, HugeArrayLikesEndWithTheStepAbort) {
  // Each call loops over indices up to 2^53 - 1 without finding an end.
  const char* calls[] = {
      "[].forEach.call(o, function () {})",
      "[].some.call(o, function () { return false; })",
      "[].every.call(o, function () { return true; })",
      "[].find.call(o, function () { return false; })",
      "[].findIndex.call(o, function () { return false; })",
      "[].findLast.call(o, function () { return false; })",
      "[].filter.call(o, function () { return false; })",
      "[].reduce.call(o, function () {})",
      "[].reduceRight.call(o, function () {}, 0)",
      "[].indexOf.call(o, 1)",
      "[].lastIndexOf.call(o, 1)",
      "[].includes.call(o, 1)",
      "[].join.call(o)",
      "[].reverse.call(o)",
      "[].sort.call(o)",
      "[].copyWithin.call(o, 0, 1)",
      "[].fill.call(o, 0)",
      "[].flat.call(o)",
      "[].flatMap.call(o, function (x) { return x; })",
      "[].concat.call([], o)",
      "[].shift.call(o)",
      "[].splice.call(o, 0, 1)",
      "var it = [].keys.call(o); while (!it.next().done) {}",
      "var it = [].values.call(o); while (!it.next().done) {}",
  };
  // The budget of 200,000 steps replaces the default of 100 million, so each endless loop ends
  // soon.
  for (const char* call : calls) {
    std::string source = "var o = {length: 9007199254740991};";
    // concat takes a plain object as one element unless it is marked spreadable, and then there
    // would be no loop to abort. The length 2^53 - 2 keeps the total within the safe integer
    // limit, so the TypeError shown in the table below does not come first.
    if (std::string_view(call).find("concat") != std::string_view::npos)
      source = "var o = {length: 9007199254740990}; o[Symbol.isConcatSpreadable] = true;";
    source += call;
    EXPECT_EQ(run(source, 200'000), kStepAbort) << call;
  }
  // The methods that build a plain Array stop at the element limit first.
  check({
      {"var o = {length: 9007199254740991}; Array.from(o)", "Uncaught RangeError: Invalid array length"},
      {"var o = {length: 9007199254740991}; [].map.call(o, function () {})",
       "Uncaught RangeError: Invalid array length"},
      {"var o = {length: 9007199254740991}; [].toSorted.call(o)", "Uncaught RangeError: Invalid array length"},
      {"var o = {length: 9007199254740991}; [].slice.call(o)", "Uncaught RangeError: Invalid array length"},
      {"var o = {length: 9007199254740991}; [].splice.call(o).length", "0"},
      {"var o = {length: 9007199254740991}; [].concat.call([1], o).length", "2"},
      {"var o = {length: 9007199254740991}; o[Symbol.isConcatSpreadable] = true; [].concat.call([1], o)",
       "Uncaught TypeError: Array length exceeds the maximum safe integer"},
      {"var o = {length: 9007199254740991}; [].push.call(o)", "9007199254740991"},
  });
}

// The ceiling is 1048576 elements, and the cases stand on both sides of it: 1048575 + 1 is
// accepted, while one more than 1048576 is refused whether it comes from concat, unshift, splice
// or a write to length.
TEST(ArrayLimits, ElementCeiling) {
  check({
      {"var a = Array(1048576); a.concat([1])", "Uncaught RangeError: Invalid array length"},
      {"var a = Array(1048576); a.unshift(1)", "Uncaught RangeError: Invalid array length"},
      {"var a = Array(1048576); a.splice(0, 0, 1)", "Uncaught RangeError: Invalid array length"},
      {"var a = Array(1048576); a.length = 1048577", "Uncaught RangeError: Invalid array length"},
      {"Array(1048575).concat([1]).length", "1048576"},
  });
}

}  // namespace
}  // namespace js
