/*
 * Checks a Document for structural and behavioural hazards and gathers them as findings in one
 * report. analyze_chart walks the states twice: first for children, raised events and actions,
 * then for inline charts under invokes, so depth findings come last. Actions can nest in blocks,
 * ifs and foreaches, which the helpers walk recursively, appending to a list owned by the caller.
 * The document is only read, and the report is ok as long as no finding has Error severity.
 */
#include "statecharts/analysis.hpp"

#include <fmt/core.h>

#include "common/text.hpp"

namespace statecharts {
namespace {

// Final and History states fail this test, so the raise-loop and invoke-depth checks skip them.
bool has_behaviour(const StateNode& n) {
  return n.kind == StateKind::Atomic || n.kind == StateKind::Compound || n.kind == StateKind::Parallel;
}

// Unwraps BlockAction groups into one flat list in source order; if and foreach actions stay
// whole. The pointers aim into `in`, so they are valid only while the document lives unchanged.
void flatten_into(const Actions& in, std::vector<const Action*>& out) {
  for (const auto& a : in) {
    if (const auto* b = std::get_if<BlockAction>(&a.v)) flatten_into(b->actions, out);
    else out.push_back(&a);
  }
}

std::vector<const Action*> collect_state_actions(const StateNode& n) {
  std::vector<const Action*> out;
  if (n.kind == StateKind::History) return out;
  flatten_into(n.onentry, out);
  flatten_into(n.onexit, out);
  if (n.kind != StateKind::Final)
    for (const auto& t : n.transitions) flatten_into(t.actions, out);
  return out;
}

// Follows every if branch whatever its condition, so a raise that might not run still counts. A
// name raised twice appears twice.
void collect_raised_events(const Action& a, std::vector<std::string>& names) {
  if (const auto* r = std::get_if<RaiseAction>(&a.v)) {
    names.push_back(r->event);
  } else if (const auto* i = std::get_if<IfAction>(&a.v)) {
    for (const auto& b : i->branches)
      for (const auto& x : b.actions) collect_raised_events(x, names);
  } else if (const auto* f = std::get_if<ForeachAction>(&a.v)) {
    for (const auto& x : f->body) collect_raised_events(x, names);
  } else if (const auto* b = std::get_if<BlockAction>(&a.v)) {
    for (const auto& x : b->actions) collect_raised_events(x, names);
  }
}

void check_send_delay(const Action& a, StateId state, const AnalysisLimits& limits, std::vector<Finding>& out) {
  if (const auto* s = std::get_if<SendAction>(&a.v)) {
    if (s->delay_ms > limits.max_send_delay_ms)
      out.push_back({fmt::format("Send {} delay {}ms exceeds max {}ms", vorn::text::quoted(s->event), s->delay_ms,
                                 limits.max_send_delay_ms),
                     state, Severity::Error, FindingKind::SendDelayTooLong});
  } else if (const auto* i = std::get_if<IfAction>(&a.v)) {
    for (const auto& b : i->branches)
      for (const auto& x : b.actions) check_send_delay(x, state, limits, out);
  } else if (const auto* f = std::get_if<ForeachAction>(&a.v)) {
    for (const auto& x : f->body) check_send_delay(x, state, limits, out);
  } else if (const auto* b = std::get_if<BlockAction>(&a.v)) {
    for (const auto& x : b->actions) check_send_delay(x, state, limits, out);
  }
}

}  // namespace

// Counts the levels of inline charts below this one by recursion: 0 without any, 2 for a chart
// whose child invokes a leaf chart. An invoke without a content_document adds nothing.
uint64_t inline_invoke_depth(const Document& doc) {
  uint64_t best = 0;
  for (const auto& [id, n] : doc.states) {
    if (!has_behaviour(n)) continue;
    for (const auto& inv : n.invokes)
      if (inv.content_document) best = std::max(best, 1 + inline_invoke_depth(*inv.content_document));
  }
  return best;
}

AnalysisReport analyze_chart(const Document& doc, const AnalysisLimits& limits) {
  AnalysisReport report;
  auto& out = report.findings;
  for (const auto& [id, n] : doc.states) {
    if ((n.kind == StateKind::Compound || n.kind == StateKind::Parallel) && n.children.empty())
      out.push_back({"compound/parallel state has no children", id, Severity::Error, FindingKind::EmptyCompositeState});
    if (has_behaviour(n)) {
      std::vector<std::string> raised;
      for (const auto& a : n.onentry) collect_raised_events(a, raised);
      for (const auto& t : n.transitions) {
        if (!t.event) continue;
        // Only a transition that lists its own state as a target can loop through on_entry. The
        // event must equal a raised name exactly, and the guard isn't consulted.
        if (std::find(t.targets.begin(), t.targets.end(), id) == t.targets.end()) continue;
        if (std::find(raised.begin(), raised.end(), *t.event) != raised.end())
          out.push_back({fmt::format("on_entry raises {} which the state's self-transition listens for",
                                     vorn::text::quoted(*t.event)),
                         id, Severity::Error, FindingKind::OnEntryRaiseLoop});
      }
    }
    auto actions = collect_state_actions(n);
    for (const Action* a : actions)
      if (const auto* f = std::get_if<ForeachAction>(&a->v))
        for (const auto& x : f->body)
          if (const auto* r = std::get_if<RaiseAction>(&x.v))
            out.push_back({fmt::format("Foreach body raises {} \u2014 N-fold amplification per iteration",
                                       vorn::text::quoted(r->event)),
                           id, Severity::Warning, FindingKind::ForeachRaise});
    for (const Action* a : actions) check_send_delay(*a, id, limits, out);
  }
  for (const auto& [id, n] : doc.states) {
    if (!has_behaviour(n)) continue;
    for (const auto& inv : n.invokes) {
      if (!inv.content_document) continue;
      // The 1 stands for the invoked chart itself, so a leaf child has depth 1 and is reported
      // only when the maximum is 0.
      uint64_t depth = 1 + inline_invoke_depth(*inv.content_document);
      if (depth > limits.max_invoke_depth)
        out.push_back({fmt::format("invoke {} reaches depth {} > max {}", vorn::text::quoted(inv.id), depth,
                                   limits.max_invoke_depth),
                       id, Severity::Error, FindingKind::InvokeTooDeep});
    }
  }
  // Warnings such as ForeachRaise leave ok true.
  report.ok = std::none_of(out.begin(), out.end(), [](const Finding& f) { return f.severity == Severity::Error; });
  return report;
}

}  // namespace statecharts
