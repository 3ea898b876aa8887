/*
 * Checks the text, code and JSON forms of wire errors, and the wrapper error built on top of them.
 * One table lists each variant with its expected forms, and every row is also converted to JSON
 * and read back to an equal error. Further tests cover escaping, empty fields, and which JSON
 * shapes the reader accepts or refuses. Expected strings are exact, so a change of wording or
 * punctuation shows up here.
 */
#include "mcp/wire_error.hpp"

#include <gtest/gtest.h>

namespace mcp {
namespace {

TEST(WireError, CodeMessageDisplayDiagnosticAndData) {
  struct Case {
    McpWireError error;
    std::int64_t code;
    const char* message;
    const char* display;
    const char* diagnostic;
    const char* data;
  };
  // The message and display columns differ on purpose: the message omits the reason and the
  // supported range, while display includes them. Only unknown method and malformed frame read the
  // same in both.
  const Case cases[] = {
      {McpWireError::transport("read_line: gone"), -32000, "transport error", "transport: read_line: gone",
       R"(Transport { reason: "read_line: gone" })", R"({"kind":"Transport","reason":"read_line: gone"})"},
      {McpWireError::malformed_frame(), -32700, "malformed frame", "malformed frame", "MalformedFrame",
       R"({"kind":"MalformedFrame"})"},
      {McpWireError::unsupported_version("2024-11-05", "2025-11-25"), -32001,
       R"(unsupported protocol version: "2024-11-05")",
       R"(unsupported protocol version "2024-11-05" (supported: 2025-11-25))",
       R"(UnsupportedVersion { peer: "2024-11-05", supported_range: "2025-11-25" })",
       R"({"kind":"UnsupportedVersion","peer":"2024-11-05","supported_range":"2025-11-25"})"},
      {McpWireError::handshake_refused("initialize already completed"), -32002, "handshake refused",
       "handshake refused: initialize already completed",
       R"(HandshakeRefused { reason: "initialize already completed" })",
       R"({"kind":"HandshakeRefused","reason":"initialize already completed"})"},
      {McpWireError::unknown_method("a\"b"), -32601, R"(unknown method: "a\"b")", R"(unknown method: "a\"b")",
       R"(UnknownMethod { name: "a\"b" })", R"({"kind":"UnknownMethod","name":"a\"b"})"},
      {McpWireError::invalid_params("tools/call", "missing field `name`"), -32602,
       R"(invalid params for method "tools/call")", R"(invalid params for "tools/call": missing field `name`)",
       R"(InvalidParams { method: "tools/call", reason: "missing field `name`" })",
       R"({"kind":"InvalidParams","method":"tools/call","reason":"missing field `name`"})"},
      {McpWireError::internal_error("audit write failed: disk"), -32603, "internal error",
       "internal error: audit write failed: disk", R"(InternalError { reason: "audit write failed: disk" })",
       R"({"kind":"InternalError","reason":"audit write failed: disk"})"},
  };
  for (const auto& c : cases) {
    // The loop shares its assertions between rows, so the trace tells which error failed.
    SCOPED_TRACE(c.display);
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(wire_error_message(c.error), c.message);
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.diagnostic(), c.diagnostic);
    auto v = wire_error_to_value(c.error);
    ASSERT_TRUE(v);
    // `dump()` writes members sorted by key, so the expected text follows that order and not the
    // order of insertion.
    EXPECT_EQ(v->dump(), c.data);
    auto back = wire_error_from_value(*v);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.error);
  }
}

TEST(WireError, QuotedFieldsEscape) {
  EXPECT_EQ(McpWireError::unknown_method("a\nb\x1b").display(), "unknown method: \"a\\nb\\u{1b}\"");
  EXPECT_EQ(McpWireError::transport("").diagnostic(), R"(Transport { reason: "" })");
}

TEST(WireError, EmptyFieldsRoundTrip) {
  // An empty string is a present value: it must be written out, or reading it back would fail with
  // a missing field.
  for (const auto& e : {McpWireError::unsupported_version("", ""), McpWireError::invalid_params("", ""),
                        McpWireError::transport("")}) {
    auto back = wire_error_from_value(*wire_error_to_value(e));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, e);
  }
}

TEST(WireError, FromValueAcceptsAndRefuses) {
  // `json::parse` throws on invalid text, so the inputs below have to be valid JSON; a refusal
  // then comes from the conversion itself.
  auto ok = [](const char* text) { return wire_error_from_value(json::parse(text)); };
  // The object form tolerates an extra member, whereas the array form must have the exact length.
  EXPECT_EQ(*ok(R"({"kind":"MalformedFrame","extra":1})"), McpWireError::malformed_frame());
  EXPECT_EQ(*ok(R"(["UnknownMethod","x"])"), McpWireError::unknown_method("x"));
  EXPECT_EQ(*ok(R"(["InvalidParams","m","r"])"), McpWireError::invalid_params("m", "r"));
  EXPECT_EQ(*ok(R"(["MalformedFrame"])"), McpWireError::malformed_frame());
  // The refusals cover a name in the wrong case, missing or non-string fields, arrays too short or
  // too long, and values that are neither object nor array.
  for (const char* bad : {R"({"kind":"malformedFrame"})", R"({"kind":"Transport"})",
                          R"({"kind":"Transport","reason":null})", R"({"kind":1})", R"({})",
                          R"(["UnknownMethod"])", R"(["UnknownMethod","x","y"])", R"(["UnknownMethod",1])",
                          R"([])", R"("Transport")", "null", "3"})
    EXPECT_FALSE(ok(bad)) << bad;
}

TEST(McpErrorTest, DisplayAndDiagnostic) {
  const auto t = McpError::transport(McpWireError::transport("flush: broken"));
  // "transport" appears twice because the wrapper adds its own prefix before the display text of
  // the wire error, which here is itself a transport error.
  EXPECT_EQ(t.display(), "transport error: transport: flush: broken");
  EXPECT_EQ(t.diagnostic(), R"(Transport(Transport { reason: "flush: broken" }))");
  const auto p = McpError::protocol("peer closed before initialize");
  EXPECT_EQ(p.display(), "protocol error: peer closed before initialize");
  EXPECT_EQ(p.diagnostic(), R"(Protocol { reason: "peer closed before initialize" })");
  // A variant without fields is written without braces, also inside the wrapper.
  EXPECT_EQ(McpError::transport(McpWireError::malformed_frame()).diagnostic(), "Transport(MalformedFrame)");
}

}  // namespace
}  // namespace mcp
