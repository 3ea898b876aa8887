// Promise.all, allSettled, any and race: one driver over the iterable, one
// record per call that counts the elements still outstanding, and the
// element functions that fill it.
#include "builtins/native.hpp"
#include "builtins/promise/promise.hpp"
#include "interp/iterator.hpp"
#include "js/heap.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// Drives Promise.all, allSettled, any and race through one loop that resolves each value of the
// iterable and calls `then` on the result. Except for race, a record collects the results by
// position and counts what is outstanding, and element functions fill it until the count reaches
// zero and the combined promise settles. Records, elements and called flags live in tables of
// interp.promises and are addressed by index. This helper builds the allSettled entry, such as
// {status: "fulfilled", value: 1}, or "rejected" with a reason.
JsValue all_settled_result(Interp& interp, const JsValue& x, bool rejected) {
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
  define_str_property(interp.heap, obj, "status",
                      Property::data(JsValue::string(rejected ? "rejected" : "fulfilled"), true, true, true));
  define_str_property(interp.heap, obj, rejected ? "reason" : "value", Property::data(x, true, true, true));
  return JsValue::object(obj);
}

// Counts one element down; the last one settles the combined promise.
Result<void> element_settled(Interp& interp, uint32_t record) {
  CombinatorRecord& rec = interp.promises.combinators[record];
  // The count starts at 1 on behalf of the loop itself, so it cannot reach zero while values are
  // still being read.
  if (--rec.remaining != 0) return {};
  ObjId arr = create_array_from_values(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], rec.values);
  // Copied out of the record because the calls below can run script that starts another
  // combinator, which may move the table `rec` points into.
  PromiseCapability cap = rec.capability;
  // For any, zero means that no element fulfilled, so the collected values are rejection reasons
  // and the outcome is a rejection.
  if (rec.kind == CombinatorKind::Any) {
    ObjId error = make_error(interp, ErrorKind::AggregateError, std::nullopt);
    define_str_property(interp.heap, error, "errors", Property::data(JsValue::object(arr), true, false, true));
    JsValue reason = JsValue::object(error);
    JS_CHECK(call_value(interp, cap.reject, JsValue::undefined(), std::span<const JsValue>(&reason, 1)));
    return {};
  }
  JsValue value = JsValue::object(arr);
  JS_CHECK(call_value(interp, cap.resolve, JsValue::undefined(), std::span<const JsValue>(&value, 1)));
  return {};
}

Completion call_element(Interp& interp, uint32_t slot, const JsValue&, std::span<const JsValue> args) {
  CombinatorElementData d = interp.promises.elements[slot];
  // Guards against a thenable that calls its handler twice, which would count the element down
  // twice. In allSettled the two functions of one element share the flag, so whichever comes first
  // decides.
  if (interp.promises.called_flags[d.flag]) return JsValue::undefined();
  interp.promises.called_flags[d.flag] = 1;
  JsValue x = args.empty() ? JsValue::undefined() : args[0];
  if (interp.promises.combinators[d.record].kind == CombinatorKind::AllSettled)
    x = all_settled_result(interp, x, d.settled_reject);
  // Stored by position and not by time: if the second of two promises settles first, its value
  // still goes to values[1].
  interp.promises.combinators[d.record].values[d.index] = std::move(x);
  JS_CHECK(element_settled(interp, d.record));
  return JsValue::undefined();
}

// The new row's index becomes the closure's slot, which is how call_element finds its record,
// position and flag again.
FunctionId element_function(Interp& interp, uint32_t record, uint32_t index, uint32_t flag, bool settled_reject) {
  interp.promises.bytes += sizeof(CombinatorElementData);
  interp.promises.elements.push_back(CombinatorElementData{record, index, flag, settled_reject});
  return make_closure(interp, call_element, static_cast<uint32_t>(interp.promises.elements.size() - 1), 1);
}

// A value of the iterable: Promise.resolve's promise, the element function
// and its called flag, the result's slot, and `then`'s reactions and job
// beside what `then` charges itself.
constexpr uint64_t kStepsPerCombinedValue = 64;

// Owned by the caller of drive, so that after a failure it still has the iterator and knows
// whether to close it.
struct DriverState {
  IteratorRecord iterator;
  bool done = true;  // nothing to close
};

Result<void> drive(Interp& interp, CombinatorKind kind, const JsValue& c, const PromiseCapability& cap,
                   const JsValue& iterable, std::optional<uint32_t> record, DriverState& st) {
  // Read once before the iterator is opened, so a missing or throwing "resolve" leaves nothing to
  // close.
  JsValue resolve = JS_TRY(get_v(interp, c, "resolve"));
  if (!resolve.is_function()) return type_error("Promise.resolve is not callable");
  st.iterator = JS_TRY(get_iterator_record(interp, iterable));
  // From here on an early return makes the caller close the iterator, unless `done` is set again
  // first.
  st.done = false;
  JS_CHECK(charge_step(interp));
  for (uint32_t index = 0;; ++index) {
    // Checked in every round, because each value creates objects and the iterable may be endless.
    JS_CHECK(check_object_ceiling(interp));
    auto step = iterator_record_step(interp, st.iterator.iterator, st.iterator.next_method);
    if (!step) {
      // An iterator that failed by itself counts as finished and must not be closed.
      st.done = true;
      return std::unexpected(std::move(step.error()));
    }
    if (!*step) {
      st.done = true;
      // Takes back the loop's own count. For an empty iterable this goes from 1 to 0, so all and
      // allSettled resolve with an empty array at once, and any rejects with an empty "errors"
      // list.
      if (record) JS_CHECK(element_settled(interp, *record));
      return {};
    }
    JsValue value = std::move(**step);
    JsValue next_promise = JS_TRY(call_value(interp, resolve.as_function(), c, std::span<const JsValue>(&value, 1)));
    // The capability's own functions are the default, and race uses both: the first element to
    // settle decides the result.
    JsValue on_fulfilled = JsValue::function(cap.resolve), on_rejected = JsValue::function(cap.reject);
    if (record) {
      CombinatorRecord& rec = interp.promises.combinators[*record];
      // The result Array (or the errors of an AggregateError) holds one
      // element per value.
      if (rec.values.size() >= kMaxArrayLength) return heap_error_completion(HeapError::InvalidArrayLength);
      // Covers the value's place in the result and its one-byte called flag.
      interp.promises.bytes += sizeof(JsValue) + 1;
      // Reserves the place now, so values[index] exists whenever the element function is called.
      rec.values.push_back(JsValue::undefined());
      interp.promises.called_flags.push_back(0);
      uint32_t flag = static_cast<uint32_t>(interp.promises.called_flags.size() - 1);
      switch (kind) {
        case CombinatorKind::All: on_fulfilled = JsValue::function(element_function(interp, *record, index, flag, false)); break;
        // The fulfilment side keeps the capability's resolve function, so the first success
        // settles the promise; only rejections are collected. For all it is the other way round.
        case CombinatorKind::Any: on_rejected = JsValue::function(element_function(interp, *record, index, flag, false)); break;
        case CombinatorKind::AllSettled:
          on_fulfilled = JsValue::function(element_function(interp, *record, index, flag, false));
          on_rejected = JsValue::function(element_function(interp, *record, index, flag, true));
          break;
        case CombinatorKind::Race: break;
      }
      // Raised before `then` is called, since a custom `then` may call its handler immediately.
      // With two values the count goes 1, 2, 3, drops to 2 when the iterable ends, and reaches 0
      // after both settle.
      ++interp.promises.combinators[*record].remaining;
    }
    JsValue pass[] = {on_fulfilled, on_rejected};
    JS_CHECK(invoke_method(interp, next_promise, "then", pass));
    JS_CHECK(charge_steps(interp, kStepsPerCombinedValue));
  }
}

Completion combinator(Interp& interp, CombinatorKind kind, const JsValue& c, const JsValue& iterable) {
  // A failure here is thrown to the caller, as there is no promise yet that could be rejected.
  PromiseCapability cap = JS_TRY(new_promise_capability(interp, c));
  std::optional<uint32_t> record;
  if (kind != CombinatorKind::Race) {
    interp.promises.bytes += sizeof(CombinatorRecord);
    interp.promises.combinators.push_back(CombinatorRecord{{}, cap, 1, kind});
    record = static_cast<uint32_t>(interp.promises.combinators.size() - 1);
  }
  DriverState st;
  Result<void> ran = drive(interp, kind, c, cap, iterable, record, st);
  if (ran) return cap.promise;
  EngineError error = std::move(ran.error());
  // The iterator is closed only if it was opened and neither finished nor failed itself, for
  // example when "then" threw.
  if (!st.done) error = close_iterator_after_error(interp, st.iterator.iterator, std::move(error));
  // From here a thrown error turns into a rejection of the returned promise; an abort still ends
  // the call.
  if (!error.is_thrown()) return std::unexpected(std::move(error));
  JsValue reason = thrown_value(interp, std::move(error));
  JS_CHECK(call_value(interp, cap.reject, JsValue::undefined(), std::span<const JsValue>(&reason, 1)));
  return cap.promise;
}

Completion promise_all(Interp& interp, const JsValue& this_value, Args args) {
  return combinator(interp, CombinatorKind::All, this_value, args[0]);
}
Completion promise_all_settled(Interp& interp, const JsValue& this_value, Args args) {
  return combinator(interp, CombinatorKind::AllSettled, this_value, args[0]);
}
Completion promise_any(Interp& interp, const JsValue& this_value, Args args) {
  return combinator(interp, CombinatorKind::Any, this_value, args[0]);
}
Completion promise_race(Interp& interp, const JsValue& this_value, Args args) {
  return combinator(interp, CombinatorKind::Race, this_value, args[0]);
}

constexpr MethodRow kCombinators[] = {
    {"all", native<promise_all>, 1},
    {"allSettled", native<promise_all_settled>, 1},
    {"any", native<promise_any>, 1},
    {"race", native<promise_race>, 1},
};

}  // namespace

// The methods go on the constructor object, so the Promise intrinsic must already exist.
void install_promise_combinators(Interp& interp) {
  install_methods(interp, function_object_id(interp, *interp.intrinsics[Intrinsic::PromiseCtor]), kCombinators);
}

}  // namespace js
