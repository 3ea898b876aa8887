#include "audit/group_commit.hpp"

#include <memory>
#include <system_error>

namespace vorn::audit {

GroupCommitLog::~GroupCommitLog() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  work_.notify_one();
  if (committer_.joinable()) committer_.join();
}

GroupCommitLog::Turn::Turn(GroupCommitLog& g) : g_(g) {
  std::unique_lock lock(g_.mu_);
  ++g_.turns_waiting_;
  g_.turn_free_.wait(lock, [&] { return !g_.writing_; });
  --g_.turns_waiting_;
  g_.writing_ = true;
}

GroupCommitLog::Turn::~Turn() {
  std::lock_guard lock(g_.mu_);
  g_.pass_turn_locked(false);
}

bool GroupCommitLog::enqueue_locked(Pending* p) {
  queue_.push_back(p);
  // A with_log that waits goes first; the append then waits for it.
  if (writing_ || turns_waiting_ > 0) return false;
  writing_ = true;
  return true;
}

void GroupCommitLog::commit_queued(std::unique_lock<std::mutex>& lock, std::vector<Pending*>& answered) {
  std::vector<Pending*> batch;
  batch.swap(queue_);
  if (batch.empty()) return;
  lock.unlock();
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
  // A blocking append reads its result only while holding the lock.
  lock.lock();
  // One batch is one transaction: its rows are all stored or none is.
  if (!results.empty() && !results.front()) {
    failing_ = results.front().error().message();
    latched_ = true;
  } else {
    for (Pending* p : batch)
      if (p->clears) {
        failing_.reset();
        latched_ = false;
        break;
      }
  }
  for (std::size_t i = 0; i < batch.size(); ++i) {
    batch[i]->result = std::move(results[i]);
    if (batch[i]->wake) batch[i]->wake->notify_one();
    else answered.push_back(batch[i]);
  }
}

bool GroupCommitLog::pass_turn_locked(bool committer) {
  if (turns_waiting_ > 0 || queue_.empty()) {
    writing_ = false;
    if (turns_waiting_ > 0) turn_free_.notify_all();
    return false;
  }
  if (committer) return true;
  Pending* next = queue_.front();
  if (next->wake) {
    next->turn = true;
    next->wake->notify_one();
  } else {
    committer_turn_ = true;
    work_.notify_one();
  }
  return false;
}

// Frees a committed append, then gives its answer (the callback may start
// another append at once).
void GroupCommitLog::answer_one(std::unique_ptr<Pending> owned) {
  AppendDone done = std::move(owned->done);
  AuditResult<AuditRow> result = std::move(*owned->result);
  owned.reset();
  done(std::move(result));
}

void GroupCommitLog::answer(std::vector<Pending*>& answered) {
  for (Pending* p : answered) answer_one(std::unique_ptr<Pending>(p));
  answered.clear();
}

void GroupCommitLog::hand_over(std::vector<Pending*>& answered) {
  if (answered.empty() || !answered.front()->run) return answer(answered);
  AnswerRunner run = std::move(answered.front()->run);
  // The job owns the appends: dropped unrun, it still frees them.
  std::vector<std::unique_ptr<Pending>> owned;
  owned.reserve(answered.size());
  for (Pending* p : answered) owned.emplace_back(p);
  answered.clear();
  run([owned = std::move(owned)]() mutable {
    for (auto& p : owned) answer_one(std::move(p));
  });
}

void GroupCommitLog::committer_loop() {
  std::vector<Pending*> answered;
  std::unique_lock lock(mu_);
  for (;;) {
    work_.wait(lock, [&] { return committer_turn_ || stopping_; });
    if (!committer_turn_) return;
    committer_turn_ = false;
    // Batch after batch while appends queue up meanwhile; each batch's
    // answers are handed on before the next one is committed.
    bool more = true;
    while (more) {
      commit_queued(lock, answered);
      more = pass_turn_locked(true);
      lock.unlock();
      hand_over(answered);
      lock.lock();
    }
  }
}

AuditResult<AuditRow> GroupCommitLog::append(AuditRecord record) {
  Pending mine;
  mine.record = std::move(record);
  return append_pending(mine);
}

AuditResult<AuditRow> GroupCommitLog::append_clearing(AuditRecord record) {
  Pending mine;
  mine.record = std::move(record);
  mine.clears = true;
  return append_pending(mine);
}

std::optional<std::string> GroupCommitLog::failing() {
  if (!latched_.load(std::memory_order_acquire)) return std::nullopt;
  std::lock_guard lock(mu_);
  return failing_;
}

AuditResult<AuditRow> GroupCommitLog::append_pending(Pending& mine) {
  std::condition_variable wake;
  mine.wake = &wake;
  std::unique_lock lock(mu_);
  if (!enqueue_locked(&mine)) wake.wait(lock, [&] { return mine.result || mine.turn; });
  if (mine.result) return std::move(*mine.result);
  // This thread holds the turn: it commits everything queued, its own row
  // included, and passes the turn on.
  std::vector<Pending*> answered;
  commit_queued(lock, answered);
  pass_turn_locked(false);
  AuditResult<AuditRow> result = std::move(*mine.result);
  lock.unlock();
  answer(answered);
  return result;
}

void GroupCommitLog::append_async(AuditRecord record, AppendDone done, AnswerRunner run) {
  auto owned = std::make_unique<Pending>();
  owned->record = std::move(record);
  owned->done = std::move(done);
  owned->run = std::move(run);
  std::unique_lock lock(mu_);
  if (!committer_.joinable()) {
    try {
      committer_ = std::thread([this] { committer_loop(); });
    } catch (const std::system_error&) {
      // No thread to commit on (the process is out of threads): this append
      // commits on the caller's thread as a blocking one does, and is
      // answered the same way, once its row is committed.
      lock.unlock();
      AppendDone answer_now = std::move(owned->done);
      answer_now(append(std::move(owned->record)));
      return;
    }
  }
  Pending* p = owned.release();  // the queue's until answered
  if (!enqueue_locked(p)) return;
  committer_turn_ = true;
  lock.unlock();
  work_.notify_one();
}

AuditResult<void> GroupCommitLog::close() {
  Turn turn(*this);
  return log_.close();
}

}  // namespace vorn::audit
