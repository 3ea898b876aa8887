// One audit store shared by the threads of one process, with group commit:
// appends that arrive while a commit is under way wait for it to end, and
// then one thread stores all of them in the next transaction, so that
// concurrent calls share one disk flush instead of queueing for one each.
// Every append is answered only after the commit holding its row is
// durable.
//
// An append either blocks its thread (`append`) or hands over a callback
// (`append_async`), so that a caller waiting for a commit holds no thread.
// A blocking append that finds no commit under way commits at once on its
// own thread. Asynchronous appends are committed by the store's committer
// thread (started by the first of them): once it has the turn it goes on
// committing, batch after batch, for as long as appends queue up while it
// writes, and hands each batch's answers on as soon as it is committed; so
// in a busy period the next batch never waits for a thread to be woken for
// it. When a commit ends, each blocking append of it is woken on its own;
// the turn passes to a waiting `with_log` first, then to the oldest append
// still queued.
//
//   GroupCommitLog shared(std::move(log));
//   auto row = shared.append(record);          // from any thread
//   shared.append_async(record, [](AuditResult<AuditRow> r) { ... });
//   shared.with_log([](AuditLog& log) { ... });  // exclusive use
#pragma once

#include <atomic>
#include <condition_variable>
#include <string>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "audit/audit_log.hpp"

namespace vorn::audit {

class GroupCommitLog {
 public:
  using AppendDone = std::move_only_function<void(AuditResult<AuditRow>)>;
  // Runs the job it is given soon, on some other thread.
  using AnswerRunner = std::move_only_function<void(std::move_only_function<void()>)>;

  explicit GroupCommitLog(AuditLog log) : log_(std::move(log)) {}
  GroupCommitLog(const GroupCommitLog&) = delete;
  GroupCommitLog& operator=(const GroupCommitLog&) = delete;
  // Joins the committer thread; no append may still be waiting.
  ~GroupCommitLog();

  // Stores `record` chained after every row committed before it; returns
  // the stored row once its transaction is committed. Rows of one batch
  // are chained in the order their appends arrived. The calling thread may
  // commit rows of other appends meanwhile.
  AuditResult<AuditRow> append(AuditRecord record);

  // Stores `record` as `append` does and returns at once; `done` is called
  // with no lock held once its transaction is committed (or has failed),
  // on the committer thread, or on a blocking append's thread that
  // committed the row. `done` must be brief: the next commit waits for it.
  // Given `run`, the committer hands the answering of a whole batch whose
  // first append is this one to `run` instead (one hand-off for the batch
  // rather than a wake-up of each caller's thread from the committer).
  void append_async(AuditRecord record, AppendDone done, AnswerRunner run = nullptr);

  // Runs `f` on the store with no commit under way and none starting.
  template <typename F>
  auto with_log(F&& f) {
    Turn turn(*this);
    return f(log_);
  }

  // Closes the store (see AuditLog::close) once the commit under way, if
  // any, has ended; later appends answer "audit log is closed".
  AuditResult<void> close();

  // The failure latch: set by every append that fails (blocking or not),
  // with the failure's text; cleared only when an append made through
  // `append_clearing` is committed. While it is set, a caller that is about
  // to do something it must record proves first that the store takes rows.
  // The failure text while the latch is set; none otherwise.
  std::optional<std::string> failing();
  // `append`, which clears the latch once its row is committed.
  AuditResult<AuditRow> append_clearing(AuditRecord record);

 private:
  // One queued append. A blocking one waits on its own condition
  // variable; an asynchronous one is owned by the queue until answered.
  struct Pending {
    AuditRecord record;
    std::optional<AuditResult<AuditRow>> result;
    std::condition_variable* wake = nullptr;  // set: a blocking append
    bool turn = false;                        // a blocking append is to commit
    AppendDone done;                          // an asynchronous append's
    AnswerRunner run;                         // may be empty
    bool clears = false;                      // committed: clears the latch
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

  // Queues `p`; true when the caller is to take the turn for it.
  bool enqueue_locked(Pending* p);
  // Commits every queued append as one transaction (the lock is released
  // meanwhile) and hands their results over; the asynchronous ones are
  // moved to `answered`, to be called once the lock is released.
  void commit_queued(std::unique_lock<std::mutex>& lock, std::vector<Pending*>& answered);
  // Gives up the turn after a commit or a with_log: to a waiting with_log,
  // the oldest queued blocking append, or the committer. The committer
  // itself keeps the turn while anything is queued: true then.
  bool pass_turn_locked(bool committer);
  static void answer_one(std::unique_ptr<Pending> owned);
  static void answer(std::vector<Pending*>& answered);
  // Answers `answered` through the first one's runner, or here.
  static void hand_over(std::vector<Pending*>& answered);
  void committer_loop();
  AuditResult<AuditRow> append_pending(Pending& mine);

  std::mutex mu_;
  std::condition_variable turn_free_;  // with_log waits here
  std::condition_variable work_;       // the committer waits here
  int turns_waiting_ = 0;
  bool writing_ = false;          // someone holds the turn (a commit or a with_log)
  bool committer_turn_ = false;   // the turn was handed to the committer
  bool stopping_ = false;
  std::vector<Pending*> queue_;   // appends waiting for the next commit
  std::optional<std::string> failing_;  // the latch (under mu_)
  std::atomic<bool> latched_{false};    // failing_ is set: read without mu_
  std::thread committer_;         // started by the first asynchronous append
  AuditLog log_;                  // used only by the turn's holder
};

}  // namespace vorn::audit
