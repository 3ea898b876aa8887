// Sanctioned workflows: an SCXML statechart decides which tool calls may
// run at each point of a process. Every allowed call is offered to the
// chart as an external event named after the tool; it is sanctioned when
// it moves the chart's reported state, and refused otherwise.
#pragma once

#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "statecharts/session.hpp"

namespace vorn::workflow {

struct StateLabel {
  std::optional<std::string> id;  // the id text as written; absent without one
  bool reportable = false;        // false for compound, parallel and history states
};

struct ChartStep {
  enum class Kind { Advanced, Refused };
  Kind kind = Kind::Refused;
  // Advanced: the label after the event; Refused: the label before it.
  std::string label;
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

// The texts the gateway answers and records for a step.
std::string result_text(const ChartStep& step, std::string_view tool);  // result body
std::string reason_text(const ChartStep& step);                         // audit reason

// A chart behind the workflow lock, shared by every session of a gateway.
class SanctionedWorkflow {
 public:
  explicit SanctionedWorkflow(WorkflowChart chart) : chart_(std::move(chart)) {}
  ChartStep offer(std::string_view tool) {
    std::lock_guard lock(mutex_);
    return send_chart_event(chart_, tool);
  }
  std::string state() const {
    std::lock_guard lock(mutex_);
    return active_state_ids(chart_);
  }

 private:
  mutable std::mutex mutex_;
  WorkflowChart chart_;
};

// The finance chart of the sanctioned-workflow demonstration.
std::string_view payment_release_chart();

}  // namespace vorn::workflow
