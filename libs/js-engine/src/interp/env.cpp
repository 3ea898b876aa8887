// Environment records and identifier resolution, reading and writing.
#include <unordered_set>

#include <fmt/format.h>

#include "interp/eval_internal.hpp"
#include "front/prepass.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js {

namespace {
// Walks this long or longer are remembered by the record they start from;
// shorter ones are cheaper than the check, and leave the entry to a deep one.
constexpr uint32_t kRememberedWalk = 4;
// Records count toward the heap ceiling while they live: each record with
// its empty binding table, and each binding a declaration adds (its node,
// name and value). A released record gives its bytes back.
constexpr uint64_t kEnvRecordBytes = sizeof(EnvRecord) + 64;
constexpr uint64_t kBindingBytes = sizeof(std::string) + sizeof(Binding) + 48;
// A name longer than the string's inline buffer is a copy of its own.
uint64_t binding_bytes(const std::string& name) { return kBindingBytes + (name.size() > 15 ? name.size() : 0); }
}  // namespace

void Evaluator::charge_env_bytes(uint32_t env, uint64_t bytes) {
  envs[env].charged_bytes += bytes;
  interp.heap.grow_storage(bytes);
}

void Evaluator::charge_copied_bindings(uint32_t env) {
  uint64_t bytes = 0;
  for (const auto& [name, b] : envs[env].bindings) bytes += binding_bytes(name);
  charge_env_bytes(env, bytes);
}

Result<void> Evaluator::put_binding(uint32_t env, const std::string& name, Binding b) {
  if (!envs[env].bindings.insert_or_assign(name, std::move(b)).second) return {};
  charge_env_bytes(env, binding_bytes(name));
  return charge_text_work(interp, name.size());
}

Result<uint32_t> Evaluator::new_env(std::optional<uint32_t> outer) {
  if (envs.size() >= kMaxEnvironments) return abort_completion(kEnvironmentLimitText);
  EnvRecord rec;
  rec.outer = outer;
  rec.serial = ++records_made;
  envs.push_back(std::move(rec));
  charge_env_bytes(static_cast<uint32_t>(envs.size() - 1), kEnvRecordBytes);
  if (outer) envs.back().in_with = envs[*outer].in_with || envs[*outer].with_object.has_value();
  return static_cast<uint32_t>(envs.size() - 1);
}

Result<void> Evaluator::declare_lexical(uint32_t env, const std::string& name, bool is_const) {
  return put_binding(env, name, Binding{JsValue::undefined(), !is_const, false});
}

Result<void> Evaluator::declare_var(uint32_t env, const std::string& name) {
  EnvRecord& rec = envs[env];
  if (rec.is_global) {
    ObjId g = *interp.global_object;
    if (!has_own_str_property(interp.heap, g, name))
      define_str_property(interp.heap, g, name, Property::data(JsValue::undefined(), true, true, false));
    return {};
  }
  if (rec.bindings.contains(name)) return {};
  return put_binding(env, name, Binding{JsValue::undefined(), true, true});
}

Result<void> Evaluator::initialize_binding(uint32_t env, const std::string& name, JsValue v) {
  auto it = envs[env].bindings.find(name);
  if (it == envs[env].bindings.end()) return set_identifier(env, name, std::move(v));
  it->second.value = std::move(v);
  it->second.initialized = true;
  return {};
}

Completion Evaluator::get_identifier(uint32_t env, const std::string& name, bool for_typeof) {
  std::optional<uint32_t> cur = env;
  while (cur) {
    EnvRecord& rec = envs[*cur];
    auto it = rec.bindings.find(name);
    if (it != rec.bindings.end()) {
      if (!it->second.initialized)
        return reference_error(fmt::format("Cannot access '{}' before initialization", name));
      if (it->second.value.is_empty() && rec.function_env) return materialize_arguments(*cur);
      return it->second.value;
    }
    if (rec.with_object) {
      JsValue o = *rec.with_object;
      if (JS_TRY(with_has_binding(*this, o, name))) return with_get_binding(*this, o, name);
      cur = envs[*cur].outer;
      continue;
    }
    if (rec.is_global) {
      JsValue g = JsValue::object(*interp.global_object);
      bool found = JS_TRY(has_property(interp, g, name));
      if (found) return get_v(interp, g, name);
      break;
    }
    cur = rec.outer;
  }
  if (for_typeof) return JsValue::undefined();
  return reference_error(fmt::format("{} is not defined", name));
}

Result<void> Evaluator::set_identifier(uint32_t env, const std::string& name, JsValue v) {
  std::optional<uint32_t> cur = env;
  while (cur) {
    EnvRecord& rec = envs[*cur];
    auto it = rec.bindings.find(name);
    if (it != rec.bindings.end()) {
      if (!it->second.initialized)
        return reference_error(fmt::format("Cannot access '{}' before initialization", name));
      if (!it->second.is_mutable) {
        if (it->second.sloppy_assignment_ignored && !strict) return {};
        return type_error(fmt::format("Assignment to constant variable '{}'", name));
      }
      it->second.value = std::move(v);
      return {};
    }
    if (rec.with_object) {
      JsValue o = *rec.with_object;
      if (JS_TRY(with_has_binding(*this, o, name))) return with_set_binding(*this, o, name, std::move(v));
      cur = envs[*cur].outer;
      continue;
    }
    if (rec.is_global) {
      JsValue g = JsValue::object(*interp.global_object);
      bool found = JS_TRY(has_property(interp, g, name));
      if (!found && strict) return reference_error(fmt::format("{} is not defined", name));
      if (strict) return set_or_throw(interp, g, name, std::move(v));
      return set_v(interp, g, name, std::move(v));
    }
    cur = rec.outer;
  }
  return reference_error(fmt::format("{} is not defined", name));
}

Result<bool> Evaluator::delete_identifier(uint32_t env, const std::string& name) {
  std::optional<uint32_t> cur = env;
  while (cur) {
    EnvRecord& rec = envs[*cur];
    if (rec.bindings.count(name)) return false;
    if (rec.with_object) {
      JsValue o = *rec.with_object;
      if (JS_TRY(with_has_binding(*this, o, name)))
        return object_delete(interp, *object_of(interp, o), PropertyKey(std::string_view(name)));
      cur = envs[*cur].outer;
      continue;
    }
    if (rec.is_global) {
      ObjId g = *interp.global_object;
      return object_delete(interp, g, PropertyKey(std::string_view(name)));
    }
    cur = rec.outer;
  }
  return true;
}

namespace {

// The names in first-occurrence order.
std::vector<std::string> first_occurrences(const prepass::NameList& names) {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  for (std::string_view n : names)
    if (seen.insert(n).second) out.emplace_back(n);
  return out;
}

}  // namespace

void Evaluator::number_bindings(uint32_t env, const void* scope, const std::vector<std::string>& names) {
  EnvRecord& rec = envs[env];
  rec.scope = scope;
  rec.numbered.list.clear();
  rec.numbered.list.reserve(names.size());
  for (const auto& n : names) {
    auto it = rec.bindings.find(n);
    if (it == rec.bindings.end()) break;
    rec.numbered.list.push_back(NumberedBinding{binding_key(n), &it->first, &it->second});
  }
}

void Evaluator::copy_numbering(uint32_t from, uint32_t to) {
  EnvRecord& dst = envs[to];
  const EnvRecord& src = envs[from];
  dst.scope = src.scope;
  dst.numbered.list.clear();
  dst.numbered.list.reserve(src.numbered.list.size());
  for (const auto& nb : src.numbered.list) {
    auto it = dst.bindings.find(*nb.name);
    if (it == dst.bindings.end()) break;
    dst.numbered.list.push_back(NumberedBinding{nb.key, &it->first, &it->second});
  }
}

const std::vector<std::string>& Evaluator::call_record_names(const ScriptFunction& f) {
  auto it = record_names.find(f.body);
  if (it != record_names.end()) return it->second;
  prepass::NameList names;
  prepass::function_record_names(*f.params, *f.body, f.arrow, names);
  return record_names.emplace(f.body, first_occurrences(names)).first->second;
}

const std::vector<std::string>& Evaluator::block_record_names(const std::vector<Stmt*>& body) {
  auto it = record_names.find(&body);
  if (it != record_names.end()) return it->second;
  prepass::NameList names;
  prepass::lexically_declared_names(body, names);
  return record_names.emplace(&body, first_occurrences(names)).first->second;
}

const std::vector<std::string>& Evaluator::switch_record_names(const SwitchStmt& s) {
  auto it = record_names.find(&s);
  if (it != record_names.end()) return it->second;
  prepass::NameList names;
  for (const auto& c : s.cases) prepass::lexically_declared_names(c.body, names);
  return record_names.emplace(&s, first_occurrences(names)).first->second;
}

Binding* Evaluator::resolved_binding(uint32_t env, const IdentifierExpr& id, uint32_t& at) {
  if (!id.slot || envs[env].in_with) return nullptr;
  const Slot& slot = *id.slot;
  uint32_t cur = env;
  EnvRecord& from = envs[env];
  bool remembered = slot.hops >= kRememberedWalk;
  if (remembered && from.walk_hops == slot.hops && from.walk_target < envs.size() &&
      envs[from.walk_target].serial == from.walk_serial) {
    cur = from.walk_target;
  } else {
    for (uint32_t h = 0; h < slot.hops; ++h) {
      const auto& outer = envs[cur].outer;
      if (!outer) return nullptr;
      cur = *outer;
    }
    if (remembered) {
      from.walk_hops = slot.hops;
      from.walk_target = cur;
      from.walk_serial = envs[cur].serial;
    }
  }
  EnvRecord& rec = envs[cur];
  if (rec.scope != slot.scope || slot.index >= rec.numbered.list.size()) return nullptr;
  const NumberedBinding& nb = rec.numbered.list[slot.index];
  if (nb.key != slot.key || *nb.name != id.name) return nullptr;
  at = cur;
  return nb.binding;
}

Completion Evaluator::get_identifier(uint32_t env, const IdentifierExpr& id, bool for_typeof) {
  // The name is compared or hashed whole.
  JS_CHECK(charge_text_work(interp, id.name.size()));
  uint32_t at = 0;
  if (Binding* b = resolved_binding(env, id, at)) {
    ++slot_hits;
    if (!b->initialized) return reference_error(fmt::format("Cannot access '{}' before initialization", id.name));
    if (b->value.is_empty() && envs[at].function_env) return materialize_arguments(at);
    return b->value;
  }
  ++name_lookups;
  return get_identifier(env, id.name, for_typeof);
}

Result<void> Evaluator::set_identifier(uint32_t env, const IdentifierExpr& id, JsValue v) {
  JS_CHECK(charge_text_work(interp, id.name.size()));
  uint32_t at = 0;
  if (Binding* b = resolved_binding(env, id, at)) {
    ++slot_hits;
    if (!b->initialized) return reference_error(fmt::format("Cannot access '{}' before initialization", id.name));
    if (!b->is_mutable) {
      if (b->sloppy_assignment_ignored && !strict) return {};
      return type_error(fmt::format("Assignment to constant variable '{}'", id.name));
    }
    b->value = std::move(v);
    return {};
  }
  ++name_lookups;
  return set_identifier(env, id.name, std::move(v));
}

}  // namespace js
