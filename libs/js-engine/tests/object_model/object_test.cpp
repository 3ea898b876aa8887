// The internal methods of ordinary, array, typed-array and String-wrapper
// objects, driven from C++ with native getters and setters.
#include <cmath>

#include "fixture.hpp"

namespace js::test {
namespace {

using Objects = Realm;

JsValue str(std::string_view s) { return JsValue::string(s); }
JsValue n(double d) { return JsValue::number(d); }

// Reads on primitives take the prototype from the intrinsics table, so the test installs its own
// String and Number prototypes before expecting anything to be inherited. Undefined and null have
// no prototype to ask, and the read itself throws.
TEST_F(Objects, ReadsOfPrimitives) {
  EXPECT_EQ(outcome(get_v(in, JsValue::undefined(), "x")), "TypeError: Cannot read properties of undefined (reading 'x')");
  EXPECT_EQ(outcome(get_v_symbol(in, JsValue::null(), 0)),
            "TypeError: Cannot read properties of null (reading a Symbol key)");
  // Length counts code points, not UTF-8 bytes: é takes two bytes, so a six-byte text reads as 5,
  // and the single four-byte character below reads as 1.
  EXPECT_EQ(num(str("h\xC3\xA9llo"), "length"), 5);
  EXPECT_EQ(num(str("\xF0\x9F\x98\x80"), "length"), 1);
  EXPECT_EQ(get(str("abc"), "1").as_string().view(), "b");
  ObjId sp = alloc_object(in.heap, object_proto);
  in.intrinsics[Intrinsic::StringPrototype] = sp;
  set_own_str_value(in.heap, sp, "5", str("proto5"));
  set_own_str_value(in.heap, sp, "01", str("proto01"));
  // An integer key at or past the end of the text reads as undefined without asking the prototype,
  // so "5" misses the value planted there. "01" is not the way the number 1 is written, so it is
  // an ordinary name and is found on the prototype.
  EXPECT_TRUE(get(str("abc"), "3").is_undefined());
  EXPECT_TRUE(get(str("abc"), "5").is_undefined());
  EXPECT_EQ(get(str("abc"), "01").as_string().view(), "proto01");
  ObjId np = alloc_object(in.heap, object_proto);
  in.intrinsics[Intrinsic::NumberPrototype] = np;
  set_own_str_value(in.heap, np, "x", n(7));
  EXPECT_EQ(num(n(1), "x"), 7);
  EXPECT_TRUE(get(JsValue::boolean(true), "x").is_undefined());
}

TEST_F(Objects, StringWrapper) {
  JsValue s = obj();
  // The slot turns an ordinary object into a String wrapper: the characters and the length are
  // then answered from the text and never stored as properties.
  set_object_data(in.heap, id(s), slot::PrimitiveWrapper{str("abc")});
  EXPECT_EQ(get(s, "1").as_string().view(), "b");
  EXPECT_EQ(num(s, "length"), 3);
  EXPECT_EQ(outcome(set_or_throw(in, s, "length", n(5))), "TypeError: Cannot assign to read-only property 'length'");
  EXPECT_EQ(outcome(set_or_throw(in, s, "1", str("z"))), "TypeError: Cannot assign to read-only property '1'");
  // set_v drops a refusal silently where set_or_throw reports it, so "ok" here does not mean that
  // anything was written; the next read shows the old character.
  EXPECT_EQ(outcome(set_v(in, s, "1", str("z"))), "ok");
  EXPECT_EQ(get(s, "1").as_string().view(), "b");
  // Index 5 lies beyond the three characters, so it becomes an ordinary property of the wrapper.
  // In the key list it follows the text's own indices and still precedes "length", since integer
  // keys come first.
  EXPECT_EQ(outcome(set_or_throw(in, s, "5", str("z"))), "ok");
  EXPECT_EQ(keys(s), (std::vector<std::string>{"0", "1", "2", "5", "length"}));
  EXPECT_TRUE(*has_property(in, s, "length"));
  EXPECT_TRUE(*has_property(in, s, "2"));
  EXPECT_FALSE(*has_property(in, s, "3"));
  EXPECT_FALSE(ordinary_delete(in, id(s), "0"));
}

TEST_F(Objects, GettersRunWithTheReceiver) {
  JsValue seen;
  // The getter records its this value, so the checks below can tell the object that holds the
  // accessor from the one the read started at.
  JsValue getter = fn([&](Interp&, JsValue self, Args) -> Completion {
    seen = self;
    return n(42);
  });
  JsValue proto = obj();
  accessor(proto, "p", getter, JsValue::empty());
  JsValue o = obj(id(proto));
  EXPECT_EQ(num(o, "p"), 42);
  EXPECT_EQ(seen.as_object(), id(o));
  JsValue r = obj();
  // With an explicit receiver the lookup still starts at o and finds the accessor on proto, but
  // the getter runs with r as its this value.
  EXPECT_EQ(ordinary_get(in, id(o), "p", r)->as_number(), 42);
  EXPECT_EQ(seen.as_object(), id(r));
  // Without a getter an accessor reads as undefined.
  accessor(o, "q", JsValue::empty(), JsValue::empty());
  EXPECT_TRUE(get(o, "q").is_undefined());
  // get_data_value looks only for a stored value: it neither runs the getter nor hands out the
  // accessor, and gives undefined.
  EXPECT_TRUE(get_data_value(in.heap, id(proto), "p").is_undefined());
}

// Each row is written twice, first by set_v and then by set_or_throw, against the same object. The
// rows therefore have to hold when repeated: a write that is allowed has already happened once
// when the strict pass comes.
TEST_F(Objects, SilentRefusalsAndStrictErrors) {
  JsValue frozen = obj();
  data(frozen, "x", n(1));
  freeze_object(in.heap, id(frozen));
  JsValue closed = obj();
  data(closed, "x", n(1));
  in.heap.at(id(closed)).non_extensible = 1;
  JsValue getter_only = obj();
  // An accessor without a setter refuses writes as a read-only property does, and the heir, which
  // only inherits it, must refuse too instead of gaining a property of its own.
  accessor(getter_only, "g", logger("getter"), JsValue::empty());
  JsValue heir = obj(id(getter_only));
  JsValue ro_len = arr({n(1), n(2), n(3)});
  // With a read-only length of 3, writing index 5 would need a length of 6, so the error names
  // 'length' and not the index. Index 0 lies below the length and stays writable.
  in.heap.at(id(ro_len)).length_read_only = 1;
  JsValue fa = arr({n(1)});
  freeze_object(in.heap, id(fa));
  struct Case {
    JsValue base;
    const char* key;
    std::string strict;
  };
  std::vector<Case> cases = {
      {frozen, "x", "TypeError: Cannot assign to read-only property 'x'"},
      {frozen, "y", "TypeError: Cannot add property y, object is not extensible"},
      {closed, "y", "TypeError: Cannot add property y, object is not extensible"},
      {closed, "x", "ok"},
      {heir, "g", "TypeError: Cannot assign to read-only property 'g'"},
      {ro_len, "5", "TypeError: Cannot assign to read-only property 'length'"},
      {ro_len, "length", "TypeError: Cannot assign to read-only property 'length'"},
      {ro_len, "0", "ok"},
      {fa, "0", "TypeError: Cannot assign to read-only property '0'"},
      {fa, "1", "TypeError: Cannot add property 1, object is not extensible"},
      {str("abc"), "foo", "TypeError: Cannot create property 'foo' on string 'abc'"},
      {n(1), "foo", "TypeError: Cannot create property 'foo' on number '1'"},
      {JsValue::undefined(), "k", "TypeError: Cannot set properties of undefined (setting 'k')"},
      {JsValue::null(), "k", "TypeError: Cannot set properties of null (setting 'k')"},
  };
  for (auto& c : cases) {
    std::string sloppy = outcome(set_v(in, c.base, c.key, n(9)));
    // Undefined and null throw in both modes, because there is no object to look the key up on;
    // the other refusals are silent in sloppy mode.
    if (c.base.is_nullish()) EXPECT_EQ(sloppy, c.strict);
    else EXPECT_EQ(sloppy, "ok") << c.key;
    EXPECT_EQ(outcome(set_or_throw(in, c.base, c.key, n(9))), c.strict) << c.key;
  }
  EXPECT_EQ(num(frozen, "x"), 1);
  EXPECT_EQ(num(closed, "x"), 9);
  EXPECT_EQ(array_elements_len(in.heap, id(ro_len)), 3u);
  // The message for a symbol key leaves the key out, unlike the one for a string key.
  EXPECT_EQ(outcome(set_v_symbol_or_throw(in, frozen, 3, n(1))), "TypeError: Cannot add property, object is not extensible");
}

TEST_F(Objects, InheritedSetterRunsOnNonExtensibleObjects) {
  JsValue seen;
  JsValue setter = fn([&](Interp&, JsValue self, Args a) -> Completion {
    seen = self;
    return JsValue::undefined();
  });
  JsValue proto = obj();
  accessor(proto, "s", JsValue::empty(), setter);
  JsValue o = obj(id(proto));
  // Being non-extensible forbids new own properties only. A setter found on the prototype adds
  // none, so it runs, with the object written to as its this value, even in strict mode.
  in.heap.at(id(o)).non_extensible = 1;
  EXPECT_EQ(outcome(set_or_throw(in, o, "s", n(1))), "ok");
  EXPECT_EQ(seen.as_object(), id(o));
}

TEST_F(Objects, SetWithAnotherReceiverWritesTheReceiver) {
  JsValue t = obj(), r = obj();
  // The lookup runs on t, but a plain data write lands on the receiver r. This is what lets a
  // write be forwarded through one object on behalf of another.
  EXPECT_EQ(*ordinary_set(in, id(t), "p", n(1), r), SetOutcome::Done);
  EXPECT_FALSE(has_own_str_property(in.heap, id(t), "p"));
  EXPECT_EQ(num(r, "p"), 1);
  // A non-writable receiver property refuses the write.
  data(r, "q", n(1), false);
  EXPECT_EQ(*ordinary_set(in, id(t), "q", n(2), r), SetOutcome::ReadOnly);
}

TEST_F(Objects, CreateDataProperty) {
  JsValue f = obj();
  freeze_object(in.heap, id(f));
  // create_data_property reports a refusal as false and leaves it to the caller to throw, so each
  // result is dereferenced first: an error completion would be a different outcome from false.
  EXPECT_FALSE(*create_data_property(in, f, "x", n(1)));
  JsValue a = arr({n(1), n(2), n(3)});
  in.heap.at(id(a)).length_read_only = 1;
  // Index 10 would have to raise the read-only length of 3, while index 1 is below it and can be
  // replaced. A primitive target is refused with false as well.
  EXPECT_FALSE(*create_data_property(in, a, "10", n(1)));
  EXPECT_TRUE(*create_data_property(in, a, "1", n(5)));
  EXPECT_FALSE(*create_data_property(in, n(1), "x", n(1)));
}

TEST_F(Objects, TypedArrays) {
  ObjId buf = *alloc_array_buffer_object(in.heap, std::nullopt, 16);
  // Sixteen bytes hold exactly two Float64 elements, so 0 and 1 are the valid indices and "2" is
  // the first key out of range.
  JsValue ta = JsValue::object(alloc_typed_array(in.heap, object_proto, buf, 0, 2, ElementType::Float64));
  set_own_str_value(in.heap, object_proto, "2", str("proto"));
  set_own_str_value(in.heap, object_proto, "1.0", str("one"));
  EXPECT_EQ(outcome(set_v(in, ta, "0", str("7"))), "ok");
  EXPECT_EQ(num(ta, "0"), 7);
  EXPECT_EQ(num(ta, "1"), 0);
  // A key that is the canonical text of a number belongs to the typed array even when it names no
  // element. "2", "-0" and "1.5" therefore read as undefined without reaching the prototype, where
  // "2" is set. "1.0" is not canonical, since 1 prints as "1", and so is looked up as an ordinary
  // name.
  EXPECT_TRUE(get(ta, "2").is_undefined());
  EXPECT_TRUE(get(ta, "-0").is_undefined());
  EXPECT_TRUE(get(ta, "1.5").is_undefined());
  EXPECT_EQ(get(ta, "1.0").as_string().view(), "one");
  // Writes to numeric keys that name no element are dropped, and even the strict form reports
  // success. No ordinary property may appear in their place, or later reads and key lists would
  // disagree.
  EXPECT_EQ(outcome(set_or_throw(in, ta, "5", n(1))), "ok");
  EXPECT_EQ(outcome(set_or_throw(in, ta, "-0", n(1))), "ok");
  EXPECT_FALSE(has_own_str_property(in.heap, id(ta), "5"));
  EXPECT_EQ(outcome(set_v(in, ta, "0", JsValue::bigint(BigInt{{1}, false}))),
            "TypeError: Cannot convert a BigInt value to a number");
  EXPECT_TRUE(*has_property(in, ta, "1"));
  EXPECT_FALSE(*has_property(in, ta, "2"));
  EXPECT_FALSE(*has_property(in, ta, "-0"));
  EXPECT_FALSE(*has_property(in, ta, "1.5"));
  // An existing element cannot be deleted. Deleting an index past the end succeeds, as there is
  // nothing to remove.
  EXPECT_FALSE(ordinary_delete(in, id(ta), "0"));
  EXPECT_TRUE(ordinary_delete(in, id(ta), "7"));
  EXPECT_EQ(keys(ta), (std::vector<std::string>{"0", "1"}));
  // Definition: integer keys are the typed array's own.
  PropertyDescriptor d = PropertyDescriptor::full_data(n(3), true, true, true);
  EXPECT_TRUE(*object_define_own_property(in, id(ta), "1", d));
  EXPECT_EQ(num(ta, "1"), 3);
  // Elements count as configurable, so a descriptor asking for a non-configurable one is refused
  // although its value would fit.
  d.configurable = 0;
  EXPECT_FALSE(*object_define_own_property(in, id(ta), "1", d));
  // "1.5" is numeric but names no element, so the definition is refused; "01" is not canonical and
  // becomes an ordinary property.
  EXPECT_FALSE(*object_define_own_property(in, id(ta), "1.5", PropertyDescriptor::full_data(n(1), true, true, true)));
  EXPECT_TRUE(*object_define_own_property(in, id(ta), "01", PropertyDescriptor::full_data(n(1), true, true, true)));
  ObjId b64 = *alloc_array_buffer_object(in.heap, std::nullopt, 8);
  JsValue big = JsValue::object(alloc_typed_array(in.heap, object_proto, b64, 0, 1, ElementType::BigInt64));
  EXPECT_EQ(outcome(set_v(in, big, "0", JsValue::bigint(BigInt{{5}, true}))), "ok");
  EXPECT_EQ(get(big, "0").as_bigint(), (BigInt{{5}, true}));
}

TEST(CanonicalNumericIndex, Keys) {
  // A key is canonical when its number prints back as the same text: "1e+21" does, while "1e21"
  // would come back as "1e+21" and "01" as "1". "-0" is the one exception, as negative zero prints
  // as "0", and its sign must survive the conversion. Being beyond the array index range, as
  // 4294967296 is, does not matter.
  for (const char* yes : {"1", "1.5", "-1", "1e+21", "NaN", "Infinity", "-0", "4294967296"})
    EXPECT_TRUE(canonical_numeric_index(yes).has_value()) << yes;
  for (const char* no : {"01", "1.0", "+1", " 1", "", "1e21", "abc"})
    EXPECT_FALSE(canonical_numeric_index(no).has_value()) << no;
  EXPECT_TRUE(std::signbit(*canonical_numeric_index("-0")));
}

TEST_F(Objects, ArrayLengthDefinition) {
  auto define_length = [&](JsValue a, JsValue v) {
    PropertyDescriptor d;
    d.value = std::move(v);
    return outcome(object_define_own_property(in, id(a), "length", d));
  };
  // 4294967296 is one more than a 32-bit length can hold and 1.5 is no integer. 2000000 would be a
  // valid length in the language, but it is over the engine's own ceiling; 1048576 is still
  // accepted below.
  EXPECT_EQ(define_length(arr({}), n(4294967296.0)), "RangeError: Invalid array length");
  EXPECT_EQ(define_length(arr({}), n(1.5)), "RangeError: Invalid array length");
  EXPECT_EQ(define_length(arr({}), n(2000000)), "RangeError: Invalid array length");
  JsValue a = arr({});
  EXPECT_EQ(define_length(a, str("3")), "ok");
  EXPECT_EQ(array_elements_len(in.heap, id(a)), 3u);
  EXPECT_EQ(define_length(a, n(1048576)), "ok");
  // ToNumber of the value runs twice.
  int calls = 0;
  JsValue len_obj = obj();
  data(len_obj, "valueOf", fn([&](Interp&, JsValue, Args) -> Completion { ++calls; return n(2); }));
  JsValue b = arr({n(1), n(2), n(3)});
  EXPECT_EQ(outcome(set_or_throw(in, b, "length", len_obj)), "ok");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(array_elements_len(in.heap, id(b)), 2u);
  // Shrinking stops above a non-configurable index.
  JsValue c = arr(std::vector<JsValue>(5, n(0)));
  PropertyDescriptor fixed;
  fixed.configurable = 0;
  EXPECT_TRUE(*object_define_own_property(in, id(c), "2", fixed));
  PropertyDescriptor zero;
  zero.value = n(0);
  // Elements are removed from the end: 4 and 3 go, then 2 refuses because it is not configurable.
  // The length is left at 3, one past the survivor, so a false result can still have shortened the
  // array.
  EXPECT_FALSE(*object_define_own_property(in, id(c), "length", zero));
  EXPECT_EQ(array_elements_len(in.heap, id(c)), 3u);
  // A read-only length refuses indices at or beyond it without reading.
  PropertyDescriptor ro;
  ro.writable = 0;
  EXPECT_TRUE(*object_define_own_property(in, id(c), "length", ro));
  EXPECT_FALSE(*object_define_own_property(in, id(c), "3", PropertyDescriptor::full_data(n(1), true, true, true)));
  EXPECT_TRUE(*object_define_own_property(in, id(c), "0", PropertyDescriptor::full_data(n(1), true, true, true)));
  // Defining a read-only length with the value it already has changes nothing and is allowed; any
  // other value, such as 4, is refused.
  zero.value = n(3);
  EXPECT_TRUE(*object_define_own_property(in, id(c), "length", zero));
  zero.value = n(4);
  EXPECT_FALSE(*object_define_own_property(in, id(c), "length", zero));
}

TEST_F(Objects, ArrayIndexDefinition) {
  JsValue a = arr({});
  // A new property takes false for each attribute its descriptor leaves out. With only a value
  // given, element 5 is not writable, enumerable or configurable, so it needs an entry in
  // index_props to carry those attributes. The skipped indices 0 to 4 remain holes and are not
  // listed as keys.
  PropertyDescriptor v;
  v.value = n(1);
  EXPECT_TRUE(*object_define_own_property(in, id(a), "5", v));
  EXPECT_EQ(array_elements_len(in.heap, id(a)), 6u);
  EXPECT_TRUE(in.heap.at(id(a)).array->index_props.contains(5));
  EXPECT_EQ(keys(a), (std::vector<std::string>{"5", "length"}));
  JsValue b = arr({});
  EXPECT_TRUE(*object_define_own_property(in, id(b), "5", PropertyDescriptor::full_data(n(1), true, true, true)));
  // With all three attributes true the element needs no entry of its own in index_props.
  EXPECT_TRUE(in.heap.at(id(b)).array->index_props.empty());
  // Index 1048576 would need a length of 1048577, one over the largest length accepted in
  // ArrayLengthDefinition.
  EXPECT_EQ(outcome(object_define_own_property(in, id(b), "1048576", PropertyDescriptor::full_data(n(1), true, true, true))),
            "RangeError: Invalid array length");
  JsValue f = arr({n(1), n(2)});
  freeze_object(in.heap, id(f));
  v.value = n(1);
  // Redefining a frozen element with its present value succeeds and must not create an index_props
  // entry; a different value is refused.
  EXPECT_TRUE(*object_define_own_property(in, id(f), "0", v));
  EXPECT_TRUE(in.heap.at(id(f)).array->index_props.empty());
  v.value = n(2);
  EXPECT_FALSE(*object_define_own_property(in, id(f), "0", v));
}

TEST_F(Objects, DescriptorConversion) {
  JsValue d = obj();
  data(d, "get", JsValue::null());
  EXPECT_EQ(outcome(to_property_descriptor(in, d)), "TypeError: getter must be a function or undefined");
  JsValue e = obj();
  // Presence counts, not the value: a "get" field holding undefined still makes an accessor
  // descriptor, while null is neither callable nor undefined and throws.
  data(e, "get", JsValue::undefined());
  auto pd = to_property_descriptor(in, e);
  ASSERT_TRUE(pd);
  EXPECT_TRUE(pd->is_accessor());
  JsValue both = obj();
  data(both, "value", n(1));
  // The "set" field is itself a logging getter. Its one log entry shows that the fields are read
  // before the conflict between "value" and "get" is reported, so scripts can observe that order.
  accessor(both, "set", logger("read set"), JsValue::empty());
  data(both, "get", fn([](Interp&, JsValue, Args) -> Completion { return JsValue::undefined(); }));
  EXPECT_EQ(outcome(to_property_descriptor(in, both)),
            "TypeError: property descriptor cannot specify both an accessor and a value or writable attribute");
  EXPECT_EQ(log, (std::vector<std::string>{"read set"}));
  JsValue inherits = obj();
  data(inherits, "value", n(5));
  // Fields are looked up through the prototype chain, so "value" comes from the parent. The
  // attributes may be of any type and are converted to booleans; a zero BigInt becomes false.
  JsValue child = obj(id(inherits));
  data(child, "enumerable", str(""));
  data(child, "writable", JsValue::bigint(BigInt{}));
  pd = to_property_descriptor(in, child);
  EXPECT_EQ(pd->value.as_number(), 5);
  EXPECT_EQ(pd->enumerable, 0);
  EXPECT_EQ(pd->writable, 0);
  EXPECT_EQ(outcome(to_property_descriptor(in, n(1))), "TypeError: Property description must be an object");

  JsValue from = *from_property_descriptor(in, Property::data(n(1), true, false, true));
  EXPECT_EQ(keys(from), (std::vector<std::string>{"value", "writable", "enumerable", "configurable"}));
  // A missing setter is still listed as a "set" field, with the value undefined.
  JsValue from_acc = *from_property_descriptor(in, Property::accessor(logger("g"), JsValue::empty(), true, false));
  EXPECT_EQ(keys(from_acc), (std::vector<std::string>{"get", "set", "enumerable", "configurable"}));
  EXPECT_TRUE(get(from_acc, "set").is_undefined());
}

TEST(Descriptors, ValidateAndApply) {
  // With every attribute false, only a redefinition that changes nothing may pass. Values are
  // compared as same_value does, so NaN matches NaN, but 0 does not match the stored -0, where ==
  // would give the opposite answer in both cases.
  auto fixed = Property::data(JsValue::number(std::nan("")), false, false, false);
  PropertyDescriptor same;
  same.value = JsValue::number(std::nan(""));
  EXPECT_TRUE(validate_and_apply_descriptor(fixed, true, same).has_value());
  auto negzero = Property::data(JsValue::number(-0.0), false, false, false);
  PropertyDescriptor pos;
  pos.value = JsValue::number(0);
  EXPECT_FALSE(validate_and_apply_descriptor(negzero, true, pos).has_value());
  // A descriptor with neither value nor accessor fields is generic: applied to an accessor it
  // changes the flags and must keep both functions. With no current property and a non-extensible
  // object it is refused.
  PropertyDescriptor generic;
  generic.enumerable = 1;
  auto acc = Property::accessor(JsValue::function(1), JsValue::function(2), false, true);
  auto r = validate_and_apply_descriptor(acc, true, generic);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_accessor());
  EXPECT_EQ(r->getter().as_function(), 1u);
  EXPECT_EQ(r->setter.as_function(), 2u);
  EXPECT_FALSE(validate_and_apply_descriptor(std::nullopt, false, generic).has_value());
  // The accessor is configurable, so a value turns it into a data property. Configurable carries
  // over, but writable has no earlier setting to inherit and becomes false.
  PropertyDescriptor to_data;
  to_data.value = JsValue::number(1);
  auto converted = validate_and_apply_descriptor(acc, true, to_data);
  EXPECT_TRUE(converted->is_data());
  EXPECT_FALSE(converted->writable);
  EXPECT_TRUE(converted->configurable);
}

TEST_F(Objects, PrototypeCycleCheckIsExactAndCharged) {
  std::vector<ObjId> chain;
  // Each object has the one before it as prototype, so a walk from the back ends at the front.
  // Making the back the front's prototype would close a loop, and the chain is longer than
  // kChainLimit so that a check giving up at that bound would miss it.
  for (uint32_t i = 0; i < kChainLimit + 5; ++i)
    chain.push_back(alloc_object(in.heap, chain.empty() ? std::optional<ObjId>() : std::optional<ObjId>(chain.back())));
  uint64_t before = in.steps;
  EXPECT_FALSE(*ordinary_set_prototype_of(in, chain.front(), JsValue::object(chain.back())));
  EXPECT_GE(in.steps - before, kChainLimit);
  // Each link walked costs steps, so a budget of 10 runs out long before the front is reached and
  // the check ends with the abort instead of an answer.
  in.max_steps = in.steps + 10;
  EXPECT_EQ(outcome(ordinary_set_prototype_of(in, chain.front(), JsValue::object(chain.back()))),
            "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)");
}

TEST_F(Objects, FunctionsAsPrototypes) {
  JsValue f = logger("f");
  JsValue o = obj();
  EXPECT_TRUE(*ordinary_set_prototype_of(in, id(o), f));
  // The prototype must come back as a function value with the same id, not as an object, or
  // calling it later would fail.
  JsValue p = *get_prototype_of(in, o);
  ASSERT_TRUE(p.is_function());
  EXPECT_EQ(p.as_function(), f.as_function());
  data(f, "inherited", n(3));
  EXPECT_EQ(num(o, "inherited"), 3);
  EXPECT_EQ(outcome(ordinary_set_prototype_of(in, id(o), n(1))), "TypeError: Object prototype may only be an Object or null");
  EXPECT_TRUE(get_prototype_of(in, n(1))->is_null());
  JsValue sealed = obj();
  in.heap.at(id(sealed)).non_extensible = 1;
  EXPECT_FALSE(*ordinary_set_prototype_of(in, id(sealed), JsValue::null()));
  // A non-extensible object refuses a new prototype but accepts the one it already has, as nothing
  // changes.
  EXPECT_TRUE(*ordinary_set_prototype_of(in, id(sealed), JsValue::object(object_proto)));
}

TEST_F(Objects, Ceilings) {
  // Setting the limit to the steps already used leaves no budget, so the next charged operation
  // aborts.
  in.max_steps = in.steps;
  EXPECT_EQ(outcome(get_v(in, obj(), "x")),
            "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)");
  EXPECT_EQ(outcome(has_property(in, obj(), "x")),
            "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)");
  in.max_steps = UINT64_MAX;
  in.max_objects = 3;
  for (int i = 0; i < 4; ++i) obj();
  // The object ceiling is added up at every 16th checkpoint: sets past it
  // end with its abort within 16 of them.
  JsValue past = obj();
  std::string last;
  // Position 0 makes rfind test for a prefix, so the loop stops at the first abort and last keeps
  // its text for the check.
  for (int i = 0; i < 16 && last.rfind("Fatal", 0) != 0; ++i) last = outcome(set_v(in, past, "x", n(1)));
  EXPECT_EQ(last, "Fatal: allocation limit exceeded \u2014 execution aborted (excessive object allocation)");
}

TEST_F(Objects, BufferCeilingAndDepthGuard) {
  in.max_buffer_bytes = 16;
  EXPECT_EQ(outcome(charge_buffer_bytes(in, 10)), "ok");
  // 10 bytes are already charged, and 7 more would make 17, over the 16 allowed. With UINT64_MAX a
  // plain 64-bit sum with those 10 would wrap round to 9 and pass, so the check must not rely on
  // it.
  EXPECT_EQ(outcome(charge_buffer_bytes(in, 7)),
            "Fatal: ArrayBuffer allocation limit exceeded \u2014 execution aborted (excessive buffer memory)");
  EXPECT_EQ(outcome(charge_buffer_bytes(in, UINT64_MAX)),
            "Fatal: ArrayBuffer allocation limit exceeded \u2014 execution aborted (excessive buffer memory)");
  // 512 nested calls succeed, the 513th throws, and the depth is restored.
  int deepest = 0;
  // The variable is declared before the closure is made, because the closure captures it by
  // reference to call itself. The argument carries the depth, and the refused call never runs its
  // body, so deepest stays at the last call let in.
  JsValue self;
  self = fn([&](Interp& in2, JsValue, Args a) -> Completion {
    int d = static_cast<int>(a[0].as_number());
    deepest = std::max(deepest, d);
    JsValue next[] = {n(d + 1)};
    return call_value(in2, self.as_function(), JsValue::undefined(), next);
  });
  JsValue first[] = {n(1)};
  EXPECT_EQ(outcome(call_value(in, self.as_function(), JsValue::undefined(), first)),
            "RangeError: Maximum call stack size exceeded");
  EXPECT_EQ(deepest, 512);
  EXPECT_EQ(in.call_depth, 0u);
}

TEST_F(Objects, KeyedReadsAndIteratorMethods) {
  SymbolId s = new_symbol(in, "s");
  JsValue proto = obj();
  set_own_symbol_value(in.heap, id(proto), s, n(4));
  JsValue o = obj(id(proto));
  EXPECT_EQ(get_by_key(in, o, PropertyKey::symbol(s))->as_number(), 4);
  EXPECT_TRUE(*has_property_key(in, o, PropertyKey::symbol(s)));
  data(o, "next", n(1));
  data(o, "return", JsValue::undefined());
  EXPECT_EQ(outcome(get_iterator_method(in, o, "next")), "TypeError: iterator.next is not a function");
  // An undefined "return" means that the iterator has no such method, which is a normal empty
  // result; a value that is present but not callable, like "next" above, is an error.
  EXPECT_FALSE(get_iterator_method(in, o, "return")->has_value());
  data(o, "throw", logger("throw"));
  EXPECT_TRUE(get_iterator_method(in, o, "throw")->has_value());
}

TEST_F(Objects, ErrorObjects) {
  ObjId e = make_error(in, ErrorKind::TypeError, "m");
  EXPECT_EQ(in.heap.at(e).prototype, in.intrinsics[Intrinsic::TypeErrorPrototype]);
  EXPECT_TRUE(in.heap.at(e).error_data);
  EXPECT_FALSE(get_own_str_property(in.heap, e, "message")->enumerable);
  EXPECT_FALSE(has_own_str_property(in.heap, make_error(in, ErrorKind::Error, std::nullopt), "message"));
  JsValue opts = obj();
  // The cause is 0 on purpose: whether the option exists decides, not whether it is truthy. An
  // inherited cause counts too and becomes an own property of the error, while options without one
  // add nothing.
  data(opts, "cause", n(0));
  ASSERT_TRUE(install_error_cause(in, e, &opts));
  EXPECT_EQ(get_data_value(in.heap, e, "cause").as_number(), 0);
  JsValue inherited = obj(id(opts));
  ObjId e2 = make_error(in, ErrorKind::Error, "m");
  ASSERT_TRUE(install_error_cause(in, e2, &inherited));
  EXPECT_TRUE(has_own_str_property(in.heap, e2, "cause"));
  JsValue none = obj();
  ObjId e3 = make_error(in, ErrorKind::Error, "m");
  ASSERT_TRUE(install_error_cause(in, e3, &none));
  EXPECT_FALSE(has_own_str_property(in.heap, e3, "cause"));
  JsValue thrower = obj();
  // An exception from reading the option is passed on to the caller instead of being treated as a
  // missing cause.
  accessor(thrower, "cause", fn([](Interp&, JsValue, Args) -> Completion { return type_error("boom"); }), JsValue::empty());
  EXPECT_EQ(outcome(install_error_cause(in, e3, &thrower)), "TypeError: boom");
  ObjId agg = make_aggregate_error(in, {n(1), n(2)}, "m");
  ASSERT_TRUE(install_error_cause(in, agg, &opts));
  EXPECT_EQ(keys(JsValue::object(agg)), (std::vector<std::string>{"message", "errors", "cause"}));
  EXPECT_EQ(outcome(array_create(in, 2000000)), "RangeError: Invalid array length");
}

TEST_F(Objects, KeyListsAreCharged) {
  ObjId buf = *alloc_array_buffer_object(in.heap, std::nullopt, 1 << 20);
  // Without a length the view covers the whole buffer, 1048576 one-byte elements, each with its
  // own key. Against 1000 steps the listing must be charged as it grows, and copying properties,
  // which needs the same keys, must abort too.
  JsValue ta = JsValue::object(alloc_typed_array(in.heap, object_proto, buf, 0, std::nullopt, ElementType::Uint8));
  in.max_steps = in.steps + 1000;
  EXPECT_EQ(outcome(object_own_keys(in, id(ta))),
            "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)");
  EXPECT_EQ(outcome(copy_data_properties(in, ta)),
            "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)");
}

TEST_F(Objects, ThrownValue) {
  // type_error is given no interpreter, so its completion carries no heap object; thrown_value
  // builds the error with the realm's prototype. A value thrown by a script comes back as it is,
  // and an abort gives undefined because it has no value a script could catch.
  JsValue e = thrown_value(in, type_error("bad").error());
  ASSERT_TRUE(e.is_object());
  EXPECT_EQ(get_data_value(in.heap, e.as_object(), "message").as_string().view(), "bad");
  EXPECT_EQ(in.heap.at(e.as_object()).prototype, in.intrinsics[Intrinsic::TypeErrorPrototype]);
  EXPECT_EQ(thrown_value(in, throw_value(n(3)).error()).as_number(), 3);
  EXPECT_TRUE(thrown_value(in, abort_completion("x").error()).is_undefined());
}

TEST_F(Objects, CopyDataProperties) {
  // A string yields one pair per character. Only enumerable properties are copied, so an array's
  // "length", which its key list does contain, is left out and two elements give two pairs.
  auto pairs = *copy_data_properties(in, str("ab"));
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].second.as_string().view(), "b");
  JsValue f = logger("f");
  data(f, "x", n(1));
  EXPECT_EQ(copy_data_properties(in, f)->size(), 1u);
  auto from_array = *copy_data_properties(in, arr({n(1), n(2)}));
  ASSERT_EQ(from_array.size(), 2u);
  EXPECT_EQ(from_array[0].first.view(), "0");
}

TEST_F(Objects, IsArrayAndHelpers) {
  EXPECT_TRUE(*is_array(in, arr({})));
  EXPECT_FALSE(*is_array(in, obj()));
  EXPECT_EQ(outcome(require_object_arg(in, std::vector<JsValue>{n(1)}, "get")),
            "TypeError: Reflect.get called on non-object");
  // A function counts as an object here, though JsValue keeps functions as a kind of their own.
  EXPECT_TRUE(require_object_arg(in, std::vector<JsValue>{logger("f")}, "get").has_value());
  EXPECT_EQ(outcome(require_define_target(in, nullptr)), "TypeError: Object.defineProperty called on non-object");
  EXPECT_EQ(outcome(require_descriptor_object(in, n(1))), "TypeError: Property description must be an object");
  EXPECT_TRUE(same_value(n(std::nan("")), n(std::nan(""))));
  EXPECT_FALSE(same_value(n(0), n(-0.0)));
  EXPECT_TRUE(same_value(str("a"), str("a")));
  JsValue it = create_list_iterator(in, object_proto, {n(1), n(2)});
  EXPECT_EQ(in.heap.at(id(it)).data_as<slot::ListIterator>()->values.size(), 2u);
  // A missing id, as at the end of a prototype chain, becomes null and not undefined.
  EXPECT_TRUE(object_id_to_value(in, std::nullopt).is_null());
}

}  // namespace
}  // namespace js::test
