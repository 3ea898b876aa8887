#include "mcp/stdio.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "common/text.hpp"

namespace mcp {

namespace {

std::string os_text(int err) { return std::error_code(err, std::system_category()).message(); }

McpError read_error(std::string what) {
  return McpError::transport(McpWireError::transport(fmt::format("read_line: {}", what)));
}

// The line buffer's room kept from one line to the next.
constexpr std::size_t kKeptLineBytes = 1024 * 1024;

// The answer to a line longer than `max_line`: a transport error with a
// null id, since the request's own id was never read.
std::string overlong_line_answer(std::size_t max_line) {
  json out = frame_to_value(Frame{Response{RequestId{std::int64_t{0}},
                                           std::unexpected(McpWireError::transport(fmt::format(
                                               "read_line: line longer than {} bytes", max_line)))}});
  out["id"] = nullptr;
  return out.dump();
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
  bool partial = false;  // `line` holds the start of a line not yet ended
  bool overlong = false;  // the line being read passed max_line: its rest is dropped
  bool refused = false;   // an overlong line ended and is still to be answered
  bool eof = false;      // the reader has returned end of input
  bool closed = false;   // end of input has been answered
  std::optional<McpError> failed;  // a read failed; answered by the next line
  // Becomes readable when the session must stop waiting for input; -1
  // when nothing stops it but the input's end.
  int stop_fd = -1;

  // True when the next read_frame needs no read from the descriptor.
  bool line_ready() const {
    return closed || eof || failed || std::memchr(buf.data() + pos, '\n', len - pos) != nullptr;
  }

  // Waits until the input can be read (or has ended or failed) or the
  // stop descriptor is readable; false for the stop, which comes first when
  // both are ready. Input that is always ready (a regular file) answers at
  // once.
  bool wait_for_input() {
    pollfd fds[2] = {{in_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const nfds_t n = stop_fd >= 0 ? 2 : 1;
    for (;;) {
      const int rc = ::poll(fds, n, -1);
      if (rc > 0) break;
      if (rc < 0 && errno != EINTR) {
        failed = read_error(os_text(errno));
        return true;
      }
    }
    return n == 1 || fds[1].revents == 0;
  }

  // One read into the emptied buffer, after the buffered bytes have gone
  // into `line`. Blocks only when no input is ready.
  void fill() {
    if (eof || failed) return;
    if (pos < len) {
      if (!take_buffered()) return;
      if (line_ready()) return;
    }
    ssize_t n;
    do n = ::read(in_fd, buf.data(), buf.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      failed = read_error(os_text(errno));
      return;
    }
    pos = 0;
    len = static_cast<std::size_t>(n);
    if (n == 0) eof = true;
  }

  // Moves the buffered bytes up to the next line feed (or all of them) into
  // `line`. A line that grows past max_line is dropped to its end, which is
  // then an empty line marked `refused`.
  bool take_buffered() {
    if (!partial) line.clear();
    const char* start = buf.data() + pos;
    const void* nl = std::memchr(start, '\n', len - pos);
    const std::size_t take = nl ? static_cast<const char*>(nl) - start : len - pos;
    if (overlong || line.size() + take > max_line) {
      overlong = true;
      std::string().swap(line);
      pos += take;
      partial = true;
      if (nl) {
        ++pos;
        partial = false;
        overlong = false;
        refused = true;
      }
      return true;
    }
    line.append(start, take);
    pos += take;
    partial = true;
    if (nl) {
      ++pos;
      line.push_back('\n');
      partial = false;
    }
    return true;
  }

  // Fills `line` with the next line (line feed included when there is one).
  // False at end of input with nothing read.
  std::expected<bool, McpError> next_line() {
    if (!partial) line.clear();
    for (;;) {
      if (pos == len) {
        if (failed) return std::unexpected(std::move(*failed));
        if (eof) {
          partial = false;
          if (overlong) {
            overlong = false;
            refused = true;
            return true;
          }
          return !line.empty();
        }
        fill();
        continue;
      }
      if (!take_buffered()) return std::unexpected(std::move(*failed));
      if (!partial) return true;
    }
  }
};

StdioTransport::StdioTransport(int in_fd, int out_fd, std::size_t max_line, int stop_fd)
    : impl_(std::make_unique<Impl>()) {
  impl_->in_fd = in_fd;
  impl_->out_fd = out_fd;
  impl_->max_line = max_line;
  impl_->stop_fd = stop_fd;
  impl_->line.reserve(4096);
}

StdioTransport::~StdioTransport() = default;

RecvOutcome StdioTransport::read_frame() {
  for (;;)
    if (auto frame = decode_ready_line(); frame) return std::move(*frame);
}

std::optional<RecvOutcome> StdioTransport::decode_ready_line() {
  Impl& s = *impl_;
  if (s.closed) return RecvOutcome(std::optional<Inbound>{});
  auto got = s.next_line();
  if (!got) {
    s.closed = true;
    return RecvOutcome(std::unexpected(std::move(got.error())));
  }
  if (!*got) {
    s.closed = true;
    return RecvOutcome(std::optional<Inbound>{});
  }
  if (s.refused) {
    // Answered with an error that names no request (the id could not be
    // read), and the session goes on with the next line.
    s.refused = false;
    if (auto sent = write_text(overlong_line_answer(s.max_line)); !sent)
      return RecvOutcome(std::unexpected(McpError::transport(std::move(sent.error()))));
    return std::nullopt;
  }
  std::string_view text = s.line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  if (!vorn::text::is_valid_utf8(text))
    return RecvOutcome(std::unexpected(read_error("stream did not contain valid UTF-8")));
  auto in = decode_inbound(text);
  if (s.line.capacity() > kKeptLineBytes) {
    // A long line's room is given back, not held for the rest of the session.
    std::string().swap(s.line);
    s.line.reserve(4096);
  }
  if (!in) return RecvOutcome(std::unexpected(McpError::transport(std::move(in.error()))));
  return RecvOutcome(std::optional<Inbound>(std::move(*in)));
}

SendOutcome StdioTransport::write_frame(const Frame& frame) {
  if (impl_->closed) return std::unexpected(McpWireError::transport("transport closed"));
  return write_text(encode_frame(frame));
}

SendOutcome StdioTransport::write_text(std::string out) {
  Impl& s = *impl_;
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
  // Read on the session's own thread, which waits in the kernel for the
  // next line: the stdio session is the only work of its runtime, so there
  // is nothing else for the thread to do meanwhile, and a pass through the
  // reactor or a hand-off to another thread per line would cost more than
  // the read. A line already buffered is decoded without any wait.
  Impl& s = *impl_;
  for (;;) {
    while (!s.line_ready()) {
      if (!s.wait_for_input()) {
        // Stopped: the session ends as at the end of its input.
        s.closed = true;
        co_return RecvOutcome(std::optional<Inbound>{});
      }
      s.fill();
    }
    // A blank line is skipped; the loop waits again for the next one.
    if (auto frame = decode_ready_line(); frame) co_return std::move(*frame);
  }
}

asio::awaitable<SendOutcome> StdioTransport::send(Frame frame) {
  // Written on the session's own thread: the stdio session is the only
  // work of its runtime, and a thread hop per answer would cost more than
  // the write.
  co_return write_frame(frame);
}

std::optional<CallerIdentity> StdioTransport::caller() const { return std::nullopt; }

std::unique_ptr<StdioTransport> new_stdio_transport(int stop_fd) {
  return std::make_unique<StdioTransport>(STDIN_FILENO, STDOUT_FILENO, kMaxStdioLine, stop_fd);
}

}  // namespace mcp
