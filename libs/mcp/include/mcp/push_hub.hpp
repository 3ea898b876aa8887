// Server push for one Streamable HTTP session.
//
// A `PushHub` keeps the last 256 notifications pushed to its session, each
// under an increasing event id (1, 2, 3, ...), so the session's one event
// stream can be fed from it and a reconnecting client replayed after the
// `last-event-id` it saw. Pushes come from any thread; the event stream runs
// as a coroutine on its connection's strand and is woken by a notify-all
// primitive: a push wakes exactly the streams registered at that moment.
//
// The hub lock is held only to append one event, copy events out or flip a
// flag; wake-ups are issued after it is released.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include "mcp/logging.hpp"

namespace mcp {

struct PushEvent {
  std::uint64_t id = 0;
  std::string data;  // compact JSON text of one notification frame
  friend bool operator==(const PushEvent&, const PushEvent&) = default;
};

// One registration on a hub's wake-up. Made by the stream that waits, on
// that stream's executor; `fire` may be called from any thread and takes
// effect on the waiter's executor.
class PushWaiter {
 public:
  explicit PushWaiter(boost::asio::any_io_executor ex);

  // Clears an earlier wake-up; called before registering again.
  void reset();
  // Wakes the waiter (any thread). A wait already under way ends at once;
  // a wait that starts later on the same registration ends at once too.
  void fire();
  // Waits for a wake-up or for `timeout`; true when woken. Call on the
  // waiter's executor.
  boost::asio::awaitable<bool> wait(std::chrono::steady_clock::duration timeout);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class PushHub {
 public:
  static constexpr std::size_t kRingCapacity = 256;

  PushHub() = default;
  PushHub(const PushHub&) = delete;
  PushHub& operator=(const PushHub&) = delete;

  // Appends one event (the oldest beyond 256 are dropped) and wakes every
  // registered waiter. Returns the event's id.
  std::uint64_t push(std::string data);

  // Copies of the retained events whose id is above `last_id`, oldest first.
  std::vector<PushEvent> replay_after(std::uint64_t last_id) const;

  // True when no stream was attached (the hub is now attached); false when
  // one already is (nothing changes).
  bool attach_stream();
  void detach_stream();
  bool attached() const;

  // Ends the session's event stream for good (the session was deleted or
  // evicted): an attached stream finishes what is retained and ends.
  void close();
  bool closed() const;

  // The level the session's client set with logging/setLevel; log
  // messages below it are not pushed.
  LogThreshold& log_threshold() { return log_threshold_; }
  const LogThreshold& log_threshold() const { return log_threshold_; }

  void add_waiter(const std::shared_ptr<PushWaiter>& w);
  void remove_waiter(const std::shared_ptr<PushWaiter>& w);

 private:
  void wake_all();

  mutable std::mutex mu_;
  std::deque<PushEvent> ring_;  // oldest first; at most kRingCapacity
  std::uint64_t next_id_ = 1;
  bool attached_ = false;
  bool closed_ = false;
  LogThreshold log_threshold_;

  std::mutex waiters_mu_;
  std::vector<std::shared_ptr<PushWaiter>> waiters_;
};

// Holds one hub reference for the life of an event stream; releasing it
// clears the hub's `attached` flag before dropping the reference.
class StreamGuard {
 public:
  explicit StreamGuard(std::shared_ptr<PushHub> hub) : hub_(std::move(hub)) {}
  StreamGuard(StreamGuard&& o) noexcept : hub_(std::move(o.hub_)) {}
  StreamGuard& operator=(StreamGuard&&) = delete;
  StreamGuard(const StreamGuard&) = delete;
  ~StreamGuard() {
    if (hub_) hub_->detach_stream();
  }
  PushHub& hub() const { return *hub_; }

 private:
  std::shared_ptr<PushHub> hub_;
};

// The body of a GET on /mcp: server-sent events fed from the hub, starting
// after `last_id`. `next` yields one chunk per step: every new event as
// "id: N\ndata: ...\n\n" in one chunk, or ": keep-alive\n\n" after a quiet
// `keep_alive` period. It yields none once the stream is over: the hub was
// closed (after the retained events have gone out) or `stop` was called.
class EventStream {
 public:
  static constexpr std::chrono::seconds kKeepAlive{20};

  EventStream(boost::asio::any_io_executor ex, StreamGuard guard, std::uint64_t last_id,
              std::chrono::steady_clock::duration keep_alive = kKeepAlive);
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  boost::asio::awaitable<std::optional<std::string>> next();
  // Ends the stream (the client went away); call on the stream's executor.
  void stop();
  std::uint64_t last_id() const { return last_id_; }

 private:
  StreamGuard guard_;
  std::uint64_t last_id_;
  std::chrono::steady_clock::duration keep_alive_;
  std::shared_ptr<PushWaiter> waiter_;
  bool stopped_ = false;
};

// The chunk of events as the stream writes them.
std::string format_push_events(const std::vector<PushEvent>& events);

}  // namespace mcp
