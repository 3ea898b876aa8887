#include "mcp/stdio.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "common/text.hpp"

namespace mcp {

namespace {

std::string os_text(int err) { return std::error_code(err, std::system_category()).message(); }

McpError read_error(std::string what) {
  return McpError::transport(McpWireError::transport(fmt::format("read_line: {}", what)));
}

}  // namespace

struct StdioTransport::Impl {
  int in_fd;
  int out_fd;
  std::size_t max_line;
  std::array<char, 8192> buf{};
  std::size_t pos = 0;  // next unread byte of buf
  std::size_t len = 0;  // bytes held in buf
  std::string line;
  bool eof = false;     // the reader has returned end of input
  bool closed = false;  // end of input has been answered
  // Reads and writes block; they run here, never on a runtime worker.
  asio::thread_pool pool{1};

  // True when the next read_frame needs no read from the descriptor.
  bool line_ready() const {
    return closed || eof || std::memchr(buf.data() + pos, '\n', len - pos) != nullptr;
  }

  // Fills `line` with the next line (line feed included when there is one).
  // False at end of input with nothing read.
  std::expected<bool, McpError> next_line() {
    line.clear();
    for (;;) {
      if (pos == len) {
        if (eof) return !line.empty();
        ssize_t n;
        do n = ::read(in_fd, buf.data(), buf.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) return std::unexpected(read_error(os_text(errno)));
        if (n == 0) {
          eof = true;
          return !line.empty();
        }
        pos = 0;
        len = static_cast<std::size_t>(n);
      }
      const char* start = buf.data() + pos;
      const void* nl = std::memchr(start, '\n', len - pos);
      const std::size_t take = nl ? static_cast<const char*>(nl) - start : len - pos;
      if (line.size() + take > max_line)
        return std::unexpected(read_error(fmt::format("line longer than {} bytes", max_line)));
      line.append(start, take);
      pos += take;
      if (nl) {
        ++pos;
        line.push_back('\n');
        return true;
      }
    }
  }
};

StdioTransport::StdioTransport(int in_fd, int out_fd, std::size_t max_line)
    : impl_(std::make_unique<Impl>()) {
  impl_->in_fd = in_fd;
  impl_->out_fd = out_fd;
  impl_->max_line = max_line;
  impl_->line.reserve(4096);
}

StdioTransport::~StdioTransport() {
  if (impl_) impl_->pool.join();
}

RecvOutcome StdioTransport::read_frame() {
  Impl& s = *impl_;
  if (s.closed) return std::optional<Inbound>{};
  for (;;) {
    auto got = s.next_line();
    if (!got) {
      s.closed = true;
      return std::unexpected(std::move(got.error()));
    }
    if (!*got) {
      s.closed = true;
      return std::optional<Inbound>{};
    }
    std::string_view text = s.line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty()) continue;
    if (!vorn::text::is_valid_utf8(text)) return std::unexpected(read_error("stream did not contain valid UTF-8"));
    auto in = decode_inbound(text);
    if (!in) return std::unexpected(McpError::transport(std::move(in.error())));
    return std::optional<Inbound>(std::move(*in));
  }
}

SendOutcome StdioTransport::write_frame(const Frame& frame) {
  Impl& s = *impl_;
  if (s.closed) return std::unexpected(McpWireError::transport("transport closed"));
  std::string out = encode_frame(frame);
  out.push_back('\n');
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::write(s.out_fd, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(McpWireError::transport(fmt::format("write_all: {}", os_text(errno))));
    }
    done += static_cast<std::size_t>(n);
  }
  // Written straight to the descriptor: nothing is left buffered to flush.
  return {};
}

asio::awaitable<RecvOutcome> StdioTransport::recv() {
  // A line already buffered is decoded here; only a read that may wait
  // goes to the reader thread.
  if (impl_->line_ready()) co_return read_frame();
  co_return co_await asio::co_spawn(
      impl_->pool, [this]() -> asio::awaitable<RecvOutcome> { co_return read_frame(); },
      asio::use_awaitable);
}

asio::awaitable<SendOutcome> StdioTransport::send(Frame frame) {
  // Written on the session's own thread: the stdio session is the only
  // work of its runtime, and a thread hop per answer would cost more than
  // the write.
  co_return write_frame(frame);
}

std::optional<CallerIdentity> StdioTransport::caller() const { return std::nullopt; }

std::unique_ptr<StdioTransport> new_stdio_transport() {
  return std::make_unique<StdioTransport>(STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace mcp
