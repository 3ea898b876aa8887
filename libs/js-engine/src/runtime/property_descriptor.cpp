// Property descriptors: ToPropertyDescriptor, FromPropertyDescriptor and
// ValidateAndApplyPropertyDescriptor.
#include "js/value_convert.hpp"
#include "runtime/object_internal.hpp"

namespace js {

namespace {

// Turns the empty marker, which stands for an absent field or accessor half, into a real undefined
// that script can see. The result refers either to v itself or to the shared static, so it must
// not be kept after a temporary v has gone.
const JsValue& or_undefined(const JsValue& v) {
  static const JsValue undef;
  return v.is_empty() ? undef : v;
}

// An accessor part as stored: undefined becomes the absent marker.
JsValue stored_accessor(const JsValue& v) { return v.is_undefined() ? JsValue::empty() : v; }

// Charges the interpreter's budget before the write, so a refused charge leaves the object as it
// was. The charge reads v, which is why v is moved only afterwards. A heap failure is turned into
// a completion the caller can pass on.
Result<void> put(Interp& interp, ObjId id, std::string_view key, JsValue v) {
  if (key == "length") JS_CHECK(detail::charge_length_change(interp, id, heap_number_of(v)));
  else JS_CHECK(detail::charge_index_growth(interp, id, key));
  auto r = set_own_str_value(interp.heap, id, key, std::move(v));
  if (!r) return heap_error_completion(r.error());
  return {};
}

}  // namespace

// Functions are a separate kind of value from plain objects, so their backing object has to be
// looked up. Primitives end in a TypeError.
Result<ObjId> require_descriptor_object(Interp& interp, const JsValue& v) {
  if (v.is_object()) return v.as_object();
  if (v.is_function()) return *object_of(interp, v);
  return type_error("Property description must be an object");
}

// Reads the six fields one after another. Each read can run script through a getter or a proxy
// trap, so the order is observable and must stay as it is. The first failure ends the conversion.
Result<PropertyDescriptor> to_property_descriptor(Interp& interp, const JsValue& d) {
  if (!d.is_object_like()) return type_error("Property description must be an object");
  PropertyDescriptor desc;
  auto field = [&](std::string_view name) -> Result<std::optional<JsValue>> {
    // Asking for presence first keeps an absent field apart from one that is present and
    // undefined: {value: undefined} sets desc.value, while {} leaves it empty.
    bool has = JS_TRY(has_property(interp, d, name));
    if (!has) return std::optional<JsValue>();
    JsValue v = JS_TRY(get_v(interp, d, name));
    return std::optional<JsValue>(std::move(v));
  };
  if (auto v = JS_TRY(field("enumerable"))) desc.enumerable = to_boolean(*v);
  if (auto v = JS_TRY(field("configurable"))) desc.configurable = to_boolean(*v);
  if (auto v = JS_TRY(field("value"))) desc.value = std::move(*v);
  if (auto v = JS_TRY(field("writable"))) desc.writable = to_boolean(*v);
  if (auto v = JS_TRY(field("get"))) {
    // An explicit undefined is accepted and stored as such. It still counts as present, so
    // apply_descriptor will clear that accessor half instead of keeping the old one.
    if (!v->is_undefined() && !v->is_function()) return type_error("getter must be a function or undefined");
    desc.get = std::move(*v);
  }
  if (auto v = JS_TRY(field("set"))) {
    if (!v->is_undefined() && !v->is_function()) return type_error("setter must be a function or undefined");
    desc.set = std::move(*v);
  }
  // The flags have three states: 0, 1 and 2 for not specified. {get: f, writable: false} has
  // writable 0, not 2, and is rejected here, after all six fields have been read.
  if (desc.is_accessor() && (desc.value.is_present() || desc.writable != 2))
    return type_error("property descriptor cannot specify both an accessor and a value or writable attribute");
  return desc;
}

Completion from_property_descriptor(Interp& interp, const Property& prop) {
  ObjId id = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
  if (prop.is_data()) {
    JS_CHECK(put(interp, id, "value", prop.value));
    JS_CHECK(put(interp, id, "writable", JsValue::boolean(prop.writable)));
  } else {
    JS_CHECK(put(interp, id, "get", or_undefined(prop.getter())));
    JS_CHECK(put(interp, id, "set", or_undefined(prop.setter)));
  }
  JS_CHECK(put(interp, id, "enumerable", JsValue::boolean(prop.enumerable)));
  JS_CHECK(put(interp, id, "configurable", JsValue::boolean(prop.configurable)));
  return JsValue::object(id);
}

// Copies just the fields that were specified, so a descriptor holding nothing but configurable 0
// becomes {configurable: false}. The proxy defineProperty trap relies on this to see the request
// without filled-in defaults.
Completion from_partial_descriptor(Interp& interp, const PropertyDescriptor& d) {
  ObjId id = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
  if (d.value.is_present()) JS_CHECK(put(interp, id, "value", d.value));
  if (d.writable != 2) JS_CHECK(put(interp, id, "writable", JsValue::boolean(d.writable)));
  if (d.get.is_present()) JS_CHECK(put(interp, id, "get", d.get));
  if (d.set.is_present()) JS_CHECK(put(interp, id, "set", d.set));
  if (d.enumerable != 2) JS_CHECK(put(interp, id, "enumerable", JsValue::boolean(d.enumerable)));
  if (d.configurable != 2) JS_CHECK(put(interp, id, "configurable", JsValue::boolean(d.configurable)));
  return JsValue::object(id);
}

// Merges without checking: a specified field wins, then the current property's, then the default
// of 0 or undefined. Applying {get: f} to an enumerable, configurable data property gives an
// accessor with getter f and no setter that is still enumerable and configurable.
Property apply_descriptor(const std::optional<Property>& current, const PropertyDescriptor& d) {
  // A generic descriptor, with neither data nor accessor fields, keeps the current kind. With no
  // current property it makes a data property.
  bool accessor = d.is_accessor() || (d.is_generic() && current && current->is_accessor());
  Property out;
  out.enumerable = d.enumerable != 2 ? d.enumerable : current ? current->enumerable : 0;
  out.configurable = d.configurable != 2 ? d.configurable : current ? current->configurable : 0;
  if (accessor) {
    out.kind = Property::Kind::Accessor;
    // An accessor keeps its getter in the value slot, so the old value may be carried over only if
    // the current property is an accessor too. Otherwise a data value would turn into a getter.
    out.value = current && current->is_accessor() ? current->value : JsValue::empty();
    out.setter = current && current->is_accessor() ? current->setter : JsValue::empty();
    if (d.get.is_present()) out.value = stored_accessor(d.get);
    if (d.set.is_present()) out.setter = stored_accessor(d.set);
  } else {
    out.kind = Property::Kind::Data;
    out.value = current && current->is_data() ? current->value : JsValue::undefined();
    out.writable = current && current->is_data() ? current->writable : 0;
    if (d.value.is_present()) out.value = d.value;
    if (d.writable != 2) out.writable = d.writable;
  }
  return out;
}

// Returns the merged property, or nullopt if the change is not allowed. It writes nothing itself,
// so a caller can also use it purely as a compatibility test. The extensible flag matters only
// when there is no current property.
std::optional<Property> validate_and_apply_descriptor(const std::optional<Property>& current, bool extensible,
                                                      const PropertyDescriptor& d) {
  if (!current) {
    if (!extensible) return std::nullopt;
    return apply_descriptor(current, d);
  }
  // A configurable property accepts any change, including a change of kind, so the checks below
  // apply to non-configurable ones.
  if (!current->configurable) {
    if (d.configurable == 1) return std::nullopt;
    if (d.enumerable != 2 && d.enumerable != current->enumerable) return std::nullopt;
    if (!d.is_generic() && d.is_accessor() != current->is_accessor()) return std::nullopt;
    if (current->is_accessor()) {
      // Both sides go through or_undefined because an absent half is stored as the empty marker,
      // while a descriptor may carry undefined. Without this, redefining an accessor with its own
      // values could be refused.
      if (d.get.is_present() && !same_value(or_undefined(d.get), or_undefined(current->getter()))) return std::nullopt;
      if (d.set.is_present() && !same_value(or_undefined(d.set), or_undefined(current->setter))) return std::nullopt;
    } else if (!current->writable) {
      // While writable is 1, a non-configurable data property may still change its value or drop
      // to writable 0. Once it is 0, only a no-op passes: for a stored 5, value 5 is accepted and
      // value 6 refused.
      if (d.writable == 1) return std::nullopt;
      if (d.value.is_present() && !same_value(d.value, current->value)) return std::nullopt;
    }
  }
  return apply_descriptor(current, d);
}

}  // namespace js
