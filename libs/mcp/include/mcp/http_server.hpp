// A bound HTTP listener serving one of the two HTTP transports, with the
// threads that run it: I/O threads for the connections and a blocking pool
// on which handler operations run, so a slow tool call never holds up the
// network loop (a request goes to McpHandler::handle_request_with_pool,
// which by default runs wholly on the pool).
//
// `serve_sse` and `serve_streamable_http` bind and run one of these until
// it fails; tests bind port 0, read the port and stop it when done.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "mcp/wire_error.hpp"

namespace mcp {

struct HttpServerOptions {
  std::size_t io_threads = 0;        // 0: one per core, at least 2
  std::size_t blocking_threads = 0;  // 0: two per core, at least 16
  // Open connections at most (0: 1,024), never more than the descriptor
  // limit leaves room for, 64 kept back. At the cap the connection idle
  // longest is closed to make room; with none idle, newcomers wait in the
  // kernel's backlog. A connection idle for 30 s is closed.
  std::size_t max_connections = 0;
};

class HttpServer {
 public:
  struct Impl;
  explicit HttpServer(std::unique_ptr<Impl> impl);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  boost::asio::ip::tcp::endpoint local_endpoint() const;
  // Serves until `stop` is called; returns the transport error
  // "accept: {}". A failed accept (even for want of descriptors) does not
  // end it.
  McpWireError run();
  // The connection cap in force (see HttpServerOptions::max_connections).
  std::size_t max_connections() const;
  // Stops accepting and ends every connection; safe from any thread.
  void stop();

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mcp
