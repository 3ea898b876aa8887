// Script functions: creation, declaration instantiation, calls and
// construction of script constructors.
#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "front/prepass.hpp"
#include "interp/eval_internal.hpp"
#include "interp/repeated_call.hpp"
#include "interp/generator.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// The evaluator running on this thread (each run has a thread of its own).
thread_local Evaluator* current_evaluator = nullptr;

uint32_t expected_arg_count(const std::vector<BindingElement>& params) {
  uint32_t n = 0;
  for (const auto& p : params) {
    if (p.is_rest || p.default_value) break;
    ++n;
  }
  return n;
}

constexpr std::string_view kThisBeforeSuper =
    "Must call super constructor in derived class before accessing 'this' or returning from derived constructor";

}  // namespace

CurrentEvaluator::CurrentEvaluator(Evaluator& ev) : previous_(current_evaluator) { current_evaluator = &ev; }
CurrentEvaluator::~CurrentEvaluator() { current_evaluator = previous_; }

Evaluator* running_evaluator(Interp& interp) {
  Evaluator* ev = current_evaluator;
  return ev && &ev->interp == &interp ? ev : nullptr;
}

std::optional<uint32_t> script_index_of(Interp& interp, FunctionId f) {
  Evaluator* ev = running_evaluator(interp);
  if (!ev) return std::nullopt;
  const auto* b = std::get_if<fn::Builtin>(&interp.functions[f]);
  if (!b || b->native != script_function_marker || b->evaluator != ev->serial) return std::nullopt;
  return b->script;
}

bool call_charges_steps(Interp& interp, FunctionId f) {
  auto index = script_index_of(interp, f);
  if (!index) return false;
  const ScriptFunction& sf = running_evaluator(interp)->scripts[*index];
  return !sf.cls && !sf.generator && !sf.async;
}

void script_function_marker(Completion& result, Interp&, JsValue, const JsValue*, size_t) {
  result = type_error("function is not callable");
}

Completion call_script_function(Interp& interp, const fn::Builtin& record, JsValue this_value,
                                std::span<const JsValue> args) {
  Evaluator* ev = running_evaluator(interp);
  if (!ev || record.evaluator != ev->serial) return type_error("function is not callable");
  return run_script_call(*ev, record.script, std::move(this_value), args);
}

Completion Evaluator::call_function(FunctionId f, JsValue&& this_value, std::span<const JsValue> args) {
  return call_function_here(f, std::move(this_value), args);
}

Completion to_object_value(Interp& interp, const JsValue& v) {
  if (v.is_object_like()) return v;
  Intrinsic proto;
  switch (v.tag()) {
    case ValueTag::Bool: proto = Intrinsic::BooleanPrototype; break;
    case ValueTag::Number: proto = Intrinsic::NumberPrototype; break;
    case ValueTag::Str: proto = Intrinsic::StringPrototype; break;
    case ValueTag::Symbol: proto = Intrinsic::SymbolPrototype; break;
    case ValueTag::BigInt: proto = Intrinsic::BigIntPrototype; break;
    default: return type_error("Cannot convert undefined or null to object");
  }
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[proto].has_value()
                                            ? interp.intrinsics[proto]
                                            : interp.intrinsics[Intrinsic::ObjectPrototype]);
  set_object_data(interp.heap, obj, slot::PrimitiveWrapper{v});
  return JsValue::object(obj);
}

void Evaluator::release_envs(size_t mark, uint64_t made_before) {
  // Records a suspended generator holds stay.
  if (functions_made == made_before && generators) mark = std::max(mark, pinned_env_floor(*this));
  if (functions_made == made_before && envs.size() > mark) {
    if (!mapped_arguments.empty()) detach_mapped_arguments(*this, mark);
    uint64_t freed = 0;
    for (size_t i = mark; i < envs.size(); ++i) {
      EnvRecord& rec = envs[i];
      freed += rec.charged_bytes;
      envs.empty_released(rec, kSpareCapacity);
    }
    interp.heap.shrink_storage(freed);
    envs.truncate(mark);
  }
}

Completion Evaluator::make_function(const std::vector<BindingElement>& params, const std::vector<Stmt*>& body,
                                    uint32_t env, FunctionKind kind, bool is_strict, std::string_view name) {
  bool arrow = kind == FunctionKind::Arrow;
  ++functions_made;
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::FunctionPrototype]);
  FunctionId id =
      add_function(interp, fn::Builtin{script_function_marker, obj, 0, serial, static_cast<uint32_t>(scripts.size())});
  bool ordinary = kind == FunctionKind::Ordinary, sloppy = !is_strict && !strict;
  // Most closures are only ever called: their own properties, the
  // prototype object too, are made when first needed.
  using Shape = FunctionTableSeed::Shape;
  auto parent = interp.intrinsics[Intrinsic::ObjectPrototype];
  // (An anonymous closure's empty name is made without looking at its text.)
  seed_function_table(interp.heap, obj,
                      FunctionTableSeed{name.empty() ? JsString() : JsString(name), expected_arg_count(params), id, parent.value_or(0),
                                        parent.has_value(),
                                        !ordinary ? Shape::LengthName : sloppy ? Shape::Sloppy : Shape::WithPrototype});
  // The code record, made in its slot.
  ScriptFunction& sf = scripts.emplace_back();
  sf.params = &params;
  sf.body = &body;
  sf.env = env;
  const EnvRecord& closed = envs[env];
  sf.env_in_with = closed.in_with || (closed.rare && closed.rare->with_object);
  sf.arrow = arrow;
  sf.strict = is_strict || strict;
  sf.flavour = kind;
  sf.id = id;
  sf.private_env = current_private_env;
  // A closure made again from a body already called starts with its shape,
  // so even its first call takes the quick path.
  if (quick_bodies) {
    if (last_made_shape.first == &body) {
      sf.shape = last_made_shape.second;
    } else if (auto known = call_shapes.find(&body); known != call_shapes.end()) {
      sf.shape = &known->second;
      last_made_shape = {&body, sf.shape};
    }
  }
  // The code record is held for the rest of the run, as the function is.
  interp.heap.grow_storage(kScriptFunctionBytes);
  return JsValue::function(id);
}

namespace {

// eval_function of an async or generator function, or of a named function
// expression (not an arrow): out of line, so that making a plain closure
// holds no frame for the records and bindings these need.
[[gnu::noinline]] Completion eval_other_function(Evaluator& ev, const FunctionExpr& f, uint32_t env) {
  bool arrow = f.fkind == FunctionKind::Arrow;
  if (f.is_async && f.is_generator) {
    if (f.name) {
      uint32_t own = JS_TRY(ev.new_env(env));
      JsValue v = JS_TRY(make_async_generator_function(ev, f.params, f.body, own, f.is_strict, *f.name));
      JS_CHECK(ev.put_binding(own, *f.name, Binding{v, false, true, true}));
      ev.number_bindings(own, &f, {*f.name});
      return v;
    }
    return make_async_generator_function(ev, f.params, f.body, env, f.is_strict, "");
  }
  if (f.is_async) {
    if (f.name && !arrow) {
      uint32_t own = JS_TRY(ev.new_env(env));
      JsValue v = JS_TRY(make_async_function(ev, f.params, f.body, own, false, f.is_strict, *f.name));
      JS_CHECK(ev.put_binding(own, *f.name, Binding{v, false, true, true}));
      ev.number_bindings(own, &f, {*f.name});
      return v;
    }
    return make_async_function(ev, f.params, f.body, env, arrow, f.is_strict, f.name ? std::string_view(*f.name) : "");
  }
  if (f.is_generator) {
    if (f.name) {
      uint32_t own = JS_TRY(ev.new_env(env));
      JsValue v = JS_TRY(make_generator_function(ev, f.params, f.body, own, f.is_strict, *f.name));
      JS_CHECK(ev.put_binding(own, *f.name, Binding{v, false, true, true}));
      ev.number_bindings(own, &f, {*f.name});
      return v;
    }
    return make_generator_function(ev, f.params, f.body, env, f.is_strict, "");
  }
  // A named function expression sees its own name in a record of its own.
  uint32_t own = JS_TRY(ev.new_env(env));
  JsValue v = JS_TRY(ev.make_function(f.params, f.body, own, f.fkind, f.is_strict, *f.name));
  JS_CHECK(ev.put_binding(own, *f.name, Binding{v, false, true, true}));
  ev.number_bindings(own, &f, {*f.name});
  return v;
}

}  // namespace

Completion Evaluator::eval_function(const FunctionExpr& f, uint32_t env) {
  if (f.is_async || f.is_generator || (f.name && f.fkind != FunctionKind::Arrow)) [[unlikely]]
    return eval_other_function(*this, f, env);
  return make_function(f.params, f.body, env, f.fkind, f.is_strict, f.name ? std::string_view(*f.name) : "");
}

Completion Evaluator::eval_named(const Expr& e, uint32_t env, std::string_view name) {
  if (e.kind == ExprKind::Class) {
    const auto& c = e.as<ClassExpr>().class_def;
    return eval_class(c, env, c.name ? std::string_view(*c.name) : name);
  }
  if (e.kind != ExprKind::Function) return eval(e, env);
  const auto& f = e.as<FunctionExpr>();
  if (f.name) return eval(e, env);
  JS_CHECK(checkpoint());
  if (f.is_async && f.is_generator) return make_async_generator_function(*this, f.params, f.body, env, f.is_strict, name);
  if (f.is_async) return make_async_function(*this, f.params, f.body, env, f.fkind == FunctionKind::Arrow, f.is_strict, name);
  if (f.is_generator) return make_generator_function(*this, f.params, f.body, env, f.is_strict, name);
  return make_function(f.params, f.body, env, f.fkind, f.is_strict, name);
}

Result<void> Evaluator::instantiate_functions(const std::vector<Stmt*>& body, uint32_t env, bool var_scoped) {
  for (const Stmt* labelled : body) {
    const Stmt* s = prepass::unlabelled(labelled);
    if (s->kind != StmtKind::FunctionDeclaration) continue;
    const auto& d = s->as<FunctionDeclarationStmt>();
    JsValue v = d.is_async && d.is_generator
                    ? JS_TRY(make_async_generator_function(*this, d.params, d.body, env, d.is_strict, d.name))
                : d.is_async     ? JS_TRY(make_async_function(*this, d.params, d.body, env, false, d.is_strict, d.name))
                : d.is_generator ? JS_TRY(make_generator_function(*this, d.params, d.body, env, d.is_strict, d.name))
                               : JS_TRY(make_function(d.params, d.body, env, FunctionKind::Ordinary, d.is_strict, d.name));
    if (var_scoped && envs[env].is_global) {
      JS_CHECK(define_global_function(*this, d.name, std::move(v)));
    } else {
      JS_CHECK(put_binding(env, d.name, Binding{std::move(v), true, true}));
    }
  }
  return {};
}

std::optional<uint32_t> Evaluator::function_env_of(uint32_t env) const {
  std::optional<uint32_t> cur = env;
  while (cur) {
    if (envs[*cur].function_env) return cur;
    cur = envs[*cur].outer;
  }
  return std::nullopt;
}

Completion Evaluator::this_value_outward(uint32_t env) {
  std::optional<uint32_t> cur = env;
  while (cur) {
    // A call's record binds `this` first (the look-up's first match).
    BindingTable& table = envs[*cur].bindings;
    auto* it = table.size() && same_name(table.entry(0).first, kThisBinding) ? &table.entry(0) : table.find(kThisBinding);
    if (it) {
      if (!it->second.initialized) return reference_error(kThisBeforeSuper);
      return it->second.value;
    }
    if (envs[*cur].is_global) return JsValue::object(*interp.global_object);
    cur = envs[*cur].outer;
  }
  return JsValue::undefined();
}

Completion Evaluator::new_target_value(uint32_t env) {
  auto f = function_env_of(env);
  if (!f) return JsValue::undefined();
  return new_target_of(*f);
}

Completion Evaluator::materialize_arguments(uint32_t env) {
  const ScriptFunction f = scripts[*envs[env].script];
  std::vector<JsValue> args = std::move(envs[env].call_args);
  envs[env].call_args.clear();
  // The arguments object holds them from now on, counted as its properties.
  uint64_t kept = std::min<uint64_t>(args.size() * kElementSlotBytes, envs[env].charged_bytes);
  envs[env].charged_bytes -= kept;
  interp.heap.shrink_storage(kept);
  // An unmapped arguments object: indices, then a non-enumerable length.
  ObjId a = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
  for (size_t i = 0; i < args.size(); ++i)
    define_str_property(interp.heap, a, std::to_string(i), Property::data(args[i], true, true, true));
  define_str_property(interp.heap, a, "length",
                      Property::data(JsValue::number(static_cast<double>(args.size())), true, false, true));
  // Iterable like an array; `callee` names the function in sloppy code
  // with plain parameters and is poisoned everywhere else.
  JsValue values = get_data_value(interp.heap, *interp.intrinsics[Intrinsic::ArrayPrototype], "values");
  if (values.is_function())
    define_symbol_property(interp.heap, a, interp.well_known(WellKnown::Iterator),
                           Property::data(values, true, false, true));
  bool simple = std::all_of(f.params->begin(), f.params->end(), [](const BindingElement& p) {
    return p.pattern && p.pattern->kind == Pattern::Kind::Identifier && !p.default_value && !p.is_rest;
  });
  auto thrower = get_own_str_property(interp.heap, *interp.intrinsics[Intrinsic::FunctionPrototype], "caller");
  if (!f.strict && simple)
    define_str_property(interp.heap, a, "callee", Property::data(JsValue::function(f.id), true, false, true));
  else if (thrower && thrower->is_accessor())
    define_str_property(interp.heap, a, "callee", Property::accessor(thrower->value, thrower->setter, false, false));
  slot::Arguments data{env, {}};
  if (!f.strict && simple) {
    // Sloppy code with plain parameters: each index below both counts
    // aliases its parameter, the last of duplicated names winning.
    size_t mapped = std::min(args.size(), f.params->size());
    data.map.resize(mapped);
    std::unordered_set<std::string_view> seen;
    for (size_t i = f.params->size(); i-- > 0;) {
      const std::string& name = (*f.params)[i].pattern->name;
      if (!seen.insert(name).second || i >= mapped) continue;
      data.map[i] = name;
      // The parameter may have been assigned before this first read.
      auto v = get_identifier(env, name, false);
      if (v) define_str_property(interp.heap, a, std::to_string(i), Property::data(*v, true, true, true));
    }
    if (mapped > 0) mapped_arguments.push_back(a);
  }
  set_object_data(interp.heap, a, std::move(data));
  JsValue made = JsValue::object(a);
  envs[env].bindings.insert_or_assign("arguments", Binding{made, true, true});
  return made;
}

Completion Evaluator::call_script(uint32_t index, JsValue this_arg, std::span<const JsValue> args) {
  if (scripts[index].cls) {
    std::string name = scripts[index].cls->name;
    if (name.empty()) return type_error("Class constructors cannot be invoked without 'new'");
    return type_error(fmt::format("Class constructor {} cannot be invoked without 'new'", name));
  }
  if (scripts[index].generator && scripts[index].async)
    return start_async_generator(*this, index, std::move(this_arg), args);
  if (scripts[index].generator) return start_generator(*this, index, std::move(this_arg), args);
  if (scripts[index].async) return start_async(*this, index, std::move(this_arg), args);
  return run_script(index, std::move(this_arg), args, JsValue::undefined());
}

Result<uint32_t> Evaluator::make_call_env(uint32_t index, JsValue this_arg, JsValue new_target) {
  const ScriptFunction& f = scripts[index];
  bool arrow = f.arrow;
  bool derived = f.cls && f.cls->derived;
  bool is_strict = f.strict;
  uint32_t closure = f.env;
  if (!arrow && !derived && !is_strict) {
    JS_CHECK(make_sloppy_this(interp, this_arg));
  }
  size_t names = call_shape(index).bound_names.size();
  uint32_t fenv = JS_TRY(new_env(closure));
  // Room for every name the call's record will hold (`arguments` among them
  // when it is bound), and `this`.
  envs[fenv].bindings.reserve(names + (arrow ? 0 : 1));
  if (!arrow) {
    EnvRecord& rec = envs[fenv];
    rec.function_env = true;
    rec.script = index;
    // Plain calls need no rare part (a method's home object is its
    // function's), nor does a construction of the function itself.
    if (new_target.is_function() && new_target.as_function() == f.id) rec.constructed = true;
    else if (!new_target.is_undefined()) rare_part(fenv).new_target = std::move(new_target);
    // The record is new: `this` is its first binding.
    if (derived) JS_CHECK(put_new_binding(fenv, kThisBinding, Binding{JsValue::undefined(), false, false}));
    else JS_CHECK(put_new_binding(fenv, kThisBinding, Binding{std::move(this_arg), false, true}));
  }
  return fenv;
}

// Names the entries of a slot parked by a call of another body as
// make_fresh_quick_call_env names them for `f` (`this`, the parameters,
// then the vars, flagged as those are), their values left to be stored,
// and marks and numbers the record as that does.
[[gnu::noinline]] void name_parked_entries(EnvRecord& rec, const ScriptFunction& f, const CallShape& shape) {
  BindingTable& table = rec.bindings;
  table.resize_unindexed(shape.record_entries);
  // Walked by address: the flags stored would otherwise have the table's
  // storage read again for each entry.
  BindingTable::Entry* e = table.entries();
  auto name = [&e](std::string_view text, bool is_mutable) {
    e->first = text;
    e->second.is_mutable = is_mutable;
    e->second.initialized = true;
    e->second.sloppy_assignment_ignored = false;
    ++e;
  };
  if (!f.arrow) name(kThisBinding, false);
  for (const BindingElement& p : *f.params) name(p.pattern->name, true);
  for (std::string_view v : shape.fresh_vars) name(v, true);
  rec.function_env = !f.arrow;
  rec.script.reset();
  rec.scope = f.body;
  rec.numbered.first = f.arrow ? 0 : 1;
  rec.numbered.count = shape.bound_count;
}

namespace {

// The entries a fresh call record has room for at least.
constexpr size_t kFreshCallEntries = 4;

}  // namespace

Result<uint32_t> Evaluator::make_fresh_quick_call_env(uint32_t index, JsValue& this_arg, std::span<const JsValue> args) {
  // The slot new_env would take, its entries appended one after another,
  // then marked, numbered and charged as a parked one is.
  EnvRecord& rec = *JS_TRY(add_record());
  const ScriptFunction& f = scripts[index];
  const CallShape& shape = *f.shape;
  const std::vector<BindingElement>& params = *f.params;
  BindingTable& table = rec.bindings;
  // Room for a few entries at least: the slot's storage, kept when the
  // record is released, then serves the next small call made in it (a
  // closure's maker after the closure's own call) without a new block.
  table.reserve(std::max<size_t>(shape.record_entries, kFreshCallEntries));
  if (!f.arrow) {
    rec.script = index;
    table.append_unindexed(kThisBinding, std::move(this_arg), false);
  }
  const size_t given = std::min<size_t>(shape.param_count, args.size());
  for (size_t i = 0; i < given; ++i) table.append_unindexed(params[i].pattern->name, args[i]);
  for (size_t i = given; i < shape.param_count; ++i) table.append_unindexed(params[i].pattern->name, JsValue::undefined());
  for (std::string_view name : shape.fresh_vars) table.append_unindexed(name, JsValue::undefined());
  rec.function_env = !f.arrow;
  rec.scope = f.body;
  rec.numbered.first = f.arrow ? 0 : 1;
  rec.numbered.count = shape.bound_count;
  return open_quick_record(*this, rec, f, shape);
}

namespace {

// A body that is one return statement (an arrow's concise body among them)
// adds constant work to its expression: charged with the call.
bool one_return(const std::vector<Stmt*>& list, bool ordinary_body) {
  return list.size() == 1 && list[0]->kind == StmtKind::Return && ordinary_body;
}

// The expression such a body returns (none for `return;` or another body).
const Expr* returned_expression(const std::vector<Stmt*>& list, bool ordinary_body) {
  return one_return(list, ordinary_body) ? list[0]->as<ReturnStmt>().argument : nullptr;
}

}  // namespace

const CallShape& Evaluator::work_out_call_shape(uint32_t index) {
  const ScriptFunction& f = scripts[index];
  auto it = call_shapes.find(f.body);
  if (it == call_shapes.end()) {
    CallShape shape;
    shape.names = call_record_names(f);
    std::vector<std::string> names;
    for (const auto& p : *f.params) {
      if (!p.pattern) continue;
      if (p.pattern->kind == Pattern::Kind::Identifier) {
        shape.shadowed = shape.shadowed || p.pattern->name == "arguments";
        continue;
      }
      names.clear();
      bound_names(*p.pattern, names);
      shape.shadowed = shape.shadowed || std::find(names.begin(), names.end(), "arguments") != names.end();
    }
    shape.plain = std::all_of(f.params->begin(), f.params->end(), [](const BindingElement& p) {
      return p.pattern && p.pattern->kind == Pattern::Kind::Identifier && !p.default_value;
    });
    shape.keeps_arguments = !bodies || !bodies->walked.contains(f.body) || bodies->naming_arguments.contains(f.body);
    shape.direct = shape.plain && !shape.shadowed;
    // `arguments` once among the names the record may bind (the call's own
    // binding of it): no declaration or parameter is called so.
    prepass::NameList all;
    prepass::function_record_names(*f.params, *f.body, f.arrow, all);
    size_t named = static_cast<size_t>(std::count(all.begin(), all.end(), std::string_view("arguments")));
    shape.binds_arguments = !f.arrow && (shape.keeps_arguments || named != 1);
    shape.bound_names = shape.names;
    shape.declares_nothing = declares_nothing(*f.body);
    shape.var_names = hoisted_names(*f.body);
    shape.var_arguments = std::find(shape.var_names.begin(), shape.var_names.end(), "arguments") != shape.var_names.end();
    // Named once, so last (see prepass::function_record_names).
    if (!f.arrow && !shape.binds_arguments && !shape.bound_names.empty() && shape.bound_names.back() == "arguments")
      shape.bound_names.pop_back();
    for (size_t i = 0; shape.direct && i < f.params->size(); ++i) {
      const BindingElement& p = (*f.params)[i];
      if (p.is_rest) shape.direct = false;
      for (size_t j = 0; shape.direct && j < i; ++j)
        if ((*f.params)[j].pattern->name == p.pattern->name) shape.direct = false;
    }
    shape.vars_only = !shape.var_arguments && std::none_of(f.body->begin(), f.body->end(), [](const Stmt* labelled) {
      const Stmt* s = prepass::unlabelled(labelled);
      return s->kind == StmtKind::FunctionDeclaration || s->kind == StmtKind::ClassDeclaration ||
             (s->kind == StmtKind::VariableDeclaration && s->as<VariableDeclarationStmt>().var_kind != VarKind::Var);
    });
    if (shape.vars_only) {
      // Each text enters the pool now rather than on the first call's
      // declaration: the same bytes, counted in the same call.
      std::vector<std::string_view> order;
      std::unordered_set<std::string_view> seen;
      for (const auto& p : *f.params)
        if (p.pattern && p.pattern->kind == Pattern::Kind::Identifier) {
          order.push_back(p.pattern->name);
          seen.insert(p.pattern->name);
        }
      for (const auto& v : shape.var_names) {
        if (!seen.insert(v).second) continue;
        uint64_t pooled = 0;
        std::string_view kept = binding_names.keep(v, pooled);
        interp.heap.grow_storage(pooled);
        shape.fresh_vars.push_back(kept);
        order.push_back(kept);
      }
      if (!f.arrow && shape.binds_arguments) order.push_back("arguments");
      shape.in_order = shape.direct && order.size() == shape.bound_names.size() &&
                       std::equal(order.begin(), order.end(), shape.bound_names.begin());
    }
    bool short_names = std::all_of(shape.bound_names.begin(), shape.bound_names.end(),
                                   [](const std::string& name) { return name.size() <= kFreeTextBytes; });
    shape.quick = shape.direct && (shape.declares_nothing || shape.in_order) && (f.arrow || !shape.binds_arguments) &&
                  shape.bound_names.size() < BindingTable::kLinearLimit && short_names;
    shape.param_count = static_cast<uint32_t>(f.params->size());
    shape.bound_count = static_cast<uint32_t>(shape.bound_names.size());
    shape.record_entries = static_cast<uint32_t>((f.arrow ? 0 : 1) + f.params->size() + shape.fresh_vars.size());
    shape.record_bytes = kEnvRecordBytes + shape.record_entries * BindingTable::kEntryBytes;
    shape.returned = returned_expression(*f.body, true);
    it = call_shapes.emplace(f.body, std::move(shape)).first;
  }
  scripts[index].shape = &it->second;
  return it->second;
}

Result<void> Evaluator::bind_parameters(const ScriptFunction& f, uint32_t fenv, std::span<const JsValue> args) {
  // Each parameter's names are declared just before it is bound, so a
  // default sees the parameters to its left and its own in the dead zone.
  std::vector<std::string> names;
  // `f` may be an entry of the function table, which grows when a default
  // makes a function: what is needed of it is read first.
  const std::vector<BindingElement>* params = f.params;
  const std::vector<Stmt*>* body = f.body;
  bool arrow = f.arrow;
  // The call's record was made for this function, which worked its shape out.
  const CallShape& shape = f.shape ? *f.shape : call_shapes.at(f.body);
  // Where this call's own bindings start (after `this`).
  const size_t first = envs[fenv].bindings.size();
  bool shadowed = shape.shadowed;
  // The arguments object exists before the parameters are bound, so
  // defaults can read it; plain parameters run no code, so then it may come
  // after them (the order the record numbers its names in).
  bool plain = shape.plain;
  auto declare_arguments = [&]() -> Result<void> {
    if (arrow || shadowed || !shape.binds_arguments) return {};
    // Made when first read: most calls never look at it.
    // Kept with the record, so counted with it (and given back when it is
    // released or the arguments object takes them).
    if (shape.keeps_arguments) {
      std::vector<JsValue>& kept = envs[fenv].call_args;
      kept.assign(args.begin(), args.end());
      charge_env_bytes(fenv, args.size() * kElementSlotBytes);
    }
    static const std::string kArguments = "arguments";
    if (shape.direct && !shape.var_arguments)
      return put_new_binding(fenv, kArguments, Binding{JsValue::empty(), true, true});
    return put_binding(fenv, kArguments, Binding{JsValue::empty(), true, true});
  };
  if (!plain) JS_CHECK(declare_arguments());
  // Plain distinct names run no code while they are bound: each is made
  // with its value (the record lacks them all, besides `this`).
  size_t bound = 0;
  if (shape.direct) {
    for (; bound < params->size(); ++bound) {
      const std::string& name = (*params)[bound].pattern->name;
      JS_CHECK(put_new_binding(fenv, name, Binding{bound < args.size() ? args[bound] : JsValue::undefined(), true, true}));
    }
  }
  for (size_t i = bound; i < params->size(); ++i) {
    const BindingElement& p = (*params)[i];
    if (!p.pattern) return syntax_error("invalid parameter");
    if (p.pattern->kind == Pattern::Kind::Identifier) {
      JS_CHECK(put_binding(fenv, p.pattern->name, Binding{JsValue::undefined(), true, false}));
    } else {
      names.clear();
      bound_names(*p.pattern, names);
      for (const auto& n : names) JS_CHECK(put_binding(fenv, n, Binding{JsValue::undefined(), true, false}));
    }
    JsValue v;
    if (p.is_rest) {
      std::vector<JsValue> rest;
      for (size_t j = i; j < args.size(); ++j) rest.push_back(args[j]);
      v = JsValue::object(create_array_from_values(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], rest));
    } else {
      v = i < args.size() ? args[i] : JsValue::undefined();
      if (v.is_undefined() && p.default_value) {
        if (p.pattern->kind == Pattern::Kind::Identifier) v = JS_TRY(eval_named(*p.default_value, fenv, p.pattern->name));
        else v = JS_TRY(eval(*p.default_value, fenv));
      }
    }
    if (p.pattern->kind == Pattern::Kind::Identifier) {
      Binding& b = envs[fenv].bindings[p.pattern->name];
      b.value = std::move(v);
      b.initialized = true;
    } else {
      JS_CHECK(bind_pattern(*this, *p.pattern, std::move(v), VarKind::Let, fenv));
    }
    if (p.is_rest) break;
  }
  // As hoist_vars would, from the names worked out on the first call: with
  // direct parameters, a vars-only body's own vars are new to the record.
  if (shape.direct && shape.vars_only) {
    for (std::string_view n : shape.fresh_vars) JS_CHECK(put_new_binding(fenv, n, Binding{JsValue::undefined(), true, true}));
  } else if (!shape.declares_nothing) {
    for (const auto& n : shape.var_names) (void)declare_var(fenv, n);
  }
  // After the vars (a var called `arguments` keeps the arguments object),
  // so the record's order is the resolver's when nothing else is declared.
  if (plain) JS_CHECK(declare_arguments());
  if (!shape.declares_nothing && !shape.vars_only) {
    JS_CHECK(instantiate_lexical(*body, fenv));
    JS_CHECK(instantiate_functions(*body, fenv, true));
  }
  EnvRecord& rec = envs[fenv];
  if (shape.direct && (shape.declares_nothing || shape.in_order) &&
      rec.bindings.size() == first + shape.bound_names.size()) {
    // The parameters, vars and `arguments` (when bound) were appended just
    // now, one after another in the resolver's order.
    rec.scope = body;
    rec.numbered.first = static_cast<uint32_t>(first);
    rec.numbered.count = static_cast<uint32_t>(shape.bound_names.size());
  } else {
    number_bindings(fenv, body, shape.bound_names);
  }
  return {};
}

namespace {

// What a return statement gives back from a call's body, as exec runs it:
// its checkpoint, then its argument's value (undefined for none, or for an
// empty one).
[[gnu::always_inline]] inline Completion returned_value(Evaluator& ev, const ReturnStmt& r, uint32_t fenv) {
  JS_CHECK(ev.checkpoint());
  if (!r.argument) return JsValue::undefined();
  Completion v = ev.eval(*r.argument, fenv);
  if (v && v->is_empty()) *v = JsValue::undefined();
  return v;
}

}  // namespace

// A call's body that is not one returned expression, run for what it
// returns: the statements' own completion values are never seen, so none is
// kept. Each statement is charged and run as the statement list runs it; a
// `return` at the top, or the branch an `if` at the top takes, gives its
// value straight back, without an Outcome.
// A list that declares `using` at the top runs as a block; only a list
// that `may_use` it is looked through for one.
Completion run_call_statements(Evaluator& ev, const std::vector<Stmt*>& list, uint32_t fenv, bool ordinary_body,
                               bool may_use) {
  if (one_return(list, ordinary_body)) return JsValue::undefined();
  if (!ev.quick_bodies || (may_use && block_declares_using(list))) [[unlikely]] {
    Outcome o = JS_TRY(ev.exec_list(list, fenv));
    if (o.kind == Outcome::Kind::Return) return o.value;
    return JsValue::undefined();
  }
  Outcome abrupt;
  for (const Stmt* s : list) {
    switch (s->kind) {
      case StmtKind::Expression: {
        JS_CHECK(ev.checkpoint());
        // Its value is dropped: plain code is worked out into a scratch
        // value, without a Completion.
        const Expr& e = *s->as<ExpressionStmt>().expr;
        if (ev.quick_paths && plain_kind(e)) {
          JsValue dropped;
          if (!ev.eval_into(e, fenv, dropped)) return std::unexpected(std::move(ev.fault));
        } else {
          JS_CHECK(ev.eval(e, fenv));
        }
        continue;
      }
      case StmtKind::Return: return returned_value(ev, s->as<ReturnStmt>(), fenv);
      case StmtKind::If: {
        // As run_statement_in_place runs it: its checkpoint, the test, then
        // the branch taken, run as a statement at the top is (a return
        // statement's value given back here).
        JS_CHECK(ev.checkpoint());
        const auto& i = s->as<IfStmt>();
        JsValue t;
        if (!expression_into(ev, *i.test, fenv, t)) return std::unexpected(std::move(ev.fault));
        const Stmt* branch = to_boolean(t) ? i.consequent : i.alternate;
        if (!branch) continue;
        if (branch->kind == StmtKind::Return) return returned_value(ev, branch->as<ReturnStmt>(), fenv);
        s = branch;
        [[fallthrough]];
      }
      default: {
        if (s->kind == StmtKind::VariableDeclaration) {
          // As exec_in_place runs it, the completion value (none) left out.
          JS_CHECK(ev.checkpoint());
          JS_CHECK(ev.exec_declaration(s->as<VariableDeclarationStmt>(), fenv));
          continue;
        }
        JsValue value;
        if (!JS_TRY(run_statement_in_place(ev, *s, fenv, value, abrupt))) {
          // (An if statement makes an empty value undefined.)
          if (abrupt.kind == Outcome::Kind::Return)
            return abrupt.value.is_empty() ? JsValue::undefined() : std::move(abrupt.value);
          return JsValue::undefined();
        }
      }
    }
  }
  return JsValue::undefined();
}

namespace {
// run_quick_script out of line, for run_script (which the fast paths pass by).
[[gnu::noinline]] Completion run_quick_script_outlined(Evaluator& ev, uint32_t index, JsValue&& this_arg,
                                                 std::span<const JsValue> args, bool constructed) {
  return ev.run_quick_script(index, std::move(this_arg), args, constructed);
}
}  // namespace

RepeatedCall::RepeatedCall(Interp& interp, FunctionId f) : interp_(interp), f_(f) {
  if (auto index = script_index_of(interp, f)) {
    ev_ = running_evaluator(interp);
    script_ = *index;
  }
}

Completion RepeatedCall::operator()(JsValue this_value, std::span<const JsValue> args) {
  if (!ev_ || args.size() > kFreeArguments) return call_value(interp_, f_, std::move(this_value), args);
  // As call_value and call_script_function run a script function.
  DepthGuard guard(interp_);
  JS_CHECK(guard.enter());
  HeldArguments held(interp_, args.size());
  return run_script_call(*ev_, script_, std::move(this_value), args, &held);
}

Completion Evaluator::run_script(uint32_t index, JsValue this_arg, std::span<const JsValue> args,
                                 JsValue new_target) {
  JS_CHECK(checkpoint());
  // A call of a function with a quick shape binds its parameters as its
  // record is made (a derived constructor's `this` starts unbound, so it
  // takes the general path); a construction's new.target goes to the
  // record as make_call_env puts it.
  const ScriptFunction& callee = scripts[index];
  const bool quick = call_shape(index).quick && !(callee.cls && callee.cls->derived);
  const bool constructed = new_target.is_function() && new_target.as_function() == callee.id;
  if (quick && !callee.generator && !callee.async && (constructed || new_target.is_undefined()))
    return run_quick_script_outlined(*this, index, std::move(this_arg), args, constructed);
  size_t mark = envs.size();
  uint64_t made = functions_made;
  uint32_t fenv;
  if (quick) {
    fenv = JS_TRY(make_quick_call_env(index, this_arg, args));
    if (constructed) envs[fenv].constructed = true;
    else if (!new_target.is_undefined()) rare_part(fenv).new_target = std::move(new_target);
  } else {
    fenv = JS_TRY(make_call_env(index, std::move(this_arg), std::move(new_target)));
  }
  // The table of functions may grow while the body runs: what the call
  // needs of its entry is read first (the class part is not, only whether
  // it derives).
  const ScriptFunction& entry = scripts[index];
  bool derived = entry.cls && entry.cls->derived;
  const std::vector<Stmt*>* body_list = entry.body;
  bool ordinary_body = !entry.generator && !entry.async;
  bool saved_strict = strict;
  std::optional<uint32_t> saved_private = current_private_env;
  strict = entry.strict;
  current_private_env = entry.private_env;
  auto body = [&]() -> Completion {
    if (!quick) JS_CHECK(bind_parameters(scripts[index], fenv, args));
    return run_call_body(*this, *body_list, returned_expression(*body_list, ordinary_body), fenv, ordinary_body, true);
  };
  Completion result = body();
  strict = saved_strict;
  current_private_env = saved_private;
  if (derived && result) {
    // A derived constructor answers with an object it returns, or with the
    // this value its super call bound.
    if (!result->is_object_like()) {
      if (!result->is_undefined()) {
        result = type_error("Derived constructors may only return object or undefined");
      } else {
        const Binding& b = envs[fenv].bindings.at(std::string(kThisBinding));
        if (!b.initialized)
          result = reference_error("Must call super constructor in derived class before returning from derived constructor");
        else
          result = b.value;
      }
    }
  }
  release_envs(mark, made);
  return result;
}

std::unexpected<EngineError> super_not_constructor(Interp& interp, const JsValue& parent, const std::string& name) {
  // A class that extends null has Function.prototype as its parent.
  auto fp = interp.intrinsics[Intrinsic::FunctionPrototype];
  std::string shown = parent.is_object() && fp && parent.as_object() == *fp ? "null" : display_value(parent);
  return type_error(fmt::format("Super constructor {} of {} is not a constructor", shown,
                                name.empty() ? "anonymous class" : name));
}

// Inlined in construct_script, its one caller, so a construction passes
// through no layer of its own.
[[gnu::always_inline]] inline Completion Evaluator::run_constructor(uint32_t index, const JsValue& this_obj,
                                                                  std::span<const JsValue> args, FunctionId new_target) {
  const ScriptFunction& f = scripts[index];
  if (f.id == new_target && f.shape && f.shape->quick && !f.generator && !f.async) {
    JS_CHECK(checkpoint());
    return run_quick_script_outlined(*this, index, JsValue(this_obj), args, true);
  }
  return run_script(index, this_obj, args, JsValue::function(new_target));
}

namespace {

// construct_script of a function that is no constructor (reached through a
// bound function, whose own test let it by).
[[gnu::noinline, gnu::cold]] std::unexpected<EngineError> bound_target_refused() {
  return type_error("bound target is not a constructor");
}

// construct_script of the derived class constructor `index`, of class
// `cls`: its parent makes the object, with the default constructor, or
// the body's super call does. (Out of line: a base class's construction
// holds no frame for it.)
[[gnu::noinline]] Completion construct_derived(Evaluator& ev, uint32_t index, const ClassInfo& cls,
                                               std::span<const JsValue> args, FunctionId new_target) {
  Interp& interp = ev.interp;
  if (cls.default_ctor) {
    // As if the constructor passed all its arguments on to super(...).
    FunctionId self = ev.scripts[index].id;
    JsValue parent = object_id_to_value(interp, interp.heap.at(function_object_id(interp, self)).prototype);
    if (!JS_TRY(is_constructor(interp, parent))) return super_not_constructor(interp, parent, cls.name);
    JsValue result =
        JS_TRY(construct_value(interp, parent.as_function(), std::vector<JsValue>(args.begin(), args.end()), new_target));
    auto obj = object_of(interp, result);
    if (obj) JS_CHECK(ev.initialize_instance_elements(*obj, index));
    return result;
  }
  return ev.run_script(index, JsValue::undefined(), args, JsValue::function(new_target));
}

}  // namespace

Completion Evaluator::construct_script(uint32_t index, std::span<const JsValue> args, FunctionId new_target) {
  const ScriptFunction& f = scripts[index];
  if (f.arrow || f.flavour != FunctionKind::Ordinary) return bound_target_refused();
  // The class part lives as long as the run (the table of functions only
  // grows), wherever the table moves its entries meanwhile.
  const ClassInfo* cls = f.cls;
  if (cls && cls->derived) return construct_derived(*this, index, *cls, args, new_target);
  auto proto = JS_TRY(prototype_from_constructor(interp, new_target, interp.intrinsics[Intrinsic::ObjectPrototype]));
  ObjId obj = alloc_object(interp.heap, proto);
  if (uint8_t keys = scripts[index].instance_keys) reserve_str_properties(interp.heap, obj, keys);
  JsValue this_obj = JsValue::object(obj);
  if (cls && cls->has_instance_elements()) JS_CHECK(initialize_instance_elements(obj, index));
  JsValue result = JS_TRY(run_constructor(index, this_obj, args, new_target));
  if (const ObjectRecord& made = interp.heap.at(obj); made.props)
    scripts[index].instance_keys = static_cast<uint8_t>(std::min<size_t>(made.props->string_props.size(), PropertyMap<KeyId>::kLinearLimit));
  if (result.is_object_like()) return result;
  return this_obj;
}

}  // namespace js
