// Running one approved shell command: `sh -c` in the workspace, standard
// input at end of file, both output streams captured with a bounded buffer.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn::gateway {

// Output beyond this is cut, marked by "… (truncated)".
inline constexpr std::size_t kOutputLimit = 65'536;

struct CommandResult {
  int exit_code = -1;  // -1 when ended by a signal
  std::string stdout_text;  // decoded (invalid UTF-8 replaced) and truncated
  std::string stderr_text;
  bool stdout_blank = true;  // nothing but white space was written
  bool stderr_blank = true;
};

// The error is the system error's text of a failed start.
std::expected<CommandResult, std::string> run_shell_command(const std::filesystem::path& workdir,
                                                            const std::string& command);

// Unchanged within the limit; otherwise the longest beginning within it
// (never splitting a character) followed by "… (truncated)". Counts bytes.
std::string truncate_output(std::string_view text);

// Whether a variable must never reach a child process (audit and anchor keys).
bool is_secret_variable(std::string_view name);

}  // namespace vorn::gateway
