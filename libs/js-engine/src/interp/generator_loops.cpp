// The generator stepper's loops: starting while, do-while, for, for-in and
// for-of statements whose body suspends, stepping them, binding each
// for-of value, and a break, continue or abrupt completion reaching one
// (a for-of closes its iterator).
#include "interp/generator_stepper.hpp"

namespace js::stepper {

// Looks at the expression or at the initializers of a declaration, since step_loop hands the whole
// head to the evaluator, which runs it in one go and cannot stop at a yield.
bool for_init_yields(const ForStmt& s) {
  if (!s.init) return false;
  if (s.init->kind == ForInit::Kind::Expression) return expr_contains_yield(s.init->expr);
  for (const auto& d : s.init->declarators)
    if (expr_contains_yield(d.init)) return true;
  return false;
}

// Starts a loop or switch: checks that its head holds no yield, evaluates the head and pushes a
// frame that the step functions then drive. The refusals come before the pc moves and before
// anything is evaluated, so a refused statement has had no effect.
Result<Step> Stepper::step_loop(const Stmt& s, uint32_t env, LabelSet labels) {
  switch (s.kind) {
    case StmtKind::DoWhile:
      if (expr_contains_yield(s.as<DoWhileStmt>().test)) return syntax_error(kStatementPositionRefusal);
      [[fallthrough]];
    case StmtKind::While: {
      if (s.kind == StmtKind::While && expr_contains_yield(s.as<WhileStmt>().test))
        return syntax_error("yield in a loop test is not yet supported (a later increment)");
      ++top().pc;
      GenFrame w;
      w.kind = GenFrame::Kind::While;
      w.env = env;
      w.stmt = &s;
      w.labels = std::move(labels);
      push(std::move(w));
      // A do-while gets its body pushed above the loop frame at once, so the body runs before
      // step_while sees the first test. A while starts with the test.
      if (s.kind == StmtKind::DoWhile) {
        Result<void> r = push_statement(*s.as<DoWhileStmt>().body, env);
        if (!r) return absorb(std::move(r.error()));
      }
      return Step::Again;
    }
    case StmtKind::For: {
      const auto& f = s.as<ForStmt>();
      if (for_init_yields(f) || expr_contains_yield(f.test) || expr_contains_yield(f.update))
        return syntax_error(kStatementPositionRefusal);
      ++top().pc;
      // As the evaluator's loop: a record of its own holding a lexical head.
      Result<uint32_t> made_env = ev.new_env(env);
      if (!made_env) return absorb(std::move(made_env.error()));
      uint32_t loop_env = *made_env;
      ev.envs[loop_env].scope = &s;
      // Taken before the head runs; a different count afterwards tells that the head made a
      // closure.
      uint64_t made_before = ev.functions_made;
      bool per_iteration = false;
      std::optional<uint32_t> scope;
      if (f.init) {
        if (f.init->kind == ForInit::Kind::Declaration) {
          VariableDeclarationStmt decl;
          decl.declarators = f.init->declarators;
          decl.var_kind = f.init->var_kind;
          if (decl.var_kind != VarKind::Var) {
            // The names are declared before the initializers run, so in `for (let a = a; ;)` the
            // right side meets the new, uninitialized `a` and not an outer one. Kinds other than
            // `let` are declared as constants.
            std::vector<std::string> names;
            for (const auto& d : decl.declarators)
              if (d.target) bound_names(*d.target, names);
            for (const auto& n : names) {
              Result<void> r = ev.declare_lexical(loop_env, n, decl.var_kind != VarKind::Let);
              if (!r) return absorb(std::move(r.error()));
            }
            ev.number_bindings(loop_env, &s, names);
            // A `let` loop alone needs a copy per iteration: a `var` is shared by the whole loop,
            // and the other kinds cannot be reassigned.
            per_iteration = decl.var_kind == VarKind::Let;
          }
          if (decl.var_kind == VarKind::Using || decl.var_kind == VarKind::AwaitUsing) {
            // The scope lies under the loop and is disposed when it ends.
            scope = push_disposal_frame(loop_env);
            ev.active_disposal_scopes.push_back(*scope);
          }
          Result<void> r = ev.exec_declaration(decl, loop_env);
          // Taken off the active list before the result is looked at, so a failing initializer
          // leaves the list balanced as well.
          if (scope) ev.active_disposal_scopes.pop_back();
          if (!r) return absorb(std::move(r.error()));
        } else if (f.init->expr) {
          Completion r = ev.eval(*f.init->expr, loop_env);
          if (!r) return absorb(std::move(r.error()));
        }
      }
      // A closure made in the head holds the first record: the first
      // iteration starts from a copy, as in the evaluator's loop.
      if (per_iteration && ev.functions_made != made_before) {
        Result<uint32_t> next = ev.new_env(env);
        if (!next) return absorb(std::move(next.error()));
        // In `for (let i = 0, g = () => i; i < 2; i++)` the closure g keeps the first record with
        // i = 0, and the loop counts on in the copy.
        ev.envs[*next].bindings = ev.envs[loop_env].bindings;
        ev.charge_copied_bindings(*next);
        ev.copy_numbering(loop_env, *next);
        loop_env = *next;
      }
      GenFrame l;
      l.kind = GenFrame::Kind::For;
      l.env = loop_env;
      l.outer_env = env;
      l.stmt = &s;
      l.labels = std::move(labels);
      l.per_iteration = per_iteration;
      // Read after the head, so step_for copies only when a closure has been made since then.
      // `outer_env` is kept because such a copy must hang from the loop's surroundings and not
      // from the previous iteration.
      l.made = ev.functions_made;
      push(std::move(l));
      return Step::Again;
    }
    case StmtKind::ForIn: {
      const auto& f = s.as<ForInStmt>();
      if (expr_contains_yield(f.right)) return syntax_error("yield in a `for…in` object is not yet supported (a later increment)");
      ++top().pc;
      Result<uint32_t> head = for_head_tdz_env(ev, f.var_kind, f.left, env, &s);
      if (!head) return absorb(std::move(head.error()));
      Completion subject = ev.eval(*f.right, *head);
      if (!subject) return absorb(std::move(subject.error()));
      // Null and undefined have nothing to enumerate: the pc has moved on already, so no frame is
      // needed and the body continues after the loop.
      if (subject->is_nullish()) return Step::Again;
      bool saw_proxy = false;
      Result<std::vector<std::string>> keys = for_in_keys(ev, *subject, &saw_proxy);
      if (!keys) return absorb(std::move(keys.error()));
      GenFrame l;
      l.kind = GenFrame::Kind::ForIn;
      l.env = env;
      l.stmt = &s;
      l.labels = std::move(labels);
      // The keys are a snapshot taken before the first iteration. For an object, step_for_in asks
      // again whether a key still exists before visiting it; this is left out for primitives and
      // where a proxy was met.
      l.recheck = subject->is_object_like() && !saw_proxy;
      l.subject = std::move(*subject);
      l.keys = std::move(*keys);
      push(std::move(l));
      return Step::Again;
    }
    case StmtKind::ForOf: {
      const auto& f = s.as<ForOfStmt>();
      if (expr_contains_yield(f.right)) return syntax_error("yield in a `for…of` iterable is not yet supported (a later increment)");
      // Handed over before the pc moves, since start_for_await moves it itself; doing both would
      // skip a statement.
      if (f.is_await) return start_for_await(f, env, std::move(labels));
      ++top().pc;
      Result<uint32_t> head = for_head_tdz_env(ev, f.var_kind, f.left, env, &s);
      if (!head) return absorb(std::move(head.error()));
      Completion subject = ev.eval(*f.right, *head);
      if (!subject) return absorb(std::move(subject.error()));
      Result<ValueWalk> walk = ValueWalk::open(interp(), *subject);
      if (!walk) return absorb(std::move(walk.error()));
      GenFrame l;
      l.kind = GenFrame::Kind::ForOf;
      l.env = env;
      l.stmt = &s;
      l.labels = std::move(labels);
      // The walk lives on the heap, so a pointer to it stays good when the frame stack grows or
      // moves during a step.
      l.walk = std::make_unique<ValueWalk>(std::move(*walk));
      l.side_bytes = sizeof(ValueWalk);
      push(std::move(l));
      return Step::Again;
    }
    case StmtKind::Switch: {
      const auto& sw = s.as<SwitchStmt>();
      if (expr_contains_yield(sw.discriminant))
        return syntax_error("yield in a `switch` discriminant is not yet supported (a later increment)");
      for (const auto& c : sw.cases)
        if (expr_contains_yield(c.test)) return syntax_error(kCaseTestRefusal);
      ++top().pc;
      Completion d = ev.eval(*sw.discriminant, env);
      if (!d) return absorb(std::move(d.error()));
      Result<uint32_t> made_env = ev.new_env(env);
      if (!made_env) return absorb(std::move(made_env.error()));
      uint32_t inner = *made_env;
      // The clauses share one record. The lexical names of all clauses go in before the first
      // function is instantiated, and both passes are done before select_switch_case evaluates the
      // case tests in that record.
      for (const auto& c : sw.cases) {
        Result<void> r = ev.instantiate_lexical(c.body, inner);
        if (!r) return absorb(std::move(r.error()));
      }
      for (const auto& c : sw.cases) {
        Result<void> r = ev.instantiate_functions(c.body, inner, false);
        if (!r) return absorb(std::move(r.error()));
      }
      ev.number_bindings(inner, &sw, ev.switch_record_names(sw));
      Result<std::optional<size_t>> start = select_switch_case(ev, sw, *d, inner);
      if (!start) return absorb(std::move(start.error()));
      // No clause to start from, so the statement is finished without a frame.
      if (!*start) return Step::Again;
      std::optional<uint32_t> scope;
      for (const auto& c : sw.cases)
        if (block_declares_using(c.body)) {
          scope = push_disposal_frame(inner);
          // One disposal frame serves the whole switch block, so the first clause that declares a
          // resource settles the matter. It is pushed before the switch frame and therefore lies
          // under it.
          break;
        }
      GenFrame l;
      l.kind = GenFrame::Kind::Switch;
      l.env = inner;
      l.stmt = &s;
      l.labels = std::move(labels);
      l.clause = **start;
      l.scope = scope;
      push(std::move(l));
      return Step::Again;
    }
    default: break;
  }
  return Step::Again;
}

// One value of a for-of or for await loop bound to its head, the body
// pushed.
Result<Step> Stepper::bind_for_of_value(const ForOfStmt& s, JsValue value) {
  // The environment is read and the marks are set while the loop frame is still on top, because
  // the calls below push frames above it. The marks come before bind_for_head, so the records of
  // this iteration fall in the range that the next step releases.
  uint32_t outer = top().env;
  top().env_mark = ev.envs.size();
  top().env_made = ev.functions_made;
  VarKind k = s.var_kind.value_or(VarKind::Var);
  bool is_using = s.left.kind == ForBinding::Kind::Pattern && (k == VarKind::Using || k == VarKind::AwaitUsing);
  std::optional<uint32_t> scope;
  // Pushed before the head is bound, so the resource has a scope to register in, and under the
  // body, so it is disposed at the end of this iteration and not of the loop.
  if (is_using) scope = push_disposal_frame(outer);
  Result<uint32_t> iter = bind_for_head(ev, s.var_kind, s.left, std::move(value), outer, &s, scope);
  if (!iter) return absorb(std::move(iter.error()));
  Result<void> r = push_statement(*s.body, *iter);
  if (!r) return absorb(std::move(r.error()));
  return Step::Again;
}

// Runs when the loop frame is on top again: before each pass of a while, and after each pass of a
// do-while. A throwing test pops the loop first, so the error goes to the enclosing frames.
Result<Step> Stepper::step_while() {
  GenFrame& f = top();
  const Stmt& s = *f.stmt;
  const Expr* test = s.kind == StmtKind::DoWhile ? s.as<DoWhileStmt>().test : s.as<WhileStmt>().test;
  const Stmt* body = s.kind == StmtKind::DoWhile ? s.as<DoWhileStmt>().body : s.as<WhileStmt>().body;
  uint32_t env = f.env;
  Completion t = ev.eval(*test, env);
  if (!t) {
    pop();
    return absorb(std::move(t.error()));
  }
  if (!to_boolean(*t)) {
    pop();
    return Step::Again;
  }
  Result<void> r = push_statement(*body, env);
  if (!r) return absorb(std::move(r.error()));
  return Step::Again;
}

// Alternates between two phases: 0 evaluates the test and pushes the body, 1 prepares the next
// iteration and runs the update. With `i = 0; i < 2; i++`, phase 0 tests 0 and pushes the body,
// phase 1 makes i 1, and phase 0 tests 1. A matching `continue` leaves phase 1 in place, so the
// update still runs.
Result<Step> Stepper::step_for() {
  GenFrame& f = top();
  const auto& s = f.stmt->as<ForStmt>();
  if (f.phase == 1) {
    // Each iteration of a `let` loop has bindings of its own, copied
    // when a closure may hold on to the current ones.
    if (f.per_iteration && ev.functions_made != f.made) {
      uint32_t outer = f.outer_env, from = f.env;
      Result<uint32_t> next = ev.new_env(outer);
      if (!next) return absorb(std::move(next.error()));
      // The copy comes before the update: a closure made in the body with i = 0 keeps 0, while the
      // update writes 1 into the new record.
      ev.envs[*next].bindings = ev.envs[from].bindings;
      ev.charge_copied_bindings(*next);
      ev.copy_numbering(from, *next);
      GenFrame& g = top();
      g.env = *next;
      // Counts from here, so a closure made by the update or the test leads to a copy at the end
      // of this iteration.
      g.made = ev.functions_made;
    }
    top().phase = 0;
    if (s.update) {
      Completion u = ev.eval(*s.update, top().env);
      if (!u) {
        pop();
        return absorb(std::move(u.error()));
      }
    }
    return Step::Again;
  }
  uint32_t env = f.env;
  if (s.test) {
    Completion t = ev.eval(*s.test, env);
    if (!t) {
      pop();
      return absorb(std::move(t.error()));
    }
    if (!to_boolean(*t)) {
      pop();
      return Step::Again;
    }
  }
  // Set while the loop frame is still on top; after push_statement, top() may be a frame of the
  // body.
  top().phase = 1;
  Result<void> r = push_statement(*s.body, env);
  if (!r) return absorb(std::move(r.error()));
  return Step::Again;
}

Result<Step> Stepper::step_for_in() {
  GenFrame& f = top();
  const auto& s = f.stmt->as<ForInStmt>();
  for (;;) {
    GenFrame& g = top();
    if (g.index >= g.keys.size()) {
      pop();
      return Step::Again;
    }
    // The last iteration's records go, unless something holds them.
    release_from(g.env_mark, g.env_made);
    g.env_mark = ev.envs.size();
    g.env_made = ev.functions_made;
    // The index moves on before the key is checked, so the `continue` for a deleted property goes
    // to the next key. The frame's fields are copied, since has_property and bind_for_head may run
    // script.
    std::string key = g.keys[g.index++];
    JsValue subject = g.subject;
    bool recheck = g.recheck;
    uint32_t outer = g.env;
    // A property deleted before its turn is not visited.
    if (recheck) {
      Result<bool> has = has_property(interp(), subject, key);
      if (!has) return absorb(std::move(has.error()));
      if (!*has) continue;
    }
    Result<uint32_t> iter =
        bind_for_head(ev, s.var_kind, s.left, JsValue::string(std::string_view(key)), outer, &s, std::nullopt);
    if (!iter) return absorb(std::move(iter.error()));
    Result<void> r = push_statement(*s.body, *iter);
    if (!r) return absorb(std::move(r.error()));
    return Step::Again;
  }
}

Result<Step> Stepper::step_for_of() {
  GenFrame& f = top();
  const auto& s = f.stmt->as<ForOfStmt>();
  release_from(f.env_mark, f.env_made);
  f.env_mark = SIZE_MAX;
  // A failing step is the iterator's own failure: it is not closed. The
  // walk lives apart from the frames, which may move meanwhile.
  ValueWalk* walk = f.walk.get();
  Result<std::optional<JsValue>> next = walk->step(interp());
  if (!next) {
    pop();
    return absorb(std::move(next.error()));
  }
  // An empty optional means that the iterator has ended by itself, so there is nothing to close.
  if (!*next) {
    pop();
    return Step::Again;
  }
  return bind_for_of_value(s, std::move(**next));
}

// For the frames without an iterator to close. On `continue outer` from an inner loop the inner
// labels do not match, so the inner frame is popped and the completion stays pending; at the outer
// loop it matches and the frame stays for its next step.
Result<Step> Stepper::deliver_to_loop(Pending p) {
  GenFrame& f = top();
  auto label_matches = [&](const GenFrame& g) { return label_targets_loop(p.label, g.labels); };
  if ((p.kind == Pending::Kind::Continue) && label_matches(f)) return Step::Again;
  bool consumed = p.kind == Pending::Kind::Break && label_matches(f);
  pop();
  if (!consumed) rec.pending = std::move(p);
  return Step::Again;
}

Result<Step> Stepper::deliver_to_for_of(Pending p) {
  GenFrame& f = top();
  auto label_matches = [&](const GenFrame& g) { return label_targets_loop(p.label, g.labels); };
  if (p.kind == Pending::Kind::Continue && label_matches(f)) return Step::Again;
  bool consumed = p.kind == Pending::Kind::Break && label_matches(f);
  // The walk is moved out before pop destroys the frame that owns it, because closing happens
  // without the loop on the stack: an error from return() must not reach this loop again.
  ValueWalk walk = std::move(*f.walk);
  pop();
  Result<void> closed;
  if (p.kind == Pending::Kind::Throw) {
    // close() takes over the error it is given, so a copy is kept. That copy goes on if close()
    // reports success; otherwise the error that close() gives back does.
    EngineError original = *p.error;
    closed = walk.close(interp(), std::unexpected(std::move(*p.error)));
    EngineError e = closed ? std::move(original) : std::move(closed.error());
    if (!e.is_thrown()) return std::unexpected(std::move(e));
    rec.pending = throw_pending(std::move(e));
    return Step::Again;
  }
  closed = walk.close(interp(), Result<void>{});
  // After a break, continue or return, a failing close replaces the completion, even a break that
  // this loop would have consumed.
  if (!closed) return absorb(std::move(closed.error()));
  if (!consumed) rec.pending = std::move(p);
  return Step::Again;
}

}  // namespace js::stepper
