// Statement execution: declarations, blocks, conditionals, loops, try,
// throw, switch and labels.
#include <fmt/format.h>

#include "eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// Runs statements by walking the syntax tree. Evaluator::exec dispatches on the statement kind and
// returns an Outcome, which holds a completion value and the way the statement ended: normal,
// break, continue or return. Lists, loops, switches and labels consume a jump meant for them or
// pass it outward, while a thrown value travels as the error side of the result until exec_try
// picks it up. Names live in environment records addressed by index into envs; code that opens a
// temporary record notes envs.size() and functions_made first and gives both to release_envs on
// the way out.
Outcome normal(JsValue v = JsValue::undefined()) { return Outcome{Outcome::Kind::Normal, std::move(v), std::nullopt}; }

// A kind that is neither var, let nor const answers false here, so has_lexical opens no record for
// it and exec_declaration rejects it.
bool is_lexical(VarKind k) { return k == VarKind::Let || k == VarKind::Const; }

// Whether a loop consumes a break or continue with this label.
bool loop_owns(const Outcome& o, const std::vector<std::string>& labels) {
  // An unlabelled jump belongs to the innermost loop, which is whichever loop sees it first.
  if (!o.label) return true;
  for (const auto& l : labels)
    if (l == *o.label) return true;
  return false;
}

// Walks into nested statements because a var belongs to the whole function however deep it sits:
// `if (a) { for (var i = 0;;) var j; }` yields i, then j. Expressions and function declarations
// are not entered, so inner functions keep their own names. The list may hold duplicates.
void collect_var_names(const Stmt* s, std::vector<std::string>& out) {
  // An if without an else passes a null alternate.
  if (!s) return;
  switch (s->kind) {
    case StmtKind::VariableDeclaration: {
      const auto& d = s->as<VariableDeclarationStmt>();
      if (d.var_kind == VarKind::Var)
        for (const auto& decl : d.declarators)
          if (decl.target && decl.target->kind == Pattern::Kind::Identifier) out.push_back(decl.target->name);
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
    case StmtKind::Labeled: collect_var_names(s->as<LabeledStmt>().body, out); break;
    case StmtKind::For: {
      const auto& f = s->as<ForStmt>();
      if (f.init && f.init->kind == ForInit::Kind::Declaration && f.init->var_kind == VarKind::Var)
        for (const auto& decl : f.init->declarators)
          if (decl.target && decl.target->kind == Pattern::Kind::Identifier) out.push_back(decl.target->name);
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

}  // namespace

// Takes the function's record, not a block's, and must run before the body: exec_declaration
// relies on the binding being there when it skips a var without an initialiser.
void Evaluator::hoist_vars(const std::vector<Stmt*>& body, uint32_t var_env) {
  std::vector<std::string> names;
  for (const Stmt* s : body) collect_var_names(s, names);
  for (const auto& n : names) (void)declare_var(var_env, n);
}

// Looks only at the direct statements of the body; a let in a nested block is declared when
// exec_block enters that block. Declaring before execution makes the inner name shadow an outer
// one from the top of its scope, and exec_declaration supplies the value later.
Result<void> Evaluator::instantiate_lexical(const std::vector<Stmt*>& body, uint32_t env) {
  for (const Stmt* s : body) {
    if (s->kind != StmtKind::VariableDeclaration) continue;
    const auto& d = s->as<VariableDeclarationStmt>();
    if (!is_lexical(d.var_kind)) continue;
    for (const auto& decl : d.declarators)
      if (decl.target && decl.target->kind == Pattern::Kind::Identifier)
        JS_CHECK(declare_lexical(env, decl.target->name, d.var_kind == VarKind::Const));
  }
  return {};
}

// Function declarations count because instantiate_functions binds them in the block's record. With
// neither kind present, exec_block runs the list directly in the enclosing record.
static bool has_lexical(const std::vector<Stmt*>& body) {
  for (const Stmt* s : body)
    if (s->kind == StmtKind::VariableDeclaration && is_lexical(s->as<VariableDeclarationStmt>().var_kind)) return true;
    else if (s->kind == StmtKind::FunctionDeclaration) return true;
  return false;
}

StmtResult Evaluator::exec_list(const std::vector<Stmt*>& body, uint32_t env) {
  JsValue last;
  for (const Stmt* s : body) {
    Outcome o = JS_TRY(exec(*s, env));
    if (o.kind != Outcome::Kind::Normal) {
      // A break or continue has no value of its own, so it takes the last one seen: `while (true)
      // { 5; break; }` completes with 5. Return is exempt, because `5; return;` must give
      // undefined.
      if (o.value.is_undefined() && o.kind != Outcome::Kind::Return) o.value = last;
      return o;
    }
    // Declarations and empty statements yield no value and must not wipe out the previous one: `1;
    // var x = 2;` completes with 1.
    if (s->kind != StmtKind::VariableDeclaration && s->kind != StmtKind::Empty &&
        s->kind != StmtKind::FunctionDeclaration)
      last = std::move(o.value);
  }
  return normal(std::move(last));
}

StmtResult Evaluator::exec_block(const std::vector<Stmt*>& body, uint32_t env) {
  if (!has_lexical(body)) return exec_list(body, env);
  // The block's record is released on the way out unless a closure may hold it.
  size_t mark = envs.size();
  uint64_t made = functions_made;
  uint32_t inner = JS_TRY(new_env(env));
  JS_CHECK(instantiate_lexical(body, inner));
  // Functions are created before the first statement, so a call placed above the declaration
  // works. They capture inner, and creating them raises functions_made, which makes release_envs
  // keep the record.
  JS_CHECK(instantiate_functions(body, inner, false));
  // The result is held rather than unwrapped, so a failing or jumping body still reaches
  // release_envs.
  StmtResult r = exec_list(body, inner);
  release_envs(mark, made);
  return r;
}

Result<void> Evaluator::exec_declaration(const VariableDeclarationStmt& s, uint32_t env) {
  for (const auto& d : s.declarators) {
    if (!d.target || d.target->kind != Pattern::Kind::Identifier)
      return syntax_error("destructuring is not supported in this build");
    const std::string& name = d.target->name;
    if (s.var_kind == VarKind::Var) {
      // Leaving the hoisted binding alone means `x = 1; var x;` keeps 1.
      if (!d.init) continue;
      JsValue v = JS_TRY(eval_named(*d.init, env, name));
      JS_CHECK(set_identifier(env, name, std::move(v)));
    } else if (is_lexical(s.var_kind)) {
      // Unlike var, a bare `let x;` stores undefined. The initialiser is evaluated first, so the
      // binding is still uninitialised while it runs.
      JsValue v = d.init ? JS_TRY(eval_named(*d.init, env, name)) : JsValue::undefined();
      // The binding lives in the nearest record that declared it.
      std::optional<uint32_t> cur = env;
      while (cur && !envs[*cur].bindings.count(name)) cur = envs[*cur].outer;
      if (!cur) {
        JS_CHECK(declare_lexical(env, name, s.var_kind == VarKind::Const));
        cur = env;
      }
      JS_CHECK(initialize_binding(*cur, name, std::move(v)));
    } else {
      return syntax_error("using declarations are not supported in this build");
    }
  }
  return {};
}

StmtResult Evaluator::exec(const Stmt& s, uint32_t env) {
  // A failing checkpoint stops here, before the statement has any effect. Loop bodies also pass
  // through exec, so a loop is checked on each turn that runs its body.
  JS_CHECK(checkpoint());
  switch (s.kind) {
    case StmtKind::Expression: return normal(JS_TRY(eval(*s.as<ExpressionStmt>().expr, env)));
    case StmtKind::Empty: return normal();
    case StmtKind::VariableDeclaration:
      JS_CHECK(exec_declaration(s.as<VariableDeclarationStmt>(), env));
      return normal();
    case StmtKind::Block: return exec_block(s.as<BlockStmt>().body, env);
    case StmtKind::If: {
      const auto& i = s.as<IfStmt>();
      JsValue t = JS_TRY(eval(*i.test, env));
      if (to_boolean(t)) return exec(*i.consequent, env);
      if (i.alternate) return exec(*i.alternate, env);
      return normal();
    }
    case StmtKind::While: case StmtKind::DoWhile: {
      bool is_do = s.kind == StmtKind::DoWhile;
      const Expr* test = is_do ? s.as<DoWhileStmt>().test : s.as<WhileStmt>().test;
      const Stmt* body = is_do ? s.as<DoWhileStmt>().body : s.as<WhileStmt>().body;
      JsValue last;
      for (bool first = true;; first = false) {
        // A do-while skips the test once. An unlabelled continue goes through the loop header,
        // which clears first, so it leads to the test and not straight back to the body.
        if (!(is_do && first)) {
          JsValue t = JS_TRY(eval(*test, env));
          if (!to_boolean(t)) break;
        }
        Outcome o = JS_TRY(exec(*body, env));
        // A turn that yields undefined leaves the value of an earlier turn in place.
        if (!o.value.is_undefined()) last = o.value;
        if (o.kind == Outcome::Kind::Break && !o.label) break;
        if (o.kind == Outcome::Kind::Continue && !o.label) continue;
        if (o.kind != Outcome::Kind::Normal) return o;
      }
      return normal(std::move(last));
    }
    case StmtKind::For: return exec_for(s.as<ForStmt>(), env, {});
    case StmtKind::Break: return Outcome{Outcome::Kind::Break, JsValue::undefined(), s.as<BreakStmt>().label};
    case StmtKind::Continue:
      return Outcome{Outcome::Kind::Continue, JsValue::undefined(), s.as<ContinueStmt>().label};
    case StmtKind::Return: {
      const auto& r = s.as<ReturnStmt>();
      JsValue v = r.argument ? JS_TRY(eval(*r.argument, env)) : JsValue::undefined();
      return Outcome{Outcome::Kind::Return, std::move(v), std::nullopt};
    }
    case StmtKind::Throw: {
      JsValue v = JS_TRY(eval(*s.as<ThrowStmt>().argument, env));
      // A throw leaves as an error, not as an Outcome, so JS_TRY carries it out of the enclosing
      // statements until an exec_try holds it.
      return throw_value(std::move(v));
    }
    case StmtKind::Try: return exec_try(s.as<TryStmt>(), env);
    case StmtKind::Switch: return exec_switch(s.as<SwitchStmt>(), env);
    case StmtKind::Labeled: {
      // Gather the label set of a labelled loop so that `continue L` works.
      std::vector<std::string> labels;
      const Stmt* cur = &s;
      while (cur->kind == StmtKind::Labeled) {
        labels.push_back(cur->as<LabeledStmt>().label);
        cur = cur->as<LabeledStmt>().body;
      }
      Outcome o;
      if (cur->kind == StmtKind::For) {
        o = JS_TRY(exec_for(cur->as<ForStmt>(), env, labels));
      } else {
        o = JS_TRY(exec(*cur, env));
      }
      // A labelled break can leave a plain block too: `a: { 1; break a; 2; }` finishes normally
      // with 1. A label outside this set is passed on to an outer statement.
      if (o.kind == Outcome::Kind::Break && o.label) {
        for (const auto& l : labels)
          if (l == *o.label) return normal(std::move(o.value));
      }
      return o;
    }
    case StmtKind::FunctionDeclaration: return normal();  // instantiated with its scope
    case StmtKind::ClassDeclaration: return syntax_error("class declarations are not supported in this build");
    case StmtKind::With: return syntax_error("with statements are not supported in this build");
    case StmtKind::ForOf: case StmtKind::ForIn:
      return syntax_error("for-in and for-of are not supported in this build");
  }
  return normal();
}

// Wraps exec_for_loop so that its many early returns all pass one release, covering the header
// record and the per-iteration copies.
StmtResult Evaluator::exec_for(const ForStmt& s, uint32_t env, const std::vector<std::string>& labels) {
  size_t mark = envs.size();
  uint64_t made = functions_made;
  StmtResult r = exec_for_loop(s, env, labels);
  release_envs(mark, made);
  return r;
}

StmtResult Evaluator::exec_for_loop(const ForStmt& s, uint32_t env, const std::vector<std::string>& labels) {
  uint32_t loop_env = env;
  if (s.init) {
    if (s.init->kind == ForInit::Kind::Declaration) {
      VariableDeclarationStmt decl;
      decl.declarators = s.init->declarators;
      decl.var_kind = s.init->var_kind;
      if (is_lexical(decl.var_kind)) {
        // A let or const header gets a record of its own, with its names declared before the
        // initialisers run. A var header stays in env.
        loop_env = JS_TRY(new_env(env));
        for (const auto& d : decl.declarators)
          if (d.target && d.target->kind == Pattern::Kind::Identifier)
            JS_CHECK(declare_lexical(loop_env, d.target->name, decl.var_kind == VarKind::Const));
      }
      JS_CHECK(exec_declaration(decl, loop_env));
    } else if (s.init->expr) {
      JS_TRY(eval(*s.init->expr, env));
    }
  }
  // Must be worked out before loop_env starts to move from one copy to the next.
  bool per_iteration = loop_env != env;
  JsValue last;
  for (;;) {
    // Taken before the test, so closures made in the test count as well as those made in the body.
    uint64_t made = functions_made;
    if (s.test) {
      JsValue t = JS_TRY(eval(*s.test, loop_env));
      if (!to_boolean(t)) break;
    } else {
      JS_CHECK(checkpoint());
    }
    Outcome o = JS_TRY(exec(*s.body, loop_env));
    if (!o.value.is_undefined()) last = o.value;
    if (o.kind == Outcome::Kind::Break && loop_owns(o, labels)) {
      if (!o.label) break;
      return normal(std::move(last));
    }
    if (o.kind != Outcome::Kind::Normal && !(o.kind == Outcome::Kind::Continue && loop_owns(o, labels))) return o;
    // Without a new closure nothing can tell the records apart, so the same one is reused. With
    // `for (let i = 0; i < 3; i++) fs.push(() => i)`, each turn makes a closure and the three
    // functions see 0, 1 and 2.
    if (per_iteration && functions_made != made) {
      // A closure made in this iteration keeps this iteration's bindings;
      // the next iteration goes on with copies.
      uint32_t next = JS_TRY(new_env(env));
      // Both records are looked up by index after new_env, since growing envs may move them.
      envs[next].bindings = envs[loop_env].bindings;
      loop_env = next;
    }
    // Runs after the switch to the copy, so the captured record keeps the value the body saw. A
    // continue owned by this loop gets here too.
    if (s.update) JS_TRY(eval(*s.update, loop_env));
  }
  return normal(std::move(last));
}

StmtResult Evaluator::exec_try(const TryStmt& s, uint32_t env) {
  StmtResult r = exec_block(s.block, env);
  // Only a thrown error can be caught; other failures bypass the handler.
  if (!r && r.error().is_thrown() && s.handler) {
    JsValue caught = thrown_value(interp, std::move(r.error()));
    size_t mark = envs.size();
    uint64_t made = functions_made;
    uint32_t catch_env = JS_TRY(new_env(env));
    if (s.param) {
      if (s.param->kind != Pattern::Kind::Identifier)
        return syntax_error("destructuring is not supported in this build");
      // The parameter sits in a record outside the handler's block, already initialised and
      // assignable.
      envs[catch_env].bindings.insert_or_assign(s.param->name, Binding{std::move(caught), true, true});
    }
    // Replacing r means that an error or jump from the handler still goes through the finalizer
    // below.
    r = exec_block(*s.handler, catch_env);
    release_envs(mark, made);
  }
  if (s.finalizer) {
    // An abort ends the run whatever the finally block would do.
    if (!r && r.error().is_fatal()) return r;
    // A jump or error from the finally block replaces the pending result, so `try { return 1 }
    // finally { return 2 }` gives 2. If it finishes normally, its value is dropped and r stands.
    StmtResult f = exec_block(*s.finalizer, env);
    if (!f || f->kind != Outcome::Kind::Normal) return f;
  }
  return r;
}

// The discriminant is evaluated in env, before the body's record exists, so it cannot see names
// declared in the cases. All cases share that one record.
StmtResult Evaluator::exec_switch(const SwitchStmt& s, uint32_t env) {
  JsValue d = JS_TRY(eval(*s.discriminant, env));
  size_t mark = envs.size();
  uint64_t made = functions_made;
  uint32_t inner = JS_TRY(new_env(env));
  for (const auto& c : s.cases) JS_CHECK(instantiate_functions(c.body, inner, false));
  StmtResult r = exec_switch_cases(s, d, inner);
  release_envs(mark, made);
  return r;
}

StmtResult Evaluator::exec_switch_cases(const SwitchStmt& s, const JsValue& d, uint32_t inner) {
  for (const auto& c : s.cases) JS_CHECK(instantiate_lexical(c.body, inner));
  std::optional<size_t> start;
  // Tests run in source order and stop at the first strict match, so later tests have no side
  // effects. The default is passed over here.
  for (size_t i = 0; i < s.cases.size() && !start; ++i) {
    if (!s.cases[i].test) continue;
    JsValue t = JS_TRY(eval(*s.cases[i].test, inner));
    if (strict_equals(d, t)) start = i;
  }
  // The default applies only once no test has matched, wherever it stands. `switch (3) { case 1:
  // 'a'; default: 'b'; case 2: 'c'; }` starts at index 1, falls through and completes with 'c'.
  if (!start)
    for (size_t i = 0; i < s.cases.size(); ++i)
      if (!s.cases[i].test) start = i;
  JsValue last;
  if (start) {
    for (size_t i = *start; i < s.cases.size(); ++i) {
      Outcome o = JS_TRY(exec_list(s.cases[i].body, inner));
      if (!o.value.is_undefined()) last = o.value;
      // An unlabelled break ends here, while a continue goes on to the loop around the switch.
      if (o.kind == Outcome::Kind::Break && !o.label) break;
      if (o.kind != Outcome::Kind::Normal) return o;
    }
  }
  return normal(std::move(last));
}

}  // namespace js
