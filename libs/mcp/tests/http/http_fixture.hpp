// Test servers for the HTTP transports: a small handler, an authenticator
// that tells principals apart, and a server run on its own threads.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>

#include "mcp/http_sse.hpp"
#include "mcp/session_table.hpp"
#include "mcp/streamable_http.hpp"

namespace httptest {

using mcp::json;

// The initialize request of a test client.
inline constexpr const char* kInit =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";

// tools/list lists one tool; tools/call of "echo" answers with the caller's
// principal and session and pushes a log notification into that session.
class TestHandler final : public mcp::McpHandler {
 public:
  explicit TestHandler(std::shared_ptr<mcp::SessionTable> table = nullptr) : table_(std::move(table)) {}

  mcp::asio::awaitable<mcp::RequestOutcome> handle_request(mcp::McpMethod m, json p) override {
    co_return co_await handle_request_with_context(mcp::RequestContext::anonymous(), m, std::move(p));
  }

  mcp::asio::awaitable<mcp::RequestOutcome> handle_request_with_context(const mcp::RequestContext& ctx,
                                                                        mcp::McpMethod m, json p) override {
    if (m == mcp::McpMethod::ToolsList)
      co_return json{{"tools", json::array({{{"name", "echo"}, {"inputSchema", {{"type", "object"}}}}})}};
    if (m == mcp::McpMethod::ToolsCall) {
      calls.fetch_add(1);
      std::string text = "principal=" + ctx.principal + " session=" + ctx.session_id.value_or("-");
      if (table_ && ctx.session_id)
        mcp::push_to_session(*table_, *ctx.session_id, mcp::McpMethod::NotificationsMessage,
                             {{"level", "warning"}, {"logger", "test"}, {"data", {{"tool", p.value("name", "")}}}});
      co_return json{{"content", json::array({{{"type", "text"}, {"text", text}}})}};
    }
    co_return std::unexpected(mcp::McpWireError::unknown_method(std::string(mcp::method_name(m))));
  }

  std::atomic<int> calls{0};

 private:
  std::shared_ptr<mcp::SessionTable> table_;
};

// No token: anonymous. Token "refuse": refused. Any other token: that
// token is the principal.
class TestAuth final : public mcp::Authenticator {
 public:
  std::optional<mcp::CallerIdentity> authenticate(std::optional<std::string_view> bearer) const override {
    if (!bearer) return mcp::anonymous_identity();
    if (*bearer == "refuse") return std::nullopt;
    return mcp::CallerIdentity{std::string(*bearer), {}, {}};
  }
  std::string scheme() const override { return "Bearer"; }
  std::optional<std::string> resource_metadata() const override { return std::nullopt; }
};

inline mcp::ServerInfo test_info() {
  mcp::ServerInfo info;
  info.name = "test";
  info.version = "0.0.1";
  info.capabilities.tools = mcp::ToolsCapability{false};
  return info;
}

// A bound server served on a thread of its own until the object goes.
class RunningServer {
 public:
  explicit RunningServer(std::unique_ptr<mcp::HttpServer> s) : server_(std::move(s)) {
    thread_ = std::thread([this] { server_->run(); });
  }
  ~RunningServer() {
    server_->stop();
    thread_.join();
  }
  unsigned short port() const { return server_->local_endpoint().port(); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port()); }

 private:
  std::unique_ptr<mcp::HttpServer> server_;
  std::thread thread_;
};

inline boost::asio::ip::tcp::endpoint loopback0() {
  return {boost::asio::ip::make_address("127.0.0.1"), 0};
}

}  // namespace httptest
