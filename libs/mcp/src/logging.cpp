/*
 * Maps log level names to LogLevel and back, reads the params of logging/setLevel, and tells
 * whether a log message passes the threshold. Both param readers look up names through
 * parse_log_level but treat bad input in opposite ways: a setLevel request is refused with an
 * invalid-params error, while a message whose level can't be read is let through.
 */
#include "mcp/logging.hpp"

#include <array>

#include <fmt/format.h>

namespace mcp {

namespace {

// The index is the LogLevel value, so the order must match the enum: "warning" at index 3 is cast
// straight to LogLevel 3 and back.
constexpr std::array<std::string_view, 8> kLevelNames = {"debug",    "info",  "notice", "warning",
                                                         "error",    "critical", "alert", "emergency"};

}  // namespace

std::optional<LogLevel> parse_log_level(std::string_view name) {
  for (std::size_t i = 0; i < kLevelNames.size(); ++i)
    if (kLevelNames[i] == name) return static_cast<LogLevel>(i);
  return std::nullopt;
}

// The index is unchecked; level must be below 8.
std::string_view log_level_name(LogLevel level) { return kLevelNames[static_cast<std::size_t>(level)]; }

std::expected<LogLevel, McpWireError> set_level_params_from_value(const nlohmann::json& params) {
  auto refuse = [](std::string reason) {
    return std::unexpected(McpWireError::invalid_params("logging/setLevel", std::move(reason)));
  };
  if (!params.is_object()) return refuse("params must be an object with a \"level\"");
  auto it = params.find("level");
  if (it == params.end()) return refuse("missing field `level`");
  if (!it->is_string()) return refuse("`level` must be a string");
  auto level = parse_log_level(it->get_ref<const std::string&>());
  if (!level)
    return refuse(fmt::format("unknown level `{}`, expected one of {}", it->get_ref<const std::string&>(),
                              "debug, info, notice, warning, error, critical, alert, emergency"));
  return *level;
}

bool LogThreshold::passes_message(const nlohmann::json& params) const {
  if (!params.is_object()) return true;
  auto it = params.find("level");
  if (it == params.end() || !it->is_string()) return true;
  auto level = parse_log_level(it->get_ref<const std::string&>());
  return !level || passes(*level);
}

}  // namespace mcp
