// run_code's run queue: never more runs than places, turns taken across
// sessions, a run that finds no place in time is told so at its time, and
// runs are scheduled below the server's other threads.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/js_runner.hpp"

namespace vorn::gateway {
namespace {

using namespace std::chrono_literals;

// A job that holds its place until released.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

TEST(RunQueue, OneSessionsManyRunsDelayAnothersByOneRunAtMost) {
  RunQueue q(1, 30s);
  Gate gate;
  std::promise<void> holding;
  q.submit("holder", [&, opened = gate.opened](bool started) {
    ASSERT_TRUE(started);
    holding.set_value();
    opened.wait();
  });
  holding.get_future().wait();
  std::mutex mu;
  std::vector<std::string> order;
  std::atomic<int> done{0};
  auto job = [&](std::string who) {
    return [&, who](bool started) {
      EXPECT_TRUE(started);
      std::lock_guard lock(mu);
      order.push_back(who);
      ++done;
    };
  };
  for (int i = 0; i < 20; ++i) q.submit("A", job("A"));
  q.submit("B", job("B"));
  gate.open.set_value();
  for (int i = 0; i < 2000 && done < 21; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(done.load(), 21);
  std::size_t b = 0;
  while (b < order.size() && order[b] != "B") ++b;
  EXPECT_LE(b, 1u) << "B's run waited behind " << b << " of A's";
}

TEST(RunQueue, NeverMoreRunsThanPlaces) {
  RunQueue q(3, 30s);
  std::atomic<int> now{0}, most{0}, done{0};
  for (int i = 0; i < 12; ++i)
    q.submit("s" + std::to_string(i % 4), [&](bool started) {
      EXPECT_TRUE(started);
      const int n = ++now;
      int m = most.load();
      while (n > m && !most.compare_exchange_weak(m, n)) {
      }
      std::this_thread::sleep_for(20ms);
      --now;
      ++done;
    });
  for (int i = 0; i < 2000 && done < 12; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(done.load(), 12);
  EXPECT_EQ(most.load(), 3);
}

TEST(RunQueue, ARunWithNoPlaceInTimeIsToldSoAtItsTime) {
  RunQueue q(1, 100ms);
  Gate gate;
  q.submit("holder", [opened = gate.opened](bool) { opened.wait(); });
  std::promise<bool> told;
  const auto t0 = std::chrono::steady_clock::now();
  q.submit("other", [&](bool started) { told.set_value(started); });
  auto f = told.get_future();
  // Told while the holder still holds the only place.
  ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(f.get());
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 100ms);
  EXPECT_FALSE(q.run_and_wait("third", [] { ADD_FAILURE() << "ran without a place"; }));
  gate.open.set_value();
  EXPECT_TRUE(q.run_and_wait("fourth", [] {}));
}

TEST(RunQueue, ARunWithAFreePlaceIsNeverGivenUp) {
  // No time to wait at all: the first run of a new queue finds its place
  // free, and however late the thread made for it is scheduled it must run,
  // not be answered busy.
  for (int i = 0; i < 200; ++i) {
    RunQueue fresh(1, 0ms);
    ASSERT_TRUE(fresh.run_and_wait("s", [] {})) << "run " << i << " was given up";
  }
  RunQueue q(2, 0ms);
  Gate gate;
  std::promise<void> holding;
  q.submit("holder", [&, opened = gate.opened](bool) {
    holding.set_value();
    opened.wait();
  });
  holding.get_future().wait();
  EXPECT_TRUE(q.run_and_wait("other", [] {}));
  gate.open.set_value();
}

TEST(RunQueue, PlacesComeFromTheMemoryBudgetAndTheCores) {
  EXPECT_EQ(kRunStorageCeiling, 768ull << 20);
  EXPECT_EQ(run_slots(0, 8), 1u);
  EXPECT_EQ(run_slots(16ull << 30, 64), 21u);  // 16 GiB / 768 MiB
  EXPECT_EQ(run_slots(16ull << 30, 6), 6u);
  EXPECT_EQ(run_slots(16ull << 30, 0), 1u);
  EXPECT_GE(run_memory_budget(), 1ull << 20);
  EXPECT_GE(run_cores(), 1u);
  EXPECT_LE(run_slots(), run_cores());
  EXPECT_LE(run_slots() * kRunStorageCeiling, std::max(run_memory_budget(), kRunStorageCeiling));
}

// A run, and any thread it makes, is scheduled kRunNiceIncrement nice
// levels below the thread that submitted it; the submitter is unchanged.
TEST(RunQueue, RunsAreScheduledBelowTheServersOtherThreads) {
  const auto nice_of = [](pid_t tid) { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid)); };
  const int mine = nice_of(::gettid());
  const int lowered = std::min(19, mine + kRunNiceIncrement);
  RunQueue q(1, 30s);
  int run_level = -100, child_level = -100;
  ASSERT_TRUE(q.run_and_wait("s", [&] {
    run_level = nice_of(::gettid());
    std::thread([&] { child_level = nice_of(::gettid()); }).join();
  }));
  EXPECT_EQ(run_level, lowered);
  EXPECT_EQ(child_level, lowered);
  EXPECT_EQ(nice_of(::gettid()), mine);
}

}  // namespace
}  // namespace vorn::gateway
