#include "gateway/js_runner.hpp"

namespace vorn::gateway {

// The engine's entry points (parse_program, new_interpreter with its three
// ceilings and console lines, run_program, display_outcome, display_value)
// plug in here: syntax errors give BadSyntax, thrown values Threw, a broken
// ceiling Aborted with the engine's own message, a normal completion
// Completed with the value's display text. Until the engine is linked in,
// every run is refused as unavailable.
std::expected<SandboxOutcome, SandboxUnavailable> run_sandbox_snippet(std::string_view, const ResourceLimits&) {
  return std::unexpected(SandboxUnavailable{"JavaScript engine not available in this build"});
}

}  // namespace vorn::gateway
