// The errors of the MCP library.
//
// `McpWireError` is the one error that crosses the wire: the frame codec
// writes it into a JSON-RPC error object (`code`, short `message`, and the
// error itself as a tagged object in `data`) and reads it back from peers.
// `McpError` is what transports and the session loop end with: a wire error
// (failed read or write, bad frame) or a breach of the session protocol.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace mcp {

using json = nlohmann::json;

struct McpWireError {
  struct Transport {
    std::string reason;
    friend bool operator==(const Transport&, const Transport&) = default;
  };
  struct MalformedFrame {
    friend bool operator==(const MalformedFrame&, const MalformedFrame&) = default;
  };
  struct UnsupportedVersion {
    std::string peer;             // the version the peer asked for
    std::string supported_range;  // the versions this side supports
    friend bool operator==(const UnsupportedVersion&, const UnsupportedVersion&) = default;
  };
  struct HandshakeRefused {
    std::string reason;
    friend bool operator==(const HandshakeRefused&, const HandshakeRefused&) = default;
  };
  struct UnknownMethod {
    std::string name;  // the method as sent
    friend bool operator==(const UnknownMethod&, const UnknownMethod&) = default;
  };
  struct InvalidParams {
    std::string method;  // wire name of the method
    std::string reason;
    friend bool operator==(const InvalidParams&, const InvalidParams&) = default;
  };
  struct InternalError {
    std::string reason;
    friend bool operator==(const InternalError&, const InternalError&) = default;
  };

  using Kind = std::variant<Transport, MalformedFrame, UnsupportedVersion, HandshakeRefused,
                            UnknownMethod, InvalidParams, InternalError>;
  Kind kind;

  static McpWireError transport(std::string reason) { return {Transport{std::move(reason)}}; }
  static McpWireError malformed_frame() { return {MalformedFrame{}}; }
  static McpWireError unsupported_version(std::string peer, std::string supported_range) {
    return {UnsupportedVersion{std::move(peer), std::move(supported_range)}};
  }
  static McpWireError handshake_refused(std::string reason) {
    return {HandshakeRefused{std::move(reason)}};
  }
  static McpWireError unknown_method(std::string name) { return {UnknownMethod{std::move(name)}}; }
  static McpWireError invalid_params(std::string method, std::string reason) {
    return {InvalidParams{std::move(method), std::move(reason)}};
  }
  static McpWireError internal_error(std::string reason) {
    return {InternalError{std::move(reason)}};
  }

  // The variant's name: "Transport", "MalformedFrame", ...
  std::string_view variant_name() const;
  // The JSON-RPC code: -32000, -32700, -32001, -32002, -32601, -32602, -32603.
  std::int64_t code() const;
  // The human-readable display text ("unknown method: \"x\"").
  std::string display() const;
  // The diagnostic form: `InvalidParams { method: "tools/call", reason: "…" }`.
  std::string diagnostic() const;

  friend bool operator==(const McpWireError&, const McpWireError&) = default;
};

// The short JSON-RPC "message" member; it never carries a reason.
std::string wire_error_message(const McpWireError& e);

// The tagged object form: {"kind":"InvalidParams","method":…,"reason":…}.
std::expected<json, std::string> wire_error_to_value(const McpWireError& e);

// Reads the tagged object form, or the array form ["Kind", field…].
std::expected<McpWireError, std::string> wire_error_from_value(json value);

// The error of transports and of the session loop.
struct McpError {
  struct Protocol {
    std::string reason;
    friend bool operator==(const Protocol&, const Protocol&) = default;
  };
  using Kind = std::variant<McpWireError, Protocol>;
  Kind kind;

  static McpError transport(McpWireError e) { return {std::move(e)}; }
  static McpError protocol(std::string reason) { return {Protocol{std::move(reason)}}; }

  // "transport error: …" or "protocol error: …".
  std::string display() const;
  // `Transport(Transport { reason: "…" })` or `Protocol { reason: "…" }`.
  std::string diagnostic() const;

  friend bool operator==(const McpError&, const McpError&) = default;
};

}  // namespace mcp
