// [[Set]] and CreateDataProperty.
#include "builtins/bigint/bigint.hpp"
#include "js/value_convert.hpp"
#include "runtime/object_internal.hpp"

namespace js {

namespace {

// A primitive receiver cannot get properties: ECMAScript's OrdinarySet
// answers false, which strict code reports.
constexpr SetOutcome kPrimitiveReceiver = static_cast<SetOutcome>(200);
// The write must land on a receiver other than the object the walk began
// at. It is carried out by the outermost caller, after every proxy frame of
// the walk has returned, so that a chain of forwarding proxies is not
// nested twice.
constexpr SetOutcome kDeferred = static_cast<SetOutcome>(201);

Result<SetOutcome> proxy_set_outcome(Interp& interp, ObjId proxy, const PropertyKey& key, JsValue& value,
                                     const JsValue& receiver);
Result<SetOutcome> set_walk(Interp& interp, ObjId start, const PropertyKey& key, JsValue& value, const JsValue& receiver);

Result<SetOutcome> guarded_proxy_set(Interp& interp, ObjId proxy, const PropertyKey& key, JsValue& value,
                                     const JsValue& receiver) {
  DepthGuard guard(interp);
  JS_CHECK(guard.enter());
  return proxy_set_outcome(interp, proxy, key, value, receiver);
}

Result<SetOutcome> object_set_inner(Interp& interp, ObjId id, const PropertyKey& key, JsValue& value,
                                    const JsValue& receiver) {
  if (is_proxy(interp, id)) return guarded_proxy_set(interp, id, key, value, receiver);
  return set_walk(interp, id, key, value, receiver);
}

constexpr uint64_t kNewInternedKeySteps = 12;

}  // namespace

Result<void> check_key_table_growth(Interp& interp, ObjId id, std::string_view key) {
  const ObjectRecord& rec = interp.heap.at(id);
  if (!rec.props || rec.array) return {};
  const auto& table = rec.props->string_props;
  // Small tables move within the slack the ceilings leave.
  if (uint64_t growth = table.growth_bytes(); growth > (uint64_t{1} << 20)) [[unlikely]] {
    auto known = interp.heap.interner.find(key);
    if (!known || !table.find(*known)) return check_storage_room(interp, growth);
  }
  return {};
}

bool plain_chain_lacks(const ObjectHeap& heap, ObjId id, KeyId key, uint32_t& links) {
  uint32_t n = 1;
  for (std::optional<ObjId> cur = heap.at(id).prototype; cur; cur = heap.at(*cur).prototype, ++n) {
    if (n >= kChainLimit) return false;
    const ObjectRecord& link = heap.at(*cur);
    if (link.data || link.array || link.table_waits) return false;
    if (link.props && link.props->string_props.contains(key)) return false;
  }
  links = n;
  return true;
}

namespace {

Result<SetOutcome> store_fast(Interp& interp, ObjId id, const PropertyKey& key, JsValue value) {
  if (key.is_symbol()) {
    set_own_symbol_value(interp.heap, id, key.sym(), std::move(value));
    return SetOutcome::Done;
  }
  if (key.view() == "length") JS_CHECK(detail::charge_length_change(interp, id, heap_number_of(value)));
  else JS_CHECK(detail::charge_index_growth(interp, id, key.view()));
  JS_CHECK(check_key_table_growth(interp, id, key.view()));
  auto own_keys = [&] {
    const ObjectRecord& rec = interp.heap.at(id);
    return rec.props && !rec.array ? rec.props->string_props.size() : 0;
  };
  size_t keys_before = own_keys(), interned_before = interp.heap.interner.size();
  auto r = set_own_str_value(interp.heap, id, key.view(), std::move(value));
  if (!r) return heap_error_completion(r.error());
  // A key new to the object costs more than an overwrite: its entry in the
  // key table and its share of the table's growth; a text no key had before
  // is copied into the interned keys besides.
  uint64_t extra = (own_keys() > keys_before ? detail::kNewKeySteps : 0) +
                   (interp.heap.interner.size() > interned_before ? kNewInternedKeySteps : 0);
  if (extra != 0) JS_CHECK(charge_steps(interp, extra));
  return SetOutcome::Done;
}

// The receiver part of OrdinarySetWithOwnDescriptor for a writable data
// property (or none) found on the chain. `own_on_start` says the property
// was found on the receiver itself, which is the object the walk began at.
Result<SetOutcome> write_to_receiver(Interp& interp, ObjId start, const PropertyKey& key, JsValue& value,
                                     const JsValue& receiver, bool own_on_start) {
  if (!receiver.is_object_like()) return kPrimitiveReceiver;
  ObjId r = *object_of(interp, receiver);
  if (r != start || is_proxy(interp, r)) return kDeferred;
  {
    const ObjectRecord& rec = interp.heap.at(r);
    bool array_length = rec.is_array() && key.is_string() && key.view() == "length";
    if (!array_length && !detail::wrapped_string(interp.heap, r)) {
      if (own_on_start) return store_fast(interp, r, key, std::move(value));
      // A new property: refused by a non-extensible object, and by an array
      // whose length is read-only for an index at or beyond the length.
      if (rec.non_extensible) return SetOutcome::NotExtensible;
      if (rec.is_array() && rec.length_read_only && key.is_string()) {
        if (auto idx = parse_array_index(key.view()); idx && *idx >= rec.array->elements.size())
          return SetOutcome::LengthReadOnly;
      }
      return store_fast(interp, r, key, std::move(value));
    }
  }
  return kDeferred;
}

// The receiver write of OrdinarySetWithOwnDescriptor through the receiver's
// own [[GetOwnProperty]] and [[DefineOwnProperty]].
Result<SetOutcome> write_receiver(Interp& interp, const PropertyKey& key, JsValue value, const JsValue& receiver) {
  if (!receiver.is_object_like()) return kPrimitiveReceiver;
  ObjId r = *object_of(interp, receiver);
  auto existing = JS_TRY(object_get_own_property(interp, r, key));
  if (existing) {
    if (existing->is_accessor() || !existing->writable) return SetOutcome::ReadOnly;
    PropertyDescriptor d;
    d.value = std::move(value);
    bool ok = JS_TRY(object_define_own_property(interp, r, key, d));
    return ok ? SetOutcome::Done : SetOutcome::ReadOnly;
  }
  bool ok = JS_TRY(object_define_own_property(interp, r, key, PropertyDescriptor::full_data(std::move(value), true, true, true)));
  return ok ? SetOutcome::Done : SetOutcome::NotExtensible;
}

// OrdinarySet from a non-proxy object along its prototype chain.
Result<SetOutcome> set_walk(Interp& interp, ObjId start, const PropertyKey& key, JsValue& value, const JsValue& receiver) {
  std::optional<ObjId> cur = start;
  uint32_t n = 0;
  for (; cur && n < kChainLimit; ++n) {
    ObjId o = *cur;
    std::optional<Property> own;
    if (interp.heap.at(o).data) {
      if (is_proxy_record(interp.heap, o)) {
        JS_CHECK(detail::charge_chain_links(interp, n));
        return guarded_proxy_set(interp, o, key, value, receiver);
      }
      if (key.is_string() && detail::is_typed_array(interp.heap, o)) {
        if (auto num = canonical_numeric_index(key.view())) {
          JS_CHECK(detail::charge_chain_links(interp, n));
          if (receiver.is_object() && receiver.as_object() == o) {
            JsValue converted = JS_TRY(detail::convert_for_typed_array(interp, o, value));
            detail::write_typed_element(interp, o, *num, converted);
            return SetOutcome::Done;
          }
          if (!is_valid_integer_index(interp, o, *num)) return SetOutcome::Done;
          own = Property::data(detail::read_typed_element(interp, o, static_cast<uint64_t>(*num)), true, true, true);
        }
      }
      if (!own && key.is_string()) own = detail::string_wrapper_property(interp.heap, o, key.view());
      // A mapped arguments index written on itself writes the parameter too.
      if (o == start && receiver.is_object() && receiver.as_object() == o)
        if (const std::string* name = detail::mapped_parameter(interp.heap, o, key)) {
          std::string param = *name;
          JS_CHECK(detail::write_mapped_argument(interp, o, param, value));
        }
    }
    // A string key of a record without elements is its table's entry,
    // looked at in place; the other kinds are answered as copies.
    const Property* found = own ? &*own : nullptr;
    if (!found) {
      if (key.is_string() && !interp.heap.at(o).array) {
        found = own_str_entry(interp.heap, o, key.view());
      } else {
        own = key.is_symbol() ? get_own_symbol_property(interp.heap, o, key.sym())
                              : get_own_str_property(interp.heap, o, key.view());
        found = own ? &*own : nullptr;
      }
    }
    if (found) {
      JS_CHECK(detail::charge_chain_links(interp, n));
      if (found->is_data()) {
        if (!found->writable) return SetOutcome::ReadOnly;
        return write_to_receiver(interp, start, key, value, receiver, o == start);
      }
      if (!found->setter.is_function()) return SetOutcome::ReadOnly;
      FunctionId setter = found->setter.as_function();
      JsValue arg[] = {std::move(value)};
      JS_CHECK(call_value(interp, setter, receiver, arg));
      return SetOutcome::Done;
    }
    cur = interp.heap.at(o).prototype;
  }
  JS_CHECK(detail::charge_chain_links(interp, n));
  if (cur) return detail::chain_too_long();
  return write_to_receiver(interp, start, key, value, receiver, false);
}

Result<SetOutcome> proxy_set_outcome(Interp& interp, ObjId proxy, const PropertyKey& key, JsValue& value,
                                     const JsValue& receiver) {
  auto slots = proxy_slots(interp.heap, proxy);
  if (!slots) return type_error("Cannot perform 'set' on a proxy that has been revoked");
  auto trap = JS_TRY(get_proxy_trap(interp, slots->handler, "set"));
  ObjId target = *object_of(interp, slots->target);
  if (!trap) return object_set_inner(interp, target, key, value, receiver);
  JsValue args[] = {slots->target, key.to_value(), value, receiver};
  JsValue verdict = JS_TRY(call_value(interp, *trap, slots->handler, args));
  if (!to_boolean(verdict)) return SetOutcome::TrapFalse;
  auto target_desc = JS_TRY(object_get_own_property(interp, target, key));
  if (target_desc && !target_desc->configurable) {
    if (target_desc->is_data() && !target_desc->writable && !same_value(value, target_desc->value))
      return type_error("'set' on proxy: trap returned truish for property with a different value");
    if (target_desc->is_accessor() && !target_desc->setter.is_function())
      return type_error("'set' on proxy: trap returned truish for property with no setter");
  }
  return SetOutcome::Done;
}

Result<SetOutcome> resolve(Interp& interp, Result<SetOutcome> r, const PropertyKey& key, JsValue& value,
                           const JsValue& receiver) {
  if (r && *r == kDeferred) return write_receiver(interp, key, std::move(value), receiver);
  return r;
}

// A key new to `id`, an extensible object with no internal slots and no
// elements, whose prototypes are such records too and lack the key: the
// walk would find nothing and the receiver write would add the key. Stores
// it, the chain's links charged as the walk charges them; false (nothing
// done) when the chain needs the walk.
Result<bool> add_on_plain_chain(Interp& interp, ObjId id, const PropertyKey& key, JsValue& value) {
  ObjectHeap& heap = interp.heap;
  uint32_t n = 1;
  // The key's id, found once: a link whose table is made and lacks it has
  // no entry for own_str_entry to find (or to make).
  std::optional<KeyId> known = heap.interner.find(key.view());
  for (std::optional<ObjId> cur = heap.at(id).prototype; cur; cur = heap.at(*cur).prototype, ++n) {
    if (n >= kChainLimit) return false;
    const ObjectRecord& link = heap.at(*cur);
    if (link.data || link.array) return false;
    bool may_hold = link.table_waits || (known && link.props && link.props->string_props.contains(*known));
    if (may_hold && own_str_entry(heap, *cur, key.view())) return false;
  }
  if (known && !heap.at(id).table_waits) {
    JS_CHECK(detail::add_key_on_plain_chain(interp, id, *known, key.view(), std::move(value), n));
    return true;
  }
  JS_CHECK(detail::charge_chain_links(interp, n));
  JS_CHECK(store_fast(interp, id, key, std::move(value)));
  return true;
}

Result<SetOutcome> set_value(Interp& interp, const JsValue& base, const PropertyKey& key, JsValue value) {
  // An object with no internal slots and no elements: an own writable data
  // property is where the walk would stop and store; a key no record of a
  // plain chain has is added.
  if (base.is_object() && key.is_string()) {
    ObjId id = base.as_object();
    const ObjectRecord& rec = interp.heap.at(id);
    if (!rec.data && !rec.array) {
      Property* p = own_str_entry(interp.heap, id, key.view());
      if (p && p->is_data() && p->writable) {
        p->value = std::move(value);
        p->setter = JsValue::undefined();
        return SetOutcome::Done;
      }
      if (!p && !rec.non_extensible && JS_TRY(add_on_plain_chain(interp, id, key, value))) return SetOutcome::Done;
    }
  }
  return resolve(interp, [&]() -> Result<SetOutcome> {
  switch (base.tag()) {
    case ValueTag::Undefined: case ValueTag::Null: case ValueTag::Empty: {
      std::string what = base.is_null() ? "null" : "undefined";
      if (key.is_symbol()) return type_error("Cannot set properties of " + what + " (setting a Symbol key)");
      return type_error("Cannot set properties of " + what + " (setting '" + key.text().str() + "')");
    }
    case ValueTag::Function: case ValueTag::Object: {
      return object_set_inner(interp, *object_of(interp, base), key, value, base);
    }
    default: {
      // A primitive base: its prototype's setters still run with the
      // primitive as `this`; nothing can be created on it.
      if (base.is_string() && key.is_string()) {
        const JsString& s = base.as_string();
        if (key.view() == "length") return SetOutcome::ReadOnly;
        if (auto idx = parse_string_index(key.view()); idx && *idx < s.length()) return SetOutcome::ReadOnly;
      }
      std::optional<ObjId> proto;
      switch (base.tag()) {
        case ValueTag::Bool: proto = interp.intrinsics[Intrinsic::BooleanPrototype]; break;
        case ValueTag::Number: proto = interp.intrinsics[Intrinsic::NumberPrototype]; break;
        case ValueTag::Str: proto = interp.intrinsics[Intrinsic::StringPrototype]; break;
        case ValueTag::Symbol: proto = interp.intrinsics[Intrinsic::SymbolPrototype]; break;
        default: proto = interp.intrinsics[Intrinsic::BigIntPrototype]; break;
      }
      if (!proto) return kPrimitiveReceiver;
      return set_walk(interp, *proto, key, value, base);
    }
  }
  }(), key, value, base);
}

Result<void> report(Interp& interp, SetOutcome outcome, const JsValue& base, const PropertyKey& key) {
  if (outcome == SetOutcome::Done) return {};
  bool sym = key.is_symbol();
  std::string k = sym ? "" : key.text().str();
  switch (outcome) {
    case SetOutcome::Done: return {};
    case SetOutcome::ReadOnly:
      return type_error(sym ? "Cannot assign to read-only property" : "Cannot assign to read-only property '" + k + "'");
    case SetOutcome::NotExtensible:
      return type_error(sym ? "Cannot add property, object is not extensible"
                            : "Cannot add property " + k + ", object is not extensible");
    case SetOutcome::LengthReadOnly: return type_error("Cannot assign to read-only property 'length'");
    case SetOutcome::TrapFalse:
      return type_error(sym ? "'set' on proxy: trap returned falsish for a Symbol property"
                            : "'set' on proxy: trap returned falsish for property '" + k + "'");
    default: {
      // A BigInt's digits in the message cost what its text does.
      if (base.is_bigint()) JS_CHECK(charge_bigint_work(interp, bigint_to_string_work(base.as_bigint().mag.size(), 10)));
      std::string what = std::string(typeof_name(interp, base)) + " '" + primitive_text(base) + "'";
      return type_error(sym ? "Cannot create a Symbol property on " + what
                            : "Cannot create property '" + k + "' on " + what);
    }
  }
}

}  // namespace

Result<void> set_v(Interp& interp, const JsValue& base, std::string_view key, JsValue value) {
  JS_CHECK(charge_step(interp));
  JS_CHECK(charge_text_work(interp, key.size()));
  JS_CHECK(set_value(interp, base, PropertyKey::borrowed(key), std::move(value)));
  return {};
}

// The array and the chain appendable_plain_array examines are a walk's free links.
static_assert(kPlainChainLinks + 1 == detail::kFreeChainLinks);

Result<bool> element_set_by_number(Interp& interp, const JsValue& base, double key, const JsValue& value) {
  if (!base.is_object()) return false;
  ObjId id = base.as_object();
  const ArrayStore* a = plain_elements(interp.heap, id);
  if (!a) return typed_array_set_by_number(interp, base, key, value);
  if (!(key >= 0 && key <= static_cast<double>(kMaxDenseIndex))) return false;
  size_t i = static_cast<size_t>(key);
  if (static_cast<double>(i) != key) return false;
  size_t len = a->elements.size();
  if (i < len && a->elements[i].is_present()) {
    // An own data element, found before any object on the chain: writable
    // unless the array is frozen.
    if (interp.heap.at(id).integrity == 2) return false;
    JS_CHECK(charge_step(interp));
    interp.heap.at(id).array->elements[i] = value;
    return true;
  }
  // A hole or the next index: a new element unless something on the chain
  // or the array itself has a say.
  if (i > len || !appendable_plain_array(interp.heap, id)) return false;
  JS_CHECK(charge_step(interp));
  auto stored = define_index_property(interp.heap, id, i, value);
  if (!stored) return heap_error_completion(stored.error());
  return true;
}

Result<void> set_v_symbol(Interp& interp, const JsValue& base, SymbolId sym, JsValue value) {
  JS_CHECK(set_value(interp, base, PropertyKey::symbol(sym), std::move(value)));
  return {};
}

Result<void> set_or_throw(Interp& interp, const JsValue& base, std::string_view key, JsValue value) {
  PropertyKey k = PropertyKey::borrowed(key);
  if (!as_proxy(interp, base)) JS_CHECK(charge_step(interp));
  JS_CHECK(charge_text_work(interp, key.size()));
  SetOutcome outcome = JS_TRY(set_value(interp, base, k, std::move(value)));
  return report(interp, outcome, base, k);
}

Result<void> set_v_symbol_or_throw(Interp& interp, const JsValue& base, SymbolId sym, JsValue value) {
  PropertyKey k = PropertyKey::symbol(sym);
  SetOutcome outcome = JS_TRY(set_value(interp, base, k, std::move(value)));
  return report(interp, outcome, base, k);
}

Result<SetOutcome> ordinary_set(Interp& interp, ObjId id, std::string_view key, JsValue value, JsValue receiver) {
  PropertyKey k = PropertyKey::borrowed(key);
  return resolve(interp, set_walk(interp, id, k, value, receiver), k, value, receiver);
}

Result<SetOutcome> ordinary_set_symbol(Interp& interp, ObjId id, SymbolId sym, JsValue value, JsValue receiver) {
  PropertyKey k = PropertyKey::symbol(sym);
  return resolve(interp, set_walk(interp, id, k, value, receiver), k, value, receiver);
}

Result<bool> proxy_set(Interp& interp, ObjId proxy, const PropertyKey& key, JsValue value, JsValue receiver) {
  SetOutcome o = JS_TRY(resolve(interp, guarded_proxy_set(interp, proxy, key, value, receiver), key, value, receiver));
  return o == SetOutcome::Done;
}

Result<SetOutcome> object_set(Interp& interp, ObjId id, const PropertyKey& key, JsValue value, JsValue receiver) {
  return resolve(interp, object_set_inner(interp, id, key, value, receiver), key, value, receiver);
}

Result<bool> create_data_property(Interp& interp, const JsValue& target, const PropertyKey& key, JsValue value) {
  auto id = object_of(interp, target);
  if (!id) return false;
  return object_define_own_property(interp, *id, key, PropertyDescriptor::full_data(std::move(value), true, true, true));
}

}  // namespace js
