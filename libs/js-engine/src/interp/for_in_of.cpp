// for-in and for-of: the key walk of for-in, the iterator walk of for-of
// with its closing on every exit but exhaustion, and the per-iteration
// records and `using` heads.
#include "interp/for_in_of.hpp"

#include <unordered_set>

#include "interp/iterator.hpp"
#include "js/object.hpp"

namespace js {
namespace {

bool is_lexical_head(std::optional<VarKind> k) {
  return k && (*k == VarKind::Let || *k == VarKind::Const || *k == VarKind::Using || *k == VarKind::AwaitUsing);
}

// Binds this iteration's value to the head in a record of its own and runs
// the body once.
StmtResult run_for_iteration(Evaluator& ev, std::optional<VarKind> kind, const ForBinding& left, JsValue value,
                             const Stmt& body, uint32_t env, const void* loop) {
  VarKind k = kind.value_or(VarKind::Var);
  if (left.kind == ForBinding::Kind::Target || (k != VarKind::Using && k != VarKind::AwaitUsing)) {
    uint32_t iter = JS_TRY(bind_for_head(ev, kind, left, std::move(value), env, loop, std::nullopt));
    return ev.exec(body, iter);
  }
  uint32_t scope = open_disposal_scope(ev);
  auto run = [&]() -> StmtResult {
    uint32_t iter = JS_TRY(bind_for_head(ev, kind, left, std::move(value), env, loop, scope));
    return ev.exec(body, iter);
  };
  return close_disposal_scope(ev, scope, run());
}

Result<void> as_void(const StmtResult& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

// The string keys of one ordinary object, walked in own-key order: each key
// not seen before is marked seen, and kept when enumerable (so a
// non-enumerable property hides an enumerable one further up).
void ordinary_keys_step(Interp& interp, ObjId id, std::unordered_set<std::string>& visited,
                        std::vector<std::string>& out) {
  const ObjectRecord& rec = interp.heap.at(id);
  if (auto* w = rec.data_as<slot::PrimitiveWrapper>(); w && w->value.is_string()) {
    for (auto& k : index_keys_in_range(0, w->value.as_string().length()))
      if (visited.insert(k).second) out.push_back(std::move(k));
  }
  std::vector<std::string> all = own_keys_with_symbols(interp.heap, id);
  std::vector<std::string> enumerable = own_string_keys(interp.heap, id);
  std::unordered_set<std::string> e(enumerable.begin(), enumerable.end());
  for (auto& k : all) {
    if (!visited.insert(k).second) continue;
    if (e.count(k)) out.push_back(std::move(k));
  }
}

// The prototype a primitive's wrapper would have.
std::optional<ObjId> primitive_prototype(const Interp& interp, const JsValue& v) {
  switch (v.tag()) {
    case ValueTag::Str: return interp.intrinsic_object(Intrinsic::StringPrototype);
    case ValueTag::Number: return interp.intrinsic_object(Intrinsic::NumberPrototype);
    case ValueTag::Bool: return interp.intrinsic_object(Intrinsic::BooleanPrototype);
    case ValueTag::Symbol: return interp.intrinsic_object(Intrinsic::SymbolPrototype);
    case ValueTag::BigInt: return interp.intrinsic_object(Intrinsic::BigIntPrototype);
    default: return std::nullopt;
  }
}

}  // namespace

Result<uint32_t> for_head_tdz_env(Evaluator& ev, std::optional<VarKind> kind, const ForBinding& left, uint32_t env,
                                  const void* loop) {
  if (!is_lexical_head(kind) || left.kind != ForBinding::Kind::Pattern || !left.pattern) return env;
  uint32_t tdz = JS_TRY(ev.new_env(env));
  std::vector<std::string> names;
  bound_names(*left.pattern, names);
  for (const auto& n : names) JS_CHECK(ev.declare_lexical(tdz, n, false));
  ev.number_bindings(tdz, loop, names);
  return tdz;
}

namespace {

// A let or const head of one name, bound in the slot the loop's last
// iteration parked when there is one: the record, its binding and its
// numbering as the general way below makes them, and the same charges.
// None when the slot is not there.
Result<std::optional<uint32_t>> bind_name_head_parked(Evaluator& ev, VarKind k, const Pattern& name, JsValue& value,
                                                      uint32_t env, const void* loop) {
  EnvRecord* rec = ev.reopen_parked(loop, env, 1);
  if (!rec) return std::nullopt;
  JS_CHECK(ev.fill_parked_entry(*rec, *rec->bindings.entries(), name.name, k == VarKind::Let));
  rec->numbered.first = 0;
  rec->numbered.count = 1;
  // The name's binding is the entry just filled, which bind_pattern's walk
  // by name would find first: bound as it binds it, past its checkpoint.
  JS_CHECK(ev.checkpoint());
  Binding& b = rec->bindings.entries()->second;
  b.value = std::move(value);
  b.initialized = true;
  return static_cast<uint32_t>(ev.envs.size() - 1);
}

}  // namespace

Result<uint32_t> bind_for_head(Evaluator& ev, std::optional<VarKind> kind, const ForBinding& left, JsValue value,
                               uint32_t env, const void* loop, std::optional<uint32_t> using_scope) {
  if (kind && (*kind == VarKind::Let || *kind == VarKind::Const) && left.kind == ForBinding::Kind::Pattern &&
      left.pattern->kind == Pattern::Kind::Identifier) {
    if (auto iter = JS_TRY(bind_name_head_parked(ev, *kind, *left.pattern, value, env, loop))) return *iter;
  }
  uint32_t iter = JS_TRY(ev.new_env(env));
  ev.envs[iter].scope = loop;
  if (left.kind == ForBinding::Kind::Target) {
    JS_CHECK(assign_pattern(ev, *left.target, std::move(value), iter));
    return iter;
  }
  VarKind k = kind.value_or(VarKind::Var);
  if (k != VarKind::Var) {
    // The names a pattern binds, worked out once per head (as a catch
    // clause's parameter's are).
    const std::vector<std::string>& names = ev.catch_record_names(*left.pattern);
    for (const auto& n : names) JS_CHECK(ev.declare_lexical(iter, n, k != VarKind::Let));
    ev.number_bindings(iter, loop, names);
  }
  if (k != VarKind::Using && k != VarKind::AwaitUsing) {
    JS_CHECK(bind_pattern(ev, *left.pattern, std::move(value), k, iter));
    return iter;
  }
  JS_CHECK(bind_pattern(ev, *left.pattern, value, k, iter));
  if (using_scope) JS_CHECK(add_disposable_resource(ev, *using_scope, value, k == VarKind::AwaitUsing));
  return iter;
}

std::optional<StmtResult> after_loop_body(Outcome o, JsValue& value, const LabelSet& labels) {
  if (!o.value.is_empty()) value = o.value;
  if (o.kind == Outcome::Kind::Normal) return std::nullopt;
  if (o.kind == Outcome::Kind::Continue && label_targets_loop(o.label, labels)) return std::nullopt;
  if (o.kind == Outcome::Kind::Break && label_targets_loop(o.label, labels))
    return StmtResult(Outcome{Outcome::Kind::Normal, value, std::nullopt});
  o.value = update_empty(std::move(o.value), value);
  return StmtResult(std::move(o));
}

namespace {
// Listing a key for for-in makes it as text several times over, orders it
// and enters it in two sets: far more than a step's worth of work.
constexpr uint64_t kForInStepsPerKey = 48;
}  // namespace

Result<std::vector<std::string>> for_in_keys(Evaluator& ev, const JsValue& value, bool* saw_proxy) {
  Interp& interp = ev.interp;
  std::vector<std::string> out;
  std::unordered_set<std::string> visited;
  std::optional<ObjId> cur;
  if (value.is_string()) {
    // One key per code point: charge them before the list is built.
    JS_CHECK(charge_steps(interp, value.as_string().length()));
    for (auto& k : index_keys_in_range(0, value.as_string().length())) {
      visited.insert(k);
      out.push_back(std::move(k));
    }
  }
  if (value.is_object_like()) cur = object_of(interp, value);
  else cur = primitive_prototype(interp, value);
  for (uint32_t n = 0; cur; ++n) {
    if (n >= kChainLimit) return range_error(kCallStackText);
    JS_CHECK(ev.checkpoint());
    if (!is_proxy(interp, *cur)) {
      if (auto* w = interp.heap.at(*cur).data_as<slot::PrimitiveWrapper>(); w && w->value.is_string())
        JS_CHECK(charge_steps(interp, w->value.as_string().length()));
      // Every key of the object is listed, copied and checked against the
      // keys already seen, however soon the loop breaks.
      for (uint64_t i = 0; i < kForInStepsPerKey; ++i) JS_CHECK(charge_own_keys(interp, *cur));
      ordinary_keys_step(interp, *cur, visited, out);
      cur = interp.heap.at(*cur).prototype;
      continue;
    }
    // A proxy answers through its traps, each counted against the call depth.
    if (saw_proxy) *saw_proxy = true;
    ObjId proxy = *cur;
    std::vector<PropertyKey> keys;
    {
      DepthGuard g(interp);
      JS_CHECK(g.enter());
      keys = JS_TRY(own_property_keys(interp, proxy));
    }
    for (const PropertyKey& k : keys) {
      if (k.is_symbol()) continue;
      std::string text(k.view());
      if (!visited.insert(text).second) continue;
      DepthGuard g(interp);
      JS_CHECK(g.enter());
      auto desc = JS_TRY(get_own_property(interp, proxy, k));
      if (desc && desc->enumerable) out.push_back(std::move(text));
    }
    JsValue proto;
    {
      DepthGuard g(interp);
      JS_CHECK(g.enter());
      proto = JS_TRY(proxy_get_prototype_of(interp, proxy));
    }
    cur = proto.is_object_like() ? object_of(interp, proto) : std::nullopt;
  }
  return out;
}

StmtResult exec_for_in(Evaluator& ev, const ForInStmt& s, uint32_t env, const LabelSet& labels) {
  size_t mark = ev.envs.size();
  uint64_t made = ev.functions_made;
  auto run = [&]() -> StmtResult {
    uint32_t head_env = JS_TRY(for_head_tdz_env(ev, s.var_kind, s.left, env, &s));
    JsValue subject = JS_TRY(ev.eval(*s.right, head_env));
    // Over undefined or null the loop does not run.
    if (subject.is_nullish()) return Outcome{Outcome::Kind::Normal, JsValue::undefined(), std::nullopt};
    bool saw_proxy = false;
    std::vector<std::string> keys = JS_TRY(for_in_keys(ev, subject, &saw_proxy));
    // A property deleted before its turn is not visited. (With a proxy on
    // the way the keys stand as collected: asking again would run traps.)
    bool recheck = subject.is_object_like() && !saw_proxy;
    JsValue v = JsValue::undefined();
    for (const auto& key : keys) {
      if (recheck && !JS_TRY(has_property(ev.interp, subject, key))) continue;
      size_t iter_mark = ev.envs.size();
      uint64_t iter_made = ev.functions_made;
      Outcome o = JS_TRY(run_for_iteration(ev, s.var_kind, s.left, JsValue::string(std::string_view(key)), *s.body, env, &s));
      ev.release_own_record(iter_mark, iter_made, &s);
      if (auto done = after_loop_body(std::move(o), v, labels)) return std::move(*done);
    }
    return Outcome{Outcome::Kind::Normal, v, std::nullopt};
  };
  StmtResult r = run();
  ev.release_envs(mark, made);
  return r;
}

StmtResult exec_for_of(Evaluator& ev, const ForOfStmt& s, uint32_t env, const LabelSet& labels) {
  // A `for await` runs only in the generator stepper (async bodies).
  size_t mark = ev.envs.size();
  uint64_t made = ev.functions_made;
  auto run = [&]() -> StmtResult {
    Interp& interp = ev.interp;
    uint32_t head_env = JS_TRY(for_head_tdz_env(ev, s.var_kind, s.left, env, &s));
    JsValue subject = JS_TRY(ev.eval(*s.right, head_env));
    ValueWalk walk = JS_TRY(ValueWalk::open(interp, subject));
    JsValue v = JsValue::undefined();
    for (;;) {
      // A failing step is the iterator's own failure: it is not closed.
      std::optional<JsValue> next = JS_TRY(walk.step(interp));
      if (!next) break;
      size_t iter_mark = ev.envs.size();
      uint64_t iter_made = ev.functions_made;
      StmtResult r = run_for_iteration(ev, s.var_kind, s.left, std::move(*next), *s.body, env, &s);
      ev.release_own_record(iter_mark, iter_made, &s);
      if (!r) {
        Result<void> closed = walk.close(interp, std::unexpected(std::move(r.error())));
        return std::unexpected(std::move(closed.error()));
      }
      std::optional<StmtResult> done = after_loop_body(std::move(*r), v, labels);
      if (!done) continue;
      // Leaving before the iterator is exhausted closes it; an error of
      // closing replaces the loop's own completion.
      JS_CHECK(walk.close(interp, as_void(*done)));
      return std::move(*done);
    }
    return Outcome{Outcome::Kind::Normal, v, std::nullopt};
  };
  StmtResult r = run();
  ev.release_envs(mark, made);
  return r;
}

}  // namespace js
