// `vorn hook`: the PreToolUse gate a harness runs before each tool call (and
// with --post after it). Reads one event on standard input, lets the hook
// daemon decide when one answers, else decides by the hook mode and records
// the decision, and answers in the harness's own way. Single-threaded, no
// async runtime: it starts and ends once per tool call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hook/guard_mode.hpp"
#include "hook/guardrail.hpp"
#include "hook/normalise.hpp"

namespace vorn::hook {

// The command; `args` are the words after `hook`. Ends the process itself
// with the verdict's status.
[[noreturn]] void cmd_hook(const std::vector<std::string>& args);

// VORN_HOOKD, trimmed and lower-cased, is "1", "true" or "required".
bool hookd_required();

// What the harness is shown for a block: "Vorn blocked this call (<mode>): <text>".
std::string hook_user_text(GuardMode mode, std::string_view text);

// The verdict output of a block for a harness: the text for standard error
// or standard output, and the exit status.
struct VerdictOutput {
  std::string stdout_text;
  std::string stderr_text;
  int status = 0;
};
VerdictOutput block_output(Harness h, GuardMode mode, std::string_view text);

// A decision the hook could not record: the store's failure, and whether
// the store did not open (else the append failed).
struct Unrecorded {
  std::string failure;
  bool at_open = false;
  // The report for a decision that stands all the same:
  // "vorn hook: could not open the audit log: … (decision still applied)".
  std::string still_applied_line() const;
};

// Appends the hook's own record of a decision; what went wrong, if it was
// not recorded (nothing is printed here).
std::optional<Unrecorded> hook_audit_append(std::string_view tool, const GuardDecision& d);

}  // namespace vorn::hook
