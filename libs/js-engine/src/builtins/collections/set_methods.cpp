// The Set methods: union, intersection, difference, symmetricDifference,
// isSubsetOf, isSupersetOf and isDisjointFrom. The other set is any object
// with a numeric `size` and callable `has` and `keys`, read once into a
// SetRecord. Depending on the sizes a method walks the receiver's live
// table asking the other's `has`, or walks the other's keys iterator and
// looks its values up in the receiver, in the order of observable steps
// ECMA-262 gives. Results are new Sets with the intrinsic Set.prototype.
#include <cmath>

#include "builtins/abstract_ops.hpp"
#include "builtins/collections/collections.hpp"
#include "interp/eval_internal.hpp"
#include "interp/iterator.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// Every method checks its receiver, reads the argument into a SetRecord and only then compares
// sizes or starts a walk. Script code can run during that reading and at each call of the other's
// `has`, `keys` or iterator, so the receiver's table is fetched anew for each look-up and no
// pointer to it is kept. Values from the other side come through next_key, which normalises and
// charges them. Results grow in a ScratchTable, which gives its storage back on an early return,
// until result_set hands the table to the new Set.
constexpr CollectionKind kSet = CollectionKind::Set;

// `size` is a whole number of at least 0 or +infinity, which is why it is a double. Both functions
// are kept as read, so replacing the properties later has no effect; `object` is the `this` they
// are called with.
struct SetRecord {
  JsValue object;
  double size = 0;
  FunctionId has = 0;
  FunctionId keys = 0;
};

// GetSetRecord.
Result<SetRecord> get_set_record(Interp& interp, const JsValue& other) {
  if (!other.is_object_like()) return type_error(kSetArgNotObject);
  // The order size, has, keys is observable, since getters and the number conversion may run
  // script. An object without `size`, such as an Array, gives NaN and is refused.
  JsValue raw_size = JS_TRY(get_v(interp, other, "size"));
  double num_size = JS_TRY(to_number(interp, raw_size));
  if (std::isnan(num_size)) return type_error(kSetArgSizeNaN);
  // Truncation comes before the sign test: 3.7 counts as 3, -0.5 becomes -0 and is accepted, -1.5
  // becomes -1 and is a range error.
  double int_size = std::isinf(num_size) ? num_size : std::trunc(num_size);
  if (int_size < 0) return range_error(kSetArgSizeNegative);
  JsValue has = JS_TRY(get_v(interp, other, "has"));
  if (!has.is_function()) return type_error(kSetArgHas);
  JsValue keys = JS_TRY(get_v(interp, other, "keys"));
  if (!keys.is_function()) return type_error(kSetArgKeys);
  return SetRecord{other, int_size, has.as_function(), keys.as_function()};
}

// GetIteratorFromMethod over the record's `keys`.
Result<IteratorRecord> keys_iterator(Interp& interp, const SetRecord& rec) {
  JsValue it = JS_TRY(call_value(interp, rec.keys, rec.object, {}));
  if (!it.is_object_like()) return type_error(kKeysNotObject);
  return get_iterator_direct(interp, std::move(it));
}

// A step of the other's keys iterator: its result object made and read,
// and the value's look-ups in the tables.
constexpr uint64_t kStepsPerOtherKey = 12;

// The next value of the keys iterator, -0 given as +0; none when done.
Result<std::optional<JsValue>> next_key(Interp& interp, const IteratorRecord& iter) {
  // Charged before the step runs, so an iterator that never finishes still pays on each round.
  JS_CHECK(charge_steps(interp, kStepsPerOtherKey));
  auto next = JS_TRY(iterator_record_step(interp, iter.iterator, iter.next_method));
  if (next && next->is_number() && next->as_number() == 0) *next = JsValue::number(0);
  // Charged here once, so the callers can look the value up without charging again.
  if (next) JS_CHECK(charge_key(interp, *next));
  return next;
}

// ToBoolean(Call(has, other, e)).
Result<bool> other_has(Interp& interp, const SetRecord& rec, const JsValue& e) {
  JsValue call_args[] = {e};
  JsValue r = JS_TRY(call_value(interp, rec.has, rec.object, call_args));
  // Script may answer with any value: 1 counts as true, undefined as false.
  return to_boolean(r);
}

// The receiver's table now (null if it lost its storage meanwhile).
KeyedTable* receiver_table(Interp& interp, const JsValue& this_value) {
  return collection_table(interp, this_value, kSet);
}

// A copy of the receiver's live values, one step per value.
Result<KeyedTablePtr> copy_receiver(Interp& interp, const JsValue& this_value) {
  KeyedTable* t = receiver_table(interp, this_value);
  // An empty table spares the callers a null check.
  if (!t) return make_keyed_table(interp.heap);
  // The copy charges nothing itself, and its cost grows with the size, so payment comes first.
  JS_CHECK(charge_steps(interp, t->size()));
  return t->copy(interp.heap);
}

Completion result_set(Interp& interp, ScratchTable& result) {
  // Checked before the release: on failure the table still belongs to `result`, whose destructor
  // returns what it counted.
  JS_CHECK(check_object_ceiling(interp));
  return JsValue::object(new_collection_with(interp, kSet, result.release()));
}

bool receiver_has(Interp& interp, const JsValue& this_value, const JsValue& v) {
  KeyedTable* t = receiver_table(interp, this_value);
  return t && t->has(v);
}

double receiver_size(Interp& interp, const JsValue& this_value) {
  KeyedTable* t = receiver_table(interp, this_value);
  return t ? static_cast<double>(t->size()) : 0;
}

// Closes the keys iterator after an early answer and gives that answer.
Completion close_with(Interp& interp, const IteratorRecord& iter, bool answer) {
  // An error from closing replaces the answer.
  JS_CHECK(close_iterator_normal(interp, iter.iterator));
  return JsValue::boolean(answer);
}

}  // namespace

// `keys` is called before the copy is made, so changes it makes to the receiver are included,
// while those made by later steps are not. The receiver's values come first: {1, 2} with keys 3, 1
// gives 1, 2, 3.
Completion set_union(Interp& interp, const JsValue& this_value, Args args) {
  JS_CHECK(require_collection(interp, this_value, kSet, "union"));
  SetRecord rec = JS_TRY(get_set_record(interp, args[0]));
  IteratorRecord iter = JS_TRY(keys_iterator(interp, rec));
  ScratchTable result(interp.heap, JS_TRY(copy_receiver(interp, this_value)));
  for (;;) {
    auto v = JS_TRY(next_key(interp, iter));
    if (!v) return result_set(interp, result);
    if (!result->has(*v)) result->set(interp.heap, *v, JsValue::undefined());
  }
}

// The branch also decides the order of the result. {1, 2, 3} with a set of size 2 whose keys are
// 3, 2 takes the second branch and gives 3, 2; a receiver no larger than the other keeps its own
// order.
Completion set_intersection(Interp& interp, const JsValue& this_value, Args args) {
  JS_CHECK(require_collection(interp, this_value, kSet, "intersection"));
  SetRecord rec = JS_TRY(get_set_record(interp, args[0]));
  ScratchTable result(interp.heap);
  if (receiver_size(interp, this_value) <= rec.size) {
    LiveWalk walk(interp, this_value.as_object(), kSet);
    for (;;) {
      auto e = JS_TRY(walk.next());
      if (e) JS_CHECK(charge_key(interp, e->key));
      if (!e) return result_set(interp, result);
      bool in_other = JS_TRY(other_has(interp, rec, e->key));
      // `has` may delete a value and add it back to the receiver, so the live walk can meet it
      // twice.
      if (in_other && !result->has(e->key)) result->set(interp.heap, e->key, JsValue::undefined());
    }
  }
  IteratorRecord iter = JS_TRY(keys_iterator(interp, rec));
  for (;;) {
    auto v = JS_TRY(next_key(interp, iter));
    if (!v) return result_set(interp, result);
    if (receiver_has(interp, this_value, *v) && !result->has(*v))
      result->set(interp.heap, *v, JsValue::undefined());
  }
}

// Both branches take values away from a copy, so changes script makes to the receiver during the
// walk do not reach the result.
Completion set_difference(Interp& interp, const JsValue& this_value, Args args) {
  JS_CHECK(require_collection(interp, this_value, kSet, "difference"));
  SetRecord rec = JS_TRY(get_set_record(interp, args[0]));
  ScratchTable result(interp.heap, JS_TRY(copy_receiver(interp, this_value)));
  if (receiver_size(interp, this_value) <= rec.size) {
    // Each value of the copy, in order, is asked about once.
    uint32_t cursor = result->open_cursor(interp.heap);
    for (;;) {
      uint64_t skipped = 0;
      auto index = result->advance(cursor, skipped);
      JS_CHECK(charge_steps(interp, 1 + skipped));
      if (!index) break;
      // The key is copied out, because removing the entry empties its slot and may compact the
      // table. The cursor already stands past it and is moved back if holes are dropped.
      JsValue e = result->at(*index)->key;
      bool in_other = JS_TRY(other_has(interp, rec, e));
      if (in_other) result->remove(interp.heap, e);
    }
    // The table is about to become a Set's storage, where a cursor left open would keep delaying
    // compaction.
    result->close_cursor(cursor);
    return result_set(interp, result);
  }
  IteratorRecord iter = JS_TRY(keys_iterator(interp, rec));
  for (;;) {
    auto v = JS_TRY(next_key(interp, iter));
    if (!v) return result_set(interp, result);
    result->remove(interp.heap, *v);
  }
}

Completion set_symmetric_difference(Interp& interp, const JsValue& this_value, Args args) {
  JS_CHECK(require_collection(interp, this_value, kSet, "symmetricDifference"));
  SetRecord rec = JS_TRY(get_set_record(interp, args[0]));
  IteratorRecord iter = JS_TRY(keys_iterator(interp, rec));
  ScratchTable result(interp.heap, JS_TRY(copy_receiver(interp, this_value)));
  for (;;) {
    auto v = JS_TRY(next_key(interp, iter));
    if (!v) return result_set(interp, result);
    bool in_result = result->has(*v);
    // The live receiver decides, not the copy. With {1, 2} and keys 2, 3, 3, the 2 is removed, the
    // first 3 is added and the second is left alone, giving 1, 3. A value script has since deleted
    // from the receiver stays in the result if it is there.
    if (receiver_has(interp, this_value, *v)) {
      if (in_result) result->remove(interp.heap, *v);
    } else if (!in_result) {
      result->set(interp.heap, *v, JsValue::undefined());
    }
  }
}

Completion set_is_subset_of(Interp& interp, const JsValue& this_value, Args args) {
  JS_CHECK(require_collection(interp, this_value, kSet, "isSubsetOf"));
  SetRecord rec = JS_TRY(get_set_record(interp, args[0]));
  // A larger receiver cannot fit, so neither `has` nor `keys` is called. An empty receiver passes
  // and gives true without a question asked.
  if (receiver_size(interp, this_value) > rec.size) return JsValue::boolean(false);
  LiveWalk walk(interp, this_value.as_object(), kSet);
  for (;;) {
    auto e = JS_TRY(walk.next());
    if (e) JS_CHECK(charge_key(interp, e->key));
    if (!e) return JsValue::boolean(true);
    if (!JS_TRY(other_has(interp, rec, e->key))) return JsValue::boolean(false);
  }
}

Completion set_is_superset_of(Interp& interp, const JsValue& this_value, Args args) {
  JS_CHECK(require_collection(interp, this_value, kSet, "isSupersetOf"));
  SetRecord rec = JS_TRY(get_set_record(interp, args[0]));
  // An infinite size always answers false here, before `keys` is called.
  if (receiver_size(interp, this_value) < rec.size) return JsValue::boolean(false);
  IteratorRecord iter = JS_TRY(keys_iterator(interp, rec));
  for (;;) {
    auto v = JS_TRY(next_key(interp, iter));
    if (!v) return JsValue::boolean(true);
    // Leaving early means the iterator is unfinished and must be closed; the exit above needs no
    // closing.
    if (!receiver_has(interp, this_value, *v)) return close_with(interp, iter, false);
  }
}

// One shared value settles the answer. The side reported as smaller is walked, and only the keys
// branch has an iterator to close.
Completion set_is_disjoint_from(Interp& interp, const JsValue& this_value, Args args) {
  JS_CHECK(require_collection(interp, this_value, kSet, "isDisjointFrom"));
  SetRecord rec = JS_TRY(get_set_record(interp, args[0]));
  if (receiver_size(interp, this_value) <= rec.size) {
    LiveWalk walk(interp, this_value.as_object(), kSet);
    for (;;) {
      auto e = JS_TRY(walk.next());
      if (e) JS_CHECK(charge_key(interp, e->key));
      if (!e) return JsValue::boolean(true);
      if (JS_TRY(other_has(interp, rec, e->key))) return JsValue::boolean(false);
    }
  }
  IteratorRecord iter = JS_TRY(keys_iterator(interp, rec));
  for (;;) {
    auto v = JS_TRY(next_key(interp, iter));
    if (!v) return JsValue::boolean(true);
    if (receiver_has(interp, this_value, *v)) return close_with(interp, iter, false);
  }
}

}  // namespace js
