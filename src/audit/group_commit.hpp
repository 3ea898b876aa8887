// One audit store shared by the threads of one process, with group commit:
// appends that arrive while a commit is under way wait for it to end, and
// then one of them stores all of them in the next transaction, so that
// concurrent calls share one disk flush instead of queueing for one each.
// Every append returns only after the commit holding its row is durable;
// an append that arrives alone is stored at once, on its own thread.
//
//   GroupCommitLog shared(std::move(log));
//   auto row = shared.append(record);          // from any thread
//   shared.with_log([](AuditLog& log) { ... });  // exclusive use
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "audit/audit_log.hpp"

namespace vorn::audit {

class GroupCommitLog {
 public:
  explicit GroupCommitLog(AuditLog log) : log_(std::move(log)) {}
  GroupCommitLog(const GroupCommitLog&) = delete;
  GroupCommitLog& operator=(const GroupCommitLog&) = delete;

  // Stores `record` chained after every row committed before it; returns
  // the stored row once its transaction is committed. Rows of one batch
  // are chained in the order their appends arrived.
  AuditResult<AuditRow> append(AuditRecord record);

  // Runs `f` on the store with no commit under way and none starting.
  template <typename F>
  auto with_log(F&& f) {
    Turn turn(*this);
    return f(log_);
  }

  // Closes the store (see AuditLog::close) once the commit under way, if
  // any, has ended; later appends answer "audit log is closed".
  AuditResult<void> close();

 private:
  struct Pending {
    AuditRecord record;
    std::optional<AuditResult<AuditRow>> result;
  };
  // Exclusive use of the store: waits until no one else writes.
  class Turn {
   public:
    explicit Turn(GroupCommitLog& g);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    GroupCommitLog& g_;
  };

  std::mutex mu_;
  std::condition_variable cv_;
  bool writing_ = false;          // a commit (or a with_log) is under way
  std::vector<Pending*> queue_;   // appends waiting for the next commit
  AuditLog log_;                  // used only by whoever set `writing_`
};

}  // namespace vorn::audit
