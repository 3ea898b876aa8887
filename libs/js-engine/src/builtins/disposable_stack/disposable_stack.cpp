// DisposableStack and AsyncDisposableStack: a stack owns one disposal scope
// (the list `using` declarations register in) and disposing the stack
// disposes that scope, last entry first. Also the async iterators'
// Symbol.asyncDispose, which calls and awaits their return.
#include <fmt/format.h>

#include "builtins/disposable_stack/disposable_stack.hpp"
#include "builtins/native.hpp"
#include "builtins/promise/promise.hpp"
#include "interp/generator.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js {
namespace {

using StackRecord = Evaluator::DisposableStackRecord;

// The is_async or Async flag selects the kind in code both stacks share. A stack object holds only
// an index into ev->disposable_stacks; the record there names a scope in ev->disposal_scopes, and
// that scope holds the resources.
std::string_view kind_name(bool is_async) { return is_async ? "AsyncDisposableStack" : "DisposableStack"; }

// The record behind a stack of the given kind, or the receiver TypeError.
Result<uint32_t> stack_of(Interp& interp, const JsValue& this_value, bool is_async) {
  Evaluator* ev = running_evaluator(interp);
  const auto* d =
      this_value.is_object() ? interp.heap.at(this_value.as_object()).data_as<slot::DisposableStack>() : nullptr;
  // The order matters: ev and d are tested before they are used, and the index is checked against
  // the table before the record is read. A stack of the other kind fails like an unrelated object,
  // so a sync method cannot act on an async stack.
  if (!ev || !d || d->index >= ev->disposable_stacks.size() || ev->disposable_stacks[d->index].is_async != is_async)
    return type_error(fmt::format("receiver is not a {}", kind_name(is_async)));
  return d->index;
}

// As stack_of, and the stack must not be disposed yet.
Result<uint32_t> pending_stack_of(Interp& interp, const JsValue& this_value, bool is_async) {
  uint32_t index = JS_TRY(stack_of(interp, this_value, is_async));
  // stack_of has just succeeded, so the evaluator exists and the index is in range.
  if (running_evaluator(interp)->disposable_stacks[index].disposed)
    return reference_error(fmt::format("{} is disposed", kind_name(is_async)));
  return index;
}

// The caller chooses the scope: stack_construct passes an empty one, stack_move the one it takes
// over. The index is read before push_back so that it names the new record.
uint32_t new_stack(Interp& interp, ObjId obj, uint32_t scope, bool is_async) {
  Evaluator* ev = running_evaluator(interp);
  interp.heap.grow_storage(sizeof(StackRecord));
  auto index = static_cast<uint32_t>(ev->disposable_stacks.size());
  ev->disposable_stacks.push_back(StackRecord{scope, false, is_async});
  set_object_data(interp.heap, obj, slot::DisposableStack{index});
  return index;
}

// Returns an index, not a reference, because records refer to their scope by its position in the
// table.
uint32_t new_scope(Evaluator& ev) {
  auto index = static_cast<uint32_t>(ev.disposal_scopes.size());
  ev.interp.heap.grow_storage(sizeof(DisposalScope));
  ev.disposal_scopes.emplace_back();
  return index;
}

template <bool Async>
Completion stack_construct(Interp& interp, const JsValue& this_value, Args) {
  // A plain call has no new object as its receiver, so a receiver that is not an object gets the
  // error about 'new'.
  if (!this_value.is_object()) return type_error(fmt::format("Constructor {} requires 'new'", kind_name(Async)));
  Evaluator* ev = running_evaluator(interp);
  if (!ev) return type_error(fmt::format("Constructor {} requires 'new'", kind_name(Async)));
  new_stack(interp, this_value.as_object(), new_scope(*ev), Async);
  return JsValue::undefined();
}

template <bool Async>
Completion stack_use(Interp& interp, const JsValue& this_value, Args args) {
  uint32_t index = JS_TRY(pending_stack_of(interp, this_value, Async));
  Evaluator& ev = *running_evaluator(interp);
  // A value that cannot be registered leaves through JS_CHECK and the call fails. On success the
  // value itself is returned, so use can wrap the expression that creates it.
  JS_CHECK(add_disposable_resource(ev, ev.disposable_stacks[index].scope, args[0], Async));
  return args[0];
}

template <bool Async>
Result<void> push_callback(Interp& interp, uint32_t index, JsValue method) {
  // Adds an entry with an undefined value and only a method to call. Entries go at the end of the
  // list and disposal starts there, so the callback registered last runs first.
  Evaluator& ev = *running_evaluator(interp);
  interp.heap.grow_storage(sizeof(DisposableResource));
  ev.disposal_scopes[ev.disposable_stacks[index].scope].resources.push_back(
      DisposableResource{JsValue::undefined(), std::move(method), Async, false});
  return {};
}

constexpr std::string_view callback_message(bool is_async) {
  return is_async ? "onDisposeAsync is not a function" : "onDispose is not a function";
}

template <bool Async>
Completion stack_adopt(Interp& interp, const JsValue& this_value, Args args) {
  uint32_t index = JS_TRY(pending_stack_of(interp, this_value, Async));
  // The disposed test comes first, so a disposed stack gives a ReferenceError even when the
  // callback is not a function either.
  if (!args[1].is_function()) return type_error(callback_message(Async));
  // The callback is called with the value as its only argument.
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::FunctionPrototype]);
  // Binding args[0] lets adopt store its callback in the same form as defer, as a method that
  // needs no value from the entry.
  FunctionId bound = add_bound_function(interp, args[1].as_function(), JsValue::undefined(), {args[0]}, obj);
  JS_CHECK(push_callback<Async>(interp, index, JsValue::function(bound)));
  return args[0];
}

template <bool Async>
Completion stack_defer(Interp& interp, const JsValue& this_value, Args args) {
  uint32_t index = JS_TRY(pending_stack_of(interp, this_value, Async));
  if (!args[0].is_function()) return type_error(callback_message(Async));
  JS_CHECK(push_callback<Async>(interp, index, args[0]));
  return JsValue::undefined();
}

template <bool Async>
Completion stack_move(Interp& interp, const JsValue& this_value, Args) {
  uint32_t index = JS_TRY(pending_stack_of(interp, this_value, Async));
  Evaluator& ev = *running_evaluator(interp);
  Intrinsic proto = Async ? Intrinsic::AsyncDisposableStackPrototype : Intrinsic::DisposableStackPrototype;
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[proto]);
  // Copied out before new_stack appends to the same table. The resources stay where they are and
  // only the scope index changes hands: if stack 0 owns scope 3, the new stack gets scope 3 and
  // stack 0 gets a fresh one.
  uint32_t scope = ev.disposable_stacks[index].scope;
  new_stack(interp, obj, scope, Async);
  uint32_t fresh = new_scope(ev);
  // Without a fresh scope, two records would name the same resources. The old stack is marked
  // disposed although nothing was disposed, so a later dispose does nothing and a later use
  // throws.
  ev.disposable_stacks[index].scope = fresh;
  ev.disposable_stacks[index].disposed = true;
  return JsValue::object(obj);
}

template <bool Async>
Completion stack_disposed(Interp& interp, const JsValue& this_value, Args) {
  // Uses stack_of and not pending_stack_of, since reading the flag must also work on a disposed
  // stack.
  uint32_t index = JS_TRY(stack_of(interp, this_value, Async));
  return JsValue::boolean(running_evaluator(interp)->disposable_stacks[index].disposed);
}

Completion stack_dispose(Interp& interp, const JsValue& this_value, Args) {
  uint32_t index = JS_TRY(stack_of(interp, this_value, false));
  Evaluator& ev = *running_evaluator(interp);
  if (ev.disposable_stacks[index].disposed) return JsValue::undefined();
  // Set before any resource is disposed: a callback that calls dispose again returns at once, and
  // one that calls use, adopt or defer gets the ReferenceError.
  ev.disposable_stacks[index].disposed = true;
  StmtResult r = dispose_scope_resources(ev, ev.disposable_stacks[index].scope, Outcome{});
  // An error from the disposal is passed on to the caller, and the stack stays disposed.
  if (!r) return std::unexpected(std::move(r.error()));
  return JsValue::undefined();
}

Completion stack_dispose_async(Interp& interp, const JsValue& this_value, Args) {
  // The promise is created first so that a wrong receiver can be reported by rejecting it, not by
  // throwing from the call.
  PromiseCapability cap = create_direct_capability(interp);
  uint32_t promise = *promise_row(interp, cap.promise);
  Result<uint32_t> index = stack_of(interp, this_value, true);
  if (!index) {
    reject_promise(interp, promise, thrown_value(interp, std::move(index.error())));
    return cap.promise;
  }
  Evaluator& ev = *running_evaluator(interp);
  StackRecord& rec = ev.disposable_stacks[*index];
  // A repeated call gets its own promise, fulfilled at once; it does not wait for a disposal still
  // in progress.
  if (rec.disposed) {
    fulfill_promise(interp, promise, JsValue::undefined());
    return cap.promise;
  }
  rec.disposed = true;
  // The entries leave the scope before the disposal starts, so the scope no longer holds them
  // while it runs. The clear makes the list certainly empty, since a moved-from vector has no
  // specified content.
  std::vector<DisposableResource> entries = std::move(ev.disposal_scopes[rec.scope].resources);
  ev.disposal_scopes[rec.scope].resources.clear();
  // Counts entries, because the scope's own list is empty by now. This offsets the grow_storage
  // made for each pushed callback.
  interp.heap.shrink_storage(entries.size() * sizeof(DisposableResource));
  JS_CHECK(start_async_dispose(ev, std::move(entries), promise));
  return cap.promise;
}

Completion return_undefined(Interp&, uint32_t, const JsValue&, std::span<const JsValue>) {
  return JsValue::undefined();
}

// %AsyncIteratorPrototype%[Symbol.asyncDispose]: calls return()
// and fulfils once its result has.
Completion async_iterator_async_dispose(Interp& interp, const JsValue& this_value, Args) {
  PromiseCapability cap = create_direct_capability(interp);
  uint32_t promise = *promise_row(interp, cap.promise);
  // Only errors thrown as script values become rejections; other engine errors leave the call as
  // errors and the promise stays unsettled.
  auto fail = [&](EngineError e) -> Completion {
    if (!e.is_thrown()) return std::unexpected(std::move(e));
    reject_promise(interp, promise, thrown_value(interp, std::move(e)));
    return cap.promise;
  };
  Result<std::optional<FunctionId>> method = get_iterator_method(interp, this_value, "return");
  if (!method) return fail(std::move(method.error()));
  // An iterator without a return method has nothing to close, so the promise is fulfilled with
  // undefined.
  if (!*method) {
    fulfill_promise(interp, promise, JsValue::undefined());
    return cap.promise;
  }
  Completion result = call_value(interp, **method, this_value, {});
  if (!result) return fail(std::move(result.error()));
  // Makes a promise of whatever return() gave, so a plain value and a promise continue the same
  // way.
  Result<uint32_t> row = promise_resolve_builtin(interp, std::move(*result));
  if (!row) return fail(std::move(row.error()));
  // Replaces the value return() produced, so the outer promise is fulfilled with undefined. With
  // no rejection handler given, a rejection passes through to cap.
  FunctionId done = make_closure(interp, return_undefined, 0, std::nullopt);
  perform_promise_then(interp, *row, done, std::nullopt, cap);
  return cap.promise;
}

template <bool Async>
void install_stack(Interp& interp) {
  Intrinsic slot = Async ? Intrinsic::AsyncDisposableStackPrototype : Intrinsic::DisposableStackPrototype;
  auto proto = interp.intrinsics[slot];
  if (!proto) return;
  JsValue ctor = get_data_value(interp.heap, *proto, "constructor");
  // The constructor already exists on the prototype; this only gives it its native behaviour.
  if (ctor.is_function()) set_function_native(interp, ctor.as_function(), native<stack_construct<Async>>);
  if constexpr (Async) {
    static constexpr MethodRow methods[] = {
        {"adopt", native<stack_adopt<true>>, 2},
        {"defer", native<stack_defer<true>>, 1},
        {"disposeAsync", native<stack_dispose_async>, 0},
        {"move", native<stack_move<true>>, 0},
        {"use", native<stack_use<true>>, 1},
    };
    install_methods(interp, *proto, methods);
    static constexpr AccessorRow accessors[] = {{"disposed", native<stack_disposed<true>>}};
    install_accessors(interp, *proto, accessors);
    // Read back after install_methods so that the symbol and the string name share one function
    // object; this must stay below that call.
    JsValue f = get_data_value(interp.heap, *proto, "disposeAsync");
    define_symbol_property(interp.heap, *proto, interp.well_known(WellKnown::AsyncDispose),
                           Property::data(f, true, false, true));
  } else {
    static constexpr MethodRow methods[] = {
        {"adopt", native<stack_adopt<false>>, 2},
        {"defer", native<stack_defer<false>>, 1},
        {"dispose", native<stack_dispose>, 0},
        {"move", native<stack_move<false>>, 0},
        {"use", native<stack_use<false>>, 1},
    };
    install_methods(interp, *proto, methods);
    static constexpr AccessorRow accessors[] = {{"disposed", native<stack_disposed<false>>}};
    install_accessors(interp, *proto, accessors);
    // As in the async branch, Symbol.dispose refers to the very function installed as "dispose".
    JsValue f = get_data_value(interp.heap, *proto, "dispose");
    define_symbol_property(interp.heap, *proto, interp.well_known(WellKnown::Dispose),
                           Property::data(f, true, false, true));
  }
}

}  // namespace

void install_disposable_stacks(Interp& interp) {
  install_stack<false>(interp);
  install_stack<true>(interp);
  // Separate from the stacks: this gives async iterators their disposal method, and is left out
  // when the realm has no such prototype.
  if (auto proto = interp.intrinsics[Intrinsic::AsyncIteratorPrototype]) {
    FunctionId f = create_native_function(interp, native<async_iterator_async_dispose>, "[Symbol.asyncDispose]", 0);
    define_symbol_property(interp.heap, *proto, interp.well_known(WellKnown::AsyncDispose),
                           Property::data(JsValue::function(f), true, false, true));
  }
}

}  // namespace js
