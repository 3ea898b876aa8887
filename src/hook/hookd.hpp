// The hook daemon, `vorn hookd`: the long-running companion of the hook that
// remembers across calls. Post-tool reports feed its taint memory, so that a
// later command or fetch carrying data read earlier is contained; it also
// counts calls against budgets and records every decision itself. One
// thread accepts and reads every connection without ever blocking on one
// (a client that sends nothing, or sends slowly, holds up only itself), and
// a few threads decide and answer the requests that have come whole.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "audit/audit_log.hpp"
#include "audit/group_commit.hpp"
#include "common/error.hpp"
#include "common/json_text.hpp"
#include "config/hook_config.hpp"
#include "gateway/budget.hpp"
#include "gateway/taint.hpp"
#include "hook/guardrail.hpp"

namespace vorn::hook {

struct HookdState {
  config::HookConfig config;
  audit::GroupCommitLog audit;  // connections served at once share commits
  std::mutex budget_lock;
  gateway::CallBudget budget;
  std::mutex taint_lock;
  gateway::TaintSet taint;
  // The log the daemon records in (audit::resolved_audit_db_path), named in
  // every verdict so that a hook believes only a daemon that records where
  // it would.
  std::string audit_log;

  HookdState(config::HookConfig c, audit::AuditLog a, gateway::CallBudget b)
      : config(std::move(c)), audit(std::move(a)), budget(std::move(b)) {}
};

// The daemon's budget from VORN_MAX_CALLS, VORN_MAX_CALLS_PER_TOOL and
// VORN_RATE_PER_MIN (unset or unusable: no limit), 60-second window.
gateway::CallBudget hookd_budget_from_env();

// The compact text of an error reply.
std::string hookd_send_error(std::string_view reason);

// A member's string value, or none when absent or not a string.
std::optional<std::string> json_string_field(const json& value, std::string_view key);

// Answers one complete request text: the reply to send. Decides, applies
// the taint and budget checks and appends the audit record. A call that
// cannot be recorded is not allowed: denied (unrecordable_text) in a guard
// mode; in ride-along answered with an error, so that the hook decides and
// records it itself.
std::string hookd_handle(HookdState& state, std::string_view request);

// The listening socket, bound with permission bits 0600 from the start.
class HookdListener {
 public:
  explicit HookdListener(int fd) : fd_(fd) {}
  HookdListener(HookdListener&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  HookdListener(const HookdListener&) = delete;
  HookdListener& operator=(const HookdListener&) = delete;
  HookdListener& operator=(HookdListener&&) = delete;
  ~HookdListener();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Removes a stale socket at the path (never anything else), binds and
// listens. The error is the system's text.
std::expected<HookdListener, std::string> hookd_bind(const std::filesystem::path& path);

// Connections open at once at most (fewer when the descriptor limit leaves
// less room, 64 descriptors kept back); at the cap the connection open
// longest without sending a byte (else the oldest) is closed to make room
// for a newcomer.
inline constexpr std::size_t kHookdMaxConnections = 4096;
// Threads deciding and answering whole requests.
inline constexpr std::size_t kHookdAnswerThreads = 8;

// How long a connection may stay silent before its first byte: a quarter
// of the client's own time-out, so that a daemon beset by silent clients
// still answers real ones in time. The whole request must come within the
// time-out itself.
std::chrono::milliseconds hookd_first_byte_deadline();

// Serves one accepted connection completely and closes it (peer of another
// user: closed unanswered; request over 1 MiB or slower than the time-out:
// dropped unanswered).
void hookd_serve_connection(HookdState& state, int fd);

// Accepts and serves one connection completely on the calling thread.
void hookd_serve_one(HookdState& state, const HookdListener& listener);

// Binds, announces itself and serves forever (see above); returns only a
// set-up error.
std::expected<void, std::string> hookd_serve(HookdState& state, const std::filesystem::path& path);

// The `hookd` command.
CmdOutcome cmd_hookd(const std::vector<std::string>& args);

}  // namespace vorn::hook
