#include "gateway/js_runner.hpp"

#include "js/engine.hpp"
#include "js/parser.hpp"

namespace vorn::gateway {

// Parse, run in a fresh interpreter under the host's ceilings (the engine
// evaluates on a thread of its own with a large stack), and report: syntax
// errors give BadSyntax, thrown values Threw, a broken ceiling Aborted with
// the engine's own message, a normal completion Completed with the value's
// display text.
std::expected<SandboxOutcome, SandboxUnavailable> run_sandbox_snippet(std::string_view source,
                                                                       const ResourceLimits& limits) {
  SandboxOutcome out;
  auto program = js::parse_program(source);
  if (!program) {
    out.kind = SandboxOutcome::Kind::BadSyntax;
    out.message = js::syntax_error_text(program.error());
    return out;
  }
  js::Interp interp = js::new_interpreter();
  interp.set_limits(js::ResourceLimits{limits.max_steps, limits.max_objects, limits.max_buffer_bytes});
  js::Completion done = js::run_program(interp, *program);
  out.console_lines = interp.console_lines;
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
    out.message = js::display_outcome(done.error());
  }
  return out;
}

}  // namespace vorn::gateway
