// Console goldens: scripts (and heap fixtures for kinds scripts cannot make
// yet) in, console lines out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/collections/collections.hpp"
#include "builtins/console/console.hpp"
#include "js/engine.hpp"
#include "js/heap.hpp"
#include "js/object.hpp"
#include "js/parser.hpp"
#include "../script_table.hpp"

namespace js {
namespace {

using test::run_script;
using test::run_script_in;
using test::ScriptResult;

// The three flags make the property writable, enumerable and configurable, like one made by plain
// assignment. Enumerable is the second flag, which matters further down where a property is hidden
// from the console by turning it off.
void set_global(Interp& interp, std::string_view name, JsValue v) {
  define_str_property(interp.heap, *interp.global_object, name, Property::data(std::move(v), true, true, true));
}

void define(Interp& interp, ObjId obj, std::string_view key, JsValue v) {
  define_str_property(interp.heap, obj, key, Property::data(std::move(v), true, true, true));
}

// A function that must never be called by the console: calling it leaves a
// line behind.
void tripwire(Completion& result, Interp& interp, JsValue, const JsValue*, size_t) {
  // The line lands in the same list the tests compare, so a getter, setter or trap that runs by
  // mistake breaks the expected output by itself, with no extra counter.
  interp.console_lines.emplace_back("tripwire ran");
  result = JsValue::number(1);
}

JsValue tripwire_fn(Interp& interp) { return JsValue::function(create_native_function(interp, tripwire, "t", 0)); }

ObjId plain(Interp& interp) { return alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]); }
// The elements are taken by value and moved into the heap array. Passing `JsValue::empty()` as an
// element makes a hole.
ObjId array(Interp& interp, std::vector<JsValue> elements) {
  return alloc_array(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], std::move(elements));
}

struct LinesCase {
  const char* source;
  // One string per console call, not per line break: logging a text with a newline in it gives one
  // entry that contains the newline.
  std::vector<std::string> lines;
};

// A script that throws simply prints fewer lines, so its outcome is added to the failure message
// to show the error behind the missing ones.
void check_lines(const std::vector<LinesCase>& cases) {
  for (const auto& c : cases) {
    ScriptResult r = run_script(c.source);
    EXPECT_EQ(r.console, c.lines) << c.source << "\n  outcome: " << r.outcome;
  }
}

// Arguments are joined by one space even when they are empty: `console.log('x', '')` gives "x "
// and two empty strings give a single space, while no arguments give an empty line. Negative zero
// prints as 0 both at the top and inside an array.
TEST(ConsoleFormat, PrimitivesAndJoining) {
  check_lines({
      {"console.log('a', 1, 'b')", {"a 1 b"}},
      {"console.log()", {""}},
      {"console.log(null, undefined, true, false)", {"null undefined true false"}},
      {"console.log(-0, [-0], 0.5, 1e21, NaN, -Infinity)", {"0 [ 0 ] 0.5 1e+21 NaN -Infinity"}},
      {"console.info(1); console.warn(2); console.error(3); console.debug(4)", {"1", "2", "3", "4"}},
      {"console.log('x', ''); console.log('', '')", {"x ", " "}},
  });
  // The call's own value is undefined, whatever was printed.
  EXPECT_EQ(run_script("console.log(1)").outcome, "undefined");
}

// Quoting depends on the position, not on the text. A string given as an argument is written bare;
// inside an array or object it gets single quotes, and quotes, newlines and backslashes in it are
// left unescaped. In the last row the script's string is one backslash, printed as one.
TEST(ConsoleFormat, StringsQuotedOnlyWhenNested) {
  check_lines({
      {"console.log(\"it's\", [\"it's\"])", {"it's [ 'it's' ]"}},
      {"console.log({s: 'q'}, 'q', ['q', ['q']])", {"{ s: 'q' } q [ 'q', [ 'q' ] ]"}},
      {"console.log('a\\nb', ['a\\nb'])", {"a\nb [ 'a\nb' ]"}},
      {"console.log(['', \"\\\\\"])", {"[ '', '\\' ]"}},
  });
}

// Object keys follow property order: integer keys ascending, then the others as they were added,
// so b, 2, a, 1 prints as 1, 2, b, a. Keys are never quoted, a hole prints as undefined, and named
// properties of an array are left out. An object met twice without a cycle is written out twice.
TEST(ConsoleFormat, ArraysAndObjects) {
  check_lines({
      {"console.log({}, [], {a: 1, b: 'x'})", {"{} [] { a: 1, b: 'x' }"}},
      {"var o = {}; o.b = 1; o[2] = 2; o.a = 3; o[1] = 4; console.log(o)", {"{ 1: 4, 2: 2, b: 1, a: 3 }"}},
      {"var h = [1, 2, 3]; delete h[1]; console.log(h)", {"[ 1, undefined, 3 ]"}},
      {"var a = [1]; a.x = 2; console.log(a)", {"[ 1 ]"}},
      {"console.log([{a: [1, {b: null}]}])", {"[ { a: [ 1, { b: null } ] } ]"}},
      {"var o = {'a b': 1, '': 2}; console.log(o)", {"{ a b: 1, : 2 }"}},
      {"var x = {v: 1}; console.log([x, x], {p: x, q: x})", {"[ { v: 1 }, { v: 1 } ] { p: { v: 1 }, q: { v: 1 } }"}},
      {"function f() {} console.log(f, [f], () => 1, {f: f})", {"[Function] [ [Function] ] [Function] { f: [Function] }"}},
  });
}

// Accessors are shown by kind, and the 'ran' lines their bodies would print must not appear. What
// is listed are own enumerable properties: the class getter `y` lives on the prototype and is
// missing from the instance, and an error shows `code` but not its message.
TEST(ConsoleFormat, ScriptMadeKinds) {
  check_lines({
      {"var o = { get a() { console.log('ran'); return 1 }, set b(v) { console.log('ran') }, "
       "get c() { return 1 }, set c(v) {} }; console.log(o, [o])",
       {"{ a: [Getter], b: [Setter], c: [Getter/Setter] } [ { a: [Getter], b: [Setter], c: [Getter/Setter] } ]"}},
      {"class P { constructor() { this.x = 1 } get y() { return 2 } }; console.log(new P(), P, [P])",
       {"{ x: 1 } [Function] [ [Function] ]"}},
      {"function f() {} console.log(f.bind(null), [f.bind(null)])", {"[Function] [ [Function] ]"}},
      // Errors keep message, name and stack off their own enumerable keys.
      {"console.log(new Error('boom'), [new TypeError('x')])", {"{} [ {} ]"}},
      {"var e = new Error('m'); e.code = 7; console.log(e)", {"{ code: 7 }"}},
      {"console.log([1, , 3], [, ])", {"[ 1, undefined, 3 ] [ undefined ]"}},
      {"(function () { console.log(arguments) })(1, 'a')", {"{ 0: 1, 1: 'a' }"}},
      {"var t = 0; var h = { get() { t++ }, ownKeys() { t++; return [] } };"
       "console.log(new Proxy([1, [2]], h), new Proxy({a: 1}, h), new Proxy(function () {}, h), t)",
       {"[ 1, [ 2 ] ] { a: 1 } [Function] 0"}},
  });
}

// The argument itself is at depth 0 and an object or array at depth 6 is replaced by its
// placeholder. In the first row the values of a to f are at depths 1 to 6, so f's object becomes
// [Object]. An empty array at that depth is cut too and prints as [Array], not [].
TEST(ConsoleFormat, NestingCutAtDepthSix) {
  check_lines({
      {"console.log({a: {b: {c: {d: {e: {f: {g: 1}}}}}}})", {"{ a: { b: { c: { d: { e: { f: [Object] } } } } } }"}},
      {"console.log({a: {b: {c: {d: {e: {f: 1}}}}}})", {"{ a: { b: { c: { d: { e: { f: 1 } } } } } }"}},
      {"console.log([[[[[[[1]]]]]]])", {"[ [ [ [ [ [ [Array] ] ] ] ] ] ]"}},
      {"console.log([[[[[['s', [], {}]]]]]])", {"[ [ [ [ [ [ 's', [Array], [Object] ] ] ] ] ] ]"}},
      // Primitives and functions are written in full at any depth.
      {"function f() {} console.log([[[[[[f, 'x', 2]]]]]])", {"[ [ [ [ [ [ [Function], 'x', 2 ] ] ] ] ] ]"}},
  });
}

// An object gets a number when it is first met again inside itself, and keeps it for the rest of
// the argument. In the row with [r.s, r], r.s becomes 1 during the first element; in the second, r
// becomes 2 and r.s still carries its <ref *1>, although it was met there just once.
TEST(ConsoleFormat, CycleMarkers) {
  check_lines({
      {"var o = {}; o.self = o; console.log(o)", {"<ref *1> { self: [Circular *1] }"}},
      {"var a = []; a.push(a, 1, a); console.log(a)", {"<ref *1> [ [Circular *1], 1, [Circular *1] ]"}},
      {"var a = {b: {}}; a.b.a = a; console.log(a)", {"<ref *1> { b: { a: [Circular *1] } }"}},
      {"var c = {b: {}}; c.b.b = c.b; console.log(c)", {"{ b: <ref *1> { b: [Circular *1] } }"}},
      {"var m = {n: {}}; m.n.m = m; m.n.n = m.n; console.log(m)",
       {"<ref *1> { n: <ref *2> { m: [Circular *1], n: [Circular *2] } }"}},
      {"var r = {}; r.s = {r: r}; console.log([r.s, r])",
       {"[ <ref *1> { r: { s: [Circular *1] } }, <ref *2> { s: <ref *1> { r: [Circular *2] } } ]"}},
      // Every argument numbers its references from 1.
      {"var p = {}; p.p = p; var q = []; q.push(q); console.log(p, q, p)",
       {"<ref *1> { p: [Circular *1] } <ref *1> [ [Circular *1] ] <ref *1> { p: [Circular *1] }"}},
      // A cycle is found before the depth cut.
      {"var r = {}; r.a = {b: {c: {d: {e: {f: r}}}}}; console.log(r)",
       {"<ref *1> { a: { b: { c: { d: { e: { f: [Circular *1] } } } } } }"}},
      {"var r = {}; r.a = {b: {c: {d: {e: {f: {g: r}}}}}}; console.log(r)",
       {"{ a: { b: { c: { d: { e: { f: [Object] } } } } } }"}},
  });
}

// The <ref *1> mark belongs in front of text already written by the time the cycle is found. A
// thousand back references check that it is placed once and that they share one number. The second
// array puts them a level deeper, inside pairs.
TEST(ConsoleFormat, SelfReferencingArrayOfAThousand) {
  ScriptResult r = run_script("var a = []; for (var i = 0; i < 1000; i++) a.push(a); console.log(a); "
                    "var b = []; for (var i = 0; i < 1000; i++) b.push([b, b]); console.log(b); 'end'");
  ASSERT_EQ(r.outcome, "end");
  ASSERT_EQ(r.console.size(), 2u);
  // The expected text starts with the mark and opening bracket; the loop adds the elements, with a
  // comma before each but the first.
  std::string a = "<ref *1> [ ";
  std::string b = "<ref *1> [ ";
  for (int i = 0; i < 1000; ++i) {
    a += i ? ", [Circular *1]" : "[Circular *1]";
    b += i ? ", [ [Circular *1], [Circular *1] ]" : "[ [Circular *1], [Circular *1] ]";
  }
  EXPECT_EQ(r.console[0], a + " ]");
  EXPECT_EQ(r.console[1], b + " ]");
}

// `JsValue::empty()` stands for an absent half of an accessor. A getter given as undefined counts
// as absent as well, so `u` prints as [Setter], and a property with neither half prints as
// undefined.
TEST(ConsoleFormat, AccessorsNeverRun) {
  Interp interp = new_interpreter();
  JsValue t = tripwire_fn(interp);
  ObjId o = plain(interp);
  define_str_property(interp.heap, o, "g", Property::accessor(t, JsValue::empty(), true, true));
  define_str_property(interp.heap, o, "gs", Property::accessor(t, t, true, true));
  define_str_property(interp.heap, o, "s", Property::accessor(JsValue::empty(), t, true, true));
  define_str_property(interp.heap, o, "none", Property::accessor(JsValue::empty(), JsValue::empty(), true, true));
  define_str_property(interp.heap, o, "u", Property::accessor(JsValue::undefined(), t, true, true));
  // This one is not enumerable, so it must be missing from the output altogether.
  define_str_property(interp.heap, o, "hidden", Property::accessor(t, t, false, true));
  set_global(interp, "o", JsValue::object(o));

  // Array elements are data reads: an own accessor, or one found along the
  // prototype chain for a hole, reads as undefined.
  ObjId proto = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype]);
  // The array below has holes at 1, 2 and 3. Index 2 finds this accessor on the prototype and must
  // read as undefined without running it, while index 3 finds a data property and shows its value.
  define_str_property(interp.heap, proto, "2", Property::accessor(t, t, true, true));
  define(interp, proto, "3", JsValue::string("from proto"));
  ObjId arr = alloc_array(interp.heap, proto,
                          {JsValue::number(1), JsValue::empty(), JsValue::empty(), JsValue::empty()});
  // Index 1 becomes an own accessor of the array itself. An object would show it as
  // [Getter/Setter], but an array element shows as undefined.
  ASSERT_TRUE(put_index_descriptor(interp.heap, arr, 1, Property::accessor(t, t, true, true)));
  set_global(interp, "arr", JsValue::object(arr));

  ScriptResult r = run_script_in(interp, "console.log(o); console.log(arr); console.log([o])");
  EXPECT_EQ(r.console, (std::vector<std::string>{
                         "{ g: [Getter], gs: [Getter/Setter], s: [Setter], none: undefined, u: [Setter] }",
                         "[ 1, undefined, undefined, 'from proto' ]",
                         "[ { g: [Getter], gs: [Getter/Setter], s: [Setter], none: undefined, u: [Setter] } ]",
                     }));
}

// Kinds built straight on the heap are formatted without going through a script. Hidden and
// symbol-keyed properties do not appear, an object without a prototype prints like any other, and
// a Map shows its own properties and not its entries.
TEST(ConsoleFormat, HiddenKeysAndHeapKinds) {
  Interp interp = new_interpreter();
  ObjId o = plain(interp);
  define(interp, o, "v", JsValue::number(1));
  define_str_property(interp.heap, o, "hidden", Property::data(JsValue::number(2), true, false, true));
  SymbolId sx = new_symbol(interp, std::string("x"));
  SymbolId anon = new_symbol(interp, std::nullopt);
  // The symbol key is enumerable, so its absence from "{ v: 1 }" comes from its being a symbol and
  // not from its flags.
  define_symbol_property(interp.heap, o, sx, Property::data(JsValue::number(3), true, true, true));

  ObjId bare = alloc_object(interp.heap, std::nullopt);
  define(interp, bare, "a", JsValue::number(1));
  ObjId map = new_collection(interp, interp.intrinsics[Intrinsic::MapPrototype], CollectionKind::Map);
  // The Map is given an entry on purpose; the expected "{}" would prove little with an empty one.
  collection_table(interp, map, CollectionKind::Map)->set(interp.heap, JsValue::number(1), JsValue::number(2));
  ObjId error = make_error(interp, ErrorKind::TypeError, "boom");

  BigInt ten;
  // The magnitude is held as 32-bit limbs with the sign kept apart, so -5 is the limb 5 with
  // `negative` set, and a BigInt without limbs is zero.
  ten.mag = {10};
  BigInt minus_five;
  minus_five.mag = {5};
  minus_five.negative = true;

  struct Case {
    JsValue value;
    const char* top;     // as an argument
    const char* nested;  // inside an array
  };
  const Case cases[] = {
      {JsValue::object(o), "{ v: 1 }", "[ { v: 1 } ]"},
      {JsValue::symbol(sx), "Symbol(x)", "[ Symbol(x) ]"},
      {JsValue::symbol(anon), "Symbol()", "[ Symbol() ]"},
      {JsValue::object(bare), "{ a: 1 }", "[ { a: 1 } ]"},
      {JsValue::object(map), "{}", "[ {} ]"},
      {JsValue::object(error), "{}", "[ {} ]"},
      {JsValue::bigint(ten), "10n", "[ 10n ]"},
      {JsValue::bigint(minus_five), "-5n", "[ -5n ]"},
      {JsValue::bigint(BigInt{}), "0n", "[ 0n ]"},
      {JsValue::string("s"), "s", "[ 's' ]"},
      {JsValue::function(create_native_function(interp, tripwire, "t", 0)), "[Function]", "[ [Function] ]"},
  };
  // Each value is formatted twice, as an argument and wrapped in a new array, because the position
  // decides whether a string gets quotes.
  for (const Case& c : cases) {
    EXPECT_EQ(format_console_value(interp, c.value), c.top);
    EXPECT_EQ(format_console_value(interp, JsValue::object(array(interp, {c.value}))), c.nested);
  }
  // The third parameter says whether the value is an argument, and the fourth is its depth.
  // Starting at 6 reaches the cut at once, so even a value that would be short in full gives its
  // placeholder.
  EXPECT_EQ(format_console_value(interp, JsValue::string("s"), false), "'s'");
  EXPECT_EQ(format_console_value(interp, JsValue::object(o), true, 6), "[Object]");
  EXPECT_EQ(format_console_value(interp, JsValue::object(array(interp, {})), true, 6), "[Array]");
  // Formatting returns its text and adds no console line. The list would also hold a line if the
  // tripwire had been called.
  EXPECT_TRUE(interp.console_lines.empty());
}

// A proxy is shown by reading its target directly. The handler's traps are tripwires, so any that
// ran would add lines of their own to the compared output.
TEST(ConsoleFormat, ProxiesShowTheirTargetAndNoTrapRuns) {
  Interp interp = new_interpreter();
  JsValue t = tripwire_fn(interp);
  ObjId handler = plain(interp);
  for (const char* trap : {"get", "getOwnPropertyDescriptor", "ownKeys", "has", "getPrototypeOf"})
    define(interp, handler, trap, t);
  ObjId target = array(interp, {JsValue::number(1)});
  ObjId live = alloc_proxy_object(interp.heap, JsValue::object(target), JsValue::object(handler));
  ObjId revoked = alloc_proxy_object(interp.heap, JsValue::object(target), JsValue::object(handler));
  // Revoking after creation leaves nothing to show, hence the fixed text [Proxy (revoked)] at both
  // positions.
  revoke_proxy(interp.heap, revoked);
  ObjId inner = plain(interp);
  define(interp, inner, "a", JsValue::number(1));
  // A proxy of a proxy: formatting has to go through both layers to reach the object with the key
  // a.
  ObjId twice = alloc_proxy_object(
      interp.heap, JsValue::object(alloc_proxy_object(interp.heap, JsValue::object(inner), JsValue::object(handler))),
      JsValue::object(handler));
  ObjId of_fn = alloc_proxy_object(interp.heap, t, JsValue::object(handler));
  // A proxy whose target holds the proxy: the target is what is met again.
  ObjId loop_target = plain(interp);
  ObjId loop = alloc_proxy_object(interp.heap, JsValue::object(loop_target), JsValue::object(handler));
  define(interp, loop_target, "p", JsValue::object(loop));
  set_global(interp, "live", JsValue::object(live));
  set_global(interp, "revoked", JsValue::object(revoked));
  set_global(interp, "twice", JsValue::object(twice));
  set_global(interp, "ofFn", JsValue::object(of_fn));
  set_global(interp, "loop", JsValue::object(loop));

  // In four arrays the proxy is at depth 4 and its target at 5, so [ 1 ] is written. In five the
  // target reaches depth 6 and becomes [Array]. In six the proxy itself is at 6 and becomes
  // [Proxy].
  ScriptResult r = run_script_in(interp,
                       "console.log(live, [live], revoked, [revoked]);"
                       "console.log([[[[live]]]], [[[[[live]]]]], [[[[[[live]]]]]]);"
                       "console.log(twice, ofFn, loop)");
  EXPECT_EQ(r.console, (std::vector<std::string>{
                         "[ 1 ] [ [ 1 ] ] [Proxy (revoked)] [ [Proxy (revoked)] ]",
                         // The target is one level deeper than its proxy.
                         "[ [ [ [ [ 1 ] ] ] ] ] [ [ [ [ [ [Array] ] ] ] ] ] [ [ [ [ [ [ [Proxy] ] ] ] ] ] ]",
                         "{ a: 1 } [Function] <ref *1> { p: [Circular *1] }",
                     }));
}

TEST(ConsoleObject, ShapeOfTheConsole) {
  Interp interp = new_interpreter();
  auto console = get_own_data_value(interp.heap, *interp.global_object, "console");
  ASSERT_TRUE(console && console->is_object());
  ObjId c = console->as_object();
  // The console object has no prototype, so inherited members such as toString are not found on
  // it.
  EXPECT_FALSE(interp.heap.at(c).prototype.has_value());
  EXPECT_EQ(own_string_keys(interp.heap, c).size(), 0u);  // all five are non-enumerable
  // The five methods share one native routine but must be five distinct function objects, so the
  // ids seen so far are kept and each new one is compared with them.
  std::vector<FunctionId> seen;
  for (const char* name : {"log", "info", "warn", "error", "debug"}) {
    auto p = get_own_str_property(interp.heap, c, name);
    ASSERT_TRUE(p && p->is_data() && p->value.is_function()) << name;
    EXPECT_TRUE(p->writable && !p->enumerable && p->configurable) << name;
    FunctionId f = p->value.as_function();
    for (FunctionId other : seen) EXPECT_NE(f, other) << name;
    seen.push_back(f);
    // `get_if` yields null when the function is of another kind, so the assertion has to come
    // before the record is read.
    auto* rec = std::get_if<fn::Builtin>(&interp.functions[f]);
    ASSERT_TRUE(rec) << name;
    EXPECT_EQ(rec->native, &console_log) << name;
    EXPECT_FALSE(rec->ctor_flag) << name;
    EXPECT_FALSE(has_own_str_property(interp.heap, rec->object, "name")) << name;
    EXPECT_FALSE(has_own_str_property(interp.heap, rec->object, "length")) << name;
  }
}

// ---- the run's console budget and the formatting-work ceiling

const std::string kConsoleAbort = "Fatal: " + std::string(kConsoleLimitText);

// Counts one byte per line on top of its text, the same way the budget counts a line end.
size_t kept_bytes(const std::vector<std::string>& lines) {
  size_t total = 0;
  for (const auto& l : lines) total += l.size() + 1;
  return total;
}

TEST(ConsoleBudget, PastTheBudgetOneLineSaysSoAndLaterLinesAreDropped) {
  // 100-byte lines: 10381 fit whole (1048481 bytes with their line ends),
  // the next is cut to the 94 bytes that fit, then the notice.
  ScriptResult r = run_script("var s = '0123456789'; s = s + s + s + s + s + s + s + s + s + s;"
                    "for (var i = 0; i < 20000; i++) console.log(s); 'end'");
  EXPECT_EQ(r.outcome, "end");
  // 10381 whole lines, one cut line and the notice. The whole lines take 101 bytes each, 1048481
  // together, which leaves 95 of 1048576: 94 for text and one for the line end.
  ASSERT_EQ(r.console.size(), 10383u);
  EXPECT_EQ(r.console[10380].size(), 100u);
  EXPECT_EQ(r.console[10381], r.console[0].substr(0, 94));
  EXPECT_EQ(r.console.back(), kConsoleTruncatedText);
  // The notice is not paid for from the budget, so its bytes and line end are taken off first.
  // What remains must fill the budget exactly.
  EXPECT_EQ(kept_bytes(r.console) - (kConsoleTruncatedText.size() + 1), kConsoleBudgetBytes);
}

TEST(ConsoleBudget, ACutLineEndsOnAWholeCharacter) {
  // 'é' is two bytes; the room left for text is odd, so one byte is given up.
  ScriptResult r = run_script("var s = '\u00e9'; while (s.length < 600000) s += s; console.log(s); console.log('after'); 'end'");
  EXPECT_EQ(r.outcome, "end");
  ASSERT_EQ(r.console.size(), 2u);
  // One byte of the budget goes to the line end, leaving 1048575 for text. Half a character cannot
  // be kept, so the text is 1048574 bytes, two less than the budget.
  EXPECT_EQ(r.console[0].size(), kConsoleBudgetBytes - 2);
  // This alone would accept a split character, since it looks at single bytes; the next check
  // makes sure the last two form a whole one.
  EXPECT_EQ(r.console[0].find_first_not_of("\xc3\xa9"), std::string::npos);
  EXPECT_EQ(r.console[0].substr(r.console[0].size() - 2), "\xc3\xa9");
  EXPECT_EQ(r.console[1], kConsoleTruncatedText);
}

TEST(ConsoleBudget, AHugeValueIsCutAndTheRunGoesOn) {
  // Six levels of 1000 references each: 10^18 entries if expanded in full.
  ScriptResult r = run_script("var l = [1]; for (var d = 0; d < 6; d++) { var n = []; for (var i = 0; i < 1000; i++) n.push(l); l = n; }"
                    "console.log('first'); console.log(l); console.log('dropped'); 'end'");
  EXPECT_EQ(r.outcome, "end");
  ASSERT_EQ(r.console.size(), 3u);
  EXPECT_EQ(r.console[0], "first");
  // `rfind` with position 0 can match just at the start, so this tests the prefix. The six opening
  // brackets are depths 0 to 5, and the arrays at depth 6 are cut.
  EXPECT_EQ(r.console[1].rfind("[ [ [ [ [ [ [Array], [Array], ", 0), 0u);
  // "first" and its line end took 6 bytes, so the cut line with its own line end fills exactly
  // what was left.
  EXPECT_EQ(r.console[1].size() + 1, kConsoleBudgetBytes - 6);
  EXPECT_EQ(r.console[2], kConsoleTruncatedText);
}

TEST(ConsoleBudget, AnEmptyLineAtAFullBudgetIsDropped) {
  // A text of 2^20 - 1 bytes fills the budget exactly with its line end.
  ScriptResult r = run_script("var p = 'x', s = ''; for (var i = 0; i < 20; i++) { s += p; p += p; }"
                    "console.log(s); console.log(); 'end'");
  EXPECT_EQ(r.outcome, "end");
  // The loop adds 1 + 2 + 4 up to 2^19 characters, which is 2^20 - 1. Filling the budget exactly
  // does not bring the notice; it appears when the next line, though empty, has no room for its
  // line end.
  ASSERT_EQ(r.console.size(), 2u);
  EXPECT_EQ(r.console[0].size(), kConsoleBudgetBytes - 1);
  EXPECT_EQ(r.console[1], kConsoleTruncatedText);
}

TEST(ConsoleBudget, EndlessPrintingEndsWithTheConsoleAbort) {
  // Dropped lines still count as formatting work; far past the budget the
  // run ends with the console ceiling's abort, whatever is printed.
  ScriptResult strings = run_script("var s = 'ab'; while (s.length < 100000) s += s; for (;;) console.log(s, s)");
  EXPECT_EQ(strings.outcome, kConsoleAbort);
  EXPECT_EQ(strings.console.back(), kConsoleTruncatedText);
  // Printing went on long after the budget was spent, so this shows that the dropped lines kept no
  // text.
  EXPECT_LE(kept_bytes(strings.console), kConsoleBudgetBytes + kConsoleTruncatedText.size() + 1);

  ScriptResult bomb = run_script("var l = [1]; for (var d = 0; d < 6; d++) { var n = []; for (var i = 0; i < 1000; i++) n.push(l); l = n; }"
                       "for (;;) console.log(l)");
  EXPECT_EQ(bomb.outcome, kConsoleAbort);
  // The first print already overflows the budget, so the kept lines are its cut text and the
  // notice, however many prints followed before the abort.
  EXPECT_EQ(bomb.console.size(), 2u);
}

// The output is two characters, so charging by printed text alone would let this loop run on
// almost for free. The work is counted per key examined, shown or not.
TEST(ConsoleBudget, HiddenKeysCountAsWork) {
  // An object of 200,000 non-enumerable keys prints as {} but each print
  // looks at every key.
  Interp interp = new_interpreter();
  ObjId o = plain(interp);
  for (int i = 0; i < 200000; ++i)
    define_str_property(interp.heap, o, "k" + std::to_string(i), Property::data(JsValue::number(i), true, false, true));
  set_global(interp, "o", JsValue::object(o));
  ScriptResult r = run_script_in(interp, "console.log(o); for (;;) console.log(o)");
  EXPECT_EQ(r.outcome, kConsoleAbort);
  ASSERT_FALSE(r.console.empty());
  // The first print completes normally; it is the repetition that reaches the ceiling.
  EXPECT_EQ(r.console[0], "{}");
}

// A BigInt's digits cost steps as its text does, counted before the
// conversion runs: under a small step ceiling the largest BigInt is refused
// without being converted; under the default one a large one prints whole,
// for the steps String(large) takes.
TEST(ConsoleBudget, AHugeBigIntIsChargedStepsBeforeItsConversion) {
  BigInt huge;
  // 65536 limbs of 32 bits make a number of 2097152 bits. Its conversion to decimal is the costly
  // part that must not begin.
  huge.mag.assign(65536, 0xFFFFFFFFu);
  BigInt fine;
  fine.mag.assign(64, 0xFFFFFFFFu);
  const std::string step_abort = "Fatal: " + std::string(kStepLimitText);
  {
    Interp interp = new_interpreter();
    interp.max_steps = 1'000'000;
    set_global(interp, "huge", JsValue::bigint(huge));
    set_global(interp, "fine", JsValue::bigint(fine));
    ScriptResult r = run_script_in(interp, "console.log('x'); console.log(fine); console.log(huge); console.log('y')");
    EXPECT_EQ(r.outcome, step_abort);
    // The lines are 'x' and the 2048-bit number. The huge one leaves no line, and the abort keeps
    // the last call from running.
    ASSERT_EQ(r.console.size(), 2u);
    EXPECT_EQ(r.console[1].size(), 618u);  // 2^2048 - 1 has 617 digits, then "n"
    EXPECT_EQ(r.console[1].back(), 'n');
  }
  BigInt large;
  large.mag.assign(8192, 0xFFFFFFFFu);
  uint64_t printing = 0, converting = 0;
  // A new interpreter for each way starts both step counts equal, so the two totals can be
  // compared directly.
  for (bool print : {true, false}) {
    Interp interp = new_interpreter();
    set_global(interp, "large", JsValue::bigint(large));
    ScriptResult r = run_script_in(interp, print ? "console.log(large)" : "String(large).length");
    if (print) {
      EXPECT_EQ(r.outcome, "undefined");
      ASSERT_EQ(r.console.size(), 1u);
      EXPECT_EQ(r.console[0].size(), 78'915u);  // 2^262144 - 1 has 78,914 digits
      printing = interp.steps;
    } else {
      EXPECT_EQ(r.outcome, "78914");
      converting = interp.steps;
    }
  }
  // The script itself takes few steps, so a count this high shows that the digits were charged.
  // Without it the comparison below would also pass if neither way charged anything.
  EXPECT_GT(printing, 500'000u);
  // The larger count comes first in the subtraction because both are unsigned and a negative
  // difference would wrap. The margin leaves room for the two scripts' different expressions.
  EXPECT_LT(printing > converting ? printing - converting : converting - printing, 10u);
}

}  // namespace
}  // namespace js
