// Proxy objects: creation, trap lookup and the traps of [[GetOwnProperty]],
// [[DefineOwnProperty]], [[OwnPropertyKeys]], the prototype and
// extensibility methods and the integrity levels. Invariants are checked
// against the target's own internal methods, so a target that is itself a
// proxy takes part with its traps.
#include <cmath>
#include <unordered_set>

#include "js/value_convert.hpp"
#include "runtime/object_internal.hpp"

namespace js {

namespace {

// Produces a descriptor with no unspecified field, so that validation compares each attribute.
// Absent accessor halves become undefined, since the empty marker would read as not specified and
// skip the comparison.
PropertyDescriptor complete_descriptor(const Property& p) {
  PropertyDescriptor d;
  d.enumerable = p.enumerable;
  d.configurable = p.configurable;
  if (p.is_data()) {
    d.value = p.value;
    d.writable = p.writable;
  } else {
    d.get = p.getter().is_empty() ? JsValue::undefined() : p.getter();
    d.set = p.setter.is_empty() ? JsValue::undefined() : p.setter;
  }
  return d;
}

// Returns a bare unexpected, which converts to the differing Result types of the methods below.
std::unexpected<EngineError> revoked(std::string_view trap) {
  return type_error("Cannot perform '" + std::string(trap) + "' on a proxy that has been revoked");
}

}  // namespace

// Returns the value script will see together with the id of the proxy object. For a callable
// target these differ: the value is a function whose CallableProxy record points to the proxy p
// and to an object f of its own. Otherwise both name p.
Result<std::pair<JsValue, ObjId>> proxy_create(Interp& interp, JsValue target, JsValue handler) {
  if (!target.is_object_like()) return type_error("Cannot create proxy with a non-object as target");
  if (!handler.is_object_like()) return type_error("Cannot create proxy with a non-object as handler");
  // Has to be read before target is moved into the allocation.
  bool callable = target.is_function();
  ObjId p = alloc_proxy_object(interp.heap, std::move(target), std::move(handler));
  if (callable) {
    ObjId f = alloc_object(interp.heap, interp.intrinsics[Intrinsic::FunctionPrototype]);
    FunctionId id = add_function(interp, fn::CallableProxy{p, f});
    return std::pair{JsValue::function(id), p};
  }
  return std::pair{JsValue::object(p), p};
}

// An undefined or null trap gives an empty optional, which tells the caller to fall back on the
// target. The lookup is an ordinary property read on the handler, so it can run script and fail.
Result<std::optional<FunctionId>> get_proxy_trap(Interp& interp, const JsValue& handler, std::string_view name) {
  JsValue trap = JS_TRY(get_v(interp, handler, name));
  if (trap.is_nullish()) return std::optional<FunctionId>();
  if (trap.is_function()) return std::optional<FunctionId>(trap.as_function());
  return type_error("proxy handler." + std::string(name) + " is not a function");
}

// Asks the trap, then checks its answer against the target's real property. It opens no
// DepthGuard, so the loops further down open one around each call.
Result<std::optional<Property>> get_own_property(Interp& interp, ObjId proxy, const PropertyKey& key) {
  auto slots = proxy_slots(interp.heap, proxy);
  if (!slots) return revoked("getOwnPropertyDescriptor");
  auto trap = JS_TRY(get_proxy_trap(interp, slots->handler, "getOwnPropertyDescriptor"));
  // Dereferencing relies on proxy_create having admitted only object-like targets.
  ObjId target = *object_of(interp, slots->target);
  if (!trap) return object_get_own_property(interp, target, key);
  JsValue args[] = {slots->target, key.to_value()};
  JsValue result = JS_TRY(call_value(interp, *trap, slots->handler, args));
  if (!result.is_object_like() && !result.is_undefined())
    return type_error("'getOwnPropertyDescriptor' on proxy: trap must return an object or undefined");
  // The target is read after the trap has run, so the checks see changes the trap made.
  auto target_desc = JS_TRY(object_get_own_property(interp, target, key));
  if (result.is_undefined()) {
    if (!target_desc) return std::optional<Property>();
    if (!target_desc->configurable)
      return type_error("'getOwnPropertyDescriptor' on proxy: a non-configurable property cannot be reported as non-existent");
    // A configurable property may be hidden, but only while the target is extensible.
    bool extensible = JS_TRY(object_is_extensible(interp, target));
    if (!extensible)
      return type_error(
          "'getOwnPropertyDescriptor' on proxy: an existing property of a non-extensible target cannot be reported as non-existent");
    return std::optional<Property>();
  }
  bool extensible = JS_TRY(object_is_extensible(interp, target));
  PropertyDescriptor reported = JS_TRY(to_property_descriptor(interp, result));
  // Fills unspecified fields with defaults. A trap answer of {value: 1} becomes non-writable,
  // non-enumerable and non-configurable, so it fails below when the target's property is
  // configurable.
  Property completed = apply_descriptor(std::nullopt, reported);
  if (!target_desc && !extensible)
    return type_error("'getOwnPropertyDescriptor' on proxy: cannot report a new property on a non-extensible target");
  // Used as a yes-or-no test; the merged property is dropped and completed is what gets returned.
  if (!validate_and_apply_descriptor(target_desc, extensible, complete_descriptor(completed)))
    return type_error("'getOwnPropertyDescriptor' on proxy: the reported descriptor is incompatible with the target property");
  if (!completed.configurable) {
    if (!target_desc || target_desc->configurable)
      return type_error(
          "'getOwnPropertyDescriptor' on proxy: cannot report a non-configurable descriptor for a configurable or absent target property");
    // The validation above lets writable go from 1 to 0, so this mismatch needs its own check.
    // target_desc is known to be present here because the preceding test returned otherwise.
    if (completed.is_data() && !completed.writable && target_desc->is_data() && target_desc->writable)
      return type_error(
          "'getOwnPropertyDescriptor' on proxy: cannot report a non-configurable, non-writable descriptor for a writable target property");
  }
  return std::optional<Property>(std::move(completed));
}

// With a trap, the trap does the defining and this method verifies the outcome. False means the
// trap declined, and it is left to the caller whether that is an error; set_integrity_level makes
// it one.
Result<bool> define_own_property(Interp& interp, ObjId proxy, const PropertyKey& key, const PropertyDescriptor& desc) {
  // Taken before anything else because a target that is itself a proxy can lead back here, nesting
  // one level per proxy in the chain.
  DepthGuard guard(interp);
  JS_CHECK(guard.enter());
  auto slots = proxy_slots(interp.heap, proxy);
  if (!slots) return revoked("defineProperty");
  auto trap = JS_TRY(get_proxy_trap(interp, slots->handler, "defineProperty"));
  ObjId target = *object_of(interp, slots->target);
  if (!trap) return object_define_own_property(interp, target, key, desc);
  JsValue desc_obj = JS_TRY(from_partial_descriptor(interp, desc));
  JsValue args[] = {slots->target, key.to_value(), std::move(desc_obj)};
  JsValue verdict = JS_TRY(call_value(interp, *trap, slots->handler, args));
  if (!to_boolean(verdict)) return false;
  auto target_desc = JS_TRY(object_get_own_property(interp, target, key));
  bool extensible = JS_TRY(object_is_extensible(interp, target));
  // True only for an explicit 0; an unspecified 2 makes no claim about configurability.
  bool setting_config_false = desc.configurable == 0;
  if (!target_desc) {
    if (!extensible) return type_error("'defineProperty' on proxy: cannot add a property to a non-extensible target");
    if (setting_config_false)
      return type_error("'defineProperty' on proxy: cannot define a non-configurable property the target lacks");
    return true;
  }
  if (!validate_and_apply_descriptor(target_desc, extensible, desc))
    return type_error("'defineProperty' on proxy: the descriptor is incompatible with the target property");
  // Validation accepts any descriptor for a configurable property, so without this check a trap
  // could report success for configurable: false while the target stayed configurable.
  if (setting_config_false && target_desc->configurable)
    return type_error("'defineProperty' on proxy: cannot make a configurable target property non-configurable");
  // Needed for the same reason as its counterpart in get_own_property: a writable change from 1 to
  // 0 passes validation even though the target is still writable.
  if (target_desc->is_data() && !target_desc->configurable && target_desc->writable && desc.writable == 0)
    return type_error("'defineProperty' on proxy: cannot make a writable non-configurable target property non-writable");
  return true;
}

// Reads the trap's list, rejects duplicates, then compares it with the target's own keys. The
// result keeps the trap's order.
Result<std::vector<PropertyKey>> own_property_keys(Interp& interp, ObjId proxy) {
  auto slots = proxy_slots(interp.heap, proxy);
  if (!slots) return revoked("ownKeys");
  auto trap = JS_TRY(get_proxy_trap(interp, slots->handler, "ownKeys"));
  ObjId target = *object_of(interp, slots->target);
  if (!trap) return object_own_keys(interp, target);
  JsValue args[] = {slots->target};
  JsValue list = JS_TRY(call_value(interp, *trap, slots->handler, args));
  if (!list.is_object_like()) return type_error("proxy 'ownKeys' trap did not return an object");
  JsValue len_value = JS_TRY(get_v(interp, list, "length"));
  double len = JS_TRY(to_number(interp, len_value));
  uint64_t count = 0;
  // NaN, zero and negative lengths give 0, and 2.7 gives 2. The cap of 2^53 - 1 keeps infinity and
  // huge values out of the integer cast, which would otherwise be undefined.
  if (len > 0) count = len >= 9007199254740991.0 ? 9007199254740991ull : static_cast<uint64_t>(std::floor(len));
  std::vector<PropertyKey> keys;
  KeyTextHash hash = random_key_hash();
  std::unordered_set<std::string_view, KeyTextHash> strings(16, hash);
  std::unordered_set<SymbolId> symbols;
  for (uint64_t i = 0; i < count; ++i) {
    // The length comes from script and can be enormous, so each element is charged and the
    // charge's error can end the loop.
    JS_CHECK(charge_step(interp));
    JsValue k = JS_TRY(get_v(interp, list, std::to_string(i)));
    if (k.is_string()) keys.emplace_back(k.as_string());
    else if (k.is_symbol()) keys.push_back(PropertyKey::symbol(k.as_symbol()));
    else return type_error("proxy 'ownKeys' trap returned a key that is neither a String nor a Symbol");
  }
  // A separate pass, because the set holds views of the key texts. Filling it while keys was still
  // growing could leave views dangling after a reallocation.
  for (const PropertyKey& k : keys) {
    bool fresh = k.is_symbol() ? symbols.insert(k.sym()).second : strings.insert(k.view()).second;
    if (!fresh) return type_error("'ownKeys' on proxy: trap returned duplicate keys");
  }
  bool extensible = JS_TRY(object_is_extensible(interp, target));
  std::vector<PropertyKey> target_keys = JS_TRY(object_own_keys(interp, target));
  std::vector<PropertyKey> fixed, configurable;
  // Splits the target's keys into those that must be reported and those that may be hidden while
  // the target is extensible. A key without a descriptor by now counts as configurable.
  for (PropertyKey& k : target_keys) {
    auto d = JS_TRY(object_get_own_property(interp, target, k));
    (d && !d->configurable ? fixed : configurable).push_back(std::move(k));
  }
  // An extensible target with no non-configurable keys puts no further limit on a duplicate-free
  // list.
  if (extensible && fixed.empty()) return keys;
  // Counts reported keys not yet matched to a target key. Say the trap lists a, b and c, and a
  // non-extensible target has a and b: two takes lower 3 to 1, and the leftover c is an error.
  size_t unchecked = keys.size();
  auto take = [&](const PropertyKey& k) {
    size_t n = k.is_symbol() ? symbols.erase(k.sym()) : strings.erase(k.view());
    unchecked -= n;
    return n == 1;
  };
  const char* omitted =
      "'ownKeys' on proxy: a non-configurable own key (or, on a non-extensible target, an own key) was omitted";
  for (const PropertyKey& k : fixed)
    if (!take(k)) return type_error(omitted);
  // An extensible target may have configurable keys left out and extra keys reported, so the two
  // remaining checks apply to non-extensible ones.
  if (extensible) return keys;
  for (const PropertyKey& k : configurable)
    if (!take(k)) return type_error(omitted);
  if (unchecked != 0)
    return type_error("'ownKeys' on proxy: a non-extensible target's ownKeys reported a key the target does not have");
  return keys;
}

// Takes the key list first and then asks for each string key's descriptor, so the handler may see
// one lookup per key. A key whose property is reported absent by then is skipped.
Result<std::vector<JsString>> enumerable_own_keys(Interp& interp, ObjId proxy) {
  std::vector<PropertyKey> keys;
  {
    // The guard ends with this block, so the listing and the later lookups take their depth level
    // in turn and do not stack.
    DepthGuard guard(interp);
    JS_CHECK(guard.enter());
    keys = JS_TRY(own_property_keys(interp, proxy));
  }
  std::vector<JsString> out;
  for (const PropertyKey& k : keys) {
    if (k.is_symbol()) continue;
    DepthGuard guard(interp);
    JS_CHECK(guard.enter());
    auto d = JS_TRY(get_own_property(interp, proxy, k));
    if (d && d->enumerable) out.push_back(k.text());
  }
  return out;
}

// An extensible target lets the trap report any object or null. For a non-extensible one the
// answer must be the same value as the actual prototype.
Completion proxy_get_prototype_of(Interp& interp, ObjId proxy) {
  auto slots = proxy_slots(interp.heap, proxy);
  if (!slots) return revoked("getPrototypeOf");
  auto trap = JS_TRY(get_proxy_trap(interp, slots->handler, "getPrototypeOf"));
  if (!trap) return get_prototype_of(interp, slots->target);
  JsValue args[] = {slots->target};
  JsValue result = JS_TRY(call_value(interp, *trap, slots->handler, args));
  if (!result.is_object_like() && !result.is_null())
    return type_error("'getPrototypeOf' on proxy: trap must return an object or null");
  bool extensible = JS_TRY(value_is_extensible(interp, slots->target));
  if (extensible) return result;
  JsValue actual = JS_TRY(get_prototype_of(interp, slots->target));
  if (!same_value(result, actual))
    return type_error("'getPrototypeOf' on proxy: a non-extensible target's prototype cannot be reported as different");
  return result;
}

// Gives false when the trap declines. With a trap present, proto is copied into the arguments and
// stays usable for the comparison at the end; it is moved only on the path that returns at once.
Result<bool> set_prototype_of(Interp& interp, ObjId proxy, JsValue proto) {
  DepthGuard guard(interp);
  JS_CHECK(guard.enter());
  auto slots = proxy_slots(interp.heap, proxy);
  if (!slots) return revoked("setPrototypeOf");
  auto trap = JS_TRY(get_proxy_trap(interp, slots->handler, "setPrototypeOf"));
  ObjId target = *object_of(interp, slots->target);
  if (!trap) return object_set_prototype_of(interp, target, std::move(proto));
  JsValue args[] = {slots->target, proto};
  JsValue verdict = JS_TRY(call_value(interp, *trap, slots->handler, args));
  if (!to_boolean(verdict)) return false;
  bool extensible = JS_TRY(object_is_extensible(interp, target));
  // An extensible target's prototype is not compared, so a trap may report success without having
  // changed it.
  if (extensible) return true;
  JsValue actual = JS_TRY(get_prototype_of(interp, slots->target));
  if (!same_value(proto, actual))
    return type_error("'setPrototypeOf' on proxy: a non-extensible target's prototype cannot be changed");
  return true;
}

// The trap has no freedom in its answer: it must equal the target's state as read after the call,
// or a TypeError results.
Result<bool> is_extensible(Interp& interp, ObjId proxy) {
  DepthGuard guard(interp);
  JS_CHECK(guard.enter());
  auto slots = proxy_slots(interp.heap, proxy);
  if (!slots) return revoked("isExtensible");
  auto trap = JS_TRY(get_proxy_trap(interp, slots->handler, "isExtensible"));
  ObjId target = *object_of(interp, slots->target);
  if (!trap) return object_is_extensible(interp, target);
  JsValue args[] = {slots->target};
  bool answer = to_boolean(JS_TRY(call_value(interp, *trap, slots->handler, args)));
  bool actual = JS_TRY(object_is_extensible(interp, target));
  if (answer != actual) return type_error("'isExtensible' on proxy: trap result must match the target's extensibility");
  return answer;
}

// The check is one-sided. A false answer is passed on without looking at the target, while a true
// one requires that the target is no longer extensible.
Result<bool> prevent_extensions(Interp& interp, ObjId proxy) {
  DepthGuard guard(interp);
  JS_CHECK(guard.enter());
  auto slots = proxy_slots(interp.heap, proxy);
  if (!slots) return revoked("preventExtensions");
  auto trap = JS_TRY(get_proxy_trap(interp, slots->handler, "preventExtensions"));
  ObjId target = *object_of(interp, slots->target);
  if (!trap) return object_prevent_extensions(interp, target);
  JsValue args[] = {slots->target};
  bool answer = to_boolean(JS_TRY(call_value(interp, *trap, slots->handler, args)));
  if (!answer) return false;
  bool still = JS_TRY(object_is_extensible(interp, target));
  if (still) return type_error("'preventExtensions' on proxy: cannot report success while the target is still extensible");
  return true;
}

// Level 1 makes data properties non-writable as well as non-configurable; other levels do just the
// latter. Extensions are stopped before the keys are listed, so that no key can be added after the
// listing. A failure partway leaves the keys already handled locked.
Result<void> set_integrity_level(Interp& interp, ObjId proxy, uint8_t level) {
  bool ok = JS_TRY(prevent_extensions(interp, proxy));
  if (!ok) return type_error("Object.freeze/seal: could not prevent extensions on the proxy");
  std::vector<PropertyKey> keys;
  {
    DepthGuard guard(interp);
    JS_CHECK(guard.enter());
    keys = JS_TRY(own_property_keys(interp, proxy));
  }
  for (const PropertyKey& k : keys) {
    PropertyDescriptor d;
    // The other fields stay unspecified, so value, enumerability and accessor functions are left
    // as they are.
    d.configurable = 0;
    if (level == 1) {
      std::optional<Property> current;
      {
        DepthGuard guard(interp);
        JS_CHECK(guard.enter());
        current = JS_TRY(get_own_property(interp, proxy, k));
      }
      // The property may have gone since the listing, and defining it now would be an attempt to
      // create it.
      if (!current) continue;
      // Setting writable on an accessor would turn the request into a data descriptor, which
      // conflicts with the property's kind.
      if (current->is_data()) d.writable = 0;
    }
    // Called outside the inner guard's block because define_own_property takes a level of its own.
    bool locked = JS_TRY(define_own_property(interp, proxy, k, d));
    if (!locked) return type_error("Object.freeze/seal: a property could not be locked on the proxy");
  }
  return {};
}

// An extensible proxy fails at once, without its keys being read. After that the first property
// that is still configurable, or at level 1 a still writable data property, decides the answer; an
// empty key list gives true.
Result<bool> test_integrity_level(Interp& interp, ObjId proxy, uint8_t level) {
  bool extensible = JS_TRY(is_extensible(interp, proxy));
  if (extensible) return false;
  std::vector<PropertyKey> keys;
  {
    DepthGuard guard(interp);
    JS_CHECK(guard.enter());
    keys = JS_TRY(own_property_keys(interp, proxy));
  }
  for (const PropertyKey& k : keys) {
    DepthGuard guard(interp);
    JS_CHECK(guard.enter());
    auto d = JS_TRY(get_own_property(interp, proxy, k));
    // A listed key that now has no property has nothing left to lock, so it does not count against
    // the result.
    if (!d) continue;
    if (d->configurable) return false;
    if (level == 1 && d->is_data() && d->writable) return false;
  }
  return true;
}

}  // namespace js
