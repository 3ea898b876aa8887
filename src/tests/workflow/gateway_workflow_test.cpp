// A gateway with the payment-release workflow installed: calls out of order
// are refused with the state, the approved sequence advances, and no tool
// runs while the workflow decides.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "gateway/gateway.hpp"
#include "gateway/workspace.hpp"
#include "workflow/workflow.hpp"

namespace vorn::workflow {
namespace {

namespace fs = std::filesystem;
using gateway::Capability;

// Builds a gateway in process with a chart installed, sends it tool calls and checks both the JSON
// results and the audit rows. A test calls make first, since it creates the gw_ that call and rows
// use. The chart keeps its state between calls, so the calls in a test form a sequence in which an
// advance changes what is permitted next. The capability check stands before the chart, and a call
// it denies does not move the workflow.
class GatewayWorkflow : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorn-workflow-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = *gateway::canonicalize_workspace(tmpl);
    fs::create_directories(base_ / "ws");
  }
  void TearDown() override {
    // The gateway owns the audit log, so it goes before the directory that holds the database
    // file.
    gw_.reset();
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  void make(std::string_view chart_text) {
    auto log = audit::AuditLog::open((base_ / "audit.db").string(), std::nullopt);
    ASSERT_TRUE(log);
    // Registration says which capabilities a tool needs, and default_granted says which ones
    // callers get. All tools registered here are covered by the grant, so a refusal of one of them
    // comes from the chart.
    gateway::CapabilityTable table;
    for (const char* tool : {"validate", "submit", "approve", "release", "reject"})
      gateway::register_tool_caps(table, tool, {Capability::WorkflowAct});
    gateway::register_tool_caps(table, "write_file", {Capability::FsWrite});
    table.default_granted = gateway::CapSet{Capability::WorkflowAct, Capability::FsWrite};
    // The table and the log are moved into the gateway; from here on the log is reached through
    // with_audit.
    gw_ = gateway::new_gateway_server(gateway::Gateway{std::move(table), std::move(*log)}, gateway::tool_catalogue(),
                                      base_ / "ws", gateway::build_host_set({}),
                                      std::make_unique<gateway::NoApprover>());
    auto chart = start_chart(chart_text);
    ASSERT_TRUE(chart) << chart.error();
    gw_->with_workflow(sanction(std::move(*chart)));
  }

  // A refused tool call is still a successful dispatch whose result carries isError, so the
  // expectation below holds for refusals too. A failed dispatch is reported and gives a null
  // value.
  json call(const std::string& tool, json args = json::object()) {
    auto r = gw_->dispatch_request(mcp::RequestContext::anonymous(), mcp::McpMethod::ToolsCall,
                                   json{{"name", tool}, {"arguments", args}});
    EXPECT_TRUE(r);
    return r ? *r : json();
  }

  // The records are returned by value, so they can be used after the callback has ended.
  std::vector<audit::AuditRow> rows() {
    return gw_->with_audit([](audit::AuditLog& log) { return *log.records(); });
  }

  // The extra pair of braces makes content an array with one object in it, rather than the object
  // itself.
  static json text_result(const std::string& t) { return json{{"content", {{{"type", "text"}, {"text", t}}}}}; }
  static json error_result(const std::string& t) {
    return json{{"content", {{{"type", "text"}, {"text", t}}}}, {"isError", true}};
  }

  fs::path base_;
  std::unique_ptr<gateway::GatewayServer> gw_;
};

TEST_F(GatewayWorkflow, PaymentReleaseIsSanctionedOnlyInOrder) {
  make(payment_release_chart());
  // Two refusals in a row name the same state, 'draft', which shows that a refused call leaves the
  // workflow where it was.
  EXPECT_EQ(call("release"), error_result("not sanctioned: 'release' is not permitted in workflow state 'draft'"));
  EXPECT_EQ(call("approve"), error_result("not sanctioned: 'approve' is not permitted in workflow state 'draft'"));
  EXPECT_EQ(call("validate"), text_result("validate \u2014 workflow advanced to 'validated'"));
  EXPECT_EQ(call("submit"), text_result("submit \u2014 workflow advanced to 'awaiting_approval'"));
  EXPECT_EQ(call("approve"), text_result("approve \u2014 workflow advanced to 'approved'"));
  EXPECT_EQ(call("release"), text_result("release \u2014 workflow advanced to 'released'"));
  EXPECT_EQ(call("reject"), error_result("not sanctioned: 'reject' is not permitted in workflow state 'released'"));

  // The reason holds the state the call was refused in for contained rows, but the state it led to
  // for executed ones: approve is first not_sanctioned:draft and later workflow:approved.
  struct Want {
    const char* tool;
    const char* outcome;
    const char* reason;
  } want[] = {
      {"release", "contained", "not_sanctioned:draft"},     {"approve", "contained", "not_sanctioned:draft"},
      {"validate", "executed", "workflow:validated"},       {"submit", "executed", "workflow:awaiting_approval"},
      {"approve", "executed", "workflow:approved"},         {"release", "executed", "workflow:released"},
      {"reject", "contained", "not_sanctioned:released"},
  };
  auto r = rows();
  // Must be fatal: the loop below indexes want by the number of rows.
  ASSERT_EQ(r.size(), std::size(want));
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].tool, want[i].tool);
    // The decision records the capability check, which all these calls pass; the chart's refusal
    // shows in outcome and reason instead.
    EXPECT_EQ(r[i].decision, "allow");
    EXPECT_EQ(r[i].outcome, want[i].outcome);
    EXPECT_EQ(r[i].reason, want[i].reason);
  }
}

TEST_F(GatewayWorkflow, TheToolNeverRunsWhileAWorkflowIsInstalled) {
  // The event bears the name of a real tool whose capability is granted, so a missing file can be
  // put down to the workflow alone.
  make("<scxml initial=\"idle\"><state id=\"idle\"><transition event=\"write_file\" target=\"written\"/></state>"
       "<state id=\"written\"/></scxml>");
  EXPECT_EQ(call("write_file", {{"path", "a.txt"}, {"content", "x"}}),
            text_result("write_file \u2014 workflow advanced to 'written'"));
  EXPECT_EQ(call("write_file", {{"path", "b.txt"}, {"content", "y"}}),
            error_result("not sanctioned: 'write_file' is not permitted in workflow state 'written'"));
  // This call was sanctioned and advanced the chart, yet wrote nothing: the advance takes the
  // place of running the tool.
  EXPECT_FALSE(fs::exists(base_ / "ws" / "a.txt"));
  EXPECT_FALSE(fs::exists(base_ / "ws" / "b.txt"));
}

TEST_F(GatewayWorkflow, CallsWithoutTheCapabilityNeverReachTheChart) {
  make(payment_release_chart());
  // read_file needs fs.read, which this gateway does not grant.
  auto r = call("read_file", {{"path", "x"}});
  // A successful result has no isError key, hence the default of false.
  EXPECT_TRUE(r.value("isError", false));
  EXPECT_EQ(call("validate"), text_result("validate \u2014 workflow advanced to 'validated'"));
  // The outcome is the real proof: a refusal by the chart would have been recorded as "contained",
  // not "denied".
  EXPECT_EQ(rows().front().outcome, "denied");
}

}  // namespace
}  // namespace vorn::workflow
