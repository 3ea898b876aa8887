// The calling thread's large-stack worker: started on first use, fed one
// job at a time, stopped and joined when the calling thread ends.
#include "runtime/stack_worker.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace js {
namespace {

// What stays backed below the worker's idle frame after a job: the frames
// of the loop itself and a margin.
constexpr uintptr_t kKeptStackBytes = uintptr_t{256} << 10;

class Worker {
 public:
  // Nothing when the thread cannot be made.
  static std::unique_ptr<Worker> start() {
    auto w = std::unique_ptr<Worker>(new Worker);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return nullptr;
    bool ok = pthread_attr_setstacksize(&attr, kWorkerStackBytes) == 0 &&
              pthread_create(&w->thread_, &attr, &Worker::main, w.get()) == 0;
    pthread_attr_destroy(&attr);
    if (!ok) return nullptr;
    w->started_ = true;
    w->process_ = getpid();
    return w;
  }

  ~Worker() {
    if (!started_) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    pthread_join(thread_, nullptr);
  }

  // A forked child has the worker's record but not its thread.
  bool alive_here() const { return process_ == getpid(); }

  void run(void (*job)(void*), void* arg) {
    std::unique_lock lock(mutex_);
    job_ = job;
    arg_ = arg;
    done_ = false;
    wake_.notify_all();
    finished_.wait(lock, [&] { return done_; });
  }

 private:
  Worker() = default;

  static void* main(void* self) {
    static_cast<Worker*>(self)->loop();
    return nullptr;
  }

  void loop() {
    uintptr_t stack_low = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0) stack_low = reinterpret_cast<uintptr_t>(addr);
      pthread_attr_destroy(&attr);
    }
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || job_ != nullptr; });
      if (job_ == nullptr) return;
      void (*job)(void*) = job_;
      void* arg = arg_;
      lock.unlock();
      job(arg);
      release_stack(stack_low);
      lock.lock();
      job_ = nullptr;
      done_ = true;
      finished_.notify_all();
    }
  }

  // Gives back the pages a deep job touched below this frame, so an idle
  // worker holds no more memory than a fresh one.
  static void release_stack(uintptr_t stack_low) {
    if (stack_low == 0) return;
    char here;
    uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t sp = reinterpret_cast<uintptr_t>(&here);
    if (sp < stack_low + kKeptStackBytes + page) return;
    uintptr_t end = (sp - kKeptStackBytes) & ~(page - 1);
    uintptr_t begin = (stack_low + page - 1) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
  }

  pthread_t thread_{};
  bool started_ = false;
  pid_t process_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  void (*job_)(void*) = nullptr;
  void* arg_ = nullptr;
  bool done_ = false;
  bool stopping_ = false;
};

thread_local std::unique_ptr<Worker> worker;
// The record a forked child dropped, kept reachable (never used again).
std::atomic<Worker*> left_by_fork{nullptr};

}  // namespace

bool run_on_large_stack(void (*job)(void*), void* arg) {
  // The record of a worker left behind by fork is dropped unused: its
  // thread and perhaps its lock's holder are not in this process.
  if (worker && !worker->alive_here()) left_by_fork.store(worker.release());
  if (!worker) worker = Worker::start();
  if (!worker) return false;
  worker->run(job, arg);
  return true;
}

}  // namespace js
