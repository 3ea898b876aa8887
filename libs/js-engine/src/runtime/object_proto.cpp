// [[GetPrototypeOf]], [[SetPrototypeOf]] and [[PreventExtensions]] of
// ordinary objects.
#include "runtime/object_internal.hpp"

namespace js {

Completion get_prototype_of(Interp& interp, const JsValue& v) {
  auto id = object_of(interp, v);
  if (!id) return JsValue::null();
  if (is_proxy(interp, *id)) {
    DepthGuard guard(interp);
    JS_CHECK(guard.enter());
    return proxy_get_prototype_of(interp, *id);
  }
  return object_id_to_value(interp, interp.heap.at(*id).prototype);
}

Result<bool> ordinary_set_prototype_of(Interp& interp, ObjId id, const JsValue& proto) {
  if (!proto.is_null() && !proto.is_object_like()) return type_error("Object prototype may only be an Object or null");
  std::optional<ObjId> link;
  if (!proto.is_null()) link = *object_of(interp, proto);
  ObjectRecord& rec = interp.heap.at(id);
  if (rec.prototype == link) return true;
  // Object.prototype's own prototype is immutable.
  if (rec.non_extensible || interp.intrinsics[Intrinsic::ObjectPrototype] == id) return false;
  // The whole chain is walked, one step charged per object, so the check is
  // exact and a long chain cannot be walked for free. A proxy ends the walk:
  // its prototype is not a stored link.
  for (std::optional<ObjId> p = link; p;) {
    if (*p == id) return false;
    if (is_proxy(interp, *p)) break;
    JS_CHECK(charge_step(interp));
    p = interp.heap.at(*p).prototype;
  }
  interp.heap.at(id).prototype = link;
  return true;
}

Result<bool> object_set_prototype_of(Interp& interp, ObjId id, JsValue proto) {
  if (is_proxy(interp, id)) return set_prototype_of(interp, id, std::move(proto));
  return ordinary_set_prototype_of(interp, id, proto);
}

Result<bool> object_prevent_extensions(Interp& interp, ObjId id) {
  if (is_proxy(interp, id)) return prevent_extensions(interp, id);
  interp.heap.at(id).non_extensible = 1;
  return true;
}

}  // namespace js
