// The stdio transport: one MCP session over the process's standard input and
// output, one compact JSON-RPC message per line. The session is the only
// work of its runtime, so lines are read and answers written on the
// session's own thread, which waits in the kernel for the next line (no
// reactor pass and no thread hand-off per line); a line already buffered is
// decoded at once.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "mcp/session.hpp"

namespace mcp {

// Longest input line accepted, line end excluded: room for a run_code
// source of the engine's longest string (16 MiB) however its JSON escapes
// grow it. A longer line is dropped rather than held, answered with a
// JSON-RPC error whose id is null, and the session goes on.
inline constexpr std::size_t kMaxStdioLine = 6 * 16 * 1024 * 1024;

class StdioTransport final : public McpTransport {
 public:
  // Over the given descriptors (not owned, not closed). `new_stdio_transport`
  // uses 0 and 1. Once `stop_fd` (if given) is readable, a receive that
  // would wait for input answers end of input instead.
  StdioTransport(int in_fd, int out_fd, std::size_t max_line = kMaxStdioLine, int stop_fd = -1);
  ~StdioTransport() override;
  StdioTransport(const StdioTransport&) = delete;
  StdioTransport& operator=(const StdioTransport&) = delete;

  asio::awaitable<RecvOutcome> recv() override;
  asio::awaitable<SendOutcome> send(Frame frame) override;
  std::optional<CallerIdentity> caller() const override;

  // The blocking halves of recv (without the stop) and send.
  RecvOutcome read_frame();
  SendOutcome write_frame(const Frame& frame);

 private:
  // The frame of the next line once one is buffered (reading when none is);
  // none for a blank line, which is skipped.
  std::optional<RecvOutcome> decode_ready_line();
  // Writes one line of text (the line feed is added).
  SendOutcome write_text(std::string text);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The transport over standard input and output, stopped by `stop_fd`.
std::unique_ptr<StdioTransport> new_stdio_transport(int stop_fd = -1);

}  // namespace mcp
