// Program runs and the host's outcome texts.
#include <new>
#include <stdexcept>

#include <fmt/format.h>

#include "builtins/promise/promise.hpp"
#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"
#include "js/value_number.hpp"
#include "runtime/stack_worker.hpp"

namespace js {
namespace {

// How much of the worker's stack evaluation may use before it raises the
// stack-overflow RangeError (the rest is headroom for natives and the
// sanitizers).
constexpr size_t kStackBudget = size_t{192} << 20;
static_assert(kStackBudget < kWorkerStackBytes);

// Runs the queued jobs first in, first out, jobs queued meanwhile included.
// Each job is a checkpoint. A job that fails (an uncaught throw included)
// ends the run with its error, and so does a rejected promise that nobody
// handled by the time the queue is empty.
Result<void> drain_jobs(Interp& interp) {
  while (!interp.jobs.empty()) {
    JS_CHECK(charge_step(interp));
    Job job = interp.jobs.take();
    JS_CHECK(run_job(interp, job));
  }
  return check_unhandled_rejections(interp);
}

Completion run_statements(Interp& interp, const Program& program) {
  interp.steps = 0;
  interp.storage_stepped = held_storage(interp);
  interp.storage_steps = 0;
  interp.buffer_bytes = 0;
  interp.object_baseline = interp.heap.size();
  Evaluator ev(interp);
  CurrentEvaluator current(ev);
  char base;
  ev.limit_stack(&base, kStackBudget);
  ev.strict = program.strict;
  ev.bodies = program.bodies.get();
  EnvRecord global;
  global.is_global = true;
  ev.envs.push_back(std::move(global));
  ev.hoist_vars(program.statements, 0);
  JS_CHECK(ev.instantiate_lexical(program.statements, 0));
  JS_CHECK(ev.instantiate_functions(program.statements, 0, true));
  JsValue completion;
  for (const Stmt* s : program.statements) {
    Outcome o = JS_TRY(ev.exec(*s, 0));
    if (o.kind == Outcome::Kind::Normal && !o.value.is_empty()) completion = std::move(o.value);
  }
  JS_CHECK(drain_jobs(interp));
  return completion;
}

// Checkpoints test the object and storage ceilings only now and then, so a
// run that ends (with a result or a throw) is tested once more: one past a
// ceiling ends with that ceiling's abort.
Completion run_here(Interp& interp, const Program& program) {
  Completion c = run_statements(interp, program);
  if (!c && std::holds_alternative<EngineError::Fatal>(c.error().v)) return c;
  if (auto r = check_object_ceiling(interp); !r) return std::unexpected(std::move(r.error()));
  return c;
}

struct RunJob {
  Interp* interp;
  const Program* program;
  std::optional<Completion> result;
};

void run_job(void* p) {
  auto* job = static_cast<RunJob*>(p);
  // Running out of memory ends the run like a broken ceiling; the state is
  // only dropped afterwards, never used again.
  try {
    job->result = run_here(*job->interp, *job->program);
  } catch (const std::bad_alloc&) {
    job->result = abort_completion(kMemoryExhaustedText);
  } catch (const std::length_error&) {
    job->result = abort_completion(kMemoryExhaustedText);
  }
}

}  // namespace

Completion run_program(Interp& interp, const Program& program) {
  RunJob job{&interp, &program, std::nullopt};
  // On the caller's large-stack worker: no thread is started per run.
  if (!run_on_large_stack(run_job, &job)) return abort_completion("cannot start the evaluation thread");
  return std::move(*job.result);
}

std::string display_value(const JsValue& v) {
  switch (v.tag()) {
    case ValueTag::Function: return "function () { [native code] }";
    case ValueTag::Object: return "[object Object]";
    case ValueTag::Symbol: return "Symbol()";
    case ValueTag::Empty: return "undefined";
    default: return primitive_text(v);
  }
}

std::string display_outcome(const EngineError& e) {
  if (auto* t = std::get_if<EngineError::Thrown>(&e.v)) {
    if (auto* n = std::get_if<NativeError>(&t->payload))
      return fmt::format("Uncaught {}: {}", error_kind_name(n->kind), n->message);
    return "Uncaught " + display_value(std::get<JsValue>(t->payload));
  }
  if (auto* s = std::get_if<EngineError::Syntax>(&e.v))
    return fmt::format("SyntaxError: {} (at {}..{})", s->message, s->span.start, s->span.end);
  return "Fatal: " + std::get<EngineError::Fatal>(e.v).message;
}

namespace {

// A string data property found along the chain of stored prototype links.
std::optional<std::string> stored_text(const Interp& interp, ObjId id, std::string_view key) {
  std::optional<ObjId> cur = id;
  for (uint32_t n = 0; cur && n < 100'000; ++n) {
    if (auto p = get_own_str_property(interp.heap, *cur, key)) {
      if (p->is_data() && p->value.is_string()) return p->value.as_string().str();
      return std::nullopt;
    }
    cur = interp.heap.at(*cur).prototype;
  }
  return std::nullopt;
}

}  // namespace

std::string display_outcome(Interp& interp, const EngineError& e) {
  if (auto* t = std::get_if<EngineError::Thrown>(&e.v)) {
    const JsValue* v = std::get_if<JsValue>(&t->payload);
    if (v && v->is_object() && interp.heap.at(v->as_object()).error_data) {
      std::string name = stored_text(interp, v->as_object(), "name").value_or("Error");
      std::string msg = stored_text(interp, v->as_object(), "message").value_or("");
      if (name.empty()) return "Uncaught " + msg;
      if (msg.empty()) return "Uncaught " + name;
      return "Uncaught " + name + ": " + msg;
    }
  }
  return display_outcome(e);
}

}  // namespace js
