// A bound HTTP listener serving one of the two HTTP transports, with the
// threads that run it: I/O threads for the connections and a blocking pool
// on which every handler operation runs, so a slow tool call never holds
// up the network loop.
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
  std::size_t blocking_threads = 0;  // 0: one per core, at least 4
};

class HttpServer {
 public:
  struct Impl;
  explicit HttpServer(std::unique_ptr<Impl> impl);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  boost::asio::ip::tcp::endpoint local_endpoint() const;
  // Serves until accepting fails or `stop` is called; returns the
  // transport error "accept: {}".
  McpWireError run();
  // Stops accepting and ends every connection; safe from any thread.
  void stop();

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mcp
