// Destructuring: binding patterns (declarations, parameters, catch and loop
// heads) and assignment patterns (array and object literals on the left of
// `=`), with defaults, holes, rest elements and iterator closing.
#include <fmt/format.h>

#include "interp/eval_internal.hpp"
#include "interp/iterator.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"
#include "js/value_number.hpp"

namespace js {
namespace {

constexpr std::string_view kNullishDestructure = "cannot destructure 'null' or 'undefined'";

// A symbol never equals a string key, even if its description has the same text. Strings compare
// by content, symbols by identity.
bool same_key(const PropertyKey& a, const PropertyKey& b) {
  if (a.is_symbol() != b.is_symbol()) return false;
  return a.is_symbol() ? a.sym() == b.sym() : a.view() == b.view();
}

// Each kind of name ends as the key a property access would use, so the keys can later be compared
// with own keys for a rest object. A number takes its canonical text: `{1.0: x}` reads the
// property "1". A computed name runs script, so callers must call this at the right moment and
// only once per property.
Result<PropertyKey> prop_name_key(Evaluator& ev, const PropName& name, uint32_t env) {
  switch (name.kind) {
    case PropName::Kind::Identifier:
    case PropName::Kind::String: return PropertyKey(std::string_view(name.text));
    case PropName::Kind::Number: return PropertyKey(std::string_view(number_to_string(name.number)));
    case PropName::Kind::Computed: {
      JsValue k = JS_TRY(ev.eval(*name.computed, env));
      return to_property_key(ev.interp, k);
    }
    case PropName::Kind::Private: break;
  }
  return syntax_error("invalid destructuring assignment target");
}

}  // namespace

// The rest object of an object pattern: the enumerable own properties of
// `source` (string and symbol keyed, in own-key order) that no property of
// the pattern took.
Completion destructuring_rest_object(Evaluator& ev, const JsValue& source, const std::vector<PropertyKey>& used) {
  Interp& interp = ev.interp;
  ObjId out = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
  JsValue target = JsValue::object(out);
  // A linear search through the keys taken by the pattern, repeated for each key of the source.
  auto excluded = [&](const PropertyKey& k) {
    for (const auto& u : used)
      if (same_key(u, k)) return true;
    return false;
  };
  // A string primitive has its characters as own properties, so they are copied without making a
  // wrapper object: `{...r} = "ab"` gives r the properties 0: "a" and 1: "b". Its `length` is not
  // enumerable and stays out.
  if (source.is_string()) {
    const JsString& s = source.as_string();
    for (uint64_t i = 0; i < s.length(); ++i) {
      PropertyKey k(std::to_string(i));
      if (excluded(k)) continue;
      JsString piece(s.code_point_string(i).view(), interp.strings);
      JS_TRY(create_data_property(interp, target, k, JsValue::string(std::move(piece))));
    }
    return target;
  }
  auto id = object_of(interp, source);
  // A value with no object behind it has no properties to copy, so the rest is empty. Null and
  // undefined do not get this far: bind_object and assign_object refuse them first.
  if (!id) return target;
  std::vector<PropertyKey> keys = JS_TRY(object_own_keys(interp, *id));
  for (const PropertyKey& k : keys) {
    if (excluded(k)) continue;
    // The descriptor is fetched when the key's turn comes, not with the key list, because a getter
    // run for an earlier key may have deleted this property or made it non-enumerable.
    auto d = JS_TRY(object_get_own_property(interp, *id, k));
    if (!d || !d->enumerable) continue;
    // Passing `source` as the receiver makes getters see the original value as `this`. The copy
    // receives the resulting value as a data property, not the getter.
    JsValue v = JS_TRY(object_get(interp, *id, k, source));
    JS_TRY(create_data_property(interp, target, k, std::move(v)));
  }
  return target;
}

namespace {

Completion rest_object(Evaluator& ev, const JsValue& source, const std::vector<PropertyKey>& used) {
  return destructuring_rest_object(ev, source, used);
}

}  // namespace

// Binds one leaf name: `var` assigns through the scope chain; every other
// kind initializes the nearest record that declares the name.
Result<void> bind_leaf(Evaluator& ev, const std::string& name, JsValue value, VarKind kind, uint32_t env) {
  if (kind == VarKind::Var) return ev.set_identifier(env, name, std::move(value));
  std::optional<uint32_t> cur = env;
  while (cur && !ev.envs[*cur].bindings.count(name)) cur = ev.envs[*cur].outer;
  // No record on the chain declares the name, so it is declared in `env` itself and initialized
  // there.
  if (!cur) {
    JS_CHECK(ev.declare_lexical(env, name, kind != VarKind::Let));
    cur = env;
  }
  return ev.initialize_binding(*cur, name, std::move(value));
}

namespace {

// A default applies when the value is exactly undefined; an anonymous
// function takes the name of a plain target.
Completion apply_default(Evaluator& ev, JsValue value, const Expr* def, const std::string* name, uint32_t env) {
  // Null, 0 and the empty string keep their place, and the default expression is not evaluated for
  // them: `{a = f()} = {a: null}` leaves null and never calls `f`.
  if (!def || !value.is_undefined()) return value;
  if (name) return ev.eval_named(*def, env, *name);
  return ev.eval(*def, env);
}

Completion array_of(Evaluator& ev, const std::vector<JsValue>& values) {
  return JsValue::object(create_array_from_values(ev.interp.heap, ev.interp.intrinsics[Intrinsic::ArrayPrototype], values));
}

// The remaining values of a walk, for a rest element. Once the iterator has
// reported done it is not stepped again.
Result<std::vector<JsValue>> collect_rest(Interp& interp, ValueWalk& walk) {
  std::vector<JsValue> values;
  JS_CHECK(walk.charge_rest(interp));
  while (!walk.done()) {
    std::optional<JsValue> v = JS_TRY(walk.step(interp));
    if (!v) break;
    // Tested before the push, so the list cannot grow past the longest legal array, even when the
    // iterator never ends.
    if (values.size() >= kMaxArrayLength) return range_error("Invalid array length");
    values.push_back(std::move(*v));
  }
  return values;
}

// The next value of the walk, undefined once it is done.
Completion next_or_undefined(Interp& interp, ValueWalk& walk) {
  // With `[a, b, c] = [1]` the second element finds the end and the third returns here without
  // touching the iterator again.
  if (walk.done()) return JsValue::undefined();
  std::optional<JsValue> v = JS_TRY(walk.step(interp));
  return v ? std::move(*v) : JsValue::undefined();
}

// Takes one value from the walk per element. Errors from defaults and nested patterns are kept in
// `pending` instead of being returned at once, because the iterator must still be closed before
// they reach the caller.
Result<void> bind_array(Evaluator& ev, const Pattern& p, const JsValue& value, VarKind kind, uint32_t env) {
  Interp& interp = ev.interp;
  ValueWalk walk = JS_TRY(ValueWalk::open(interp, value));
  Result<void> pending;
  for (const auto& el : p.elements) {
    // A failed step is the iterator's own failure: it is not closed.
    JsValue v = JS_TRY(next_or_undefined(interp, walk));
    // A hole has already used up its value: `[, b] = [1, 2]` binds b to 2.
    if (!el) continue;
    // Only a plain name is handed on, so `[f = function() {}]` names the function "f" while a
    // nested pattern gives it no name.
    const std::string* name = el->target->kind == Pattern::Kind::Identifier ? &el->target->name : nullptr;
    Completion d = apply_default(ev, std::move(v), el->default_value, name, env);
    if (!d) {
      pending = std::unexpected(std::move(d.error()));
      break;
    }
    pending = bind_pattern(ev, *el->target, std::move(*d), kind, env);
    if (!pending) break;
  }
  // Collecting the rest runs the walk to its end, so there is nothing left to close if binding the
  // rest fails. The rest target may itself be a pattern, as in `[a, ...[b, c]]`.
  if (pending && p.rest) {
    auto rest = collect_rest(interp, walk);
    if (!rest) return walk.close(interp, std::unexpected(std::move(rest.error())));
    JsValue arr = JS_TRY(array_of(ev, *rest));
    return bind_pattern(ev, *p.rest, std::move(arr), kind, env);
  }
  // Success goes through close as well: `[a] = gen()` stops after one value and the generator has
  // to be told.
  return walk.close(interp, std::move(pending));
}

Result<void> bind_object(Evaluator& ev, const Pattern& p, const JsValue& value, VarKind kind, uint32_t env) {
  // Tested before the loop, so even the empty pattern in `let {} = null` throws.
  if (value.is_nullish()) return type_error(kNullishDestructure);
  std::vector<PropertyKey> used;
  // Each property is finished (key, value, default, binding) before the next begins, so a later
  // default can use an earlier name, as in `{a, b = a}`.
  for (const auto& prop : p.properties) {
    PropertyKey key = JS_TRY(prop_name_key(ev, prop.key, env));
    JsValue v = JS_TRY(get_by_key(ev.interp, value, key));
    const std::string* name = prop.target->kind == Pattern::Kind::Identifier ? &prop.target->name : nullptr;
    v = JS_TRY(apply_default(ev, std::move(v), prop.default_value, name, env));
    JS_CHECK(bind_pattern(ev, *prop.target, std::move(v), kind, env));
    // The key counts as taken even if the source had no such property. It is moved only here,
    // after its last use.
    used.push_back(std::move(key));
  }
  if (p.object_rest) {
    JsValue rest = JS_TRY(rest_object(ev, value, used));
    // The rest of an object binding is a plain name, never a nested pattern, so it goes straight
    // to bind_leaf.
    return bind_leaf(ev, *p.object_rest, std::move(rest), kind, env);
  }
  return {};
}

// ---- assignment patterns

bool is_literal_pattern(const Expr& e) { return e.kind == ExprKind::Array || e.kind == ExprKind::Object; }

// `target = default` inside a pattern: the target and the default.
std::pair<const Expr*, const Expr*> split_default(const Expr& e) {
  if (e.kind == ExprKind::Assign) {
    const auto& a = e.as<AssignExpr>();
    // A compound assignment such as `a += 1` is not a default. It falls through and is returned
    // whole as the target.
    if (a.op == AssignOp::Assign) return {a.target, a.value};
  }
  return {&e, nullptr};
}

// Applies the default, then assigns to a nested pattern or writes the
// Reference evaluated before the value was fetched.
Result<void> assign_leaf(Evaluator& ev, const Expr& target, const Expr* def, const std::optional<Reference>& ref,
                         JsValue value, uint32_t env) {
  const std::string* name = target.kind == ExprKind::Identifier ? &target.as<IdentifierExpr>().name : nullptr;
  value = JS_TRY(apply_default(ev, std::move(value), def, name, env));
  // An empty `ref` means the target is a nested array or object literal, by the rule of
  // target_reference.
  if (!ref) return assign_pattern(ev, target, std::move(value), env);
  return ev.put_reference(*ref, std::move(value));
}

// Run before the value is fetched, because script can observe the order: `[o().x] = it` calls `o`
// before it steps the iterator. The outer Result carries a failure; the inner optional is empty
// for a nested pattern, which has no single place to write to.
Result<std::optional<Reference>> target_reference(Evaluator& ev, const Expr& target, uint32_t env) {
  if (is_literal_pattern(target)) return std::optional<Reference>();
  Reference r = JS_TRY(ev.eval_reference(target, env));
  return std::optional<Reference>(std::move(r));
}

// The counterpart of bind_array for expressions. A failure in a target, a default or a write
// closes the iterator, while a failed step for an ordinary element or a hole returns directly,
// without closing it.
Result<void> assign_array(Evaluator& ev, const ArrayExpr& a, const JsValue& value, uint32_t env) {
  Interp& interp = ev.interp;
  ValueWalk walk = JS_TRY(ValueWalk::open(interp, value));
  Result<void> pending;
  for (const Expr* el : a.elements) {
    if (!el) {
      JS_TRY(next_or_undefined(interp, walk));
      continue;
    }
    if (el->kind == ExprKind::Spread) {
      const Expr& t = *el->as<SpreadExpr>().operand;
      // The rest target is also evaluated before the remaining values are collected, and its
      // failure has to close the iterator, which is why it goes into `pending`.
      auto ref = target_reference(ev, t, env);
      if (!ref) {
        pending = std::unexpected(std::move(ref.error()));
        break;
      }
      auto rest = collect_rest(interp, walk);
      if (!rest) return walk.close(interp, std::unexpected(std::move(rest.error())));
      JsValue arr = JS_TRY(array_of(ev, *rest));
      pending = assign_leaf(ev, t, nullptr, *ref, std::move(arr), env);
      break;
    }
    auto [t, def] = split_default(*el);
    auto ref = target_reference(ev, *t, env);
    if (!ref) {
      pending = std::unexpected(std::move(ref.error()));
      break;
    }
    JsValue v = JS_TRY(next_or_undefined(interp, walk));
    pending = assign_leaf(ev, *t, def, *ref, std::move(v), env);
    if (!pending) break;
  }
  return walk.close(interp, std::move(pending));
}

Result<void> assign_object(Evaluator& ev, const ObjectExpr& o, const JsValue& value, uint32_t env) {
  if (value.is_nullish()) return type_error(kNullishDestructure);
  std::vector<PropertyKey> used;
  for (const ObjectProp& p : o.props) {
    if (p.kind == ObjectProp::Kind::Spread) {
      // The target comes first, then the copy of the remaining properties, whose getters can run
      // script.
      auto ref = JS_TRY(target_reference(ev, *p.value, env));
      JsValue rest = JS_TRY(rest_object(ev, value, used));
      JS_CHECK(assign_leaf(ev, *p.value, nullptr, ref, std::move(rest), env));
      continue;
    }
    // An accessor, a method or a property without a value is legal in an object literal but names
    // nothing that can be assigned to.
    if (p.kind == ObjectProp::Kind::Accessor || !p.value ||
        (p.value->kind == ExprKind::Function && p.value->as<FunctionExpr>().fkind == FunctionKind::Method))
      return syntax_error("invalid destructuring assignment target");
    // The order is key, target, value: `({[k()]: o().x} = src)` calls `k`, then `o`, and only then
    // reads from `src`. The default and the write follow in assign_leaf.
    PropertyKey key = JS_TRY(prop_name_key(ev, p.key, env));
    auto [t, def] = split_default(*p.value);
    auto ref = JS_TRY(target_reference(ev, *t, env));
    JsValue v = JS_TRY(get_by_key(ev.interp, value, key));
    JS_CHECK(assign_leaf(ev, *t, def, ref, std::move(v), env));
    used.push_back(std::move(key));
  }
  return {};
}

}  // namespace

// Appends in source order, does not clear `out` and keeps duplicates. Holes are skipped, and
// defaults are not searched since they bind nothing in the pattern.
void bound_names(const Pattern& p, std::vector<std::string>& out) {
  switch (p.kind) {
    case Pattern::Kind::Identifier: out.push_back(p.name); break;
    case Pattern::Kind::Array:
      for (const auto& el : p.elements)
        if (el && el->target) bound_names(*el->target, out);
      if (p.rest) bound_names(*p.rest, out);
      break;
    case Pattern::Kind::Object:
      for (const auto& prop : p.properties)
        if (prop.target) bound_names(*prop.target, out);
      if (p.object_rest) out.push_back(*p.object_rest);
      break;
  }
}

// bind_array and bind_object call back into this function for their elements, so each level of
// nesting passes a checkpoint.
Result<void> bind_pattern(Evaluator& ev, const Pattern& pattern, JsValue value, VarKind kind, uint32_t env) {
  JS_CHECK(ev.checkpoint());
  switch (pattern.kind) {
    case Pattern::Kind::Identifier: return bind_target(ev, pattern, std::move(value), kind, env);
    case Pattern::Kind::Array: return bind_array(ev, pattern, value, kind, env);
    case Pattern::Kind::Object: return bind_object(ev, pattern, value, kind, env);
  }
  return {};
}

Result<void> declare_and_bind_pattern(Evaluator& ev, const Pattern& pattern, JsValue value, uint32_t env) {
  std::vector<std::string> names;
  bound_names(pattern, names);
  // All names are put into `env` before any default runs, so a default that mentions a later name
  // of the pattern meets this record's binding and not an outer variable of the same name.
  for (const auto& n : names) JS_CHECK(ev.put_binding(env, n, Binding{JsValue::undefined(), true, false}));
  return bind_pattern(ev, pattern, std::move(value), VarKind::Let, env);
}

Result<void> assign_pattern(Evaluator& ev, const Expr& target, JsValue value, uint32_t env) {
  JS_CHECK(ev.checkpoint());
  if (target.kind == ExprKind::Array) return assign_array(ev, target.as<ArrayExpr>(), value, env);
  if (target.kind == ExprKind::Object) return assign_object(ev, target.as<ObjectExpr>(), value, env);
  // Reached for a target that is no literal, with the value already at hand. Leaves inside a
  // pattern do not come this way: assign_leaf writes them through the Reference made earlier.
  Reference r = JS_TRY(ev.eval_reference(target, env));
  return ev.put_reference(r, std::move(value));
}

}  // namespace js
