// Reading JSON text with the reader's error message (for messages that
// quote why a file did not parse).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/json_text.hpp"

namespace vorn::gateway {

// The parsed value, or the JSON reader's message (without its internal
// exception tag).
std::expected<json, std::string> read_json(std::string_view text);

// "No such file or directory (os error 2)": the text of a system error.
std::string sys_error_text(int err);

}  // namespace vorn::gateway
