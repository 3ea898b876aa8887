// The object heap: values, strings, the key interner, property storage,
// array elements, integrity levels, private elements, proxies and buffers.
#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "fixture.hpp"
#include "js/engine.hpp"

namespace js::test {
namespace {

using Heap = Realm;

TEST(Value, SmallAndShared) {
  EXPECT_EQ(sizeof(JsValue), 16u);
  JsValue a = JsValue::string("hello");
  JsValue b = a;
  // Copying a string value shares its storage and raises the count; the text is not duplicated.
  EXPECT_EQ(a.as_string().use_count(), 2u);
  EXPECT_EQ(b.as_string().view(), "hello");
  EXPECT_EQ(JsValue::object(3).debug_text(), "Object(ObjId(3))");
  EXPECT_EQ(JsValue::function(4).debug_text(), "Function(4)");
  EXPECT_EQ(JsValue::undefined().debug_text(), "Undefined");
  EXPECT_EQ(JsValue::bigint(BigInt{{5}, true}).debug_text(), "BigInt(BigInt { mag: [5], negative: true })");
}

// Reference counts tell a move from a copy: with a, kept and b in play the count must stay 2 after
// the move, where a copy would make it 3.
TEST(Value, MovesTakeTheReferenceAndLeaveUndefined) {
  JsValue a = JsValue::string("hello");
  JsValue kept = a;
  JsValue b = std::move(a);
  EXPECT_TRUE(a.is_undefined());
  EXPECT_EQ(kept.as_string().use_count(), 2u);
  EXPECT_EQ(b.as_string().view(), "hello");
  JsValue big = JsValue::bigint(BigInt{{7}, false});
  JsValue c = JsValue::number(1);
  // The target holds a plain number here, so the move has nothing to release; the later assignment
  // to b covers a target that does hold a reference.
  c = std::move(big);
  EXPECT_TRUE(big.is_undefined());
  EXPECT_EQ(c.as_bigint(), (BigInt{{7}, false}));
  b = std::move(c);  // drops b's reference to the string
  EXPECT_EQ(kept.as_string().use_count(), 1u);
  EXPECT_EQ(b.as_bigint(), (BigInt{{7}, false}));
}

// Length and positions count code points, not bytes or UTF-16 units: "a😀b" is 3 here, though it
// takes 6 bytes and JavaScript's own length would be 4.
TEST(Value, StringLengthAndIndexCountCodePoints) {
  JsString ascii("abc");
  EXPECT_TRUE(ascii.is_ascii());
  EXPECT_EQ(ascii.length(), 3u);
  EXPECT_EQ(ascii.code_point_string(1).view(), "b");
  // The literal is split before the b because a hex escape takes in as many hex digits as follow,
  // and b is one.
  JsString mixed("a\xF0\x9F\x98\x80" "b");  // a😀b
  EXPECT_FALSE(mixed.is_ascii());
  EXPECT_EQ(mixed.length(), 3u);
  EXPECT_EQ(mixed.code_point_string(1).view(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(*mixed.code_point_at(1), 0x1F600u);
  // Position 3 is one past the last code point and gives an empty answer, not an error.
  EXPECT_FALSE(mixed.code_point_at(3).has_value());
  EXPECT_EQ(JsString("h\xC3\xA9llo").length(), 5u);
}

// Positional reads of non-ASCII text give the offsets a plain walk gives,
// whatever the order of the reads: forward one at a time (from the cursor),
// the same position again, backwards, by jumps, and through slices that
// share their parent's storage.
TEST(Value, PositionalReadsInAnyOrderMatchAWalk) {
  std::string text;
  // Mixes widths so that position and byte offset drift apart: two bytes at multiples of 7, four
  // at the other multiples of 11, one elsewhere. The 300 code points take 86 + 96 + 233 = 415
  // bytes.
  for (int i = 0; i < 300; ++i) text += (i % 7 == 0) ? "\xC3\xA9" : (i % 11 == 0) ? "\xF0\x9F\x98\x80" : "x";
  StringLedger ledger;
  JsString whole(text, ledger);
  // The bounds are code point positions, so this slice has 250 code points and the next one 17,
  // giving a long and a short slice that both start inside the parent.
  JsString slice = whole.substring(40, 290, ledger);
  JsString small = whole.substring(3, 20, ledger);
  for (const JsString* s : {&whole, &slice, &small}) {
    std::string_view v = s->view();
    uint64_t n = s->length();
    std::vector<uint64_t> order;
    for (uint64_t i = 0; i < n; ++i) order.push_back(i);
    for (uint64_t i = 0; i < n; ++i) order.push_back(i), order.push_back(i);
    // The test comes before the decrement takes effect in the body, so the unsigned counter visits
    // n - 1 down to 0 and stops without a wrapped value being used.
    for (uint64_t i = n; i-- > 0;) order.push_back(i);
    for (uint64_t i = 0; i < n; i += 13) order.push_back(i), order.push_back(i + 1), order.push_back(n - 1 - i);
    for (uint64_t i : order) {
      ASSERT_EQ(s->byte_offset(i), utf8_offset_of(v, i)) << i;
      ASSERT_EQ(*s->code_point_at(i), *JsString(v.substr(utf8_offset_of(v, i))).code_point_at(0)) << i;
    }
    // The end position n is a valid argument and maps to the size in bytes, which lets a slice run
    // to the end of the text.
    EXPECT_EQ(s->byte_offset(n), v.size());
  }
}

// Short strings made and dropped over and over (their blocks reused) keep
// their own text, give their bytes back to the ledger, and may be freed on
// another thread than the one that made them.
TEST(Value, ReusedStringBlocksKeepTheirText) {
  StringLedger ledger;
  std::vector<JsString> kept;
  for (int round = 0; round < 3; ++round) {
    std::vector<JsString> made;
    // Each length adds three strings in a fixed order, so the group for len starts at 3 * (len -
    // 1): the plain text, the text with é added, then a slice of that.
    for (size_t len = 1; len < 300; ++len) {
      // The letter shifts by one each round, so a reused block that still showed the last round's
      // text of the same length would fail the comparison.
      std::string t(len, static_cast<char>('a' + (len + round) % 26));
      made.emplace_back(t, ledger);
      made.push_back(JsString::concat(made.back(), JsString("\xC3\xA9"), ledger));
      // The joined text has len + 1 code points; dropping the first leaves len, which is what the
      // length check below expects.
      made.push_back(made.back().substring(1, len + 1, ledger));
    }
    for (size_t len = 1; len < 300; ++len) {
      const JsString& plain = made[3 * (len - 1)];
      ASSERT_EQ(plain.view(), std::string(len, static_cast<char>('a' + (len + round) % 26)));
      ASSERT_EQ(made[3 * (len - 1) + 1].view(), std::string(plain.view()) + "\xC3\xA9");
      ASSERT_EQ(made[3 * (len - 1) + 2].length(), len);
    }
    // Keeps the plain, the joined and the sliced string of length group 1 from rounds 0, 1 and 2
    // in turn, while the rest of the round is freed at the end of the scope.
    kept.push_back(made[round]);
  }
  // The strings are moved into the lambda, so no reference stays on this thread, and mutable
  // allows the clear there to drop the last ones.
  std::thread other([moved = std::move(kept)]() mutable { moved.clear(); });
  other.join();
  // Read only after join, when the strings of the rounds and the kept ones are gone; any byte
  // charged but not given back would show here.
  EXPECT_EQ(ledger.bytes(), 0u);
}

TEST_F(Heap, ConsecutiveIdsAfterTheRealm) {
  ObjId a = alloc_object(in.heap, object_proto);
  ObjId b = alloc_object(in.heap, object_proto);
  // Ids are handed out one after another, which other tests use when they compare ids from two
  // heaps.
  EXPECT_EQ(b, a + 1);
  EXPECT_GE(a, in.object_baseline);
}

TEST_F(Heap, InternerStoresEachKeyOnceAndLookupsNeverIntern) {
  size_t before = in.heap.interner.size();
  // A thousand objects take the same key, yet the interner may grow by only one entry.
  for (int i = 0; i < 1000; ++i) set_own_str_value(in.heap, alloc_object(in.heap, object_proto), "shared", JsValue::number(i));
  EXPECT_EQ(in.heap.interner.size(), before + 1);
  JsValue o = obj();
  EXPECT_FALSE(has_own_str_property(in.heap, id(o), "never-seen"));
  EXPECT_EQ(get_data_value(in.heap, id(o), "never-seen-2").tag(), ValueTag::Undefined);
  // Deleting a key the object does not have succeeds, as in JavaScript, and must not intern the
  // name just to look for it.
  EXPECT_TRUE(delete_str_property(in.heap, id(o), "never-seen-3"));
  EXPECT_EQ(in.heap.interner.size(), before + 1);
  // A deleted key keeps its id and is reused.
  KeyId k = *in.heap.interner.find("shared");
  ObjId x = alloc_object(in.heap, object_proto);
  set_own_str_value(in.heap, x, "shared", JsValue::number(1));
  EXPECT_TRUE(delete_str_property(in.heap, x, "shared"));
  define_str_property(in.heap, x, "shared", Property::data(JsValue::number(2), true, true, true));
  EXPECT_EQ(*in.heap.interner.find("shared"), k);
}

TEST_F(Heap, InternerCeilingAbortsOnlyNewKeys) {
  // Leaves room for exactly one more key, so the first unseen name fits and the second one hits
  // the ceiling.
  in.heap.interner.limit = in.heap.interner.size() + 1;
  JsValue o = obj();
  EXPECT_EQ(outcome(set_v(in, o, "first-unseen-key", JsValue::number(1))), "ok");
  EXPECT_EQ(outcome(set_v(in, o, "second-unseen-key", JsValue::number(2))),
            "Fatal: interned-key limit exceeded \u2014 execution aborted (excessive distinct property keys)");
  // A name already interned needs no new entry, so it can still be set on another object after the
  // ceiling is reached.
  EXPECT_EQ(outcome(set_v(in, obj(), "first-unseen-key", JsValue::number(3))), "ok");
  // The heap call reports the plain KeyLimit error; the fatal text above appears when the write
  // goes through the interpreter's set_v.
  EXPECT_EQ(set_own_str_value(in.heap, id(o), "third-unseen-key", JsValue::number(1)).error(), HeapError::KeyLimit);
}

TEST_F(Heap, KeyOrder) {
  JsValue o = obj();
  for (const char* k : {"b", "a", "1", "0"}) set_own_str_value(in.heap, id(o), k, JsValue::number(1));
  // Integer keys come first in rising order, then names in the order they were added, so b, a, 1,
  // 0 reads back as 0, 1, b, a.
  EXPECT_EQ(own_keys_with_symbols(in.heap, id(o)), (std::vector<std::string>{"0", "1", "b", "a"}));
  // Deleting b and adding it again moves it to the end, whereas redefining a keeps its place.
  delete_str_property(in.heap, id(o), "b");
  set_own_str_value(in.heap, id(o), "b", JsValue::number(1));
  define_str_property(in.heap, id(o), "a", Property::data(JsValue::number(2), true, true, true));
  EXPECT_EQ(own_keys_with_symbols(in.heap, id(o)), (std::vector<std::string>{"0", "1", "a", "b"}));

  JsValue p = obj();
  // The largest array index is 4294967294, that is 2^32 - 2. The next number and spellings such as
  // "01", "+1" and "-0" are ordinary names and keep their insertion order after the indexes.
  for (const char* k : {"x", "4294967295", "4294967294", "01", "+1", "-0", "7"})
    set_own_str_value(in.heap, id(p), k, JsValue::number(1));
  EXPECT_EQ(own_keys_with_symbols(in.heap, id(p)),
            (std::vector<std::string>{"7", "4294967294", "x", "4294967295", "01", "+1", "-0"}));

  // Array: elements, a hole with a descriptor, names, then length, then symbols.
  JsValue a = arr({JsValue::number(1), JsValue::empty(), JsValue::number(3)});
  set_own_str_value(in.heap, id(a), "x", JsValue::number(1));
  EXPECT_EQ(own_keys_with_symbols(in.heap, id(a)), (std::vector<std::string>{"0", "2", "x"}));
  ASSERT_TRUE(put_index_descriptor(in.heap, id(a), 1, Property::data(JsValue::number(2), true, false, true)));
  EXPECT_EQ(own_keys_with_symbols(in.heap, id(a)), (std::vector<std::string>{"0", "1", "2", "x"}));
  // The descriptor at 1 is not enumerable, so own_string_keys leaves it out while
  // own_keys_with_symbols lists it. Neither lists length, which shows up only in the
  // object_own_keys order checked below.
  EXPECT_EQ(own_string_keys(in.heap, id(a)), (std::vector<std::string>{"0", "2", "x"}));
  SymbolId s = new_symbol(in, "s");
  set_own_symbol_value(in.heap, id(a), s, JsValue::number(1));
  EXPECT_EQ(keys(a), (std::vector<std::string>{"0", "1", "2", "length", "x", "@" + std::to_string(s)}));
}

// Only the canonical decimal spelling counts as an index: no sign, space, exponent or leading
// zero, and no value above 4294967294.
TEST(ArrayIndex, Parse) {
  for (const char* yes : {"0", "7", "4294967294"}) EXPECT_TRUE(parse_array_index(yes).has_value()) << yes;
  for (const char* no : {"4294967295", "-0", "1e3", "007", "", "+1", "01", "00", " 1"})
    EXPECT_FALSE(parse_array_index(no).has_value()) << no;
}

// A refused write still returns success, so a caller cannot learn of the refusal from the result.
// The cases cover a frozen element and length, a read-only property, an accessor without a setter,
// and a new key on a closed object.
TEST_F(Heap, SetOwnStrValueRefusesSilently) {
  JsValue frozen = arr({JsValue::number(1), JsValue::number(2)});
  freeze_object(in.heap, id(frozen));
  JsValue ro = obj();
  data(ro, "k", JsValue::number(1), false);
  JsValue acc = obj();
  accessor(acc, "k", JsValue::empty(), JsValue::empty());
  JsValue closed = obj();
  in.heap.at(id(closed)).non_extensible = 1;
  struct Case { JsValue o; const char* key; };
  for (auto& [o, key] : std::vector<Case>{{frozen, "0"}, {frozen, "length"}, {ro, "k"}, {acc, "k"}, {closed, "new"}}) {
    auto before = get_own_str_property(in.heap, id(o), key);
    EXPECT_TRUE(set_own_str_value(in.heap, id(o), key, JsValue::number(99)).has_value()) << key;
    // Comparing presence before and after catches the closed object, where the danger is a new
    // property and not a changed value.
    auto after = get_own_str_property(in.heap, id(o), key);
    EXPECT_EQ(before.has_value(), after.has_value()) << key;
    // An accessor has no value to compare, so it is checked only for still being there.
    if (after && after->is_data()) {
      EXPECT_NE(after->value.as_number(), 99) << key;
    }
  }
}

TEST_F(Heap, ArrayLengthLimits) {
  // The result field is read only for the accepted lengths; the refused cases leave it at 0. The
  // bound is 1048576, that is 2^20, which is accepted itself while 1048577 is not.
  struct Case { JsValue len; bool ok; double result; };
  std::vector<Case> cases = {
      {JsValue::string("3"), true, 3},          {JsValue::number(1048576), true, 1048576},
      {JsValue::number(1048577), false, 0},     {JsValue::number(1.5), false, 0},
      {JsValue::number(-1), false, 0},          {JsValue::number(std::nan("")), false, 0},
      {JsValue::object(0), false, 0},           {JsValue::number(4294967296.0), false, 0},
  };
  for (auto& c : cases) {
    JsValue a = arr({});
    auto r = set_own_str_value(in.heap, id(a), "length", c.len);
    EXPECT_EQ(r.has_value(), c.ok) << c.len.debug_text();
    if (c.ok) EXPECT_EQ(array_elements_len(in.heap, id(a)), c.result);
    else EXPECT_EQ(r.error(), HeapError::InvalidArrayLength);
    // Making an array from a length must accept and refuse the same values as assigning to length
    // does.
    auto made = array_from_length_arg(in.heap, array_proto, c.len);
    EXPECT_EQ(made.has_value(), c.ok) << c.len.debug_text();
  }
  JsValue a = arr({});
  // Writing index i makes the length i + 1, so 1048575 is the last index that fits, and index
  // 1048576 would need a length past the bound.
  EXPECT_TRUE(set_own_str_value(in.heap, id(a), "1048575", JsValue::number(1)));
  EXPECT_EQ(array_elements_len(in.heap, id(a)), 1048576u);
  EXPECT_EQ(set_own_str_value(in.heap, id(a), "1048576", JsValue::number(1)).error(), HeapError::InvalidArrayLength);
  EXPECT_EQ(define_index_property(in.heap, id(a), 1048576, JsValue::number(1)).error(), HeapError::InvalidArrayLength);
  auto holes = array_from_length_arg(in.heap, array_proto, JsValue::number(3));
  // An array made from a length holds holes only: its length is 3 but it has no own index keys.
  EXPECT_TRUE(own_keys_with_symbols(in.heap, *holes).empty());
  EXPECT_EQ(array_elements_len(in.heap, *holes), 3u);
}

TEST_F(Heap, IndexDescriptorsAndShrinking) {
  JsValue a = arr({JsValue::number(1), JsValue::number(2), JsValue::number(3)});
  // Gives index 2 attributes that a plain element cannot hold. The property then lives in the
  // descriptor and the dense slot turns into a hole, so the two places never both claim the index.
  ASSERT_TRUE(put_index_descriptor(in.heap, id(a), 2, Property::data(JsValue::number(3), true, false, true)));
  EXPECT_TRUE(in.heap.at(id(a)).array->elements[2].is_empty());
  EXPECT_FALSE(get_own_str_property(in.heap, id(a), "2")->enumerable);
  // Removing the descriptor leaves the hole behind, so the value has to be defined again, this
  // time as a plain enumerable element.
  remove_index_descriptor(in.heap, id(a), 2);
  ASSERT_TRUE(define_index_property(in.heap, id(a), 2, JsValue::number(3)));
  EXPECT_TRUE(get_own_str_property(in.heap, id(a), "2")->enumerable);

  JsValue sealed = arr({JsValue::number(1), JsValue::number(2), JsValue::number(3)});
  seal_object(in.heap, id(sealed));
  // Shrinking must not drop elements that cannot be deleted. The call does not fail but returns
  // the length actually reached, here still 3.
  EXPECT_EQ(*set_elements_length(in.heap, id(sealed), 0), 3u);

  JsValue b = arr(std::vector<JsValue>(5, JsValue::number(0)));
  // The last flag makes index 1 non-configurable. Shrinking from 5 to 0 removes 4, 3 and 2, stops
  // there and returns 2.
  ASSERT_TRUE(put_index_descriptor(in.heap, id(b), 1, Property::data(JsValue::number(1), true, true, false)));
  EXPECT_EQ(*set_elements_length(in.heap, id(b), 0), 2u);
  EXPECT_TRUE(get_index_property(in.heap, id(b), 1).has_value());
  EXPECT_EQ(set_elements_length(in.heap, id(b), 1048577).error(), HeapError::InvalidArrayLength);

  JsValue c = arr(std::vector<JsValue>(5, JsValue::number(0)));
  // Deleting an element leaves a hole and never shortens the array, so the length stays 5.
  EXPECT_TRUE(delete_str_property(in.heap, id(c), "3"));
  EXPECT_EQ(array_elements_len(in.heap, id(c)), 5u);
  EXPECT_FALSE(has_own_str_property(in.heap, id(c), "3"));
  EXPECT_FALSE(delete_str_property(in.heap, id(c), "length"));
}

TEST_F(Heap, IndexDescriptorLimit) {
  // Every index below the dense bound can hold a descriptor; replacing one in
  // a full map works, and the limit's abort has its fixed text.
  JsValue a = arr({});
  for (uint32_t i = 0; i < kMaxIndexDescriptors; ++i)
    ASSERT_TRUE(put_index_descriptor(in.heap, id(a), i, Property::data(JsValue::number(i), false, true, true)));
  // The map is full at this point; replacing an entry adds none and so must pass.
  EXPECT_TRUE(put_index_descriptor(in.heap, id(a), 5, Property::data(JsValue::number(0), false, true, true)));
  // The index itself is already outside the dense bound, so the length error comes before the
  // descriptor limit could. That is why the limit's text is checked below by building its
  // completion directly.
  EXPECT_EQ(put_index_descriptor(in.heap, id(a), kMaxIndexDescriptors, Property()).error(),
            HeapError::InvalidArrayLength);
  EXPECT_EQ(outcome(Result<void>(heap_error_completion(HeapError::IndexDescriptorLimit))),
            "Fatal: array index-descriptor limit exceeded \u2014 execution aborted (excessive per-index descriptors)");
  EXPECT_EQ(outcome(Result<void>(heap_error_completion(HeapError::InvalidArrayBufferLength))),
            "RangeError: Invalid ArrayBuffer length");
}

TEST_F(Heap, IntegrityLevels) {
  // Sealing takes away configurable but leaves the elements writable; freezing then takes away
  // both, and enumerable is untouched throughout.
  JsValue a = arr({JsValue::number(1), JsValue::number(2)});
  seal_object(in.heap, id(a));
  auto p = get_own_str_property(in.heap, id(a), "0");
  EXPECT_TRUE(p->writable);
  EXPECT_FALSE(p->configurable);
  EXPECT_TRUE(is_sealed_object(in.heap, id(a)));
  EXPECT_FALSE(is_frozen_object(in.heap, id(a)));
  freeze_object(in.heap, id(a));
  p = get_own_str_property(in.heap, id(a), "0");
  EXPECT_FALSE(p->writable);
  EXPECT_FALSE(p->configurable);
  EXPECT_TRUE(p->enumerable);
  // The write is refused silently, so the check is that the old value 1 can still be read.
  set_own_str_value(in.heap, id(a), "0", JsValue::number(9));
  EXPECT_EQ(get_data_value(in.heap, id(a), "0").as_number(), 1);
  EXPECT_TRUE(is_frozen_object(in.heap, id(a)));
  // Sealing a frozen object must not lower its level: integrity stays 2 instead of falling back to
  // the sealed state.
  seal_object(in.heap, id(a));
  EXPECT_EQ(in.heap.at(id(a)).integrity, 2);

  JsValue holes = arr({JsValue::empty(), JsValue::empty(), JsValue::empty()});
  in.heap.at(id(holes)).non_extensible = 1;
  EXPECT_FALSE(is_sealed_object(in.heap, id(holes)));
  EXPECT_FALSE(is_frozen_object(in.heap, id(holes)));

  JsValue o = obj();
  // An accessor has no writable flag, so being non-configurable is enough for a non-extensible
  // object holding it to count as frozen.
  accessor(o, "g", JsValue::empty(), JsValue::empty(), true, false);
  in.heap.at(id(o)).non_extensible = 1;
  EXPECT_TRUE(is_frozen_object(in.heap, id(o)));
  EXPECT_TRUE(is_sealed_object(in.heap, id(o)));
}

TEST_F(Heap, PrivateElements) {
  ObjId o = id(obj());
  EXPECT_TRUE(private_element_add(in.heap, o, 1, {PrivateElement::Field{JsValue::number(1)}}));
  // Adding the same private name twice is refused and keeps the first value, so the read below
  // gives 1 and not 2.
  EXPECT_FALSE(private_element_add(in.heap, o, 1, {PrivateElement::Field{JsValue::number(2)}}));
  EXPECT_EQ(std::get<PrivateElement::Field>(private_element_get(in.heap, o, 1)->v).value.as_number(), 1);
  EXPECT_TRUE(private_element_set(in.heap, o, 1, JsValue::number(5)));
  EXPECT_TRUE(private_element_add(in.heap, o, 2, {PrivateElement::Method{0}}));
  // A private method cannot be assigned to, unlike the field above, and the refusal is reported as
  // false.
  EXPECT_FALSE(private_element_set(in.heap, o, 2, JsValue::number(5)));
  EXPECT_FALSE(private_element_get(in.heap, o, 3).has_value());
}

TEST_F(Heap, ProxySlotsAndRevocation) {
  // A revoked proxy and an ordinary object both give empty slots, so proxy_slots alone does not
  // tell them apart. Revoking a second time does nothing.
  ObjId p = alloc_proxy_object(in.heap, obj(), obj());
  EXPECT_TRUE(proxy_slots(in.heap, p).has_value());
  revoke_proxy(in.heap, p);
  EXPECT_FALSE(proxy_slots(in.heap, p).has_value());
  revoke_proxy(in.heap, p);
  EXPECT_FALSE(proxy_slots(in.heap, id(obj())).has_value());
}

TEST_F(Heap, BuffersAndViews) {
  // The 1 GiB bound itself is accepted as a maximum (allocating it here
  // would cost a gigabyte of test memory).
  EXPECT_EQ(alloc_array_buffer_object(in.heap, std::nullopt, 0x40000001).error(), HeapError::InvalidArrayBufferLength);
  // The starting length, 8, may not exceed the maximum, 4.
  EXPECT_EQ(alloc_resizable_array_buffer_object(in.heap, std::nullopt, 8, 4).error(),
            HeapError::InvalidArrayBufferLength);
  // The view has no length of its own and follows the buffer: 9 bytes less offset 4 leaves 5,
  // which holds 2 whole Uint16 elements. The last byte is ignored.
  ObjId rb = *alloc_resizable_array_buffer_object(in.heap, std::nullopt, 9, 0x40000000);
  ObjId view = alloc_typed_array(in.heap, std::nullopt, rb, 4, std::nullopt, ElementType::Uint16);
  EXPECT_EQ(typed_array_view(in.heap, view).length, 2u);
  // Offset 12 lies past the 9 bytes, so the view reads as length 0 and the subtraction must not
  // wrap round.
  ObjId far = alloc_typed_array(in.heap, std::nullopt, rb, 12, std::nullopt, ElementType::Uint16);
  EXPECT_EQ(typed_array_view(in.heap, far).length, 0u);
  ObjId fixed = alloc_typed_array(in.heap, std::nullopt, rb, 0, 3, ElementType::Uint8);
  EXPECT_TRUE(resize_buffer_bytes(in.heap, rb, 16));
  // The buffer grows from 9 to 16 bytes, and the added bytes must read as zero.
  EXPECT_EQ(in.heap.at(rb).data_as<ArrayBufferData>()->bytes, std::vector<uint8_t>(16, 0));
  in.heap.at(rb).data_as<ArrayBufferData>()->detached = 1;
  // After detaching, a view that follows the buffer reports 0, but one made with a fixed length
  // still reports its 3. The length alone therefore does not show that the bytes are gone.
  EXPECT_EQ(typed_array_view(in.heap, view).length, 0u);
  EXPECT_EQ(typed_array_view(in.heap, fixed).length, 3u);
  ObjId fb = *alloc_array_buffer_object(in.heap, std::nullopt, 8);
  EXPECT_FALSE(resize_buffer_bytes(in.heap, fb, 16));
  // An empty element type is how typed_array_view answers for an object that is not a view, such
  // as a buffer or an array.
  EXPECT_FALSE(typed_array_view(in.heap, fb).element_type.has_value());
  EXPECT_FALSE(typed_array_view(in.heap, id(arr({}))).element_type.has_value());
  // Replacing the slots leaves no trace of the old ones.
  set_object_data(in.heap, fb, slot::Date{5});
  EXPECT_EQ(in.heap.at(fb).data_as<ArrayBufferData>(), nullptr);
}

TEST_F(Heap, ChainWalksAreBounded) {
  SymbolId s = new_symbol(in, "s");
  std::optional<ObjId> last;
  ObjId first = 0;
  // Builds kChainLimit + 1 objects without prototypes and links each to the next, so the last one
  // is kChainLimit steps from the first, just out of reach. Setting the prototype field directly
  // skips the checks a script would meet.
  for (uint32_t i = 0; i < kChainLimit + 1; ++i) {
    ObjId o = alloc_object(in.heap, std::nullopt);
    if (last) in.heap.at(*last).prototype = o;
    else first = o;
    last = o;
  }
  set_own_str_value(in.heap, *last, "k", JsValue::number(1));
  set_own_symbol_value(in.heap, *last, s, JsValue::number(1));
  EXPECT_EQ(lookup_str_property(in.heap, first, "k").kind, PropertyLookup::Kind::NotFound);
  EXPECT_FALSE(has_str_property(in.heap, first, "k"));
  // Symbol walks have the same bound: no walk runs unbounded.
  EXPECT_FALSE(has_symbol_property(in.heap, first, s));
  // Starting one object further along brings the same symbol within the bound, which shows that
  // the limit is exact.
  EXPECT_TRUE(has_symbol_property(in.heap, in.heap.at(first).prototype.value(), s));
  // A read through the interpreter that reaches the bound is an error, not "absent".
  auto past = get_v(in, JsValue::object(first), "k");
  ASSERT_FALSE(past);
  EXPECT_EQ(display_outcome(in, past.error()), "Uncaught RangeError: Maximum call stack size exceeded");
}

// Property tables come from the heap's own blocks: many objects' tables stay
// apart, and a heap moved or assigned over another keeps every table it
// holds (the sanitizers watch the old heap's tables end).
TEST(HeapTables, PooledTablesLiveAsLongAsTheirHeap) {
  ObjectHeap heap;
  std::vector<ObjId> ids;
  for (int i = 0; i < 600; ++i) {
    ids.push_back(alloc_object(heap, std::nullopt));
    define_str_property(heap, ids.back(), "k", Property::data(JsValue::number(i), true, true, true));
    // A third of the objects also hold a string, so their tables own counted references that must
    // survive the move and be released once.
    if (i % 3 == 0) define_str_property(heap, ids.back(), "s", Property::data(JsValue::string("t" + std::to_string(i)), true, true, true));
  }
  ObjectHeap moved = std::move(heap);
  ObjectHeap other;
  // Gives the target heap a table with a string of its own, so the assignment has something to
  // release before it takes over the other heap's blocks.
  define_str_property(other, alloc_object(other, std::nullopt), "gone", Property::data(JsValue::string("old"), true, true, true));
  other = std::move(moved);
  for (int i = 0; i < 600; ++i) {
    EXPECT_EQ(get_data_value(other, ids[i], "k").as_number(), i);
    if (i % 3 == 0) {
      EXPECT_EQ(get_data_value(other, ids[i], "s").as_string().view(), "t" + std::to_string(i));
    }
  }
}

// Internal slots come from the heap's blocks as tables do: each record's
// first slots are counted once, the same for every record, a change of kind
// counts nothing more, and a heap moved or assigned over another keeps every
// record's slots (the sanitizers watch the replaced and old slots end).
TEST(HeapTables, PooledSlotsLiveAsLongAsTheirHeap) {
  ObjectHeap heap;
  std::vector<ObjId> ids;
  uint64_t first_bytes = 0;
  for (int i = 0; i < 300; ++i) {
    ids.push_back(alloc_object(heap, std::nullopt));
    uint64_t before = heap.storage_bytes;
    set_object_data(heap, ids.back(), slot::PrimitiveWrapper{JsValue::string("w" + std::to_string(i))});
    // The first record sets the measure; the later ones must cost the same number of bytes.
    if (i == 0) first_bytes = heap.storage_bytes - before;
    EXPECT_EQ(heap.storage_bytes - before, first_bytes);
    // Every fourth record changes from a wrapper holding a string to a date. The storage is
    // already paid for, so the byte count must not move.
    if (i % 4 == 0) {
      before = heap.storage_bytes;
      set_object_data(heap, ids.back(), slot::Date{static_cast<double>(i)});
      EXPECT_EQ(heap.storage_bytes, before);
    }
  }
  EXPECT_GE(first_bytes, sizeof(ObjectData));
  ObjectHeap moved = std::move(heap);
  ObjectHeap other;
  // Slots already present in the target must be released when the other heap is assigned over it.
  set_object_data(other, alloc_object(other, std::nullopt), slot::PrimitiveWrapper{JsValue::string("old")});
  other = std::move(moved);
  for (int i = 0; i < 300; ++i) {
    const ObjectRecord& rec = other.at(ids[i]);
    if (i % 4 == 0) {
      ASSERT_NE(rec.data_as<slot::Date>(), nullptr);
      EXPECT_EQ(rec.data_as<slot::Date>()->time, i);
      // Asking for a kind the record does not hold gives a null pointer, so the date records must
      // no longer answer as wrappers.
      EXPECT_EQ(rec.data_as<slot::PrimitiveWrapper>(), nullptr);
    } else {
      ASSERT_NE(rec.data_as<slot::PrimitiveWrapper>(), nullptr);
      EXPECT_EQ(rec.data_as<slot::PrimitiveWrapper>()->value.as_string().view(), "w" + std::to_string(i));
    }
  }
}

// define_str_value does what define_str_property does with a writable,
// enumerable, configurable data property: the same entries in the same
// order, the same storage counted after every define (reserved room, a
// table growing past its plain list, a replaced entry), the same marks for
// index keys and watched records, and no define past the key ceiling.
TEST(HeapTables, DefineStrValueHoldsWhatDefineStrPropertyHolds) {
  // The runs cover plain names, repeated names, index keys beside 4294967295, which is no index,
  // and a long run. That one has 11 distinct names, 12 with "fixed", so it outgrows a reserve of 4
  // and just fits one of 12.
  const std::vector<std::vector<std::string>> runs = {
      {"id", "name", "x", "y"},
      {"a", "b", "a", "c", "b"},
      {"k", "3", "j", "0", "4294967295"},
      {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p3", "p10"},
  };
  for (size_t reserve : {size_t{0}, size_t{4}, size_t{12}}) {
    for (bool watched : {false, true}) {
      // The same steps run on both heaps, one through define_str_property and the other through
      // define_str_value. Any difference in ids, bytes or epochs is then due to the define alone.
      ObjectHeap general, quick;
      for (const auto& keys : runs) {
        ObjId g = alloc_object(general, std::nullopt), q = alloc_object(quick, std::nullopt);
        EXPECT_EQ(g, q);
        general.at(g).keys_watched = quick.at(q).keys_watched = watched;
        if (reserve) {
          reserve_str_properties(general, g, reserve);
          reserve_str_properties(quick, q, reserve);
        }
        // A read-only entry is replaced by a plain one either way.
        define_str_property(general, g, "fixed", Property::data(JsValue::number(-1), false, false, false));
        define_str_property(quick, q, "fixed", Property::data(JsValue::number(-1), false, false, false));
        for (size_t i = 0; i < keys.size(); ++i) {
          define_str_property(general, g, keys[i], Property::data(JsValue::string("v" + std::to_string(i)), true, true, true));
          define_str_value(quick, q, keys[i], JsValue::string("v" + std::to_string(i)));
          // Compared after every define and not just at the end, so that a growth counted at the
          // wrong step shows up with its key.
          EXPECT_EQ(general.storage_bytes, quick.storage_bytes) << keys[i];
          EXPECT_EQ(general.key_epoch, quick.key_epoch) << keys[i];
        }
        define_str_property(general, g, "fixed", Property::data(JsValue::number(1), true, true, true));
        define_str_value(quick, q, "fixed", JsValue::number(1));
        EXPECT_EQ(general.storage_bytes, quick.storage_bytes);
        EXPECT_EQ(general.at(g).index_keys, quick.at(q).index_keys);
        std::vector<std::string> order = own_keys_with_symbols(general, g);
        EXPECT_EQ(order, own_keys_with_symbols(quick, q));
        for (const std::string& k : order) {
          auto a = get_own_str_property(general, g, k), b = get_own_str_property(quick, q, k);
          ASSERT_TRUE(a && b) << k;
          // The checks on b include "fixed", which began with its three flags off, so
          // define_str_value must replace the flags as well as the value.
          EXPECT_TRUE(b->is_data() && b->writable && b->enumerable && b->configurable) << k;
          EXPECT_EQ(a->value.debug_text(), b->value.debug_text()) << k;
        }
      }
      // The ceiling is set at the present count, so no new name fits and both defines of "unseen"
      // must be refused.
      general.interner.limit = quick.interner.limit = general.interner.size();
      ObjId g = alloc_object(general, std::nullopt), q = alloc_object(quick, std::nullopt);
      define_str_property(general, g, "unseen", Property::data(JsValue::number(1), true, true, true));
      define_str_value(quick, q, "unseen", JsValue::number(1));
      // The refusal is read from key_limit_reached on the heap, as the results of the two defines
      // are not looked at.
      EXPECT_TRUE(general.key_limit_reached && quick.key_limit_reached);
      EXPECT_EQ(general.storage_bytes, quick.storage_bytes);
      EXPECT_TRUE(own_keys_with_symbols(quick, q).empty());
    }
  }
}

TEST_F(Heap, EmptyObjectsAreSmall) {
  EXPECT_LE(sizeof(ObjectRecord), 48u);
  JsValue o = obj();
  // The property table is created on the first define, and the check after the read shows that
  // looking up an absent key does not create it.
  EXPECT_EQ(in.heap.at(id(o)).props, nullptr);
  EXPECT_EQ(get_data_value(in.heap, id(o), "x").tag(), ValueTag::Undefined);
  EXPECT_EQ(in.heap.at(id(o)).props, nullptr);
}

}  // namespace
}  // namespace js::test

namespace js::test {
namespace {

TEST(PropertyMapTest, OrderSurvivesDeletionCompactionAndIndexing) {
  PropertyMap<uint32_t> m;
  for (uint32_t k = 0; k < 100; ++k) EXPECT_TRUE(m.insert_or_assign(k, Property::data(JsValue::number(k), true, true, true)));
  // The result says whether the key is new: replacing key 50 gives false.
  EXPECT_FALSE(m.insert_or_assign(50, Property::data(JsValue::number(-1), true, true, true)));
  for (uint32_t k = 0; k < 100; k += 2) EXPECT_TRUE(m.erase(k));
  // Erasing a key that is already gone gives false and must leave the entries alone, even after
  // the deletions have moved them about.
  for (uint32_t k = 0; k < 80; k += 2) EXPECT_FALSE(m.erase(k));
  EXPECT_TRUE(m.erase(1));
  // Key 0 was erased and so returns as the newest entry. The 49 odd keys from 3 to 99 plus this
  // one make 50, with 3 in front and 0 at the back.
  EXPECT_TRUE(m.insert_or_assign(0, Property::data(JsValue::number(0), true, true, true)));
  std::vector<uint32_t> keys = m.keys();
  ASSERT_EQ(keys.size(), 50u);
  EXPECT_EQ(keys.front(), 3u);
  EXPECT_EQ(keys.back(), 0u);
  EXPECT_EQ(m.find(51)->value.as_number(), 51);
  EXPECT_EQ(m.find(50), nullptr);
  for (uint32_t k : keys) EXPECT_NE(m.find(k), nullptr) << k;
  EXPECT_EQ(m.size(), 50u);
}

// Inserts and deletions mixed at random over keys that crowd the same
// slots of the hash index (multiples of large powers of two among small
// keys), through many index rebuilds: the map answers as a plain ordered
// list of its keys does.
TEST(PropertyMapTest, HashIndexAgreesWithAnOrderedListThroughInsertsAndDeletions) {
  PropertyMap<uint32_t> m;
  std::vector<uint32_t> model;
  // The seed is fixed, so a failing round can be repeated exactly.
  uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(seed >> 33);
  };
  for (int round = 0; round < 20000; ++round) {
    uint32_t r = next();
    // The low bit picks the kind of key: r = 7 gives the small key 3, while r = 6 gives 3 << 20 =
    // 3145728, one of 64 multiples of 2^20.
    uint32_t key = (r & 1) ? (r >> 1) % 3000 : ((r >> 1) % 64) << 20;
    auto at = std::find(model.begin(), model.end(), key);
    // About three rounds in five insert and two erase, so the map keeps a large changing set.
    // Replacing a key keeps its place, hence the model grows only when the key is new.
    if (r % 5 < 3) {
      bool added = m.insert_or_assign(key, Property::data(JsValue::number(round), true, true, true));
      EXPECT_EQ(added, at == model.end()) << key;
      if (added) model.push_back(key);
    } else {
      EXPECT_EQ(m.erase(key), at != model.end()) << key;
      if (at != model.end()) model.erase(at);
    }
  }
  EXPECT_EQ(m.keys(), model);
  for (uint32_t k : model) EXPECT_NE(m.find(k), nullptr) << k;
  // These keys cannot have been inserted, as the small ones stay below 3000 and the others are
  // multiples of 2^20, so each lookup must end with nothing found.
  for (uint32_t k = 3000; k < 3100; ++k) EXPECT_EQ(m.find(k), nullptr) << k;
}

// Many maps of one pool grown, emptied down and compacted into smaller
// blocks, then grown again, some moved on the way: each keeps its own
// entries in order while the pool hands given-back blocks to the others.
TEST(PropertyMapTest, PooledMapsKeepTheirEntriesAsBlocksAreReused) {
  // Declared before the maps so that it is destroyed after them: they hold a pointer to it and
  // give their blocks back when they end.
  EntryPool pool;
  std::vector<PropertyMap<uint32_t>> maps;
  std::vector<std::vector<uint32_t>> model(200);
  // The text names both the map and the key, so an entry that strayed from one map into another's
  // block would be noticed.
  auto text = [](size_t i, uint32_t k) { return "v" + std::to_string(i) + ":" + std::to_string(k); };
  for (size_t i = 0; i < model.size(); ++i) {
    maps.emplace_back(&pool);  // the vector's growth moves the maps made so far
    const uint32_t n = 1 + i % 20;
    for (uint32_t k = 0; k < n; ++k) {
      maps[i].insert_new(k, Property::data(JsValue::string(text(i, k)), true, true, true));
      model[i].push_back(k);
    }
  }
  for (size_t i = 0; i < model.size(); ++i) {
    const uint32_t n = static_cast<uint32_t>(model[i].size());
    // Erases the oldest three quarters, rounded down: a map of 20 loses keys 0 to 14 and keeps 15
    // to 19, while a map of 1 loses nothing.
    for (uint32_t k = 0; k < n * 3 / 4; ++k) EXPECT_TRUE(maps[i].erase(k));
    model[i].erase(model[i].begin(), model[i].begin() + n * 3 / 4);
  }
  for (size_t i = 0; i < model.size(); ++i) {
    // Adds up to 6 keys starting at 100, clear of the earlier 0 to 19, so insert_new is only given
    // keys the map does not hold.
    for (uint32_t k = 100; k < 100 + i % 7; ++k) {
      maps[i].insert_new(k, Property::data(JsValue::string(text(i, k)), true, true, true));
      model[i].push_back(k);
    }
  }
  for (size_t i = 0; i < model.size(); ++i) {
    // Checked after the other maps have shrunk and grown as well, so damage done by a neighbour's
    // reused block is seen, not just a map's own mistakes.
    EXPECT_EQ(maps[i].keys(), model[i]) << i;
    for (uint32_t k : model[i]) EXPECT_EQ(maps[i].find(k)->value.as_string().view(), text(i, k)) << i;
  }
}

}  // namespace
}  // namespace js::test
