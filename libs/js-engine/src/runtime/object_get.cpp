// [[Get]]: property reads of every kind of value.
#include "js/engine.hpp"
#include "js/value_convert.hpp"
#include "runtime/object_internal.hpp"

namespace js {

namespace {

std::optional<ObjId> primitive_prototype(const Interp& interp, const JsValue& v) {
  switch (v.tag()) {
    case ValueTag::Bool: return interp.intrinsics[Intrinsic::BooleanPrototype];
    case ValueTag::Number: return interp.intrinsics[Intrinsic::NumberPrototype];
    case ValueTag::Str: return interp.intrinsics[Intrinsic::StringPrototype];
    case ValueTag::Symbol: return interp.intrinsics[Intrinsic::SymbolPrototype];
    case ValueTag::BigInt: return interp.intrinsics[Intrinsic::BigIntPrototype];
    default: return std::nullopt;
  }
}

Completion guarded_proxy_get(Interp& interp, ObjId proxy, const PropertyKey& key, JsValue receiver) {
  DepthGuard guard(interp);
  JS_CHECK(guard.enter());
  return proxy_get(interp, proxy, key, std::move(receiver));
}

// What a found own entry answers: its value, or its getter called with the
// receiver (undefined when it has none).
[[gnu::always_inline]] inline Completion own_entry_value(Interp& interp, const Property& own, const JsValue& receiver) {
  if (own.is_data()) return own.value;
  if (!own.getter().is_function()) return JsValue::undefined();
  FunctionId getter = own.getter().as_function();
  return call_value(interp, getter, receiver, {});
}

// The walk of OrdinaryGet along the prototype chain from a non-proxy object.
// A proxy met on the chain answers through its own [[Get]]; a typed array or
// a String wrapper answers its integer keys itself.
Completion get_walk(Interp& interp, ObjId start, const PropertyKey& key, const JsValue& receiver) {
  std::optional<ObjId> cur = start;
  uint32_t n = 0;
  // A string key that an array answers from its elements or its length;
  // an array's other keys are in its table.
  std::string_view text = key.view();
  bool element_key = key.is_string() && (text == "length" || is_array_index(text));
  for (; cur && n < kChainLimit; ++n) {
    ObjId o = *cur;
    const ObjectRecord& rec = interp.heap.at(o);
    // A record with no internal slots answers a string key from its table
    // alone, without copying the entry, unless it is an array and the key
    // one of its elements or its length.
    if (!rec.data && key.is_string() && (!rec.array || !element_key)) {
      if (const Property* own = own_str_entry(interp.heap, o, key.view())) {
        if (n > detail::kFreeChainLinks) JS_CHECK(detail::charge_chain_links(interp, n));
        return own_entry_value(interp, *own, receiver);
      }
      cur = rec.prototype;
      continue;
    }
    // An array's length is its element count, never a stored entry.
    if (!rec.data && rec.array && key.is_string() && key.view() == "length") {
      if (n > detail::kFreeChainLinks) JS_CHECK(detail::charge_chain_links(interp, n));
      return JsValue::number(static_cast<double>(rec.array->elements.size()));
    }
    std::optional<Property> prop;
    if (rec.data) {
      if (is_proxy_record(interp.heap, o)) {
        JS_CHECK(detail::charge_chain_links(interp, n));
        return guarded_proxy_get(interp, o, key, receiver);
      }
      if (key.is_string() && detail::is_typed_array(interp.heap, o)) {
        if (auto num = canonical_numeric_index(key.view())) {
          JS_CHECK(detail::charge_chain_links(interp, n));
          if (!is_valid_integer_index(interp, o, *num)) return JsValue::undefined();
          return detail::read_typed_element(interp, o, static_cast<uint64_t>(*num));
        }
      }
      if (key.is_string()) {
        if (const JsString* w = detail::wrapped_string(interp.heap, o); w && !w->is_ascii())
          if (auto idx = parse_string_index(key.view()); idx && *idx < w->length())
            JS_CHECK(charge_text_work(interp, *idx * w->byte_size() / w->length()));
        prop = detail::string_wrapper_property(interp.heap, o, key.view());
      }
    }
    if (!prop) {
      prop = key.is_symbol() ? get_own_symbol_property(interp.heap, o, key.sym())
                             : get_own_str_property(interp.heap, o, key.view());
    }
    if (prop) {
      JS_CHECK(detail::charge_chain_links(interp, n));
      if (prop->is_data()) {
        // A mapped arguments index reads the parameter it aliases.
        if (const std::string* name = detail::mapped_parameter(interp.heap, o, key))
          if (auto v = detail::read_mapped_argument(interp, o, *name)) return std::move(*v);
        return std::move(prop->value);
      }
      if (!prop->getter().is_function()) return JsValue::undefined();
      return call_value(interp, prop->getter().as_function(), receiver, {});
    }
    cur = rec.prototype;
  }
  JS_CHECK(detail::charge_chain_links(interp, n));
  if (cur) return detail::chain_too_long();
  return JsValue::undefined();
}

Completion get_value(Interp& interp, const JsValue& base, const PropertyKey& key) {
  switch (base.tag()) {
    case ValueTag::Undefined: case ValueTag::Null: case ValueTag::Empty: {
      std::string what = base.is_null() ? "null" : "undefined";
      if (key.is_symbol()) return type_error("Cannot read properties of " + what + " (reading a Symbol key)");
      return type_error("Cannot read properties of " + what + " (reading '" + key.text().str() + "')");
    }
    case ValueTag::Str:
      if (key.is_string()) {
        const JsString& s = base.as_string();
        if (key.view() == "length") return JsValue::number(static_cast<double>(s.length()));
        if (auto idx = parse_string_index(key.view())) {
          if (*idx >= s.length()) return JsValue::undefined();
          // The first positional read of non-ASCII text indexes it whole.
          JS_CHECK(charge_steps(interp, s.positions_pending() / kStringBytesPerStep));
          return JsValue::string(s.code_point_string(*idx));
        }
        // String.prototype wraps the empty string, so a key that is neither
        // "length" nor an index is answered by its table alone, the first
        // link of the walk; a key it lacks takes the whole walk.
        std::optional<ObjId> proto = interp.intrinsics[Intrinsic::StringPrototype];
        if (proto && !interp.heap.at(*proto).array) {
          if (const Property* own = own_str_entry(interp.heap, *proto, key.view())) {
            return own_entry_value(interp, *own, base);
          }
        }
      }
      [[fallthrough]];
    case ValueTag::Bool: case ValueTag::Number: case ValueTag::Symbol: case ValueTag::BigInt: {
      auto proto = primitive_prototype(interp, base);
      if (!proto) return JsValue::undefined();
      return get_walk(interp, *proto, key, base);
    }
    case ValueTag::Function: case ValueTag::Object: {
      // A proxy answers through its own [[Get]] at the walk's first link.
      ObjId id = base.is_object() ? base.as_object() : *object_of(interp, base);
      return get_walk(interp, id, key, base);
    }
  }
  return JsValue::undefined();
}

}  // namespace

Completion get_v(Interp& interp, const JsValue& base, std::string_view key) {
  JS_CHECK(charge_step(interp));
  JS_CHECK(charge_text_work(interp, key.size()));
  return get_value(interp, base, PropertyKey::borrowed(key));
}

Completion get_v_symbol(Interp& interp, const JsValue& base, SymbolId sym) {
  return get_value(interp, base, PropertyKey::symbol(sym));
}

Result<std::optional<JsValue>> typed_array_get_by_number(Interp& interp, const JsValue& base, double key) {
  if (!base.is_object() || !detail::is_typed_array(interp.heap, base.as_object())) return std::optional<JsValue>();
  JS_CHECK(charge_step(interp));
  if (key == 0) key = 0;  // -0 names index 0
  ObjId o = base.as_object();
  if (!is_valid_integer_index(interp, o, key)) return std::optional<JsValue>(JsValue::undefined());
  return std::optional<JsValue>(detail::read_typed_element(interp, o, static_cast<uint64_t>(key)));
}

Result<std::optional<JsValue>> element_get_by_number(Interp& interp, const JsValue& base, double key) {
  if (base.is_object()) {
    if (const ArrayStore* a = plain_elements(interp.heap, base.as_object())) {
      const JsValue* slot = present_slot(*a, key);
      if (!slot) return std::optional<JsValue>();
      // An own data element: the Get finds it before any object on the chain.
      JsValue element = *slot;
      JS_CHECK(charge_step(interp));
      return std::optional<JsValue>(std::move(element));
    }
    return typed_array_get_by_number(interp, base, key);
  }
  if (base.is_string()) {
    const JsString& s = base.as_string();
    if (!(key >= 0 && key < static_cast<double>(s.length()))) return std::optional<JsValue>();
    uint64_t i = static_cast<uint64_t>(key);
    if (static_cast<double>(i) != key) return std::optional<JsValue>();
    JS_CHECK(charge_step(interp));
    JS_CHECK(charge_steps(interp, s.positions_pending() / kStringBytesPerStep));
    return std::optional<JsValue>(JsValue::string(s.code_point_string(i)));
  }
  return std::optional<JsValue>();
}

Result<bool> typed_array_set_by_number(Interp& interp, const JsValue& base, double key, const JsValue& value) {
  if (!base.is_object() || !detail::is_typed_array(interp.heap, base.as_object())) return false;
  JS_CHECK(charge_step(interp));
  if (key == 0) key = 0;
  ObjId o = base.as_object();
  JsValue converted = JS_TRY(detail::convert_for_typed_array(interp, o, value));
  detail::write_typed_element(interp, o, key, converted);
  return true;
}

Completion get_by_key(Interp& interp, const JsValue& base, const PropertyKey& key) {
  // An object with no internal slots is no proxy.
  if (base.is_object() && key.is_string() && !interp.heap.at(base.as_object()).data) {
    JS_CHECK(charge_step(interp));
    JS_CHECK(charge_text_work(interp, key.view().size()));
    return get_walk(interp, base.as_object(), key, base);
  }
  if (auto p = as_proxy(interp, base)) return guarded_proxy_get(interp, *p, key, base);
  if (key.is_symbol()) return get_v_symbol(interp, base, key.sym());
  JS_CHECK(charge_step(interp));
  JS_CHECK(charge_text_work(interp, key.view().size()));
  return get_value(interp, base, key);
}

Completion ordinary_get(Interp& interp, ObjId id, std::string_view key, JsValue receiver) {
  return get_walk(interp, id, PropertyKey::borrowed(key), receiver);
}

Completion ordinary_get_symbol(Interp& interp, ObjId id, SymbolId sym, JsValue receiver) {
  return get_walk(interp, id, PropertyKey::symbol(sym), receiver);
}

Completion object_get(Interp& interp, ObjId id, const PropertyKey& key, JsValue receiver) {
  if (is_proxy(interp, id)) return guarded_proxy_get(interp, id, key, std::move(receiver));
  return get_walk(interp, id, key, receiver);
}

Completion get_with_depth_guard(Interp& interp, ObjId proxy, const PropertyKey& key, JsValue receiver) {
  return guarded_proxy_get(interp, proxy, key, std::move(receiver));
}

Completion proxy_get(Interp& interp, ObjId proxy, const PropertyKey& key, JsValue receiver) {
  auto slots = proxy_slots(interp.heap, proxy);
  if (!slots) return type_error("Cannot perform 'get' on a proxy that has been revoked");
  auto trap = JS_TRY(get_proxy_trap(interp, slots->handler, "get"));
  ObjId target = *object_of(interp, slots->target);
  if (!trap) return object_get(interp, target, key, std::move(receiver));
  JsValue args[] = {slots->target, key.to_value(), std::move(receiver)};
  JsValue result = JS_TRY(call_value(interp, *trap, slots->handler, args));
  auto target_desc = JS_TRY(object_get_own_property(interp, target, key));
  if (target_desc && !target_desc->configurable) {
    if (target_desc->is_data() && !target_desc->writable && !same_value(result, target_desc->value))
      return type_error(
          "'get' on proxy: a non-configurable, non-writable data property must be reported with its actual value");
    if (target_desc->is_accessor() && !target_desc->getter().is_function() && !result.is_undefined())
      return type_error(
          "'get' on proxy: a non-configurable accessor property with no getter must be reported as undefined");
  }
  return result;
}

Result<std::optional<FunctionId>> get_iterator_method(Interp& interp, const JsValue& v, std::string_view name) {
  JsValue m = JS_TRY(get_v(interp, v, name));
  if (m.is_nullish()) return std::optional<FunctionId>();
  if (m.is_function()) return std::optional<FunctionId>(m.as_function());
  return type_error("iterator." + std::string(name) + " is not a function");
}

}  // namespace js
