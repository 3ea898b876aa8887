#include "audit/group_commit.hpp"

namespace vorn::audit {

GroupCommitLog::Turn::Turn(GroupCommitLog& g) : g_(g) {
  std::unique_lock lock(g_.mu_);
  g_.cv_.wait(lock, [&] { return !g_.writing_; });
  g_.writing_ = true;
}

GroupCommitLog::Turn::~Turn() {
  {
    std::lock_guard lock(g_.mu_);
    g_.writing_ = false;
  }
  g_.cv_.notify_all();
}

AuditResult<AuditRow> GroupCommitLog::append(AuditRecord record) {
  Pending mine{std::move(record), std::nullopt};
  std::unique_lock lock(mu_);
  queue_.push_back(&mine);
  while (!mine.result) {
    if (writing_) {
      cv_.wait(lock);
      continue;
    }
    // This thread commits everything queued so far, its own row included.
    writing_ = true;
    std::vector<Pending*> batch;
    batch.swap(queue_);
    lock.unlock();
    // The results are handed over under the lock: a waiter reads its own
    // only while holding it.
    std::vector<AuditResult<AuditRow>> results;
    results.reserve(batch.size());
    if (batch.size() == 1) {
      results.push_back(log_.append(std::move(batch.front()->record)));
    } else {
      std::vector<AuditRecord> records;
      records.reserve(batch.size());
      for (Pending* p : batch) records.push_back(std::move(p->record));
      auto rows = log_.append_batch(std::move(records));
      for (std::size_t i = 0; i < batch.size(); ++i) {
        if (rows) results.push_back(std::move((*rows)[i]));
        else results.push_back(std::unexpected(rows.error()));
      }
    }
    lock.lock();
    for (std::size_t i = 0; i < batch.size(); ++i) batch[i]->result = std::move(results[i]);
    writing_ = false;
    cv_.notify_all();
  }
  return std::move(*mine.result);
}

AuditResult<void> GroupCommitLog::close() {
  Turn turn(*this);
  return log_.close();
}

}  // namespace vorn::audit
