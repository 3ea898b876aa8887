/*
 * Plays scripted client lines against run_session and compares the exact text sent back and how
 * the session ended. The lines are decoded before the session starts; ScriptTransport then hands
 * them over one by one and writes each sent frame into a vector that the test owns. The end of the
 * script looks like a peer that closed, so a good run ends without an error. What the handler
 * recorded shows which messages reached it and which the session dealt with alone.
 */
#include "mcp/session.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "fixture.hpp"

namespace mcp {
namespace {

using test::EchoHandler;

// A transport that replays scripted input and records what is sent.
class ScriptTransport final : public McpTransport {
 public:
  // The session takes ownership of the transport, so output goes to a vector outside it, which
  // must outlive the session. fail_send_at counts frames already sent; the default -1 never
  // matches, so no send fails.
  ScriptTransport(std::deque<RecvOutcome> script, std::vector<std::string>* sent,
                  std::optional<CallerIdentity> who = std::nullopt, int fail_send_at = -1)
      : script_(std::move(script)), sent_(sent), who_(std::move(who)), fail_send_at_(fail_send_at) {}

  asio::awaitable<RecvOutcome> recv() override {
    // An empty optional inside a successful result means an orderly end of input, as opposed to an
    // unexpected value, which is a read error.
    if (script_.empty()) co_return std::optional<Inbound>{};
    auto next = std::move(script_.front());
    script_.pop_front();
    co_return next;
  }
  asio::awaitable<SendOutcome> send(Frame f) override {
    // With 1, the first frame goes out and the second fails. A failed frame isn't recorded, so the
    // count stays at 1 and a further send would fail as well.
    if (static_cast<int>(sent_->size()) == fail_send_at_)
      co_return std::unexpected(McpWireError::transport("write_all: Broken pipe"));
    sent_->push_back(encode_frame(f));
    co_return SendOutcome{};
  }
  std::optional<CallerIdentity> caller() const override { return who_; }

 private:
  std::deque<RecvOutcome> script_;
  std::vector<std::string>* sent_;
  std::optional<CallerIdentity> who_;
  int fail_send_at_;
};

// A line that can't be decoded becomes a scripted read error instead of failing the test here. The
// session meets it at its place in the order, as with "not json" after a finished handshake.
RecvOutcome line(const std::string& text) {
  auto in = decode_inbound(text);
  if (!in) return std::unexpected(McpError::transport(in.error()));
  return std::optional<Inbound>(std::move(*in));
}

using test::kInit;
using test::kInitAnswer;
using test::kInitialized;

struct Run {
  std::expected<void, McpError> result;
  std::vector<std::string> sent;
};

Run run(std::vector<std::string> lines, std::shared_ptr<EchoHandler> handler = nullptr,
        std::optional<CallerIdentity> who = std::nullopt, int fail_send_at = -1) {
  // Tests that don't look at the handler's records can pass none and get a fresh one.
  if (!handler) handler = std::make_shared<EchoHandler>();
  std::deque<RecvOutcome> script;
  for (auto& l : lines) script.push_back(line(l));
  Run r;
  // The transport writes through a pointer into r.sent, which works because the session has run to
  // its end before r is returned.
  r.result = test::run_to_end(run_session(
      handler, test::test_server_info(),
      std::make_unique<ScriptTransport>(std::move(script), &r.sent, std::move(who), fail_send_at)));
  return r;
}

TEST(Session, HandshakeThenRequests) {
  auto handler = std::make_shared<EchoHandler>();
  auto r = run({kInit, kInitialized, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
                R"({"jsonrpc":"2.0","id":"c","method":"tools/call","params":{"name":"echo","arguments":{"a":1}}})",
                R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{}})"},
               handler);
  ASSERT_TRUE(r.result) << r.result.error().display();
  // Five lines give four answers, as the initialized notification gets none.
  ASSERT_EQ(r.sent.size(), 4u);
  EXPECT_EQ(r.sent[0], kInitAnswer);
  EXPECT_EQ(r.sent[1],
            R"({"id":1,"jsonrpc":"2.0","result":{"tools":[{"description":"Echo","inputSchema":{"type":"object"},"name":"echo"}]}})");
  // The string id "c" comes back as a string, while the other answers keep their numeric ids.
  EXPECT_EQ(r.sent[2], R"({"id":"c","jsonrpc":"2.0","result":{"content":[{"text":"echo:{\"a\":1}","type":"text"}]}})");
  // Bad params spoil one request, not the session: the error is sent under id 3 and the run still
  // ends well.
  EXPECT_EQ(r.sent[3],
            R"({"error":{"code":-32602,"data":{"kind":"InvalidParams","method":"tools/call","reason":"missing field `name`"},"message":"invalid params for method \"tools/call\""},"id":3,"jsonrpc":"2.0"})");
  // The three requests after the handshake reached the handler, including the one with bad params.
  // The initialize request left no context.
  ASSERT_EQ(handler->contexts.size(), 3u);
  EXPECT_EQ(handler->contexts[0], RequestContext::anonymous());
  // The session uses up notifications/initialized itself and doesn't pass it on.
  EXPECT_TRUE(handler->notifications.empty());
}

TEST(Session, PingUnknownMethodsAndStrayMessagesKeepTheSessionGoing) {
  auto handler = std::make_shared<EchoHandler>();
  auto r = run({kInit, kInitialized, R"({"jsonrpc":"2.0","id":1,"method":"ping"})",
                R"({"jsonrpc":"2.0","id":2,"method":"resources/templates/list"})",
                R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})",
                R"({"jsonrpc":"2.0","id":99,"result":{}})", kInitialized,
                R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
                R"({"jsonrpc":"2.0","id":3,"method":"prompts/list"})", kInit,
                R"({"jsonrpc":"2.0","id":4,"method":"tools/list"})"},
               handler);
  ASSERT_TRUE(r.result);
  // Of the eleven lines, the six requests are answered. The four notifications and the response to
  // a request the server never sent are passed over in silence.
  ASSERT_EQ(r.sent.size(), 6u);
  EXPECT_EQ(r.sent[1], R"({"id":1,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(r.sent[2],
            R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"resources/templates/list"},"message":"unknown method: \"resources/templates/list\""},"id":2,"jsonrpc":"2.0"})");
  EXPECT_EQ(r.sent[3],
            R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"prompts/list"},"message":"unknown method: \"prompts/list\""},"id":3,"jsonrpc":"2.0"})");
  // A second initialize is refused under its own id, and the tools/list after it still works.
  EXPECT_EQ(r.sent[4],
            R"({"error":{"code":-32002,"data":{"kind":"HandshakeRefused","reason":"initialize already completed"},"message":"handshake refused"},"id":0,"jsonrpc":"2.0"})");
  EXPECT_TRUE(r.sent[5].starts_with(R"({"id":4,"jsonrpc":"2.0","result":{"tools":)"));
  // The repeated initialized and the roots notification don't reach the handler. The cancellation
  // does, and the error the handler returns for it is neither sent nor ends the session.
  EXPECT_EQ(handler->notifications, std::vector<McpMethod>{McpMethod::NotificationsCancelled});
}

TEST(Session, OtherProtocolVersionIsAnsweredWithOurs) {
  auto r = run({R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})",
                kInitialized});
  ASSERT_TRUE(r.result);
  ASSERT_EQ(r.sent.size(), 1u);
  // The client asked for 2024-11-05 and gets the usual answer naming 2025-11-25, not an error.
  // It's then up to the client to go on, as it does here, or to leave.
  EXPECT_EQ(r.sent[0], kInitAnswer);
}

TEST(Session, HandshakeFailures) {
  const std::string req = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
  // answers is the number of frames sent before the session ended, which tells a refused request
  // from one that ended the session unanswered.
  struct Case {
    std::vector<std::string> lines;
    std::size_t answers;
    McpError error;
  };
  // Before initialize, a request is refused and the wait goes on, so {req} gives one answer and
  // then "peer closed". After initialize, the same request ends the session: {kInit, req} still
  // has one answer, the one to initialize. Anything that is no request ends the wait for
  // initialize at once. Unusable initialize params end the session as a transport error with no
  // answer.
  const Case cases[] = {
      {{}, 0, McpError::protocol("peer closed before initialize")},
      {{kInitialized}, 0, McpError::protocol("first frame must be a request")},
      {{R"({"jsonrpc":"2.0","id":1,"result":{}})"}, 0, McpError::protocol("first frame must be a request")},
      {{R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})"}, 0,
       McpError::protocol("first frame must be a request")},
      {{req}, 1, McpError::protocol("peer closed before initialize")},
      {{R"({"jsonrpc":"2.0","id":1,"method":"x/y"})"}, 1, McpError::protocol("peer closed before initialize")},
      {{req, kInitialized}, 1, McpError::protocol("first frame must be a request")},
      {{R"({"jsonrpc":"2.0","id":0,"method":"initialize"})"}, 0,
       McpError::transport(McpWireError::invalid_params("initialize", "invalid type: null, expected struct InitializeParams"))},
      {{R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"v","clientInfo":{"name":"t","version":"1"}}})"}, 0,
       McpError::transport(McpWireError::invalid_params("initialize", "missing field `capabilities`"))},
      {{kInit}, 1, McpError::protocol("peer closed before notifications/initialized")},
      {{kInit, R"({"jsonrpc":"2.0","id":5,"result":{}})"}, 1,
       McpError::protocol("expected notifications/initialized, got response")},
      {{kInit, req}, 1, McpError::protocol("expected notifications/initialized, got request tools/list")},
      {{kInit, R"({"jsonrpc":"2.0","id":1,"method":"x/y"})"}, 1,
       McpError::protocol("expected notifications/initialized, got request x/y")},
      {{kInit, R"({"jsonrpc":"2.0","method":"notifications/progress"})"}, 1,
       McpError::protocol("expected notifications/initialized, got notifications/progress")},
      {{kInit, R"({"jsonrpc":"2.0","method":"notifications/x"})"}, 1,
       McpError::protocol("expected notifications/initialized, got notifications/x")},
      {{kInit, kInitialized, "not json"}, 1, McpError::transport(McpWireError::malformed_frame())},
      {{"{}"}, 0, McpError::transport(McpWireError::malformed_frame())},
  };
  for (const auto& c : cases) {
    auto r = run(c.lines);
    // Adds the expected error to a failure message, so the failing row can be found in the table.
    SCOPED_TRACE(c.error.display());
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error(), c.error) << r.result.error().display();
    EXPECT_EQ(r.sent.size(), c.answers);
  }
}

TEST(Session, RequestsBeforeInitializeAreRefusedAndTheHandshakeStillRuns) {
  // A client that probes first (server/discover is not an MCP method), or
  // asks for tools before it initializes, gets an error for each request
  // and may then initialize.
  auto handler = std::make_shared<EchoHandler>();
  auto r = run({R"({"jsonrpc":"2.0","id":"d","method":"server/discover","params":{}})",
                R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})", kInit, kInitialized,
                R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"},
               handler);
  ASSERT_TRUE(r.result) << r.result.error().display();
  ASSERT_EQ(r.sent.size(), 4u);
  // An unknown method is reported as unknown even before the handshake, with its string id kept.
  // The known tools/list below gets a different code, which tells the client that it came too
  // early.
  EXPECT_EQ(r.sent[0],
            R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"server/discover"},"message":"unknown method: \"server/discover\""},"id":"d","jsonrpc":"2.0"})");
  EXPECT_EQ(r.sent[1],
            R"({"error":{"code":-32002,"data":{"kind":"HandshakeRefused","reason":"session not initialized"},"message":"handshake refused"},"id":7,"jsonrpc":"2.0"})");
  EXPECT_EQ(r.sent[2], kInitAnswer);
  EXPECT_TRUE(r.sent[3].starts_with(R"({"id":1,"jsonrpc":"2.0","result":{"tools":)"));
  // The refused requests never reached the handler.
  EXPECT_EQ(handler->contexts.size(), 1u);

  // The wait is bounded: past kMaxRequestsBeforeInitialize refusals the
  // session ends without answering the next one.
  std::vector<std::string> probes(kMaxRequestsBeforeInitialize + 1, R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  // This initialize comes too late and doesn't rescue the session: the error below names ping, and
  // no further answer is sent.
  probes.push_back(kInit);
  auto flood = run(probes);
  ASSERT_FALSE(flood.result);
  EXPECT_EQ(flood.result.error(), McpError::protocol("first frame must be initialize, got ping"));
  EXPECT_EQ(flood.sent.size(), kMaxRequestsBeforeInitialize);
}

TEST(Session, SetLevelIsAnsweredByTheSession) {
  auto handler = std::make_shared<EchoHandler>();
  auto r = run({kInit, kInitialized, R"({"jsonrpc":"2.0","id":1,"method":"logging/setLevel","params":{"level":"error"}})",
                R"({"jsonrpc":"2.0","id":2,"method":"logging/setLevel","params":{"level":"loud"}})",
                R"({"jsonrpc":"2.0","id":3,"method":"logging/setLevel"})"},
               handler);
  ASSERT_TRUE(r.result);
  // The handshake answer plus one for each setLevel request; the two bad ones don't end the
  // session.
  ASSERT_EQ(r.sent.size(), 4u);
  EXPECT_EQ(r.sent[1], R"({"id":1,"jsonrpc":"2.0","result":{}})");
  // The reason lists the accepted levels, in the same wording that set_level_params_from_value
  // gives.
  EXPECT_EQ(r.sent[2],
            R"({"error":{"code":-32602,"data":{"kind":"InvalidParams","method":"logging/setLevel","reason":"unknown level `loud`, expected one of debug, info, notice, warning, error, critical, alert, emergency"},"message":"invalid params for method \"logging/setLevel\""},"id":2,"jsonrpc":"2.0"})");
  // The request has no params at all. The check covers just the error code, as the reason's text
  // is tested with the params parser.
  EXPECT_TRUE(r.sent[3].starts_with(R"({"error":{"code":-32602,)")) << r.sent[3];
  // An empty list means that none of the three requests, good or bad, was passed to the handler.
  EXPECT_TRUE(handler->contexts.empty());
}

// A handler whose initialize refuses.
class RefusingHandler final : public McpHandler {
 public:
  // The error takes the client's version from the params. kInit names the supported version, so
  // the refusal in this test comes from the handler alone and not from a version check in the
  // session.
  asio::awaitable<InitializeOutcome> initialize(const InitializeParams& p, const ServerInfo&) override {
    co_return std::unexpected(McpWireError::unsupported_version(p.protocol_version, supported_versions_text()));
  }
  asio::awaitable<RequestOutcome> handle_request(McpMethod, json) override { co_return json::object(); }
  asio::awaitable<RequestOutcome> handle_request_with_context(const RequestContext&, McpMethod, json) override {
    co_return json::object();
  }
};

TEST(Session, RefusedInitializeIsAnsweredThenEnds) {
  std::vector<std::string> sent;
  std::deque<RecvOutcome> script;
  script.push_back(line(kInit));
  // Calls run_session directly because the run helper accepts just an EchoHandler.
  auto result = test::run_to_end(run_session(std::make_shared<RefusingHandler>(), test::test_server_info(),
                                             std::make_unique<ScriptTransport>(std::move(script), &sent)));
  ASSERT_FALSE(result);
  // The two sides learn different things: the caller of run_session gets this general protocol
  // error, while the detailed reason goes to the client in the frame below.
  EXPECT_EQ(result.error(), McpError::protocol("initialize handshake refused"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0],
            R"({"error":{"code":-32001,"data":{"kind":"UnsupportedVersion","peer":"2025-11-25","supported_range":"2025-11-25"},"message":"unsupported protocol version: \"2025-11-25\""},"id":0,"jsonrpc":"2.0"})");
}

TEST(Session, CallerIdentityBecomesTheContextAndSendFailuresEnd) {
  auto handler = std::make_shared<EchoHandler>();
  // An identity given by the transport replaces the anonymous context. Its principal and the two
  // collections must reach the handler unchanged, and the context's last field stays empty.
  CallerIdentity who{"alice", {"dev"}, {{"team", "core"}}};
  auto r = run({kInit, kInitialized, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"}, handler, who);
  ASSERT_TRUE(r.result);
  ASSERT_EQ(handler->contexts.size(), 1u);
  EXPECT_EQ(handler->contexts[0], (RequestContext{"alice", {"dev"}, {{"team", "core"}}, std::nullopt}));

  // Lets the handshake answer through and breaks the tools/list answer, so the failure falls in
  // the request phase.
  auto failed = run({kInit, kInitialized, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"}, nullptr,
                    std::nullopt, 1);
  ASSERT_FALSE(failed.result);
  EXPECT_EQ(failed.result.error(), McpError::transport(McpWireError::transport("write_all: Broken pipe")));
  // Breaks the first send, the answer to initialize. A failure during the handshake must come out
  // as the same transport error as one after it.
  auto failed_init = run({kInit}, nullptr, std::nullopt, 0);
  ASSERT_FALSE(failed_init.result);
  EXPECT_EQ(failed_init.result.error(), McpError::transport(McpWireError::transport("write_all: Broken pipe")));
}

TEST(Session, DefaultsAndVersionHelpers) {
  EXPECT_TRUE(is_supported_version("2025-11-25"));
  // The version is compared exactly, so a trailing space or newline makes it unsupported, as does
  // an earlier protocol version.
  for (const char* v : {"2025-11-25 ", "2025-06-18", "", "2025-11-25\n"}) EXPECT_FALSE(is_supported_version(v));
  EXPECT_EQ(supported_versions_text(), "2025-11-25");
  InitializeParams p{"2025-11-25", {}, {"c", "1"}};
  auto info = test::test_server_info();
  // Absent instructions must stay absent in the result, not turn into an empty string.
  info.instructions.reset();
  auto r = default_initialize(p, info);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->instructions);
  EXPECT_EQ(r->server_info, (ImplementationInfo{"vorn", "0.1.0"}));
  // A handler that doesn't care about notifications can rely on this default, which reports
  // success.
  EXPECT_TRUE(default_handle_notification(McpMethod::NotificationsProgress, json::object()));
  // A failure given as plain text is wrapped as invalid params for "initialize", so it has the
  // form of a wire error that can be sent to the client.
  auto bad = initialize_failure_error(std::unexpected(std::string("boom")));
  EXPECT_EQ(bad.error(), McpWireError::invalid_params("initialize", "boom"));
}

}  // namespace
}  // namespace mcp
