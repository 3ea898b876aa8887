// Async iteration over a sync iterable: the async GetIterator and the
// wrapper it puts around a sync iterator, whose next, return and throw
// answer promises of the sync results with their values awaited.
#include <fmt/format.h>

#include "builtins/native.hpp"
#include "builtins/promise/promise.hpp"
#include "interp/generator.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// Size charged to the heap for one row of the wrapper table: the sync iterator and its close
// callback, which is made only when first needed.
constexpr uint64_t kWrapperBytes = sizeof(std::pair<JsValue, std::optional<FunctionId>>);

// A rejection of the call's promise; an abort or syntax error goes on.
Completion reject_with(Interp& interp, const PromiseCapability& cap, EngineError e) {
  // Only a thrown error can become a rejection. Anything else is returned as a failure, so script
  // cannot catch it through the promise.
  if (!e.is_thrown()) return std::unexpected(std::move(e));
  reject_promise(interp, *promise_row(interp, cap.promise), thrown_value(interp, std::move(e)));
  return cap.promise;
}

// The slot number carries the done flag: the closure made with 0 builds {value, done: false}, the
// one made with 1 builds {value, done: true}.
Completion unwrap(Interp& interp, uint32_t slot, const JsValue&, std::span<const JsValue> args) {
  return create_iter_result(interp, args.empty() ? JsValue::undefined() : args[0], slot != 0);
}

// A rejected value closes the sync iterator; the rejection stands.
Completion close_on_rejection(Interp& interp, uint32_t slot, const JsValue&, std::span<const JsValue> args) {
  Evaluator* ev = running_evaluator(interp);
  JsValue reason = args.empty() ? JsValue::undefined() : args[0];
  // Without a running evaluator or a row for this slot there is no iterator to close, so the
  // reason is simply thrown on.
  if (!ev || !ev->generators || slot >= ev->generators->async_from_sync_iterators.size()) return throw_value(reason);
  JsValue it = ev->generators->async_from_sync_iterators[slot].first;
  // The rejection is passed in as the completion being closed over, and the error that comes back
  // becomes this handler's failure, which rejects the promise derived from it.
  Result<void> closed = iterator_close(interp, it, throw_value(std::move(reason)));
  if (closed) return JsValue::undefined();
  return std::unexpected(std::move(closed.error()));
}

// The promise of one sync result: its value awaited, then {value, done}.
Completion continue_with(Interp& interp, const PromiseCapability& cap, const JsValue& result, uint32_t row,
                         bool close) {
  // "done" is read before "value", and either may be a getter that runs script. A failure in
  // either read rejects the promise without closing the iterator.
  Completion done_value = get_v(interp, result, "done");
  if (!done_value) return reject_with(interp, cap, std::move(done_value.error()));
  bool done = to_boolean(*done_value);
  Completion value = get_v(interp, result, "value");
  if (!value) return reject_with(interp, cap, std::move(value.error()));
  Evaluator* ev = running_evaluator(interp);
  GeneratorState& g = generator_state(*ev);
  // Copied rather than referenced, because resolving the value can run script that wraps further
  // iterators and grows the table.
  JsValue it = g.async_from_sync_iterators[row].first;
  Result<uint32_t> wrapper = promise_resolve_builtin(interp, std::move(*value));
  if (!wrapper) {
    EngineError e = std::move(wrapper.error());
    // The iterator is closed only if it is still open: a result with done true has finished it,
    // and the return path passes close as false because it has already asked the iterator to end.
    if (e.is_thrown() && !done && close) {
      Result<void> closed = iterator_close(interp, it, std::unexpected(std::move(e)));
      e = std::move(closed.error());
    }
    return reject_with(interp, cap, std::move(e));
  }
  // Both unwrap closures are made once and shared by all wrappers. They must be pushed in this
  // order, since done indexes the list: a finished result picks entry 1, whose slot 1 reports done
  // as true.
  if (g.async_from_sync_unwrap.empty()) {
    g.async_from_sync_unwrap.push_back(make_closure(interp, unwrap, 0, 1));
    g.async_from_sync_unwrap.push_back(make_closure(interp, unwrap, 1, 1));
  }
  FunctionId on_fulfilled = g.async_from_sync_unwrap[done ? 1 : 0];
  std::optional<FunctionId> on_rejected;
  if (!done && close) {
    auto& entry = g.async_from_sync_iterators[row];
    // One close callback serves the whole row, so a thousand calls of next on one wrapper create a
    // single closure.
    if (!entry.second) {
      FunctionId f = make_closure(interp, close_on_rejection, row, 1);
      // The table is looked up again after the closure is made, so nothing depends on the earlier
      // reference still being valid.
      generator_state(*ev).async_from_sync_iterators[row].second = f;
    }
    on_rejected = generator_state(*ev).async_from_sync_iterators[row].second;
  }
  // With no rejection callback, a rejected value passes unchanged to the promise in cap.
  perform_promise_then(interp, *wrapper, on_fulfilled, on_rejected, cap);
  return cap.promise;
}

// Gives null for a non-object and for an object without the wrapper's data, which the three
// methods turn into a rejection.
const slot::AsyncFromSyncIterator* wrapper_of(Interp& interp, const JsValue& v) {
  return v.is_object() ? interp.heap.at(v.as_object()).data_as<slot::AsyncFromSyncIterator>() : nullptr;
}

// The promise is created before the receiver is checked, so a wrong receiver or a throwing
// iterator shows up as a rejection, not as an exception from the call.
Completion afs_next(Interp& interp, const JsValue& this_value, Args args) {
  PromiseCapability cap = create_direct_capability(interp);
  const auto* w = wrapper_of(interp, this_value);
  if (!w) return reject_with(interp, cap, type_error("not an async-from-sync iterator").error());
  // The fields are copied out before script runs, as w points into heap data that the call could
  // change.
  JsValue it = w->iterator, next = w->next;
  uint32_t row = w->row;
  if (!next.is_function()) return reject_with(interp, cap, type_error("iterator.next is not a function").error());
  // The argument count is preserved: next() calls the sync method with no arguments and
  // next(undefined) with one, which the method can tell apart.
  Completion result = args.has(0) ? call_value(interp, next.as_function(), it, std::span<const JsValue>(&args[0], 1))
                                  : call_value(interp, next.as_function(), it, {});
  if (!result) return reject_with(interp, cap, std::move(result.error()));
  if (!result->is_object_like())
    return reject_with(interp, cap, type_error("iterator result is not an object").error());
  return continue_with(interp, cap, *result, row, true);
}

Completion afs_return(Interp& interp, const JsValue& this_value, Args args) {
  PromiseCapability cap = create_direct_capability(interp);
  const auto* w = wrapper_of(interp, this_value);
  if (!w) return reject_with(interp, cap, type_error("not an async-from-sync iterator").error());
  JsValue it = w->iterator;
  uint32_t row = w->row;
  Result<std::optional<FunctionId>> method = get_iterator_method(interp, it, "return");
  if (!method) return reject_with(interp, cap, std::move(method.error()));
  // A missing "return" is not an error. For return(5) the promise resolves at once to {value: 5,
  // done: true}.
  if (!*method) {
    JsValue r = JS_TRY(create_iter_result(interp, args[0], true));
    JS_CHECK(resolve_promise(interp, *promise_row(interp, cap.promise), std::move(r)));
    return cap.promise;
  }
  Completion result = args.has(0) ? call_value(interp, **method, it, std::span<const JsValue>(&args[0], 1))
                                  : call_value(interp, **method, it, {});
  if (!result) return reject_with(interp, cap, std::move(result.error()));
  if (!result->is_object_like())
    return reject_with(interp, cap, type_error("iterator return result is not an object").error());
  // Close is false: "return" has just been called, so a rejected value must not call it a second
  // time.
  return continue_with(interp, cap, *result, row, false);
}

Completion afs_throw(Interp& interp, const JsValue& this_value, Args args) {
  PromiseCapability cap = create_direct_capability(interp);
  const auto* w = wrapper_of(interp, this_value);
  if (!w) return reject_with(interp, cap, type_error("not an async-from-sync iterator").error());
  JsValue it = w->iterator;
  uint32_t row = w->row;
  Result<std::optional<FunctionId>> method = get_iterator_method(interp, it, "throw");
  if (!method) return reject_with(interp, cap, std::move(method.error()));
  if (!*method) {
    // No way to hand the throw on: the sync iterator is closed first.
    Result<void> closed = iterator_close(interp, it, {});
    // An error from the close takes precedence. The TypeError about the missing method is used
    // only when the close succeeds.
    if (!closed) return reject_with(interp, cap, std::move(closed.error()));
    return reject_with(interp, cap, type_error("The iterator does not provide a 'throw' method").error());
  }
  Completion result = args.has(0) ? call_value(interp, **method, it, std::span<const JsValue>(&args[0], 1))
                                  : call_value(interp, **method, it, {});
  if (!result) return reject_with(interp, cap, std::move(result.error()));
  if (!result->is_object_like())
    return reject_with(interp, cap, type_error("iterator result is not an object").error());
  // As with next, the iterator may go on after handling the throw, so a rejected value still has
  // to close it.
  return continue_with(interp, cap, *result, row, true);
}

// Wraps a sync iterator record.
Result<IteratorRecord> wrap_sync(Interp& interp, IteratorRecord sync) {
  Evaluator* ev = running_evaluator(interp);
  if (!ev) return type_error("async iteration needs a running script");
  GeneratorState& g = generator_state(*ev);
  // The shared prototype is built on first use and kept in the generator state, so later wrappers
  // only allocate their own object.
  if (!g.async_from_sync_proto) {
    ObjId proto = alloc_object(interp.heap, interp.intrinsics[Intrinsic::AsyncIteratorPrototype]);
    static constexpr MethodRow methods[] = {
        {"next", native<afs_next>, 1},
        {"return", native<afs_return>, 1},
        {"throw", native<afs_throw>, 1},
    };
    install_methods(interp, proto, methods);
    generator_state(*ev).async_from_sync_proto = proto;
  }
  GeneratorState& gs = generator_state(*ev);
  // The row's storage is charged to the heap before the table grows.
  interp.heap.grow_storage(kWrapperBytes);
  // The row is the table's size before the append, so the first wrapper gets 0. The wrapper and
  // its close callback both keep this number, so rows must not be removed or reordered.
  auto row = static_cast<uint32_t>(gs.async_from_sync_iterators.size());
  gs.async_from_sync_iterators.emplace_back(sync.iterator, std::nullopt);
  ObjId obj = alloc_object(interp.heap, gs.async_from_sync_proto);
  set_object_data(interp.heap, obj, slot::AsyncFromSyncIterator{sync.iterator, sync.next_method, row});
  JsValue next = JS_TRY(get_v(interp, JsValue::object(obj), "next"));
  return IteratorRecord{JsValue::object(obj), std::move(next)};
}

}  // namespace

// Symbol.asyncIterator is tried first. Only an undefined or null method falls back to
// Symbol.iterator, while a method that is present but not callable is a TypeError even if the
// value is also sync-iterable.
Result<IteratorRecord> get_async_iterator_record(Interp& interp, const JsValue& value) {
  if (value.is_nullish()) return type_error("value is not async-iterable");
  JsValue method = JS_TRY(get_v_symbol(interp, value, interp.well_known(WellKnown::AsyncIterator)));
  if (method.is_nullish()) {
    JsValue sync = JS_TRY(get_v_symbol(interp, value, interp.well_known(WellKnown::Iterator)));
    if (sync.is_nullish()) return type_error("value is not async-iterable");
    if (!sync.is_function()) return type_error("Symbol.iterator is not callable");
    JsValue it = JS_TRY(call_value(interp, sync.as_function(), value, {}));
    if (!it.is_object_like()) return type_error("Symbol.iterator result is not an object");
    IteratorRecord rec = JS_TRY(get_iterator_direct(interp, std::move(it)));
    // Only the sync path is wrapped. An iterator from Symbol.asyncIterator is used directly, so
    // its values are not awaited here.
    return wrap_sync(interp, std::move(rec));
  }
  if (!method.is_function()) return type_error("Symbol.asyncIterator is not callable");
  JsValue it = JS_TRY(call_value(interp, method.as_function(), value, {}));
  if (!it.is_object_like()) return type_error("result of Symbol.asyncIterator is not an object");
  return get_iterator_direct(interp, std::move(it));
}

}  // namespace js
