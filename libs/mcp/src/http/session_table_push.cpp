// The gateway's push into a session: the notification frame encoded once.
#include "mcp/session_table.hpp"

namespace mcp {

bool push_to_session(const SessionTable& table, std::string_view id, McpMethod method, json params) {
  auto hub = table.hub_of(id);
  if (!hub) return false;
  if (method == McpMethod::NotificationsMessage && !hub->log_threshold().passes_message(params)) return true;
  // Encoded once, outside every lock; copied out for each replay.
  hub->push(encode_frame(Frame{Notification{method, std::move(params)}}));
  return true;
}

}  // namespace mcp
