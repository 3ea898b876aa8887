// Iterator.prototype.map, filter, take, drop and flatMap, and the next and
// return of %IteratorHelperPrototype%, which also serve the concat and zip
// objects.
#include <cmath>

#include "builtins/iterator/iterator_internal.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// Closes `iterator` with a throw of `error`; the error that results.
std::unexpected<EngineError> close_with(Interp& interp, const JsValue& iterator, EngineError error) {
  // std::unexpected converts to any Result with the same error type, so functions with different
  // value types can return this directly.
  return std::unexpected(close_iterator_after_error(interp, iterator, std::move(error)));
}

// Takes the bare error out of what type_error and range_error return, which is the form close_with
// needs.
EngineError error_of(std::unexpected<EngineError> e) { return std::move(e.error()); }

// The counter has two meanings. For map, filter and flatMap it starts at 0 and is the index passed
// to the callback; for take and drop it is the number of values left to give or skip.
Completion make_helper(Interp& interp, IteratorRecord underlying, HelperKind kind, JsValue callback, double counter) {
  HelperState st;
  st.underlying = to_pair(std::move(underlying));
  st.callback = std::move(callback);
  st.counter = counter;
  st.kind = kind;
  uint32_t index = interp.iterator_tables.add(interp.iterator_tables.helpers, std::move(st));
  return make_helper_object(interp, slot::IteratorHelper{index});
}

struct CallbackHelper {
  HelperKind kind;
  std::string_view non_object;
  std::string_view not_callable;
};

Completion callback_helper(Interp& interp, const JsValue& this_value, const JsValue& callback, const CallbackHelper& h) {
  if (!this_value.is_object_like()) return type_error(h.non_object);
  // The callback is checked before next is read from the receiver, so a bad one closes the
  // receiver without touching its next.
  if (!callback.is_function()) return close_with(interp, this_value, error_of(type_error(h.not_callable)));
  IteratorRecord rec = JS_TRY(get_iterator_direct(interp, this_value));
  return make_helper(interp, std::move(rec), h.kind, callback, 0);
}

Completion helper_map(Interp& interp, const JsValue& this_value, Args args) {
  return callback_helper(interp, this_value, args[0],
                         {HelperKind::Map, "Iterator.prototype.map called on a non-object",
                          "Iterator.prototype.map requires a callable mapper"});
}
Completion helper_filter(Interp& interp, const JsValue& this_value, Args args) {
  return callback_helper(interp, this_value, args[0],
                         {HelperKind::Filter, "Iterator.prototype.filter called on a non-object",
                          "Iterator.prototype.filter requires a callable predicate"});
}
Completion helper_flat_map(Interp& interp, const JsValue& this_value, Args args) {
  return callback_helper(interp, this_value, args[0],
                         {HelperKind::FlatMap, "Iterator.prototype.flatMap called on a non-object",
                          "Iterator.prototype.flatMap requires a callable mapper"});
}

// Turns the limit into a whole number that is not negative, or infinity. A failure on the way
// closes the receiver, whose next has not been read yet. For example 2.7 gives 2.
Result<double> validate_limit(Interp& interp, const JsValue& iterator, const JsValue& limit) {
  auto n = to_number(interp, limit);
  // The conversion can run script, such as valueOf on an object, and its error closes the receiver
  // as well.
  if (!n) return close_with(interp, iterator, std::move(n.error()));
  if (std::isnan(*n)) return close_with(interp, iterator, error_of(range_error("Iterator take/drop limit must not be NaN")));
  double t = std::trunc(*n);
  // The sign is tested after truncation, so -0.5 has become negative zero and is accepted, while
  // -1 is refused.
  if (t < 0) return close_with(interp, iterator, error_of(range_error("Iterator take/drop limit must not be negative")));
  // Infinity is let through on purpose by the finiteness test and means an unlimited take or drop.
  if (std::isfinite(t) && t > 9007199254740991.0)
    return close_with(interp, iterator, error_of(range_error("Iterator take/drop limit must not exceed 2^53 - 1")));
  // Negative zero is turned into plain zero.
  return t == 0 ? 0.0 : t;
}

Completion take_or_drop(Interp& interp, const JsValue& this_value, const JsValue& limit, HelperKind kind) {
  if (!this_value.is_object_like())
    return type_error(kind == HelperKind::Take ? "Iterator.prototype.take called on a non-object"
                                               : "Iterator.prototype.drop called on a non-object");
  double n = JS_TRY(validate_limit(interp, this_value, limit));
  IteratorRecord rec = JS_TRY(get_iterator_direct(interp, this_value));
  return make_helper(interp, std::move(rec), kind, JsValue::undefined(), n);
}

Completion helper_take(Interp& interp, const JsValue& this_value, Args args) {
  return take_or_drop(interp, this_value, args[0], HelperKind::Take);
}
Completion helper_drop(Interp& interp, const JsValue& this_value, Args args) {
  return take_or_drop(interp, this_value, args[0], HelperKind::Drop);
}

// One pull from the underlying iterator: a value, or none when done.
Result<std::optional<JsValue>> pull(Interp& interp, const IteratorPair& it) {
  // An error here reaches the caller without a close: an iterator whose own next fails is treated
  // as finished.
  return iterator_record_step(interp, it.iterator, it.next);
}

// IteratorStep without reading "value".
Result<bool> pull_done(Interp& interp, const IteratorPair& it) {
  // Drop uses this for the values it skips, so a getter on their "value" property does not run.
  if (!it.next.is_function()) return type_error("iterator next method is not callable");
  JsValue r = JS_TRY(call_value(interp, it.next.as_function(), it.iterator, {}));
  if (!r.is_object_like()) return type_error("iterator result is not an object");
  JsValue done = JS_TRY(get_v(interp, r, "done"));
  return to_boolean(done);
}

Completion call_back(Interp& interp, const HelperState& st, const JsValue& value) {
  JsValue args[] = {value, JsValue::number(st.counter)};
  // The callback was checked by callback_helper. Take and drop carry undefined instead and do not
  // come through here.
  return call_value(interp, st.callback.as_function(), JsValue::undefined(), args);
}

// One step of a helper: a value, none for exhaustion, or the error.
Result<std::optional<JsValue>> helper_step(Interp& interp, HelperState& st) {
  using Out = std::optional<JsValue>;
  // The state is the caller's working copy, not the table row, so this reference survives growth
  // of the table.
  const JsValue& underlying = st.underlying.iterator;
  switch (st.kind) {
    case HelperKind::Map: {
      auto v = JS_TRY(pull(interp, st.underlying));
      if (!v) return Out();
      Completion mapped = call_back(interp, st, *v);
      if (!mapped) return close_with(interp, underlying, std::move(mapped.error()));
      st.counter += 1;
      return Out(std::move(*mapped));
    }
    case HelperKind::Filter:
      for (;;) {
        // One call may reject any number of values, so each round is charged.
        JS_CHECK(charge_step(interp));
        auto v = JS_TRY(pull(interp, st.underlying));
        if (!v) return Out();
        Completion keep = call_back(interp, st, *v);
        if (!keep) return close_with(interp, underlying, std::move(keep.error()));
        // Rejected values count too, so the index is the position in the source. When 5, 6 and 7
        // are filtered, 7 is tested with index 2.
        st.counter += 1;
        if (to_boolean(*keep)) return Out(std::move(*v));
      }
    case HelperKind::Take:
      // For take(2) the counter goes 2, 1, 0 while two values are given; the third call closes the
      // source without pulling from it. take(0) does so on the first call.
      if (st.counter <= 0) {
        JS_CHECK(iterator_close(interp, underlying, {}));
        return Out();
      }
      if (std::isfinite(st.counter)) st.counter -= 1;
      return pull(interp, st.underlying);
    case HelperKind::Drop:
      // The first call does all the skipping, and later calls find the counter at 0. For drop(2)
      // over a, b, c it skips a and b and gives c. An infinite limit drains the source to its end.
      while (st.counter > 0) {
        JS_CHECK(charge_step(interp));
        if (std::isfinite(st.counter)) st.counter -= 1;
        if (JS_TRY(pull_done(interp, st.underlying))) return Out();
      }
      return pull(interp, st.underlying);
    case HelperKind::FlatMap:
      for (;;) {
        JS_CHECK(charge_step(interp));
        // An inner iterator left from an earlier call is resumed before the source is pulled
        // again.
        if (st.inner) {
          auto v = iterator_record_step(interp, st.inner->iterator, st.inner->next);
          if (!v) {
            // The failed inner iterator is dropped and not closed; the source still works, so it
            // is closed with the error.
            st.inner.reset();
            return close_with(interp, underlying, std::move(v.error()));
          }
          if (*v) return std::move(*v);
          st.inner.reset();
          continue;
        }
        auto v = JS_TRY(pull(interp, st.underlying));
        if (!v) return Out();
        Completion mapped = call_back(interp, st, *v);
        if (!mapped) return close_with(interp, underlying, std::move(mapped.error()));
        // This counts source values, not the values given out by the inner iterators.
        st.counter += 1;
        auto inner = get_iterator_flattenable(interp, *mapped, false);
        if (!inner) return close_with(interp, underlying, std::move(inner.error()));
        st.inner = to_pair(std::move(*inner));
      }
  }
  return Out();
}

Completion helper_record_next(Interp& interp, uint32_t index) {
  {
    HelperState& st = interp.iterator_tables.helpers[index];
    // A callback that calls next on its own helper ends up here, since the flag stays set for the
    // whole step.
    if (st.running) return type_error(kHelperRunning);
    if (st.done) return create_iter_result(interp, JsValue::undefined(), true);
    st.running = true;
    st.started = true;
  }
  // The table may grow while callbacks run: work on a copy, store it back.
  HelperState work = interp.iterator_tables.helpers[index];
  auto out = helper_step(interp, work);
  HelperState& st = interp.iterator_tables.helpers[index];
  // helper_step changes just the counter and the inner iterator, so these are all that goes back
  // into the row.
  st.counter = work.counter;
  st.inner = std::move(work.inner);
  st.running = false;
  // Both an error and exhaustion finish the helper for good, and a leftover inner iterator is let
  // go.
  if (!out || !*out) {
    st.done = true;
    st.inner.reset();
  }
  if (!out) return std::unexpected(std::move(out.error()));
  return iter_result_from_option(interp, std::move(*out));
}

Completion helper_record_return(Interp& interp, uint32_t index) {
  HelperState& st = interp.iterator_tables.helpers[index];
  if (st.running) return type_error(kHelperRunning);
  if (st.done) return create_iter_result(interp, JsValue::undefined(), true);
  // A helper that has given a value is running while it closes; one never
  // pulled from is done at once.
  bool started = st.started;
  if (started) st.running = true;
  else st.done = true;
  std::optional<IteratorPair> inner = std::move(st.inner);
  // A moved-from optional still counts as holding a value, so it has to be emptied explicitly.
  st.inner.reset();
  JsValue underlying = st.underlying.iterator;
  // This starts as success, so without an inner iterator the code goes straight to closing the
  // source.
  Result<void> closed;
  if (inner) {
    closed = iterator_close(interp, inner->iterator, {});
    // The source is closed even when closing the inner iterator failed. The error left in closed
    // then skips the second close below.
    if (!closed) closed = close_with(interp, underlying, std::move(closed.error()));
  }
  if (closed) closed = iterator_close(interp, underlying, {});
  // Closing ran script that may have grown the table, so the row is looked up again. Its flags are
  // set before an error can leave.
  HelperState& after = interp.iterator_tables.helpers[index];
  after.running = false;
  after.done = true;
  JS_CHECK(std::move(closed));
  return create_iter_result(interp, JsValue::undefined(), true);
}

Completion helper_proto_next(Interp& interp, const JsValue& this_value, Args) {
  if (this_value.is_object()) {
    const ObjectRecord& rec = interp.heap.at(this_value.as_object());
    // The slot type on the object selects the table that its index belongs to. The index is passed
    // by value, so nothing refers to the heap record once script runs.
    if (const auto* h = rec.data_as<slot::IteratorHelper>()) return helper_record_next(interp, h->index);
    if (const auto* c = rec.data_as<slot::IteratorConcat>()) return concat_next(interp, c->index);
    if (const auto* z = rec.data_as<slot::IteratorZip>()) return zip_next(interp, z->index);
  }
  return type_error("receiver is not an Iterator Helper");
}

Completion helper_proto_return(Interp& interp, const JsValue& this_value, Args) {
  if (this_value.is_object()) {
    const ObjectRecord& rec = interp.heap.at(this_value.as_object());
    if (const auto* h = rec.data_as<slot::IteratorHelper>()) return helper_record_return(interp, h->index);
    if (const auto* c = rec.data_as<slot::IteratorConcat>()) return concat_return(interp, c->index);
    if (const auto* z = rec.data_as<slot::IteratorZip>()) return zip_return(interp, z->index);
  }
  return type_error("receiver is not an Iterator Helper");
}

constexpr MethodRow kHelperMethods[] = {
    {"map", native<helper_map>, 1},         {"filter", native<helper_filter>, 1}, {"take", native<helper_take>, 1},
    {"drop", native<helper_drop>, 1},       {"flatMap", native<helper_flat_map>, 1},
};

constexpr MethodRow kHelperPrototype[] = {
    {"next", native<helper_proto_next>, 0},
    {"return", native<helper_proto_return>, 0},
};

}  // namespace

void install_iterator_helpers(Interp& interp) {
  install_methods(interp, *interp.intrinsics[Intrinsic::IteratorPrototype], kHelperMethods);
  // These two methods serve whatever make_helper_object creates, so concat and zip objects need no
  // prototype of their own.
  install_methods(interp, *interp.intrinsics[Intrinsic::IteratorHelperPrototype], kHelperPrototype);
}

}  // namespace js
