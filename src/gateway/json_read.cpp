/*
 * Turns the JSON parser's exceptions into error values, and system error numbers into text that
 * keeps the number.
 */
#include "gateway/json_read.hpp"

#include <cstring>

#include <fmt/format.h>

namespace vorn::gateway {

std::expected<json, std::string> read_json(std::string_view text) {
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    std::string_view msg = e.what();
    // Drop the "[json.exception.parse_error.101] " tag.
    if (msg.starts_with('[')) {
      // Without a closing "] " the message stays whole.
      if (auto close = msg.find("] "); close != std::string_view::npos) msg.remove_prefix(close + 2);
    }
    // Copied because msg only views text owned by the exception.
    return std::unexpected(std::string(msg));
  }
}

std::string sys_error_text(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

}  // namespace vorn::gateway
