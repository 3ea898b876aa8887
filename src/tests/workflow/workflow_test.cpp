// The workflow sanction glue: starting charts, offering tool calls and the
// state label the gateway records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workflow/workflow.hpp"

using namespace vorn::workflow;

namespace {

// Starts small SCXML charts and feeds them tool names as events, checking whether the step
// advanced and which state label it reports. Most charts pass through wrap for the root element
// and chart_of for starting, and expect_step then sends one event. The chart is changed in place,
// so the steps of a test build on one another. A step counts as advanced when the reported label
// changes; a refused one leaves the session as it was, data included.
std::string wrap(const std::string& body, const std::string& root_attrs = "") {
  return "<scxml xmlns=\"http://www.w3.org/2005/07/scxml\" version=\"1.0\"" + root_attrs + ">" + body + "</scxml>";
}

WorkflowChart chart_of(const std::string& text) {
  auto c = start_chart(text);
  EXPECT_TRUE(c) << (c ? "" : c.error());
  // Without a chart there is nothing to return, so the process stops here, after the expectation
  // above has printed the error.
  if (!c) std::abort();
  return std::move(*c);
}

// The label is the state after the step: the newly entered one on Advanced, the unchanged current
// one on Refused.
void expect_step(WorkflowChart& chart, const char* tool, ChartStep::Kind kind, const char* label) {
  ChartStep step = send_chart_event(chart, tool);
  EXPECT_EQ(step.kind, kind) << tool;
  EXPECT_EQ(step.label, label) << tool;
}

constexpr auto Advanced = ChartStep::Kind::Advanced;
constexpr auto Refused = ChartStep::Kind::Refused;

TEST(Workflow, PaymentReleaseChartText) {
  // Pins the exact length of the built-in chart, so any edit that changes its size has to change
  // this number too.
  EXPECT_EQ(payment_release_chart().size(), 592u);
  EXPECT_FALSE(payment_release_chart().ends_with("\n"));
}

TEST(Workflow, PaymentReleaseSequence) {
  WorkflowChart chart = chart_of(std::string(payment_release_chart()));
  EXPECT_EQ(active_state_ids(chart), "draft");
  expect_step(chart, "release", Refused, "draft");
  expect_step(chart, "validate", Advanced, "validated");
  expect_step(chart, "submit", Advanced, "awaiting_approval");
  expect_step(chart, "approve", Advanced, "approved");
  expect_step(chart, "release", Advanced, "released");
  // The same event advanced one line earlier; from 'released' it has nowhere to go.
  expect_step(chart, "release", Refused, "released");
  expect_step(chart, "reject", Refused, "released");
}

TEST(Workflow, UnmatchedEventIsRefusedAndALaterOneStillAdvances) {
  WorkflowChart chart = chart_of(wrap("<state id=\"a\"><transition event=\"go\" target=\"b\"/></state><state id=\"b\"/>"));
  // The unknown event must not linger or end the session, or the next step could not reach b.
  expect_step(chart, "nothing", Refused, "a");
  expect_step(chart, "go", Advanced, "b");
}

TEST(Workflow, SelfTransitionIsRefusedAndChangesNothing) {
  WorkflowChart chart = chart_of(wrap(
      "<datamodel><data id=\"n\" expr=\"0\"/></datamodel>"
      "<state id=\"a\"><transition event=\"again\" target=\"a\"><assign location=\"n\" expr=\"1\"/></transition>"
      "<transition event=\"go\" cond=\"n == 1\" target=\"b\"/></state><state id=\"b\"/>"));
  expect_step(chart, "again", Refused, "a");
  // The refused call left the datamodel as it was.
  EXPECT_EQ(chart.session.data.at("n"), statecharts::Value::number(0));
  // The condition n == 1 acts as a probe: had the assignment in the refused step survived, this
  // event would have led to b.
  expect_step(chart, "go", Refused, "a");
}

TEST(Workflow, FailedRunChangesNothing) {
  // "loop" enters a state whose eventless transitions never settle.
  WorkflowChart chart = chart_of(wrap(
      "<state id=\"a\"><transition event=\"loop\" target=\"x\"/><transition event=\"go\" target=\"b\"/></state>"
      "<state id=\"x\"><transition target=\"y\"/></state><state id=\"y\"><transition target=\"x\"/></state><state id=\"b\"/>"));
  // States x and y pass control to each other without an event, so the run fails and is reported
  // as a refusal in the old state.
  expect_step(chart, "loop", Refused, "a");
  EXPECT_EQ(active_state_ids(chart), "a");
  // A leftover "loop" would be handled ahead of the next event and fail that call as well.
  EXPECT_TRUE(chart.session.external_queue.empty());
  expect_step(chart, "go", Advanced, "b");
}

TEST(Workflow, ParallelRegionsReportTheFirstActiveState) {
  WorkflowChart chart = chart_of(wrap(
      "<parallel id=\"p\"><state id=\"r1\"><state id=\"a1\"/></state>"
      "<state id=\"r2\"><state id=\"b1\"><transition event=\"t\" target=\"b2\"/></state><state id=\"b2\"/></state></parallel>"));
  EXPECT_EQ(active_state_ids(chart), "a1");
  // The event would move the second region from b1 to b2, but the first region's a1 is what gets
  // reported. The label stays a1 before and after, so the step counts as refused.
  expect_step(chart, "t", Refused, "a1");
}

TEST(Workflow, CompoundStateReportsItsActiveChild) {
  WorkflowChart chart = chart_of(wrap(
      "<state id=\"start\"><transition event=\"enter\" target=\"c\"/></state>"
      "<state id=\"c\"><state id=\"inner\"/></state>"));
  // Entering c also enters its first child, and the label is that inner state rather than the
  // compound around it.
  expect_step(chart, "enter", Advanced, "inner");
}

TEST(Workflow, HistoryIsNeverReported) {
  WorkflowChart chart = chart_of(wrap(
      "<parallel id=\"p\"><history id=\"h\"><transition target=\"r\"/></history><state id=\"r\"><state id=\"leaf\"/></state></parallel>"));
  // The history element stands first inside the parallel, so it would be the one reported if it
  // counted as a state.
  EXPECT_EQ(active_state_ids(chart), "leaf");
  for (const auto& [id, label] : chart.states)
    if (label.id == "h") {
      EXPECT_FALSE(label.reportable);
    }
}

TEST(Workflow, StatesWithoutIdsReportUnknown) {
  // Every reportable active state lacks an id (the only id is a compound's),
  // before and after "go": the chart reports "unknown" and refuses each call.
  WorkflowChart chart = chart_of(wrap(
      "<state><transition event=\"go\" target=\"p\"/></state>"
      "<state id=\"p\"><state id=\"\"><transition event=\"back\" target=\"p\"/></state></state>"));
  EXPECT_EQ(active_state_ids(chart), "unknown");
  // The transition does match, but the label would be "unknown" on both sides, which cannot be
  // told from standing still.
  expect_step(chart, "go", Refused, "unknown");
  expect_step(chart, "back", Refused, "unknown");
  // The compound p has an id but is not reportable, so no entry has both.
  for (const auto& [id, label] : chart.states) EXPECT_FALSE(label.id && label.reportable);
}

TEST(Workflow, WrittenIdsAreLabelsWhateverTheyRead) {
  // An id that looks like a made-up one is still the chart's own.
  WorkflowChart chart = chart_of(wrap(
      "<state><transition event=\"go\" target=\"__gen_state_2\"/></state><state id=\"__gen_state_2\"/>"));
  EXPECT_EQ(active_state_ids(chart), "unknown");
  // Here the label changes from "unknown" to a written id, which is enough to count as an advance.
  expect_step(chart, "go", Advanced, "__gen_state_2");
}

// The prefix tells the stage: "parse:" for a document that cannot be read into a chart, "start:"
// for one that parses but cannot begin running.
TEST(Workflow, StartErrors) {
  auto unknown = start_chart(wrap("<state id=\"a\"><bogus/></state>"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "parse: UnknownElement { name: \"bogus\" }");
  // The attribute text begins with a space because wrap appends it directly after the version
  // attribute.
  auto target = start_chart(wrap("<state id=\"a\"/>", " initial=\"missing\""));
  ASSERT_FALSE(target);
  EXPECT_EQ(target.error(), "parse: UnknownTransitionTarget { target: \"missing\" }");
  // Both targets exist, so parsing succeeds; the eventless cycle between a and b shows up when the
  // chart is started and never settles.
  auto runaway = start_chart(wrap("<state id=\"a\"><transition target=\"b\"/></state><state id=\"b\"><transition target=\"a\"/></state>"));
  ASSERT_FALSE(runaway);
  EXPECT_EQ(runaway.error(), "start: RunawayLoop { macrosteps: 0 }");
  // The datamodel is turned down at start, before the condition x could matter.
  auto script = start_chart(wrap("<state id=\"a\"><transition cond=\"x\" target=\"a\"/></state>", " datamodel=\"ecmascript\""));
  ASSERT_FALSE(script);
  EXPECT_EQ(script.error(), "start: NoScriptEngine { datamodel: \"ecmascript\" }");
}

}  // namespace
