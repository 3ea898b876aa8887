/*
 * Answers MCP requests and takes each tools/call through fixed steps that fill in one CallPlan.
 * plan_call reads and decides the call, recordable makes sure the audit log can take it, then the
 * workflow or the tool settles the outcome, and answer_call replies after the audit append.
 * call_tool does this synchronously, while handle_request_with_pool does the same steps without
 * blocking the calling thread on a tool's run. The two routes must keep the same order of steps.
 * Settings that are read without a lock have to be in place before the first request.
 */
#include "gateway/gateway.hpp"

#include <chrono>

#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "mcp/session_table.hpp"
#include "mcp/types.hpp"

namespace vorn::gateway {

namespace {

class SessionTableNotifier final : public LogNotifier {
 public:
  explicit SessionTableNotifier(std::shared_ptr<mcp::SessionTable> table) : table_(std::move(table)) {}
  void push(const std::string& session_id, mcp::McpMethod method, json params) override {
    // With a null table, push does nothing, so the notifier can be built without one.
    if (table_) (void)mcp::push_to_session(*table_, session_id, method, std::move(params));
  }

 private:
  std::shared_ptr<mcp::SessionTable> table_;
};

constexpr std::string_view kBudgetText =
    "usage budget reached ({}) — this call was contained. Vorn caps how many calls an agent may make, so a "
    "runaway or compromised agent can't hammer your systems or run up an unbounded bill.";

}  // namespace

std::unique_ptr<LogNotifier> session_table_notifier(std::shared_ptr<mcp::SessionTable> table) {
  return std::make_unique<SessionTableNotifier>(std::move(table));
}

Caller caller_of(const mcp::RequestContext& ctx) { return Caller{ctx.principal, ctx.roles, ctx.claims}; }

// This is wall-clock time, which can step backwards when the system clock is set, so it does not
// prove the order of two rows.
std::int64_t now_epoch_ms() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

GatewayServer::GatewayServer(Gateway core, std::vector<ToolDef> catalogue, std::filesystem::path workspace,
                             EgressPolicy egress, std::unique_ptr<Approver> approver)
    : catalogue_(std::move(catalogue)),
      workspace_(std::move(workspace)),
      table_(std::move(core.table)),
      audit_(std::move(core.audit)),
      egress_(std::move(egress)),
      approver_(approver ? std::move(approver) : std::make_unique<NoApprover>()),
      fetcher_(std::make_unique<NotEnabledFetcher>()) {
  runs_ = std::make_unique<RunQueue>(run_slots(), kRunMaxWait);
}

GatewayServer::~GatewayServer() = default;

std::unique_ptr<GatewayServer> new_gateway_server(Gateway core, std::vector<ToolDef> catalogue,
                                                  std::filesystem::path workspace, EgressPolicy egress,
                                                  std::unique_ptr<Approver> approver) {
  return std::make_unique<GatewayServer>(std::move(core), std::move(catalogue), std::move(workspace),
                                         std::move(egress), std::move(approver));
}

GatewayServer& GatewayServer::with_workflow(std::unique_ptr<WorkflowSanction> chart) {
  // The same mutex guards offer_to_workflow, so a chart is not replaced in the middle of a step.
  std::lock_guard lock(workflow_mutex_);
  workflow_ = std::move(chart);
  return *this;
}

GatewayServer& GatewayServer::with_policy(PolicyFile policy) {
  // No lock is taken here, and plan_call reads the policy without one, so this must not run beside
  // a call.
  policy_ = std::move(policy);
  return *this;
}

GatewayServer& GatewayServer::with_notifier(std::shared_ptr<mcp::SessionTable> table) {
  notifier_ = session_table_notifier(std::move(table));
  return *this;
}

GatewayServer& GatewayServer::with_notifier(std::unique_ptr<LogNotifier> notifier) {
  // A null notifier turns notifications off; answer_call tests for it.
  notifier_ = std::move(notifier);
  return *this;
}

GatewayServer& GatewayServer::with_fetcher(std::unique_ptr<Fetcher> fetcher) {
  // A null fetcher falls back to NotEnabledFetcher, which keeps the dereference in run_tool valid.
  fetcher_ = fetcher ? std::move(fetcher) : std::make_unique<NotEnabledFetcher>();
  return *this;
}

GatewayServer& GatewayServer::with_run_queue(std::size_t slots, std::chrono::milliseconds max_wait) {
  // The earlier queue is destroyed here without a lock, so this belongs before the first run_code
  // call.
  runs_ = std::make_unique<RunQueue>(slots, max_wait);
  return *this;
}

GatewayServer& GatewayServer::set_ceiling(const Profile* ceiling) {
  // Only the pointer is kept: the profile must outlive the server. Null means no ceiling.
  ceiling_ = ceiling;
  return *this;
}

GatewayServer& GatewayServer::set_budget(CallBudget budget) {
  std::lock_guard lock(budget_mutex_);
  budget_ = std::move(budget);
  return *this;
}

CallBudget GatewayServer::budget_snapshot() {
  std::lock_guard lock(budget_mutex_);
  // The returned copy is made before the lock is released, so it is consistent even while calls
  // are being checked.
  return budget_;
}

mcp::RequestOutcome GatewayServer::dispatch_request(const mcp::RequestContext& ctx, mcp::McpMethod method,
                                                    json params) {
  switch (method) {
    case mcp::McpMethod::ToolsList: {
      mcp::ListToolsResult list;
      // The list does not depend on the caller: it holds the whole catalogue, and what a caller
      // may use is decided when a tool is called.
      for (const auto& def : catalogue_) list.tools.push_back(mcp::ToolDef{def.name, def.description, def.input_schema});
      auto v = mcp::serialize_list_tools_result(list);
      if (!v) return std::unexpected(mcp::McpWireError::internal_error("serialising ListToolsResult: " + v.error()));
      return std::move(*v);
    }
    case mcp::McpMethod::ToolsCall:
      return call_tool(ctx, std::move(params));
    default:
      return std::unexpected(mcp::McpWireError::unknown_method(std::string(mcp::method_name(method))));
  }
}

// An error is returned only for parameters that cannot be read, and such a request gets no audit
// row. A refusal is a normal plan with its record filled in and to_carry_out false, so that it is
// still audited and answered as a tool result.
std::expected<GatewayServer::CallPlan, mcp::McpWireError> GatewayServer::plan_call(const mcp::RequestContext& ctx,
                                                                                  json params) {
  auto call = mcp::call_tool_params_from_value(std::move(params));
  if (!call) return std::unexpected(mcp::McpWireError::invalid_params("tools/call", call.error()));
  CallPlan plan;
  plan.call = std::move(*call);
  const std::string& tool = plan.call.name;
  CallRecord& rec = plan.rec;

  // The capability check takes no lock: the table is read-only.
  const CapSet granted = granted_for_caller(table_, caller_of(ctx), policy(), ceiling_);
  const CapabilityCheck check = check_capabilities(table_, tool, granted);

  // Capabilities come before the budget, so a denied call never reaches check_budget.
  if (!check.allowed()) {
    rec.decision = "deny";
    rec.outcome = "denied";
    rec.reason = deny_reason(check);
    rec.result = mcp::CallToolResult::error(fmt::format("denied: {} — {}", tool, rec.reason));
    return plan;
  }
  // The decision stays "allow" whatever follows. A call over its budget is recorded as "allow"
  // with outcome "contained" and a reason starting "budget_exceeded:".
  rec.decision = "allow";
  // The budget lock covers the check alone: the tool runs with no
  // gateway lock held, so a long call never holds up another session's.
  std::optional<std::string> exhausted;
  {
    std::lock_guard budget_lock(budget_mutex_);
    exhausted = check_budget(budget_, ctx.principal, tool, now_epoch_secs());
  }
  if (exhausted) {
    rec.outcome = "contained";
    rec.reason = "budget_exceeded:" + *exhausted;
    rec.result = mcp::CallToolResult::error(fmt::format(fmt::runtime(kBudgetText), *exhausted));
    return plan;
  }
  // The outcome is still empty here; the workflow, the tool, record_busy or recordable fills it
  // in.
  plan.to_carry_out = true;
  return plan;
}

// True means that the record is complete, whether the chart advanced or refused the call; false
// means that the caller has to run the tool itself.
bool GatewayServer::offer_to_workflow(CallPlan& plan) {
  const std::string& tool = plan.call.name;
  CallRecord& rec = plan.rec;
  std::unique_lock workflow_lock(workflow_mutex_);
  if (!workflow_) return false;
  // While a workflow is installed the tool itself never runs.
  const ChartStep step = workflow_->offer(tool);
  // The step is held by value, so the texts below are built without keeping other calls from the
  // chart.
  workflow_lock.unlock();
  if (step.kind == ChartStep::Kind::Advanced) {
    rec.outcome = "executed";
    rec.reason = "workflow:" + step.label;
    rec.result = mcp::CallToolResult::text(fmt::format("{} — workflow advanced to '{}'", tool, step.label));
  } else {
    rec.outcome = "contained";
    rec.reason = "not_sanctioned:" + step.label;
    rec.result = mcp::CallToolResult::error(
        fmt::format("not sanctioned: '{}' is not permitted in workflow state '{}'", tool, step.label));
  }
  return true;
}

void GatewayServer::run_tool(CallPlan& plan) {
  CallRecord& rec = plan.rec;
  // The one taint_ serves the calls of all sessions, while the workspace and egress policy are the
  // server's own.
  ToolContext tctx{workspace_, egress_, *approver_, *fetcher_, taint_};
  ToolOutcome out = execute_tool(tctx, plan.call.name, plan.call.arguments);
  // A tool's failure is an answer of its own, marked as an error and recorded as "contained"; it
  // does not become a wire error.
  rec.outcome = out.is_error ? "contained" : "executed";
  rec.reason = std::move(out.reason);
  rec.result = out.is_error ? mcp::CallToolResult::error(std::move(out.text))
                            : mcp::CallToolResult::text(std::move(out.text));
}

bool GatewayServer::recordable(const mcp::RequestContext& ctx, CallPlan& plan) {
  // While appends succeed, this costs no extra row.
  if (!audit_.failing()) return true;
  // A call that gets through here leaves two rows: this one with outcome "started", then the usual
  // one with its real outcome.
  auto proof = audit_.append_clearing(
      audit::AuditRecord{plan.call.name, "allow", "started", "audit_resumed", ctx.principal, now_epoch_ms()});
  if (proof) return true;
  // The plan is rewritten as a refusal, and the caller must answer with answer_unrecordable
  // instead of trying another append.
  plan.to_carry_out = false;
  plan.rec.outcome = "contained";
  plan.rec.reason = "audit_unavailable";
  plan.rec.result = mcp::CallToolResult::error(fmt::format(
      "the audit log is unavailable ({}) — this call was refused before it ran, as it could not be recorded",
      proof.error().message()));
  return false;
}

mcp::RequestOutcome GatewayServer::answer_unrecordable(const CallPlan& plan) {
  auto v = mcp::serialize_call_tool_result(plan.rec.result);
  if (!v) return std::unexpected(mcp::McpWireError::internal_error("serialising CallToolResult: " + v.error()));
  return std::move(*v);
}

void GatewayServer::record_busy(CallPlan& plan) {
  // The text is built from the queue's own settings, so it stays right after with_run_queue.
  ToolOutcome out = run_code_busy(runs_->slots(), runs_->max_wait());
  plan.rec.outcome = "contained";
  plan.rec.reason = std::move(out.reason);
  plan.rec.result = mcp::CallToolResult::error(std::move(out.text));
}

namespace {
// The run queue's turns are kept per session (per principal where the
// transport has no sessions).
std::string run_turn_key(const mcp::RequestContext& ctx) {
  // The prefixes keep the two kinds of key apart: session "bob" gives "s:bob" and principal "bob"
  // gives "p:bob", so they never share a turn.
  return ctx.session_id ? "s:" + *ctx.session_id : "p:" + ctx.principal;
}
}  // namespace

void GatewayServer::carry_out(const mcp::RequestContext& ctx, CallPlan& plan) {
  // The workflow is asked first, so a call it decides takes no place in the run queue.
  if (offer_to_workflow(plan)) return;
  if (plan.call.name != "run_code") return run_tool(plan);
  // This blocks until the run is over or has found no place, which is why the lambda may hold the
  // plan by reference.
  if (!runs_->run_and_wait(run_turn_key(ctx), [&] { run_tool(plan); })) record_busy(plan);
}

audit::AuditRecord GatewayServer::audit_entry(const mcp::RequestContext& ctx, const CallPlan& plan) {
  // The time is taken when the entry is built, so for a call that ran it marks the end of the run
  // and not its start.
  return audit::AuditRecord{plan.call.name, plan.rec.decision, plan.rec.outcome, plan.rec.reason, ctx.principal,
                            now_epoch_ms()};
}

mcp::RequestOutcome GatewayServer::answer_call(const mcp::RequestContext& ctx, CallPlan& plan,
                                               const audit::AuditResult<audit::AuditRow>& appended) {
  // Without a stored row the caller gets an internal error in place of the result, even if the
  // tool has already run, and no notification is sent.
  if (!appended)
    return std::unexpected(mcp::McpWireError::internal_error("audit write failed: " + appended.error().message()));
  const CallRecord& rec = plan.rec;
  if (ctx.session_id && notifier_) {
    // Denied and contained calls are reported as "warning", executed ones as "info".
    json notification{{"level", (rec.decision == "deny" || rec.outcome == "contained") ? "warning" : "info"},
                      {"logger", "vorn.gateway"},
                      {"data",
                       {{"tool", plan.call.name},
                        {"decision", rec.decision},
                        {"outcome", rec.outcome},
                        {"reason", rec.reason},
                        {"principal", ctx.principal}}}};
    notifier_->push(*ctx.session_id, mcp::McpMethod::NotificationsMessage, std::move(notification));
  }
  auto v = mcp::serialize_call_tool_result(rec.result);
  if (!v) return std::unexpected(mcp::McpWireError::internal_error("serialising CallToolResult: " + v.error()));
  return std::move(*v);
}

mcp::RequestOutcome GatewayServer::call_tool(const mcp::RequestContext& ctx, json params) {
  auto plan = plan_call(ctx, std::move(params));
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (plan->to_carry_out) {
    // Returning here skips the append below, as the log has just failed to take a row.
    if (!recordable(ctx, *plan)) return answer_unrecordable(*plan);
    carry_out(ctx, *plan);
  }
  // Answered only once the row is committed; concurrent calls share commits.
  auto appended = audit_.append(audit_entry(ctx, *plan));
  return answer_call(ctx, *plan, appended);
}

boost::asio::awaitable<mcp::RequestOutcome> GatewayServer::handle_request(mcp::McpMethod method, json params) {
  // With no context given, the call is judged as the anonymous caller for both capabilities and
  // budget.
  co_return dispatch_request(mcp::RequestContext::anonymous(), method, std::move(params));
}

// The context is held by reference across suspensions, so the caller must keep it alive until the
// coroutine has finished.
boost::asio::awaitable<mcp::RequestOutcome> GatewayServer::handle_request_with_context(
    const mcp::RequestContext& ctx, mcp::McpMethod method, json params) {
  co_return dispatch_request(ctx, method, std::move(params));
}

boost::asio::awaitable<mcp::RequestOutcome> GatewayServer::handle_request_with_pool(
    const mcp::RequestContext& ctx, mcp::McpMethod method, json params, boost::asio::any_io_executor pool) {
  // Requests that run no tool (tools/list) are answered from here, as is a
  // call decided without running anything (denied, or over its budget);
  // run_code waits for its place in the run queue, other tools run on the
  // pool.
  if (method != mcp::McpMethod::ToolsCall) co_return dispatch_request(ctx, method, std::move(params));
  // The plan lives in this coroutine's frame, so the references captured below stay valid while it
  // is suspended.
  auto plan = plan_call(ctx, std::move(params));
  if (!plan) co_return std::unexpected(std::move(plan.error()));
  if (plan->to_carry_out) {
    if (plan->call.name == "run_code") {
      if (!recordable(ctx, *plan)) co_return answer_unrecordable(*plan);
      // As in carry_out, the workflow comes before the queue; a call it decides goes straight to
      // the append at the end.
      if (!offer_to_workflow(*plan)) {
        // Waits for a place holding no thread; the run has a thread of the
        // queue's, and the answer resumes here.
        const bool started = co_await run_queued(run_turn_key(ctx), [this, &plan] { run_tool(*plan); });
        // The run never began, so the record has no outcome until this fills it in.
        if (!started) record_busy(*plan);
      }
    } else {
      // A lambda coroutine reads its captures through the closure object, so the closure has to
      // outlive it. It does, as a local of this frame, which waits for the coroutine below;
      // spawning it detached would leave the references dangling.
      auto finish = [this, &ctx, &plan]() -> boost::asio::awaitable<mcp::RequestOutcome> {
        if (!recordable(ctx, *plan)) co_return answer_unrecordable(*plan);
        if (!offer_to_workflow(*plan)) run_tool(*plan);
        // This append waits on the pool's thread, which the call already occupies, so the calling
        // thread is not held up.
        auto appended = audit_.append(audit_entry(ctx, *plan));
        co_return answer_call(ctx, *plan, appended);
      };
      co_return co_await boost::asio::co_spawn(pool, finish(), boost::asio::use_awaitable);
    }
  }
  // Denied calls, calls over budget and run_code calls meet here; the other tools have returned
  // above.
  audit::AuditRecord entry = audit_entry(ctx, *plan);
  auto appended = co_await append_committed(std::move(entry));
  co_return answer_call(ctx, *plan, appended);
}

boost::asio::awaitable<mcp::InitializeOutcome> GatewayServer::initialize_with_pool(const mcp::InitializeParams& params,
                                                                                   const mcp::ServerInfo& info,
                                                                                   boost::asio::any_io_executor) {
  co_return co_await initialize(params, info);
}

boost::asio::awaitable<mcp::NotificationOutcome> GatewayServer::handle_notification_with_pool(
    mcp::McpMethod method, json params, boost::asio::any_io_executor) {
  co_return co_await handle_notification(method, std::move(params));
}

boost::asio::awaitable<bool> GatewayServer::run_queued(std::string key, std::function<void()> run) {
  namespace asio = boost::asio;
  // async_initiate turns the queue's callback into something that can be awaited. The key and the
  // run are parameters kept in this frame, so capturing them by reference holds until they are
  // moved out.
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
      [this, &key, &run](auto handler) {
        // The guard counts as outstanding work on the caller's executor; without it, an io_context
        // with nothing else to do could stop before the answer is posted.
        auto work = asio::make_work_guard(asio::get_associated_executor(handler));
        runs_->submit(std::move(key), [handler = std::move(handler), work = std::move(work),
                                       run = std::move(run)](bool started) mutable {
          // The run ends before the post below, so the caller finds the record complete when it
          // resumes.
          if (started) run();
          // The executor is copied out first because the next call moves the guard away, and the
          // order in which arguments are evaluated is not fixed.
          auto own = work.get_executor();
          // Posting makes the coroutine resume on its own executor and leaves the queue's thread
          // free.
          asio::post(own, [handler = std::move(handler), work = std::move(work), started]() mutable {
            std::move(handler)(started);
          });
        });
      },
      asio::use_awaitable);
}

boost::asio::awaitable<audit::AuditResult<audit::AuditRow>> GatewayServer::append_committed(
    audit::AuditRecord entry) {
  namespace asio = boost::asio;
  using Signature = void(audit::AuditResult<audit::AuditRow>);
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), Signature>(
      [this, &entry](auto handler) {
        // The caller resumes on its own executor. The answers of a batch
        // are posted in one job to the executor of its first call, and
        // from there deferred each to its own: one thread is woken from
        // the committer, and the others by the I/O threads.
        auto ex = asio::get_associated_executor(handler);
        // As in run_queued, the guard keeps the caller's executor from running out of work while
        // the commit is pending.
        auto work = asio::make_work_guard(ex);
        // The last argument uses ex, a copy taken before the handler is moved into the callback,
        // so it does not depend on the moved handler.
        audit_.append_async(
            std::move(entry),
            [handler = std::move(handler), work = std::move(work)](audit::AuditResult<audit::AuditRow> r) mutable {
              auto own = work.get_executor();
              // The row's result is moved along with the handler, so nothing here refers to the
              // committer's data once the callback returns.
              asio::defer(own, [handler = std::move(handler), work = std::move(work), r = std::move(r)]() mutable {
                std::move(handler)(std::move(r));
              });
            },
            [ex](std::move_only_function<void()> job) { asio::post(ex, std::move(job)); });
      },
      asio::use_awaitable);
}

}  // namespace vorn::gateway
