#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <thread>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "gateway/js_runner.hpp"
#include "mcp/stdio.hpp"
#include "serve/serve.hpp"

namespace vorn::serve {

namespace {

// Readable once the server is to stop; the session's wait for its next line
// watches it, since that wait holds the session's thread in the kernel.
struct StopEvent {
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  StopEvent() = default;
  StopEvent(const StopEvent&) = delete;
  StopEvent& operator=(const StopEvent&) = delete;
  ~StopEvent() {
    if (fd >= 0) ::close(fd);
  }
  void raise() const {
    const uint64_t one = 1;
    if (fd >= 0) (void)!::write(fd, &one, sizeof one);
  }
};

// A run stops at its next step, but a native in the middle of one long
// piece of work (sorting a large typed array) holds its step for longer:
// once the server is to stop, this long is given to the run, and the
// process then ends anyway if a run is still under way. Once no run is,
// the session's own ending (its audit rows committed) is left to finish.
constexpr auto kStopGrace = std::chrono::milliseconds(750);

void end_after_grace(void (*end)()) {
  std::thread([end] {
    std::this_thread::sleep_for(kStopGrace);
    if (gateway::sandbox_runs_in_flight() != 0) end();
  }).detach();
}

// Watches standard output for the client going away (the read end of a
// pipe closed, a socket or terminal hung up) while the session runs: a run
// under way then ends at its next step instead of at its ceiling, and the
// session ends as it would at its failed answer. A session waiting for its
// next line has no answer to fail: `stopping` ends that wait, and the
// session ends as at the end of its input.
class ClientWatch {
 public:
  explicit ClientWatch(const StopEvent& stopping) : stopping_(stopping), thread_([this] { watch(); }) {}
  ClientWatch(const ClientWatch&) = delete;
  ClientWatch& operator=(const ClientWatch&) = delete;
  ~ClientWatch() {
    done_.raise();
    thread_.join();
  }

 private:
  void watch() const {
    pollfd fds[2] = {{STDOUT_FILENO, 0, 0}, {done_.fd, POLLIN, 0}};
    for (;;) {
      const int rc = ::poll(fds, 2, -1);
      if (rc < 0 && errno == EINTR) continue;
      if (rc < 0 || fds[1].revents != 0 || (fds[0].revents & POLLNVAL) != 0) return;
      if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
        gateway::stop_sandbox_runs();
        stopping_.raise();
        // As at the failed answer the run would end with.
        end_after_grace([] { std::_Exit(1); });
        return;
      }
    }
  }

  const StopEvent& stopping_;
  const StopEvent done_;
  std::thread thread_;
};

}  // namespace

mcp::ServerInfo server_info() {
  mcp::ServerInfo info;
  info.name = "vorn";
  info.version = "0.1.0";
  info.instructions =
      "Vorn governs every tool call: deny-by-default capability gating with a tamper-evident audit "
      "trail. Allowed calls are executed and recorded; denied calls are refused and recorded.";
  info.capabilities.tools = mcp::ToolsCapability{false};
  // The gateway's log notifications, filtered by logging/setLevel.
  info.capabilities.logging = true;
  return info;
}

CmdOutcome serve_stdio(ServedHandler served, mcp::ServerInfo info, StopSignal& stop) {
  // A peer that goes away must end the session with a write error, not
  // kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  const StopEvent stopping;  // outlives the session and its transport
  boost::asio::io_context io;
  auto done = boost::asio::co_spawn(
      io, mcp::run_session(std::move(served.handler), std::move(info), mcp::new_stdio_transport(stopping.fd)),
      boost::asio::use_future);
  // The call under way ends (its row committed) before the loop stops; a
  // run under way is stopped, and a wait for the next line ends at once.
  stop.on_stop([&io, &stopping] {
    gateway::stop_sandbox_runs();  // a run under way ends at its next step
    // A second signal ends the process at once (see StopSignal).
    end_after_grace([] { ::kill(::getpid(), SIGTERM); });
    io.stop();
    stopping.raise();
  });
  const ClientWatch client_watch(stopping);
  try {
    io.run();
    stop.on_stop(nullptr);
    if (stop.received()) {
      if (served.close_store) served.close_store();
      stop.end_process();
    }
    auto outcome = done.get();
    if (!outcome) return std::unexpected(CmdError{outcome.error().diagnostic()});
  } catch (const std::exception& e) {
    return std::unexpected(text_error(e.what()));
  }
  return {};
}

}  // namespace vorn::serve
