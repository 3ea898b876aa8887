// The outcome of a subcommand: success, or an error carried in its
// diagnostic form (what the entry point prints after "Error: ").
#pragma once

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vorn {

struct CmdError {
  std::string diagnostic;
  // Set when the command has already written its own message and asks the
  // entry point to end the process with this status, printing nothing more.
  std::optional<int> exit_status = std::nullopt;
};

using CmdOutcome = std::expected<void, CmdError>;

// The command has written its own message; the process ends with `status`.
CmdError exit_with_status(int status);

// A plain-text error: its diagnostic form is the quoted text.
CmdError text_error(std::string_view text);

// An operating-system error: `Os { code: 2, kind: NotFound, message: "No such file or directory" }`.
CmdError os_error(int err);

// The diagnostic form of an error variant: `Name { a: "x", b: "y" }`, each
// value quoted; a variant without fields is its name alone.
std::string diag_form(std::string_view variant,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

}  // namespace vorn
