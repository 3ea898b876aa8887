#include "mcp/frame.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mcp {
namespace {

bool is_malformed(const std::expected<Frame, McpWireError>& r) {
  return !r && std::holds_alternative<McpWireError::MalformedFrame>(r.error().kind);
}

TEST(MethodTable, NamesRoundTripAndNotificationsAreTheEightPrefixed) {
  int notifications = 0;
  for (std::size_t i = 0; i < kMethodCount; ++i) {
    const auto m = static_cast<McpMethod>(i);
    ASSERT_EQ(parse_method(method_name(m)), m);
    if (is_notification_method(m)) ++notifications;
  }
  EXPECT_EQ(notifications, 8);
  EXPECT_EQ(method_name(McpMethod::LoggingSetLevel), "logging/setLevel");
  EXPECT_EQ(static_cast<int>(McpMethod::NotificationsProgress), 18);
  for (const char* bad : {"Ping", "ping ", " ping", "logging/setlevel", "", "tools/List"})
    EXPECT_FALSE(parse_method(bad)) << bad;
}

TEST(DecodeFrame, RequestWithoutParamsRoundTripsByteExact) {
  const std::string text = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
  auto f = decode_frame(text);
  ASSERT_TRUE(f);
  const auto& r = std::get<Request>(*f);
  EXPECT_EQ(r.id, RequestId{std::int64_t{1}});
  EXPECT_EQ(r.method, McpMethod::ToolsList);
  EXPECT_TRUE(r.params.is_null());
  EXPECT_EQ(encode_frame(*f), R"({"id":1,"jsonrpc":"2.0","method":"tools/list","params":null})");
}

TEST(DecodeFrame, Classification) {
  struct Case {
    const char* text;
    int alternative;  // 0 request, 1 response, 2 notification, -1 malformed
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","method":"tools/list"})", -1},
      {R"({"jsonrpc":"2.0","id":null,"method":"tools/list"})", -1},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 2},
      {R"({"jsonrpc":"2.0","id":null,"method":"notifications/initialized"})", 2},
      {R"({"jsonrpc":"2.0","id":3,"method":"notifications/initialized"})", 0},
      {R"({"jsonrpc":"2.0 ","id":1,"method":"ping"})", -1},
      {R"({"jsonrpc":"2","id":1,"method":"ping"})", -1},
      {R"({"jsonrpc":2.0,"id":1,"method":"ping"})", -1},
      {R"({"id":1,"method":"ping"})", -1},
      {R"({"jsonrpc":"2.0","id":1,"method":5})", -1},
      {R"({"jsonrpc":"2.0","id":1.0,"method":"ping"})", -1},
      {R"({"jsonrpc":"2.0","id":1e3,"method":"ping"})", -1},
      {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", -1},
      {R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", -1},
      {R"({"jsonrpc":"2.0","id":{},"method":"ping"})", -1},
      {R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"ping"})", -1},
      {R"({"jsonrpc":"2.0","id":-9223372036854775808,"method":"ping"})", 0},
      {R"({"jsonrpc":"2.0","id":9223372036854775807,"method":"ping"})", 0},
      {R"({"jsonrpc":"2.0","id":"","method":"ping"})", 0},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":[1,2]})", 0},
      {R"({"jsonrpc":"2.0","id":7,"result":{}})", 1},
      {R"({"jsonrpc":"2.0","id":7,"result":null})", 1},
      {R"({"jsonrpc":"2.0","id":7,"result":1,"error":{"code":1}})", 1},
      {R"({"jsonrpc":"2.0","id":null,"result":{}})", -1},
      {R"({"jsonrpc":"2.0","result":{}})", -1},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":"-32000"}})", -1},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000.0}})", -1},
      {R"({"jsonrpc":"2.0","id":1,"error":"boom"})", -1},
      {R"({"jsonrpc":"2.0","id":1})", -1},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", -1},
      {R"("text")", -1},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"} {})", -1},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"}x)", -1},
      {" \t{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"} \r\n", 0},
      {"", -1},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"params\":\"\xff\"}", -1},
  };
  for (const auto& c : cases) {
    auto f = decode_frame(c.text);
    if (c.alternative < 0) {
      EXPECT_TRUE(is_malformed(f)) << c.text;
    } else {
      ASSERT_TRUE(f) << c.text;
      EXPECT_EQ(static_cast<int>(f->index()), c.alternative) << c.text;
    }
  }
}

TEST(DecodeFrame, UnknownMethodCarriesTheTextAsSent) {
  for (const char* name : {"Tools/list", "tools/list ", "resources/templates/list"}) {
    const std::string text = std::string(R"({"jsonrpc":"2.0","id":1,"method":")") + name + "\"}";
    auto f = decode_frame(text);
    ASSERT_FALSE(f);
    ASSERT_EQ(f.error(), McpWireError::unknown_method(name));
  }
}

TEST(DecodeFrame, DepthLimitIs127Levels) {
  auto nested = [](int arrays) {
    return std::string(R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)") +
           std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  EXPECT_TRUE(decode_frame(nested(126)));
  EXPECT_TRUE(is_malformed(decode_frame(nested(127))));
  // Brackets inside strings do not count.
  EXPECT_TRUE(decode_frame(std::string(R"({"jsonrpc":"2.0","id":1,"method":"ping","params":")") +
                           std::string(500, '[') + "\\\"" + "\"}"));
  // Hostile depth is refused without building it.
  EXPECT_TRUE(is_malformed(decode_frame(std::string(1000000, '['))));
}

TEST(DecodeFrame, PeerErrorsMapByCodeOrData) {
  struct Case {
    const char* error;
    McpWireError expected;
  };
  const Case cases[] = {
      {R"({"code":-32601,"message":"tools/x"})", McpWireError::unknown_method("tools/x")},
      {R"({"code":5,"message":"odd"})", McpWireError::internal_error("peer error code 5: odd")},
      {R"({"code":-32000})", McpWireError::transport("")},
      {R"({"code":-32700,"message":"whatever"})", McpWireError::malformed_frame()},
      {R"({"code":-32001,"message":"1.0"})", McpWireError::unsupported_version("1.0", "")},
      {R"({"code":-32002,"message":"no"})", McpWireError::handshake_refused("no")},
      {R"({"code":-32602,"message":"bad"})", McpWireError::invalid_params("", "bad")},
      {R"({"code":-32603,"message":7})", McpWireError::internal_error("")},
      {R"({"code":-1,"message":"m"})", McpWireError::internal_error("peer error code -1: m")},
      {R"({"code":-32000,"data":{"kind":"HandshakeRefused","reason":"r"}})",
       McpWireError::handshake_refused("r")},
      {R"({"code":-32602,"data":{"kind":"Nope"},"message":"m"})", McpWireError::invalid_params("", "m")},
  };
  for (const auto& c : cases) {
    auto f = decode_frame(std::string(R"({"jsonrpc":"2.0","id":1,"error":)") + c.error + "}");
    ASSERT_TRUE(f) << c.error;
    const auto& r = std::get<Response>(*f);
    ASSERT_FALSE(r.result) << c.error;
    EXPECT_EQ(r.result.error(), c.expected) << c.error;
  }
}

TEST(EncodeFrame, ErrorResponseWritesCodeMessageAndData) {
  Frame f = Response{std::int64_t{4}, std::unexpected(McpWireError::invalid_params("tools/call", "missing field `name`"))};
  EXPECT_EQ(encode_frame(f),
            R"({"error":{"code":-32602,"data":{"kind":"InvalidParams","method":"tools/call","reason":"missing field `name`"},"message":"invalid params for method \"tools/call\""},"id":4,"jsonrpc":"2.0"})");
}

TEST(EncodeFrame, TextEscapesAndMemberOrder) {
  Frame f = Notification{McpMethod::NotificationsMessage,
                         json{{"z", 1}, {"a", "q\"\\/\b\f\n\r\t\x01\x1f é"}, {"m", 2.5}}};
  EXPECT_EQ(encode_frame(f),
            "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/message\",\"params\":"
            "{\"a\":\"q\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f \xc3\xa9\",\"m\":2.5,\"z\":1}}");
  Frame ok = Response{std::string("a"), json::object()};
  EXPECT_EQ(encode_frame(ok), R"({"id":"a","jsonrpc":"2.0","result":{}})");
}

TEST(EncodeFrame, FramesRoundTrip) {
  const Frame frames[] = {
      Request{std::int64_t{-9}, McpMethod::ToolsCall, json{{"name", "read_file"}, {"arguments", {{"path", "a"}}}}},
      Request{std::string(""), McpMethod::Ping, nullptr},
      Notification{McpMethod::NotificationsCancelled, json{{"requestId", 3}}},
      Response{std::int64_t{1}, json{{"x", json::array({1, 2.5, "t", nullptr, true})}}},
  };
  for (const auto& f : frames) {
    auto back = decode_frame(encode_frame(f));
    ASSERT_TRUE(back) << encode_frame(f);
    EXPECT_EQ(*back, f) << encode_frame(f);
  }
  const McpWireError errors[] = {
      McpWireError::transport("t"),           McpWireError::malformed_frame(),
      McpWireError::unsupported_version("1", "2025-11-25"),
      McpWireError::handshake_refused(""),    McpWireError::unknown_method("x\ny"),
      McpWireError::invalid_params("tools/call", "r"), McpWireError::internal_error("boom"),
  };
  for (const auto& e : errors) {
    Frame f = Response{std::int64_t{2}, std::unexpected(e)};
    auto back = decode_frame(encode_frame(f));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<Response>(*back).result.error(), e) << encode_frame(f);
  }
}

TEST(DecodeInbound, UnknownMethodsKeepWhatASessionNeeds) {
  auto r = decode_inbound(R"({"jsonrpc":"2.0","id":9,"method":"resources/templates/list"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<UnknownRequest>(*r), (UnknownRequest{std::int64_t{9}, "resources/templates/list"}));
  auto n = decode_inbound(R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})");
  ASSERT_TRUE(n);
  EXPECT_EQ(std::get<UnknownNotification>(*n).method, "notifications/roots/list_changed");
  auto bad_id = decode_inbound(R"({"jsonrpc":"2.0","id":1.5,"method":"x"})");
  ASSERT_FALSE(bad_id);
  EXPECT_EQ(bad_id.error(), McpWireError::unknown_method("x"));
  auto known = decode_inbound(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  ASSERT_TRUE(known);
  EXPECT_TRUE(std::holds_alternative<Frame>(*known));
  EXPECT_FALSE(decode_inbound("{}"));
}

}  // namespace
}  // namespace mcp
