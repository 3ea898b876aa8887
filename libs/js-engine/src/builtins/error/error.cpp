// The error constructors and Error.isError.
//
// Called without `new`, an error constructor constructs with itself as the
// new target, so a call and a construction give the same object. The seven
// (message, options) kinds are built by the construction dispatcher;
// AggregateError and SuppressedError here.
#include "builtins/error/error.hpp"

#include <vector>

#include "builtins/native.hpp"
#include "interp/eval_internal.hpp"
#include "interp/iterator.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js {
namespace {

Intrinsic ctor_slot(ErrorKind kind) {
  return static_cast<Intrinsic>(static_cast<int>(Intrinsic::ErrorCtor) + static_cast<int>(kind));
}

template <ErrorKind Kind>
Completion error_call(Interp& interp, const JsValue&, Args args) {
  FunctionId self = *interp.intrinsics[ctor_slot(Kind)];
  return construct_value(interp, self, std::vector<JsValue>(args.begin(), args.end()), self);
}

// A new error object of `kind` with the prototype from `new_target` and,
// when `message` is not undefined, its ToString as "message".
Result<ObjId> ordinary_error_object(Interp& interp, ErrorKind kind, FunctionId new_target, const JsValue& message) {
  auto proto = JS_TRY(get_prototype_from_constructor(interp, new_target,
                                                     interp.intrinsics[Intrinsics::error_prototype(kind)]));
  ObjId obj = alloc_object(interp.heap, proto);
  interp.heap.at(obj).error_data = 1;
  if (!message.is_undefined()) {
    JsString text = JS_TRY(to_js_string(interp, message));
    define_str_property(interp.heap, obj, "message", Property::data(JsValue::string(std::move(text)), true, false, true));
  }
  return obj;
}

void define_hidden(Interp& interp, ObjId obj, std::string_view key, JsValue v) {
  define_str_property(interp.heap, obj, key, Property::data(std::move(v), true, false, true));
}

Completion error_is_error(Interp& interp, const JsValue&, Args args) {
  const JsValue& v = args[0];
  return JsValue::boolean(v.is_object() && interp.heap.at(v.as_object()).error_data);
}

}  // namespace

Completion construct_aggregate_error(Interp& interp, std::span<const JsValue> list, FunctionId new_target) {
  Args args(list);
  ObjId obj = JS_TRY(ordinary_error_object(interp, ErrorKind::AggregateError, new_target, args[1]));
  if (args.has(2)) JS_CHECK(install_error_cause(interp, obj, &args[2]));
  std::vector<JsValue> errors;
  JS_CHECK(iterable_to_list(interp, args[0], errors));
  ObjId arr = create_array_from_values(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], errors);
  define_hidden(interp, obj, "errors", JsValue::object(arr));
  return JsValue::object(obj);
}

Completion construct_suppressed_error(Interp& interp, std::span<const JsValue> list, FunctionId new_target) {
  Args args(list);
  ObjId obj = JS_TRY(ordinary_error_object(interp, ErrorKind::SuppressedError, new_target, args[2]));
  define_hidden(interp, obj, "error", args[0]);
  define_hidden(interp, obj, "suppressed", args[1]);
  return JsValue::object(obj);
}

void install_error_builtins(Interp& interp) {
  // AggregateError and SuppressedError are found through the global object
  // and recorded beside the other constructors.
  for (ErrorKind kind : {ErrorKind::AggregateError, ErrorKind::SuppressedError}) {
    JsValue ctor = get_data_value(interp.heap, *interp.global_object, error_kind_name(kind));
    if (ctor.is_function()) interp.intrinsics[ctor_slot(kind)] = ctor.as_function();
  }
  struct Row {
    ErrorKind kind;
    NativeFn fn;
  };
  const Row rows[] = {
      {ErrorKind::Error, native<error_call<ErrorKind::Error>>},
      {ErrorKind::TypeError, native<error_call<ErrorKind::TypeError>>},
      {ErrorKind::RangeError, native<error_call<ErrorKind::RangeError>>},
      {ErrorKind::ReferenceError, native<error_call<ErrorKind::ReferenceError>>},
      {ErrorKind::SyntaxError, native<error_call<ErrorKind::SyntaxError>>},
      {ErrorKind::AggregateError, native<error_call<ErrorKind::AggregateError>>},
      {ErrorKind::URIError, native<error_call<ErrorKind::URIError>>},
      {ErrorKind::SuppressedError, native<error_call<ErrorKind::SuppressedError>>},
      {ErrorKind::EvalError, native<error_call<ErrorKind::EvalError>>},
  };
  for (const Row& row : rows)
    if (auto f = interp.intrinsics[ctor_slot(row.kind)]) set_function_native(interp, *f, row.fn);

  static constexpr MethodRow statics[] = {
      {"isError", native<error_is_error>, 1},
  };
  install_methods(interp, function_object_id(interp, *interp.intrinsics[Intrinsic::ErrorCtor]), statics);
  install_error_prototype(interp);
}

}  // namespace js
