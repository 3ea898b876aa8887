/*
 * Pins down how message text becomes frames and how frames become text. Tables of literal messages
 * fix which texts count as requests, responses, notifications or malformed input, and how a peer's
 * error object maps to a wire error. Encoding is checked against exact bytes, by decoding its own
 * output, and against the general JSON writer. The message parser is compared with the general
 * parser over the same texts, using a helper that also compares number kinds. The last test covers
 * the inbound decoder, which keeps unknown methods instead of failing on them.
 */
#include "mcp/frame.hpp"

#include "common/json_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace mcp {
namespace {

bool is_malformed(const std::expected<Frame, McpWireError>& r) {
  // The negated check comes first because `error()` may be read only when there is no value.
  return !r && std::holds_alternative<McpWireError::MalformedFrame>(r.error().kind);
}

TEST(MethodTable, NamesRoundTripAndNotificationsAreTheEightPrefixed) {
  int notifications = 0;
  for (std::size_t i = 0; i < kMethodCount; ++i) {
    // The cast relies on the methods being numbered from 0 without gaps up to `kMethodCount`.
    const auto m = static_cast<McpMethod>(i);
    ASSERT_EQ(parse_method(method_name(m)), m);
    if (is_notification_method(m)) ++notifications;
  }
  EXPECT_EQ(notifications, 8);
  EXPECT_EQ(method_name(McpMethod::LoggingSetLevel), "logging/setLevel");
  // Fixes a position in the enum, so inserting a method before this one breaks the test even if
  // the names still round-trip.
  EXPECT_EQ(static_cast<int>(McpMethod::NotificationsProgress), 18);
  // Lookup is exact: neither case nor surrounding spaces are forgiven.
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
  // The output differs from the input text: members are sorted by key, and the absent params,
  // decoded as null, are written as an explicit null.
  EXPECT_EQ(encode_frame(*f), R"({"id":1,"jsonrpc":"2.0","method":"tools/list","params":null})");
}

TEST(DecodeFrame, Classification) {
  struct Case {
    const char* text;
    int alternative;  // 0 request, 1 response, 2 notification, -1 malformed
  };
  // A missing or null id makes a notification method a notification but any other method
  // malformed, while a notification method with a real id is a request. An integer id must be
  // written as one and fit a signed 64-bit value, so 1.0, 1e3 and 18446744073709551615 fail; an
  // empty string is a valid id. When result and error are both present the message is still a
  // response, though an error alone needs an integer code. Whitespace around the message is
  // accepted, but other trailing text is not.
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
      // This has to stop the test on failure, since the next line dereferences `f`.
      ASSERT_TRUE(f) << c.text;
      // The expected numbers are positions in the `Frame` variant, so reordering its alternatives
      // changes them.
      EXPECT_EQ(static_cast<int>(f->index()), c.alternative) << c.text;
    }
  }
}

TEST(DecodeFrame, UnknownMethodCarriesTheTextAsSent) {
  for (const char* name : {"Tools/list", "tools/list ", "resources/templates/list"}) {
    // The name is pasted in without escaping, so the names in this list must need none.
    const std::string text = std::string(R"({"jsonrpc":"2.0","id":1,"method":")") + name + "\"}";
    auto f = decode_frame(text);
    ASSERT_FALSE(f);
    // The error holds the method unchanged, including the trailing space of "tools/list ".
    ASSERT_EQ(f.error(), McpWireError::unknown_method(name));
  }
}

TEST(DecodeFrame, DepthLimitIs127Levels) {
  // The enclosing object is itself one level, so 126 arrays make 127 levels and pass, while 127
  // arrays make 128 and are refused.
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
  // Readable data decides the error, even against the code: -32000 with HandshakeRefused data
  // gives a refused handshake. Without it, or with an unknown kind such as "Nope", the code picks
  // the variant and the message fills one field: the peer for -32001, the reason for -32602. A
  // missing or non-string message counts as empty, and a code outside the table becomes an
  // internal error that quotes the number.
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
    // A peer's error is a successfully decoded frame; the failure sits inside `r.result`, not in
    // `f`.
    ASSERT_TRUE(f) << c.error;
    const auto& r = std::get<Response>(*f);
    ASSERT_FALSE(r.result) << c.error;
    EXPECT_EQ(r.result.error(), c.expected) << c.error;
  }
}

TEST(EncodeFrame, ErrorResponseWritesCodeMessageAndData) {
  Frame f = Response{std::int64_t{4}, std::unexpected(McpWireError::invalid_params("tools/call", "missing field `name`"))};
  // The message names only the method, so the reason reaches the peer through the data member.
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
  // The empty string id is included because it must come back as an id and not be taken for an
  // absent one.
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
  // One error per variant. They survive because decoding reads the data member: from code and
  // message alone, the supported range "2025-11-25" would be lost.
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

// The same value down to each number's kind (signed, unsigned, float).
bool same_value(const json& a, const json& b) {
  // Types are compared first because JSON equality treats numbers of different kinds as equal, so
  // 1 and 1.0 would otherwise pass.
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    // Equal sizes keep `jt` in range, as the loop tests only `it`.
    if (a.size() != b.size()) return false;
    // Walking both objects in step works because their members are kept sorted by key, so equal
    // objects list the same keys in the same positions.
    for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt)
      if (it.key() != jt.key() || !same_value(*it, *jt)) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_value(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

TEST(ParseMessageJson, GivesTheGeneralParsersValueOrRefusesAsItDoes) {
  // Inside one more object `deep` reaches 127 levels and `too_deep` 128, the two sides of the
  // limit.
  const std::string deep = std::string(126, '[') + std::string(126, ']');
  const std::string too_deep = std::string(127, '[') + std::string(127, ']');
  // The table holds only inputs; the general parser supplies the expected outcome. The long number
  // list is one text split over two literals, and it steps just past the 64-bit limits with
  // 18446744073709551616 and -9223372036854775809. The byte sequences cover valid UTF-8 of several
  // lengths as well as stray, truncated, overlong and surrogate forms.
  const std::string texts[] = {
      R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"write_file","arguments":{"path":"x.txt","content":"no"}}})",
      " \t\r\n{ \"a\" : [ 1 , -2 , 0 , -0 , true , false , null , \"\" , [ ] , { } ] }\n ",
      R"({"a":1,"a":"last","b":{"c":1},"b":[2]})",
      R"([0,9,-9,123456789012345678,-123456789012345678,1234567890123456789,-9223372036854775808,)"
      R"(18446744073709551615,18446744073709551616,-9223372036854775809,1.5,-0.0,1e2,1E-2,2.5e+3])",
      R"(["é","\u00e9","\ud83d\ude00","a\\b","\"","\/","\n\t\b\f\r","~ !#$%&'()*+,-./:;<=>?@[]^_`{|}"])",
      "{\"\xc3\xa9\":\"\xf0\x9f\x98\x80 \xe2\x80\x94 \x7f \xf4\x8f\xbf\xbf \xed\x9f\xbf \xee\x80\x80\"}",
      "\xef\xbb\xbf{\"bom\":1}",
      "7", "\"s\"", "true", "null", "[]", "{}", deep, "{\"a\":" + deep + "}", "[\"" + too_deep + "\"]",
      // Texts the general parser refuses: each must be refused here too.
      "", " ", "{", "}", "[1,]", "{\"a\":1,}", "{\"a\"}", "{\"a\" 1}", "{a:1}", "[01]", "[-]", "[1.]", "[.5]",
      "[1e]", "[+1]", "[tru]", "[nul]", "[True]", "{} x", "{}{}", "[\"\x01\"]", "[\"\\x\"]", "[\"\\ud800\"]",
      "[\"\xff\"]", "[\"\xc3\"]", "[\"\xed\xa0\x80\"]", "[\"\xc0\xaf\"]", "[\"\xf4\x90\x80\x80\"]", "[\"\xe2\x80\"]", "[\"a]", "{\"a\":1", "[1 2]", "\"\\u00\"", "nan", "[1]]", too_deep,
      "{\"a\":" + too_deep + "}", too_deep + "x", "[" + too_deep + ",x", std::string(1000000, '{')};
  for (const auto& text : texts) {
    // Keeps failure output short, as one of the texts is a million braces long.
    const std::string shown = text.substr(0, 120);
    auto fast = parse_message_json(text);
    auto general = vorn::parse_json(text);
    // Finds the deepest nesting independently of both parsers, and also works on broken texts.
    // `[{"a":"["}]` gives 2, since the bracket in the string is not counted.
    const int depth = [&] {
      int d = 0, most = 0;
      bool in_string = false;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
          // Skips the escaped character, so `\"` does not end the string.
          if (c == '\\') ++i;
          else if (c == '"') in_string = false;
        } else if (c == '"') {
          in_string = true;
        } else if (c == '[' || c == '{') {
          most = std::max(most, ++d);
        } else if (c == ']' || c == '}') {
          --d;
        }
      }
      return most;
    }();
    // Past the limit the message parser must refuse whatever the general parser does, so the two
    // are not compared there.
    if (depth > kMaxJsonDepth) {
      EXPECT_FALSE(fast) << shown;
      continue;
    }
    // Once both agree on having a value, testing `fast` alone is enough before dereferencing both.
    ASSERT_EQ(fast.has_value(), general.has_value()) << shown;
    if (fast) {
      EXPECT_TRUE(same_value(*fast, *general)) << shown;
      EXPECT_EQ(vorn::to_json_text(*fast), vorn::to_json_text(*general)) << shown;
    }
  }
}

TEST(EncodeFrame, ResultsAreWrittenAsTheirValueWouldBe) {
  // The results mix nested containers, each number kind, control characters and strings that are
  // not valid UTF-8, both as values and as a key, since those are where two writers could differ.
  const json results[] = {
      json::parse(R"({"content":[{"text":"denied: write_file — missing_capability:fs.write","type":"text"}],"isError":true})"),
      json(nullptr), json::array(), json("q\"\\\x01 \xff"), json(-3), json(2.5),
      json{{"b", {1, 2u, -3, 0.5, nullptr, true}}, {"a", json::object()}},
      json{{"k\"\x01\xc3\xa9", "\xf0\x9f\x98\x80 \xe2\x80\x94 \x7f"}, {"\xff", {"\xed\xa0\x80", "\xc3", "ok\n"}},
           {"e", json::array({json::array(), json::object(), 1e300, -0.0, std::uint64_t{18446744073709551615u}})}}};
  // Covers both ends of the signed 64-bit range and string ids that are empty, need escaping or
  // end in a truncated UTF-8 sequence.
  const RequestId ids[] = {std::int64_t{0}, std::int64_t{-1}, std::int64_t{INT64_MIN}, std::int64_t{INT64_MAX},
                           std::string(""), std::string("\"a\\b\"\n\x1f é"), std::string("\xc3")};
  for (const auto& id : ids) {
    for (const auto& result : results) {
      // Builds the same response as an ordinary JSON value, so the general writer gives the
      // expected bytes and `encode_frame` must match them exactly.
      json whole = json::object();
      whole["jsonrpc"] = "2.0";
      whole["id"] = std::holds_alternative<std::int64_t>(id) ? json(std::get<std::int64_t>(id))
                                                             : json(std::get<std::string>(id));
      whole["result"] = result;
      EXPECT_EQ(encode_frame(Response{id, result}), vorn::to_json_text(whole));
    }
  }
}

TEST(DecodeInbound, UnknownMethodsKeepWhatASessionNeeds) {
  // `decode_frame` fails on this same method; here the id and the method text are both kept, which
  // is what a reply to the request needs.
  auto r = decode_inbound(R"({"jsonrpc":"2.0","id":9,"method":"resources/templates/list"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<UnknownRequest>(*r), (UnknownRequest{std::int64_t{9}, "resources/templates/list"}));
  auto n = decode_inbound(R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})");
  ASSERT_TRUE(n);
  EXPECT_EQ(std::get<UnknownNotification>(*n).method, "notifications/roots/list_changed");
  // An unusable id does not turn this into a malformed frame: the unknown method is still what is
  // reported.
  auto bad_id = decode_inbound(R"({"jsonrpc":"2.0","id":1.5,"method":"x"})");
  ASSERT_FALSE(bad_id);
  EXPECT_EQ(bad_id.error(), McpWireError::unknown_method("x"));
  auto known = decode_inbound(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  ASSERT_TRUE(known);
  // Known methods come back as an ordinary `Frame` nested inside the inbound variant.
  EXPECT_TRUE(std::holds_alternative<Frame>(*known));
  EXPECT_FALSE(decode_inbound("{}"));
}

}  // namespace
}  // namespace mcp
