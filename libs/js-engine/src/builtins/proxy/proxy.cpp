// Proxy called without `new` (construction is the dispatcher's
// ProxyCreate) and Proxy.revocable with its revoke function.
#include "builtins/proxy/proxy.hpp"

#include "builtins/native.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// Supplies what Proxy needs outside construction: an error for a plain call, and a `revocable`
// method that pairs a new proxy with a function tied to it by id. install_proxy_builtins puts both
// on the Proxy constructor, which must already be in the intrinsics table.
Completion proxy_call(Interp&, const JsValue&, Args) { return type_error(kProxyRequiresNew); }

Completion proxy_revocable(Interp& interp, const JsValue&, Args args) {
  auto [proxy, proxy_id] = JS_TRY(proxy_create(interp, args[0], args[1]));
  // The revoke function: not a constructor, "length" 0 and "name" empty.
  ObjId revoke_object = alloc_object(interp.heap, interp.intrinsics[Intrinsic::FunctionPrototype]);
  // The function's own object is built by hand, `length` before `name`, since add_function
  // receives it ready made inside the ProxyRevoker record.
  define_str_property(interp.heap, revoke_object, "length", Property::data(JsValue::number(0), false, false, true));
  define_str_property(interp.heap, revoke_object, "name", Property::data(JsValue::string(""), false, false, true));
  // The record keeps the proxy's id, so the revoke function needs neither arguments nor a
  // particular receiver to find its target.
  FunctionId revoke = add_function(interp, fn::ProxyRevoker{proxy_id, revoke_object});
  ObjId pair = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
  define_str_property(interp.heap, pair, "proxy", Property::data(proxy, true, true, true));
  define_str_property(interp.heap, pair, "revoke", Property::data(JsValue::function(revoke), true, true, true));
  return JsValue::object(pair);
}

}  // namespace

void install_proxy_builtins(Interp& interp) {
  FunctionId ctor = *interp.intrinsics[Intrinsic::ProxyCtor];
  // Replaces the null native the constructor was created with; its id and its other properties
  // stay as they were.
  set_function_native(interp, ctor, native<proxy_call>);
  static constexpr MethodRow statics[] = {
      {"revocable", native<proxy_revocable>, 2},
  };
  install_methods(interp, function_object_id(interp, ctor), statics);
}

}  // namespace js
