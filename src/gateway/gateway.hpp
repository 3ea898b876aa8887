// The gateway record and its request dispatcher: everything one tools/call
// needs, shared by every session as the MCP request handler. A call is
// decided (capabilities, then budgets), offered to the workflow or run,
// recorded in the audit log, reported to the caller's session and answered.
//
// Locks are held only around shared state, never across a tool's run: the
// budget lock around the budget check, the workflow lock around the
// chart's step, the taint lock around the taint memory, the audit log's
// own lock around the append; each alone, never two at once. Calls of
// different sessions run side by side; the notification goes out after
// the audit append.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audit/audit_log.hpp"
#include "audit/group_commit.hpp"
#include "gateway/approver.hpp"
#include "gateway/budget.hpp"
#include "gateway/capabilities.hpp"
#include "gateway/catalogue.hpp"
#include "gateway/egress.hpp"
#include "gateway/js_runner.hpp"
#include "gateway/policy_file.hpp"
#include "gateway/tools.hpp"
#include "gateway/workflow_sanction.hpp"
#include "mcp/session.hpp"

namespace mcp {
class SessionTable;
}

namespace vorn::gateway {

// Where the log notification of a call goes: the push channel of the
// caller's Streamable HTTP session. Whether it was delivered is not looked at.
class LogNotifier {
 public:
  virtual ~LogNotifier() = default;
  virtual void push(const std::string& session_id, mcp::McpMethod method, json params) = 0;
};

// The notifier over the Streamable HTTP session table (push_to_session).
std::unique_ptr<LogNotifier> session_table_notifier(std::shared_ptr<mcp::SessionTable> table);

// The gateway core: the capability table and the audit log.
struct Gateway {
  CapabilityTable table;
  audit::AuditLog audit;
};

class GatewayServer final : public mcp::McpHandler {
 public:
  // `workspace` is the canonical workspace root. The fetcher is the
  // NotEnabledFetcher; no budget limit, ceiling, policy, workflow or notifier.
  GatewayServer(Gateway core, std::vector<ToolDef> catalogue, std::filesystem::path workspace, EgressPolicy egress,
                std::unique_ptr<Approver> approver);
  ~GatewayServer() override;

  // Finishing the record before it is shared; each replaces an earlier one.
  GatewayServer& with_workflow(std::unique_ptr<WorkflowSanction> chart);
  GatewayServer& with_policy(PolicyFile policy);
  GatewayServer& with_notifier(std::shared_ptr<mcp::SessionTable> table);
  GatewayServer& with_notifier(std::unique_ptr<LogNotifier> notifier);
  GatewayServer& with_fetcher(std::unique_ptr<Fetcher> fetcher);
  GatewayServer& set_ceiling(const Profile* ceiling);
  GatewayServer& set_budget(CallBudget budget);
  // Where run_code's runs wait for a place (default: run_slots() places,
  // kRunMaxWait).
  GatewayServer& with_run_queue(std::size_t slots, std::chrono::milliseconds max_wait);

  const CapabilityTable& capability_table() const { return table_; }
  const std::vector<ToolDef>& catalogue() const { return catalogue_; }
  const std::filesystem::path& workspace() const { return workspace_; }
  const EgressPolicy& egress() const { return egress_; }
  const Approver& approver() const { return *approver_; }
  const Profile* ceiling() const { return ceiling_; }
  const PolicyFile* policy() const { return policy_ ? &*policy_ : nullptr; }
  CallBudget budget_snapshot();

  // Answers tools/list and tools/call; any other method is UnknownMethod.
  mcp::RequestOutcome dispatch_request(const mcp::RequestContext& ctx, mcp::McpMethod method, json params);

  // The audit log, for its sole use (for the demonstrations' read-back).
  template <typename F>
  auto with_audit(F&& f) {
    return audit_.with_log(std::forward<F>(f));
  }

  // Ends the audit store's use: every committed row goes into the database
  // file itself and the store is closed; a later call is answered "audit
  // write failed: audit log is closed". For a server being stopped.
  audit::AuditResult<void> close_audit() { return audit_.close(); }

  // McpHandler: both request forms run the whole dispatch synchronously.
  boost::asio::awaitable<mcp::RequestOutcome> handle_request(mcp::McpMethod method, json params) override;
  boost::asio::awaitable<mcp::RequestOutcome> handle_request_with_context(const mcp::RequestContext& ctx,
                                                                          mcp::McpMethod method,
                                                                          json params) override;
  // A request other than tools/call (tools/list) is answered on the
  // calling thread. A tools/call decided without running anything (denied,
  // or over its budget) is decided on the calling thread and awaits its
  // audit commit without holding any thread (the audit store's committer
  // commits it). run_code waits for a place in the run queue holding no
  // thread, and runs there; any other tool runs on `pool`.
  boost::asio::awaitable<mcp::RequestOutcome> handle_request_with_pool(const mcp::RequestContext& ctx,
                                                                       mcp::McpMethod method, json params,
                                                                       boost::asio::any_io_executor pool) override;
  // initialize (the library's own answer) and notifications (ignored) do
  // no work that could wait: both are answered on the calling thread.
  boost::asio::awaitable<mcp::InitializeOutcome> initialize_with_pool(const mcp::InitializeParams& params,
                                                                      const mcp::ServerInfo& info,
                                                                      boost::asio::any_io_executor pool) override;
  boost::asio::awaitable<mcp::NotificationOutcome> handle_notification_with_pool(
      mcp::McpMethod method, json params, boost::asio::any_io_executor pool) override;

 private:
  // What one tools/call decided and answered.
  struct CallRecord {
    std::string decision;
    std::string outcome;
    std::string reason;
    mcp::CallToolResult result;
  };
  // One tools/call: what it asks and, once decided, its record. A call the
  // capabilities and the budget allow is still to be carried out.
  struct CallPlan {
    mcp::CallToolParams call;
    CallRecord rec;
    bool to_carry_out = false;
  };

  mcp::RequestOutcome call_tool(const mcp::RequestContext& ctx, json params);
  // Reads the call and decides it as far as the capabilities and the budget
  // go; quick, holds only the budget lock.
  std::expected<CallPlan, mcp::McpWireError> plan_call(const mcp::RequestContext& ctx, json params);
  // Offers an allowed call to the workflow or runs its tool (may take long).
  void carry_out(const mcp::RequestContext& ctx, CallPlan& plan);
  // Offers the call to the workflow, if one is installed: true when it
  // decided the call (the tool then never runs).
  bool offer_to_workflow(CallPlan& plan);
  // Runs the call's tool and records its outcome.
  void run_tool(CallPlan& plan);
  // The record of a run that found no place in time.
  void record_busy(CallPlan& plan);
  // Whether an allowed call may be carried out as far as the audit log
  // goes. Once an append has failed, every allowed call first records a
  // row of its own (outcome "started"); the call goes on only when that row
  // is stored (which also tells later calls that the log takes rows
  // again), and is otherwise refused before anything runs.
  bool recordable(const mcp::RequestContext& ctx, CallPlan& plan);
  // The answer of a call refused because the audit log cannot record it.
  static mcp::RequestOutcome answer_unrecordable(const CallPlan& plan);
  static audit::AuditRecord audit_entry(const mcp::RequestContext& ctx, const CallPlan& plan);
  // The answer once the row is committed; the session is notified first.
  mcp::RequestOutcome answer_call(const mcp::RequestContext& ctx, CallPlan& plan,
                                  const audit::AuditResult<audit::AuditRow>& appended);
  // Appends holding no thread while it waits; resumes the caller on its own
  // executor once the row is committed (see GroupCommitLog::append_async).
  boost::asio::awaitable<audit::AuditResult<audit::AuditRow>> append_committed(audit::AuditRecord entry);
  // Runs `run` on the run queue holding no thread while it waits; false
  // when it found no place in time (`run` then never runs).
  boost::asio::awaitable<bool> run_queued(std::string key, std::function<void()> run);

  std::unique_ptr<RunQueue> runs_;
  std::mutex workflow_mutex_;
  std::unique_ptr<WorkflowSanction> workflow_;
  std::optional<PolicyFile> policy_;
  std::vector<ToolDef> catalogue_;
  std::filesystem::path workspace_;
  CapabilityTable table_;
  audit::GroupCommitLog audit_;
  EgressPolicy egress_;
  std::unique_ptr<Approver> approver_;
  std::unique_ptr<Fetcher> fetcher_;
  TaintGuard taint_;
  std::mutex budget_mutex_;
  CallBudget budget_;
  const Profile* ceiling_ = nullptr;
  std::unique_ptr<LogNotifier> notifier_;
};

std::unique_ptr<GatewayServer> new_gateway_server(Gateway core, std::vector<ToolDef> catalogue,
                                                  std::filesystem::path workspace, EgressPolicy egress,
                                                  std::unique_ptr<Approver> approver);

// The caller as the capability rules see it.
Caller caller_of(const mcp::RequestContext& ctx);

// Milliseconds since the Unix epoch (0 before it).
std::int64_t now_epoch_ms();

}  // namespace vorn::gateway
