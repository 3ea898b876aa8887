// [[HasProperty]] and [[Delete]].
#include "js/value_convert.hpp"
#include "runtime/object_internal.hpp"

namespace js {

namespace {

Result<bool> object_has(Interp& interp, ObjId id, const PropertyKey& key);

// OrdinaryHasProperty along the chain; a proxy on the chain answers through
// its own [[HasProperty]].
Result<bool> has_walk(Interp& interp, ObjId start, const PropertyKey& key) {
  std::optional<ObjId> cur = start;
  uint32_t n = 0;
  // Each exit that is not a proxy or the chain bound goes through here. It captures n by
  // reference, so it charges the links followed so far: a key on the start object has n at 0, one
  // on the third object has n at 2.
  auto answer = [&](bool found) -> Result<bool> {
    JS_CHECK(detail::charge_chain_links(interp, n));
    return found;
  };
  for (; cur && n < kChainLimit; ++n) {
    ObjId o = *cur;
    const ObjectRecord& rec = interp.heap.at(o);
    if (rec.data) {
      if (is_proxy_record(interp.heap, o)) {
        // The links up to the proxy are paid here because a walk begun on the proxy's target
        // counts from 0 again.
        JS_CHECK(detail::charge_chain_links(interp, n));
        return has_with_depth_guard(interp, o, key);
      }
      // A canonical numeric key settles the answer at the typed array, and neither its key table
      // nor its prototypes are asked. With four elements "2" is true, while "7" and "1.5" are
      // false even if a prototype holds them.
      if (key.is_string() && detail::is_typed_array(interp.heap, o))
        if (auto num = canonical_numeric_index(key.view())) return answer(is_valid_integer_index(interp, o, *num));
      if (key.is_string() && detail::string_wrapper_property(interp.heap, o, key.view())) return answer(true);
    }
    if (key.is_symbol()) {
      if (rec.symbol_table() && rec.symbol_table()->contains(key.sym())) return answer(true);
    } else if (has_own_str_property(interp.heap, o, key.view())) {
      return answer(true);
    }
    cur = rec.prototype;
  }
  // A link left over means the loop stopped at kChainLimit. A chain of exactly kChainLimit objects
  // leaves cur empty and still gets a plain false.
  if (cur) {
    JS_CHECK(detail::charge_chain_links(interp, n));
    return detail::chain_too_long();
  }
  return answer(false);
}

Result<bool> object_has(Interp& interp, ObjId id, const PropertyKey& key) {
  if (is_proxy(interp, id)) return has_with_depth_guard(interp, id, key);
  return has_walk(interp, id, key);
}

}  // namespace

Result<bool> has_property(Interp& interp, const JsValue& v, std::string_view key) {
  return has_property_key(interp, v, PropertyKey::borrowed(key));
}

Result<bool> has_property_key(Interp& interp, const JsValue& v, const PropertyKey& key) {
  JS_CHECK(charge_step(interp));
  // Only string keys have text to pay for, and both charges fall before the base is known to be an
  // object.
  if (key.is_string()) JS_CHECK(charge_text_work(interp, key.view().size()));
  auto id = object_of(interp, v);
  if (!id) return false;
  return object_has(interp, *id, key);
}

Result<bool> ordinary_has_property(Interp& interp, ObjId id, const PropertyKey& key) { return has_walk(interp, id, key); }

// The guard stays entered through the trap call or the forwarding to the target, so proxies
// wrapped in proxies use up one level of depth each.
Result<bool> has_with_depth_guard(Interp& interp, ObjId proxy, const PropertyKey& key) {
  DepthGuard guard(interp);
  JS_CHECK(guard.enter());
  return proxy_has(interp, proxy, key);
}

Result<bool> proxy_has(Interp& interp, ObjId proxy, const PropertyKey& key) {
  auto slots = proxy_slots(interp.heap, proxy);
  if (!slots) return type_error("Cannot perform 'has' on a proxy that has been revoked");
  auto trap = JS_TRY(get_proxy_trap(interp, slots->handler, "has"));
  ObjId target = *object_of(interp, slots->target);
  if (!trap) return object_has(interp, target, key);
  JsValue args[] = {slots->target, key.to_value()};
  JsValue r = JS_TRY(call_value(interp, *trap, slots->handler, args));
  // A true from the trap is taken as it is; only a false is checked against the target.
  if (to_boolean(r)) return true;
  // Looked up after the trap has run, so changes the trap made to the target count.
  auto target_desc = JS_TRY(object_get_own_property(interp, target, key));
  if (target_desc) {
    if (!target_desc->configurable)
      return type_error("'has' on proxy: a non-configurable property cannot be reported as non-existent");
    bool extensible = JS_TRY(object_is_extensible(interp, target));
    if (!extensible)
      return type_error("'has' on proxy: an existing property of a non-extensible target cannot be reported as non-existent");
  }
  return false;
}

bool ordinary_delete(Interp& interp, ObjId id, const PropertyKey& key) {
  if (key.is_symbol()) return delete_symbol_property(interp.heap, id, key.sym());
  // A valid element refuses deletion, and any other canonical numeric key reports success with
  // nothing removed: with four elements "2" gives false and "7" gives true.
  if (detail::is_typed_array(interp.heap, id))
    if (auto num = canonical_numeric_index(key.view())) return !is_valid_integer_index(interp, id, *num);
  // For a wrapper of "abc", the keys "0" to "2" and "length" are refused here, while "3" goes on
  // to the key table.
  if (detail::string_wrapper_property(interp.heap, id, key.view())) return false;
  bool deleted = delete_str_property(interp.heap, id, key.view());
  // Done only after a successful delete, since a refused one must keep the alias. Once it is gone,
  // set_walk finds no mapped parameter for the index and writes stop reaching it.
  if (deleted) detail::unmap_argument(interp.heap, id, key);
  return deleted;
}

// The entry for any object; delete_property expects a proxy.
Result<bool> object_delete(Interp& interp, ObjId id, const PropertyKey& key) {
  if (is_proxy(interp, id)) return delete_property(interp, id, key);
  return ordinary_delete(interp, id, key);
}

Result<bool> delete_property(Interp& interp, ObjId proxy, const PropertyKey& key) {
  DepthGuard guard(interp);
  JS_CHECK(guard.enter());
  auto slots = proxy_slots(interp.heap, proxy);
  if (!slots) return type_error("Cannot perform 'deleteProperty' on a proxy that has been revoked");
  auto trap = JS_TRY(get_proxy_trap(interp, slots->handler, "deleteProperty"));
  ObjId target = *object_of(interp, slots->target);
  if (!trap) return object_delete(interp, target, key);
  JsValue args[] = {slots->target, key.to_value()};
  JsValue r = JS_TRY(call_value(interp, *trap, slots->handler, args));
  // The reverse of proxy_has: here a false is taken unchecked and a true must agree with the
  // target.
  if (!to_boolean(r)) return false;
  auto target_desc = JS_TRY(object_get_own_property(interp, target, key));
  // A key the target lacks may be reported deleted even when the target is not extensible.
  if (!target_desc) return true;
  if (!target_desc->configurable)
    return type_error("'deleteProperty' on proxy: a non-configurable property cannot be deleted");
  bool extensible = JS_TRY(object_is_extensible(interp, target));
  if (!extensible)
    return type_error("'deleteProperty' on proxy: a property of a non-extensible target cannot be deleted");
  return true;
}

}  // namespace js
