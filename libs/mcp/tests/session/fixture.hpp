// A test handler and helpers to run a session to its end.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <mutex>
#include <string>
#include <vector>

#include "mcp/session.hpp"

namespace mcp::test {

// The client's handshake, and the answer of a server named "vorn" 0.1.0
// whose instructions are "be careful".
inline const std::string kInit =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
inline const std::string kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
// Compared as exact text, so the keys stand in the sorted order in which nlohmann::json writes
// them. The values must match test_server_info() below; change both together.
inline const std::string kInitAnswer =
    R"({"id":0,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"be careful","protocolVersion":"2025-11-25","serverInfo":{"name":"vorn","version":"0.1.0"}}})";

// Lists one tool, echoes tools/call, refuses everything else; records the
// notifications and the contexts it was handed.
class EchoHandler final : public McpHandler {
 public:
  asio::awaitable<RequestOutcome> handle_request(McpMethod method, json params) override {
    // Forwards with an anonymous context, so a call through either entry point is recorded and
    // answered in the same way.
    co_return co_await handle_request_with_context(RequestContext::anonymous(), method, std::move(params));
  }
  asio::awaitable<RequestOutcome> handle_request_with_context(const RequestContext& ctx, McpMethod method,
                                                              json params) override {
    {
      // The context is recorded before the method is looked at, so refused requests count too. The
      // inner block frees the lock before an answer is built.
      std::lock_guard lock(mu);
      contexts.push_back(ctx);
    }
    if (method == McpMethod::ToolsList) {
      ListToolsResult r{{ToolDef{"echo", std::string("Echo"), json{{"type", "object"}}}}, std::nullopt};
      co_return *serialize_list_tools_result(r);
    }
    if (method == McpMethod::ToolsCall) {
      auto p = call_tool_params_from_value(std::move(params));
      // The parser's reason goes into the error, so tests can compare it word for word, such as a
      // missing `name`.
      if (!p) co_return std::unexpected(McpWireError::invalid_params("tools/call", p.error()));
      // The answer joins name and arguments: "echo" with {"a":1} gives the text echo:{"a":1}.
      co_return to_value(CallToolResult::text(p->name + ":" + p->arguments.dump()));
    }
    co_return std::unexpected(McpWireError::unknown_method(std::string(method_name(method))));
  }
  asio::awaitable<NotificationOutcome> handle_notification(McpMethod method, json) override {
    std::lock_guard lock(mu);
    notifications.push_back(method);
    // Fails after recording, so a session that treated a notification's error as fatal, or
    // answered it, would break the tests.
    co_return std::unexpected(McpWireError::internal_error("ignored anyway"));
  }

  // Guards both vectors while the handler runs; tests read them directly once the session has
  // ended.
  std::mutex mu;
  std::vector<McpMethod> notifications;
  std::vector<RequestContext> contexts;
};

inline ServerInfo test_server_info() {
  ServerInfo info;
  info.capabilities.tools = ToolsCapability{false};
  info.name = "vorn";
  info.version = "0.1.0";
  info.instructions = "be careful";
  return info;
}

template <class T>
T run_to_end(asio::awaitable<T> task) {
  // Each task gets its own context, and run() returns when the task has no work left. get() then
  // hands over the result or rethrows an exception that left the task.
  asio::io_context io;
  auto fut = asio::co_spawn(io, std::move(task), asio::use_future);
  io.run();
  return fut.get();
}

}  // namespace mcp::test
