// Promise.prototype.then, catch and finally, with the callbacks finally makes.
#include "builtins/abstract_ops.hpp"
#include "builtins/native.hpp"
#include "builtins/promise/promise.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// Builds the chaining methods around one core: `then` finds the promise's row, picks the
// constructor of the result and hands both handlers with a capability to perform_promise_then,
// while `catch` and `finally` look up `then` on their receiver and call that. `finally` wraps its
// callback in two closures, each backed by a row in interp.promises.finally_callbacks; when one
// runs, it adds a row to interp.promises.thunks and chains a thunk that gives the settled value
// back. Closures find their rows by index, so rows must keep their positions as long as a closure
// can still run.
std::optional<FunctionId> handler_of(const JsValue& v) {
  if (v.is_function()) return v.as_function();
  return std::nullopt;
}

// Whether SpeciesConstructor(promise, %Promise%) is %Promise% without
// running code: no own "constructor", the built-in prototype whose
// "constructor" is %Promise%, and the built-in species getter on it.
bool species_is_builtin(Interp& interp, const JsValue& promise, FunctionId promise_ctor) {
  const ObjectHeap& heap = interp.heap;
  ObjId id = promise.as_object();
  const auto& proto = interp.intrinsics[Intrinsic::PromisePrototype];
  // A subclass instance usually fails here, since its prototype is not the built-in one, and takes
  // the full lookup instead.
  if (!proto || heap.at(id).prototype != *proto || !interp.promises.species_getter) return false;
  if (get_own_str_property(heap, id, "constructor")) return false;
  auto ctor = get_own_str_property(heap, *proto, "constructor");
  if (!ctor || !ctor->is_data() || !ctor->value.is_function() || ctor->value.as_function() != promise_ctor)
    return false;
  auto species = get_own_symbol_property(heap, function_object_id(interp, promise_ctor),
                                         interp.well_known(WellKnown::Species));
  // The getter is compared by function id, so a replaced Symbol.species, even one that also
  // returns its receiver, fails the test.
  return species && !species->is_data() && species->value.is_function() &&
         species->value.as_function() == *interp.promises.species_getter;
}

// A new promise with its capability, two reactions and (when settled) a
// job: the work of one `then` beside the call's own step.
constexpr uint64_t kThenSteps = 12;

Completion promise_then(Interp& interp, const JsValue& this_value, Args args) {
  auto row = promise_row(interp, this_value);
  if (!row) return type_error("Promise.prototype method called on a non-Promise");
  // Charged once the receiver is known to be a promise and before the species lookup, which can
  // run user code; when the charge fails, no result promise has been made.
  JS_CHECK(charge_steps(interp, kThenSteps));
  FunctionId promise_ctor = *interp.intrinsics[Intrinsic::PromiseCtor];
  FunctionId c = species_is_builtin(interp, this_value, promise_ctor)
                     ? promise_ctor
                     : JS_TRY(species_constructor(interp, this_value, promise_ctor));
  // The direct capability also serves when the full lookup came back with %Promise%. Any other
  // constructor has to go through new_promise_capability, which can fail.
  PromiseCapability cap = c == promise_ctor ? create_direct_capability(interp)
                                            : JS_TRY(new_promise_capability(interp, JsValue::function(c)));
  // Copied out first, because the next call moves `cap` away.
  JsValue result = cap.promise;
  perform_promise_then(interp, *row, handler_of(args[0]), handler_of(args[1]), std::move(cap));
  return result;
}

Completion promise_catch(Interp& interp, const JsValue& this_value, Args args) {
  // The undefined first handler becomes nullopt in handler_of when `then` is the built-in one, so
  // fulfilment passes through.
  JsValue pass[] = {JsValue::undefined(), args[0]};
  return invoke_method(interp, this_value, "then", pass);
}

// The value thunks: return or throw the settled value.
Completion call_value_thunk(Interp& interp, uint32_t slot, const JsValue&, std::span<const JsValue>) {
  const ValueThunkData& t = interp.promises.thunks[slot];
  if (t.throws) return throw_value(t.value);
  return t.value;
}

// thenFinally and catchFinally.
Completion call_finally_callback(Interp& interp, uint32_t slot, const JsValue&, std::span<const JsValue> args) {
  // A copy, not a reference: the callback called below can itself use `finally` and grow
  // finally_callbacks, which could move this row.
  FinallyData d = interp.promises.finally_callbacks[slot];
  JsValue settled = args.empty() ? JsValue::undefined() : args[0];
  // The callback gets no arguments. If it throws, JS_TRY returns that error, which replaces the
  // settled outcome.
  JsValue result = JS_TRY(call_value(interp, d.on_finally, JsValue::undefined(), {}));
  JsValue p = JS_TRY(promise_resolve(interp, d.constructor, std::move(result)));
  interp.promises.bytes += sizeof(ValueThunkData);
  // is_catch becomes the thunk's `throws`: after catchFinally the thunk throws the original reason
  // again, after thenFinally it returns the original value.
  interp.promises.thunks.push_back(ValueThunkData{std::move(settled), d.is_catch});
  FunctionId thunk =
      make_closure(interp, call_value_thunk, static_cast<uint32_t>(interp.promises.thunks.size() - 1), std::nullopt);
  JsValue pass[] = {JsValue::function(thunk)};
  return invoke_method(interp, p, "then", pass);
}

Completion promise_finally(Interp& interp, const JsValue& this_value, Args args) {
  if (!this_value.is_object_like()) return type_error("Promise.prototype.finally called on a non-object");
  FunctionId promise_ctor = *interp.intrinsics[Intrinsic::PromiseCtor];
  FunctionId c = JS_TRY(species_constructor(interp, this_value, promise_ctor));
  // An argument that is not a function is handed to `then` unchanged as both handlers.
  JsValue then_finally = args[0], catch_finally = args[0];
  if (args[0].is_function()) {
    FunctionId fns[2];
    for (int i = 0; i < 2; ++i) {
      interp.promises.bytes += sizeof(FinallyData);
      // Row i == 0 backs thenFinally and i == 1 backs catchFinally, the one whose thunk throws.
      interp.promises.finally_callbacks.push_back(FinallyData{args[0].as_function(), JsValue::function(c), i == 1});
      fns[i] = make_closure(interp, call_finally_callback,
                            static_cast<uint32_t>(interp.promises.finally_callbacks.size() - 1), 1);
    }
    then_finally = JsValue::function(fns[0]);
    catch_finally = JsValue::function(fns[1]);
  }
  JsValue pass[] = {then_finally, catch_finally};
  return invoke_method(interp, this_value, "then", pass);
}

constexpr MethodRow kPrototypeMethods[] = {
    {"then", native<promise_then>, 2},
    {"catch", native<promise_catch>, 1},
    {"finally", native<promise_finally>, 1},
};

}  // namespace

void install_promise_prototype(Interp& interp) {
  install_methods(interp, *interp.intrinsics[Intrinsic::PromisePrototype], kPrototypeMethods);
}

}  // namespace js
