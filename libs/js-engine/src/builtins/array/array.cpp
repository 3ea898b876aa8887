// The Array constructor and its statics: Array.of, Array.from,
// Array.isArray and the Symbol.species getter.
#include <string>
#include <vector>

#include "builtins/array/array.hpp"
#include "builtins/native.hpp"
#include "builtins/array/array_internal.hpp"
#include "interp/eval_internal.hpp"
#include "interp/iterator.hpp"
#include "interp/repeated_call.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js::array_impl {
namespace {

// Array called as a function builds what `new Array` builds.
Completion array_ctor(Interp& interp, const JsValue&, Args args) {
  return construct_array(interp, args.rest(), interp.intrinsics[Intrinsic::ArrayPrototype]);
}

// The receiver of `of` and `from` when it is a constructor.
Result<std::optional<FunctionId>> constructor_receiver(Interp& interp, const JsValue& c) {
  if (c.is_function() && JS_TRY(is_constructor(interp, c))) return c.as_function();
  return std::optional<FunctionId>();
}

Completion array_of(Interp& interp, const JsValue& this_value, Args args) {
  // 1. A from the constructor receiver with the count, else a plain Array.
  std::optional<FunctionId> c = JS_TRY(constructor_receiver(interp, this_value));
  JsValue a = c ? JS_TRY(construct(interp, *c, {JsValue::number(static_cast<double>(args.size()))}))
                : JS_TRY(array_create(interp, args.size()));
  // 2. The elements.
  for (size_t k = 0; k < args.size(); ++k) JS_CHECK(create_data_property_or_throw(interp, a, index_key(k), args[k]));
  // 3. The length.
  JS_CHECK(set_length(interp, a, args.size()));
  return a;
}

// The mapping step of Array.from: mapfn(value, k) with thisArg, called as
// call_value calls it, with its record read once.
using MapFn = std::optional<RepeatedCall>;
Completion map_value(MapFn& mapfn, const JsValue& this_arg, JsValue v, uint64_t k) {
  if (!mapfn) return v;
  JsValue list[2] = {std::move(v), JsValue::number(static_cast<double>(k))};
  return (*mapfn)(this_arg, std::span<const JsValue>(list, 2));
}

// Each value taken from an iterator beside the protocol's own charge: the
// result object read for it and the element defined from its key's text.
constexpr uint64_t kFromIterableValueSteps = 10;

Completion from_iterable(Interp& interp, const std::optional<FunctionId>& c, const JsValue& items,
                         FunctionId using_iterator, MapFn& mapfn, const JsValue& this_arg) {
  // 2. A with no arguments.
  JsValue a = c ? JS_TRY(construct(interp, *c, {})) : JS_TRY(array_create(interp, 0));
  // 3. The iterator must be an object.
  JsValue iterator = JS_TRY(call_value(interp, using_iterator, items, {}));
  if (!iterator.is_object()) return type_error(array_text::kIteratorResultNotObject);
  // 4-8. Step until done; a failing map or definition closes the iterator.
  for (uint64_t k = 0;; ++k) {
    std::optional<JsValue> next = JS_TRY(iterator_step(interp, iterator));
    if (!next) {
      JS_CHECK(set_length(interp, a, k));
      return a;
    }
    JS_CHECK(charge_steps(interp, kFromIterableValueSteps));
    Completion v = map_value(mapfn, this_arg, std::move(*next), k);
    if (!v) return std::unexpected(close_iterator_after_error(interp, iterator, std::move(v.error())));
    Result<void> defined = create_data_property_or_throw(interp, a, index_key(k), std::move(*v));
    if (!defined) return std::unexpected(close_iterator_after_error(interp, iterator, std::move(defined.error())));
  }
}

Completion from_array_like(Interp& interp, const std::optional<FunctionId>& c, const JsValue& items,
                           MapFn& mapfn, const JsValue& this_arg) {
  // 1. The array-like and its length.
  JsValue array_like = JS_TRY(to_object_value(interp, items));
  uint64_t len = JS_TRY(length_of_array_like(interp, array_like));
  // 2. A with the length, checked before any element is read.
  JsValue a = c ? JS_TRY(construct(interp, *c, {JsValue::number(static_cast<double>(len))}))
                : JS_TRY(array_create(interp, len));
  // 3. Every index is read: holes become undefined.
  for (uint64_t k = 0; k < len; ++k) {
    std::string pk = index_key(k);
    JsValue v = JS_TRY(get_v(interp, array_like, pk));
    v = JS_TRY(map_value(mapfn, this_arg, std::move(v), k));
    JS_CHECK(create_data_property_or_throw(interp, a, pk, std::move(v)));
  }
  // 4. The length.
  JS_CHECK(set_length(interp, a, len));
  return a;
}

Completion array_from(Interp& interp, const JsValue& this_value, Args args) {
  // 1. mapfn must be undefined or a function.
  JsValue items = args[0];
  JsValue map_arg = args[1];
  MapFn mapfn;
  if (map_arg.is_function()) mapfn.emplace(interp, map_arg.as_function());
  else if (!map_arg.is_undefined()) return type_error(array_text::kFromMapNotFunction);
  JsValue this_arg = args[2];
  // 2. A constructor receiver.
  std::optional<FunctionId> c = JS_TRY(constructor_receiver(interp, this_value));
  // 3. The iterator method, getters run.
  JsValue using_iterator = JS_TRY(get_v_symbol(interp, items, interp.well_known(WellKnown::Iterator)));
  // 4. An iterable.
  if (!using_iterator.is_nullish()) {
    if (!using_iterator.is_function())
      return type_error(array_text::kFromIteratorNotFunction);
    return from_iterable(interp, c, items, using_iterator.as_function(), mapfn, this_arg);
  }
  // 5. An array-like.
  return from_array_like(interp, c, items, mapfn, this_arg);
}

Completion array_is_array(Interp& interp, const JsValue&, Args args) {
  return JsValue::boolean(JS_TRY(is_array(interp, args[0])));
}

}  // namespace

void install_array_constructor(Interp& interp) {
  // The realm made the constructor (with its prototype link and species
  // getter); it gets its native and the statics here.
  auto ctor = interp.intrinsics[Intrinsic::ArrayCtor];
  if (!ctor) return;
  set_function_native(interp, *ctor, native<array_ctor>);
  ObjId obj = function_object_id(interp, *ctor);
  static constexpr MethodRow statics[] = {
      {"isArray", native<array_is_array>, 1},
      {"of", native<array_of>, 0},
      {"from", native<array_from>, 1},
  };
  install_methods(interp, obj, statics);
}

}  // namespace js::array_impl
