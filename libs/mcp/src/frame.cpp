#include "mcp/frame.hpp"

#include <array>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "common/json_text.hpp"
#include "common/try.hpp"

namespace mcp {

namespace {

constexpr std::array<std::string_view, kMethodCount> kMethodNames = {
    "initialize",
    "notifications/initialized",
    "ping",
    "tools/list",
    "tools/call",
    "notifications/tools/list_changed",
    "resources/list",
    "resources/read",
    "resources/subscribe",
    "resources/unsubscribe",
    "notifications/resources/list_changed",
    "notifications/resources/updated",
    "prompts/list",
    "prompts/get",
    "notifications/prompts/list_changed",
    "logging/setLevel",
    "notifications/message",
    "notifications/cancelled",
    "notifications/progress",
};

// Nesting depth of a JSON text, counted outside strings. The parser checks
// everything else; this only keeps hostile nesting out before it is built.
bool nesting_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}': --depth; break;
      default: break;
    }
  }
  return true;
}

json member_or_null(json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return nullptr;
  return std::move(*it);
}

json id_to_value(const RequestId& id) {
  if (const auto* n = std::get_if<std::int64_t>(&id)) return json(*n);
  return json(std::get<std::string>(id));
}

// The common classification of `frame_from_value` and `inbound_from_value`;
// `keep_unknown` selects what an unknown method becomes.
std::expected<Inbound, McpWireError> classify(json value, bool keep_unknown) {
  const auto malformed = std::unexpected(McpWireError::malformed_frame());
  if (!value.is_object()) return malformed;
  auto rpc = value.find("jsonrpc");
  if (rpc == value.end() || !rpc->is_string() || rpc->get_ref<const std::string&>() != "2.0")
    return malformed;

  auto method_it = value.find("method");
  auto id_it = value.find("id");
  const bool has_id = id_it != value.end() && !id_it->is_null();
  const bool has_result = value.contains("result");
  const bool has_error = value.contains("error");

  if (method_it != value.end()) {
    if (!method_it->is_string()) return malformed;
    const std::string& name = method_it->get_ref<const std::string&>();
    auto method = parse_method(name);
    if (!method) {
      if (!keep_unknown) return std::unexpected(McpWireError::unknown_method(name));
      if (!has_id) return UnknownNotification{name};
      auto id = request_id_from_value(*id_it);
      if (!id) return std::unexpected(McpWireError::unknown_method(name));
      return UnknownRequest{std::move(*id), name};
    }
    json params = member_or_null(value, "params");
    if (has_id) {
      auto id = request_id_from_value(*id_it);
      if (!id) return malformed;
      return Frame{Request{std::move(*id), *method, std::move(params)}};
    }
    if (!is_notification_method(*method)) return malformed;
    return Frame{Notification{*method, std::move(params)}};
  }

  if (has_result || has_error) {
    if (!has_id) return malformed;
    auto id = request_id_from_value(*id_it);
    if (!id) return malformed;
    if (has_result) return Frame{Response{std::move(*id), member_or_null(value, "result")}};
    auto err = peer_error_from_value(value["error"]);
    if (!err) return malformed;
    return Frame{Response{std::move(*id), std::unexpected(std::move(*err))}};
  }
  return malformed;
}

}  // namespace

std::optional<McpMethod> parse_method(std::string_view name) {
  for (std::size_t i = 0; i < kMethodNames.size(); ++i)
    if (kMethodNames[i] == name) return static_cast<McpMethod>(i);
  return std::nullopt;
}

std::string_view method_name(McpMethod method) {
  return kMethodNames[static_cast<std::size_t>(method)];
}

bool is_notification_method(McpMethod method) {
  return method_name(method).starts_with("notifications/");
}

std::optional<json> parse_message_json(std::string_view text) {
  if (!nesting_within(text, kMaxJsonDepth)) return std::nullopt;
  return vorn::parse_json(text);
}

std::expected<Frame, McpWireError> decode_frame(std::string_view text) {
  auto value = parse_message_json(text);
  if (!value) return std::unexpected(McpWireError::malformed_frame());
  return frame_from_value(std::move(*value));
}

std::expected<Frame, McpWireError> frame_from_value(json value) {
  auto in = VORN_TRY(classify(std::move(value), false));
  return std::move(std::get<Frame>(in));
}

std::expected<Inbound, McpWireError> decode_inbound(std::string_view text) {
  auto value = parse_message_json(text);
  if (!value) return std::unexpected(McpWireError::malformed_frame());
  return inbound_from_value(std::move(*value));
}

std::expected<Inbound, McpWireError> inbound_from_value(json value) {
  return classify(std::move(value), true);
}

std::optional<RequestId> request_id_from_value(const json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      const auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
      return RequestId{static_cast<std::int64_t>(u)};
    }
    return RequestId{value.get<std::int64_t>()};
  }
  if (value.is_string()) return RequestId{value.get<std::string>()};
  return std::nullopt;
}

std::optional<McpWireError> peer_error_from_value(const json& value) {
  if (value.is_object()) {
    if (auto data = value.find("data"); data != value.end()) {
      if (auto e = wire_error_from_value(*data)) return std::move(*e);
    }
  }
  if (!value.is_object()) return std::nullopt;
  auto code_it = value.find("code");
  if (code_it == value.end() || !code_it->is_number_integer()) return std::nullopt;
  std::int64_t code;
  if (code_it->is_number_unsigned()) {
    const auto u = code_it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    code = static_cast<std::int64_t>(u);
  } else {
    code = code_it->get<std::int64_t>();
  }
  std::string message;
  if (auto m = value.find("message"); m != value.end() && m->is_string())
    message = m->get<std::string>();
  switch (code) {
    case -32000: return McpWireError::transport(std::move(message));
    case -32700: return McpWireError::malformed_frame();
    case -32001: return McpWireError::unsupported_version(std::move(message), "");
    case -32002: return McpWireError::handshake_refused(std::move(message));
    case -32601: return McpWireError::unknown_method(std::move(message));
    case -32602: return McpWireError::invalid_params("", std::move(message));
    case -32603: return McpWireError::internal_error(std::move(message));
    default:
      return McpWireError::internal_error(fmt::format("peer error code {}: {}", code, message));
  }
}

json frame_to_value(const Frame& frame) {
  json out = json::object();
  out["jsonrpc"] = "2.0";
  if (const auto* r = std::get_if<Request>(&frame)) {
    out["id"] = id_to_value(r->id);
    out["method"] = method_name(r->method);
    out["params"] = r->params;
  } else if (const auto* n = std::get_if<Notification>(&frame)) {
    out["method"] = method_name(n->method);
    out["params"] = n->params;
  } else {
    const auto& resp = std::get<Response>(frame);
    out["id"] = id_to_value(resp.id);
    if (resp.result) {
      out["result"] = *resp.result;
    } else {
      const McpWireError& e = resp.result.error();
      json err = json::object();
      err["code"] = e.code();
      err["message"] = wire_error_message(e);
      auto data = wire_error_to_value(e);
      err["data"] = data ? std::move(*data) : json(nullptr);
      out["error"] = std::move(err);
    }
  }
  return out;
}

std::string encode_frame(const Frame& frame) { return vorn::to_json_text(frame_to_value(frame)); }

}  // namespace mcp
