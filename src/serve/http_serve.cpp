// The HTTP serve path: address, mode, refusals, gateway, banner, listener.
#include "serve/http_serve.hpp"

#include <arpa/inet.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "common/env.hpp"
#include "common/text.hpp"
#include "gateway/policy_env.hpp"
#include "mcp/auth.hpp"
#include "mcp/http_server.hpp"
#include "mcp/http_sse.hpp"
#include "mcp/streamable_http.hpp"

namespace vorn::serve {

namespace {

namespace ip = boost::asio::ip;
constexpr const char* kBadAddress = "invalid socket address syntax";

// Accepts digits only, so a sign, a space or an empty string is refused. The digit cap keeps `v`
// from overflowing before the range check: a five-digit port peaks at 99999, so "70000" is read
// whole and then refused against 65535.
std::optional<unsigned> decimal(std::string_view s, unsigned max, std::size_t max_digits) {
  if (s.empty() || s.size() > max_digits) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > max) return std::nullopt;
  return v;
}

// Takes one part per pass: the first three end at the next dot, the last is all that is left.
// "1.2.3" fails on the third pass for want of a dot; "1.2.3.4.5" leaves "4.5" as the last part,
// which `decimal` refuses.
std::optional<ip::address_v4> dotted_quad(std::string_view s) {
  ip::address_v4::bytes_type bytes{};
  for (int i = 0; i < 4; ++i) {
    auto dot = i < 3 ? s.find('.') : s.size();
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view part = s.substr(0, dot);
    if (part.size() > 1 && part.front() == '0') return std::nullopt;  // no octal look-alikes
    auto v = decimal(part, 255, 3);
    if (!v) return std::nullopt;
    bytes[i] = static_cast<unsigned char>(*v);
    // On the last pass `dot` is the end of the text, and `substr(dot + 1)` would throw.
    s = i < 3 ? s.substr(dot + 1) : std::string_view{};
  }
  return ip::address_v4(bytes);
}

CmdError transport_failure(mcp::McpWireError e) {
  return CmdError{mcp::McpError::transport(std::move(e)).diagnostic()};
}

void warn_if_exposed(const ip::tcp::endpoint& ep) {
  if (ep.address().is_loopback()) return;
  fmt::print(stderr,
             "vorn: warning: {} is not a loopback address; HTTP requests are not authenticated, so anyone "
             "who can reach it can call the gateway's tools on this workspace\n",
             ep.address().is_v6() ? fmt::format("[{}]", ep.address().to_string()) : ep.address().to_string());
}

// The brackets keep the port's colon apart from the address's own, in the form
// `parse_socket_address` reads back: [::1]:8080.
std::string endpoint_text(const ip::tcp::endpoint& ep) {
  if (ep.address().is_v6()) return fmt::format("[{}]:{}", ep.address().to_string(), ep.port());
  return fmt::format("{}:{}", ep.address().to_string(), ep.port());
}

// Serves until the listener fails or a stop signal arrives. Stopped, the
// server is dropped first (the calls under way end and are recorded), then
// the store is closed and the process ends by the signal.
CmdOutcome run_until_stopped(std::expected<std::unique_ptr<mcp::HttpServer>, mcp::McpWireError> bound,
                             const std::function<void()>& close_store, StopSignal& stop) {
  if (!bound) return std::unexpected(transport_failure(std::move(bound.error())));
  std::unique_ptr<mcp::HttpServer> server = std::move(*bound);
  mcp::HttpServer* raw = server.get();
  // Runs on the watcher's thread, or right here if a signal has already come. The raw pointer is
  // good until the callback is cleared below.
  stop.on_stop([raw] { raw->stop(); });
  mcp::McpWireError failure = server->run();
  // Waits for a callback under way, since the watcher calls it under the same lock; after this the
  // server can be destroyed.
  stop.on_stop(nullptr);
  if (stop.received()) {
    server.reset();
    if (close_store) close_store();
    // Does not return, so the failure below is reported only when no signal came.
    stop.end_process();
  }
  return std::unexpected(transport_failure(std::move(failure)));
}

}  // namespace

// Splits at the last colon, so "[::1]:8080" gives host "[::1]" and port 8080. Without brackets,
// "::1:80" leaves "::1", which is no dotted quad and is refused.
std::expected<ip::tcp::endpoint, std::string> parse_socket_address(std::string_view text) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected(kBadAddress);
  auto port = decimal(text.substr(colon + 1), 65535, 5);
  if (!port) return std::unexpected(kBadAddress);
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    std::string inner(host.substr(1, host.size() - 2));
    in6_addr a6{};
    if (::inet_pton(AF_INET6, inner.c_str(), &a6) != 1) return std::unexpected(kBadAddress);
    ip::address_v6::bytes_type b{};
    // Both sides hold 16 bytes in network order, so no swapping is needed.
    std::memcpy(b.data(), &a6, b.size());
    return ip::tcp::endpoint(ip::address_v6(b), static_cast<unsigned short>(*port));
  }
  auto v4 = dotted_quad(host);
  if (!v4) return std::unexpected(kBadAddress);
  return ip::tcp::endpoint(*v4, static_cast<unsigned short>(*port));
}

// Address, authentication and mode are checked before `build` runs, so a bad value there is
// refused without a gateway being made.
CmdOutcome serve_http_with(mcp::ServerInfo info, std::string_view addr, std::string_view raw,
                           const HandlerFactory& build, StopSignal& stop) {
  auto ep = parse_socket_address(addr);
  if (!ep)
    return std::unexpected(
        text_error(fmt::format("VORN_HTTP_ADDR '{}' is not a valid socket address: {}", raw, ep.error())));

  // Authentication is not built in; a setting that asks for it is refused.
  gateway::refuse_auth_without_feature();
  auto auth = std::make_shared<mcp::PassThroughAuthenticator>();

  // Unset or blank keeps "sse". Trimming and lowering let " HTTP " select Streamable HTTP.
  std::string mode = "sse";
  if (auto m = env::get("VORN_HTTP_MODE")) {
    std::string t = text::ascii_lower(text::trim(*m));
    if (!t.empty()) mode = std::move(t);
  }
  const bool sse = mode == "sse";
  const bool streamable = mode == "streamable" || mode == "streamable-http" || mode == "http";
  if (!sse && !streamable)
    return std::unexpected(
        text_error(fmt::format("VORN_HTTP_MODE '{}' is unknown (use 'streamable' or 'sse')", mode)));

  // A client that goes away must cost a write error, not the process.
  std::signal(SIGPIPE, SIG_IGN);

  if (sse) {
    if (env::get("VORN_TLS_CERT") || env::get("VORN_TLS_KEY"))
      return std::unexpected(
          text_error("VORN_TLS_* is set, but TLS serve is supported only with VORN_HTTP_MODE=streamable"));
    auto served = build(nullptr);
    if (!served) return std::unexpected(std::move(served.error()));
    warn_if_exposed(*ep);
    fmt::print(stderr, "vorn: serving MCP over HTTP+SSE on {}\n", endpoint_text(*ep));
    std::fflush(stderr);
    // `gateway_handler`'s closer holds its own reference to the gateway, so it still works once
    // the server and its handler are gone.
    auto close_store = std::move(served->close_store);
    return run_until_stopped(mcp::bind_sse(*ep, std::move(served->handler), std::move(info), auth),
                             close_store, stop);
  }

  auto table = mcp::new_session_table();
  // Passes a copy: the handler and the listener bound below must share one table for log
  // notifications to reach the open sessions.
  auto served = build(table);
  if (!served) return std::unexpected(std::move(served.error()));
  gateway::refuse_tls_without_feature();
  warn_if_exposed(*ep);
  fmt::print(stderr, "vorn: serving MCP over Streamable HTTP on {} (/mcp)\n", endpoint_text(*ep));
  std::fflush(stderr);
  auto close_store = std::move(served->close_store);
  return run_until_stopped(
      mcp::bind_streamable_http(*ep, std::move(served->handler), std::move(info), std::move(table), auth),
      close_store, stop);
}

}  // namespace vorn::serve
