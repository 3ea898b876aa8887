// The hook through which a sanctioned workflow decides allowed calls: while
// one is installed in the gateway, every allowed call is offered to it as an
// event named after the tool instead of running the tool.
#pragma once

#include <string>
#include <string_view>

namespace vorn::gateway {

// The answer to one offered event.
struct ChartStep {
  enum class Kind { Advanced, Refused };
  Kind kind = Kind::Refused;
  // Advanced: the state label after the event; Refused: the label before it.
  std::string label;
};

// Implemented by the workflow glue over a started statechart. The gateway
// calls `offer` under its workflow lock (and the budget lock), one call at a
// time; it never fails: a failing run is a refusal.
class WorkflowSanction {
 public:
  virtual ~WorkflowSanction() = default;
  virtual ChartStep offer(std::string_view tool) = 0;
};

}  // namespace vorn::gateway
