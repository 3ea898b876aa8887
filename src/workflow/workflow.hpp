// Sanctioned workflows: an SCXML statechart decides which tool calls may
// run at each point of a process. Every allowed call is offered to the
// chart as an external event named after the tool; it is sanctioned when
// it moves the chart's reported state, and refused otherwise.
//
// A chart is installed in a gateway with
//   gateway.with_workflow(workflow::sanction(*workflow::start_chart(text)));
// the gateway then offers every allowed call under its workflow lock and
// never runs the tool itself.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/workflow_sanction.hpp"
#include "statecharts/session.hpp"

namespace vorn::workflow {

using gateway::ChartStep;

struct StateLabel {
  std::optional<std::string> id;  // the id text as written; absent without one
  bool reportable = false;        // false for compound, parallel and history states
};

struct WorkflowChart {
  statecharts::Session session;
  std::map<statecharts::StateId, StateLabel> states;
};

// Parses and starts a chart. Errors: "parse: {}" or "start: {}" with the
// engine error's structural debug form.
std::expected<WorkflowChart, std::string> start_chart(std::string_view scxml);

// Offers one tool call. The event runs on a copy of the session; the
// chart keeps the new configuration only when the call is sanctioned, so
// a refused call or a failed run leaves the workflow exactly as it was.
ChartStep send_chart_event(WorkflowChart& chart, std::string_view tool);

// The chart's state label: the id of the first reportable state with an
// id (ascending StateId) that is active, or "unknown".
std::string active_state_ids(const WorkflowChart& chart);

// The chart as the gateway's workflow hook.
std::unique_ptr<gateway::WorkflowSanction> sanction(WorkflowChart chart);

// The finance chart of the sanctioned-workflow demonstration.
std::string_view payment_release_chart();

}  // namespace vorn::workflow
