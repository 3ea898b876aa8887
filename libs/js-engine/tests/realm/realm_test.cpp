// The realm: the intrinsics table, ids fixed by the installation order, the
// shape of the global object and of the intrinsic objects, every function
// made with its native, the constructors called without `new`, the fixed
// refusals of dynamic code and of `caller`, and the job queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "js/engine.hpp"
#include "js/heap.hpp"
#include "js/object.hpp"
#include "js/parser.hpp"
#include "../script_table.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

using test::check_scripts;
using test::run_script;
using test::ScriptResult;

// A function value carries a function id, not an object id, so its heap object has to be looked
// up. Anything else must already be an object: the undefined that global gives for a missing name
// must not be passed on to here.
ObjId own_object(const Interp& interp, const JsValue& v) {
  return v.is_function() ? function_object_id(interp, v.as_function()) : v.as_object();
}

// Reads the heap directly, so no script runs. A name that is not an own data property of the
// global object comes back as undefined, so a caller that needs a function or an object must be
// sure the name is installed.
JsValue global(const Interp& interp, std::string_view name) {
  auto v = get_own_data_value(interp.heap, *interp.global_object, name);
  return v ? *v : JsValue::undefined();
}

// What a property's attributes are, as W, E and C with a dash for false.
std::string attrs(const Interp& interp, ObjId obj, std::string_view key) {
  // A missing property gives "absent" rather than an empty string, so a failed comparison tells it
  // apart from "---", which is a data property with every attribute off. An accessor has A in the
  // first place, as it has no writable attribute: a configurable, hidden one reads "A-C".
  auto p = get_own_str_property(interp.heap, obj, key);
  if (!p) return "absent";
  std::string s;
  s += p->is_data() ? (p->writable ? 'W' : '-') : 'A';
  s += p->enumerable ? 'E' : '-';
  s += p->configurable ? 'C' : '-';
  return s;
}

TEST(Realm, FixedIdsAndWellKnownSymbols) {
  Interp interp = new_interpreter();
  // These ids follow from the order in which the objects are allocated. Creating another object
  // ahead of them during installation shifts the numbers and fails here.
  EXPECT_EQ(interp.intrinsics[Intrinsic::ObjectPrototype], 0u);
  EXPECT_EQ(interp.global_object, 1u);
  EXPECT_EQ(interp.intrinsics[Intrinsic::FunctionPrototype], 2u);
  // Stops the test before symbols[0] and symbols[14] are read from a table that is too short.
  ASSERT_GE(interp.symbols.size(), 15u);
  EXPECT_EQ(interp.symbols[0], "Symbol.iterator");
  EXPECT_EQ(interp.symbols[14], "Symbol.unscopables");
  // The 15 well-known symbols take the ids 0 to 14, in the order of their table, so a position in
  // that table and the symbol's id are the same number.
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(interp.well_known_symbols[i], i);
  // Two fresh interpreters are built alike.
  Interp other = new_interpreter();
  // Equal sizes show that the same number of objects and functions was made. Comparing the slots
  // then shows that each intrinsic received the same id in both.
  EXPECT_EQ(interp.heap.size(), other.heap.size());
  EXPECT_EQ(interp.functions.size(), other.functions.size());
  EXPECT_EQ(interp.intrinsics.slots, other.intrinsics.slots);
}

TEST(Realm, EveryIntrinsicIsInstalled) {
  Interp interp = new_interpreter();
  // Count_ bounds the walk over the enum, so an intrinsic that is declared before it but never
  // installed fails here with its number.
  for (int i = 0; i < static_cast<int>(Intrinsic::Count_); ++i) {
    auto slot = static_cast<Intrinsic>(i);
    EXPECT_TRUE(interp.intrinsics[slot].has_value()) << "intrinsic " << i;
  }
  // The constructors' prototypes are the table's prototypes.
  for (auto [ctor, proto] : {std::pair{Intrinsic::ArrayCtor, Intrinsic::ArrayPrototype},
                             {Intrinsic::ObjectCtor, Intrinsic::ObjectPrototype},
                             {Intrinsic::PromiseCtor, Intrinsic::PromisePrototype},
                             {Intrinsic::TypeErrorCtor, Intrinsic::TypeErrorPrototype},
                             {Intrinsic::DataViewCtor, Intrinsic::DataViewPrototype}}) {
    // A constructor's slot holds a function id and a prototype's slot an object id. Only the
    // constructor therefore goes through function_object_id, while the prototype is compared as it
    // stands.
    ObjId c = function_object_id(interp, *interp.intrinsics[ctor]);
    EXPECT_EQ(get_data_value(interp.heap, c, "prototype").as_object(), *interp.intrinsics[proto]);
    // Script can neither reassign, list nor delete the link, so it keeps agreeing with the
    // intrinsics table.
    EXPECT_EQ(attrs(interp, c, "prototype"), "---");
  }
}

TEST(Realm, TypedArrayKinds) {
  Interp interp = new_interpreter();
  // The loop below indexes 12 rows, so a shorter table must stop the test here.
  ASSERT_EQ(interp.typed_array_kinds.size(), 12u);
  ObjId typed_ctor = function_object_id(interp, *interp.intrinsics[Intrinsic::TypedArrayCtor]);
  for (size_t k = 0; k < 12; ++k) {
    const TypedArrayKind& row = interp.typed_array_kinds[k];
    // Each row sits at the index given by its element type's numeric value. Reordering either the
    // enum or the table alone breaks this.
    EXPECT_EQ(static_cast<size_t>(row.element_type), k);
    ObjId ctor = function_object_id(interp, row.ctor);
    // Each concrete constructor inherits from TypedArray itself, not directly from
    // Function.prototype, and its prototype object likewise inherits from TypedArray.prototype.
    // What is defined once on the shared pair is thereby found through every kind.
    EXPECT_EQ(interp.heap.at(ctor).prototype, typed_ctor);
    EXPECT_EQ(interp.heap.at(row.proto).prototype, interp.intrinsics[Intrinsic::TypedArrayPrototype]);
    EXPECT_EQ(get_data_value(interp.heap, row.proto, "BYTES_PER_ELEMENT").as_number(),
              element_size(row.element_type));
  }
  // TypedArray itself is no global.
  EXPECT_FALSE(has_own_str_property(interp.heap, *interp.global_object, "TypedArray"));
}

TEST(Realm, GlobalObject) {
  Interp interp = new_interpreter();
  // Only the order of the first nine keys is pinned. The names after them are checked one at a
  // time below, whatever their position.
  std::vector<std::string> keys = own_keys_with_symbols(interp.heap, *interp.global_object);
  const std::vector<std::string> first = {"globalThis", "undefined", "NaN", "Infinity", "Math", "Object",
                                          "Reflect", "Proxy", "Symbol"};
  // Guards the range below: begin() + 9 would run past the end of a shorter list.
  ASSERT_GE(keys.size(), first.size());
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + first.size()), first);
  for (const char* name :
       {"console", "queueMicrotask", "JSON", "Error", "TypeError", "RangeError", "ReferenceError", "SyntaxError",
        "URIError", "EvalError", "AggregateError", "SuppressedError", "eval", "Function", "Number", "BigInt",
        "parseInt", "parseFloat", "isNaN", "isFinite", "encodeURI", "encodeURIComponent", "decodeURI",
        "decodeURIComponent", "Array", "String", "Boolean", "Iterator", "Set", "Map", "WeakMap", "WeakSet", "Date",
        "ArrayBuffer", "Int8Array", "Uint8Array", "Uint8ClampedArray", "Int16Array", "Uint16Array", "Int32Array",
        "Uint32Array", "Float16Array", "Float32Array", "Float64Array", "BigInt64Array", "BigUint64Array",
        "DataView", "Promise", "RegExp", "DisposableStack", "AsyncDisposableStack"}) {
    // Script may replace or delete these globals, but they are not enumerable, so a for-in loop
    // over the global object does not list them.
    EXPECT_EQ(attrs(interp, *interp.global_object, name), "W-C") << name;
  }
  // Unlike the names above, these three are constants: they can be neither assigned nor deleted.
  for (const char* name : {"undefined", "NaN", "Infinity"})
    EXPECT_EQ(attrs(interp, *interp.global_object, name), "---") << name;
  EXPECT_EQ(own_symbol_keys(interp.heap, *interp.global_object).size(), 0u);
  // Nothing of these exists: no weak references, no shared memory, no Intl.
  for (const char* name : {"WeakRef", "FinalizationRegistry", "SharedArrayBuffer", "Atomics", "Intl"})
    EXPECT_FALSE(has_own_str_property(interp.heap, *interp.global_object, name)) << name;
}

TEST(Realm, ObjectShapes) {
  Interp interp = new_interpreter();
  ObjId fproto = *interp.intrinsics[Intrinsic::FunctionPrototype];
  // caller and arguments share one thrower, named "" with length 0.
  auto caller = get_own_str_property(interp.heap, fproto, "caller");
  auto arguments = get_own_str_property(interp.heap, fproto, "arguments");
  // All the later checks dereference these two, so the test ends here unless both exist and are
  // accessors.
  ASSERT_TRUE(caller && arguments && caller->is_accessor() && arguments->is_accessor());
  // Equality of functions is identity, so these two lines together prove that one function object
  // serves as getter and setter of `caller` and as getter of `arguments`.
  EXPECT_TRUE(strict_equals(caller->getter(), caller->setter));
  EXPECT_TRUE(strict_equals(caller->getter(), arguments->getter()));
  ObjId thrower = own_object(interp, caller->getter());
  EXPECT_EQ(get_data_value(interp.heap, thrower, "name").as_string().view(), "");
  // It is frozen: its length and name are fixed and it takes no new properties.
  EXPECT_EQ(attrs(interp, thrower, "length"), "---");
  EXPECT_EQ(attrs(interp, thrower, "name"), "---");
  // Fixed attributes alone do not make an object frozen; it must also refuse new properties.
  // CallsWithoutNewAndFixedRefusals checks the same state from script with Object.isFrozen.
  EXPECT_TRUE(interp.heap.at(thrower).non_extensible);

  // Error constructors inherit from Error; AggregateError's prototype link is fixed like the others.
  ObjId error = own_object(interp, global(interp, "Error"));
  for (const char* name : {"TypeError", "RangeError", "AggregateError", "SuppressedError"}) {
    ObjId c = own_object(interp, global(interp, name));
    // The prototype link of the constructor is meant here, not its prototype property: TypeError
    // the function inherits from Error the function, so it finds statics there.
    EXPECT_EQ(interp.heap.at(c).prototype, error) << name;
    EXPECT_EQ(attrs(interp, c, "prototype"), "---") << name;
  }
  // Error is where that chain of constructors ends, so it inherits from Function.prototype
  // directly.
  EXPECT_EQ(interp.heap.at(own_object(interp, global(interp, "Error"))).prototype, fproto);

  // Array.prototype is an array; String, Number and Boolean prototypes are wrappers.
  EXPECT_TRUE(interp.heap.at(*interp.intrinsics[Intrinsic::ArrayPrototype]).is_array());
  // These prototypes hold a primitive of their own. ScriptView sees the effect: String.prototype
  // has length 0 and is tagged [object String].
  for (Intrinsic p : {Intrinsic::StringPrototype, Intrinsic::NumberPrototype, Intrinsic::BooleanPrototype})
    EXPECT_NE(interp.heap.at(*interp.intrinsics[p]).data_as<slot::PrimitiveWrapper>(), nullptr);

  // The unscopables object: no prototype, 16 enumerable true entries.
  auto unscopables = get_own_symbol_property(interp.heap, *interp.intrinsics[Intrinsic::ArrayPrototype],
                                             interp.well_known(WellKnown::Unscopables));
  // Nothing below can be read without this property, so its absence ends the test.
  ASSERT_TRUE(unscopables);
  ObjId u = unscopables->value.as_object();
  // A with statement hides a name when this object gives a truthy value for it. Inheriting from
  // Object.prototype would make names such as toString truthy here and hide them by accident.
  EXPECT_FALSE(interp.heap.at(u).prototype);
  EXPECT_EQ(own_string_keys(interp.heap, u).size(), 16u);
  EXPECT_EQ(attrs(interp, u, "flatMap"), "WEC");

  // The function kinds: reached only through their prototypes, inheriting from Function.
  ObjId gen_fn_proto = *interp.intrinsics[Intrinsic::GeneratorFunctionPrototype];
  // The constructor link cannot be assigned but can be redefined, unlike the "---" of a
  // constructor's own prototype property.
  EXPECT_EQ(attrs(interp, gen_fn_proto, "constructor"), "--C");
  // GeneratorFunction is no global, so the test reaches it through the prototype's constructor
  // property.
  ObjId gen_fn = own_object(interp, get_data_value(interp.heap, gen_fn_proto, "constructor"));
  EXPECT_EQ(interp.heap.at(gen_fn).prototype, own_object(interp, global(interp, "Function")));
  EXPECT_EQ(get_data_value(interp.heap, gen_fn, "name").as_string().view(), "GeneratorFunction");
  // Here `prototype` is an ordinary object one level further down, the one that generator objects
  // inherit from.
  EXPECT_EQ(get_data_value(interp.heap, gen_fn_proto, "prototype").as_object(),
            *interp.intrinsics[Intrinsic::GeneratorPrototype]);
  // Calling an async function gives a promise and no object of a kind of its own, so there is
  // nothing for such a property to point to.
  EXPECT_FALSE(has_own_str_property(interp.heap, *interp.intrinsics[Intrinsic::AsyncFunctionPrototype], "prototype"));

  // console has no prototype; Proxy has no prototype property.
  EXPECT_FALSE(interp.heap.at(own_object(interp, global(interp, "console"))).prototype);
  // A proxy takes its prototype from its target, so the constructor has none to offer.
  EXPECT_FALSE(has_own_str_property(interp.heap, own_object(interp, global(interp, "Proxy")), "prototype"));
}

// These cases see the realm as script does, through property reads, conversions and calls, where
// the tests above read the heap. Writing Math.PI or deleting Math.E fails quietly, since the
// scripts run in sloppy mode: the value stays and delete yields false.
TEST(Realm, ScriptView) {
  // Several cases join their parts into one text. "Object1702" is the name Object followed by the
  // lengths 1, 7, 0 and 2, and "Int16Array32" is the name, length 3 and 2 bytes per element. The
  // two prototype lengths are both numbers, so they add up to 0 rather than joining to "00".
  check_scripts({
      {"typeof Map + typeof Reflect + typeof Int8Array + typeof Symbol.iterator", "functionobjectfunctionsymbol"},
      {"Math.PI", "3.141592653589793"},
      {"Math.SQRT1_2", "0.7071067811865476"},
      {"Number.MAX_SAFE_INTEGER === -Number.MIN_SAFE_INTEGER", "true"},
      {"Number.EPSILON", "2.220446049250313e-16"},
      {"Number.MIN_VALUE", "5e-324"},
      {"Number.MAX_VALUE", "1.7976931348623157e+308"},
      {"Number.NEGATIVE_INFINITY", "-Infinity"},
      {"Math.PI = 1; Math.PI", "3.141592653589793"},
      {"delete Object.prototype", "false"},
      {"delete Math.E", "false"},
      {"Object.name + Object.length + Date.length + Symbol.length + Proxy.length", "Object1702"},
      {"Int16Array.name + Int16Array.length + Int16Array.BYTES_PER_ELEMENT", "Int16Array32"},
      {"Float64Array.prototype.BYTES_PER_ELEMENT", "8"},
      {"[Array, Map, Set, Promise, RegExp, ArrayBuffer].every(c => c[Symbol.species] === c)", "true"},
      {"Date[Symbol.species] === undefined && WeakMap[Symbol.species] === undefined", "true"},
      {"[].constructor === Array && true.constructor === Boolean && ''.constructor === String", "true"},
      {"(1).constructor === Number", "true"},
      {"TypeError.prototype.name + ':' + TypeError.prototype.message + ':' + Error.prototype.message", "TypeError::"},
      {"Array.prototype.length + String.prototype.length", "0"},
      {"typeof eval + typeof Function + typeof queueMicrotask", "functionfunctionfunction"},
      {"globalThis.Array === Array", "true"},
      {"var ts = Object.prototype.toString; [ts.call(1), ts.call(null), ts.call(undefined), ts.call([])].join()",
       "[object Number],[object Null],[object Undefined],[object Array]"},
      {"var ts = Object.prototype.toString; [ts.call(Math), ts.call(JSON), ts.call(Reflect), ts.call(Symbol.iterator)].join()",
       "[object Math],[object JSON],[object Reflect],[object Symbol]"},
      {"var ts = Object.prototype.toString; [ts.call(String.prototype), ts.call(Boolean.prototype), ts.call(() => 1)].join()",
       "[object String],[object Boolean],[object Function]"},
      {"var o = {}; o[Symbol.toStringTag] = 'Mine'; '' + o", "[object Mine]"},
      {"var v = Object.prototype.valueOf; [typeof v.call(1), v.call(true) instanceof Boolean].join()", "object,true"},
      {"Object.prototype.valueOf.call(null)", "Uncaught TypeError: Cannot convert undefined or null to object"},
      {"(function () { return Object.prototype.toString.call(arguments) })()", "[object Arguments]"},
      {"try { null.x } catch (e) { Object.prototype.toString.call(e) }", "[object Error]"},
  });
}

// A call without an argument differs from one with undefined: String() is empty and Number() is 0,
// while String(undefined) is the word and Number(undefined) is NaN. A symbol may be converted by
// an explicit String call, but concatenation refuses it.
TEST(Realm, ConversionCalls) {
  // The sum of 17 is 16 from the hexadecimal text with its spaces trimmed, 0 from the empty
  // string, 1 from true and 0 from the call without an argument.
  check_scripts({
      {"String(12.5) + String(null) + String(undefined) + String()", "12.5nullundefined"},
      {"String(Symbol.iterator)", "Symbol(Symbol.iterator)"},
      {"'' + Symbol.iterator", "Uncaught TypeError: Cannot convert a Symbol value to a string"},
      {"Number(' 0x10 ') + Number('') + Number(true) + Number()", "17"},
      {"Number(undefined)", "NaN"},
      {"Number({ valueOf() { return '7' } })", "7"},
      {"Number(Symbol.iterator)", "Uncaught TypeError: Cannot convert a Symbol value to a number"},
      {"[Boolean(''), Boolean('0'), Boolean(NaN), Boolean({}), Boolean()].join()", "false,true,false,true,false"},
      {"typeof String(1) + typeof Number('1') + typeof Boolean(1)", "stringnumberboolean"},
  });
}

// The installer makes the constructors and global functions first and
// each family installs its natives later: none is left without one.
TEST(Realm, EveryFunctionHasItsNative) {
  Interp interp = new_interpreter();
  size_t missing = 0;
  // The function table can hold other kinds of record as well. Only the built-in ones carry a
  // native, so the others are passed over. Walking the table also reaches functions that no global
  // name leads to.
  for (const FunctionRecord& rec : interp.functions)
    if (const auto* b = std::get_if<fn::Builtin>(&rec); b && !b->native) ++missing;
  EXPECT_EQ(missing, 0u);
}

TEST(Realm, CallsWithoutNewAndFixedRefusals) {
  // In the last case the assignment to t.x and the deletion of t.length are both ignored because
  // the thrower is frozen. t.x is therefore undefined, which join turns into an empty string, and
  // the length stays 0: "true,,0".
  check_scripts({
      {"String(RegExp('a', 'g'))", "/a/g"},
      {"Date(0)", "Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated Universal Time)"},
      {"DataView(1)", "Uncaught TypeError: Constructor DataView requires 'new'"},
      {"Uint8Array(1)", "Uncaught TypeError: a TypedArray constructor requires 'new'"},
      {"try { Promise() } catch (e) { e instanceof TypeError }", "true"},
      {"eval('1')", "Uncaught TypeError: dynamic code generation (eval / Function) is denied by the security policy (C2)"},
      {"Function('return 1')",
       "Uncaught TypeError: dynamic code generation (eval / Function) is denied by the security policy (C2)"},
      {"Function.prototype.caller",
       "Uncaught TypeError: 'caller' and 'arguments' may not be accessed on a function"},
      {"var t = Object.getOwnPropertyDescriptor(Function.prototype, 'caller').get;"
       " t.x = 1; delete t.length; [Object.isFrozen(t), t.x, t.length].join()",
       "true,,0"},
  });
}

TEST(Realm, JobQueue) {
  // Jobs run after the script, first in first out, jobs queued by jobs last.
  ScriptResult r = run_script(
      "queueMicrotask(() => console.log('a'));"
      "queueMicrotask(() => { queueMicrotask(() => console.log('d')); console.log('b'); });"
      "queueMicrotask(() => console.log('c'));"
      "console.log('script'); 'done'");
  // The outcome is the script's own last value, although four jobs ran after it was computed.
  EXPECT_EQ(r.outcome, "done");
  // When the script ends the queue holds the jobs for a, b and c. The second queues d behind c
  // before it prints b, so d comes last.
  EXPECT_EQ(r.console, (std::vector<std::string>{"script", "a", "b", "c", "d"}));
  // A job that throws ends the run with its error; later jobs do not run.
  r = run_script(
      "queueMicrotask(() => console.log('a'));"
      "queueMicrotask(() => { throw 1; });"
      "queueMicrotask(() => console.log('c'));"
      "'done'");
  EXPECT_EQ(r.outcome, "Uncaught 1");
  // The job ahead of the failing one had already run, so its output remains.
  EXPECT_EQ(r.console, (std::vector<std::string>{"a"}));
  // A script that throws never runs its jobs.
  r = run_script("queueMicrotask(() => console.log('never')); throw 'stop'");
  EXPECT_EQ(r.outcome, "Uncaught stop");
  EXPECT_TRUE(r.console.empty());
  // A job that never ends is stopped by the step ceiling, and so is a job that queues itself forever.
  const std::string abort = "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)";
  // The first run never leaves a single job, so steps must be counted inside jobs. In the second
  // each job is tiny, so the count must also carry over from one job to the next.
  EXPECT_EQ(run_script("queueMicrotask(() => { for (;;); })", 100000).outcome, abort);
  EXPECT_EQ(run_script("function again() { queueMicrotask(again) } again()", 100000).outcome, abort);
  // The argument is checked at the call, so the error comes from the script itself and not from a
  // job. A valid call returns undefined, whatever the callback returns.
  check_scripts({
      {"queueMicrotask(1)", "Uncaught TypeError: queueMicrotask argument is not a function"},
      {"queueMicrotask()", "Uncaught TypeError: queueMicrotask argument is not a function"},
      {"queueMicrotask(() => 1)", "undefined"},
  });
}

TEST(Realm, SetFunctionNative) {
  Interp interp = new_interpreter();
  // A native returns nothing: it hands back its value by writing the completion passed in by
  // reference. The lambda captures nothing and ignores its other parameters.
  auto native = [](Completion& result, Interp&, JsValue, const JsValue*, size_t) {
    result = JsValue::string("replaced");
  };
  JsValue map = global(interp, "Map");
  ASSERT_TRUE(map.is_function());
  // The function value and the global binding stay as they are and only the native behind them
  // changes, so script that looks up Map afterwards reaches the replacement.
  set_function_native(interp, map.as_function(), native);
  // The built-in Map refuses a call without `new`, so a successful result here can come only from
  // the replacement.
  auto program = parse_program("Map()");
  ASSERT_TRUE(program);
  Completion done = run_program(interp, *program);
  // The value may be read only from a successful completion, so a failed run ends the test here.
  ASSERT_TRUE(done);
  EXPECT_EQ(display_value(*done), "replaced");
}

}  // namespace
}  // namespace js
