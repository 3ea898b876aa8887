// Statement execution: declarations and their instantiation, blocks,
// conditionals, loops, labels, try, throw and switch, with the completion
// values that statement lists and the script's result take up.
//
// A statement that leaves no value of its own (a declaration, an empty
// statement, break, continue, an empty block) completes with the Empty
// marker, which an enclosing statement list replaces with the value before
// it; loops, switch, if and try turn a remaining Empty into undefined.
#include <fmt/format.h>

#include "front/prepass.hpp"
#include "interp/eval_internal.hpp"
#include "interp/for_in_of.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

Outcome normal(JsValue v) { return Outcome{Outcome::Kind::Normal, std::move(v), std::nullopt}; }
Outcome empty_normal() { return normal(JsValue::empty()); }

bool is_lexical(VarKind k) { return k != VarKind::Var; }

// The completion of if, try and with: an Empty value becomes undefined.
StmtResult undefined_if_empty(StmtResult r) {
  if (r) r->value = update_empty(std::move(r->value), JsValue::undefined());
  return r;
}

void declarator_names(const std::vector<VarDeclarator>& decls, std::vector<std::string>& out) {
  for (const auto& d : decls)
    if (d.target) bound_names(*d.target, out);
}

void collect_var_names(const Stmt* s, std::vector<std::string>& out) {
  if (!s) return;
  switch (s->kind) {
    case StmtKind::VariableDeclaration: {
      const auto& d = s->as<VariableDeclarationStmt>();
      if (d.var_kind == VarKind::Var) declarator_names(d.declarators, out);
      break;
    }
    case StmtKind::Block:
      for (const Stmt* x : s->as<BlockStmt>().body) collect_var_names(x, out);
      break;
    case StmtKind::If:
      collect_var_names(s->as<IfStmt>().consequent, out);
      collect_var_names(s->as<IfStmt>().alternate, out);
      break;
    case StmtKind::While: collect_var_names(s->as<WhileStmt>().body, out); break;
    case StmtKind::DoWhile: collect_var_names(s->as<DoWhileStmt>().body, out); break;
    case StmtKind::With: collect_var_names(s->as<WithStmt>().body, out); break;
    case StmtKind::Labeled: collect_var_names(s->as<LabeledStmt>().body, out); break;
    case StmtKind::For: {
      const auto& f = s->as<ForStmt>();
      if (f.init && f.init->kind == ForInit::Kind::Declaration && f.init->var_kind == VarKind::Var)
        declarator_names(f.init->declarators, out);
      collect_var_names(f.body, out);
      break;
    }
    case StmtKind::ForIn: {
      const auto& f = s->as<ForInStmt>();
      if (f.var_kind == VarKind::Var && f.left.pattern) bound_names(*f.left.pattern, out);
      collect_var_names(f.body, out);
      break;
    }
    case StmtKind::ForOf: {
      const auto& f = s->as<ForOfStmt>();
      if (f.var_kind == VarKind::Var && f.left.pattern) bound_names(*f.left.pattern, out);
      collect_var_names(f.body, out);
      break;
    }
    case StmtKind::Try: {
      const auto& t = s->as<TryStmt>();
      for (const Stmt* x : t.block) collect_var_names(x, out);
      if (t.handler) for (const Stmt* x : *t.handler) collect_var_names(x, out);
      if (t.finalizer) for (const Stmt* x : *t.finalizer) collect_var_names(x, out);
      break;
    }
    case StmtKind::Switch:
      for (const auto& c : s->as<SwitchStmt>().cases)
        for (const Stmt* x : c.body) collect_var_names(x, out);
      break;
    default: break;
  }
}

// Whether a statement list declares anything of its own scope: a lexical
// declaration, a function or a class directly in it.
bool has_scoped_declarations(const std::vector<Stmt*>& body) {
  for (const Stmt* labelled : body) {
    const Stmt* s = prepass::unlabelled(labelled);
    if (s->kind == StmtKind::VariableDeclaration && is_lexical(s->as<VariableDeclarationStmt>().var_kind)) return true;
    if (s->kind == StmtKind::FunctionDeclaration || s->kind == StmtKind::ClassDeclaration) return true;
  }
  return false;
}

bool declares_using(const std::vector<Stmt*>& body) {
  for (const Stmt* s : body)
    if (s->kind == StmtKind::VariableDeclaration) {
      VarKind k = s->as<VariableDeclarationStmt>().var_kind;
      if (k == VarKind::Using || k == VarKind::AwaitUsing) return true;
    }
  return false;
}

// An expression statement's completion value: its expression's, undefined
// for an empty one.
inline Completion expression_statement_value(Evaluator& ev, const Stmt& s, uint32_t env) {
  JsValue v = JS_TRY(ev.eval(*s.as<ExpressionStmt>().expr, env));
  return update_empty(std::move(v), JsValue::undefined());
}

Result<bool> exec_in_place(Evaluator& ev, const Stmt& s, uint32_t env, JsValue& value, Outcome& abrupt);

// An expression's value as expression_into gives it; `quick` tells that the
// caller knows it to be of a kind eval_into works out itself.
[[gnu::always_inline]] inline bool known_expression_into(Evaluator& ev, const Expr& e, uint32_t env, JsValue& out,
                                                         bool quick) {
  return quick ? ev.eval_into(e, env, out) : expression_into(ev, e, env, out);
}

// The completion value of an expression statement whose expression gave
// `out`: never Empty.
[[gnu::always_inline]] inline void statement_value(JsValue& out) {
  if (out.is_empty()) out = JsValue::undefined();
}

// An expression statement run as exec runs it, its checkpoint and then its
// expression, with its completion value in `out`; false with the failure
// in the evaluator's `fault`. `quick` as for known_expression_into.
inline bool expression_statement_into(Evaluator& ev, const Stmt& s, uint32_t env, JsValue& out, bool quick = false) {
  if (!ev.checkpoint_into() || !known_expression_into(ev, *s.as<ExpressionStmt>().expr, env, out, quick)) return false;
  statement_value(out);
  return true;
}

// Whether a statement is a let or const declaration.
bool lexical_declaration(const Stmt& s) {
  if (s.kind != StmtKind::VariableDeclaration) return false;
  VarKind k = s.as<VariableDeclarationStmt>().var_kind;
  return k == VarKind::Let || k == VarKind::Const;
}

// Whether a declaration is a let or const of one plain name given a value
// that is not a function or a class (which take the name).
bool single_lexical_name(const VariableDeclarationStmt& d) {
  if (d.declarators.size() != 1 || (d.var_kind != VarKind::Let && d.var_kind != VarKind::Const)) return false;
  const VarDeclarator& decl = d.declarators[0];
  return decl.target && decl.target->kind == Pattern::Kind::Identifier && decl.init &&
         decl.init->kind != ExprKind::Function && decl.init->kind != ExprKind::Class;
}

// How plain a loop's body is: an expression statement, or a block of one or
// more expression statements (plain_body_into runs it), or such a block
// with let and const declarations among them (plain_block_into runs it).
// Other bodies are not plain. A plain body is `quick` when eval_into works
// out every expression it evaluates itself and each declaration binds a
// single_lexical_name: its statements are run without another look at them.
// A quick body of one expression statement (alone or a block's only one)
// has its expression's path picked once, in `lone`.
enum class PlainBody : uint8_t { No, Expressions, Declarations };
struct PlainLoopBody {
  PlainBody kind = PlainBody::No;
  bool quick = false;
  Evaluator::IntoPath lone = nullptr;
  const Expr* lone_expr = nullptr;
};
// The lone statement's path of such a body, if quick.
PlainLoopBody with_lone_path(PlainLoopBody plain, const Stmt& lone) {
  if (!plain.quick) return plain;
  plain.lone_expr = lone.as<ExpressionStmt>().expr;
  plain.lone = Evaluator::into_path(*plain.lone_expr);
  return plain;
}
PlainLoopBody plain_loop_body(const Stmt& body) {
  if (body.kind == StmtKind::Expression)
    return with_lone_path({PlainBody::Expressions, plain_kind(*body.as<ExpressionStmt>().expr)}, body);
  if (body.kind != StmtKind::Block || body.as<BlockStmt>().body.empty()) return {};
  PlainLoopBody plain{PlainBody::Expressions, true};
  for (const Stmt* s : body.as<BlockStmt>().body) {
    if (s->kind == StmtKind::Expression) {
      plain.quick = plain.quick && plain_kind(*s->as<ExpressionStmt>().expr);
      continue;
    }
    if (!lexical_declaration(*s)) return {};
    plain.kind = PlainBody::Declarations;
    const auto& d = s->as<VariableDeclarationStmt>();
    plain.quick = plain.quick && single_lexical_name(d) && plain_kind(*d.declarators[0].init);
  }
  const auto& list = body.as<BlockStmt>().body;
  return plain.kind == PlainBody::Expressions && list.size() == 1 ? with_lone_path(plain, *list[0]) : plain;
}

// Such a declaration, as exec_declarators runs it: the value, then
// bind_pattern's checkpoint and binding of the name, the value moved in.
// `in_place`: the record `env` is one its block's plan made, whose
// targets_in_place holds, so the binding is the entry the target's slot
// numbers.
[[gnu::always_inline]] inline bool lexical_name_into(Evaluator& ev, const VarDeclarator& d, VarKind kind, uint32_t env,
                                                     bool quick, bool in_place) {
  JsValue v;
  if (!known_expression_into(ev, *d.init, env, v, quick) || !ev.checkpoint_into()) return false;
  if (!in_place) return ev.take(bind_target(ev, *d.target, std::move(v), kind, env));
  initialize_in_place(ev, ev.envs[env].bindings.entry(d.target->slot->index).second, std::move(v));
  return true;
}

// The statements of such a block in the record `env`, as list_in_place runs
// them: each expression statement's value into the loop's `value`, each
// declaration after its checkpoint. `in_place` as for lexical_name_into.
[[gnu::always_inline]] inline bool plain_list_into(Evaluator& ev, const std::vector<Stmt*>& list, uint32_t env,
                                                   JsValue& value, bool quick, bool in_place) {
  for (const Stmt* s : list) {
    if (s->kind == StmtKind::Expression) [[likely]] {
      if (!expression_statement_into(ev, *s, env, value, quick)) return false;
      continue;
    }
    const auto& d = s->as<VariableDeclarationStmt>();
    if (!ev.checkpoint_into()) return false;
    if (quick || single_lexical_name(d) ? !lexical_name_into(ev, d.declarators[0], d.var_kind, env, quick, in_place)
                                        : !ev.take(ev.exec_declaration(d, env)))
      return false;
  }
  return true;
}

// One run of a body of expression statements, as loop_body runs it (the
// block's checkpoint, then each statement's), its completion value into
// the loop's `value`.
[[gnu::always_inline]] inline bool plain_body_into(Evaluator& ev, const Stmt& body, uint32_t env, JsValue& value,
                                                   const PlainLoopBody& plain) {
  if (plain.lone) {
    // (A block's checkpoint and its statement's come one after the other.)
    bool charged = body.kind == StmtKind::Block ? ev.steps_clear(2, 0) || (ev.checkpoint_into() && ev.checkpoint_into())
                                                : ev.checkpoint_into();
    if (!charged || !plain.lone(ev, *plain.lone_expr, env, value)) return false;
    statement_value(value);
    return true;
  }
  if (body.kind == StmtKind::Expression) return expression_statement_into(ev, body, env, value, plain.quick);
  if (!ev.checkpoint_into()) return false;
  for (const Stmt* s : body.as<BlockStmt>().body)
    if (!expression_statement_into(ev, *s, env, value, plain.quick)) return false;
  return true;
}

// The same for a block with declarations, in the record exec_block makes
// for it, made and released as in_block_record does.
[[gnu::always_inline]] inline bool plain_block_into(Evaluator& ev, const Stmt& body, uint32_t env, JsValue& value,
                                                    bool quick) {
  if (!ev.checkpoint_into()) return false;
  const auto& list = body.as<BlockStmt>().body;
  size_t mark = ev.envs.size();
  uint64_t made = ev.functions_made;
  Result<uint32_t> inner = ev.block_record(list, env);
  if (!inner) ev.fault = std::move(inner.error());
  // (The record's plan is the one run last.)
  bool completed =
      inner && plain_list_into(ev, list, *inner, value, quick, quick && ev.recent_plan(list).second->targets_in_place);
  ev.release_own_record(mark, made, &list);
  return completed;
}

// A statement list run in place: Empty values give way to the value before.
// True with the list's value in `value`; false with the outcome that ended
// it in `abrupt`.
Result<bool> list_in_place(Evaluator& ev, const std::vector<Stmt*>& body, uint32_t env, JsValue& value,
                           Outcome& abrupt) {
  JsValue last = JsValue::empty();
  for (const Stmt* s : body) {
    if (s->kind == StmtKind::Expression) {
      // An expression statement, as exec runs it (its value is never Empty).
      if (!expression_statement_into(ev, *s, env, last)) return std::unexpected(std::move(ev.fault));
      continue;
    }
    JsValue v = JsValue::empty();
    if (!JS_TRY(exec_in_place(ev, *s, env, v, abrupt))) {
      abrupt.value = update_empty(std::move(abrupt.value), last);
      return false;
    }
    if (!v.is_empty()) last = std::move(v);
  }
  value = std::move(last);
  return true;
}

// An outcome as exec_in_place gives it.
Result<bool> outcome_in_place(StmtResult r, JsValue& value, Outcome& abrupt) {
  if (!r) return std::unexpected(std::move(r.error()));
  if (r->kind == Outcome::Kind::Normal) {
    value = std::move(r->value);
    return true;
  }
  abrupt = std::move(*r);
  return false;
}

// Runs `run_in` in the record block_record makes for a block that declares
// names of its own; the record is released on the way out unless a closure
// may hold it.
template <class R, class Run>
[[gnu::always_inline]] inline R in_block_record(Evaluator& ev, const std::vector<Stmt*>& body, uint32_t env,
                                                Run run_in) {
  size_t mark = ev.envs.size();
  uint64_t made = ev.functions_made;
  auto run = [&]() -> R {
    uint32_t inner = JS_TRY(ev.block_record(body, env));
    return run_in(inner);
  };
  R r = run();
  ev.release_own_record(mark, made, &body);
  return r;
}

// Runs a statement as exec runs it, with the same charges in the same
// order, without an Outcome for a normal completion: true with its
// completion value in `value` (Empty when it leaves none), false with the
// break, continue or return in `abrupt`. Expression and empty statements,
// declarations, if statements and blocks that declare nothing of their own
// run here; the others through exec.
Result<bool> exec_in_place(Evaluator& ev, const Stmt& s, uint32_t env, JsValue& value, Outcome& abrupt) {
  switch (s.kind) {
    case StmtKind::Expression:
      if (!expression_statement_into(ev, s, env, value)) return std::unexpected(std::move(ev.fault));
      return true;
    case StmtKind::Empty:
      JS_CHECK(ev.checkpoint());
      value = JsValue::empty();
      return true;
    case StmtKind::VariableDeclaration:
      JS_CHECK(ev.checkpoint());
      JS_CHECK(ev.exec_declaration(s.as<VariableDeclarationStmt>(), env));
      value = JsValue::empty();
      return true;
    case StmtKind::If: {
      JS_CHECK(ev.checkpoint());
      const auto& i = s.as<IfStmt>();
      JsValue t;
      if (!expression_into(ev, *i.test, env, t)) return std::unexpected(std::move(ev.fault));
      const Stmt* branch = to_boolean(t) ? i.consequent : i.alternate;
      if (!branch) {
        value = JsValue::undefined();
        return true;
      }
      // An Empty completion of the branch, normal or not, becomes undefined.
      bool completed = JS_TRY(exec_in_place(ev, *branch, env, value, abrupt));
      JsValue& v = completed ? value : abrupt.value;
      v = update_empty(std::move(v), JsValue::undefined());
      return completed;
    }
    case StmtKind::Block: {
      const auto& body = s.as<BlockStmt>().body;
      JS_CHECK(ev.checkpoint());
      // (A `using` declaration is one of the block's own.)
      if (!has_scoped_declarations(body)) return list_in_place(ev, body, env, value, abrupt);
      if (!ev.quick_paths || declares_using(body)) return outcome_in_place(ev.exec_block(body, env), value, abrupt);
      // exec_block's record, its statements run in place.
      return in_block_record<Result<bool>>(ev, body, env, [&](uint32_t inner) {
        return list_in_place(ev, body, inner, value, abrupt);
      });
    }
    default: break;
  }
  return outcome_in_place(ev.exec(s, env), value, abrupt);
}

// Whether exec_in_place runs a statement of this kind itself.
bool runs_in_place(StmtKind k) {
  return k == StmtKind::Expression || k == StmtKind::Empty || k == StmtKind::VariableDeclaration ||
         k == StmtKind::If || k == StmtKind::Block;
}

// The statement list proper, its completion as an outcome: what list_in_place
// gives, with the outcome of a statement that exec runs (a return, a loop)
// handed on as it comes.
StmtResult run_list(Evaluator& ev, const std::vector<Stmt*>& body, uint32_t env) {
  JsValue last = JsValue::empty();
  Outcome abrupt;
  for (const Stmt* s : body) {
    if (s->kind == StmtKind::Expression) {
      if (!expression_statement_into(ev, *s, env, last)) return std::unexpected(std::move(ev.fault));
      continue;
    }
    if (!runs_in_place(s->kind)) {
      Outcome o = JS_TRY(ev.exec(*s, env));
      if (o.kind != Outcome::Kind::Normal) {
        o.value = update_empty(std::move(o.value), last);
        return o;
      }
      if (!o.value.is_empty()) last = std::move(o.value);
      continue;
    }
    JsValue v = JsValue::empty();
    if (!JS_TRY(exec_in_place(ev, *s, env, v, abrupt))) {
      abrupt.value = update_empty(std::move(abrupt.value), last);
      return abrupt;
    }
    if (!v.is_empty()) last = std::move(v);
  }
  return normal(std::move(last));
}

// One run of a loop's body, folded into the loop's running value as
// after_loop_body folds it; what it gives is after_loop_body's.
std::optional<StmtResult> loop_body(Evaluator& ev, const Stmt& body, uint32_t env, JsValue& value,
                                    const LabelSet& labels) {
  JsValue v = JsValue::empty();
  Outcome abrupt;
  Result<bool> completed = exec_in_place(ev, body, env, v, abrupt);
  if (!completed) return StmtResult(std::unexpected(std::move(completed.error())));
  if (*completed) {
    if (!v.is_empty()) value = std::move(v);
    return std::nullopt;
  }
  return after_loop_body(std::move(abrupt), value, labels);
}

}  // namespace

bool block_has_scoped_declarations(const std::vector<Stmt*>& body) { return has_scoped_declarations(body); }
bool block_declares_using(const std::vector<Stmt*>& body) { return declares_using(body); }
Result<bool> run_statement_in_place(Evaluator& ev, const Stmt& s, uint32_t env, JsValue& value, Outcome& abrupt) {
  return exec_in_place(ev, s, env, value, abrupt);
}

Result<std::optional<size_t>> select_switch_case(Evaluator& ev, const SwitchStmt& s, const JsValue& d, uint32_t inner) {
  std::optional<size_t> start;
  for (size_t i = 0; i < s.cases.size() && !start; ++i) {
    if (!s.cases[i].test) continue;
    JsValue t = JS_TRY(ev.eval(*s.cases[i].test, inner));
    JS_CHECK(charge_equality(ev.interp, d, t));
    if (strict_equals(d, t)) start = i;
  }
  if (!start)
    for (size_t i = 0; i < s.cases.size() && !start; ++i)
      if (!s.cases[i].test) start = i;
  return start;
}

bool Evaluator::declares_nothing(const std::vector<Stmt*>& body) {
  std::vector<std::string> names;
  for (const Stmt* s : body) {
    const Stmt* d = prepass::unlabelled(s);
    if (d->kind == StmtKind::FunctionDeclaration || d->kind == StmtKind::ClassDeclaration ||
        d->kind == StmtKind::VariableDeclaration)
      return false;
    collect_var_names(s, names);
    if (!names.empty()) return false;
  }
  return true;
}

std::vector<std::string> Evaluator::hoisted_names(const std::vector<Stmt*>& body) {
  std::vector<std::string> names;
  for (const Stmt* s : body) collect_var_names(s, names);
  return names;
}

void Evaluator::hoist_vars(const std::vector<Stmt*>& body, uint32_t var_env) {
  std::vector<std::string> names;
  for (const Stmt* s : body) collect_var_names(s, names);
  for (const auto& n : names) (void)declare_var(var_env, n);
}

Result<void> Evaluator::instantiate_lexical(const std::vector<Stmt*>& body, uint32_t env) {
  for (const Stmt* s : body) {
    if (s->kind == StmtKind::ClassDeclaration) {
      const auto& c = s->as<ClassDeclarationStmt>();
      if (c.class_def.name) JS_CHECK(declare_lexical(env, *c.class_def.name, false));
      continue;
    }
    if (s->kind != StmtKind::VariableDeclaration) continue;
    const auto& d = s->as<VariableDeclarationStmt>();
    if (!is_lexical(d.var_kind)) continue;
    const bool is_const = d.var_kind != VarKind::Let;
    for (const auto& decl : d.declarators) {
      if (!decl.target) continue;
      // A plain name is declared from the tree's own text.
      if (decl.target->kind == Pattern::Kind::Identifier) {
        JS_CHECK(declare_lexical(env, decl.target->name, is_const));
        continue;
      }
      std::vector<std::string> names;
      bound_names(*decl.target, names);
      for (const auto& n : names) JS_CHECK(declare_lexical(env, n, is_const));
    }
  }
  return {};
}

StmtResult Evaluator::exec_list(const std::vector<Stmt*>& body, uint32_t env) {
  if (!declares_using(body)) return run_list(*this, body, env);
  uint32_t scope = open_disposal_scope(*this);
  return close_disposal_scope(*this, scope, run_list(*this, body, env));
}

namespace {

// Whether each declaration of a block binds one plain name whose slot
// numbers the entry of that name in the record `plan` makes.
bool targets_in_place(const std::vector<Stmt*>& body, const Evaluator::BlockPlan& plan) {
  for (const Stmt* s : body) {
    if (s->kind != StmtKind::VariableDeclaration) continue;
    const auto& d = s->as<VariableDeclarationStmt>();
    if (d.declarators.size() != 1) return false;
    const Pattern* target = d.declarators[0].target;
    if (!target || target->kind != Pattern::Kind::Identifier || !target->slot) return false;
    const Slot& slot = *target->slot;
    if (slot.hops != 0 || slot.scope != &body || slot.index >= plan.names.size() ||
        plan.names[slot.index].first != target->name)
      return false;
  }
  return true;
}

// The plan of a block whose record `rec` its statements have just made:
// usable when they bind plain names with let or const only and the record
// numbers all of its bindings in their order.
Evaluator::BlockPlan block_plan_of(const std::vector<Stmt*>& body, const EnvRecord& rec) {
  Evaluator::BlockPlan plan;
  for (const Stmt* labelled : body) {
    const Stmt* s = prepass::unlabelled(labelled);
    if (s->kind == StmtKind::FunctionDeclaration || s->kind == StmtKind::ClassDeclaration) return plan;
    if (s->kind != StmtKind::VariableDeclaration) continue;
    const auto& d = s->as<VariableDeclarationStmt>();
    if (d.var_kind == VarKind::Var) continue;
    if (d.var_kind != VarKind::Let && d.var_kind != VarKind::Const) return plan;
    for (const auto& decl : d.declarators)
      if (!decl.target || decl.target->kind != Pattern::Kind::Identifier) return plan;
  }
  const BindingTable& table = rec.bindings;
  if (rec.numbered.first != 0 || rec.numbered.count != table.size()) return plan;
  for (size_t i = 0; i < table.size(); ++i) {
    const auto& [name, b] = table.entry(i);
    if (b.initialized) return {};
    plan.names.emplace_back(name, b.is_mutable);
  }
  plan.usable = true;
  plan.targets_in_place = targets_in_place(body, plan);
  return plan;
}

}  // namespace

Result<uint32_t> Evaluator::looked_up_block_record(const std::vector<Stmt*>& body, uint32_t env) {
  auto& recent = recent_plan(body);
  bool first = false;
  if (recent.first != &body) {
    auto [known, made] = block_plans.try_emplace(&body);
    recent = {&body, &known->second};
    first = made;
  }
  BlockPlan& plan = *recent.second;
  if (!first && plan.usable) return planned_block_record(body, plan, env);
  uint32_t inner = JS_TRY(new_env(env));
  JS_CHECK(instantiate_lexical(body, inner));
  JS_CHECK(instantiate_functions(body, inner, false));
  number_bindings(inner, &body, block_record_names(body));
  if (first) plan = block_plan_of(body, envs[inner]);
  return inner;
}

Result<uint32_t> Evaluator::fresh_planned_record(const std::vector<Stmt*>& body, const BlockPlan& plan, uint32_t env) {
  uint32_t inner = JS_TRY(new_env(env));
  // The names put as put_binding puts a name the pool already keeps.
  for (const auto& [name, is_mutable] : plan.names) {
    charge_env_bytes(inner, envs[inner].bindings.append(name, Binding{JsValue::undefined(), is_mutable, false}));
    JS_CHECK(charge_text_work(interp, name.size()));
  }
  EnvRecord& rec = envs[inner];
  rec.scope = &body;
  rec.numbered.first = 0;
  rec.numbered.count = static_cast<uint32_t>(plan.names.size());
  return inner;
}

StmtResult Evaluator::exec_block(const std::vector<Stmt*>& body, uint32_t env) {
  if (!has_scoped_declarations(body)) return exec_list(body, env);
  return in_block_record<StmtResult>(*this, body, env, [&](uint32_t inner) { return exec_list(body, inner); });
}

Result<void> Evaluator::exec_declarators(const std::vector<VarDeclarator>& declarators, VarKind kind, uint32_t env) {
  for (const auto& d : declarators) {
    if (!d.target) continue;
    if (d.target->kind != Pattern::Kind::Identifier) {
      JsValue v = d.init ? JS_TRY(eval(*d.init, env)) : JsValue::undefined();
      JS_CHECK(bind_pattern(*this, *d.target, std::move(v), kind, env));
      continue;
    }
    const std::string& name = d.target->name;
    // Only a function or class expression takes the name.
    auto initial_value = [&](JsValue& v) {
      if (d.init->kind == ExprKind::Function || d.init->kind == ExprKind::Class)
        return take(eval_named(*d.init, env, name), v);
      return expression_into(*this, *d.init, env, v);
    };
    if (kind == VarKind::Var) {
      if (!d.init) continue;
      JsValue v;
      if (!initial_value(v)) return std::unexpected(std::move(fault));
      JS_CHECK(set_identifier(env, *d.target, std::move(v)));
      continue;
    }
    JsValue v;
    if (d.init && !initial_value(v)) return std::unexpected(std::move(fault));
    if (kind == VarKind::Let || kind == VarKind::Const) {
      // bind_pattern's checkpoint and binding of a name, the value moved in
      // (as lexical_name_into binds it).
      JS_CHECK(checkpoint());
      JS_CHECK(bind_target(*this, *d.target, std::move(v), kind, env));
      continue;
    }
    JS_CHECK(bind_pattern(*this, *d.target, v, kind, env));
    if ((kind == VarKind::Using || kind == VarKind::AwaitUsing) && !active_disposal_scopes.empty())
      JS_CHECK(add_disposable_resource(*this, active_disposal_scopes.back(), std::move(v),
                                       kind == VarKind::AwaitUsing));
  }
  return {};
}

namespace {

StmtResult switch_cases(Evaluator& ev, const SwitchStmt& s, const JsValue& d, uint32_t inner,
                        const LabelSet& labels) {
  std::optional<size_t> start = JS_TRY(select_switch_case(ev, s, d, inner));
  JsValue v = JsValue::undefined();
  if (start) {
    for (size_t i = *start; i < s.cases.size(); ++i) {
      Outcome o = JS_TRY(run_list(ev, s.cases[i].body, inner));
      if (!o.value.is_empty()) v = o.value;
      if (o.kind == Outcome::Kind::Normal) continue;
      if (o.kind == Outcome::Kind::Break && label_targets_loop(o.label, labels)) return normal(std::move(v));
      o.value = update_empty(std::move(o.value), v);
      return o;
    }
  }
  return normal(std::move(v));
}


StmtResult switch_labeled(Evaluator& ev, const SwitchStmt& s, uint32_t env, const LabelSet& labels) {
  JsValue d = JS_TRY(ev.eval(*s.discriminant, env));
  size_t mark = ev.envs.size();
  uint64_t made = ev.functions_made;
  auto run = [&]() -> StmtResult {
    uint32_t inner = JS_TRY(ev.new_env(env));
    for (const auto& c : s.cases) JS_CHECK(ev.instantiate_lexical(c.body, inner));
    for (const auto& c : s.cases) JS_CHECK(ev.instantiate_functions(c.body, inner, false));
    ev.number_bindings(inner, &s, ev.switch_record_names(s));
    bool with_using = false;
    for (const auto& c : s.cases) with_using = with_using || declares_using(c.body);
    if (!with_using) return switch_cases(ev, s, d, inner, labels);
    uint32_t scope = open_disposal_scope(ev);
    return close_disposal_scope(ev, scope, switch_cases(ev, s, d, inner, labels));
  };
  StmtResult r = run();
  ev.release_envs(mark, made);
  return r;
}

}  // namespace

namespace {

StmtResult exec_while(Evaluator& ev, const Stmt& s, uint32_t env, const LabelSet& labels) {
  bool is_do = s.kind == StmtKind::DoWhile;
  const Expr* test = is_do ? s.as<DoWhileStmt>().test : s.as<WhileStmt>().test;
  const Stmt* body = is_do ? s.as<DoWhileStmt>().body : s.as<WhileStmt>().body;
  JsValue v = JsValue::undefined();
  const PlainLoopBody plain = ev.quick_paths ? plain_loop_body(*body) : PlainLoopBody{};
  const Evaluator::IntoPath test_path = ev.loop_path(*test);
  JsValue t;
  for (bool first = true;; first = false) {
    if (!(is_do && first)) {
      if (!test_path(ev, *test, env, t)) return std::unexpected(std::move(ev.fault));
      if (!(t.is_bool() ? t.as_bool() : to_boolean(t))) break;
    }
    if (plain.kind == PlainBody::Expressions) {
      if (!plain_body_into(ev, *body, env, v, plain)) return std::unexpected(std::move(ev.fault));
    } else if (plain.kind == PlainBody::Declarations) {
      if (!plain_block_into(ev, *body, env, v, plain.quick)) return std::unexpected(std::move(ev.fault));
    } else if (auto done = loop_body(ev, *body, env, v, labels)) {
      return std::move(*done);
    }
  }
  return normal(std::move(v));
}

}  // namespace

StmtResult Evaluator::exec(const Stmt& s, uint32_t env) {
  JS_CHECK(checkpoint());
  switch (s.kind) {
    case StmtKind::Expression: return normal(JS_TRY(expression_statement_value(*this, s, env)));
    case StmtKind::Empty: return empty_normal();
    case StmtKind::VariableDeclaration:
      JS_CHECK(exec_declaration(s.as<VariableDeclarationStmt>(), env));
      return empty_normal();
    case StmtKind::Block: return exec_block(s.as<BlockStmt>().body, env);
    case StmtKind::If: {
      const auto& i = s.as<IfStmt>();
      JsValue t = JS_TRY(eval(*i.test, env));
      if (to_boolean(t)) return undefined_if_empty(exec(*i.consequent, env));
      if (i.alternate) return undefined_if_empty(exec(*i.alternate, env));
      return normal(JsValue::undefined());
    }
    case StmtKind::While: case StmtKind::DoWhile: return exec_while(*this, s, env, {});
    case StmtKind::For: return exec_for(s.as<ForStmt>(), env, {});
    case StmtKind::ForIn: return exec_for_in(*this, s.as<ForInStmt>(), env, {});
    case StmtKind::ForOf: return exec_for_of(*this, s.as<ForOfStmt>(), env, {});
    case StmtKind::Break: return Outcome{Outcome::Kind::Break, JsValue::empty(), s.as<BreakStmt>().label};
    case StmtKind::Continue: return Outcome{Outcome::Kind::Continue, JsValue::empty(), s.as<ContinueStmt>().label};
    case StmtKind::Return: {
      const auto& r = s.as<ReturnStmt>();
      JsValue v = r.argument ? JS_TRY(eval(*r.argument, env)) : JsValue::undefined();
      return Outcome{Outcome::Kind::Return, update_empty(std::move(v), JsValue::undefined()), std::nullopt};
    }
    case StmtKind::Throw: {
      JsValue v = JS_TRY(eval(*s.as<ThrowStmt>().argument, env));
      return throw_value(std::move(v));
    }
    case StmtKind::Try: return exec_try(s.as<TryStmt>(), env);
    case StmtKind::Switch: return exec_switch(s.as<SwitchStmt>(), env);
    case StmtKind::Labeled: {
      // The labels of directly nested labeled statements form one set,
      // handed to the loop or switch they label.
      LabelSet labels;
      const Stmt* cur = &s;
      while (cur->kind == StmtKind::Labeled) {
        labels.push_back(cur->as<LabeledStmt>().label);
        cur = cur->as<LabeledStmt>().body;
      }
      Outcome o;
      switch (cur->kind) {
        case StmtKind::For: o = JS_TRY(exec_for(cur->as<ForStmt>(), env, labels)); break;
        case StmtKind::While: case StmtKind::DoWhile: o = JS_TRY(exec_while(*this, *cur, env, labels)); break;
        case StmtKind::ForIn: o = JS_TRY(exec_for_in(*this, cur->as<ForInStmt>(), env, labels)); break;
        case StmtKind::ForOf: o = JS_TRY(exec_for_of(*this, cur->as<ForOfStmt>(), env, labels)); break;
        case StmtKind::Switch: o = JS_TRY(switch_labeled(*this, cur->as<SwitchStmt>(), env, labels)); break;
        default: o = JS_TRY(exec(*cur, env));
      }
      if (o.kind == Outcome::Kind::Break && o.label && label_targets_loop(o.label, labels))
        return normal(std::move(o.value));
      return o;
    }
    case StmtKind::FunctionDeclaration: return empty_normal();  // instantiated with its scope
    case StmtKind::ClassDeclaration: {
      const auto& c = s.as<ClassDeclarationStmt>();
      std::string_view name = c.class_def.name ? std::string_view(*c.class_def.name) : std::string_view();
      JsValue cls = JS_TRY(eval_class(c.class_def, env, name));
      if (c.class_def.name) {
        std::optional<uint32_t> cur = env;
        while (cur && !envs[*cur].bindings.count(*c.class_def.name)) cur = envs[*cur].outer;
        if (!cur) {
          JS_CHECK(declare_lexical(env, *c.class_def.name, false));
          cur = env;
        }
        JS_CHECK(initialize_binding(*cur, *c.class_def.name, std::move(cls)));
      }
      return empty_normal();
    }
    case StmtKind::With: {
      const auto& w = s.as<WithStmt>();
      JsValue v = JS_TRY(eval(*w.object, env));
      JsValue object = JS_TRY(to_object_value(interp, v));
      size_t mark = envs.size();
      uint64_t made = functions_made;
      auto run = [&]() -> StmtResult {
        uint32_t inner = JS_TRY(new_env(env));
        rare_part(inner).with_object = std::move(object);
        envs[inner].in_with = true;
        with_used = true;
        return undefined_if_empty(exec(*w.body, inner));
      };
      StmtResult r = run();
      release_envs(mark, made);
      return r;
    }
  }
  return empty_normal();
}

// ---- global declarations

Result<void> define_global_function(Evaluator& ev, const std::string& name, JsValue fn) {
  ObjectHeap& heap = ev.interp.heap;
  ObjId global = *ev.interp.global_object;
  std::optional<Property> existing = get_own_str_property(heap, global, name);
  if (existing && !existing->configurable && !(existing->is_data() && existing->writable && existing->enumerable))
    return type_error(fmt::format("Identifier '{}' has already been declared", name));
  define_str_property(heap, global, name, Property::data(std::move(fn), true, true, false));
  return {};
}

// ---- with records

Result<bool> with_has_binding(Evaluator& ev, const JsValue& object, const std::string& name) {
  Interp& interp = ev.interp;
  if (!JS_TRY(has_property(interp, object, name))) return false;
  JsValue unscopables = JS_TRY(get_v_symbol(interp, object, interp.well_known(WellKnown::Unscopables)));
  if (unscopables.is_object_like()) {
    JsValue blocked = JS_TRY(get_v(interp, unscopables, name));
    if (to_boolean(blocked)) return false;
  }
  return true;
}

Completion with_get_binding(Evaluator& ev, const JsValue& object, const std::string& name) {
  Interp& interp = ev.interp;
  if (!JS_TRY(has_property(interp, object, name))) {
    if (ev.strict) return reference_error(fmt::format("{} is not defined", name));
    return JsValue::undefined();
  }
  return get_v(interp, object, name);
}

Result<void> with_set_binding(Evaluator& ev, const JsValue& object, const std::string& name, JsValue value) {
  Interp& interp = ev.interp;
  bool still_there = JS_TRY(has_property(interp, object, name));
  if (!still_there && ev.strict) return reference_error(fmt::format("{} is not defined", name));
  if (ev.strict) return set_or_throw(interp, object, name, std::move(value));
  return set_v(interp, object, name, std::move(value));
}

Completion identifier_for_call(Evaluator& ev, uint32_t env, const std::string& name, JsValue* this_out) {
  std::optional<uint32_t> cur = env;
  while (cur) {
    if (ev.envs[*cur].with_object()) {
      JsValue o = *ev.envs[*cur].with_object();
      if (JS_TRY(with_has_binding(ev, o, name))) {
        if (this_out) *this_out = o;
        return with_get_binding(ev, o, name);
      }
    } else if (ev.envs[*cur].is_global || ev.envs[*cur].bindings.count(name)) {
      return ev.get_identifier(*cur, name, false);
    }
    cur = ev.envs[*cur].outer;
  }
  return reference_error(fmt::format("{} is not defined", name));
}

StmtResult Evaluator::exec_for(const ForStmt& s, uint32_t env, const std::vector<std::string>& labels) {
  size_t mark = envs.size();
  uint64_t made = functions_made;
  StmtResult r;
  if (s.init && s.init->kind == ForInit::Kind::Declaration && s.init->var_kind == VarKind::Using) {
    uint32_t scope = open_disposal_scope(*this);
    r = close_disposal_scope(*this, scope, exec_for_loop(s, env, labels));
  } else {
    r = exec_for_loop(s, env, labels);
  }
  release_own_record(mark, made, &s);
  return r;
}

const std::vector<std::string>& Evaluator::for_head_names(const ForStmt& s) {
  auto it = record_names.find(&s);
  if (it != record_names.end()) return it->second;
  std::vector<std::string> names;
  declarator_names(s.init->declarators, names);
  return record_names.emplace(&s, std::move(names)).first->second;
}

Result<uint32_t> Evaluator::for_loop_record(const ForStmt& s, uint32_t env) {
  if (!s.init || s.init->kind != ForInit::Kind::Declaration || !is_lexical(s.init->var_kind)) {
    uint32_t loop_env = JS_TRY(new_env(env));
    envs[loop_env].scope = &s;
    return loop_env;
  }
  const bool is_const = s.init->var_kind != VarKind::Let;
  const std::vector<std::string>& names = for_head_names(s);
  if (EnvRecord* rec = reopen_parked(&s, env, names.size())) {
    // The names as declare_lexical puts them, the pool keeping them from
    // the loop's first run; numbered as number_bindings numbers them.
    BindingTable::Entry* e = rec->bindings.entries();
    for (const auto& n : names) JS_CHECK(fill_parked_entry(*rec, *e++, n, !is_const));
    rec->numbered.first = 0;
    rec->numbered.count = static_cast<uint32_t>(names.size());
    return static_cast<uint32_t>(envs.size() - 1);
  }
  uint32_t loop_env = JS_TRY(new_env(env));
  envs[loop_env].scope = &s;
  for (const auto& n : names) JS_CHECK(declare_lexical(loop_env, n, is_const));
  number_bindings(loop_env, &s, names);
  return loop_env;
}

StmtResult Evaluator::exec_for_loop(const ForStmt& s, uint32_t env, const std::vector<std::string>& labels) {
  // Every loop has a record of its own, holding a lexical head's names.
  uint32_t loop_env = JS_TRY(for_loop_record(s, env));
  bool per_iteration = false;
  uint64_t made = functions_made;
  if (s.init) {
    if (s.init->kind == ForInit::Kind::Declaration) {
      const VarKind kind = s.init->var_kind;
      per_iteration = kind == VarKind::Let;
      JS_CHECK(exec_declarators(s.init->declarators, kind, loop_env));
    } else if (s.init->expr) {
      JS_TRY(eval(*s.init->expr, loop_env));
    }
  }
  // Each iteration of a `let` loop has bindings of its own: the next one
  // starts from a copy of this one's. A copy is only needed when a closure
  // made since the last copy may hold on to the current record.
  auto next_iteration_env = [&]() -> Result<void> {
    uint32_t next = JS_TRY(new_env(env));
    envs[next].bindings = envs[loop_env].bindings;
    charge_copied_bindings(next);
    copy_numbering(loop_env, next);
    loop_env = next;
    made = functions_made;
    return {};
  };
  // Whether the record in use must give way to a copy before the next
  // iteration (tested here, so a loop with none pays no call for it).
  auto copy_due = [&] { return per_iteration && functions_made != made; };
  if (copy_due()) JS_CHECK(next_iteration_env());
  JsValue v = JsValue::undefined();
  const PlainLoopBody plain = quick_paths ? plain_loop_body(*s.body) : PlainLoopBody{};
  // The test's and the update's paths, picked once for every turn.
  const IntoPath test_path = s.test ? loop_path(*s.test) : nullptr;
  const IntoPath update_path = s.update ? loop_path(*s.update) : nullptr;
  JsValue t;
  for (;;) {
    if (s.test) {
      if (!test_path(*this, *s.test, loop_env, t)) return std::unexpected(std::move(fault));
      if (!(t.is_bool() ? t.as_bool() : to_boolean(t))) break;
    } else {
      JS_CHECK(checkpoint());
    }
    if (plain.kind == PlainBody::Expressions) {
      if (!plain_body_into(*this, *s.body, loop_env, v, plain)) return std::unexpected(std::move(fault));
    } else if (plain.kind == PlainBody::Declarations) {
      if (!plain_block_into(*this, *s.body, loop_env, v, plain.quick)) return std::unexpected(std::move(fault));
    } else if (auto done = loop_body(*this, *s.body, loop_env, v, labels)) {
      return std::move(*done);
    }
    if (copy_due()) JS_CHECK(next_iteration_env());
    if (s.update && !update_path(*this, *s.update, loop_env, t)) return std::unexpected(std::move(fault));
  }
  return normal(std::move(v));
}

StmtResult Evaluator::exec_try(const TryStmt& s, uint32_t env) {
  StmtResult r = exec_block(s.block, env);
  if (!r && r.error().is_thrown() && s.handler) {
    JsValue caught = thrown_value(interp, std::move(r.error()));
    size_t mark = envs.size();
    uint64_t made = functions_made;
    auto run_catch = [&]() -> StmtResult {
      uint32_t catch_env = JS_TRY(new_env(env));
      if (s.param) {
        if (s.param->kind == Pattern::Kind::Identifier)
          JS_CHECK(put_binding(catch_env, s.param->name, Binding{std::move(caught), true, true}));
        else
          JS_CHECK(declare_and_bind_pattern(*this, *s.param, std::move(caught), catch_env));
        number_bindings(catch_env, &s, catch_record_names(*s.param));
      }
      return exec_block(*s.handler, catch_env);
    };
    r = run_catch();
    release_envs(mark, made);
  }
  if (s.finalizer) {
    // An abort ends the run whatever the finally block would do.
    if (!r && r.error().is_fatal()) return r;
    StmtResult f = exec_block(*s.finalizer, env);
    if (!f || f->kind != Outcome::Kind::Normal) return undefined_if_empty(std::move(f));
  }
  return undefined_if_empty(std::move(r));
}

StmtResult Evaluator::exec_switch(const SwitchStmt& s, uint32_t env) { return switch_labeled(*this, s, env, {}); }

StmtResult Evaluator::exec_switch_cases(const SwitchStmt& s, const JsValue& d, uint32_t inner) {
  return switch_cases(*this, s, d, inner, {});
}

}  // namespace js
