// Log levels of MCP's logging utility and the threshold a client sets with
// `logging/setLevel`. The library answers setLevel itself: the threshold
// belongs to the session (a Streamable HTTP session keeps it in its push
// hub), and a `notifications/message` below it is not sent. Until a client
// sets a level, every message is sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/wire_error.hpp"

namespace mcp {

// The eight levels, least severe first (the syslog order).
enum class LogLevel : std::uint8_t { Debug, Info, Notice, Warning, Error, Critical, Alert, Emergency };

// "debug", "info", ..., "emergency"; exact, case-sensitive.
std::optional<LogLevel> parse_log_level(std::string_view name);
std::string_view log_level_name(LogLevel level);

// The params of `logging/setLevel`: an object whose "level" names a level;
// anything else is InvalidParams for "logging/setLevel".
std::expected<LogLevel, McpWireError> set_level_params_from_value(const nlohmann::json& params);

// A session's threshold; safe to set and read from any thread.
class LogThreshold {
 public:
  void set(LogLevel level) { min_.store(static_cast<std::uint8_t>(level), std::memory_order_relaxed); }
  bool passes(LogLevel level) const {
    return static_cast<std::uint8_t>(level) >= min_.load(std::memory_order_relaxed);
  }
  // Whether a `notifications/message` with these params is sent: its
  // "level" at or above the threshold. Params without a readable level
  // are sent.
  bool passes_message(const nlohmann::json& params) const;

 private:
  std::atomic<std::uint8_t> min_{0};  // Debug: everything passes
};

}  // namespace mcp
