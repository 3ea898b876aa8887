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

}  // namespace vorn::env
