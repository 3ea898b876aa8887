// `vorn demo-workflow`: a gateway whose calls are offered to the
// payment_release chart; an agent is refused a premature release and then
// walks the approved process; the audit trail and its verification follow.
#include <memory>

#include <fmt/format.h>

#include "demo/demo.hpp"
#include "demo/scratch.hpp"
#include "gateway/approver.hpp"
#include "gateway/egress.hpp"
#include "gateway/workspace.hpp"
#include "workflow/workflow.hpp"
#include "common/try.hpp"

namespace vorn::demo {

namespace fs = std::filesystem;

namespace {

// One scripted call: the event is also the tool name sent to the gateway, so it must match a name
// registered in run_demo_workflow.
struct WorkflowStep {
  const char* event;
  const char* label;
};

// The order matters, since each step relies on the state the previous ones left. "release" stands
// twice on purpose: the same call is out of place in draft and in place after approval.
constexpr WorkflowStep kSteps[] = {
    {"release", "the agent tries to release funds immediately"},
    {"validate", "validate the payment against limits"},
    {"submit", "submit for approval"},
    {"approve", "approve (segregation of duties — a human, via HITL)"},
    {"release", "release the funds"},
};

}  // namespace

boost::asio::awaitable<CmdOutcome> run_demo_workflow() {
  VORN_CO_TRY(scratch, make_scratch_dir("vorn-demo-workflow-"));
  const fs::path audit_path = scratch / "vorn-demo-workflow-audit.db";
  remove_quietly(audit_path);
  const fs::path ws = scratch / "vorn-demo-workflow-ws";
  VORN_CO_CHECK(make_private_dir(ws));

  const std::string audit_text = path_text(audit_path);
  const audit::AuditKey key(kOperatorKey);
  {
    // All five events carry the same capability and it is granted, so the grant cannot tell the
    // first release from the last one; the state of the chart does. "reject" is registered
    // although the script does not call it.
    gateway::CapabilityTable table;
    for (const char* tool : {"validate", "submit", "approve", "release", "reject"})
      gateway::register_tool_caps(table, tool, {gateway::Capability::WorkflowAct});
    table.default_granted.insert(gateway::Capability::WorkflowAct);
    auto log = audit::AuditLog::open(audit_text, key);
    if (!log) co_return std::unexpected(log.error().to_cmd_error());
    gateway::Gateway core{std::move(table), std::move(*log)};
    auto root = gateway::canonicalize_workspace(ws.string());
    if (!root) co_return std::unexpected(text_error(root.error()));
    // The catalogue and the host set are empty: this gateway offers no file, shell or network
    // tools, and the workspace directory stays without files.
    auto gw = gateway::new_gateway_server(std::move(core), {}, *root, gateway::build_host_set({}),
                                          std::make_unique<gateway::NoApprover>());
    auto chart = workflow::start_chart(workflow::payment_release_chart());
    if (!chart) co_return std::unexpected(text_error(chart.error()));
    // The chart has to be attached before the first call, or the early release would not be held
    // against the approved process.
    gw->with_workflow(workflow::sanction(std::move(*chart)));

    out("=== Vorn — sanctioned workflow (finance: payment release) ===\n");
    out("approved process: draft → validated → awaiting_approval → approved → released\n\n");
    for (const auto& step : kSteps) {
      // A refusal comes back as an answer with is_error set, so the walk continues after the first
      // release. The chart is then still in draft, where validate is the step that fits.
      VORN_CO_TRY(answer, co_await call_tool(*gw, tool_params(step.event, {})));
      out(fmt::format("• {}\n    → {}: {}\n\n", step.label, answer.is_error ? "NOT SANCTIONED" : "sanctioned",
                      answer.text));
    }
  }  // the gateway, its audit handle and the chart are released here

  // A fresh handle with the same key reads what the gateway wrote, so the trail and the verdict
  // come from the database and not from the gateway's memory.
  auto log = audit::AuditLog::open(audit_text, key);
  if (!log) co_return std::unexpected(log.error().to_cmd_error());
  out("=== Audit trail (workflow transitions, tamper-evident) ===\n");
  auto rows = log->records();
  if (!rows) co_return std::unexpected(rows.error().to_cmd_error());
  std::string trail;
  for (const auto& r : *rows) trail += trail_line(r);
  out(trail);
  if (auto v = log->verify())
    out(fmt::format("\nvorn verify: OK — {} records, chain intact.\n", *v));
  else
    out(fmt::format("\nvorn verify: FAILED — {}\n", v.error().message()));
  co_return CmdOutcome{};
}

}  // namespace vorn::demo
