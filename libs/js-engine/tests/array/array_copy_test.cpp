// copyWithin, the change-array-by-copy methods, sorting, flattening, frozen
// receivers and proxies as receivers.
#include "array_harness.hpp"

namespace js {
namespace {

using namespace array_test;

// Source and target ranges may overlap, so the copy direction matters. In the first case three
// values move up by one place: a forward copy would smear the 1 into 1,1,1,1, while copying from
// the end gives 1,1,2,3.
TEST(ArrayCopyWithin, DirectionsHolesAndArrayLikes) {
  // Negative positions count from the end: with length 5, target -2 is index 3, where two values
  // fit. An end of -5 on length 3 clamps to 0, leaving nothing to copy. A hole is copied as a
  // hole, by deleting the target: index 1 is missing, so index 0 disappears, and in the array-like
  // the missing index 1 removes index 2.
  check({
      {"[1, 2, 3, 4].copyWithin(1, 0).join()", "1,1,2,3"},
      {"[1, 2, 3, 4].copyWithin(0, 2).join()", "3,4,3,4"},
      {"[1, 2, 3, 4, 5].copyWithin(-2, 0, 2).join()", "1,2,3,1,2"},
      {"[1, 2, 3, 4, 5].copyWithin(0, 3, undefined).join()", "4,5,3,4,5"},
      {"[1, 2, 3].copyWithin(0, 1, -5).join()", "1,2,3"},
      {"var a = [1, , 3]; a.copyWithin(0, 1); (0 in a) + '|' + a[1] + a[2]", "false|33"},
      {"var o = {length: 3, 0: 'a', 2: 'c'}; var r = [].copyWithin.call(o, 1, 0); (r === o) + o[1] + (2 in o)",
       "truea" "false"},
      {"[].copyWithin.length", "2"},
  });
}

// These methods return a new array and leave the receiver alone. Unlike copyWithin they read a
// hole as undefined, so the result has every index present, which the "in" checks show.
TEST(ArrayByCopy, WithToReversedToSpliced) {
  // For with(), -4 on length 3 resolves to -1 and is out of range, as is 3. toSpliced tells absent
  // arguments from given ones: none removes nothing, a start alone removes everything from there.
  // Inserting one value at length 9007199254740991 would make 2^53, which is a TypeError and takes
  // precedence over the RangeError that the engine gives for results too long to build, here
  // 2000000.
  check({
      {"[1, 2, 3].with(-1, 9).join()", "1,2,9"},
      {"[1, 2, 3].with(3, 9)", "Uncaught RangeError: Invalid index"},
      {"[1, 2, 3].with(-4, 9)", "Uncaught RangeError: Invalid index"},
      {"var r = [1, , 3].with(0, 0); (1 in r) + '|' + r[1]", "true|undefined"},
      {"var r = [1, , 3].toReversed(); r.join() + '|' + (1 in r)", "3,,1|true"},
      {"var o = {length: 3, 1: 'x', m: [].toReversed}; var r = o.m(); '' + r[0] + r[1] + r[2]",
       "undefinedxundefined"},
      {"[1, 2, 3].toSpliced(1, 1, 'a', 'b').join()", "1,a,b,3"},
      {"[1, 2, 3].toSpliced().join()", "1,2,3"},
      {"[1, 2, 3].toSpliced(1).join()", "1"},
      {"[1, 2, 3].toSpliced(-1, 0, 'z').join()", "1,2,z,3"},
      {"var a = [1, 2]; a.toSpliced(0, 1); a.toReversed(); a.with(0, 5); a.join()", "1,2"},
      {"var o = {length: 9007199254740991, m: [].toSpliced}; o.m(0, 0, 1)",
       "Uncaught TypeError: The spliced array would exceed the maximum array length"},
      {"var o = {length: 2000000, m: [].with}; o.m(0, 1)", "Uncaught RangeError: Invalid array length"},
      {"var o = {length: 2000000, m: [].toReversed}; o.m()", "Uncaught RangeError: Invalid array length"},
      {"var o = {length: 2000000, m: [].toSpliced}; o.m(0, 0)", "Uncaught RangeError: Invalid array length"},
      {"var o = {length: 2000000, m: [].toSorted}; o.m()", "Uncaught RangeError: Invalid array length"},
      // No species lookup.
      {"var a = [1]; a.constructor = null; Array.isArray(a.toReversed()) && Array.isArray(a.with(0, 1))", "true"},
  });
}

// Both methods put undefined after the sorted values, but they treat the hole differently. sort
// leaves it missing at the very end, so index 3 exists and index 4 does not; toSorted reads it as
// undefined, so index 4 exists too, and a[0] is still 3.
TEST(ArraySort, HolesUndefinedAndToSorted) {
  // Comparator results are converted to numbers. NaN counts as 0 and keeps the order, the string
  // '1' always puts the later value first and so reverses the list, and '-1' keeps it. The
  // comparator is checked before the receiver, which is why an undefined receiver with comparator
  // 5 reports the comparator. Sorting must finish before the first write to the receiver, or the
  // throwing comparator would leave it half sorted.
  check({
      {"var a = [3, undefined, 1, , 2]; a.sort(); a.length + '|' + a.join() + '|' + (3 in a) + (4 in a)",
       "5|1,2,3,,|truefalse"},
      {"var a = [3, undefined, 1, , 2]; var r = a.toSorted(); r.length + '|' + r.join() + '|' + (4 in r) + '|' + a[0]",
       "5|1,2,3,,|true|3"},
      {"[10, 9, 1].toSorted(function (a, b) { return a - b; }).join()", "1,9,10"},
      {"[1, 2, 3].sort(function () { return NaN; }).join()", "1,2,3"},
      {"[1, 2, 3].sort(function () { return '1'; }).join()", "3,2,1"},
      {"[1, 2, 3].sort(function () { return '-1'; }).join()", "1,2,3"},
      {"[1, 2].sort(null)", "Uncaught TypeError: Array.prototype.sort comparator must be undefined or a function"},
      {"Array.prototype.sort.call(undefined, 5)",
       "Uncaught TypeError: Array.prototype.sort comparator must be undefined or a function"},
      {"[].toSorted(5)", "Uncaught TypeError: Array.prototype.toSorted comparator must be undefined or a function"},
      {"var o = {length: 3, 0: 'b', 1: 'a', m: [].sort}; o.m(); o[0] + o[1] + (2 in o)", "abfalse"},
      // A comparator error leaves the receiver as it was.
      {"var a = [3, 2, 1, 0]; var n = 0;"
       "try { a.sort(function (x, y) { if (++n == 3) throw 'stop'; return x - y; }); } catch (e) {} a.join()",
       "3,2,1,0"},
      // Stable: equal keys keep their order.
      {"var a = [{k: 1, n: 'A'}, {k: 0, n: 'B'}, {k: 1, n: 'C'}];"
       "a.sort(function (x, y) { return x.k - y.k; }).map(function (x) { return x.n; }).join('')",
       "BAC"},
  });
}

// Without a comparator the texts are ordered by UTF-16 code units, not by code points or UTF-8
// bytes. U+10000 starts with the surrogate D800 and U+1F600 with D83D, so both come before U+E000
// and U+FFFF, although U+10000 and U+1F600 are the larger code points.
TEST(ArraySort, DefaultOrderTexts) {
  // Numbers compare as texts, so '10' precedes 2; null sorts as "null", before "true", but join
  // prints it as empty. Each comparison converts both sides, hence 6 calls for three comparisons.
  // A Symbol throws only when it must become text: with a comparator it is passed along
  // unconverted.
  check({
      {"['b', 'a', 'ab', '', '\\u00e4', 'B'].sort().join('|')", "|B|a|ab|b|\u00e4"},
      {"[2, '10', 1, true, null].sort().join('|')", "1|10|2||true"},
      {"['\\uE000', '\\u{10000}', '\\uFFFF', '\\u{1F600}'].toSorted()"
       ".map(function (s) { return s === '\\uE000' ? 'e' : s === '\\uFFFF' ? 'f' : s === '\\u{10000}' ? 'u' : 'g'; })"
       ".join()",
       "u,g,e,f"},
      // Objects convert at every comparison: three values, three comparisons.
      {"var n = 0; var o = {toString: function () { n++; return 'x'; }}; [o, o, o].sort(); n", "6"},
      {"[Symbol.iterator, 1].sort()", "Uncaught TypeError: Cannot convert a Symbol value to a string"},
      {"[1, Symbol.iterator].sort(function () { return 0; }).length", "2"},
  });
}

// The logs pin the exact calls, so another algorithm fails here even if it sorts correctly. For
// 4,3,2,1 the pairs 43 and 21 give the runs 3,4 and 1,2; merging asks 31 and takes 1, asks 32 and
// takes 2, then copies 3,4 without a further call because the right run is used up.
TEST(ArraySort, ComparatorCallOrder) {
  // Bottom-up merge: runs of one, then of two, ...; the earlier position is
  // always the first argument, and every comparison charges a step.
  check({
      {"var log = []; [3, 2, 1].sort(function (a, b) { log.push('' + a + b); return a - b; }); log.join()",
       "32,21"},
      {"var log = []; [1, 2, 3, 4].sort(function (a, b) { log.push('' + a + b); return a - b; }); log.join()",
       "12,34,13,23"},
      {"var log = []; [4, 3, 2, 1].sort(function (a, b) { log.push('' + a + b); return a - b; }); log.join()",
       "43,21,31,32"},
      {"var log = []; [2, 1].sort(function (a, b) { log.push('' + a + b); return a - b; }); log.join()", "21"},
      {"var n = 0; [1].sort(function () { n++; return 0; }); [].sort(function () { n++; return 0; }); n", "0"},
      // Undefined values never reach the comparator and end up last.
      {"var a = [undefined, 3, undefined, 1]; a.sort(function (x, y) {"
       "  if (x === undefined || y === undefined) throw 'u'; return x - y; }); a.join() + '|' + a.length",
       "1,3,,|4"},
  });
}

// The receiver of the call is undefined, which a sloppy function sees as globalThis. So o.c finds
// this defined and returns 0, keeping 3,1,2, and binding it to an object does the same. Generator
// and async comparators return objects that convert to NaN, which also keeps the order, while an
// object with valueOf is converted and counts. The proxy case logs 31, then 12 and 32 from merging
// 1,3 with 2.
TEST(ArraySort, ComparatorKinds) {
  // Every kind of function sorts alike, called as a plain call would call it.
  check({
      {"var t; [2, 1].sort(function () { t = this; return 0; }); t === globalThis", "true"},
      {"var t = 0; [2, 1].sort(function () { 'use strict'; t = this; return 0; }); t", "undefined"},
      {"[3, 1, 2].sort((a, b) => a - b).join()", "1,2,3"},
      {"var o = {k: -1, c(a, b) { return this === undefined ? a - b : 0; }};"
       " [3, 1, 2].sort(o.c).join() + '|' + [3, 1, 2].sort(o.c.bind({})).join()", "3,1,2|3,1,2"},
      {"class K { static c(a, b) { return b - a; } } [1, 3, 2].sort(K.c).join()", "3,2,1"},
      {"[3, 1, 2].sort(function () { return arguments[0] - arguments[1]; }).join()", "1,2,3"},
      {"[3, 1, 2].sort(function (a, b) { var d = () => a - b; return d(); }).join()", "1,2,3"},
      {"[3, 1, 2].sort(function (a, b = 0) { return a - b; }).join()", "1,2,3"},
      {"[3, 1, 2].sort(function (a, b) { return {valueOf() { return b - a; }}; }).join()", "3,2,1"},
      {"[3, 1, 2].sort(function* () {}).join() + [3, 1, 2].sort(async function () { return -1; }).join()",
       "3,1,23,1,2"},
      {"[1, 2].sort(class {})", "Uncaught TypeError: Class constructors cannot be invoked without 'new'"},
      // A comparator that sorts with itself, and one that never returns.
      {"var depth = 0; function c(a, b) { if (depth++ < 3) [5, 4].sort(c); return a - b; } [3, 1, 2].sort(c).join()",
       "1,2,3"},
      {"function c(a, b) { return c(a, b); } [2, 1].sort(c)", "Uncaught RangeError: Maximum call stack size exceeded"},
      {"var log = []; [3, 1, 2].sort(new Proxy(function (a, b) { return a - b; },"
       " {apply(t, self, args) { log.push(args.join('')); return t(...args); }})).join() + '|' + log.join()",
       "1,2,3|31,12,32"},
  });
}

// Holes are dropped at each level that is read, even at depth 0, where nothing is unpacked. A
// cycle ends when the depth runs out: for a = [1, a], one level gives 1, 1, a. With Infinity only
// the stack limit stops it, as a RangeError that script can catch.
TEST(ArrayFlat, DepthsHolesAndCycles) {
  // The depth is converted to an integer: -1 and NaN act as 0, '2' as 2, and undefined means the
  // default of 1. An element is tested for being an array only while depth remains, so a revoked
  // proxy throws at depth 1 but is carried over as a plain element at depth 0. The big case would
  // need 1048577 elements and is refused.
  check({
      {"var r = [1, [2, [3, [4]]]].flat(); r.length + '|' + Array.isArray(r[2]) + '|' + r.join()", "3|true|1,2,3,4"},
      {"[1, [2, [3, [4]]]].flat(Infinity).length", "4"},
      {"[1, , [2]].flat(0).length", "2"},
      {"[1, [2]].flat(-1).length", "2"},
      {"[1, [2]].flat(NaN).length", "2"},
      {"[1, [2, [3]]].flat('2').length", "3"},
      {"[1, [2, [3]]].flat(undefined).length", "3"},
      {"[, 1, [, 2]].flat().join()", "1,2"},
      {"var a = [1]; a.push(a); var r = a.flat(); r.length + '|' + (r[2] === a)", "3|true"},
      {"var a = [1]; a.push(a); a.flat(Infinity)", "Uncaught RangeError: Maximum call stack size exceeded"},
      {"[makeProxy([1, 2], {})].flat().join()", "1,2"},
      {"var p = makeProxy([], {}); revoke(p); [p].flat()",
       "Uncaught TypeError: Cannot perform 'IsArray' on a proxy that has been revoked"},
      {"var p = makeProxy([], {}); revoke(p); [p].flat(0).length", "1"},
      {"var big = Array(1048576).fill(1); [big, [1]].flat()", "Uncaught RangeError: Invalid array length"},
      {"var o = {length: 2, 0: [1], 1: 2, m: [].flat}; o.m().join()", "1,2"},
  });
}

// The callback's result is unpacked exactly one level: two calls returning [x, [x]] give four
// entries, and the inner arrays survive. Only real arrays are unpacked, so an array-like result
// stays a single element.
TEST(ArrayFlat, FlatMap) {
  // The callback is checked before any element is read, so an empty receiver still throws. It runs
  // once per source element, never for the elements of what it returned, and holes are skipped.
  // The second argument becomes this inside the callback.
  check({
      {"var r = [1, 2].flatMap(function (x) { return [x, [x]]; }); r.length + '|' + Array.isArray(r[1])", "4|true"},
      {"[1].flatMap(function (x) { return {length: 1, 0: x}; }).length", "1"},
      {"[5].flatMap(function (v, i, o) { return [this.k, v, i, o.length]; }, {k: 'k'}).join()", "k,5,0,1"},
      {"var n = 0; [[1], [2]].flatMap(function (x) { n++; return x; }); n", "2"},
      {"[].flatMap(5)", "Uncaught TypeError: Array.prototype.flatMap requires a callback function"},
      {"[].flatMap()", "Uncaught TypeError: Array.prototype.flatMap requires a callback function"},
      {"[, 1].flatMap(function (x) { return x; }).join()", "1"},
  });
}

// ECMA-262 writes with throwing Set in fill, reverse, copyWithin, sort and
// concat's length.
TEST(ArrayFrozen, Receivers) {
  // The error names the first write that fails, so these texts pin the order of steps: pop deletes
  // index 1 before touching length, while shift first moves a value into index 0. A method with no
  // write to make succeeds, as with fill on an empty array or reverse on one element, but sort
  // writes back even when the order was already right. The copying methods write only to their new
  // array and work on frozen receivers.
  check({
      {"freeze([1, 2]).fill(0)", "Uncaught TypeError: Cannot assign to read-only property '0'"},
      {"freeze([]).fill(0).length", "0"},
      {"freeze([1, 2]).reverse()", "Uncaught TypeError: Cannot assign to read-only property '0'"},
      {"freeze([1]).reverse().length", "1"},
      {"freeze([1, 2, 3]).copyWithin(0, 1)", "Uncaught TypeError: Cannot assign to read-only property '0'"},
      {"freeze([1, 2]).sort()", "Uncaught TypeError: Cannot assign to read-only property '0'"},
      {"freeze([1, 2]).push(3)", "Uncaught TypeError: Cannot add property 2, object is not extensible"},
      // The length write of a method that adds nothing still meets the read-only length.
      {"freeze([1, 2]).unshift()", "Uncaught TypeError: Cannot assign to read-only property 'length'"},
      {"(function () { 'use strict'; var a = freeze([1, 2]); a.length = 2; })()",
       "Uncaught TypeError: Cannot assign to read-only property 'length'"},
      {"freeze([1, 2]).pop()", "Uncaught TypeError: Cannot delete property '1'"},
      {"freeze([1, 2]).shift()", "Uncaught TypeError: Cannot assign to read-only property '0'"},
      {"freeze([1, 2]).splice(0, 1)", "Uncaught TypeError: Cannot assign to read-only property '0'"},
      {"var a = freeze([3, 1, 2]); a.toSorted().join() + '|' + a.toReversed().join() + '|' + a.with(0, 9).join()"
       "+ '|' + a.toSpliced(0, 1).join() + '|' + a.slice(1).join() + '|' + a.concat([4]).join()",
       "1,2,3|2,1,3|9,1,2|1,2|1,2|3,1,2,4"},
      {"var a = freeze([1, [2]]); a.flat().join() + '|' + a.map(function (x) { return x; }).length", "1,2|2"},
      {"var it = freeze([1]).values(); it.next().value", "1"},
  });
}

// The traps forward to the target, so the results stay correct while the log records which
// operations script can observe, and in what order.
TEST(ArrayProxy, Receivers) {
  // A proxy that logs the traps it sees.
  const std::string logged =
      "var log = []; var h = {"
      "  get: function (t, k) { log.push('get ' + '' + k); return t[k]; },"
      "  has: function (t, k) { log.push('has ' + '' + k); return k in t; },"
      "  set: function (t, k, v) { log.push('set ' + '' + k); t[k] = v; return true; },"
      "  deleteProperty: function (t, k) { log.push('delete ' + '' + k); delete t[k]; return true; } };";
  // copyWithin and sort ask "has" before "get" to detect holes; toReversed does not ask, since it
  // reads holes as undefined, and goes from the last index down. sort reads everything before its
  // first set. The iterator reads length again at each step, so the second next() sees only the
  // length and ends. A delete or set trap that returns false must surface as a TypeError, not be
  // ignored.
  check({
      {(logged + "var p = makeProxy([1, 2, 3], h); [].copyWithin.call(p, 0, 2); log.join()").c_str(),
       "get length,has 2,get 2,set 0"},
      {(logged + "var p = makeProxy([1, 2], h); [].toReversed.call(p).join() + '|' + log.join()").c_str(),
       "2,1|get length,get 1,get 0"},
      {(logged + "var p = makeProxy([1, [2]], h); [].flat.call(p).join()").c_str(), "1,2"},
      {(logged + "var p = makeProxy([2, 1], h); [].sort.call(p); log.join()").c_str(),
       "get length,has 0,get 0,has 1,get 1,set 0,set 1"},
      {(logged + "var p = makeProxy([1], h); var it = [].values.call(p); it.next(); it.next(); log.join()").c_str(),
       "get length,get 0,get length"},
      {(logged + "var p = makeProxy([1, , 3], h); [].with.call(p, 1, 2).join()").c_str(), "1,2,3"},
      {"var p = makeProxy([1, 2], {}); Array.from(p).join() + '|' + Array.of.call(undefined, p)[0][1]", "1,2|2"},
      {"var p = makeProxy([1], {deleteProperty: function () { return false; }}); [].pop.call(p)",
       "Uncaught TypeError: Cannot delete property '0'"},
      {"var p = makeProxy([1], {set: function () { return false; }}); [].fill.call(p, 0)",
       "Uncaught TypeError: 'set' on proxy: trap returned falsish for property '0'"},
  });
}

}  // namespace
}  // namespace js
