/*
 * Turns error values into text, answers lookups on a Document, and validates a Document as it is
 * built. A DocumentBuilder first takes nodes through insert_state, which merely notes repeated
 * ids. build then consumes the builder and returns either the finished Document or the first
 * broken rule it meets, so an error names one problem rather than a full list. The checks run in a
 * fixed order, which decides what is reported when several rules are broken.
 */
#include "statecharts/document.hpp"

#include <set>

#include <fmt/core.h>

#include "common/text.hpp"

namespace statecharts {

std::string debug_form(StateId id) { return fmt::format("StateId({})", id.n); }

// The fields a and b mean something different for each kind: `one` prints only a, `two` prints
// both, and the labels given in the switch must follow the order in which the error was filled.
std::string debug_form(const ScxmlError& e) {
  using K = ScxmlError::Kind;
  auto one = [&](const char* variant, const char* field) {
    return fmt::format("{} {{ {}: {} }}", variant, field, vorn::text::quoted(e.a));
  };
  auto two = [&](const char* variant, const char* f1, const char* f2) {
    return fmt::format("{} {{ {}: {}, {}: {} }}", variant, f1, vorn::text::quoted(e.a), f2,
                       vorn::text::quoted(e.b));
  };
  switch (e.kind) {
    case K::Xml: return one("Xml", "reason");
    case K::MissingScxmlRoot: return "MissingScxmlRoot";
    case K::MissingStateId: return "MissingStateId";
    case K::UnknownTransitionTarget: return one("UnknownTransitionTarget", "target");
    case K::UnknownInitial: return two("UnknownInitial", "compound", "initial");
    case K::UnsupportedExpression: return two("UnsupportedExpression", "context", "expr");
    case K::UnsupportedTransitionType: return one("UnsupportedTransitionType", "value");
    case K::UnsupportedHistoryType: return one("UnsupportedHistoryType", "value");
    case K::MisplacedElement: return two("MisplacedElement", "element", "parent");
    case K::UnsupportedDataModel: return one("UnsupportedDataModel", "name");
    case K::UnknownElement: return one("UnknownElement", "name");
  }
  return "Xml";
}

std::string display_text(const ValidationError& e) {
  using K = ValidationError::Kind;
  auto a = debug_form(e.first), b = debug_form(e.second);
  switch (e.kind) {
    case K::NoInitial: return "no top-level initial state declared";
    case K::InitialMissing: return fmt::format("initial state {} not in states map", a);
    case K::TargetMissing: return fmt::format("transition from {} targets missing state {}", a, b);
    case K::CompoundInitialMissing: return fmt::format("compound {} initial {} not in states", a, b);
    case K::InitialNotDescendant: return fmt::format("compound {} initial {} is not one of its children", a, b);
    case K::ChildMissing: return fmt::format("compound {} child {} not in states", a, b);
    case K::RegionMissing: return fmt::format("parallel {} region {} not in states", a, b);
    case K::DuplicateId: return fmt::format("state id {} declared more than once", a);
  }
  return {};
}

std::string debug_form(const ChartError& e) {
  using K = ChartError::Kind;
  switch (e.kind) {
    case K::UnknownState: return fmt::format("UnknownState {{ id: {} }}", debug_form(e.id));
    case K::RunawayLoop: return fmt::format("RunawayLoop {{ macrosteps: {} }}", e.macrosteps);
    case K::Clock: return fmt::format("Clock {{ reason: {} }}", vorn::text::quoted(e.text));
    case K::Snapshot: return fmt::format("Snapshot {{ reason: {} }}", vorn::text::quoted(e.text));
    case K::Script: return fmt::format("Script {{ reason: {} }}", vorn::text::quoted(e.text));
    case K::NoScriptEngine: return fmt::format("NoScriptEngine {{ datamodel: {} }}", vorn::text::quoted(e.text));
  }
  return {};
}

// Gives one more than the largest id, so a table indexed by id.n can use it as its size: a largest
// id of 5 gives 6. An empty document gives 1.
uint32_t Document::state_id_bound() const {
  if (states.empty()) return 1;
  return states.rbegin()->first.n + 1;
}

// The pointer aims into the states map, so it must not outlive the document; an unknown id gives
// null.
const StateNode* Document::state(StateId id) const {
  auto it = states.find(id);
  return it == states.end() ? nullptr : &it->second;
}

// A repeated id replaces the earlier node and is remembered, so the failure surfaces only in
// build.
DocumentBuilder& DocumentBuilder::insert_state(StateNode node) {
  StateId id = node.id;
  auto [it, inserted] = doc_.states.insert_or_assign(id, std::move(node));
  if (!inserted) duplicates_.push_back(id);
  return *this;
}

// Callable only on an rvalue, because success moves the document out of the builder.
std::expected<Document, ValidationError> DocumentBuilder::build() && {
  using K = ValidationError::Kind;
  if (!initial_) return std::unexpected(ValidationError{K::NoInitial, {}, {}});
  if (!duplicates_.empty()) return std::unexpected(ValidationError{K::DuplicateId, duplicates_.front(), {}});
  const auto& states = doc_.states;
  if (!states.contains(*initial_)) return std::unexpected(ValidationError{K::InitialMissing, *initial_, {}});
  for (const auto& [id, node] : states) {
    if (node.kind == StateKind::Final || node.kind == StateKind::History) continue;
    for (const auto& t : node.transitions)
      for (StateId target : t.targets)
        if (!states.contains(target)) return std::unexpected(ValidationError{K::TargetMissing, id, target});
  }
  for (const auto& [id, node] : states) {
    if (node.kind == StateKind::Compound) {
      if (!states.contains(node.initial))
        return std::unexpected(ValidationError{K::CompoundInitialMissing, id, node.initial});
      // The set stored for a state may repeat its first initial, as the reader's sets do, so
      // duplicates are dropped before the wanted states are tested.
      std::vector<StateId> wanted{node.initial};
      if (auto it = doc_.initial_sets.find(id); it != doc_.initial_sets.end())
        for (StateId s : it->second)
          if (std::find(wanted.begin(), wanted.end(), s) == wanted.end()) wanted.push_back(s);
      // Proper descendants, walked without recursion.
      std::set<StateId> descendants;
      // Children are stacked in reverse so that they pop in document order. If 1 has child 2, a
      // compound with child 3, the set becomes {2, 3}, which makes 3 a legal initial for 1.
      std::vector<StateId> todo(node.children.rbegin(), node.children.rend());
      while (!todo.empty()) {
        StateId s = todo.back();
        todo.pop_back();
        // A state already in the set isn't expanded again, which keeps the walk finite even if
        // child links form a cycle.
        if (!descendants.insert(s).second) continue;
        const StateNode* n = doc_.state(s);
        if (n && (n->kind == StateKind::Compound || n->kind == StateKind::Parallel))
          todo.insert(todo.end(), n->children.rbegin(), n->children.rend());
      }
      for (StateId s : wanted)
        if (!descendants.contains(s)) return std::unexpected(ValidationError{K::InitialNotDescendant, id, s});
      for (StateId c : node.children)
        if (!states.contains(c)) return std::unexpected(ValidationError{K::ChildMissing, id, c});
    } else if (node.kind == StateKind::Parallel) {
      for (StateId c : node.children)
        if (!states.contains(c)) return std::unexpected(ValidationError{K::RegionMissing, id, c});
    }
  }
  doc_.initial = *initial_;
  // Empty settings get their defaults here; the reader passes an empty binding when the root names
  // none and so ends up with early.
  if (doc_.datamodel.empty()) doc_.datamodel = "tarn-typed";
  if (doc_.binding.empty()) doc_.binding = "early";
  // doc_ is a member, so without std::move the return would copy the whole document.
  return std::move(doc_);
}

}  // namespace statecharts
