// The sandboxed JavaScript run behind `run_code`: parse, run in a fresh
// interpreter under the host's ceilings, report the outcome in display form.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorn::gateway {

struct ResourceLimits {
  std::uint64_t max_steps;
  std::uint64_t max_objects;
  std::uint64_t max_buffer_bytes;
};

// What `run_code` gives the engine.
inline constexpr ResourceLimits kRunCodeLimits = {50'000'000, 5'000'000, 268'435'456};

struct SandboxOutcome {
  enum class Kind { Aborted, Threw, BadSyntax, Completed };
  Kind kind = Kind::Completed;
  std::string message;                     // Aborted, Threw, BadSyntax
  std::vector<std::string> console_lines;  // in the order written
  std::string result;                      // Completed
};

// Why no run took place at all; the built-in engine always gives an outcome,
// so this build never produces it.
struct SandboxUnavailable {
  std::string reason;
};

std::expected<SandboxOutcome, SandboxUnavailable> run_sandbox_snippet(std::string_view source,
                                                                       const ResourceLimits& limits);

// What one run may hold at most: the engine's storage ceiling (property
// tables and element slots, 512 MiB) and run_code's buffer ceiling.
inline constexpr std::uint64_t kRunStorageCeiling = 536'870'912ull + kRunCodeLimits.max_buffer_bytes;

// The memory all runs in flight may hold together: half the machine's
// physical memory.
std::uint64_t run_memory_budget();

// The CPUs this process may run on (at least 1).
std::size_t run_cores();

// Runs in flight at most: the budget over one run's ceiling, so that runs
// together never hold more than the budget, and no more than the cores (a
// run only computes: more runs than cores make each slower, not more done);
// at least 1.
std::size_t run_slots(std::uint64_t budget = run_memory_budget(), std::size_t cores = run_cores());

// How many nice levels below the thread that made it a run thread is
// scheduled (the most a thread may be lowered is the system's bottom, 19):
// at +10 it weighs about a tenth of a server thread, so the network
// threads and the other tools' threads of every session are run first
// when they have work, and runs take what is left.
inline constexpr int kRunNiceIncrement = 10;

// How long a run may wait for a place before it is answered busy.
inline constexpr std::chrono::milliseconds kRunMaxWait{750};

// Where runs wait for one of a fixed number of places. Each run that gets
// a place runs on a thread of the queue's own, lowered by
// kRunNiceIncrement (as is every thread it makes); waiting runs are taken in
// turns across sessions, one run of each waiting session in turn, so one
// session's many runs delay another session's run by one run at most. A
// run that finds every place taken until `max_wait` has passed is given up:
// its job is told it did not start (on the queue's timer thread), once, at
// its time. A run for which a place is free is never given up, however long
// its run thread takes to be scheduled.
class RunQueue {
 public:
  // Called exactly once: true on a run thread (do the run there), false
  // when the run could not start in time or the queue is going away.
  using Job = std::move_only_function<void(bool started)>;

  RunQueue(std::size_t slots, std::chrono::milliseconds max_wait);
  ~RunQueue();
  RunQueue(const RunQueue&) = delete;
  RunQueue& operator=(const RunQueue&) = delete;

  void submit(std::string session, Job job);
  // Submits and waits on the calling thread; false when it did not start.
  bool run_and_wait(std::string session, std::function<void()> run);

  std::size_t slots() const { return slots_; }
  std::chrono::milliseconds max_wait() const { return max_wait_; }
  // Runs on their threads now.
  std::size_t running() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Waiting {
    std::string session;
    Job job;
    Clock::time_point due;
    bool taken = false;
  };
  std::shared_ptr<Waiting> take_locked();
  void drop_taken_front_locked(const std::string& session);
  void run_thread();
  void timer_thread();

  const std::size_t slots_;
  const std::chrono::milliseconds max_wait_;
  mutable std::mutex mu_;
  std::condition_variable work_;
  std::condition_variable timer_;
  bool stopping_ = false;
  std::size_t running_ = 0;
  std::size_t idle_threads_ = 0;
  std::deque<std::shared_ptr<Waiting>> by_due_;  // submission order
  std::map<std::string, std::deque<std::shared_ptr<Waiting>>> by_session_;
  std::deque<std::string> turns_;  // sessions with runs waiting, next first
  std::vector<std::thread> threads_;
  std::thread timer_thread_;
};

// Ends the run under way at its next step, and every later run at its
// first, as Aborted with the engine's stop text: for a server whose client
// has gone away or which is stopping. Safe to call from any thread.
void stop_sandbox_runs();

// The runs of the process under way now, on any thread.
std::size_t sandbox_runs_in_flight();

}  // namespace vorn::gateway
