// Stopping `vorn serve`: SIGTERM and SIGINT are taken by a watcher thread
// instead of ending the process at once, so that the server can end its
// sessions and close its audit store first, and then end as the signal
// would have ended it (the parent sees the same status as before).
//
//   StopSignal stop;                      // before any thread is started
//   stop.on_stop([&] { server.stop(); });
//   ... serve until stopped ...
//   if (stop.received()) { close the store; stop.end_process(); }
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace vorn::serve {

class StopSignal {
 public:
  // Blocks SIGTERM and SIGINT in the calling thread, and so in every thread
  // it starts later, and starts the watcher.
  StopSignal();
  // A signal that arrives after this ends the process at once.
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // What the watcher does when a signal arrives (on its own thread); when
  // one has already arrived, `stop` runs at once.
  void on_stop(std::function<void()> stop);
  // The signal that arrived, 0 while none has.
  int received() const { return state_->received.load(); }
  // Ends the process by the signal received: its default action restored,
  // unblocked and raised again.
  [[noreturn]] void end_process() const;

 private:
  // Shared with the watcher, which outlives this object.
  struct State {
    std::mutex mu;
    std::function<void()> stop;
    bool armed = true;
    std::atomic<int> received{0};
  };
  static void watch(std::shared_ptr<State> state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vorn::serve
