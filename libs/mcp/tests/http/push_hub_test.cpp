// Push hub ring, event stream steps and the session table.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include "mcp/push_hub.hpp"
#include "mcp/session_table.hpp"

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

// The payload repeats the id, so an event's text alone shows which push it came from.
std::string ev(std::uint64_t id) { return "{\"n\":" + std::to_string(id) + "}"; }

// Runs one stream step on a fresh io_context and returns its chunk.
std::optional<std::string> step(asio::io_context& io, mcp::EventStream& s) {
  auto fut = asio::co_spawn(io, s.next(), asio::use_future);
  // After an earlier run() has used up its work the context counts as stopped. Without restart()
  // the next run() would return at once and fut.get() would block forever.
  io.restart();
  // Returns when no work is left, so it also waits for a timer the test has pending on the same
  // context, not just for the stream's step.
  io.run();
  return fut.get();
}

TEST(PushHub, IdsStartAtOneAndReplayAfterLastId) {
  mcp::PushHub hub;
  EXPECT_EQ(hub.push(ev(1)), 1u);
  EXPECT_EQ(hub.push(ev(2)), 2u);
  EXPECT_EQ(hub.replay_after(0).size(), 2u);
  auto after1 = hub.replay_after(1);
  ASSERT_EQ(after1.size(), 1u);
  EXPECT_EQ(after1[0], (mcp::PushEvent{2, ev(2)}));
  EXPECT_TRUE(hub.replay_after(2).empty());
  // An id past the newest event is no error; it gives an empty list, like a reader that is up to
  // date.
  EXPECT_TRUE(hub.replay_after(99).empty());
}

TEST(PushHub, RingKeepsTheNewest256) {
  auto hub = std::make_shared<mcp::PushHub>();
  for (int i = 1; i <= 300; ++i) hub->push(ev(i));
  auto all = hub->replay_after(0);
  ASSERT_EQ(all.size(), 256u);
  // 300 pushes into 256 places drop the first 44, so the oldest id left is 300 - 256 + 1 = 45. Ids
  // keep counting and are not reused for freed places.
  EXPECT_EQ(all.front().id, 45u);
  EXPECT_EQ(all.back().id, 300u);

  asio::io_context io;
  ASSERT_TRUE(hub->attach_stream());
  // This reader last saw id 10, but 11 to 44 are gone. The stream goes on from 45 without
  // reporting the gap, so a client can notice it only from the ids.
  mcp::EventStream s(io.get_executor(), mcp::StreamGuard(hub), 10);
  auto chunk = step(io, s);
  ASSERT_TRUE(chunk);
  // The whole backlog comes as one chunk, in the same text that format_push_events gives for the
  // replayed list.
  EXPECT_EQ(*chunk, mcp::format_push_events(all));
  // rfind with position 0 can match only at the start, which makes this a starts-with check.
  EXPECT_EQ(chunk->rfind("id: 45\ndata: {\"n\":45}\n\n", 0), 0u);
  // last_id moves to the end of the chunk, so the next step won't send these events again.
  EXPECT_EQ(s.last_id(), 300u);
}

TEST(PushHub, AttachOnceUntilTheGuardIsReleased) {
  auto hub = std::make_shared<mcp::PushHub>();
  ASSERT_TRUE(hub->attach_stream());
  {
    // The slot claimed above is freed when this guard is destroyed, which is what the checks after
    // the block rely on.
    mcp::StreamGuard g(hub);
    EXPECT_FALSE(hub->attach_stream());
    EXPECT_TRUE(hub->attached());
  }
  EXPECT_FALSE(hub->attached());
  EXPECT_TRUE(hub->attach_stream());
}

TEST(EventStream, QuietPeriodGivesKeepAliveAndKeepsLastId) {
  auto hub = std::make_shared<mcp::PushHub>();
  hub->push(ev(1));
  asio::io_context io;
  hub->attach_stream();
  // The stream starts after id 1, the one event in the ring, so there is nothing to send and the
  // 20ms quiet period runs out.
  mcp::EventStream s(io.get_executor(), mcp::StreamGuard(hub), 1, 20ms);
  // In server-sent events a line that starts with a colon is a comment, so the client drops it; it
  // has no id, and last_id must stay at 1.
  EXPECT_EQ(step(io, s), std::optional<std::string>(": keep-alive\n\n"));
  EXPECT_EQ(s.last_id(), 1u);
}

TEST(EventStream, PushWhileWaitingWakesTheStream) {
  auto hub = std::make_shared<mcp::PushHub>();
  asio::io_context io;
  hub->attach_stream();
  // The quiet period is an hour so that a push, not a keep-alive, completes the step; a keep-alive
  // would also spoil the exact text compared at the end.
  mcp::EventStream s(io.get_executor(), mcp::StreamGuard(hub), 0, 1h);
  // Push from another thread once the stream is waiting.
  asio::steady_timer t(io, 10ms);
  std::thread pusher;
  // The timer shares the stream's context, so it fires only while step() is running it, by which
  // time the stream is already waiting. The pushes come from a separate thread to test a wake-up
  // across threads.
  t.async_wait([&](auto) { pusher = std::thread([&] { hub->push(ev(1)); hub->push(ev(2)); }); });
  std::string seen;
  // Depending on timing the two events arrive in one chunk or in two, so chunks are joined until
  // id 2 is seen.
  while (seen.find("id: 2\n") == std::string::npos) {
    auto c = step(io, s);
    ASSERT_TRUE(c);
    seen += *c;
  }
  pusher.join();
  EXPECT_EQ(seen, "id: 1\ndata: {\"n\":1}\n\nid: 2\ndata: {\"n\":2}\n\n");
}

TEST(EventStream, ClosedHubEndsAfterRetainedEvents) {
  auto hub = std::make_shared<mcp::PushHub>();
  hub->push(ev(1));
  hub->close();
  asio::io_context io;
  hub->attach_stream();
  mcp::EventStream s(io.get_executor(), mcp::StreamGuard(hub), 0, 1h);
  // Closing keeps what is already in the ring: the first step delivers event 1, and the next one
  // ends the stream instead of waiting out the hour.
  EXPECT_TRUE(step(io, s));
  EXPECT_EQ(step(io, s), std::nullopt);
}

TEST(EventStream, CloseWakesAWaitingStream) {
  auto hub = std::make_shared<mcp::PushHub>();
  asio::io_context io;
  hub->attach_stream();
  mcp::EventStream s(io.get_executor(), mcp::StreamGuard(hub), 0, 1h);
  asio::steady_timer t(io, 10ms);
  // Nothing was pushed, so the woken step has no event to hand over and gives nullopt.
  t.async_wait([&](auto) { hub->close(); });
  EXPECT_EQ(step(io, s), std::nullopt);
}

TEST(EventStream, StopEndsAWaitingStream) {
  auto hub = std::make_shared<mcp::PushHub>();
  asio::io_context io;
  hub->attach_stream();
  mcp::EventStream s(io.get_executor(), mcp::StreamGuard(hub), 0, 1h);
  asio::steady_timer t(io, 10ms);
  // Here the end is asked for through the stream itself, not through its hub, and the waiting step
  // must still return nullopt.
  t.async_wait([&](auto) { s.stop(); });
  EXPECT_EQ(step(io, s), std::nullopt);
}

TEST(SessionIds, Are32LowerHexAndDiffer) {
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) {
    auto id = mcp::new_session_id();
    ASSERT_EQ(id.size(), 32u);
    for (char c : id) ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
    // The set drops repeats, so a single duplicate among the 1000 ids would leave its size short.
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
}

TEST(SessionTable, PrincipalMustMatch) {
  auto t = mcp::new_session_table();
  t->insert("s1", "alice");
  EXPECT_TRUE(t->find("s1", "alice"));
  EXPECT_FALSE(t->find("s1", "bob"));
  // An empty principal is compared like any other value; it doesn't act as a wildcard.
  EXPECT_FALSE(t->find("s1", ""));
  // Session ids are case-sensitive.
  EXPECT_FALSE(t->find("S1", "alice"));
  EXPECT_FALSE(t->mark_initialized("s1", "bob"));
  EXPECT_FALSE(t->remove("s1", "bob"));
  // Shows that the refused mark_initialized by "bob" changed nothing, and the refused remove left
  // the session in place.
  EXPECT_FALSE(t->find("s1", "alice")->initialized);
  EXPECT_TRUE(t->mark_initialized("s1", "alice"));
  EXPECT_TRUE(t->find("s1", "alice")->initialized);
}

TEST(SessionTable, PushReachesExistingSessionsOnly) {
  auto t = mcp::new_session_table();
  EXPECT_FALSE(mcp::push_text_to_session(*t, "nope", "{}"));
  t->insert("s1", "");
  EXPECT_TRUE(mcp::push_text_to_session(*t, "s1", "{}"));
  EXPECT_EQ(t->hub_of("s1")->replay_after(0).size(), 1u);
}

TEST(SessionTable, RemoveClosesTheHub) {
  auto t = mcp::new_session_table();
  t->insert("s1", "");
  // The hub is fetched before the removal because the table no longer finds it afterwards; this
  // pointer keeps it alive for the closed() check.
  auto hub = t->hub_of("s1");
  EXPECT_TRUE(t->remove("s1", ""));
  EXPECT_TRUE(hub->closed());
  EXPECT_FALSE(t->find("s1", ""));
  EXPECT_FALSE(mcp::push_text_to_session(*t, "s1", "{}"));
}

TEST(SessionTable, EvictsTheYoungestCallessStreamlessSessionPastTheLimit) {
  auto t = mcp::new_session_table();
  // Fills the table exactly to its limit, so the first eviction happens at the later insert of
  // "new".
  for (std::size_t i = 0; i < mcp::SessionTable::kMaxSessions; ++i) t->insert("s" + std::to_string(i), "");
  // s0 has a stream, s1 has made a call; the rest have made none, and the
  // youngest of them goes first.
  t->hub_of("s0")->attach_stream();
  ASSERT_TRUE(t->mark_called("s1", ""));
  // The principal is checked here as well, so another caller can't mark the session as used.
  EXPECT_FALSE(t->mark_called("s1", "someone else"));
  const std::string youngest = "s" + std::to_string(mcp::SessionTable::kMaxSessions - 1);
  // Taken while the session still exists, so its closing can be observed after the eviction.
  auto young_hub = t->hub_of(youngest);
  t->insert("new", "");
  EXPECT_EQ(t->size(), mcp::SessionTable::kMaxSessions);
  EXPECT_TRUE(t->find("s0", ""));
  EXPECT_TRUE(t->find("s1", ""));
  // s2 is as unused as the evicted session but older, which shows that age decides among sessions
  // without a stream or a call.
  EXPECT_TRUE(t->find("s2", ""));
  EXPECT_FALSE(t->find(youngest, ""));
  // Eviction closes the hub just as remove does, so a stream on an evicted session would end
  // instead of waiting on.
  EXPECT_TRUE(young_hub->closed());
  EXPECT_TRUE(t->find("new", ""));
}

TEST(SessionTable, AFloodOfHandshakesNeverEvictsASessionThatMadeACall) {
  auto t = mcp::new_session_table();
  // Established sessions that have made a call, idle since before the
  // flood, and one that completed its handshake but made no call.
  for (int i = 0; i < 100; ++i) {
    t->insert("e" + std::to_string(i), "");
    ASSERT_TRUE(t->mark_initialized("e" + std::to_string(i), ""));
    ASSERT_TRUE(t->mark_called("e" + std::to_string(i), ""));
  }
  t->insert("quiet", "");
  ASSERT_TRUE(t->mark_initialized("quiet", ""));
  // 2,000 fresh handshakes, each completed.
  for (int i = 0; i < 2000; ++i) {
    t->insert("p" + std::to_string(i), "");
    ASSERT_TRUE(t->mark_initialized("p" + std::to_string(i), ""));
  }
  // More sessions were inserted than fit, and each insert past the limit pushed one out, so the
  // size rests at the limit.
  EXPECT_EQ(t->size(), mcp::SessionTable::kMaxSessions);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(t->find("e" + std::to_string(i), "")) << i;
  // The flood replaced its own youngest: older callless sessions stay.
  EXPECT_TRUE(t->find("quiet", ""));
  EXPECT_TRUE(t->find("p0", ""));
  // In a full table each newcomer takes the place of the youngest session without a call: p1999
  // pushed out p1998, while p0, from before the table filled, stays.
  EXPECT_FALSE(t->find("p1998", ""));
  EXPECT_TRUE(t->find("p1999", ""));
  // With every session having made a call, the longest idle goes.
  auto table = mcp::new_session_table();
  for (std::size_t i = 0; i < mcp::SessionTable::kMaxSessions; ++i) {
    table->insert("s" + std::to_string(i), "");
    table->mark_called("s" + std::to_string(i), "");
  }
  // The lookup counts as use. s0 was the longest idle session, and after this call s1 is, so the
  // next insert evicts s1. Dropping this line would change the result.
  ASSERT_TRUE(table->find("s0", ""));
  table->insert("late", "");
  EXPECT_TRUE(table->find("s0", ""));
  EXPECT_FALSE(table->find("s1", ""));
  EXPECT_TRUE(table->find("s2", ""));
}

}  // namespace

namespace {

TEST(SessionTable, PushToSessionStoresTheEncodedNotification) {
  auto t = mcp::new_session_table();
  // The session doesn't exist yet, so the push reports false and leaves nothing behind: the first
  // event after the insert still gets id 1.
  EXPECT_FALSE(mcp::push_to_session(*t, "s1", mcp::McpMethod::NotificationsMessage, {{"level", "info"}}));
  t->insert("s1", "alice");
  EXPECT_TRUE(mcp::push_to_session(*t, "s1", mcp::McpMethod::NotificationsMessage,
                                   {{"logger", "vorn.gateway"}, {"level", "info"}}));
  auto events = t->hub_of("s1")->replay_after(0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, 1u);
  // The params were given with "logger" first but are stored with "level" first, because
  // nlohmann::json sorts object keys. The message has no "id" member, which in JSON-RPC makes it a
  // notification.
  EXPECT_EQ(events[0].data,
            R"({"jsonrpc":"2.0","method":"notifications/message","params":{"level":"info","logger":"vorn.gateway"}})");
}

}  // namespace
