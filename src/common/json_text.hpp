// The one way the program writes JSON: compact, keys in ascending order
// (nlohmann::json keeps objects sorted), '/' and non-ASCII written as they
// are, invalid UTF-8 replaced rather than thrown on.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vorn {

using json = nlohmann::json;

inline std::string to_json_text(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Parses JSON text; nullopt on a syntax error (never throws).
std::optional<json> parse_json(std::string_view text);

}  // namespace vorn
