// Reading the process environment. A variable counts as set only when it is
// present and its value is valid UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::env {

std::optional<std::string> get(const char* name);

// Present, valid UTF-8 and not blank after trimming.
std::optional<std::string> get_nonblank(const char* name);

// The variables that hold the audit and anchor keys or name their files.
bool is_secret_name(std::string_view name);

// Takes the secret variables out of the process environment: their values
// stay readable through get(), but the environment's own copy is wiped and
// removed, so neither a child nor /proc/<pid>/environ shows them. Call once,
// before any other thread starts.
void seal_secrets();

}  // namespace vorn::env
