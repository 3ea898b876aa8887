#include "gateway/js_runner.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <future>
#include <new>
#include <stdexcept>
#include <utility>

#include "js/engine.hpp"
#include "js/parser.hpp"
#include "js/run_stop.hpp"

namespace vorn::gateway {

namespace {

std::atomic<std::size_t> runs_in_flight{0};

// Counts a run from before its parse to after its teardown.
struct InFlight {
  InFlight() { runs_in_flight.fetch_add(1); }
  ~InFlight() { runs_in_flight.fetch_sub(1); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
};

SandboxOutcome run_contained(std::string_view source, const ResourceLimits& limits) {
  SandboxOutcome out;
  // The program outlives the interpreter: it is declared first, so it is
  // dropped last.
  auto program = js::parse_program(source);
  if (!program) {
    out.kind = SandboxOutcome::Kind::BadSyntax;
    out.message = js::syntax_error_text(program.error());
    return out;
  }
  js::Interp interp = js::new_interpreter();
  js::ResourceLimits ceilings;
  ceilings.max_steps = limits.max_steps;
  ceilings.max_objects = limits.max_objects;
  ceilings.max_buffer_bytes = limits.max_buffer_bytes;
  interp.set_limits(ceilings);
  js::Completion done = js::run_program(interp, *program);
  out.console_lines = std::move(interp.console_lines);
  if (done) {
    out.kind = SandboxOutcome::Kind::Completed;
    out.result = js::display_value(*done);
  } else if (const std::string* fatal = done.error().fatal_message()) {
    out.kind = SandboxOutcome::Kind::Aborted;
    out.message = *fatal;
  } else if (done.error().is_syntax()) {
    out.kind = SandboxOutcome::Kind::BadSyntax;
    out.message = js::display_outcome(done.error());
  } else {
    out.kind = SandboxOutcome::Kind::Threw;
    out.message = js::display_outcome(interp, done.error());
  }
  return out;
}

SandboxOutcome memory_exhausted() {
  SandboxOutcome out;
  out.kind = SandboxOutcome::Kind::Aborted;
  out.message = std::string(js::kMemoryExhaustedText);
  return out;
}

// The process's resident memory now, in bytes (0 when unknown).
std::uint64_t resident_bytes() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[128];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  unsigned long long size = 0, resident = 0;
  if (std::sscanf(buf, "%llu %llu", &size, &resident) != 2) return 0;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// What the process held after it last gave memory back (or before its
// first run).
std::atomic<std::uint64_t> resident_floor{0};

// A run's memory, once freed, stays with the allocator (spread through the
// arena of the thread that ran it), and a later run that needs memory of
// other shapes (large blocks, another thread's arena) takes more beside it:
// across runs the process would grow past what one run's ceilings allow.
// So when the last run under way ends with the process holding more than
// kKeptAfterRuns beyond its floor, the free memory goes back to the system.
// Handing it back costs about a millisecond per MiB handed back, so only
// runs that built as much (which took longer than that to build it) pay it.
constexpr std::uint64_t kKeptAfterRuns = std::uint64_t{32} << 20;

// Blocks of 128 KiB and more are mapped apart and unmapped when freed, in
// every run alike: by default the allocator raises that threshold once such
// a block is freed, and then serves the growing copies of a run's large
// tables and lists from its arenas, where the copies they leave behind are
// taken again only by blocks that fit; a later run in the same process then
// peaked above what the same run peaks at alone.
constexpr int kMappedBlockBytes = 128 * 1024;

void note_resident_floor() {
  static const bool fixed = [] { return ::mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes) == 1; }();
  (void)fixed;
  if (resident_floor.load() == 0) resident_floor.store(resident_bytes());
}

void give_back_run_memory() {
  if (runs_in_flight.load() != 0) return;
  const std::uint64_t now = resident_bytes();
  const std::uint64_t floor = resident_floor.load();
  if (now == 0 || now <= floor + kKeptAfterRuns) {
    if (now != 0 && now < floor) resident_floor.store(now);
    return;
  }
  ::malloc_trim(0);
  resident_floor.store(resident_bytes());
}

// Lowers the calling thread's scheduling priority by `by` nice levels (to
// the bottom at most). Threads it makes later start at its level.
void lower_this_thread(int by) {
  const auto self = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, self);
  if (now == -1 && errno != 0) return;
  (void)::setpriority(PRIO_PROCESS, self, std::min(19, now + by));
}

}  // namespace

// Parse, run in a fresh interpreter under the host's ceilings (the engine
// parses and evaluates on threads of its own with large stacks), and
// report: syntax errors give BadSyntax, thrown values Threw, a broken
// ceiling Aborted with the engine's own message, a normal completion
// Completed with the value's display text. Nothing survives the call.
//
// Memory running out while the source is taken in, the realm is built or
// the state is torn down ends the run like a broken ceiling: the gateway
// answers the call and goes on serving.
std::expected<SandboxOutcome, SandboxUnavailable> run_sandbox_snippet(std::string_view source,
                                                                       const ResourceLimits& limits) {
  note_resident_floor();
  SandboxOutcome out;
  {
    InFlight counted;
    try {
      out = run_contained(source, limits);
    } catch (const std::bad_alloc&) {
      out = memory_exhausted();
    } catch (const std::length_error&) {
      out = memory_exhausted();
    }
  }
  give_back_run_memory();
  return out;
}

std::uint64_t run_memory_budget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return kRunStorageCeiling;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) / 2;
}

std::size_t run_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
}

std::size_t run_slots(std::uint64_t budget, std::size_t cores) {
  const std::uint64_t by_memory = budget / kRunStorageCeiling;
  return static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(by_memory, cores)));
}

RunQueue::RunQueue(std::size_t slots, std::chrono::milliseconds max_wait)
    : slots_(std::max<std::size_t>(1, slots)), max_wait_(max_wait) {}

RunQueue::~RunQueue() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  work_.notify_all();
  timer_.notify_all();
  for (auto& t : threads_) t.join();
  if (timer_thread_.joinable()) timer_thread_.join();
  // Whatever still waits is told it will not run.
  for (auto& w : by_due_)
    if (!w->taken) w->job(false);
}

void RunQueue::submit(std::string session, Job job) {
  auto w = std::make_shared<Waiting>(Waiting{std::move(session), std::move(job), Clock::now() + max_wait_});
  bool refused = false;
  {
    std::lock_guard lock(mu_);
    if (stopping_) {
      refused = true;
    } else {
      auto& mine = by_session_[w->session];
      if (mine.empty()) turns_.push_back(w->session);
      mine.push_back(w);
      by_due_.push_back(w);
      // Threads are made as runs need them, never more than the places.
      if (idle_threads_ == 0 && threads_.size() < slots_) threads_.emplace_back([this] { run_thread(); });
      if (!timer_thread_.joinable()) timer_thread_ = std::thread([this] { timer_thread(); });
    }
  }
  if (refused) {
    w->job(false);
    return;
  }
  work_.notify_one();
  timer_.notify_one();
}

bool RunQueue::run_and_wait(std::string session, std::function<void()> run) {
  std::promise<bool> done;
  auto started = done.get_future();
  submit(std::move(session), [&done, &run](bool go) {
    if (go) run();
    done.set_value(go);
  });
  return started.get();
}

std::size_t RunQueue::running() const {
  std::lock_guard lock(mu_);
  return running_;
}

void RunQueue::drop_taken_front_locked(const std::string& session) {
  auto it = by_session_.find(session);
  if (it == by_session_.end()) return;
  while (!it->second.empty() && it->second.front()->taken) it->second.pop_front();
  if (it->second.empty()) {
    by_session_.erase(it);
    turns_.erase(std::remove(turns_.begin(), turns_.end(), session), turns_.end());
  }
}

std::shared_ptr<RunQueue::Waiting> RunQueue::take_locked() {
  while (!turns_.empty()) {
    const std::string session = std::move(turns_.front());
    turns_.pop_front();
    auto it = by_session_.find(session);
    if (it == by_session_.end()) continue;
    auto& mine = it->second;
    while (!mine.empty() && mine.front()->taken) mine.pop_front();
    if (mine.empty()) {
      by_session_.erase(it);
      continue;
    }
    auto w = std::move(mine.front());
    mine.pop_front();
    w->taken = true;
    // The session's next run waits for its next turn, after every other
    // waiting session's.
    if (mine.empty()) {
      by_session_.erase(it);
    } else {
      turns_.push_back(session);
    }
    return w;
  }
  return nullptr;
}

void RunQueue::run_thread() {
  // Before the run's engine makes its own thread from this one.
  lower_this_thread(kRunNiceIncrement);
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_threads_;
    std::shared_ptr<Waiting> w;
    work_.wait(lock, [&] { return stopping_ || (w = take_locked()) != nullptr; });
    --idle_threads_;
    if (!w) return;
    ++running_;
    lock.unlock();
    w->job(true);
    w.reset();
    lock.lock();
    --running_;
  }
}

void RunQueue::timer_thread() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    while (!by_due_.empty() && by_due_.front()->taken) by_due_.pop_front();
    if (by_due_.empty()) {
      timer_.wait(lock);
      continue;
    }
    auto w = by_due_.front();
    if (Clock::now() < w->due) {
      timer_.wait_until(lock, w->due);
      continue;
    }
    // A place is free: a run thread is on its way to take this run, only
    // not yet scheduled (on a busy host a thread lowered below the server's
    // may wait long for a core). Such a run has its place and is not given
    // up; look again shortly, as taking it does not wake this thread.
    if (running_ < slots_) {
      timer_.wait_for(lock, std::chrono::milliseconds(5));
      continue;
    }
    by_due_.pop_front();
    w->taken = true;
    drop_taken_front_locked(w->session);
    lock.unlock();
    w->job(false);
    lock.lock();
  }
}

void stop_sandbox_runs() { js::set_runs_stopped(true); }

std::size_t sandbox_runs_in_flight() { return runs_in_flight.load(); }

}  // namespace vorn::gateway
