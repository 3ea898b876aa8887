// The stdio transport: one MCP session over the process's standard input and
// output, one compact JSON-RPC message per line. Waiting for input never
// holds a runtime worker: the runtime's reactor reports when the input is
// ready and the line is read on the session's thread (an input that cannot be
// polled, a regular file, is read on a thread of the transport's own); a line
// already buffered is decoded at once, and answers are written on the
// session's thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "mcp/session.hpp"

namespace mcp {

// Longest input line accepted, line end excluded. A longer line ends the
// session with a transport error rather than growing the buffer unbounded.
inline constexpr std::size_t kMaxStdioLine = 4 * 1024 * 1024;

class StdioTransport final : public McpTransport {
 public:
  // Over the given descriptors (not owned, not closed). `new_stdio_transport`
  // uses 0 and 1.
  StdioTransport(int in_fd, int out_fd, std::size_t max_line = kMaxStdioLine);
  ~StdioTransport() override;
  StdioTransport(const StdioTransport&) = delete;
  StdioTransport& operator=(const StdioTransport&) = delete;

  asio::awaitable<RecvOutcome> recv() override;
  asio::awaitable<SendOutcome> send(Frame frame) override;
  std::optional<CallerIdentity> caller() const override;

  // The blocking halves, used by recv and send on the reader thread.
  RecvOutcome read_frame();
  SendOutcome write_frame(const Frame& frame);

 private:
  // The frame of the next line once one is buffered (reading when none is);
  // none for a blank line, which is skipped.
  std::optional<RecvOutcome> decode_ready_line();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The transport over standard input and output.
std::unique_ptr<StdioTransport> new_stdio_transport();

}  // namespace mcp
