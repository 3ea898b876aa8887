// The generator stepper's turn: which frame runs next, statement lists,
// the statements that suspend (yield, and the shapes a rewritten
// statement takes), and delivering an abrupt completion down the frames
// (the frame kinds of their own are in generator_loops.cpp,
// generator_try.cpp, generator_yield_star.cpp and generator_async.cpp).
#include "interp/generator_stepper.hpp"

namespace js::stepper {

// The suspension shapes: `yield e`, `x = yield e` (or yield*), one-name
// declarations initialized by a yield, `return yield e`; `e` yield-free.
const YieldExpr* plain_yield(const Expr* e) {
  // A yield nested in the operand, as in `yield (yield 1)`, disqualifies the shape, so
  // step_yielding falls through to push_rewrite instead of suspending directly.
  if (!e || e->kind != ExprKind::Yield) return nullptr;
  const auto& y = e->as<YieldExpr>();
  if (y.argument && expr_contains_yield(y.argument)) return nullptr;
  return &y;
}

// Accepts only a plain `=` to a bare name; `x += yield 1` and `o.p = yield 1` give null and go to
// the rewrite. resume_statement casts the target to an identifier unchecked, relying on this test.
const YieldExpr* assigned_yield(const Expr* e) {
  if (!e || e->kind != ExprKind::Assign) return nullptr;
  const auto& a = e->as<AssignExpr>();
  if (a.op != AssignOp::Assign || a.target->kind != ExprKind::Identifier) return nullptr;
  return plain_yield(a.value);
}

// `let a = yield 1, b = 2` or a destructuring target gives null, because bind_declared reads only
// the first declarator and takes its name as it stands.
const YieldExpr* declared_yield(const Stmt& s) {
  if (s.kind != StmtKind::VariableDeclaration) return nullptr;
  const auto& d = s.as<VariableDeclarationStmt>();
  if (d.declarators.size() != 1 || !d.declarators[0].target ||
      d.declarators[0].target->kind != Pattern::Kind::Identifier)
    return nullptr;
  return plain_yield(d.declarators[0].init);
}

// The yield a suspension-shaped statement stops at, if it is one.
const YieldExpr* shape_yield(const Stmt& s) {
  switch (s.kind) {
    case StmtKind::Expression: {
      const Expr* e = s.as<ExpressionStmt>().expr;
      if (auto* y = plain_yield(e)) return y;
      return assigned_yield(e);
    }
    case StmtKind::VariableDeclaration: return declared_yield(s);
    case StmtKind::Return: return plain_yield(s.as<ReturnStmt>().argument);
    default: return nullptr;
  }
}

// On success pc stays on the suspended statement, so resume_statement can find it again and finish
// it with the value sent in. A missing operand yields undefined.
Result<Step> Stepper::yield_value(const Expr* operand, uint32_t env) {
  Completion v = operand ? ev.eval(*operand, env) : Completion(JsValue::undefined());
  if (!v) {
    // The statement did not suspend: leave it behind.
    ++top().pc;
    return absorb(std::move(v.error()));
  }
  out = std::move(*v);
  rec.pass_result = false;
  return Step::Suspend;
}

Result<Step> Stepper::bind_declared(const VariableDeclarationStmt& d, uint32_t env, JsValue value,
                                    std::optional<uint32_t> scope) {
  const std::string& name = d.declarators[0].target->name;
  Result<void> r;
  if (d.var_kind == VarKind::Var) {
    r = ev.set_identifier(env, name, std::move(value));
  } else {
    // The value is passed without a move here because a `using` declaration still needs it for its
    // disposal record. That record is added only once the binding has been initialized, and only
    // where the frame has a scope.
    r = ev.initialize_binding(env, name, value);
    if (r && (d.var_kind == VarKind::Using || d.var_kind == VarKind::AwaitUsing) && scope)
      r = add_disposable_resource(ev, *scope, std::move(value), d.var_kind == VarKind::AwaitUsing);
  }
  if (!r) return absorb(std::move(r.error()));
  return Step::Again;
}

// Finishes the statement the top block suspended at. The caller must have checked that the top
// frame is a Block with pc inside its list. pc moves on first, so a failing assignment does not
// leave the statement to be run again.
Result<Step> Stepper::resume_statement(JsValue value) {
  GenFrame& f = top();
  const Stmt& s = *(*f.stmts)[f.pc];
  uint32_t env = f.env;
  std::optional<uint32_t> scope = f.scope;
  ++f.pc;
  switch (s.kind) {
    case StmtKind::Expression: {
      const Expr* e = s.as<ExpressionStmt>().expr;
      // A bare `yield e` has nowhere to put the value, so it is dropped; otherwise the expression
      // is an assignment to a name.
      if (e->kind != ExprKind::Assign) return Step::Again;
      const auto& id = e->as<AssignExpr>().target->as<IdentifierExpr>();
      Result<void> r = ev.set_identifier(env, id, std::move(value));
      if (!r) return absorb(std::move(r.error()));
      return Step::Again;
    }
    case StmtKind::VariableDeclaration: {
      return bind_declared(s.as<VariableDeclarationStmt>(), env, std::move(value), scope);
    }
    case StmtKind::Return:
      // The return is parked, not carried out: turn looks at rec.pending right after resuming and
      // passes it down the frames one at a time, so enclosing frames get to act on it.
      rec.pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(value)};
      return Step::Again;
    default: return Step::Again;
  }
}

// Runs one step of the generator. The order matters: a sent value finishes the suspended statement
// first, then a pending completion is delivered, and only when there is none does the top frame
// advance.
Result<Step> Stepper::turn(std::optional<JsValue>& resume) {
  // The checkpoint charges the step and checks the object and storage
  // ceilings and the stack headroom.
  JS_CHECK(ev.checkpoint());
  if (resume) {
    JsValue v = std::move(*resume);
    resume.reset();
    if (!rec.frames.empty() && top().kind == GenFrame::Kind::Block && top().pc < top().stmts->size()) {
      Result<Step> r = resume_statement(std::move(v));
      if (!r) return r;
    } else if (!rec.frames.empty() && top().async_phase != 0) {
      Result<Step> r = resume_async_frame(std::move(v));
      // Unlike a plain statement, an async frame may suspend again or finish as it resumes, so any
      // step other than Again goes straight to the caller.
      if (!r || *r != Step::Again) return r;
    }
  }
  if (rec.pending.kind != Pending::Kind::None) {
    // Taken out and cleared before delivery, since deliver sets rec.pending again only when the
    // completion has to travel on; left in place, it would be delivered twice.
    Pending p = std::move(rec.pending);
    rec.pending = Pending{};
    // No frame is left to catch it: a throw leaves as an error, a return hands its value over
    // through out, and anything else counts as running off the end.
    if (rec.frames.empty()) {
      switch (p.kind) {
        case Pending::Kind::Throw: return std::unexpected(std::move(*p.error));
        case Pending::Kind::Return: out = std::move(p.value); return Step::Return;
        default: return Step::Complete;
      }
    }
    return deliver(std::move(p));
  }
  if (rec.frames.empty()) return Step::Complete;
  return step_frame();
}

Result<Step> Stepper::step_frame() {
  switch (top().kind) {
    case GenFrame::Kind::Block: return step_block();
    case GenFrame::Kind::YieldStar: return rec.async_generator ? step_async_yield_star() : step_yield_star();
    case GenFrame::Kind::AsyncDispose: return step_async_dispose();
    // A ForOf frame without a walk belongs to a `for await` loop; one with a walk breaks out to
    // the synchronous step_for_of below.
    case GenFrame::Kind::ForOf:
      if (!top().walk) return step_for_await();
      break;
    default: break;
  }
  GenFrame& f = top();
  switch (f.kind) {
    case GenFrame::Kind::While: return step_while();
    case GenFrame::Kind::For: return step_for();
    case GenFrame::Kind::ForIn: return step_for_in();
    case GenFrame::Kind::ForOf: return step_for_of();
    case GenFrame::Kind::Switch: {
      const auto& s = f.stmt->as<SwitchStmt>();
      // clause is the next clause to run, which gives fall-through: with three cases entered at 1,
      // body 1 is pushed and clause becomes 2, then body 2 runs, and at 3 the frame is popped. A
      // break ends it sooner through deliver.
      if (f.clause >= s.cases.size()) {
        pop();
        return Step::Again;
      }
      GenFrame b;
      b.kind = GenFrame::Kind::Block;
      b.env = f.env;
      b.stmts = &s.cases[f.clause].body;
      b.scope = f.scope;
      ++f.clause;
      push(std::move(b));
      return Step::Again;
    }
    case GenFrame::Kind::Try: return step_try();
    default: break;
  }
  return Step::Again;
}

Result<Step> Stepper::step_block() {
  GenFrame& f = top();
  if (f.pc >= f.stmts->size()) {
    // Copied before the pop, because f refers to the frame being removed. A frame with a scope it
    // does not own leaves the disposal to the owner.
    std::optional<uint32_t> scope = f.owns_scope ? f.scope : std::nullopt;
    pop();
    if (scope) {
      // The block ended normally, so disposal starts from an empty completion; whatever it
      // returns, such as an error from a disposer, is delivered on the next turn.
      Pending p = JS_TRY(dispose(*scope, Pending{}));
      rec.pending = std::move(p);
    }
    return Step::Again;
  }
  const Stmt& s = *(*f.stmts)[f.pc];
  uint32_t env = f.env;
  // A statement without a yield runs whole in the ordinary evaluator. The block's scope is made
  // the active disposal scope just for that call, and pc moves on before the result is applied, so
  // a break or throw also leaves the statement behind.
  if (!yields(&s)) {
    std::optional<uint32_t> scope = f.scope;
    if (scope) ev.active_disposal_scopes.push_back(*scope);
    StmtResult r = ev.exec(s, env);
    if (scope) ev.active_disposal_scopes.pop_back();
    ++top().pc;
    return apply(std::move(r));
  }
  return step_yielding(s, env);
}

// Statements that suspend keep pc in place until they are resumed, while compound ones advance it
// before pushing child frames, so that popping the children continues at the next statement.
// push_rewrite advances pc itself.
Result<Step> Stepper::step_yielding(const Stmt& s, uint32_t env) {
  // An async generator's `return e` awaits `e` before it returns.
  if (rec.async_generator && s.kind == StmtKind::Return && s.as<ReturnStmt>().argument) {
    const Expr* arg = s.as<ReturnStmt>().argument;
    if (expr_contains_yield(arg)) return push_rewrite(s, env);
    // The operand is handed out as an await. When the settled value comes back, resume_statement
    // sees the Return statement and parks that value as the pending return.
    rec.awaiting = true;
    rec.raw_yield = false;
    return yield_value(arg, env);
  }
  if (const YieldExpr* y = shape_yield(s)) {
    if (!y->delegate) {
      Result<Step> r = yield_value(y->argument, env);
      // Awaits share the yield node, and this flag tells the two kinds of suspension apart.
      rec.awaiting = y->from_await;
      rec.raw_yield = false;
      return r;
    }
    switch (s.kind) {
      case StmtKind::Expression:
        return start_yield_star(y->argument, env,
                                s.as<ExpressionStmt>().expr->kind == ExprKind::Assign ? GenFrame::Target::Assign
                                                                                       : GenFrame::Target::Discard,
                                &s);
      case StmtKind::VariableDeclaration: return start_yield_star(y->argument, env, GenFrame::Target::Declare, &s);
      default: return start_yield_star(y->argument, env, GenFrame::Target::Return, &s);
    }
  }
  switch (s.kind) {
    case StmtKind::Expression: case StmtKind::VariableDeclaration: case StmtKind::Return: case StmtKind::Throw:
    case StmtKind::ClassDeclaration:
      return push_rewrite(s, env);
    case StmtKind::If: {
      const auto& i = s.as<IfStmt>();
      if (expr_contains_yield(i.test)) return push_rewrite(s, env);
      // Advanced before the test is evaluated, so a throwing test leaves the `if` behind. A false
      // test with no else branch pushes nothing.
      ++top().pc;
      Completion t = ev.eval(*i.test, env);
      if (!t) return absorb(std::move(t.error()));
      const Stmt* branch = to_boolean(*t) ? i.consequent : i.alternate;
      if (branch) {
        Result<void> r = push_statement(*branch, env);
        if (!r) return absorb(std::move(r.error()));
      }
      return Step::Again;
    }
    case StmtKind::Block: {
      ++top().pc;
      Result<void> r = push_block(s.as<BlockStmt>().body, env);
      if (!r) return absorb(std::move(r.error()));
      return Step::Again;
    }
    case StmtKind::Try: {
      // The Try frame goes under its block's frame: when the block ends, the Try frame is on top
      // again and step_try runs, and an abrupt completion reaches it once the block has been
      // popped.
      ++top().pc;
      GenFrame t;
      t.kind = GenFrame::Kind::Try;
      t.env = env;
      t.stmt = &s;
      push(std::move(t));
      Result<void> r = push_block(s.as<TryStmt>().block, env);
      if (!r) return absorb(std::move(r.error()));
      return Step::Again;
    }
    case StmtKind::Labeled: {
      LabelSet labels;
      const Stmt* cur = &s;
      // Stacked labels are gathered for one target: `a: b: while (...)` gives the loop both a and
      // b, so a jump naming either can find it.
      while (cur->kind == StmtKind::Labeled) {
        labels.push_back(cur->as<LabeledStmt>().label);
        cur = cur->as<LabeledStmt>().body;
      }
      switch (cur->kind) {
        // A yield in a head pattern is rewritten; the loop refuses one in
        // its subject.
        case StmtKind::ForIn:
          if (head_pattern_yields(cur->as<ForInStmt>())) return push_rewrite(s, env);
          return step_loop(*cur, env, std::move(labels));
        case StmtKind::ForOf:
          if (head_pattern_yields(cur->as<ForOfStmt>())) return push_rewrite(s, env);
          return step_loop(*cur, env, std::move(labels));
        case StmtKind::While: case StmtKind::DoWhile: case StmtKind::For: case StmtKind::Switch:
          return step_loop(*cur, env, std::move(labels));
        default: break;
      }
      // A labelled statement that is no loop or switch becomes a one-statement block carrying the
      // labels, which is where deliver ends a `break a`.
      ++top().pc;
      GenFrame b;
      b.kind = GenFrame::Kind::Block;
      b.env = env;
      b.stmts = single(cur);
      b.labels = std::move(labels);
      push(std::move(b));
      return Step::Again;
    }
    case StmtKind::While:
      if (expr_contains_yield(s.as<WhileStmt>().test)) return push_rewrite(s, env);
      return step_loop(s, env, {});
    case StmtKind::ForOf:
      if (loop_head_yields(s.as<ForOfStmt>())) return push_rewrite(s, env);
      return step_loop(s, env, {});
    case StmtKind::ForIn:
      if (loop_head_yields(s.as<ForInStmt>())) return push_rewrite(s, env);
      return step_loop(s, env, {});
    case StmtKind::Switch: {
      const auto& sw = s.as<SwitchStmt>();
      // Every case test is checked before anything is evaluated, so a switch with a yield in a
      // later case is refused without running its discriminant.
      for (const auto& c : sw.cases)
        if (expr_contains_yield(c.test)) return syntax_error(kCaseTestRefusal);
      if (expr_contains_yield(sw.discriminant)) return push_rewrite(s, env);
      return step_loop(s, env, {});
    }
    case StmtKind::DoWhile: case StmtKind::For: return step_loop(s, env, {});
    default: return syntax_error(kStatementPositionRefusal);
  }
}

// ---- delivering an abrupt completion to the top frame

Result<Step> Stepper::deliver(Pending p) {
  // These frames have asynchronous work of their own to do on the way out. The frame list must not
  // be empty here, which turn checks first.
  if (top().kind == GenFrame::Kind::AsyncDispose || (top().kind == GenFrame::Kind::ForOf && !top().walk) ||
      (top().kind == GenFrame::Kind::YieldStar && rec.async_generator))
    return deliver_async(std::move(p));
  GenFrame& f = top();
  auto label_matches = [&](const GenFrame& g) { return label_targets_loop(p.label, g.labels); };
  switch (f.kind) {
    case GenFrame::Kind::Block: {
      // A block absorbs only a break that names one of its labels; an unlabelled break passes
      // through to the loop or switch around it. The block is popped either way and its resources
      // are still disposed of.
      if (p.kind == Pending::Kind::Break && p.label && !f.labels.empty() && label_matches(f)) p = Pending{};
      bool disposes = f.owns_scope && f.scope.has_value();
      uint32_t scope = disposes ? *f.scope : 0;
      pop();
      // Disposal receives the completion in flight and its result replaces it, so an error raised
      // while disposing can take the place of a return or break.
      if (disposes) p = JS_TRY(dispose(scope, std::move(p)));
      rec.pending = std::move(p);
      return Step::Again;
    }
    case GenFrame::Kind::While:
    case GenFrame::Kind::For:
    case GenFrame::Kind::ForIn: return deliver_to_loop(std::move(p));
    case GenFrame::Kind::Switch: {
      // Only a break can stop at a switch; a continue is passed on to an enclosing loop.
      bool consumed = p.kind == Pending::Kind::Break && label_matches(f);
      pop();
      if (!consumed) rec.pending = std::move(p);
      return Step::Again;
    }
    case GenFrame::Kind::ForOf: return deliver_to_for_of(std::move(p));
    case GenFrame::Kind::Try: return deliver_to_try(std::move(p));
    // Only a synchronous yield* frame gets this far, as the async cases were handed over at the
    // top. It is dropped and the completion goes on to the frame below.
    case GenFrame::Kind::YieldStar: case GenFrame::Kind::AsyncDispose:
      pop();
      rec.pending = std::move(p);
      return Step::Again;
  }
  return Step::Again;
}

}  // namespace js::stepper
