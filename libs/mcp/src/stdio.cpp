#include "mcp/stdio.hpp"

#include <sys/epoll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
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
  bool partial = false;  // `line` holds the start of a line not yet ended
  bool eof = false;      // the reader has returned end of input
  bool closed = false;   // end of input has been answered
  std::optional<McpError> failed;  // a read failed; answered by the next line
  // Readiness of the input on the session's own thread: an epoll set holding
  // only the input descriptor, waited on through the runtime's reactor, so
  // that no thread hands each line over. The input's own file status flags
  // are never changed (it may be shared with the parent). Absent when the
  // input cannot be polled (a regular file); then reads that may wait run on
  // the thread below instead.
  int ready_fd = -1;
  bool ready_tried = false;
  std::optional<asio::posix::stream_descriptor> ready;
  // Reads and writes block; they run here, never on a runtime worker.
  asio::thread_pool pool{1};

  ~Impl() {
    if (ready) ready->close();
    else if (ready_fd >= 0) ::close(ready_fd);
  }

  // True when the next read_frame needs no read from the descriptor.
  bool line_ready() const {
    return closed || eof || failed || std::memchr(buf.data() + pos, '\n', len - pos) != nullptr;
  }

  // The readiness waiter on `ex`, made on first use; null when the input
  // cannot be polled.
  asio::posix::stream_descriptor* waiter(const asio::any_io_executor& ex) {
    if (!ready_tried) {
      ready_tried = true;
      ready_fd = ::epoll_create1(EPOLL_CLOEXEC);
      epoll_event ev{};
      ev.events = EPOLLIN;
      if (ready_fd >= 0 && ::epoll_ctl(ready_fd, EPOLL_CTL_ADD, in_fd, &ev) == 0) {
        ready.emplace(ex, ready_fd);
      } else if (ready_fd >= 0) {
        ::close(ready_fd);
        ready_fd = -1;
      }
    }
    return ready ? &*ready : nullptr;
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
  // `line`; false when the line grows too long (recorded in `failed`).
  bool take_buffered() {
    if (!partial) line.clear();
    const char* start = buf.data() + pos;
    const void* nl = std::memchr(start, '\n', len - pos);
    const std::size_t take = nl ? static_cast<const char*>(nl) - start : len - pos;
    if (line.size() + take > max_line) {
      failed = read_error(fmt::format("line longer than {} bytes", max_line));
      return false;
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
  std::string_view text = s.line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  if (!vorn::text::is_valid_utf8(text))
    return RecvOutcome(std::unexpected(read_error("stream did not contain valid UTF-8")));
  auto in = decode_inbound(text);
  if (!in) return RecvOutcome(std::unexpected(McpError::transport(std::move(in.error()))));
  return RecvOutcome(std::optional<Inbound>(std::move(*in)));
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
  // A line already buffered is decoded here; so is one whose input is
  // ready, read on this thread once the reactor reports it. Only a read that
  // may wait on an input that cannot be polled goes to the reader thread.
  Impl& s = *impl_;
  if (auto* w = s.closed ? nullptr : s.waiter(co_await asio::this_coro::executor)) {
    for (;;) {
      while (!s.line_ready()) {
        boost::system::error_code ec;
        co_await w->async_wait(asio::posix::descriptor_base::wait_read,
                               asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
          s.failed = read_error(ec.message());
          break;
        }
        s.fill();
      }
      // A blank line is skipped; the loop waits again for the next one.
      if (auto frame = decode_ready_line(); frame) co_return std::move(*frame);
    }
  }
  if (s.line_ready()) co_return read_frame();
  co_return co_await asio::co_spawn(
      s.pool, [this]() -> asio::awaitable<RecvOutcome> { co_return read_frame(); },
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
