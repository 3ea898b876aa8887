// The process's async runtime: one Boost.Asio io_context served by one
// worker thread per processor. The workers start on first use, so commands
// that never need the runtime (the hook, the audit commands) pay nothing.
//
//   vorn::cli::Runtime rt;
//   auto& io = rt.context();                      // starts the workers
//   int n = rt.block_on(some_coroutine());        // awaitable<int>
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vorn::cli {

class Runtime {
 public:
  Runtime() = default;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime() { shutdown(); }

  // The io_context, its workers running (may throw std::system_error when
  // a thread cannot be started).
  boost::asio::io_context& context() {
    std::call_once(started_, [this] {
      guard_.emplace(boost::asio::make_work_guard(io_));
      const unsigned n = std::max(1u, std::thread::hardware_concurrency());
      workers_.reserve(n);
      for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { io_.run(); });
    });
    return io_;
  }

  size_t worker_count() const { return workers_.size(); }

  // Runs `task` on the workers and blocks the calling thread until it ends.
  template <typename T>
  T block_on(boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(context(), std::move(task), boost::asio::use_future).get();
  }

  // Stops the workers and waits for them.
  void shutdown() {
    guard_.reset();
    io_.stop();
    for (auto& t : workers_)
      if (t.joinable()) t.join();
    workers_.clear();
  }

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard_;
  std::vector<std::thread> workers_;
  std::once_flag started_;
};

}  // namespace vorn::cli
