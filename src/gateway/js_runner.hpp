// The sandboxed JavaScript run behind `run_code`: parse, run in a fresh
// interpreter under the host's ceilings, report the outcome in display form.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::gateway {

struct ResourceLimits {
  std::uint64_t max_steps;
  std::uint64_t max_objects;
  std::uint64_t max_buffer_bytes;
};

// What `run_code` gives the engine.
inline constexpr ResourceLimits kRunCodeLimits = {50'000'000, 5'000'000, 268'435'456};

struct SandboxOutcome {
  enum class Kind { Aborted, Threw, BadSyntax, Completed };
  Kind kind = Kind::Completed;
  std::string message;                     // Aborted, Threw, BadSyntax
  std::vector<std::string> console_lines;  // in the order written
  std::string result;                      // Completed
};

// Why no run took place at all; the built-in engine always gives an outcome,
// so this build never produces it.
struct SandboxUnavailable {
  std::string reason;
};

std::expected<SandboxOutcome, SandboxUnavailable> run_sandbox_snippet(std::string_view source,
                                                                       const ResourceLimits& limits);

// Ends the run under way at its next step, and every later run at its
// first, as Aborted with the engine's stop text: for a server whose client
// has gone away or which is stopping. Safe to call from any thread.
void stop_sandbox_runs();

}  // namespace vorn::gateway
