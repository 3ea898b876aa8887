// JSON-RPC 2.0 frames of MCP: the method table, request ids, frames, and
// the codec between frames and their compact JSON text. The codec keeps no
// state; every operation is a pure function and never throws.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "mcp/wire_error.hpp"

namespace mcp {

// The closed set of methods this library knows, in table order.
enum class McpMethod : std::uint8_t {
  Initialize = 0,                     // "initialize"
  NotificationsInitialized,           // "notifications/initialized"
  Ping,                               // "ping"
  ToolsList,                          // "tools/list"
  ToolsCall,                          // "tools/call"
  NotificationsToolsListChanged,      // "notifications/tools/list_changed"
  ResourcesList,                      // "resources/list"
  ResourcesRead,                      // "resources/read"
  ResourcesSubscribe,                 // "resources/subscribe"
  ResourcesUnsubscribe,               // "resources/unsubscribe"
  NotificationsResourcesListChanged,  // "notifications/resources/list_changed"
  NotificationsResourcesUpdated,      // "notifications/resources/updated"
  PromptsList,                        // "prompts/list"
  PromptsGet,                         // "prompts/get"
  NotificationsPromptsListChanged,    // "notifications/prompts/list_changed"
  LoggingSetLevel,                    // "logging/setLevel"
  NotificationsMessage,               // "notifications/message"
  NotificationsCancelled,             // "notifications/cancelled"
  NotificationsProgress,              // "notifications/progress"
};

inline constexpr std::size_t kMethodCount = 19;

// Exact, case-sensitive match of the whole text against the wire names.
std::optional<McpMethod> parse_method(std::string_view name);
// The wire name of a method.
std::string_view method_name(McpMethod method);
// True for the eight methods whose wire names begin with "notifications/":
// the only ones a message may carry without an id.
bool is_notification_method(McpMethod method);

// A request id: a signed 64-bit number or a text (any text, "" included).
using RequestId = std::variant<std::int64_t, std::string>;

struct Request {
  RequestId id;
  McpMethod method;
  json params;  // null when the message had no "params"
  friend bool operator==(const Request&, const Request&) = default;
};

struct Response {
  RequestId id;
  std::expected<json, McpWireError> result;  // success value, or the peer's error
  friend bool operator==(const Response&, const Response&) = default;
};

struct Notification {
  McpMethod method;
  json params;  // null when absent
  friend bool operator==(const Notification&, const Notification&) = default;
};

using Frame = std::variant<Request, Response, Notification>;

// Parse and classify one message. Errors: MalformedFrame, UnknownMethod.
// At most 127 levels of nested arrays and objects are accepted.
std::expected<Frame, McpWireError> decode_frame(std::string_view text);
// Classify an already parsed message.
std::expected<Frame, McpWireError> frame_from_value(json value);
std::optional<RequestId> request_id_from_value(const json& value);
// Map the "error" member of a response onto an McpWireError.
std::optional<McpWireError> peer_error_from_value(const json& value);

json frame_to_value(const Frame& frame);
// Compact JSON text of the frame, members sorted, no line end.
std::string encode_frame(const Frame& frame);

// ---------------------------------------------------------------------
// Messages outside the method table.
//
// `decode_frame` refuses a method it does not know. A session, though, must
// answer an unknown request with a method-not-found error and ignore an
// unknown notification, so transports decode with `decode_inbound`, which
// keeps what is needed for that.

// A request (it has a valid id) whose method is not in the table.
struct UnknownRequest {
  RequestId id;
  std::string method;
  friend bool operator==(const UnknownRequest&, const UnknownRequest&) = default;
};

// A message without an id whose method is not in the table.
struct UnknownNotification {
  std::string method;
  friend bool operator==(const UnknownNotification&, const UnknownNotification&) = default;
};

using Inbound = std::variant<Frame, UnknownRequest, UnknownNotification>;

// Like `decode_frame`, but an unknown method becomes UnknownRequest (when the
// message has a valid id) or UnknownNotification (when it has none). An
// unknown method with an id that is not valid still gives UnknownMethod.
std::expected<Inbound, McpWireError> decode_inbound(std::string_view text);
std::expected<Inbound, McpWireError> inbound_from_value(json value);

// Parses one JSON text under the codec's rules (RFC 8259, surrounding
// whitespace allowed, nesting at most 127 levels); nullopt on any failure.
std::optional<json> parse_message_json(std::string_view text);

inline constexpr int kMaxJsonDepth = 127;

}  // namespace mcp
