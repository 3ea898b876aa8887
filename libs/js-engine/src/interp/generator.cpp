// Generator functions and objects: making generator functions, starting a
// call, the generator object's requests (next, return, throw) and the
// stepper that runs the body turn by turn between suspensions.
#include "interp/generator.hpp"

#include <fmt/format.h>

#include "builtins/native.hpp"
#include "builtins/promise/promise.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {

size_t pinned_env_floor(const Evaluator& ev) {
  if (!ev.generators || ev.generators->pins.empty()) return 0;
  return *ev.generators->pins.rbegin();
}

GeneratorState& generator_state(Evaluator& ev) {
  if (!ev.generators) ev.generators = std::make_shared<GeneratorState>();
  return *ev.generators;
}

namespace {

// What a record really holds beyond its struct: its slot in the table
// (with the table's room to grow), and the allocator's header of the record
// and of its frame list.
constexpr uint64_t kAllocationHeaderBytes = 16;
constexpr uint64_t kRecordBytes = sizeof(GeneratorRecord) + 2 * sizeof(void*) + 2 * kAllocationHeaderBytes;
constexpr uint64_t kFrameBytes = sizeof(GenFrame);
// A suspended generator's pin: a node of the pins' tree.
constexpr uint64_t kPinBytes = 48 + kAllocationHeaderBytes;

// What a request gives: a value and a done flag, or (after yield*) the
// inner iterator's own result object.
struct ResumeOut {
  JsValue value;
  bool done = false;
  bool pass = false;
};

GeneratorRecord* record_of(Evaluator& ev, const JsValue& this_value);
Result<ResumeOut> generator_request_raw(Evaluator& ev, GeneratorRecord* rec, Resume request);
Completion generator_next(Interp& interp, const JsValue& this_value, Args args);
Completion generator_return(Interp& interp, const JsValue& this_value, Args args);
Completion generator_throw(Interp& interp, const JsValue& this_value, Args args);

// The generator behind `iterator` when `method` is its own next, return or
// throw: yield* then drives it directly, without the result objects nobody
// else sees, and its resumption counts once toward the call depth.
GeneratorRecord* direct_generator(Evaluator& ev, const JsValue& iterator, FunctionId method, ResumeKind kind) {
  const auto* b = std::get_if<fn::Builtin>(&ev.interp.functions[method]);
  if (!b) return nullptr;
  NativeFn want = kind == ResumeKind::Next     ? native<generator_next>
                  : kind == ResumeKind::Return ? native<generator_return>
                                               : native<generator_throw>;
  if (b->native != want) return nullptr;
  return record_of(ev, iterator);
}

// What one turn of the stepper answers.
enum class Step : uint8_t { Again, Suspend, Return, Complete };

struct Stepper {
  Evaluator& ev;
  GeneratorRecord& rec;
  JsValue out;  // Suspend: the yielded value; Return: the returned one
  // Records from here on were made by this body and nothing else holds them
  // unless a function was made meanwhile.
  size_t resume_base = 0;

  void release_from(size_t mark, uint64_t made) {
    if (mark == SIZE_MAX) return;
    ev.release_envs(std::max(mark, resume_base), made);
  }

  Interp& interp() { return ev.interp; }
  GenFrame& top() { return rec.frames.back(); }

  void push(GenFrame f) {
    uint64_t bytes = kFrameBytes + f.side_bytes;
    rec.frames.push_back(std::move(f));
    rec.charged_bytes += bytes;
    ev.interp.heap.grow_storage(bytes);
  }
  // Keeps a completion on a frame for later; its storage counts with the frame's.
  void keep_saved(GenFrame& f, Pending p) {
    if (f.saved) {
      *f.saved = std::move(p);
      return;
    }
    f.saved = std::make_unique<Pending>(std::move(p));
    f.side_bytes += sizeof(Pending);
    rec.charged_bytes += sizeof(Pending);
    ev.interp.heap.grow_storage(sizeof(Pending));
  }
  void pop() {
    size_t mark = rec.frames.back().env_mark;
    uint64_t made = rec.frames.back().env_made;
    uint64_t bytes = kFrameBytes + rec.frames.back().side_bytes;
    rec.frames.pop_back();
    release_from(mark, made);
    rec.charged_bytes -= bytes;
    ev.interp.heap.shrink_storage(bytes);
  }

  // A thrown error becomes the completion travelling down the frames; an
  // abort or a run-time syntax error ends the body at once.
  Result<Step> absorb(EngineError e) {
    if (!e.is_thrown()) return std::unexpected(std::move(e));
    rec.pending = Pending{Pending::Kind::Throw, std::move(e), std::nullopt, JsValue()};
    return Step::Again;
  }
  void set_pending_outcome(Outcome o) {
    switch (o.kind) {
      case Outcome::Kind::Normal: return;
      case Outcome::Kind::Break: rec.pending = Pending{Pending::Kind::Break, std::nullopt, std::move(o.label), {}}; return;
      case Outcome::Kind::Continue:
        rec.pending = Pending{Pending::Kind::Continue, std::nullopt, std::move(o.label), {}};
        return;
      case Outcome::Kind::Return:
        rec.pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt,
                              update_empty(std::move(o.value), JsValue::undefined())};
        return;
    }
  }
  Result<Step> apply(StmtResult r) {
    if (!r) return absorb(std::move(r.error()));
    set_pending_outcome(std::move(*r));
    return Step::Again;
  }
  static Pending throw_pending(EngineError e) { return Pending{Pending::Kind::Throw, std::move(e), std::nullopt, {}}; }
  static StmtResult as_result(Pending p) {
    switch (p.kind) {
      case Pending::Kind::Throw: return std::unexpected(std::move(*p.error));
      case Pending::Kind::Break: return Outcome{Outcome::Kind::Break, JsValue::empty(), std::move(p.label)};
      case Pending::Kind::Continue: return Outcome{Outcome::Kind::Continue, JsValue::empty(), std::move(p.label)};
      case Pending::Kind::Return: return Outcome{Outcome::Kind::Return, std::move(p.value), std::nullopt};
      case Pending::Kind::None: break;
    }
    return Outcome{};
  }
  Result<Pending> from_result(StmtResult r) {
    if (!r) {
      if (!r.error().is_thrown()) return std::unexpected(std::move(r.error()));
      return throw_pending(std::move(r.error()));
    }
    Pending saved = rec.pending;
    rec.pending = Pending{};
    set_pending_outcome(std::move(*r));
    Pending p = std::move(rec.pending);
    rec.pending = std::move(saved);
    return p;
  }

  // Pushes a frame for a statement list: a record of its own when the list
  // declares lexical names, functions or classes, and a disposal scope when
  // it declares `using`.
  Result<void> push_block(const std::vector<Stmt*>& stmts, uint32_t env, LabelSet labels = {}) {
    uint32_t inner = env;
    size_t mark = SIZE_MAX;
    uint64_t made = ev.functions_made;
    if (block_has_scoped_declarations(stmts) && !generator_state(ev).unscoped.count(&stmts)) {
      mark = ev.envs.size();
      inner = JS_TRY(ev.new_env(env));
      JS_CHECK(ev.instantiate_lexical(stmts, inner));
      JS_CHECK(ev.instantiate_functions(stmts, inner, false));
      ev.number_bindings(inner, &stmts, ev.block_record_names(stmts));
    }
    GenFrame f;
    f.kind = GenFrame::Kind::Block;
    f.env = inner;
    f.stmts = &stmts;
    f.labels = std::move(labels);
    f.env_mark = mark;
    f.env_made = made;
    if (block_declares_using(stmts)) {
      f.scope = new_scope();
      f.owns_scope = true;
    }
    push(std::move(f));
    return {};
  }
  uint32_t new_scope() {
    auto index = static_cast<uint32_t>(ev.disposal_scopes.size());
    ev.disposal_scopes.emplace_back();
    return index;
  }
  // A frame with no statements left that owns a new disposal scope over
  // `env`: what `using` declarations beneath it add is disposed when it is
  // popped. Returns the scope.
  uint32_t push_disposal_frame(uint32_t env) {
    GenFrame b;
    b.kind = GenFrame::Kind::Block;
    b.env = env;
    b.stmts = single(nullptr);
    b.pc = 1;
    b.scope = new_scope();
    b.owns_scope = true;
    uint32_t scope = *b.scope;
    push(std::move(b));
    return scope;
  }
  // A single statement as a list of its own (a block's statements directly).
  Result<void> push_statement(const Stmt& s, uint32_t env) {
    if (s.kind == StmtKind::Block) return push_block(s.as<BlockStmt>().body, env);
    GenFrame f;
    f.kind = GenFrame::Kind::Block;
    f.env = env;
    f.stmts = single(&s);
    push(std::move(f));
    return {};
  }
  // A one-statement list that lives as long as the run.
  const std::vector<Stmt*>* single(const Stmt* s) {
    GeneratorState& g = generator_state(ev);
    auto it = g.singles.find(s);
    if (it != g.singles.end()) return it->second;
    auto* list = g.arena.make<std::vector<Stmt*>>(1, const_cast<Stmt*>(s));
    g.singles.emplace(s, list);
    return list;
  }

  // Disposes a scope the popped frame owned, with `completion` in force.
  Result<Pending> dispose(uint32_t scope, Pending completion) {
    // A scope holding an `await using` resource is disposed by a frame of
    // its own, which awaits; the completion in force waits in the frame.
    for (const DisposableResource& r : ev.disposal_scopes[scope].resources)
      if (r.async) {
        GenFrame d;
        d.kind = GenFrame::Kind::AsyncDispose;
        d.env = rec.env;
        d.entries = std::move(ev.disposal_scopes[scope].resources);
        ev.disposal_scopes[scope].resources.clear();
        ev.interp.heap.shrink_storage(d.entries.size() * sizeof(DisposableResource));
        d.index = d.entries.size();
        d.saved = std::make_unique<Pending>(std::move(completion));
        d.side_bytes += sizeof(Pending);
        push(std::move(d));
        return Pending{};
      }
    ev.active_disposal_scopes.push_back(scope);
    StmtResult r = close_disposal_scope(ev, scope, as_result(std::move(completion)));
    return from_result(std::move(r));
  }

  bool yields(const Stmt* s) {
    GeneratorState& g = generator_state(ev);
    auto it = g.stmt_yields.find(s);
    if (it != g.stmt_yields.end()) return it->second;
    bool y = stmt_contains_yield(s) ||
             ((rec.async_promise || rec.async_generator) && stmt_needs_async_stepper(s, rec.async_generator));
    g.stmt_yields.emplace(s, y);
    return y;
  }

  // `let <param> = %caught;` and the handler's statements.
  const std::vector<Stmt*>* caught_handler(const TryStmt& s) {
    GeneratorState& g = generator_state(ev);
    const void* key = &*s.handler;
    if (auto it = g.caught_handlers.find(key); it != g.caught_handlers.end()) return it->second;
    auto* id = g.arena.make<IdentifierExpr>();
    id->name = "%caught";
    id->span = s.span;
    auto* d = g.arena.make<VariableDeclarationStmt>();
    d->var_kind = VarKind::Let;
    VarDeclarator decl;
    decl.target = s.param;
    decl.init = id;
    decl.span = s.span;
    d->declarators.push_back(decl);
    d->span = s.span;
    auto* list = g.arena.make<std::vector<Stmt*>>();
    list->push_back(d);
    list->insert(list->end(), s.handler->begin(), s.handler->end());
    g.caught_handlers.emplace(key, list);
    return list;
  }
  Result<Step> turn(std::optional<JsValue>& resume);
  Result<Step> resume_statement(JsValue value);
  Result<Step> deliver(Pending p);
  Result<Step> step_block();
  Result<Step> step_yielding(const Stmt& s, uint32_t env);
  Result<Step> step_loop(const Stmt& s, uint32_t env, LabelSet labels);
  Result<Step> step_frame();
  Result<Step> step_yield_star();
  Result<Step> start_yield_star(const Expr* operand, uint32_t env, GenFrame::Target target, const Stmt* stmt);
  Result<Step> yield_value(const Expr* operand, uint32_t env);
  Result<Step> push_rewrite(const Stmt& s, uint32_t env);
  Result<Step> yield_star_done(GenFrame::Target target, const Stmt* stmt, uint32_t env, JsValue value,
                               std::optional<uint32_t> scope);
  // Async bodies: for await, yield* over an async iterator, awaited disposal.
  Result<Step> await_value(JsValue v) {
    out = std::move(v);
    rec.awaiting = true;
    rec.raw_yield = false;
    rec.pass_result = false;
    return Step::Suspend;
  }
  Result<Step> start_for_await(const ForOfStmt& s, uint32_t env, LabelSet labels);
  Result<Step> step_for_await();
  Result<Step> step_async_yield_star();
  Result<Step> step_async_dispose();
  Result<Step> resume_async_frame(JsValue value);
  Result<Step> deliver_async(Pending p);
  Result<Step> bind_for_of_value(const ForOfStmt& s, JsValue value);
};

// A yield in a for-in/of loop's head pattern, or in its subject: the
// statement is rewritten.
template <class Loop>
bool head_pattern_yields(const Loop& f) {
  if (f.left.kind == ForBinding::Kind::Target) return expr_contains_yield(f.left.target);
  return f.left.pattern && pattern_contains_yield(f.left.pattern);
}
template <class Loop>
bool loop_head_yields(const Loop& f) {
  return expr_contains_yield(f.right) || head_pattern_yields(f);
}

// The suspension shapes: `yield e`, `x = yield e` (or yield*), one-name
// declarations initialized by a yield, `return yield e`; `e` yield-free.
const YieldExpr* plain_yield(const Expr* e) {
  if (!e || e->kind != ExprKind::Yield) return nullptr;
  const auto& y = e->as<YieldExpr>();
  if (y.argument && expr_contains_yield(y.argument)) return nullptr;
  return &y;
}
const YieldExpr* assigned_yield(const Expr* e) {
  if (!e || e->kind != ExprKind::Assign) return nullptr;
  const auto& a = e->as<AssignExpr>();
  if (a.op != AssignOp::Assign || a.target->kind != ExprKind::Identifier) return nullptr;
  return plain_yield(a.value);
}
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

Result<Step> Stepper::resume_statement(JsValue value) {
  GenFrame& f = top();
  const Stmt& s = *(*f.stmts)[f.pc];
  uint32_t env = f.env;
  std::optional<uint32_t> scope = f.scope;
  ++f.pc;
  switch (s.kind) {
    case StmtKind::Expression: {
      const Expr* e = s.as<ExpressionStmt>().expr;
      if (e->kind != ExprKind::Assign) return Step::Again;
      const auto& id = e->as<AssignExpr>().target->as<IdentifierExpr>();
      Result<void> r = ev.set_identifier(env, id, std::move(value));
      if (!r) return absorb(std::move(r.error()));
      return Step::Again;
    }
    case StmtKind::VariableDeclaration: {
      const auto& d = s.as<VariableDeclarationStmt>();
      const std::string& name = d.declarators[0].target->name;
      Result<void> r;
      if (d.var_kind == VarKind::Var) {
        r = ev.set_identifier(env, name, std::move(value));
      } else {
        r = ev.initialize_binding(env, name, value);
        if (r && (d.var_kind == VarKind::Using || d.var_kind == VarKind::AwaitUsing) && scope)
          r = add_disposable_resource(ev, *scope, std::move(value), d.var_kind == VarKind::AwaitUsing);
      }
      if (!r) return absorb(std::move(r.error()));
      return Step::Again;
    }
    case StmtKind::Return:
      rec.pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(value)};
      return Step::Again;
    default: return Step::Again;
  }
}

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
      if (!r || *r != Step::Again) return r;
    }
  }
  if (rec.pending.kind != Pending::Kind::None) {
    Pending p = std::move(rec.pending);
    rec.pending = Pending{};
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
    case GenFrame::Kind::ForOf:
      if (!top().walk) return step_for_await();
      break;
    default: break;
  }
  GenFrame& f = top();
  switch (f.kind) {
    case GenFrame::Kind::While: {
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
    case GenFrame::Kind::For: {
      const auto& s = f.stmt->as<ForStmt>();
      if (f.phase == 1) {
        // Each iteration of a `let` loop has bindings of its own, copied
        // when a closure may hold on to the current ones.
        if (f.per_iteration && ev.functions_made != f.made) {
          uint32_t outer = f.outer_env, from = f.env;
          Result<uint32_t> next = ev.new_env(outer);
          if (!next) return absorb(std::move(next.error()));
          ev.envs[*next].bindings = ev.envs[from].bindings;
          ev.charge_copied_bindings(*next);
          ev.copy_numbering(from, *next);
          GenFrame& g = top();
          g.env = *next;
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
      top().phase = 1;
      Result<void> r = push_statement(*s.body, env);
      if (!r) return absorb(std::move(r.error()));
      return Step::Again;
    }
    case GenFrame::Kind::ForIn: {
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
    case GenFrame::Kind::ForOf: {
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
      if (!*next) {
        pop();
        return Step::Again;
      }
      return bind_for_of_value(s, std::move(**next));
    }
    case GenFrame::Kind::Switch: {
      const auto& s = f.stmt->as<SwitchStmt>();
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
    case GenFrame::Kind::Try: {
      const auto& s = f.stmt->as<TryStmt>();
      if (f.phase < 2 && s.finalizer) {
        f.phase = 2;
        f.saved.reset();
        uint32_t env = f.env;
        Result<void> r = push_block(*s.finalizer, env);
        if (!r) return absorb(std::move(r.error()));
        return Step::Again;
      }
      std::unique_ptr<Pending> saved = std::move(f.saved);
      pop();
      if (saved) rec.pending = std::move(*saved);
      return Step::Again;
    }
    default: break;
  }
  return Step::Again;
}

Result<Step> Stepper::step_block() {
  GenFrame& f = top();
  if (f.pc >= f.stmts->size()) {
    std::optional<uint32_t> scope = f.owns_scope ? f.scope : std::nullopt;
    pop();
    if (scope) {
      Pending p = JS_TRY(dispose(*scope, Pending{}));
      rec.pending = std::move(p);
    }
    return Step::Again;
  }
  const Stmt& s = *(*f.stmts)[f.pc];
  uint32_t env = f.env;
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

Result<Step> Stepper::step_yielding(const Stmt& s, uint32_t env) {
  // An async generator's `return e` awaits `e` before it returns.
  if (rec.async_generator && s.kind == StmtKind::Return && s.as<ReturnStmt>().argument) {
    const Expr* arg = s.as<ReturnStmt>().argument;
    if (expr_contains_yield(arg)) return push_rewrite(s, env);
    rec.awaiting = true;
    rec.raw_yield = false;
    return yield_value(arg, env);
  }
  if (const YieldExpr* y = shape_yield(s)) {
    if (!y->delegate) {
      Result<Step> r = yield_value(y->argument, env);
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
      for (const auto& c : sw.cases)
        if (expr_contains_yield(c.test)) return syntax_error(kCaseTestRefusal);
      if (expr_contains_yield(sw.discriminant)) return push_rewrite(s, env);
      return step_loop(s, env, {});
    }
    case StmtKind::DoWhile: case StmtKind::For: return step_loop(s, env, {});
    default: return syntax_error(kStatementPositionRefusal);
  }
}

bool for_init_yields(const ForStmt& s) {
  if (!s.init) return false;
  if (s.init->kind == ForInit::Kind::Expression) return expr_contains_yield(s.init->expr);
  for (const auto& d : s.init->declarators)
    if (expr_contains_yield(d.init)) return true;
  return false;
}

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
      uint64_t made_before = ev.functions_made;
      bool per_iteration = false;
      std::optional<uint32_t> scope;
      if (f.init) {
        if (f.init->kind == ForInit::Kind::Declaration) {
          VariableDeclarationStmt decl;
          decl.declarators = f.init->declarators;
          decl.var_kind = f.init->var_kind;
          if (decl.var_kind != VarKind::Var) {
            std::vector<std::string> names;
            for (const auto& d : decl.declarators)
              if (d.target) bound_names(*d.target, names);
            for (const auto& n : names) {
              Result<void> r = ev.declare_lexical(loop_env, n, decl.var_kind != VarKind::Let);
              if (!r) return absorb(std::move(r.error()));
            }
            ev.number_bindings(loop_env, &s, names);
            per_iteration = decl.var_kind == VarKind::Let;
          }
          if (decl.var_kind == VarKind::Using || decl.var_kind == VarKind::AwaitUsing) {
            // The scope lies under the loop and is disposed when it ends.
            scope = push_disposal_frame(loop_env);
            ev.active_disposal_scopes.push_back(*scope);
          }
          Result<void> r = ev.exec_declaration(decl, loop_env);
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
      if (subject->is_nullish()) return Step::Again;
      bool saw_proxy = false;
      Result<std::vector<std::string>> keys = for_in_keys(ev, *subject, &saw_proxy);
      if (!keys) return absorb(std::move(keys.error()));
      GenFrame l;
      l.kind = GenFrame::Kind::ForIn;
      l.env = env;
      l.stmt = &s;
      l.labels = std::move(labels);
      l.recheck = subject->is_object_like() && !saw_proxy;
      l.subject = std::move(*subject);
      l.keys = std::move(*keys);
      push(std::move(l));
      return Step::Again;
    }
    case StmtKind::ForOf: {
      const auto& f = s.as<ForOfStmt>();
      if (expr_contains_yield(f.right)) return syntax_error("yield in a `for…of` iterable is not yet supported (a later increment)");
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
      if (!*start) return Step::Again;
      std::optional<uint32_t> scope;
      for (const auto& c : sw.cases)
        if (block_declares_using(c.body)) {
          scope = push_disposal_frame(inner);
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

// ---- destructuring steps

// The helper a destructuring pattern holding a yield is taken apart into
// (see the rewriting): the first argument says which step.
Completion destructure_step(Interp& interp, uint32_t, const JsValue&, std::span<const JsValue> args) {
  Evaluator* ev = running_evaluator(interp);
  if (!ev || args.size() < 2 || !args[0].is_number()) return JsValue::undefined();
  GeneratorState& g = generator_state(*ev);
  auto op = static_cast<DestructureOp>(static_cast<int>(args[0].as_number()));
  const JsValue& arg = args[1];
  auto walk_at = [&]() -> std::optional<ValueWalk>* {
    if (!arg.is_number()) return nullptr;
    auto row = static_cast<size_t>(arg.as_number());
    return row < g.walks.size() ? &g.walks[row] : nullptr;
  };
  auto release = [&](std::optional<ValueWalk>* w) {
    w->reset();
    g.free_walks.push_back(static_cast<uint32_t>(w - g.walks.data()));
  };
  switch (op) {
    case DestructureOp::Open: {
      ValueWalk walk = JS_TRY(ValueWalk::open(interp, arg));
      uint32_t row;
      if (!g.free_walks.empty()) {
        row = g.free_walks.back();
        g.free_walks.pop_back();
      } else {
        interp.heap.grow_storage(sizeof(std::optional<ValueWalk>));
        row = static_cast<uint32_t>(g.walks.size());
        g.walks.emplace_back();
      }
      g.walks[row] = std::move(walk);
      return JsValue::number(row);
    }
    case DestructureOp::Step: {
      std::optional<ValueWalk>* w = walk_at();
      if (!w || !*w || (*w)->done()) return JsValue::undefined();
      std::optional<JsValue> v = JS_TRY((*w)->step(interp));
      return v ? std::move(*v) : JsValue::undefined();
    }
    case DestructureOp::Rest: {
      std::optional<ValueWalk>* w = walk_at();
      std::vector<JsValue> values;
      if (w && *w) {
        JS_CHECK((*w)->charge_rest(interp));
        while (!(*w)->done()) {
          std::optional<JsValue> v = JS_TRY((*w)->step(interp));
          if (!v) break;
          if (values.size() >= kMaxArrayLength) return range_error("Invalid array length");
          values.push_back(std::move(*v));
        }
      }
      return JsValue::object(
          create_array_from_values(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], values));
    }
    case DestructureOp::Abrupt: {
      // The pattern ends with a throw: the iterator is closed and what its
      // return method does is not seen, but an abort still ends the run.
      std::optional<ValueWalk>* w = walk_at();
      if (!w || !*w) return JsValue::undefined();
      ValueWalk walk = std::move(**w);
      release(w);
      Result<void> r = walk.close(interp, std::unexpected(type_error("").error()));
      if (!r && !r.error().is_thrown()) return std::unexpected(std::move(r.error()));
      return JsValue::undefined();
    }
    case DestructureOp::Close: {
      std::optional<ValueWalk>* w = walk_at();
      if (!w || !*w) return JsValue::undefined();
      ValueWalk walk = std::move(**w);
      release(w);
      JS_CHECK(walk.close(interp, Result<void>{}));
      return JsValue::undefined();
    }
    case DestructureOp::Require:
      if (arg.is_nullish()) return type_error("cannot destructure 'null' or 'undefined'");
      return JsValue::undefined();
    case DestructureOp::Key: {
      PropertyKey k = JS_TRY(to_property_key(interp, arg));
      return k.is_symbol() ? JsValue::symbol(k.sym()) : JsValue::string(k.text());
    }
    case DestructureOp::Callable:
      // As the evaluator says it for a callee that is not a function.
      if (!arg.is_function())
        return type_error(fmt::format("{} is not a function (got {})",
                                      args.size() > 2 && args[2].is_string() ? args[2].as_string().view() : "expression",
                                      typeof_name(interp, arg)));
      return JsValue::undefined();
    case DestructureOp::Call: {
      if (!arg.is_function() || args.size() < 3) return type_error("expression is not a function");
      return call_value(interp, arg.as_function(), args[2], args.subspan(3));
    }
    case DestructureOp::RestObject: {
      std::vector<PropertyKey> used;
      for (size_t i = 2; i < args.size(); ++i) used.push_back(JS_TRY(to_property_key(interp, args[i])));
      return destructuring_rest_object(*ev, arg, used);
    }
  }
  return JsValue::undefined();
}

Result<Step> Stepper::push_rewrite(const Stmt& s, uint32_t env) {
  GeneratorState& g = generator_state(ev);
  // A statement the rewriting made that would need it again holds a yield
  // where no rewrite reaches.
  if (g.made_by_rewrite.count(&s)) return syntax_error(kExpressionPositionRefusal);
  auto it = g.rewrites.find(&s);
  if (it == g.rewrites.end()) {
    it = g.rewrites.emplace(&s, rewrite_statement(g.arena, s)).first;
    g.made_by_rewrite.insert(it->second.made.begin(), it->second.made.end());
  }
  const Rewrite& rw = it->second;
  if (rw.refusal) return syntax_error(*rw.refusal);
  for (uint32_t i = 0; i < rw.temps; ++i)
    JS_CHECK(ev.put_binding(env, fmt::format("%t{}", i), Binding{JsValue::undefined(), true, true}));
  if (rw.head) JS_CHECK(ev.put_binding(env, std::string(kLoopHeadName), Binding{JsValue::undefined(), true, true}));
  if (rw.helpers) {
    if (!g.destructure_helper) g.destructure_helper = make_closure(interp(), destructure_step, 0, 1);
    JS_CHECK(ev.put_binding(env, std::string(kDestructureHelper),
                            Binding{JsValue::function(*g.destructure_helper), true, true}));
  }
  g.unscoped.insert(rw.unscoped.begin(), rw.unscoped.end());
  GenFrame& parent = top();
  ++parent.pc;
  GenFrame b;
  b.kind = GenFrame::Kind::Block;
  b.env = env;
  b.stmts = &rw.stmts;
  // A rewritten `using` declaration registers where the original would.
  b.scope = parent.scope;
  push(std::move(b));
  return Step::Again;
}

// ---- yield*

Result<Step> Stepper::start_yield_star(const Expr* operand, uint32_t env, GenFrame::Target target, const Stmt* stmt) {
  ++top().pc;
  Completion v = operand ? ev.eval(*operand, env) : Completion(JsValue::undefined());
  if (!v) return absorb(std::move(v.error()));
  Result<IteratorRecord> it =
      rec.async_generator ? get_async_iterator_record(interp(), *v) : get_iterator_record(interp(), *v);
  if (!it) return absorb(std::move(it.error()));
  GenFrame f;
  f.kind = GenFrame::Kind::YieldStar;
  f.env = env;
  f.iterator = std::move(it->iterator);
  f.next_method = std::move(it->next_method);
  f.target = target;
  f.target_stmt = stmt;
  f.scope = top().scope;
  push(std::move(f));
  return Step::Again;
}

Result<Step> Stepper::yield_star_done(GenFrame::Target target, const Stmt* stmt, uint32_t env, JsValue value,
                                      std::optional<uint32_t> scope) {
  switch (target) {
    case GenFrame::Target::Discard: return Step::Again;
    case GenFrame::Target::Return:
      rec.pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(value)};
      return Step::Again;
    case GenFrame::Target::Assign: {
      const auto& id = stmt->as<ExpressionStmt>().expr->as<AssignExpr>().target->as<IdentifierExpr>();
      Result<void> r = ev.set_identifier(env, id, std::move(value));
      if (!r) return absorb(std::move(r.error()));
      return Step::Again;
    }
    case GenFrame::Target::Declare: {
      const auto& d = stmt->as<VariableDeclarationStmt>();
      const std::string& name = d.declarators[0].target->name;
      Result<void> r;
      if (d.var_kind == VarKind::Var) {
        r = ev.set_identifier(env, name, std::move(value));
      } else {
        r = ev.initialize_binding(env, name, value);
        if (r && (d.var_kind == VarKind::Using || d.var_kind == VarKind::AwaitUsing) && scope)
          r = add_disposable_resource(ev, *scope, std::move(value), d.var_kind == VarKind::AwaitUsing);
      }
      if (!r) return absorb(std::move(r.error()));
      return Step::Again;
    }
  }
  return Step::Again;
}

Result<Step> Stepper::step_yield_star() {
  GenFrame& f = top();
  std::optional<Resume> received = std::move(f.received);
  f.received.reset();
  JsValue iterator = f.iterator;
  JsValue next_method = f.next_method;
  GenFrame::Target target = f.target;
  const Stmt* stmt = f.target_stmt;
  uint32_t env = f.env;
  std::optional<uint32_t> scope = f.scope;
  ResumeKind kind = received ? received->kind : ResumeKind::Next;
  JsValue sent = received ? std::move(received->value) : JsValue::undefined();
  Completion result;
  std::optional<FunctionId> method_id;
  if (kind == ResumeKind::Next) {
    if (!next_method.is_function()) {
      result = type_error("iterator.next is not a function");
    } else {
      method_id = next_method.as_function();
    }
  } else {
    const char* name = kind == ResumeKind::Throw ? "throw" : "return";
    Result<std::optional<FunctionId>> method = get_iterator_method(interp(), iterator, name);
    if (!method) {
      pop();
      return absorb(std::move(method.error()));
    }
    if (!*method) {
      pop();
      if (kind == ResumeKind::Return) {
        rec.pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(sent)};
        return Step::Again;
      }
      // No way to hand the throw on: close the iterator, then fail.
      Completion closed = close_iterator_normal(interp(), iterator);
      if (!closed) return absorb(std::move(closed.error()));
      return absorb(type_error("The iterator does not provide a 'throw' method").error());
    }
    method_id = **method;
  }
  if (method_id) {
    if (GeneratorRecord* inner = direct_generator(ev, iterator, *method_id, kind)) {
      Result<ResumeOut> r = generator_request_raw(ev, inner, Resume{kind, std::move(sent)});
      if (!r) {
        pop();
        return absorb(std::move(r.error()));
      }
      if (r->pass) {
        result = std::move(r->value);
      } else if (!r->done) {
        out = std::move(r->value);
        rec.pass_result = false;
        return Step::Suspend;
      } else {
        pop();
        if (kind == ResumeKind::Return) {
          rec.pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(r->value)};
          return Step::Again;
        }
        return yield_star_done(target, stmt, env, std::move(r->value), scope);
      }
    } else {
      JsValue arg[1] = {std::move(sent)};
      result = call_value(interp(), *method_id, iterator, arg);
    }
  }
  if (!result) {
    pop();
    return absorb(std::move(result.error()));
  }
  if (!result->is_object_like()) {
    pop();
    return absorb(type_error(fmt::format("Iterator result {} is not an object", display_value(*result))).error());
  }
  JsValue inner = std::move(*result);
  Completion done = get_v(interp(), inner, "done");
  if (!done) {
    pop();
    return absorb(std::move(done.error()));
  }
  if (!to_boolean(*done)) {
    // The inner result object itself goes to the caller.
    out = std::move(inner);
    rec.pass_result = true;
    return Step::Suspend;
  }
  Completion value = get_v(interp(), inner, "value");
  pop();
  if (!value) return absorb(std::move(value.error()));
  if (kind == ResumeKind::Return) {
    rec.pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(*value)};
    return Step::Again;
  }
  return yield_star_done(target, stmt, env, std::move(*value), scope);
}

// ---- async bodies: for await, yield* over an async iterator, disposal
//
// Each of these frames waits by suspending the body as an `await` would;
// `async_phase` says what the frame waits for, and the settled value comes
// back through resume_async_frame (a rejection through deliver_async).

Result<Step> Stepper::start_for_await(const ForOfStmt& s, uint32_t env, LabelSet labels) {
  ++top().pc;
  Result<uint32_t> head = for_head_tdz_env(ev, s.var_kind, s.left, env, &s);
  if (!head) return absorb(std::move(head.error()));
  Completion subject = ev.eval(*s.right, *head);
  if (!subject) return absorb(std::move(subject.error()));
  Result<IteratorRecord> it = get_async_iterator_record(interp(), *subject);
  if (!it) return absorb(std::move(it.error()));
  GenFrame l;
  l.kind = GenFrame::Kind::ForOf;
  l.env = env;
  l.stmt = &s;
  l.labels = std::move(labels);
  l.iterator = std::move(it->iterator);
  l.next_method = std::move(it->next_method);
  push(std::move(l));
  return Step::Again;
}

// Calls next() and awaits its result.
Result<Step> Stepper::step_for_await() {
  GenFrame& f = top();
  release_from(f.env_mark, f.env_made);
  f.env_mark = SIZE_MAX;
  if (!f.next_method.is_function()) {
    pop();
    return absorb(type_error("iterator.next is not a function").error());
  }
  Completion r = call_value(interp(), f.next_method.as_function(), f.iterator, {});
  if (!r) {
    pop();
    return absorb(std::move(r.error()));
  }
  top().async_phase = 1;
  return await_value(std::move(*r));
}

// One value of a for-of or for await loop bound to its head, the body
// pushed.
Result<Step> Stepper::bind_for_of_value(const ForOfStmt& s, JsValue value) {
  uint32_t outer = top().env;
  top().env_mark = ev.envs.size();
  top().env_made = ev.functions_made;
  VarKind k = s.var_kind.value_or(VarKind::Var);
  bool is_using = s.left.kind == ForBinding::Kind::Pattern && (k == VarKind::Using || k == VarKind::AwaitUsing);
  std::optional<uint32_t> scope;
  if (is_using) scope = push_disposal_frame(outer);
  Result<uint32_t> iter = bind_for_head(ev, s.var_kind, s.left, std::move(value), outer, &s, scope);
  if (!iter) return absorb(std::move(iter.error()));
  Result<void> r = push_statement(*s.body, *iter);
  if (!r) return absorb(std::move(r.error()));
  return Step::Again;
}

Result<Step> Stepper::step_async_yield_star() {
  GenFrame& f = top();
  std::optional<Resume> received = std::move(f.received);
  f.received.reset();
  JsValue iterator = f.iterator;
  ResumeKind kind = received ? received->kind : ResumeKind::Next;
  JsValue sent = received ? std::move(received->value) : JsValue::undefined();
  Completion result;
  if (kind == ResumeKind::Next) {
    if (!f.next_method.is_function()) {
      result = type_error("iterator.next is not a function");
    } else {
      JsValue arg[1] = {std::move(sent)};
      result = call_value(interp(), f.next_method.as_function(), iterator, arg);
    }
  } else {
    const char* name = kind == ResumeKind::Throw ? "throw" : "return";
    Result<std::optional<FunctionId>> method = get_iterator_method(interp(), iterator, name);
    if (!method) {
      pop();
      return absorb(std::move(method.error()));
    }
    if (!*method) {
      if (kind == ResumeKind::Return) {
        // No return method: the value is awaited, then returned.
        top().async_phase = 4;
        return await_value(std::move(sent));
      }
      // No way to hand the throw on: close the iterator (awaiting its
      // return), then fail.
      Result<std::optional<FunctionId>> ret = get_iterator_method(interp(), iterator, "return");
      if (!ret) {
        pop();
        return absorb(std::move(ret.error()));
      }
      if (!*ret) {
        pop();
        return absorb(type_error("The iterator does not provide a 'throw' method").error());
      }
      Completion closed = call_value(interp(), **ret, iterator, {});
      if (!closed) {
        pop();
        return absorb(std::move(closed.error()));
      }
      top().async_phase = 3;
      return await_value(std::move(*closed));
    }
    JsValue arg[1] = {std::move(sent)};
    result = call_value(interp(), **method, iterator, arg);
  }
  if (!result) {
    pop();
    return absorb(std::move(result.error()));
  }
  top().sent = kind;
  top().async_phase = 1;
  return await_value(std::move(*result));
}

Result<Step> Stepper::step_async_dispose() {
  GenFrame& f = top();
  bool owed = (f.phase & 1) != 0, awaited = (f.phase & 2) != 0;
  if (f.index == 0) {
    if (owed && !awaited) {
      f.phase &= static_cast<uint8_t>(~1u);
      f.async_phase = 5;
      return await_value(JsValue::undefined());
    }
    std::unique_ptr<Pending> saved = std::move(f.saved);
    pop();
    if (saved) rec.pending = std::move(*saved);
    return Step::Again;
  }
  DisposableResource r = f.entries[f.index - 1];
  if (!r.async && owed && !awaited) {
    // A sync disposal after an async registration without a method: the
    // owed await comes first.
    f.phase &= static_cast<uint8_t>(~1u);
    f.async_phase = 5;
    return await_value(JsValue::undefined());
  }
  if (!r.method.is_function()) {
    f.phase |= 1;
    --f.index;
    return Step::Again;
  }
  Completion c = call_value(interp(), r.method.as_function(), r.value, {});
  if (!c) {
    if (!c.error().is_thrown()) return std::unexpected(std::move(c.error()));
    if (r.async && r.from_sync) {
      // The sync method's throw is a rejection of the promise awaited.
      PromiseCapability cap = create_direct_capability(interp());
      reject_promise(interp(), *promise_row(interp(), cap.promise), thrown_value(interp(), std::move(c.error())));
      top().async_phase = 1;
      return await_value(cap.promise);
    }
    GenFrame& g = top();
    StmtResult merged = merge_disposal_failure(interp(), as_result(g.saved ? std::move(*g.saved) : Pending{}),
                                               std::move(c.error()));
    Pending p = JS_TRY(from_result(std::move(merged)));
    keep_saved(top(), std::move(p));
    --top().index;
    return Step::Again;
  }
  if (!r.async) {
    --top().index;
    return Step::Again;
  }
  top().async_phase = 1;
  return await_value(r.from_sync ? JsValue::undefined() : std::move(*c));
}

Result<Step> Stepper::resume_async_frame(JsValue value) {
  GenFrame& f = top();
  uint8_t phase = f.async_phase;
  f.async_phase = 0;
  switch (f.kind) {
    case GenFrame::Kind::ForOf: {
      const auto& s = f.stmt->as<ForOfStmt>();
      if (phase == 3) {
        // The iterator's return result, awaited after an early exit.
        std::unique_ptr<Pending> saved = std::move(f.saved);
        pop();
        Pending p = saved ? std::move(*saved) : Pending{};
        if (p.kind != Pending::Kind::Throw && !value.is_object_like())
          return absorb(type_error("iterator return result is not an object").error());
        rec.pending = std::move(p);
        return Step::Again;
      }
      if (!value.is_object_like()) {
        pop();
        return absorb(type_error("iterator result is not an object").error());
      }
      Completion done = get_v(interp(), value, "done");
      if (!done) {
        pop();
        return absorb(std::move(done.error()));
      }
      if (to_boolean(*done)) {
        pop();
        return Step::Again;
      }
      Completion v = get_v(interp(), value, "value");
      if (!v) {
        pop();
        return absorb(std::move(v.error()));
      }
      return bind_for_of_value(s, std::move(*v));
    }
    case GenFrame::Kind::YieldStar: {
      if (phase == 2) {
        // The yielded value was taken; the next request goes to the inner
        // iterator.
        f.received = Resume{ResumeKind::Next, std::move(value)};
        return Step::Again;
      }
      if (phase == 4) {
        pop();
        rec.pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(value)};
        return Step::Again;
      }
      if (phase == 3) {
        pop();
        if (!value.is_object_like()) return absorb(type_error("iterator return result is not an object").error());
        return absorb(type_error("The iterator does not provide a 'throw' method").error());
      }
      GenFrame::Target target = f.target;
      const Stmt* stmt = f.target_stmt;
      uint32_t env = f.env;
      std::optional<uint32_t> scope = f.scope;
      ResumeKind sent = f.sent;
      if (!value.is_object_like()) {
        pop();
        return absorb(type_error(fmt::format("Iterator result {} is not an object", display_value(value))).error());
      }
      Completion done = get_v(interp(), value, "done");
      if (!done) {
        pop();
        return absorb(std::move(done.error()));
      }
      Completion inner = get_v(interp(), value, "value");
      if (!inner) {
        pop();
        return absorb(std::move(inner.error()));
      }
      if (!to_boolean(*done)) {
        // The inner value goes to the caller as it is: no await of its own.
        top().async_phase = 2;
        out = std::move(*inner);
        rec.awaiting = false;
        rec.raw_yield = true;
        rec.pass_result = false;
        return Step::Suspend;
      }
      pop();
      if (sent == ResumeKind::Return) {
        rec.pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(*inner)};
        return Step::Again;
      }
      return yield_star_done(target, stmt, env, std::move(*inner), scope);
    }
    case GenFrame::Kind::AsyncDispose:
      if (phase == 1) {
        f.phase |= 2;
        --f.index;
      }
      return Step::Again;
    default: return Step::Again;
  }
}

Result<Step> Stepper::deliver_async(Pending p) {
  GenFrame& f = top();
  uint8_t phase = f.async_phase;
  f.async_phase = 0;
  auto label_matches = [&](const GenFrame& g) { return label_targets_loop(p.label, g.labels); };
  switch (f.kind) {
    case GenFrame::Kind::ForOf: {
      if (phase == 1) {
        // next() or its promise failed: the iterator is not closed.
        pop();
        rec.pending = std::move(p);
        return Step::Again;
      }
      if (phase == 3) {
        // The awaited return result rejected: an earlier throw wins.
        std::unique_ptr<Pending> saved = std::move(f.saved);
        pop();
        rec.pending = saved && saved->kind == Pending::Kind::Throw ? std::move(*saved) : std::move(p);
        return Step::Again;
      }
      if (p.kind == Pending::Kind::Continue && label_matches(f)) return Step::Again;
      bool consumed = p.kind == Pending::Kind::Break && label_matches(f);
      JsValue iterator = f.iterator;
      bool thrown = p.kind == Pending::Kind::Throw;
      // Leaving early closes the iterator: its return is called and awaited.
      Result<std::optional<FunctionId>> method = get_iterator_method(interp(), iterator, "return");
      Completion closed = JsValue::undefined();
      if (method && *method) closed = call_value(interp(), **method, iterator, {});
      EngineError* failure = !method ? &method.error() : !closed ? &closed.error() : nullptr;
      if (failure) {
        pop();
        if (!failure->is_thrown()) return std::unexpected(std::move(*failure));
        if (thrown) rec.pending = std::move(p);
        else rec.pending = throw_pending(std::move(*failure));
        return Step::Again;
      }
      if (!*method) {
        pop();
        if (!consumed) rec.pending = std::move(p);
        return Step::Again;
      }
      GenFrame& g = top();
      keep_saved(g, consumed ? Pending{} : std::move(p));
      g.async_phase = 3;
      return await_value(std::move(*closed));
    }
    case GenFrame::Kind::YieldStar: {
      if (phase == 2 && (p.kind == Pending::Kind::Throw || p.kind == Pending::Kind::Return)) {
        // A throw or return request at the yield goes to the inner iterator.
        if (p.kind == Pending::Kind::Throw)
          f.received = Resume{ResumeKind::Throw, thrown_value(interp(), std::move(*p.error))};
        else
          f.received = Resume{ResumeKind::Return, std::move(p.value)};
        return Step::Again;
      }
      pop();
      rec.pending = std::move(p);
      return Step::Again;
    }
    case GenFrame::Kind::AsyncDispose: {
      if (phase == 1 && p.kind == Pending::Kind::Throw) {
        StmtResult merged = merge_disposal_failure(interp(), as_result(f.saved ? std::move(*f.saved) : Pending{}),
                                                   std::move(*p.error));
        Pending s2 = JS_TRY(from_result(std::move(merged)));
        GenFrame& g = top();
        keep_saved(g, std::move(s2));
        g.phase |= 2;
        --g.index;
        return Step::Again;
      }
      pop();
      rec.pending = std::move(p);
      return Step::Again;
    }
    default: break;
  }
  pop();
  rec.pending = std::move(p);
  return Step::Again;
}

// ---- delivering an abrupt completion to the top frame

Result<Step> Stepper::deliver(Pending p) {
  if (top().kind == GenFrame::Kind::AsyncDispose || (top().kind == GenFrame::Kind::ForOf && !top().walk) ||
      (top().kind == GenFrame::Kind::YieldStar && rec.async_generator))
    return deliver_async(std::move(p));
  GenFrame& f = top();
  auto label_matches = [&](const GenFrame& g) { return label_targets_loop(p.label, g.labels); };
  switch (f.kind) {
    case GenFrame::Kind::Block: {
      if (p.kind == Pending::Kind::Break && p.label && !f.labels.empty() && label_matches(f)) p = Pending{};
      bool disposes = f.owns_scope && f.scope.has_value();
      uint32_t scope = disposes ? *f.scope : 0;
      pop();
      if (disposes) p = JS_TRY(dispose(scope, std::move(p)));
      rec.pending = std::move(p);
      return Step::Again;
    }
    case GenFrame::Kind::While: case GenFrame::Kind::For: case GenFrame::Kind::ForIn: {
      if ((p.kind == Pending::Kind::Continue) && label_matches(f)) return Step::Again;
      bool consumed = p.kind == Pending::Kind::Break && label_matches(f);
      pop();
      if (!consumed) rec.pending = std::move(p);
      return Step::Again;
    }
    case GenFrame::Kind::Switch: {
      bool consumed = p.kind == Pending::Kind::Break && label_matches(f);
      pop();
      if (!consumed) rec.pending = std::move(p);
      return Step::Again;
    }
    case GenFrame::Kind::ForOf: {
      if (p.kind == Pending::Kind::Continue && label_matches(f)) return Step::Again;
      bool consumed = p.kind == Pending::Kind::Break && label_matches(f);
      ValueWalk walk = std::move(*f.walk);
      pop();
      Result<void> closed;
      if (p.kind == Pending::Kind::Throw) {
        EngineError original = *p.error;
        closed = walk.close(interp(), std::unexpected(std::move(*p.error)));
        EngineError e = closed ? std::move(original) : std::move(closed.error());
        if (!e.is_thrown()) return std::unexpected(std::move(e));
        rec.pending = throw_pending(std::move(e));
        return Step::Again;
      }
      closed = walk.close(interp(), Result<void>{});
      if (!closed) return absorb(std::move(closed.error()));
      if (!consumed) rec.pending = std::move(p);
      return Step::Again;
    }
    case GenFrame::Kind::Try: {
      const auto& s = f.stmt->as<TryStmt>();
      if (f.phase == 0 && p.kind == Pending::Kind::Throw && s.handler) {
        JsValue caught = thrown_value(interp(), std::move(*p.error));
        uint32_t env = f.env;
        f.phase = 1;
        // The catch clause's record goes with the try statement.
        f.env_mark = ev.envs.size();
        f.env_made = ev.functions_made;
        Result<uint32_t> catch_env = ev.new_env(env);
        if (!catch_env) return absorb(std::move(catch_env.error()));
        if (s.param && s.param->kind != Pattern::Kind::Identifier && pattern_contains_yield(s.param)) {
          // A pattern holding a yield binds as the handler's first statement.
          Result<void> r = ev.put_binding(*catch_env, "%caught", Binding{std::move(caught), true, true});
          if (!r) return absorb(std::move(r.error()));
          r = push_block(*caught_handler(s), *catch_env);
          if (!r) return absorb(std::move(r.error()));
          return Step::Again;
        }
        if (s.param) {
          Result<void> r;
          if (s.param->kind == Pattern::Kind::Identifier)
            r = ev.put_binding(*catch_env, s.param->name, Binding{std::move(caught), true, true});
          else
            r = declare_and_bind_pattern(ev, *s.param, std::move(caught), *catch_env);
          if (!r) return absorb(std::move(r.error()));
          std::vector<std::string> names;
          bound_names(*s.param, names);
          ev.number_bindings(*catch_env, &s, names);
        }
        Result<void> r = push_block(*s.handler, *catch_env);
        if (!r) return absorb(std::move(r.error()));
        return Step::Again;
      }
      if (f.phase < 2 && s.finalizer) {
        f.phase = 2;
        f.saved = std::make_unique<Pending>(std::move(p));
        // Its storage is counted with the frame's.
        f.side_bytes += sizeof(Pending);
        rec.charged_bytes += sizeof(Pending);
        ev.interp.heap.grow_storage(sizeof(Pending));
        uint32_t env = f.env;
        Result<void> r = push_block(*s.finalizer, env);
        if (!r) return absorb(std::move(r.error()));
        return Step::Again;
      }
      pop();
      rec.pending = std::move(p);
      return Step::Again;
    }
    case GenFrame::Kind::YieldStar: case GenFrame::Kind::AsyncDispose:
      pop();
      rec.pending = std::move(p);
      return Step::Again;
  }
  return Step::Again;
}

// ---- generator objects

GeneratorRecord* record_of(Evaluator& ev, const JsValue& this_value) {
  if (!this_value.is_object() || !ev.generators) return nullptr;
  const auto* g = ev.interp.heap.at(this_value.as_object()).data_as<slot::Generator>();
  if (!g || g->stepper >= ev.generators->records.size()) return nullptr;
  return ev.generators->records[g->stepper].get();
}

Completion finish(Evaluator& ev, GeneratorRecord& rec) {
  rec.state = GeneratorRecord::State::Completed;
  uint64_t bytes = 0;
  for (const GenFrame& f : rec.frames) bytes += kFrameBytes + f.side_bytes;
  ev.interp.heap.shrink_storage(bytes);
  rec.charged_bytes -= bytes;
  rec.frames.clear();
  rec.frames.shrink_to_fit();
  return JsValue::undefined();
}

// The first resumption: the function's body as the bottom frame, in a
// disposal scope of its own when it declares `using`.
void push_body_frame(Evaluator& ev, GeneratorRecord& rec) {
  const ScriptFunction& f = ev.scripts[rec.script];
  GenFrame b;
  b.kind = GenFrame::Kind::Block;
  b.env = rec.env;
  b.stmts = f.body;
  if (block_declares_using(*f.body)) {
    b.scope = static_cast<uint32_t>(ev.disposal_scopes.size());
    ev.disposal_scopes.emplace_back();
    b.owns_scope = true;
  }
  rec.frames.push_back(std::move(b));
  rec.charged_bytes += kFrameBytes;
  ev.interp.heap.grow_storage(kFrameBytes);
}

// Runs the body from where it stands until it suspends or ends.
// A resumption and its suspension: the body's frames restored and put by
// again, beside the steps of the statements it runs.
constexpr uint64_t kResumeSteps = 16;
constexpr uint64_t kStartSteps = 16;

Result<ResumeOut> generator_resume(Evaluator& ev, GeneratorRecord& rec, std::optional<JsValue> resume) {
  if (auto charged = charge_steps(ev.interp, kResumeSteps); !charged) return std::unexpected(std::move(charged.error()));
  DepthGuard depth(ev.interp);
  if (auto r = depth.enter(); !r) return std::unexpected(std::move(r.error()));
  bool saved_strict = ev.strict;
  std::optional<uint32_t> saved_private = ev.current_private_env;
  // A record with no script of its own (an async stack's disposal) runs strict.
  if (rec.script < ev.scripts.size()) {
    const ScriptFunction& f = ev.scripts[rec.script];
    ev.strict = f.strict;
    ev.current_private_env = f.private_env;
  } else {
    ev.strict = true;
  }
  rec.state = GeneratorRecord::State::Running;
  Stepper st{ev, rec, JsValue()};
  GeneratorState& g = generator_state(ev);
  st.resume_base = ev.envs.size();
  if (rec.pin) {
    g.pins.erase(g.pins.find(*rec.pin));
    ev.interp.heap.shrink_storage(kPinBytes);
    // Nothing was made since the suspension: the body's records run on.
    if (*rec.pin == ev.envs.size()) st.resume_base = std::min(rec.own_base, st.resume_base);
    rec.pin.reset();
  }
  Result<Step> step = Step::Again;
  while (step && *step == Step::Again) step = st.turn(resume);
  ev.strict = saved_strict;
  ev.current_private_env = saved_private;
  if (!step) {
    finish(ev, rec);
    return std::unexpected(std::move(step.error()));
  }
  switch (*step) {
    case Step::Suspend:
      rec.state = GeneratorRecord::State::Suspended;
      // The body's records outlive the call that resumed it.
      rec.pin = ev.envs.size();
      rec.own_base = st.resume_base;
      g.pins.insert(*rec.pin);
      ev.interp.heap.grow_storage(kPinBytes);
      return ResumeOut{std::move(st.out), false, rec.pass_result};
    case Step::Return:
      finish(ev, rec);
      return ResumeOut{std::move(st.out), true, false};
    default:
      finish(ev, rec);
      return ResumeOut{JsValue::undefined(), true, false};
  }
}

Result<ResumeOut> generator_request_raw(Evaluator& ev, GeneratorRecord* rec, Resume request) {
  switch (rec->state) {
    case GeneratorRecord::State::Running: return type_error("Generator is already running");
    case GeneratorRecord::State::Completed:
      if (request.kind == ResumeKind::Throw) return throw_value(std::move(request.value));
      return ResumeOut{request.kind == ResumeKind::Return ? std::move(request.value) : JsValue::undefined(), true,
                       false};
    case GeneratorRecord::State::NotStarted: {
      if (request.kind != ResumeKind::Next) {
        finish(ev, *rec);
        if (request.kind == ResumeKind::Throw) return throw_value(std::move(request.value));
        return ResumeOut{std::move(request.value), true, false};
      }
      push_body_frame(ev, *rec);
      return generator_resume(ev, *rec, std::nullopt);
    }
    case GeneratorRecord::State::Suspended: {
      if (!rec->frames.empty() && rec->frames.back().kind == GenFrame::Kind::YieldStar) {
        rec->frames.back().received = std::move(request);
        return generator_resume(ev, *rec, std::nullopt);
      }
      switch (request.kind) {
        case ResumeKind::Next: return generator_resume(ev, *rec, std::move(request.value));
        case ResumeKind::Return:
          rec->pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(request.value)};
          return generator_resume(ev, *rec, std::nullopt);
        case ResumeKind::Throw:
          rec->pending = Stepper::throw_pending(throw_value(std::move(request.value)).error());
          return generator_resume(ev, *rec, std::nullopt);
      }
    }
  }
  return ResumeOut{JsValue::undefined(), true, false};
}

Completion generator_request(Interp& interp, const JsValue& this_value, Resume request) {
  Evaluator* ev = running_evaluator(interp);
  GeneratorRecord* rec = ev ? record_of(*ev, this_value) : nullptr;
  if (!rec) return type_error("Generator.prototype method called on incompatible receiver");
  ResumeOut out = JS_TRY(generator_request_raw(*ev, rec, std::move(request)));
  if (out.pass) return out.value;
  return create_iter_result(interp, std::move(out.value), out.done);
}

Completion generator_next(Interp& interp, const JsValue& this_value, Args args) {
  return generator_request(interp, this_value, Resume{ResumeKind::Next, args[0]});
}
Completion generator_return(Interp& interp, const JsValue& this_value, Args args) {
  return generator_request(interp, this_value, Resume{ResumeKind::Return, args[0]});
}
Completion generator_throw(Interp& interp, const JsValue& this_value, Args args) {
  return generator_request(interp, this_value, Resume{ResumeKind::Throw, args[0]});
}

// ---- async functions

// Runs an async body from where it stands: to its next `await`, which
// waits on the awaited value's promise, or to its end, which settles the
// call's promise. Only an abort or a refusal comes back as a failure.
Result<void> async_continue(Evaluator& ev, uint32_t row, Resume request);

Completion async_resumed(Interp& interp, uint32_t slot, std::span<const JsValue> args, ResumeKind kind) {
  Evaluator* ev = running_evaluator(interp);
  if (!ev || !ev->generators || slot >= ev->generators->records.size()) return JsValue::undefined();
  JS_CHECK(async_continue(*ev, slot, Resume{kind, args.empty() ? JsValue::undefined() : args[0]}));
  return JsValue::undefined();
}
Completion async_fulfilled(Interp& interp, uint32_t slot, const JsValue&, std::span<const JsValue> args) {
  return async_resumed(interp, slot, args, ResumeKind::Next);
}
Completion async_rejected(Interp& interp, uint32_t slot, const JsValue&, std::span<const JsValue> args) {
  return async_resumed(interp, slot, args, ResumeKind::Throw);
}

Result<void> async_continue(Evaluator& ev, uint32_t row, Resume request) {
  Interp& interp = ev.interp;
  for (;;) {
    GeneratorRecord* rec = ev.generators->records[row].get();
    uint32_t promise = *rec->async_promise;
    Result<ResumeOut> out = generator_request_raw(ev, rec, std::move(request));
    if (!out) {
      if (!out.error().is_thrown()) return std::unexpected(std::move(out.error()));
      reject_promise(interp, promise, thrown_value(interp, std::move(out.error())));
      return {};
    }
    if (out->done) return resolve_promise(interp, promise, std::move(out->value));
    // await: the value's promise (PromiseResolve, which reads "constructor").
    Result<uint32_t> awaited = promise_resolve_builtin(interp, std::move(out->value));
    if (!awaited) {
      if (!awaited.error().is_thrown()) return std::unexpected(std::move(awaited.error()));
      request = Resume{ResumeKind::Throw, thrown_value(interp, std::move(awaited.error()))};
      continue;
    }
    rec = ev.generators->records[row].get();
    if (!rec->async_steps)
      rec->async_steps = std::pair{make_closure(interp, async_fulfilled, row, 1), make_closure(interp, async_rejected, row, 1)};
    perform_promise_then(interp, *awaited, rec->async_steps->first, rec->async_steps->second, std::nullopt);
    return {};
  }
}

}  // namespace

std::optional<Result<std::optional<JsValue>>> generator_fast_step(Interp& interp, const JsValue& iterator,
                                                                  const JsValue& next) {
  if (!next.is_function()) return std::nullopt;
  const auto* b = std::get_if<fn::Builtin>(&interp.functions[next.as_function()]);
  if (!b || b->native != native<generator_next>) return std::nullopt;
  Evaluator* ev = running_evaluator(interp);
  GeneratorRecord* rec = ev ? record_of(*ev, iterator) : nullptr;
  if (!rec) return std::nullopt;
  // As next() would answer, without making the result object nobody sees.
  Result<ResumeOut> out = generator_request_raw(*ev, rec, Resume{ResumeKind::Next, JsValue::undefined()});
  if (!out) return Result<std::optional<JsValue>>(std::unexpected(std::move(out.error())));
  if (out->pass) {
    const JsValue& result = out->value;
    Completion done = get_v(interp, result, "done");
    if (!done) return Result<std::optional<JsValue>>(std::unexpected(std::move(done.error())));
    if (to_boolean(*done)) return Result<std::optional<JsValue>>(std::optional<JsValue>());
    Completion v = get_v(interp, result, "value");
    if (!v) return Result<std::optional<JsValue>>(std::unexpected(std::move(v.error())));
    return Result<std::optional<JsValue>>(std::optional<JsValue>(std::move(*v)));
  }
  if (out->done) return Result<std::optional<JsValue>>(std::optional<JsValue>());
  return Result<std::optional<JsValue>>(std::optional<JsValue>(std::move(out->value)));
}

Completion make_generator_function(Evaluator& ev, const std::vector<BindingElement>& params,
                                   const std::vector<Stmt*>& body, uint32_t env, bool is_strict, std::string_view name,
                                   bool async) {
  Interp& interp = ev.interp;
  JsValue fn = JS_TRY(ev.make_function(params, body, env, FunctionKind::Method, is_strict, name));
  auto index = script_index_of(interp, fn.as_function());
  if (index) {
    ev.scripts[*index].generator = true;
    ev.scripts[*index].async = async;
  }
  ObjId obj = function_object_id(interp, fn.as_function());
  Intrinsic fn_proto = async ? Intrinsic::AsyncGeneratorFunctionPrototype : Intrinsic::GeneratorFunctionPrototype;
  if (auto p = interp.intrinsics[fn_proto]) interp.heap.at(obj).prototype = *p;
  // Its generators inherit from this object, which has no "constructor".
  ObjId proto = alloc_object(
      interp.heap, interp.intrinsics[async ? Intrinsic::AsyncGeneratorPrototype : Intrinsic::GeneratorPrototype]);
  define_str_property(interp.heap, obj, "prototype", Property::data(JsValue::object(proto), true, false, false));
  return fn;
}

Completion start_generator(Evaluator& ev, uint32_t index, JsValue this_value, std::span<const JsValue> args,
                           bool async) {
  Interp& interp = ev.interp;
  JS_CHECK(ev.checkpoint());
  // The call's record, the generator's record and its object.
  JS_CHECK(charge_steps(interp, kStartSteps));
  const ScriptFunction f = ev.scripts[index];
  uint32_t fenv = JS_TRY(ev.make_call_env(index, std::move(this_value), JsValue::undefined()));
  bool saved_strict = ev.strict;
  std::optional<uint32_t> saved_private = ev.current_private_env;
  ev.strict = f.strict;
  ev.current_private_env = f.private_env;
  Result<void> bound = ev.bind_parameters(f, fenv, args);
  ev.strict = saved_strict;
  ev.current_private_env = saved_private;
  JS_CHECK(bound);
  JsValue proto_value = JS_TRY(get_v(interp, JsValue::function(f.id), "prototype"));
  Intrinsic fallback = async ? Intrinsic::AsyncGeneratorPrototype : Intrinsic::GeneratorPrototype;
  std::optional<ObjId> proto =
      proto_value.is_object() ? std::optional<ObjId>(proto_value.as_object()) : interp.intrinsics[fallback];
  GeneratorState& g = generator_state(ev);
  auto rec = std::make_unique<GeneratorRecord>();
  rec->script = index;
  rec->env = fenv;
  rec->async_generator = async;
  rec->charged_bytes = kRecordBytes;
  interp.heap.grow_storage(kRecordBytes);
  uint64_t row = g.records.size();
  g.records.push_back(std::move(rec));
  ObjId obj = alloc_object(interp.heap, proto);
  if (async) set_object_data(interp.heap, obj, slot::AsyncGenerator{row});
  else set_object_data(interp.heap, obj, slot::Generator{row});
  // The call's records outlive the call: the generator holds them.
  ++ev.functions_made;
  return JsValue::object(obj);
}

void install_generator_builtins(Interp& interp) {
  auto proto = interp.intrinsics[Intrinsic::GeneratorPrototype];
  if (!proto) return;
  static constexpr MethodRow methods[] = {
      {"next", native<generator_next>, 1},
      {"return", native<generator_return>, 1},
      {"throw", native<generator_throw>, 1},
  };
  install_methods(interp, *proto, methods);
}

Completion make_async_function(Evaluator& ev, const std::vector<BindingElement>& params,
                               const std::vector<Stmt*>& body, uint32_t env, bool arrow, bool is_strict,
                               std::string_view name) {
  Interp& interp = ev.interp;
  JsValue fn = JS_TRY(
      ev.make_function(params, body, env, arrow ? FunctionKind::Arrow : FunctionKind::Method, is_strict, name));
  auto index = script_index_of(interp, fn.as_function());
  if (index) ev.scripts[*index].async = true;
  ObjId obj = function_object_id(interp, fn.as_function());
  if (auto p = interp.intrinsics[Intrinsic::AsyncFunctionPrototype]) interp.heap.at(obj).prototype = *p;
  return fn;
}

Completion start_async(Evaluator& ev, uint32_t index, JsValue this_value, std::span<const JsValue> args) {
  Interp& interp = ev.interp;
  JS_CHECK(ev.checkpoint());
  PromiseCapability cap = create_direct_capability(interp);
  uint32_t promise = *promise_row(interp, cap.promise);
  const ScriptFunction f = ev.scripts[index];
  uint32_t fenv = JS_TRY(ev.make_call_env(index, std::move(this_value), JsValue::undefined()));
  bool saved_strict = ev.strict;
  std::optional<uint32_t> saved_private = ev.current_private_env;
  ev.strict = f.strict;
  ev.current_private_env = f.private_env;
  Result<void> bound = ev.bind_parameters(f, fenv, args);
  ev.strict = saved_strict;
  ev.current_private_env = saved_private;
  if (!bound) {
    // A parameter that fails to bind rejects the promise; the call returns.
    if (!bound.error().is_thrown()) return std::unexpected(std::move(bound.error()));
    reject_promise(interp, promise, thrown_value(interp, std::move(bound.error())));
    return cap.promise;
  }
  GeneratorState& g = generator_state(ev);
  auto rec = std::make_unique<GeneratorRecord>();
  rec->script = index;
  rec->env = fenv;
  rec->async_promise = promise;
  rec->charged_bytes = kRecordBytes;
  interp.heap.grow_storage(kRecordBytes);
  auto row = static_cast<uint32_t>(g.records.size());
  g.records.push_back(std::move(rec));
  // The call's records outlive the call while the body waits.
  ++ev.functions_made;
  JS_CHECK(async_continue(ev, row, Resume{ResumeKind::Next, JsValue::undefined()}));
  return cap.promise;
}

Result<void> start_async_dispose(Evaluator& ev, std::vector<DisposableResource> entries, uint32_t promise) {
  Interp& interp = ev.interp;
  GeneratorState& g = generator_state(ev);
  auto rec = std::make_unique<GeneratorRecord>();
  rec->script = UINT32_MAX;
  rec->env = 0;
  rec->async_promise = promise;
  rec->state = GeneratorRecord::State::Suspended;
  GenFrame d;
  d.kind = GenFrame::Kind::AsyncDispose;
  d.index = entries.size();
  d.entries = std::move(entries);
  d.saved = std::make_unique<Pending>();
  d.side_bytes = sizeof(Pending);
  rec->charged_bytes = kRecordBytes + kFrameBytes + d.side_bytes;
  interp.heap.grow_storage(kRecordBytes + kFrameBytes + d.side_bytes);
  rec->frames.push_back(std::move(d));
  auto row = static_cast<uint32_t>(g.records.size());
  g.records.push_back(std::move(rec));
  return async_continue(ev, row, Resume{ResumeKind::Next, JsValue::undefined()});
}

Result<AsyncStep> drive_async_generator(Evaluator& ev, uint32_t row, Resume request) {
  GeneratorRecord* rec = ev.generators->records[row].get();
  Result<ResumeOut> out;
  if (rec->state == GeneratorRecord::State::NotStarted) {
    push_body_frame(ev, *rec);
    out = generator_resume(ev, *rec, std::nullopt);
  } else {
    // Inside yield* the frame itself hands the request to the inner
    // iterator: it comes in as the resumption or the completion in force.
    switch (request.kind) {
      case ResumeKind::Next: out = generator_resume(ev, *rec, std::move(request.value)); break;
      case ResumeKind::Return:
        rec->pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(request.value)};
        out = generator_resume(ev, *rec, std::nullopt);
        break;
      case ResumeKind::Throw:
        rec->pending = Stepper::throw_pending(throw_value(std::move(request.value)).error());
        out = generator_resume(ev, *rec, std::nullopt);
        break;
    }
  }
  if (!out) return std::unexpected(std::move(out.error()));
  rec = ev.generators->records[row].get();
  return AsyncStep{std::move(out->value), out->done, !out->done && rec->awaiting, !out->done && rec->raw_yield};
}

namespace {
bool list_needs_async_stepper(const std::vector<Stmt*>& list, bool returns) {
  for (const Stmt* s : list) {
    if (s && s->kind == StmtKind::VariableDeclaration && s->as<VariableDeclarationStmt>().var_kind == VarKind::AwaitUsing)
      return true;
    if (stmt_needs_async_stepper(s, returns)) return true;
  }
  return false;
}
}  // namespace

bool stmt_needs_async_stepper(const Stmt* s, bool returns) {
  if (!s) return false;
  switch (s->kind) {
    case StmtKind::Return: return returns && s->as<ReturnStmt>().argument;
    case StmtKind::Block: return list_needs_async_stepper(s->as<BlockStmt>().body, returns);
    case StmtKind::If:
      return stmt_needs_async_stepper(s->as<IfStmt>().consequent, returns) ||
             stmt_needs_async_stepper(s->as<IfStmt>().alternate, returns);
    case StmtKind::While: return stmt_needs_async_stepper(s->as<WhileStmt>().body, returns);
    case StmtKind::DoWhile: return stmt_needs_async_stepper(s->as<DoWhileStmt>().body, returns);
    case StmtKind::Labeled: return stmt_needs_async_stepper(s->as<LabeledStmt>().body, returns);
    case StmtKind::For: {
      const auto& f = s->as<ForStmt>();
      if (f.init && f.init->kind == ForInit::Kind::Declaration && f.init->var_kind == VarKind::AwaitUsing) return true;
      return stmt_needs_async_stepper(f.body, returns);
    }
    case StmtKind::ForIn: return stmt_needs_async_stepper(s->as<ForInStmt>().body, returns);
    case StmtKind::ForOf: {
      const auto& f = s->as<ForOfStmt>();
      if (f.is_await || f.var_kind == VarKind::AwaitUsing) return true;
      return stmt_needs_async_stepper(f.body, returns);
    }
    case StmtKind::Try: {
      const auto& t = s->as<TryStmt>();
      return list_needs_async_stepper(t.block, returns) || (t.handler && list_needs_async_stepper(*t.handler, returns)) ||
             (t.finalizer && list_needs_async_stepper(*t.finalizer, returns));
    }
    case StmtKind::Switch:
      for (const auto& c : s->as<SwitchStmt>().cases)
        if (list_needs_async_stepper(c.body, returns)) return true;
      return false;
    default: return false;
  }
}

}  // namespace js
