// Script functions: creation, declaration instantiation and calls.
#include <fmt/format.h>

#include "eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// The evaluator running on this thread (each run has a thread of its own).
thread_local Evaluator* current_evaluator = nullptr;

// Gives the `length` of a function: counting stops at the first default or rest parameter, so `(a,
// b = 1, c)` gives 1.
uint32_t expected_arg_count(const std::vector<BindingElement>& params) {
  uint32_t n = 0;
  for (const auto& p : params) {
    if (p.is_rest || p.default_value) break;
    ++n;
  }
  return n;
}

}  // namespace

// Saves the evaluator that was current and restores it on destruction, so these guards must be
// destroyed in reverse order of creation. call_script_function finds its evaluator through this.
CurrentEvaluator::CurrentEvaluator(Evaluator& ev) : previous_(current_evaluator) { current_evaluator = &ev; }
CurrentEvaluator::~CurrentEvaluator() { current_evaluator = previous_; }

// Native entry registered for script functions by make_function. It only reports an error; running
// a body is the work of call_script_function.
void script_function_marker(Completion& result, Interp&, JsValue, const JsValue*, size_t) {
  result = type_error("function is not callable");
}

Completion call_script_function(Interp& interp, ObjId object, JsValue this_value, std::span<const JsValue> args) {
  Evaluator* ev = current_evaluator;
  // The function table belongs to one evaluator, so a call from a different interpreter, or with
  // no evaluator current, is refused.
  if (!ev || &ev->interp != &interp) return type_error("function is not callable");
  auto it = ev->script_of_object.find(object);
  if (it == ev->script_of_object.end()) return type_error("function is not callable");
  return ev->call_script(it->second, std::move(this_value), args);
}

// Drops the records added since mark, but only if no function was created meanwhile. A function
// stores the index of its record, so truncating after one was made could leave it pointing at a
// record that is gone or reused.
void Evaluator::release_envs(size_t mark, uint64_t made_before) {
  if (functions_made == made_before && envs.size() > mark) envs.resize(mark);
}

Completion Evaluator::make_function(const std::vector<BindingElement>& params, const std::vector<Stmt*>& body,
                                    uint32_t env, FunctionKind kind, bool is_strict, std::string_view name) {
  bool arrow = kind == FunctionKind::Arrow;
  // Counting each creation tells every release_envs still pending further out to keep its records.
  ++functions_made;
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::FunctionPrototype]);
  FunctionId id = add_function(interp, fn::Builtin{script_function_marker, obj, 0});
  define_str_property(interp.heap, obj, "length",
                      Property::data(JsValue::number(expected_arg_count(params)), false, false, true));
  define_str_property(interp.heap, obj, "name", Property::data(JsValue::string(name), false, false, true));
  if (kind == FunctionKind::Ordinary) {
    // The object instances would inherit from; not configurable, as for
    // every ordinary function.
    ObjId proto = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
    define_str_property(interp.heap, proto, "constructor", Property::data(JsValue::function(id), true, false, true));
    define_str_property(interp.heap, obj, "prototype", Property::data(JsValue::object(proto), true, false, false));
  }
  // Stores pointers to the parameters and body, so the syntax tree must outlive the function.
  // Strictness is inherited from the code running at creation.
  scripts.push_back(ScriptFunction{&params, &body, env, arrow, is_strict || strict});
  script_of_object[obj] = static_cast<uint32_t>(scripts.size() - 1);
  return JsValue::function(id);
}

Completion Evaluator::eval_function(const FunctionExpr& f, uint32_t env) {
  if (f.is_generator) return syntax_error("generators are not supported in this build");
  if (f.is_async) return syntax_error("async functions are not supported in this build");
  bool arrow = f.fkind == FunctionKind::Arrow;
  // The record is made first so the function can capture it, and the name is bound afterwards,
  // once the function value exists. Recursion then works even if the outer variable is reassigned.
  if (f.name && !arrow) {
    // A named function expression sees its own name in a record of its own.
    uint32_t own = JS_TRY(new_env(env));
    JsValue v = JS_TRY(make_function(f.params, f.body, own, f.fkind, f.is_strict, *f.name));
    envs[own].bindings.insert_or_assign(*f.name, Binding{v, false, true});
    return v;
  }
  return make_function(f.params, f.body, env, f.fkind, f.is_strict, f.name ? std::string_view(*f.name) : "");
}

// Gives an anonymous function the name of its target, so `const f = () => 1` has the name "f".
// Functions with a name of their own keep it, and generator and async functions go to eval to be
// rejected.
Completion Evaluator::eval_named(const Expr& e, uint32_t env, std::string_view name) {
  if (e.kind != ExprKind::Function) return eval(e, env);
  const auto& f = e.as<FunctionExpr>();
  if (f.name || f.is_generator || f.is_async) return eval(e, env);
  return make_function(f.params, f.body, env, f.fkind, f.is_strict, name);
}

Result<void> Evaluator::instantiate_functions(const std::vector<Stmt*>& body, uint32_t env, bool var_scoped) {
  for (const Stmt* s : body) {
    if (s->kind != StmtKind::FunctionDeclaration) continue;
    const auto& d = s->as<FunctionDeclarationStmt>();
    if (d.is_generator) return syntax_error("generators are not supported in this build");
    if (d.is_async) return syntax_error("async functions are not supported in this build");
    JsValue v = JS_TRY(make_function(d.params, d.body, env, FunctionKind::Ordinary, d.is_strict, d.name));
    // At global level the function goes through declare_var and set_identifier, like a var.
    // Elsewhere it is written straight into the record, so the last of several declarations with
    // one name wins.
    if (var_scoped && envs[env].is_global) {
      JS_CHECK(declare_var(env, d.name));
      JS_CHECK(set_identifier(env, d.name, std::move(v)));
    } else {
      envs[env].bindings.insert_or_assign(d.name, Binding{std::move(v), true, true});
    }
  }
  return {};
}

// Walks outward because an arrow function's record has no `this` binding; the search therefore
// ends at the enclosing ordinary function's value, or at undefined if no record has one.
Completion Evaluator::this_value(uint32_t env) {
  std::optional<uint32_t> cur = env;
  while (cur) {
    auto it = envs[*cur].bindings.find(std::string(kThisBinding));
    if (it != envs[*cur].bindings.end()) return it->second.value;
    cur = envs[*cur].outer;
  }
  return JsValue::undefined();
}

Completion Evaluator::call_script(uint32_t index, JsValue this_arg, std::span<const JsValue> args) {
  JS_CHECK(checkpoint());
  // A copy, because the body may create functions and grow scripts, after which a reference into
  // it might not hold.
  ScriptFunction f = scripts[index];
  size_t mark = envs.size();
  uint64_t made = functions_made;
  uint32_t fenv = JS_TRY(new_env(f.env));
  if (!f.arrow) {
    // Non-strict functions see the global object in place of a null or undefined `this`.
    if (!f.strict && this_arg.is_nullish()) this_arg = JsValue::object(*interp.global_object);
    envs[fenv].bindings.insert_or_assign(std::string(kThisBinding), Binding{std::move(this_arg), false, true});
  }
  bool saved_strict = strict;
  strict = f.strict;
  // The lambda confines the early exits of JS_TRY and JS_CHECK, so strict is restored and the
  // records are released on failure as well.
  auto body = [&]() -> Completion {
    for (size_t i = 0; i < f.params->size(); ++i) {
      const BindingElement& p = (*f.params)[i];
      if (!p.pattern || p.pattern->kind != Pattern::Kind::Identifier)
        return syntax_error("destructuring is not supported in this build");
      JsValue v;
      if (p.is_rest) {
        std::vector<JsValue> rest;
        // With fewer arguments than parameters before it, the loop does not run and the rest array
        // is empty.
        for (size_t j = i; j < args.size(); ++j) rest.push_back(args[j]);
        v = JsValue::object(create_array_from_values(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], rest));
      } else {
        v = i < args.size() ? args[i] : JsValue::undefined();
        // An explicitly passed undefined also selects the default. Parameters are bound left to
        // right in fenv, so in `(a, b = a)` the default can read a.
        if (v.is_undefined() && p.default_value) v = JS_TRY(eval(*p.default_value, fenv));
      }
      envs[fenv].bindings.insert_or_assign(p.pattern->name, Binding{std::move(v), true, true});
    }
    if (!f.arrow) {
      bool shadowed = false;
      // A parameter called `arguments` wins over the built-in object. Reading p.pattern is valid
      // here because the loop above has rejected missing patterns.
      for (const auto& p : *f.params) shadowed = shadowed || p.pattern->name == "arguments";
      if (!shadowed) {
        // An unmapped arguments object: indices, then a non-enumerable length.
        ObjId a = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
        for (size_t i = 0; i < args.size(); ++i)
          define_str_property(interp.heap, a, std::to_string(i), Property::data(args[i], true, true, true));
        define_str_property(interp.heap, a, "length",
                            Property::data(JsValue::number(static_cast<double>(args.size())), true, false, true));
        set_object_data(interp.heap, a, slot::Arguments{});
        envs[fenv].bindings.insert_or_assign("arguments", Binding{JsValue::object(a), true, true});
      }
    }
    // All names are set up before the first statement. Functions come last and capture fenv; one
    // that shares a parameter's name replaces its value.
    hoist_vars(*f.body, fenv);
    JS_CHECK(instantiate_lexical(*f.body, fenv));
    JS_CHECK(instantiate_functions(*f.body, fenv, true));
    Outcome o = JS_TRY(exec_list(*f.body, fenv));
    if (o.kind == Outcome::Kind::Return) return o.value;
    // Falling off the end gives undefined; the completion value of the last statement is dropped.
    return JsValue::undefined();
  };
  Completion result = body();
  strict = saved_strict;
  release_envs(mark, made);
  return result;
}

}  // namespace js
