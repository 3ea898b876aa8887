// The push hub and session table under concurrent pushes and readers.
// Built a second time as its own executable under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "mcp/push_hub.hpp"
#include "mcp/session_table.hpp"

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

constexpr int kPushers = 4;
// 4 pushers times 50 events is 200, and the ring holds 256, so a slow reader can still fetch event
// 1 after the last push.
constexpr int kPerPusher = 50;  // total stays below the ring size: nothing is dropped
constexpr int kReaders = 4;

// The hub is held by value and so outlives the reader, while done and ids are plain pointers: the
// caller must keep their targets alive until the io threads are joined.
asio::awaitable<void> read_all(std::shared_ptr<mcp::PushHub> hub, int want, std::atomic<int>* done,
                               std::vector<std::uint64_t>* ids) {
  // Several readers on one hub: the transport attaches one, but the wake-up
  // reaches every registered waiter, which is what is exercised here.
  auto ex = co_await asio::this_coro::executor;
  // Starting after id 0 lets a reader pick up events pushed before it began. The 5ms quiet period
  // makes waits time out often, so timeouts and pushes overlap.
  mcp::EventStream s(ex, mcp::StreamGuard(hub), 0, 5ms);
  // A keep-alive chunk holds no "id: " text, so it adds nothing and the loop asks again; one chunk
  // may also carry several events.
  while (static_cast<int>(ids->size()) < want) {
    auto chunk = co_await s.next();
    if (!chunk) break;
    std::size_t pos = 0;
    while ((pos = chunk->find("id: ", pos)) != std::string::npos) {
      // stoull stops at the first non-digit, so the rest of the chunk after the id does no harm.
      ids->push_back(std::stoull(chunk->substr(pos + 4)));
      // Moves past the match just handled; without it find would return the same position forever.
      pos += 4;
    }
  }
  // Reached on an early end of stream too, so done counts finished readers, and the id lists must
  // be checked separately.
  done->fetch_add(1);
}

TEST(PushHubConcurrency, ConcurrentPushesReachEveryReaderOnceInOrder) {
  auto hub = std::make_shared<mcp::PushHub>();
  asio::io_context io;
  std::atomic<int> done{0};
  // Sized up front because each reader keeps a pointer to its element, which growing the outer
  // vector could invalidate.
  std::vector<std::vector<std::uint64_t>> seen(kReaders);
  for (int r = 0; r < kReaders; ++r)
    asio::co_spawn(asio::make_strand(io), read_all(hub, kPushers * kPerPusher, &done, &seen[r]),
                   asio::detached);
  std::vector<std::thread> runners;
  // The readers are spawned before these threads start, so run() finds work and doesn't return at
  // once. Each reader has its own strand, so three threads can't run one reader's steps at the
  // same time.
  for (int i = 0; i < 3; ++i) runners.emplace_back([&] { io.run(); });
  std::vector<std::thread> pushers;
  for (int p = 0; p < kPushers; ++p)
    pushers.emplace_back([&, p] {
      for (int i = 0; i < kPerPusher; ++i) hub->push("{\"p\":" + std::to_string(p) + "}");
    });
  for (auto& t : pushers) t.join();
  // run() returns when the last reader finishes. A reader that missed an event would go on
  // receiving keep-alives, so a lost event shows up as a hang here.
  for (auto& t : runners) t.join();
  EXPECT_EQ(done.load(), kReaders);
  for (const auto& ids : seen) {
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(kPushers * kPerPusher));
    // Comparing with i + 1 catches a gap, a repeat and a swap at once. Which pusher made which
    // event is left open, as their order isn't fixed.
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], i + 1);
  }
}

TEST(PushHubConcurrency, TableOperationsRaceWithPushesAndStreams) {
  auto table = mcp::new_session_table();
  std::vector<std::string> ids;
  for (int i = 0; i < 8; ++i) {
    ids.push_back(mcp::new_session_id());
    table->insert(ids.back(), "p");
  }
  asio::io_context io;
  std::atomic<bool> stop{false};
  // One stream per session, ended by the session's removal.
  for (const auto& id : ids) {
    auto hub = table->hub_of(id);
    // The stream slot is claimed here, before the coroutine runs; the guard built inside the
    // coroutine gives it back when the stream ends.
    ASSERT_TRUE(hub->attach_stream());
    asio::co_spawn(
        asio::make_strand(io),
        [hub]() -> asio::awaitable<void> {
          // hub is a capture and lives in the lambda object, not in the coroutine frame. co_spawn
          // receives the lambda uncalled and keeps it until the coroutine ends.
          auto ex = co_await asio::this_coro::executor;
          mcp::EventStream s(ex, mcp::StreamGuard(hub), 0, 2ms);
          while (co_await s.next()) {
          }
        },
        asio::detached);
  }
  std::vector<std::thread> runners;
  for (int i = 0; i < 2; ++i) runners.emplace_back([&] { io.run(); });
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; !stop.load() && i < 400; ++i) {
        // The offset w spreads the workers: at i = 0 they use sessions 0 to 3, at i = 1 sessions 1
        // to 4. Each worker still visits all eight, so the same session is soon hit from several
        // threads.
        const auto& id = ids[(i + w) % ids.size()];
        mcp::push_text_to_session(*table, id, "{}");
        table->find(id, "p");
        table->mark_initialized(id, "p");
        // Worker 0 also adds and removes a short-lived session every 50 rounds, changing the table
        // while others look things up. Each insert is paired with a remove, so the final size is
        // unaffected.
        if (w == 0 && i % 50 == 0) {
          auto extra = mcp::new_session_id();
          table->insert(extra, "q");
          table->remove(extra, "q");
        }
      }
    });
  for (auto& t : workers) t.join();
  // Must come before the runners are joined: removing a session closes its hub, which ends that
  // stream's loop and lets run() return.
  for (const auto& id : ids) EXPECT_TRUE(table->remove(id, "p"));
  for (auto& t : runners) t.join();
  EXPECT_EQ(table->size(), 0u);
}

}  // namespace
