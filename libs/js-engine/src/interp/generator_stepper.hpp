// The generator stepper, shared by its files: the stepper's record (the
// frames of one generator or async body and what it charges), the turn's
// answers, and what the stepper's files call of each other. Private to
// interp/generator*.cpp.
#pragma once

#include <fmt/format.h>

#include "builtins/native.hpp"
#include "builtins/promise/promise.hpp"
#include "interp/generator.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js::stepper {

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
  // The frame kinds step_frame and deliver hand on to.
  Result<Step> step_while();
  Result<Step> step_for();
  Result<Step> step_for_in();
  Result<Step> step_for_of();
  Result<Step> step_try();
  Result<Step> deliver_to_loop(Pending p);
  Result<Step> deliver_to_for_of(Pending p);
  Result<Step> deliver_to_try(Pending p);
  Result<Step> step_yield_star();
  Result<Step> start_yield_star(const Expr* operand, uint32_t env, GenFrame::Target target, const Stmt* stmt);
  Result<Step> yield_value(const Expr* operand, uint32_t env);
  Result<Step> push_rewrite(const Stmt& s, uint32_t env);
  // Binds a declaration's one name to the value its yield resumed with (a
  // `using` declaration also takes the value as a resource of `scope`).
  Result<Step> bind_declared(const VariableDeclarationStmt& d, uint32_t env, JsValue value,
                             std::optional<uint32_t> scope);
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

// Runs the body from where it stands until it suspends or ends.
// A resumption and its suspension: the body's frames restored and put by
// again, beside the steps of the statements it runs.
constexpr uint64_t kResumeSteps = 16;

constexpr uint64_t kStartSteps = 16;

// Defined in generator_step.cpp.
const YieldExpr* plain_yield(const Expr* e);
const YieldExpr* assigned_yield(const Expr* e);
const YieldExpr* declared_yield(const Stmt& s);
const YieldExpr* shape_yield(const Stmt& s);
// Defined in generator_loops.cpp.
bool for_init_yields(const ForStmt& s);
// Defined in generator_rewrite_steps.cpp.
Completion destructure_step(Interp& interp, uint32_t, const JsValue&, std::span<const JsValue> args);
// Defined in generator.cpp.
GeneratorRecord* direct_generator(Evaluator& ev, const JsValue& iterator, FunctionId method, ResumeKind kind);

}  // namespace js::stepper
