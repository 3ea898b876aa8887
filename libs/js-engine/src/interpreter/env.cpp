// Environment records and identifier resolution, reading and writing.
#include <fmt/format.h>

#include "eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js {

namespace {
// Records are never freed during a run, so they count toward the heap
// ceiling: each record with its empty binding table, and each binding a
// declaration adds (its node, name and value).
constexpr uint64_t kEnvRecordBytes = sizeof(EnvRecord) + 64;
constexpr uint64_t kBindingBytes = sizeof(std::string) + sizeof(Binding) + 48;
}  // namespace

// A record is named by its index in envs, not by a pointer, because push_back can reallocate the
// vector and move the records. The limit is tested before the push, so a refused request leaves
// envs and the heap count unchanged.
Result<uint32_t> Evaluator::new_env(std::optional<uint32_t> outer) {
  if (envs.size() >= kMaxEnvironments) return abort_completion(kEnvironmentLimitText);
  envs.push_back(EnvRecord{outer, {}, false});
  interp.heap.grow_storage(kEnvRecordBytes);
  return static_cast<uint32_t>(envs.size() - 1);
}

Result<void> Evaluator::declare_lexical(uint32_t env, const std::string& name, bool is_const) {
  // A repeated declaration in the same record replaces the old binding and makes it uninitialized
  // again. Storage is charged only when the insert added a new name, which the returned bool
  // tells.
  if (envs[env].bindings.insert_or_assign(name, Binding{JsValue::undefined(), !is_const, false}).second)
    interp.heap.grow_storage(kBindingBytes);
  return {};
}

Result<void> Evaluator::declare_var(uint32_t env, const std::string& name) {
  EnvRecord& rec = envs[env];
  // Global vars become properties of the global object rather than entries in bindings, so they
  // are later found through the is_global branches of the lookups below.
  if (rec.is_global) {
    ObjId g = *interp.global_object;
    // An existing property keeps its value, so running `var x` again does not reset x to
    // undefined.
    if (!has_own_str_property(interp.heap, g, name))
      define_str_property(interp.heap, g, name, Property::data(JsValue::undefined(), true, true, false));
    return {};
  }
  // try_emplace leaves an existing binding alone: after `var x = 1; var x;` the value is still 1.
  // Unlike a lexical binding, a var starts initialized and can be read at once as undefined.
  if (rec.bindings.try_emplace(name, Binding{JsValue::undefined(), true, true}).second)
    interp.heap.grow_storage(kBindingBytes);
  return {};
}

Result<void> Evaluator::initialize_binding(uint32_t env, const std::string& name, JsValue v) {
  auto it = envs[env].bindings.find(name);
  // Only this one record is searched. A name it lacks, such as a global var held on the global
  // object, is written by ordinary assignment, which walks outward from here.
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
      // This test comes before for_typeof is looked at, so `typeof x` also fails while x is
      // declared but not yet initialized.
      if (!it->second.initialized)
        return reference_error(fmt::format("Cannot access '{}' before initialization", name));
      // In a function record an empty value marks a binding whose arguments object has not been
      // built; the first read builds it.
      if (it->second.value.is_empty() && rec.function_env) return materialize_arguments(*cur);
      return it->second.value;
    }
    if (rec.with_object) {
      // The object is copied out, and outer is read below through envs again, because a call that
      // adds records can reallocate envs and leave rec dangling.
      JsValue o = *rec.with_object;
      if (JS_TRY(with_has_binding(*this, o, name))) return with_get_binding(*this, o, name);
      cur = envs[*cur].outer;
      continue;
    }
    if (rec.is_global) {
      JsValue g = JsValue::object(*interp.global_object);
      // Presence is asked separately from the value, so a global property that holds undefined is
      // not mistaken for a missing name.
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
      // Initialization is checked before mutability, so writing to a const ahead of its
      // declaration reports the access error, not the constant one.
      if (!it->second.initialized)
        return reference_error(fmt::format("Cannot access '{}' before initialization", name));
      if (!it->second.is_mutable) return type_error(fmt::format("Assignment to constant variable '{}'", name));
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
      // Strict code may not create a global by assignment. In sloppy code a missing name goes on
      // to set_v on the global object.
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
    // Declared bindings cannot be deleted, so the answer is false and the search ends at the
    // innermost match.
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
  // A name found nowhere on a chain without a global record counts as deleted.
  return true;
}

}  // namespace js
