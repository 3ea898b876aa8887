// Resource management: the disposal scopes of `using` declarations, the
// registration of resources and their disposal in reverse order, with
// disposal errors folded into the scope's completion as SuppressedErrors.
#include "interp/eval_internal.hpp"
#include "js/object.hpp"

namespace js {
namespace {

constexpr std::string_view kNotDisposable = "value is not disposable: no [Symbol.dispose] method";

// The method under a well-known symbol; undefined and null read as none.
Result<std::optional<JsValue>> dispose_method(Interp& interp, const JsValue& value, WellKnown which) {
  JsValue m = JS_TRY(get_v_symbol(interp, value, interp.well_known(which)));
  if (m.is_nullish()) return std::optional<JsValue>();
  if (!m.is_function()) return type_error("Symbol.dispose is not a function");
  return std::optional<JsValue>(std::move(m));
}

// A SuppressedError whose "error" is the new error and whose "suppressed"
// is the one it displaced; no message.
JsValue new_suppressed_error(Interp& interp, JsValue error, JsValue suppressed) {
  ObjId e = make_error(interp, ErrorKind::SuppressedError, std::nullopt);
  define_str_property(interp.heap, e, "error", Property::data(std::move(error), true, false, true));
  define_str_property(interp.heap, e, "suppressed", Property::data(std::move(suppressed), true, false, true));
  return JsValue::object(e);
}

// Folds the error of one disposer into the pending completion: it replaces
// a non-error completion, and wraps an earlier error.
StmtResult merge_disposal_error(Interp& interp, StmtResult pending, EngineError error) {
  if (pending) return std::unexpected(std::move(error));
  JsValue e = thrown_value(interp, std::move(error));
  JsValue s = thrown_value(interp, std::move(pending.error()));
  return throw_value(new_suppressed_error(interp, std::move(e), std::move(s)));
}

StmtResult dispose_resources(Evaluator& ev, uint32_t scope, StmtResult completion) {
  // A broken ceiling or a run-time syntax error skips disposal.
  if (!completion && !completion.error().is_thrown()) return completion;
  std::vector<DisposableResource> resources = std::move(ev.disposal_scopes[scope].resources);
  ev.disposal_scopes[scope].resources.clear();
  ev.interp.heap.shrink_storage(resources.size() * sizeof(DisposableResource));
  for (size_t i = resources.size(); i-- > 0;) {
    const DisposableResource& r = resources[i];
    if (!r.method.is_function()) continue;
    Completion c = call_value(ev.interp, r.method.as_function(), r.value, {});
    if (c) continue;
    if (!c.error().is_thrown()) return std::unexpected(std::move(c.error()));
    completion = merge_disposal_error(ev.interp, std::move(completion), std::move(c.error()));
  }
  return completion;
}

}  // namespace

uint32_t open_disposal_scope(Evaluator& ev) {
  auto index = static_cast<uint32_t>(ev.disposal_scopes.size());
  ev.disposal_scopes.emplace_back();
  ev.active_disposal_scopes.push_back(index);
  return index;
}

StmtResult close_disposal_scope(Evaluator& ev, uint32_t scope, StmtResult completion) {
  if (!ev.active_disposal_scopes.empty()) ev.active_disposal_scopes.pop_back();
  return dispose_resources(ev, scope, std::move(completion));
}

StmtResult dispose_scope_resources(Evaluator& ev, uint32_t scope, StmtResult completion) {
  return dispose_resources(ev, scope, std::move(completion));
}

StmtResult merge_disposal_failure(Interp& interp, StmtResult pending, EngineError error) {
  return merge_disposal_error(interp, std::move(pending), std::move(error));
}

Result<void> add_disposable_resource(Evaluator& ev, uint32_t scope, JsValue value, bool async) {
  Interp& interp = ev.interp;
  if (value.is_nullish()) {
    if (async) {
      interp.heap.grow_storage(sizeof(DisposableResource));
      ev.disposal_scopes[scope].resources.push_back({JsValue::undefined(), JsValue::undefined(), true});
    }
    return {};
  }
  if (!value.is_object_like()) return type_error("a disposable resource must be an object");
  std::optional<JsValue> method;
  if (async) method = JS_TRY(dispose_method(interp, value, WellKnown::AsyncDispose));
  bool from_sync = false;
  if (!method) {
    method = JS_TRY(dispose_method(interp, value, WellKnown::Dispose));
    from_sync = async;
  }
  if (!method) return type_error(kNotDisposable);
  // Each registration is held until its scope is disposed.
  interp.heap.grow_storage(sizeof(DisposableResource));
  ev.disposal_scopes[scope].resources.push_back({std::move(value), std::move(*method), async, from_sync});
  return {};
}

}  // namespace js
