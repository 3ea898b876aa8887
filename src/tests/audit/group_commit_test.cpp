#include "audit/group_commit.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <fmt/format.h>

#include "tests/audit/full_vfs.hpp"
#include "tests/audit/test_util.hpp"

namespace vorn::audit {
namespace {

using vorn::testing::TempDir;

// Whether a row with that id is committed, as another connection sees it.
bool committed(sqlite3* reader, int64_t id) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(reader, "SELECT 1 FROM audit WHERE id = ?1", -1, &st, nullptr);
  sqlite3_bind_int64(st, 1, id);
  const bool found = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  return found;
}

TEST(AuditBatch, OneTransactionChainsEveryRowInOrder) {
  TempDir dir;
  auto log = AuditLog::open(dir.file("a.db"), std::nullopt).value();
  ASSERT_TRUE(log.append({"first", "allow", "executed", "", "", 1}));
  auto rows = log.append_batch({{"b1", "deny", "denied", "r\x1F", "", 2}, {"b2", "allow", "executed", "", "bob", 3}});
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].prev_hash, log.records().value()[0].hash);
  EXPECT_EQ((*rows)[1].prev_hash, (*rows)[0].hash);
  EXPECT_EQ((*rows)[0].reason, "r\xEF\xBF\xBD");  // sanitized like a single append
  EXPECT_EQ(log.head_hash().value(), (*rows)[1].hash);
  EXPECT_EQ(log.verify().value(), 3u);
  EXPECT_TRUE(log.append_batch({}).value().empty());
}

TEST(AuditBatch, CloseLeavesTheDatabaseFileWhole) {
  TempDir dir;
  const std::string db = dir.file("a.db");
  auto log = AuditLog::open(db, std::nullopt).value();
  // Another connection keeps the write-ahead log in use, so that closing
  // alone would not fold it into the database file.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  EXPECT_FALSE(committed(other, 1));  // it reads the log too
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(log.append({fmt::format("t{}", i), "allow", "executed", "", "", i}));
  ASSERT_TRUE(log.close());
  EXPECT_EQ(log.append({"late", "allow", "executed", "", "", 0}).error().message(), "audit log is closed");
  EXPECT_EQ(log.verify().error().message(), "audit log is closed");
  EXPECT_TRUE(log.close());
  std::filesystem::create_directory(dir.file("copy"));
  std::filesystem::copy_file(db, dir.file("copy/a.db"));
  sqlite3_close(other);
  auto copy = AuditLog::open(dir.file("copy/a.db"), std::nullopt).value();
  EXPECT_EQ(copy.verify().value(), 20u);
}

// The hook's way: a process opens the log, appends one row and ends, with
// no other process holding the log open. The -wal file must not grow with
// the number of such processes (each would read all of it at its open).
TEST(AuditLazyFold, ShortLivedWritersKeepTheWriteAheadLogShort) {
  TempDir dir;
  const std::string db = dir.file("h.db");
  constexpr int kWriters = 300;
  std::uintmax_t longest = 0;
  for (int i = 0; i < kWriters; ++i) {
    auto log = AuditLog::open(db, std::nullopt).value();
    log.fold_wal_lazily();
    ASSERT_TRUE(log.append({fmt::format("w{}", i), "allow", "executed", "", "", i}));
    std::error_code ec;
    longest = std::max(longest, std::filesystem::file_size(db + "-wal", ec));
  }
  // Never more than 128 frames of a 4 KiB page (and its 24-byte header).
  EXPECT_LT(longest, 128u * (4096 + 24));
  EXPECT_GT(longest, 0u);  // the log stays in place between writers
  auto log = AuditLog::open(db, std::nullopt).value();
  EXPECT_EQ(log.verify().value(), static_cast<std::size_t>(kWriters));
}

TEST(GroupCommit, ConcurrentAppendsLoseNothingAndAnswerOnlyWhenCommitted) {
  TempDir dir;
  const std::string db = dir.file("g.db");
  GroupCommitLog shared(AuditLog::open(db, std::nullopt).value());
  constexpr int kThreads = 8, kEach = 500;
  std::vector<std::vector<int64_t>> ids(kThreads);
  std::vector<int> unseen(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      sqlite3* reader = nullptr;
      sqlite3_open_v2(db.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr);
      for (int i = 0; i < kEach; ++i) {
        auto row = shared.append({fmt::format("t{}-{}", t, i), "allow", "executed", "", "", i});
        if (!row) {
          ADD_FAILURE() << row.error().message();
          break;
        }
        ids[t].push_back(row->id);
        if (!committed(reader, row->id)) ++unseen[t];
      }
      sqlite3_close(reader);
    });
  for (auto& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(unseen[t], 0) << "thread " << t << " was answered before its row was committed";
    ASSERT_EQ(ids[t].size(), static_cast<size_t>(kEach));
    for (size_t i = 1; i < ids[t].size(); ++i) EXPECT_LT(ids[t][i - 1], ids[t][i]);
  }
  shared.with_log([&](AuditLog& log) {
    EXPECT_EQ(log.verify().value(), static_cast<uint64_t>(kThreads * kEach));
    std::set<std::string> tools, prevs;
    const auto rows = log.records().value();
    for (const auto& row : rows) {
      tools.insert(row.tool);
      prevs.insert(row.prev_hash);
    }
    EXPECT_EQ(tools.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(prevs.size(), static_cast<size_t>(kThreads * kEach));
  });
  ASSERT_TRUE(shared.close());
  EXPECT_EQ(shared.append({"late", "allow", "executed", "", "", 0}).error().message(), "audit log is closed");
}

// Blocking and asynchronous appends from several threads share commits:
// each is answered once, only after its row is committed, and a with_log
// between them sees the store to itself.
TEST(GroupCommit, AsynchronousAppendsAreAnsweredOnlyWhenCommitted) {
  TempDir dir;
  const std::string db = dir.file("g.db");
  GroupCommitLog shared(AuditLog::open(db, std::nullopt).value());
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr), SQLITE_OK);
  std::mutex reader_mu;
  auto seen = [&](int64_t id) {
    std::lock_guard lock(reader_mu);
    return committed(reader, id);
  };
  constexpr int kThreads = 6, kEach = 150;
  std::vector<int> unseen(kThreads, 0), failed(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        AuditRecord rec{fmt::format("t{}-{}", t, i), "deny", "denied", "r", "", i};
        if ((t + i) % 3 == 0) {
          auto row = shared.append(std::move(rec));
          if (!row) ++failed[t];
          else if (!seen(row->id)) ++unseen[t];
          continue;
        }
        std::promise<AuditResult<AuditRow>> answered;
        auto answer = answered.get_future();
        shared.append_async(std::move(rec), [&](AuditResult<AuditRow> row) {
          if (row && !seen(row->id)) ++unseen[t];
          answered.set_value(std::move(row));
        });
        if (!answer.get()) ++failed[t];
        if (i % 50 == 25) shared.with_log([&](AuditLog& log) { EXPECT_TRUE(log.verify()); });
      }
    });
  for (auto& th : threads) th.join();
  sqlite3_close(reader);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failed[t], 0);
    EXPECT_EQ(unseen[t], 0) << "thread " << t << " was answered before its row was committed";
  }
  EXPECT_EQ(shared.with_log([](AuditLog& log) { return log.verify().value(); }),
            static_cast<uint64_t>(kThreads * kEach));

  ASSERT_TRUE(shared.close());
  std::promise<std::string> late;
  shared.append_async({"late", "deny", "denied", "", "", 0}, [&](AuditResult<AuditRow> row) {
    late.set_value(row ? "stored" : row.error().message());
  });
  EXPECT_EQ(late.get_future().get(), "audit log is closed");
}

// Many asynchronous appends outstanding at once, from several threads: the
// committer goes on from batch to batch, every append is answered exactly
// once after its commit, each thread's rows are chained in the order it
// appended them, and a store dropped while its committer sleeps stops.
// `with_runner`: each batch's answers are handed to a one-thread pool.
void outstanding_appends(bool with_runner) {
  TempDir dir;
  const std::string db = dir.file("o.db");
  boost::asio::thread_pool pool(1);  // one thread keeps a thread's answers in order
  sqlite3* reader = nullptr;
  constexpr int kThreads = 4, kEach = 400;
  std::vector<std::vector<int64_t>> ids(kThreads);
  std::vector<int> unseen(kThreads, 0), failed(kThreads, 0);
  std::mutex mu;
  std::condition_variable all_done;
  int answered = 0;
  {
    GroupCommitLog shared(AuditLog::open(db, std::nullopt).value());
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr),
              SQLITE_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          auto done = [&, t](AuditResult<AuditRow> row) {
            std::lock_guard lock(mu);
            if (!row) ++failed[t];
            else {
              if (!committed(reader, row->id)) ++unseen[t];
              ids[t].push_back(row->id);
            }
            if (++answered == kThreads * kEach) all_done.notify_all();
          };
          GroupCommitLog::AnswerRunner run;
          if (with_runner) run = [&pool](auto job) { boost::asio::post(pool, std::move(job)); };
          shared.append_async({fmt::format("t{}-{}", t, i), "deny", "denied", "r", "", i}, std::move(done),
                              std::move(run));
          if (t == 0 && i == kEach / 2) shared.with_log([](AuditLog& log) { EXPECT_TRUE(log.verify()); });
        }
      });
    for (auto& th : threads) th.join();
    {
      std::unique_lock lock(mu);
      all_done.wait(lock, [&] { return answered == kThreads * kEach; });
    }
    EXPECT_EQ(shared.with_log([](AuditLog& log) { return log.verify().value(); }),
              static_cast<uint64_t>(kThreads * kEach));
  }
  pool.join();
  sqlite3_close(reader);
  EXPECT_EQ(answered, kThreads * kEach);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failed[t], 0);
    EXPECT_EQ(unseen[t], 0) << "thread " << t << " was answered before its row was committed";
    ASSERT_EQ(ids[t].size(), static_cast<std::size_t>(kEach));
    EXPECT_TRUE(std::is_sorted(ids[t].begin(), ids[t].end())) << "thread " << t;
  }
}

TEST(GroupCommit, OutstandingAsynchronousAppendsAreEachAnsweredOnceInOrder) {
  {
    SCOPED_TRACE("answers on the committer");
    outstanding_appends(false);
  }
  {
    SCOPED_TRACE("answers handed to a pool");
    outstanding_appends(true);
  }
}

// Callers that append again as soon as they are answered, as the HTTP
// clients do, while they drop out one by one (so the committer's batches
// shrink to one), and while another thread appends blocking and takes the
// store between commits: every append is answered once, only after its
// commit, and the chain holds every row.
TEST(GroupCommit, CallersThatComeBackAndLeaveAreAllAnswered) {
  TempDir dir;
  const std::string db = dir.file("b.db");
  sqlite3* reader = nullptr;
  constexpr int kCallers = 8, kRounds = 40, kAside = 20;
  std::mutex mu;
  std::condition_variable all_done;
  std::set<int64_t> ids;
  int answered = 0, failed = 0, unseen = 0, expected = 0;
  for (int c = 0; c < kCallers; ++c) expected += kRounds * (c + 1) / kCallers;
  // Outlives the store, whose committer may still be running an answer.
  std::function<void(int, int)> next;
  {
    GroupCommitLog shared(AuditLog::open(db, std::nullopt).value());
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr),
              SQLITE_OK);
    // Caller c appends kRounds * (c + 1) / kCallers times, each append made
    // from the answer to the one before.
    next = [&](int c, int i) {
      if (i == kRounds * (c + 1) / kCallers) return;
      shared.append_async({fmt::format("c{}-{}", c, i), "deny", "denied", "r", "", i},
                          [&, c, i](AuditResult<AuditRow> row) {
                            {
                              std::lock_guard lock(mu);
                              if (!row) ++failed;
                              else {
                                if (!committed(reader, row->id)) ++unseen;
                                ids.insert(row->id);
                              }
                              if (++answered == expected) all_done.notify_all();
                            }
                            next(c, i + 1);
                          });
    };
    for (int c = 0; c < kCallers; ++c) next(c, 0);
    std::thread aside([&] {
      for (int i = 0; i < kAside; ++i) {
        auto row = shared.append({fmt::format("aside-{}", i), "deny", "denied", "r", "", i});
        EXPECT_TRUE(row);
        if (row) {
          std::lock_guard lock(mu);
          ids.insert(row->id);
        }
        shared.with_log([](AuditLog& log) { EXPECT_TRUE(log.verify()); });
      }
    });
    aside.join();
    {
      std::unique_lock lock(mu);
      all_done.wait(lock, [&] { return answered == expected; });
    }
    EXPECT_EQ(shared.with_log([](AuditLog& log) { return log.verify().value(); }),
              static_cast<uint64_t>(expected + kAside));
    EXPECT_TRUE(shared.close());
  }
  sqlite3_close(reader);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(unseen, 0) << "an append was answered before its row was committed";
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(expected + kAside));
}

// A full disk: every kind of append fails with SQLite's own "database or
// disk is full" and leaves the log as it was, with no id given out; once
// there is room again the ids run on from the last stored row and the whole
// log verifies.
TEST(AuditFullDisk, FailedAppendsLeaveNoGapInTheIds) {
  vorn::test::FullDisk disk;
  TempDir dir;
  const std::string db = dir.file("a.db");
  {
    auto log = AuditLog::open(db, std::nullopt).value();
    ASSERT_TRUE(log.append({"t", "allow", "executed", "", "", 1}));
    disk.fill();
    auto one = log.append({"t", "allow", "executed", "", "", 2});
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error().message(), "database or disk is full");
    EXPECT_FALSE(log.append_batch({{"a", "deny", "denied", "", "", 3}, {"b", "deny", "denied", "", "", 4}}));
    disk.clear();
    EXPECT_EQ(log.append({"t", "allow", "executed", "", "", 5}).value().id, 2);
  }
  GroupCommitLog shared(AuditLog::open(db, std::nullopt).value());
  disk.fill();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] { EXPECT_FALSE(shared.append({fmt::format("g{}", t), "deny", "denied", "", "", t})); });
  for (auto& t : threads) t.join();
  std::promise<bool> async_ok;
  shared.append_async({"async", "deny", "denied", "", "", 9}, [&](AuditResult<AuditRow> r) { async_ok.set_value(r.has_value()); });
  EXPECT_FALSE(async_ok.get_future().get());
  disk.clear();
  EXPECT_EQ(shared.append({"t", "allow", "executed", "", "", 6}).value().id, 3);
  EXPECT_EQ(shared.with_log([](AuditLog& log) { return log.verify(); }).value(), 3u);
}

// The failure latch: set by a failed append (a batch, a blocking or an
// asynchronous one), kept by later appends of any other kind, cleared only
// by an append_clearing whose row is stored.
TEST(AuditFullDisk, TheFailureLatchIsClearedOnlyByAStoredClearingAppend) {
  vorn::test::FullDisk disk;
  TempDir dir;
  GroupCommitLog shared(AuditLog::open(dir.file("a.db"), std::nullopt).value());
  EXPECT_FALSE(shared.failing());
  ASSERT_TRUE(shared.append({"t", "allow", "executed", "", "", 1}));
  EXPECT_FALSE(shared.failing());
  disk.fill();
  std::promise<void> answered;
  shared.append_async({"t", "deny", "denied", "", "", 2}, [&](AuditResult<AuditRow>) { answered.set_value(); });
  answered.get_future().get();
  ASSERT_TRUE(shared.failing());
  EXPECT_EQ(*shared.failing(), "database or disk is full");
  EXPECT_FALSE(shared.append_clearing({"t", "allow", "started", "", "", 3}));
  EXPECT_TRUE(shared.failing());
  disk.clear();
  ASSERT_TRUE(shared.append({"t", "deny", "denied", "", "", 4}));
  EXPECT_TRUE(shared.failing()) << "only a clearing append clears the latch";
  ASSERT_TRUE(shared.append_clearing({"t", "allow", "started", "", "", 5}));
  EXPECT_FALSE(shared.failing());
}

}  // namespace
}  // namespace vorn::audit
