#include "audit/group_commit.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>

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

}  // namespace
}  // namespace vorn::audit
