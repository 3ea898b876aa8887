/*
 * Turns SCXML text into a running chart and uses it to decide tool calls. start_chart parses the
 * text, records a label for each state and starts the session; sanction then wraps the result for
 * the gateway. From there each offer goes through send_chart_event, which compares the reported
 * label before and after a trial run and replaces the stored session only if the label changed.
 */
#include "workflow/workflow.hpp"

#include "statecharts/scxml.hpp"

namespace vorn::workflow {

namespace sc = statecharts;

std::expected<WorkflowChart, std::string> start_chart(std::string_view scxml) {
  auto doc = sc::parse_scxml(scxml);
  if (!doc) return std::unexpected("parse: " + sc::debug_form(doc.error()));
  std::map<sc::StateId, StateLabel> states;
  for (uint32_t n = 0; n < doc->state_id_bound(); ++n) {
    const sc::StateNode* node = doc->state(sc::StateId{n});
    if (!node) continue;
    StateLabel label;
    // A state written without an id has no label: the name the reader made
    // up for it (kept for invoke ids) is never reported.
    if (node->id_written) label.id = node->name;
    // History states are pseudo-states: never reported, never active.
    label.reportable = node->kind != sc::StateKind::Compound && node->kind != sc::StateKind::Parallel &&
                       node->kind != sc::StateKind::History;
    states.emplace(sc::StateId{n}, std::move(label));
  }
  // The session takes over the document here, so the label table must be complete before this
  // move.
  sc::Session session(std::move(*doc));
  if (auto r = session.start(); !r) return std::unexpected("start: " + sc::debug_form(r.error()));
  return WorkflowChart{std::move(session), std::move(states)};
}

namespace {

std::string label_of(const sc::Session& session, const std::map<sc::StateId, StateLabel>& states) {
  // The map iterates in ascending StateId order, so when several labelled states are active at
  // once the lowest id wins.
  for (const auto& [id, label] : states)
    if (label.reportable && label.id && session.is_active(id)) return *label.id;
  return "unknown";
}

}  // namespace

std::string active_state_ids(const WorkflowChart& chart) { return label_of(chart.session, chart.states); }

ChartStep send_chart_event(WorkflowChart& chart, std::string_view tool) {
  std::string before = active_state_ids(chart);
  sc::Session trial = chart.session.snapshot();
  trial.enqueue_external(sc::Event::external(std::string(tool)));
  if (!trial.run()) return {ChartStep::Kind::Refused, std::move(before)};
  std::string after = label_of(trial, chart.states);
  // Only the label is compared, so an event that leaves it unchanged is refused even if the run
  // succeeded. In draft, "submit" matches no transition and is refused, while "validate" moves the
  // label to "validated" and advances.
  if (after == before) return {ChartStep::Kind::Refused, std::move(before)};
  chart.session = std::move(trial);
  return {ChartStep::Kind::Advanced, std::move(after)};
}

namespace {

// Owns its chart, so progress lasts as long as this object. It takes no lock, and an offer reads
// and then replaces the session, so offers must not overlap.
class ChartSanction final : public gateway::WorkflowSanction {
 public:
  explicit ChartSanction(WorkflowChart chart) : chart_(std::move(chart)) {}
  ChartStep offer(std::string_view tool) override { return send_chart_event(chart_, tool); }

 private:
  WorkflowChart chart_;
};

}  // namespace

std::unique_ptr<gateway::WorkflowSanction> sanction(WorkflowChart chart) {
  return std::make_unique<ChartSanction>(std::move(chart));
}

// The view refers to static storage and stays valid after return.
std::string_view payment_release_chart() {
  static constexpr std::string_view text =
      "<scxml xmlns=\"http://www.w3.org/2005/07/scxml\" version=\"1.0\" initial=\"draft\" datamodel=\"null\" "
      "name=\"payment_release\">\n"
      "  <state id=\"draft\">\n"
      "    <transition event=\"validate\" target=\"validated\"/>\n"
      "  </state>\n"
      "  <state id=\"validated\">\n"
      "    <transition event=\"submit\" target=\"awaiting_approval\"/>\n"
      "  </state>\n"
      "  <state id=\"awaiting_approval\">\n"
      "    <transition event=\"approve\" target=\"approved\"/>\n"
      "    <transition event=\"reject\" target=\"rejected\"/>\n"
      "  </state>\n"
      "  <state id=\"approved\">\n"
      "    <transition event=\"release\" target=\"released\"/>\n"
      "  </state>\n"
      "  <final id=\"released\"/>\n"
      "  <final id=\"rejected\"/>\n"
      "</scxml>";
  return text;
}

}  // namespace vorn::workflow
