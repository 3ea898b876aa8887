// Iterator.concat: each iterable in turn, opened only when the one before
// it is exhausted.
#include "builtins/iterator/iterator_internal.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// Chains several iterables into one lazy iterator. The static function checks the arguments and
// reads their Symbol.iterator methods at once, but opens none of them; the pairs go into a row of
// interp.iterator_tables.concats. concat_next guards that row with its running and done flags and
// lets concat_step drain the current iterator or open the next. concat_return closes just the
// iterator being drained. Stepping and closing run script that may grow the table, so the row is
// looked up again by index afterwards.
Completion iterator_concat(Interp& interp, const JsValue&, Args args) {
  ConcatState st;
  for (const JsValue& item : args) {
    JS_CHECK(charge_step(interp));
    if (!item.is_object_like()) return type_error("Iterator.concat argument is not an object");
    JsValue method = JS_TRY(get_v_symbol(interp, item, interp.well_known(WellKnown::Iterator)));
    if (method.is_nullish()) return type_error("Iterator.concat argument is not iterable");
    if (!method.is_function()) return type_error("Symbol.iterator is not callable");
    st.iterables.emplace_back(item, std::move(method));
  }
  // Two slots are counted per iterable, one for the item and one for its method: three iterables
  // count as six.
  interp.heap.grow_storage(st.iterables.size() * 2 * kElementSlotBytes);
  uint32_t index = interp.iterator_tables.add(interp.iterator_tables.concats, std::move(st));
  return make_helper_object(interp, slot::IteratorConcat{index});
}

// One value of the iterables, or none once all are exhausted.
Result<std::optional<JsValue>> concat_step(Interp& interp, uint32_t index) {
  for (;;) {
    JS_CHECK(charge_step(interp));
    std::optional<IteratorPair> current = interp.iterator_tables.concats[index].current;
    if (current) {
      auto v = JS_TRY(iterator_record_step(interp, current->iterator, current->next));
      if (v) return v;
      // The iterator ended by itself and needs no closing. Looping on means an empty iterable is
      // passed over within the same call.
      interp.iterator_tables.concats[index].current.reset();
      continue;
    }
    ConcatState& st = interp.iterator_tables.concats[index];
    // With no arguments this is 0 == 0, so the first pull already reports the end.
    if (st.next_index == st.iterables.size()) return std::optional<JsValue>();
    auto [item, method] = st.iterables[st.next_index];
    if (!method.is_function()) return type_error("Symbol.iterator is not callable");
    JsValue it = JS_TRY(call_value(interp, method.as_function(), item, {}));
    if (!it.is_object_like()) return type_error("Symbol.iterator result is not an object");
    IteratorRecord rec = JS_TRY(get_iterator_direct(interp, std::move(it)));
    ConcatState& after = interp.iterator_tables.concats[index];
    after.current = to_pair(std::move(rec));
    // The position moves on only once the iterable has been opened.
    after.next_index += 1;
  }
}

constexpr MethodRow kStatics[] = {
    {"concat", native<iterator_concat>, 0},
};

}  // namespace

Completion concat_next(Interp& interp, uint32_t index) {
  {
    ConcatState& st = interp.iterator_tables.concats[index];
    if (st.running) return type_error(kHelperRunning);
    if (st.done) return create_iter_result(interp, JsValue::undefined(), true);
    st.running = true;
  }
  auto out = concat_step(interp, index);
  ConcatState& st = interp.iterator_tables.concats[index];
  st.running = false;
  // An error finishes the object just as exhaustion does, so later calls report done.
  if (!out || !*out) {
    st.done = true;
    st.current.reset();
  }
  if (!out) return std::unexpected(std::move(out.error()));
  return iter_result_from_option(interp, std::move(*out));
}

Completion concat_return(Interp& interp, uint32_t index) {
  ConcatState& st = interp.iterator_tables.concats[index];
  if (st.running) return type_error(kHelperRunning);
  bool was_done = st.done;
  std::optional<IteratorPair> current = std::move(st.current);
  st.current.reset();
  // No current iterator means nothing was opened yet or all is over; unopened iterables need no
  // closing.
  if (was_done || !current) {
    st.done = true;
    return create_iter_result(interp, JsValue::undefined(), true);
  }
  // Closing the iterator being drained: the object is running meanwhile.
  st.running = true;
  Result<void> closed = iterator_close(interp, current->iterator, {});
  ConcatState& after = interp.iterator_tables.concats[index];
  after.running = false;
  after.done = true;
  // The flags are settled before a closing error leaves, so the object stays finished either way.
  JS_CHECK(std::move(closed));
  return create_iter_result(interp, JsValue::undefined(), true);
}

void install_iterator_concat(Interp& interp) {
  install_methods(interp, function_object_id(interp, *interp.intrinsics[Intrinsic::IteratorCtor]), kStatics);
}

}  // namespace js
