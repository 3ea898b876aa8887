#include "gateway/js_runner.hpp"

#include <new>
#include <stdexcept>
#include <utility>

#include "js/engine.hpp"
#include "js/parser.hpp"
#include "js/run_stop.hpp"

namespace vorn::gateway {

namespace {

SandboxOutcome run_contained(std::string_view source, const ResourceLimits& limits) {
  SandboxOutcome out;
  // The program outlives the interpreter: it is declared first, so it is
  // dropped last.
  auto program = js::parse_program(source);
  if (!program) {
    out.kind = SandboxOutcome::Kind::BadSyntax;
    out.message = js::syntax_error_text(program.error());
    return out;
  }
  js::Interp interp = js::new_interpreter();
  js::ResourceLimits ceilings;
  ceilings.max_steps = limits.max_steps;
  ceilings.max_objects = limits.max_objects;
  ceilings.max_buffer_bytes = limits.max_buffer_bytes;
  interp.set_limits(ceilings);
  js::Completion done = js::run_program(interp, *program);
  out.console_lines = std::move(interp.console_lines);
  if (done) {
    out.kind = SandboxOutcome::Kind::Completed;
    out.result = js::display_value(*done);
  } else if (const std::string* fatal = done.error().fatal_message()) {
    out.kind = SandboxOutcome::Kind::Aborted;
    out.message = *fatal;
  } else if (done.error().is_syntax()) {
    out.kind = SandboxOutcome::Kind::BadSyntax;
    out.message = js::display_outcome(done.error());
  } else {
    out.kind = SandboxOutcome::Kind::Threw;
    out.message = js::display_outcome(interp, done.error());
  }
  return out;
}

}  // namespace

// Parse, run in a fresh interpreter under the host's ceilings (the engine
// parses and evaluates on threads of its own with large stacks), and
// report: syntax errors give BadSyntax, thrown values Threw, a broken
// ceiling Aborted with the engine's own message, a normal completion
// Completed with the value's display text. Nothing survives the call.
//
// Memory running out while the source is taken in, the realm is built or
// the state is torn down ends the run like a broken ceiling: the gateway
// answers the call and goes on serving.
std::expected<SandboxOutcome, SandboxUnavailable> run_sandbox_snippet(std::string_view source,
                                                                       const ResourceLimits& limits) {
  try {
    return run_contained(source, limits);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  SandboxOutcome out;
  out.kind = SandboxOutcome::Kind::Aborted;
  out.message = std::string(js::kMemoryExhaustedText);
  return out;
}

void stop_sandbox_runs() { js::set_runs_stopped(true); }

}  // namespace vorn::gateway
