// Promise.resolve, reject, try and withResolvers.
#include "builtins/native.hpp"
#include "builtins/promise/promise.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// Gives the Promise constructor its static methods, each of which works on the receiver, so a
// subclass calling them gets its own kind of promise. Apart from `resolve`, which hands over to
// promise_resolve, they first ask new_promise_capability for a promise with its two settling
// functions, then call one of these or, in withResolvers, return all three to the caller. An error
// before the capability exists goes straight to the caller.
Completion promise_static_resolve(Interp& interp, const JsValue& this_value, Args args) {
  if (!this_value.is_object_like()) return type_error("Promise.resolve called on a non-object");
  return promise_resolve(interp, this_value, args[0]);
}

Completion promise_static_reject(Interp& interp, const JsValue& this_value, Args args) {
  PromiseCapability cap = JS_TRY(new_promise_capability(interp, this_value));
  JsValue reason = args[0];
  // The reason is passed on as it is, even when it is a promise itself. An error from a subclass's
  // own reject function leaves through JS_CHECK.
  JS_CHECK(call_value(interp, cap.reject, JsValue::undefined(), std::span<const JsValue>(&reason, 1)));
  return cap.promise;
}

// A callback that is not callable rejects the promise, like any other
// failure of the call.
Completion promise_static_try(Interp& interp, const JsValue& this_value, Args args) {
  if (!this_value.is_object_like()) return type_error("Promise.try called on a non-object");
  PromiseCapability cap = JS_TRY(new_promise_capability(interp, this_value));
  // Both failures, a throw inside the callback and a missing callable, end up in `outcome`, so the
  // code below settles the promise in one place.
  Completion outcome = args[0].is_function()
                           ? call_value(interp, args[0].as_function(), JsValue::undefined(), args.rest(1))
                           : Completion(type_error("Promise.try requires a callable"));
  if (outcome) {
    JsValue v = std::move(*outcome);
    JS_CHECK(call_value(interp, cap.resolve, JsValue::undefined(), std::span<const JsValue>(&v, 1)));
  } else {
    // Only a thrown JavaScript value may become a rejection. Any other engine error goes on to the
    // caller, so a script cannot absorb it by wrapping the work in Promise.try.
    if (!outcome.error().is_thrown()) return std::unexpected(std::move(outcome.error()));
    JsValue reason = thrown_value(interp, std::move(outcome.error()));
    JS_CHECK(call_value(interp, cap.reject, JsValue::undefined(), std::span<const JsValue>(&reason, 1)));
  }
  return cap.promise;
}

Completion promise_with_resolvers(Interp& interp, const JsValue& this_value, Args) {
  PromiseCapability cap = JS_TRY(new_promise_capability(interp, this_value));
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
  // The three flags are writable, enumerable and configurable, as for properties of an object
  // literal.
  define_str_property(interp.heap, obj, "promise", Property::data(cap.promise, true, true, true));
  define_str_property(interp.heap, obj, "resolve", Property::data(JsValue::function(cap.resolve), true, true, true));
  define_str_property(interp.heap, obj, "reject", Property::data(JsValue::function(cap.reject), true, true, true));
  return JsValue::object(obj);
}

constexpr MethodRow kStatics[] = {
    {"reject", native<promise_static_reject>, 1},
    {"resolve", native<promise_static_resolve>, 1},
    {"try", native<promise_static_try>, 1},
    {"withResolvers", native<promise_with_resolvers>, 0},
};

}  // namespace

void install_promise_statics(Interp& interp) {
  install_methods(interp, function_object_id(interp, *interp.intrinsics[Intrinsic::PromiseCtor]), kStatics);
}

}  // namespace js
