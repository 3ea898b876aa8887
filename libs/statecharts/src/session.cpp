// Session record, events, datamodel guards, state entry and exit, the
// microstep, executable content, invoked children and the run loop.
#include "statecharts/session.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "common/json_text.hpp"
#include "common/text.hpp"

namespace statecharts {

// ---- records ----------------------------------------------------------------

std::string ManualClock::debug_text() const { return fmt::format("ManualClock {{ now_ms: {} }}", now_ms); }

// Copying an invocation clones its child session too, so the copy and the original run apart
// afterwards. An entry without a session stays without one.
Invocation::Invocation(const Invocation& o)
    : invokeid(o.invokeid),
      finalize(o.finalize),
      session(o.session ? std::make_unique<Session>(*o.session) : nullptr),
      done(o.done),
      autoforward(o.autoforward) {}

Invocation& Invocation::operator=(const Invocation& o) {
  // The temporary is a complete copy before anything here changes, so an exception while cloning
  // leaves this object as it was. The assignment from the temporary relies on the move assignment
  // operator; without one this line would call itself.
  if (this != &o) *this = Invocation(o);
  return *this;
}

// Defaulted here, where Session is a complete type, because deleting the owned child session needs
// its full definition.
Invocation::~Invocation() = default;

std::string event_json_text(const Event& e) {
  nlohmann::json j = nlohmann::json::object();
  j["name"] = e.name;
  j["type"] = e.kind == EventType::Internal ? "internal" : e.kind == EventType::Platform ? "platform" : "external";
  // Markup is wrapped in an object with one reserved key, so a reader can tell it from a plain
  // string. Null data leaves the key out instead of writing a JSON null.
  if (e.data.is_markup()) j["data"] = nlohmann::json{{"__scxml_xml__", std::get<Markup>(e.data.v).text}};
  else if (!e.data.is_null()) j["data"] = e.data.to_json_tree();
  if (!e.sendid.empty()) j["sendid"] = e.sendid;
  if (!e.invokeid.empty()) j["invokeid"] = e.invokeid;
  if (e.raw) j["raw"] = *e.raw;
  if (e.kind == EventType::External) j["origintype"] = "http://www.w3.org/TR/scxml/#SCXMLEventProcessor";
  return vorn::to_json_text(j);
}

// ---- guards -----------------------------------------------------------------

bool eval_typed_condition(const Condition& c, const std::map<std::string, Value>& data) {
  using K = Condition::Kind;
  // For the kinds that compare a variable, c.text is the variable's name. The lookup also runs for
  // Always, which ignores the result.
  auto it = data.find(c.text);
  bool missing = it == data.end();
  switch (c.kind) {
    case K::Always: return true;
    case K::Eq: return !missing && it->second == c.value;
    // A variable that does not exist counts as different from whatever value is given, so Ne is
    // true where Eq, Lt, Gt and Truthy are false.
    case K::Ne: return missing || !(it->second == c.value);
    case K::Lt:
    case K::Gt: {
      // Ordering is defined for two numbers only; a missing variable or another type gives false,
      // not an error. With data x = 5 and c.value = 3, Gt is true and Lt is false; with x = "5"
      // both are false.
      if (missing || !it->second.is_number() || !c.value.is_number()) return false;
      double a = std::get<double>(it->second.v), b = std::get<double>(c.value.v);
      return c.kind == K::Lt ? a < b : a > b;
    }
    case K::Truthy: return !missing && it->second.truthy();
    // In and Script end here if they are passed in directly. They need more than the data map, so
    // eval_condition deals with them before calling this function.
    default: return false;
  }
}

// Separates three outcomes: true, false, and an error when the guard cannot be evaluated at all.
// Callers must keep the error apart from false, since microstep and run_block turn script errors
// into an error.execution event.
std::expected<bool, ChartError> eval_condition(const Condition& c, const std::map<std::string, Value>& data,
                                               const std::string& datamodel,
                                               const std::vector<std::string>& active_names) {
  // The test is by state name against the list from active_names, which leaves out unnamed states,
  // so such a state cannot be matched by In.
  if (c.kind == Condition::Kind::In)
    return std::find(active_names.begin(), active_names.end(), c.text) != active_names.end();
  if (c.kind == Condition::Kind::Script) return std::unexpected(ChartError::no_engine(datamodel));
  return eval_typed_condition(c, data);
}

// ---- state tree -------------------------------------------------------------

std::pair<ParentMap, StateSet> build_state_index(const Document& doc) {
  // Children are recorded for compound and parallel states only. A top-level state therefore has
  // no entry in parent_of, and that absence is what ends the upward walks.
  ParentMap parent_of;
  StateSet compounds;
  for (const auto& [id, node] : doc.states) {
    if (node.kind == StateKind::Compound) compounds.insert(id);
    if (node.kind == StateKind::Compound || node.kind == StateKind::Parallel)
      for (StateId c : node.children) parent_of[c] = id;
  }
  return {std::move(parent_of), std::move(compounds)};
}

// Returns the ancestors nearest first, without s itself. Callers depend on that order: find_lcca
// takes the first fit as the closest one, and the entry code reverses the list to go from the
// outside in.
std::vector<StateId> proper_ancestors(const ParentMap& parent_of, StateId s) {
  std::vector<StateId> out;
  // The walk ends at a top-level state; a malformed cycle cannot occur
  // because every child's parent opened before it, but stay bounded anyway.
  for (auto it = parent_of.find(s); it != parent_of.end() && out.size() <= parent_of.size();
       it = parent_of.find(it->second))
    out.push_back(it->second);
  return out;
}

// Finds the closest compound state that is a proper ancestor of all the given states. A parallel
// ancestor is passed over, and nullopt means there is no such compound state, which exit_set reads
// as "leave the whole configuration".
std::optional<StateId> find_lcca(const ParentMap& parent_of, const StateSet& compound_states,
                                 const std::vector<StateId>& states) {
  if (states.empty()) return std::nullopt;
  // Starting from one state's ancestors and only removing entries keeps the nearest-first order,
  // so the first compound candidate left is the least common one.
  std::vector<StateId> candidates = proper_ancestors(parent_of, states.front());
  for (size_t i = 1; i < states.size() && !candidates.empty(); ++i) {
    auto anc = proper_ancestors(parent_of, states[i]);
    StateSet a(anc.begin(), anc.end());
    std::erase_if(candidates, [&](StateId c) { return !a.contains(c); });
  }
  for (StateId c : candidates)
    if (compound_states.contains(c)) return c;
  return std::nullopt;
}

// Lists the states from the outside in for each target, without repeats and without the common
// ancestor. States above that ancestor stay in the list; microstep passes over them because they
// are still active.
std::vector<StateId> entry_path(const ParentMap& parent_of, const StateSet& compound_states, StateId source,
                                const std::vector<StateId>& targets) {
  std::vector<StateId> all{source};
  all.insert(all.end(), targets.begin(), targets.end());
  auto lcca = find_lcca(parent_of, compound_states, all);
  std::vector<StateId> path;
  for (StateId t : targets) {
    auto chain = proper_ancestors(parent_of, t);
    std::reverse(chain.begin(), chain.end());
    chain.push_back(t);
    for (StateId s : chain) {
      // For source a and target b2 under b, with a and b both inside compound root, the common
      // ancestor is root, the chain is root, b, b2, and the path becomes b, b2.
      if (lcca && s == *lcca) continue;
      if (std::find(path.begin(), path.end(), s) == path.end()) path.push_back(s);
    }
  }
  return path;
}

// A null event_name asks for eventless transitions, so it matches exactly those without an event
// attribute. Otherwise one fitting token of the descriptor list is enough, and a list of white
// space alone matches nothing.
bool event_descriptor_matches(const Transition& t, const std::string* event_name) {
  if (!event_name) return !t.event.has_value();
  if (!t.event) return false;
  std::string_view text = *t.event;
  std::string_view name = *event_name;
  // Split the descriptor list on Unicode white space.
  std::vector<std::string_view> tokens;
  // start marks where the current token begins and pos runs ahead by whole code points. The length
  // check when a separator is met drops the empty tokens that runs of white space would produce.
  size_t pos = 0, start = 0;
  while (pos < text.size()) {
    size_t before = pos;
    char32_t c = vorn::text::next_code_point(text, pos);
    if (vorn::text::is_white_space(c)) {
      if (before > start) tokens.push_back(text.substr(start, before - start));
      start = pos;
    }
  }
  if (text.size() > start) tokens.push_back(text.substr(start));
  for (std::string_view tok : tokens) {
    if (tok == "*") return true;
    // "error.*" and "error." both reduce to "error", and a bare ".*" reduces to the empty token,
    // which matches like "*" does.
    if (tok.size() >= 2 && tok.ends_with(".*")) tok.remove_suffix(2);
    if (tok.ends_with(".")) tok.remove_suffix(1);
    if (tok.empty()) return true;
    // Compare part by part; the name may have more parts than the token.
    size_t tp = 0, np = 0;
    bool ok = true;
    // Comparing whole dot-separated parts keeps a token from matching in the middle of a word:
    // "error" matches "error" and "error.execution" but not "errors", and "error.execution" does
    // not match "error".
    for (;;) {
      size_t te = tok.find('.', tp);
      std::string_view tpart = tok.substr(tp, te == std::string_view::npos ? std::string_view::npos : te - tp);
      if (np > name.size()) { ok = false; break; }
      size_t ne = name.find('.', np);
      std::string_view npart = name.substr(np, ne == std::string_view::npos ? std::string_view::npos : ne - np);
      if (tpart != npart) { ok = false; break; }
      if (te == std::string_view::npos) break;
      if (ne == std::string_view::npos) { ok = false; break; }  // token has more parts
      tp = te + 1;
      np = ne + 1;
    }
    if (ok) return true;
  }
  return false;
}

// ---- session ----------------------------------------------------------------

Session::Session(Document doc) {
  data = doc.data_values;
  data_texts = doc.data_texts;
  // The index has to be built while doc is still intact, because the document is moved into
  // shared, read-only storage at the end. Copies of the session then share that document while
  // having their own data.
  auto [p, c] = build_state_index(doc);
  parent_of = std::move(p);
  compound_states = std::move(c);
  // A new session starts with a full budget of its own. For an invoked child, invoke replaces this
  // counter with the parent's before starting it.
  session_budget = std::make_shared<std::atomic<uint64_t>>(kSessionBudget);
  document_ = std::make_shared<const Document>(std::move(doc));
}

// Walks down through the child sessions as well, so a whole tree of sessions draws on one counter.
void Session::rebind_budget(const std::shared_ptr<std::atomic<uint64_t>>& b) {
  session_budget = b;
  for (auto& [id, list] : invocations)
    for (auto& inv : list)
      if (inv.session) inv.session->rebind_budget(b);
}

Session Session::snapshot() const {
  Session copy(*this);
  // A plain copy would still share the atomic counter with the original, and invokes in one would
  // use up the other's budget. The copy gets a new counter that starts at the remaining amount,
  // and its cloned children are bound to it too.
  copy.rebind_budget(std::make_shared<std::atomic<uint64_t>>(session_budget->load()));
  return copy;
}

std::optional<std::string> Session::state_name(StateId id) const {
  const StateNode* n = document_->state(id);
  if (!n || n->name.empty()) return std::nullopt;
  return n->name;
}

// Unnamed states are left out, so the result can be shorter than the configuration. The names are
// a snapshot and do not follow later entries and exits.
std::vector<std::string> Session::active_names() const {
  std::vector<std::string> out;
  for (StateId s : configuration)
    if (auto n = state_name(s)) out.push_back(*n);
  return out;
}

// Platform events go to the internal queue, so run handles them before it takes the next external
// event.
void Session::push_platform(const char* name) {
  Event e;
  e.name = name;
  e.kind = EventType::Platform;
  internal_queue.push_back(std::move(e));
}

void Session::push_log(std::string line) {
  // At the limit the oldest line makes room for the new one, so the log keeps the most recent
  // kMaxLogLines lines.
  if (log.size() >= kMaxLogLines) log.pop_front();
  log.push_back(std::move(line));
}

void Session::push_delayed(DelayedSend d) {
  // The entry dropped at the limit is the one scheduled longest ago, whatever its due time.
  if (delayed_sends.size() >= kMaxDelayedSends) delayed_sends.pop_front();
  delayed_sends.push_back(std::move(d));
}

void Session::push_outbox(Event e) {
  // The outbox holds events for the parent until the parent's step_children drains it. At the
  // limit the oldest waiting event is lost.
  if (parent_outbox.size() >= kMaxParentOutbox) parent_outbox.pop_front();
  parent_outbox.push_back(std::move(e));
}

// Appends to out without clearing it and does not include s itself.
void Session::descendants(StateId s, std::vector<StateId>& out) const {
  // Pre-order walk with an explicit stack.
  std::vector<StateId> stack;
  auto push_children = [&](StateId id) {
    const StateNode* n = document_->state(id);
    if (!n || (n->kind != StateKind::Compound && n->kind != StateKind::Parallel)) return;
    // Pushing the children in reverse makes the first child come off the stack first, which keeps
    // the order in which the node lists them.
    stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
  };
  push_children(s);
  size_t guard = 0;
  // The walk is cut off after about twice the number of states, so it ends even if the child lists
  // contain a loop.
  while (!stack.empty() && guard++ <= document_->states.size() * 2) {
    StateId c = stack.back();
    stack.pop_back();
    out.push_back(c);
    push_children(c);
  }
}

// ---- exit side ----------------------------------------------------------------

std::vector<StateId> Session::exit_set(StateId source, const std::vector<StateId>& targets, bool internal) const {
  // A transition without targets leaves no state; only its actions run.
  if (targets.empty()) return {};
  std::optional<StateId> domain;
  const StateNode* src = document_->state(source);
  // An internal transition from a compound state may keep its source active, but only if all
  // targets lie strictly below it. A self target fails this test and is treated like an external
  // transition.
  if (internal && src && src->kind == StateKind::Compound) {
    bool all_below = std::all_of(targets.begin(), targets.end(), [&](StateId t) {
      auto anc = proper_ancestors(parent_of, t);
      return t != source && std::find(anc.begin(), anc.end(), source) != anc.end();
    });
    if (all_below) domain = source;
  }
  std::vector<StateId> out;
  if (!domain) {
    // Including the source makes the domain a proper ancestor of it, so the source itself is left
    // and entered again. For compound s inside root with child s1, an external s to s1 exits s and
    // its active descendants, while the internal form exits only what is active below s.
    std::vector<StateId> all{source};
    all.insert(all.end(), targets.begin(), targets.end());
    domain = find_lcca(parent_of, compound_states, all);
  }
  if (!domain) {
    out.assign(configuration.begin(), configuration.end());
  } else {
    // The domain itself is not among its descendants, so it stays active during the transition.
    std::vector<StateId> desc;
    descendants(*domain, desc);
    for (StateId d : desc)
      if (configuration.contains(d)) out.push_back(d);
  }
  // Higher ids come first. Where a child has a higher id than its parent, this leaves the child
  // before the parent.
  std::sort(out.begin(), out.end(), std::greater<>());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Used only to detect conflicts. If a target cannot be resolved, the empty set conflicts with
// nothing, so the transition is kept and microstep reports the error when it resolves the targets
// itself.
StateSet Session::transition_exit_set(StateId source, const Transition& t) const {
  auto resolved = resolve_entry_targets(t.targets);
  if (!resolved) return {};
  auto v = exit_set(source, *resolved, t.internal);
  return StateSet(v.begin(), v.end());
}

std::expected<void, ChartError> Session::exit_state(StateId s) {
  const StateNode* n = document_->state(s);
  if (!n) return std::unexpected(ChartError::unknown_state(s));
  if (n->kind != StateKind::History) {
    // The exit actions run while the state is still in the configuration and its child sessions
    // still exist, so they can test for the state with In or send to a child.
    if (auto r = run_block(n->onexit); !r) return r;
  }
  // Forgetting the flag lets the done event be raised again after the parallel state has been
  // entered anew.
  if (n->kind == StateKind::Parallel) done_raised.erase(s);
  // This destroys the child sessions invoked by the state, together with whatever was left in
  // their queues.
  invocations.erase(s);
  configuration.erase(s);
  return {};
}

// ---- entry side ---------------------------------------------------------------

std::expected<std::vector<StateId>, ChartError> Session::resolve_entry_targets(const std::vector<StateId>& targets) const {
  std::vector<StateId> out;
  for (StateId u : targets) {
    const StateNode* n = document_->state(u);
    if (!n) return std::unexpected(ChartError::unknown_state(u));
    if (n->kind == StateKind::History) {
      auto it = history.find(u);
      // A history target stands for the states recorded when its parent was last left, which can
      // be several. Without a record, or with an empty one, its default target is used instead.
      if (it != history.end() && !it->second.empty()) out.insert(out.end(), it->second.begin(), it->second.end());
      else out.push_back(n->default_target);
    } else {
      out.push_back(u);
    }
  }
  return out;
}

void Session::late_bind(StateId s) {
  // Without a loader nothing can be fetched and without an engine nothing
  // is bound: a declaration with a source is a failed binding.
  auto it = document_->state_data.find(s);
  if (it == document_->state_data.end()) return;
  bool failed = std::any_of(it->second.begin(), it->second.end(), [](const DataDecl& d) { return d.src.has_value(); });
  if (failed) push_platform("error.execution");
}

// Raises done.state for the parent of a final state, provided that parent is compound. Completion
// of a parallel state needs all its regions and is handled by raise_parallel_done; a top-level
// final state has no parent and raises nothing.
void Session::done_event(StateId f, const StateNode& node) {
  auto pit = parent_of.find(f);
  if (pit == parent_of.end()) return;
  const StateNode* p = document_->state(pit->second);
  if (!p || p->kind != StateKind::Compound) return;
  Event e;
  // An unnamed parent is identified by its number, so a parent with id 4 and no name gives
  // "done.state.4".
  e.name = "done.state." + (p->name.empty() ? std::to_string(p->id.n) : p->name);
  e.kind = EventType::Internal;
  // Parameters take precedence over an expression, and an expression over literal content.
  if (!node.donedata_params.empty()) e.data = Value::object({});  // no engine to evaluate them
  else if (node.donedata_expr) e.data = Value::null();
  else if (node.donedata_content) e.data = *node.donedata_content;
  push_internal(std::move(e));
}

// Performs a full entry: it activates the state, runs its entry actions, starts its invokes and
// goes on to its default children. enter_state_actions is the smaller step for states on the way
// to a target, where the path decides which child comes next.
std::expected<void, ChartError> Session::enter_state(StateId s) {
  const StateNode* n = document_->state(s);
  if (!n) return std::unexpected(ChartError::unknown_state(s));
  // History states are pseudo-states: they never become active.
  if (n->kind == StateKind::History) return {};
  // The state joins the configuration before its entry actions run, so an In condition inside them
  // already sees it as active.
  configuration.insert(s);
  // Late binding happens once per state, at its first entry and ahead of onentry. data_bound
  // remembers it across exits and later entries.
  if (document_->binding == "late" && !data_bound.contains(s)) {
    late_bind(s);
    data_bound.insert(s);
  }
  if (auto r = run_block(n->onentry); !r) return r;
  switch (n->kind) {
    case StateKind::Atomic: return invoke(s, n->invokes);
    case StateKind::Compound:
      if (auto r = invoke(s, n->invokes); !r) return r;
      return compound_default_entry(s, *n);
    case StateKind::Parallel:
      if (auto r = invoke(s, n->invokes); !r) return r;
      // The regions are entered in listed order, each with all its default children before the
      // next begins. A history child returns at once.
      for (StateId c : n->children)
        if (auto r = enter_state(c); !r) return r;
      return {};
    case StateKind::Final: done_event(s, *n); return {};
    case StateKind::History: return {};
  }
  return {};
}

// Enters the default content of a compound state that is already active. The actions of the
// initial transition run first, after the state's own onentry and before any child is entered.
std::expected<void, ChartError> Session::compound_default_entry(StateId c, const StateNode& node) {
  if (auto it = document_->initial_actions.find(c); it != document_->initial_actions.end())
    if (auto r = run_block(it->second); !r) return r;
  // An initial set with several targets needs the shared path that enter_targets builds; the code
  // below handles the single initial state.
  if (auto it = document_->initial_sets.find(c); it != document_->initial_sets.end())
    return enter_targets(c, it->second);
  StateId i = node.initial;
  auto hit = history.find(i);
  // The default actions of a history state belong to its default transition, so they run only when
  // there is no recorded value to restore.
  if (hit == history.end() || hit->second.empty()) {
    const StateNode* in = document_->state(i);
    if (in && in->kind == StateKind::History)
      if (auto r = run_block(in->default_actions); !r) return r;
  }
  auto resolved = resolve_entry_targets({i});
  if (!resolved) return std::unexpected(resolved.error());
  for (StateId t : *resolved) {
    auto anc = proper_ancestors(parent_of, t);
    auto cut = std::find(anc.begin(), anc.end(), c);
    // Because the ancestors run nearest first, the part before c holds just the states between c
    // and the target. If t lies in b, which lies in a, which lies in c, the ancestors begin b, a,
    // c and the reversed chain is a, b.
    std::vector<StateId> chain(anc.begin(), cut);
    std::reverse(chain.begin(), chain.end());
    for (size_t k = 0; k < chain.size(); ++k) {
      StateId a = chain[k];
      // With several resolved targets, an ancestor they share has been entered for an earlier one;
      // skipping it keeps its entry actions from running twice.
      if (configuration.contains(a)) continue;
      configuration.insert(a);
      if (auto r = enter_state_actions(a); !r) return r;
      const StateNode* an = document_->state(a);
      if (an && an->kind == StateKind::Parallel) {
        // The region that lies on the path is entered by the path itself.
        StateId on_path = k + 1 < chain.size() ? chain[k + 1] : t;
        for (StateId ch : an->children)
          if (ch != on_path && !configuration.contains(ch))
            if (auto r = enter_state(ch); !r) return r;
      }
    }
    if (auto r = enter_state(t); !r) return r;
  }
  return {};
}

// The caller must already have put s in the configuration, and must see to the states below it.
std::expected<void, ChartError> Session::enter_state_actions(StateId s) {
  const StateNode* n = document_->state(s);
  if (!n) return std::unexpected(ChartError::unknown_state(s));
  if (n->kind == StateKind::History) return {};
  if (auto r = run_block(n->onentry); !r) return r;
  if (n->kind == StateKind::Final) done_event(s, *n);
  return {};
}

// Enters a set of targets together. The path of all targets is merged before any state is entered,
// so that a parallel state can tell which of its regions are already spoken for.
std::expected<void, ChartError> Session::enter_targets(std::optional<StateId> bound, const std::vector<StateId>& targets) {
  std::vector<StateId> path;
  for (StateId t : targets) {
    auto chain = proper_ancestors(parent_of, t);
    std::reverse(chain.begin(), chain.end());
    chain.push_back(t);
    for (StateId s : chain) {
      // bound is the state whose content is being entered. It is active already, so it is kept out
      // of the path; start passes nullopt because nothing is active yet.
      if (bound && s == *bound) continue;
      if (std::find(path.begin(), path.end(), s) == path.end()) path.push_back(s);
    }
  }
  auto is_target = [&](StateId s) { return std::find(targets.begin(), targets.end(), s) != targets.end(); };
  auto on_path = [&](StateId s) { return std::find(path.begin(), path.end(), s) != path.end(); };
  for (StateId p : path) {
    // Targets are held back for the last loop, which gives them a full entry with default
    // children.
    if (is_target(p) || configuration.contains(p)) continue;
    const StateNode* n = document_->state(p);
    if (n && n->kind == StateKind::History) continue;
    configuration.insert(p);
    if (auto r = enter_state_actions(p); !r) return r;
    if (n && n->kind == StateKind::Parallel)
      for (StateId c : n->children)
        if (!on_path(c) && !configuration.contains(c))
          if (auto r = enter_state(c); !r) return r;
  }
  for (StateId t : targets)
    if (!configuration.contains(t))
      if (auto r = enter_state(t); !r) return r;
  return {};
}

// Raises done.state once for each active parallel state whose regions have all finished.
// done_raised blocks a repeat in later microsteps until exit_state clears the flag.
void Session::raise_parallel_done() {
  std::vector<std::pair<StateId, std::string>> complete;
  for (StateId p : configuration) {
    if (done_raised.contains(p)) continue;
    const StateNode* n = document_->state(p);
    if (!n || n->kind != StateKind::Parallel) continue;
    bool all = true;
    for (StateId c : n->children) {
      const StateNode* cn = document_->state(c);
      if (cn && cn->kind == StateKind::History) continue;  // never active, never required
      // A region that is itself a final state has no descendants to look for, so it only has to be
      // active.
      if (cn && cn->kind == StateKind::Final) {
        if (!configuration.contains(c)) { all = false; break; }
        continue;
      }
      std::vector<StateId> desc;
      descendants(c, desc);
      bool found = std::any_of(desc.begin(), desc.end(), [&](StateId d) {
        const StateNode* dn = document_->state(d);
        return configuration.contains(d) && dn && dn->kind == StateKind::Final;
      });
      if (!found) { all = false; break; }
    }
    // Events are queued after the scan, in configuration order, and an unnamed state is identified
    // by its number.
    if (all) complete.emplace_back(p, n->name.empty() ? std::to_string(p.n) : n->name);
  }
  for (auto& [p, name] : complete) {
    done_raised.insert(p);
    Event e;
    e.name = "done.state." + name;
    e.kind = EventType::Internal;
    push_internal(std::move(e));
  }
}

// ---- microstep ------------------------------------------------------------------

std::expected<bool, ChartError> Session::microstep(std::optional<Event> event) {
  // Takes one step for the given event, or for eventless transitions if there is none. The phases
  // run in a fixed order: select, resolve conflicts, record history, exit, run transition actions,
  // enter. The result is false when no transition was enabled, and run relies on that to move on
  // to its queues.
  std::vector<StateId> atomic;
  for (StateId s : configuration) {
    const StateNode* n = document_->state(s);
    if (n && n->is_atomic_like()) atomic.push_back(s);
  }
  // Names are gathered once, so all guards of this step see the same configuration.
  const std::vector<std::string> names = active_names();
  const std::string* ev_name = event ? &event->name : nullptr;

  std::vector<EnabledTransition> enabled;
  bool script_error = false;
  for (StateId a : atomic) {
    // The search goes from the active leaf outwards, so a transition on an inner state takes
    // precedence over one on its ancestors. Within a state, the first transition in listed order
    // whose event and guard fit is taken.
    std::vector<StateId> walk{a};
    auto anc = proper_ancestors(parent_of, a);
    walk.insert(walk.end(), anc.begin(), anc.end());
    bool found = false;
    for (StateId s : walk) {
      const StateNode* n = document_->state(s);
      if (!n) return std::unexpected(ChartError::unknown_state(s));
      if (n->kind == StateKind::Final || n->kind == StateKind::History || n->transitions.empty()) continue;
      for (size_t i = 0; i < n->transitions.size(); ++i) {
        const Transition& t = n->transitions[i];
        if (!event_descriptor_matches(t, ev_name)) continue;
        auto ok = eval_condition(t.cond, data, document_->datamodel, names);
        if (!ok) {
          if (ok.error().kind == ChartError::Kind::Script) {
            // A guard that cannot be evaluated counts as false and the search goes on. However
            // many fail, a single error.execution event is queued after the search.
            script_error = true;
            continue;
          }
          return std::unexpected(ok.error());
        }
        if (*ok) {
          enabled.push_back(EnabledTransition{i, s, t});
          found = true;
          break;
        }
      }
      if (found) break;
    }
  }
  if (script_error) push_platform("error.execution");

  // Duplicates: one entry per (source, index), first kept.
  {
    // Leaves in different regions can reach the same transition on a shared ancestor. With two
    // regions under p and a match only on p's transition 0, the pair (p, 0) is found twice and
    // must run once.
    std::set<std::pair<StateId, uint64_t>> seen;
    std::vector<EnabledTransition> unique;
    for (auto& e : enabled)
      if (seen.insert({e.source, e.index}).second) unique.push_back(std::move(e));
    enabled = std::move(unique);
  }

  // Conflicts: the earlier transition wins unless the later one's source
  // lies below the earlier one's source.
  std::vector<EnabledTransition> kept;
  for (auto& t1 : enabled) {
    StateSet x1 = transition_exit_set(t1.source, t1.transition);
    std::vector<size_t> marked;
    bool preempted = false;
    for (size_t k = 0; k < kept.size(); ++k) {
      StateSet x2 = transition_exit_set(kept[k].source, kept[k].transition);
      // Two transitions conflict when they would leave a common state. Transitions in separate
      // regions that stay inside their regions share none and are all taken.
      bool share = std::any_of(x1.begin(), x1.end(), [&](StateId s) { return x2.contains(s); });
      if (!share) continue;
      if (kept[k].source == t1.source) { preempted = true; break; }
      auto anc = proper_ancestors(parent_of, t1.source);
      if (std::find(anc.begin(), anc.end(), kept[k].source) != anc.end()) {
        // The later transition comes from further inside, so it displaces this one. It is only
        // marked for now, because another kept transition may still preempt the newcomer, and then
        // the marked ones must stay.
        marked.push_back(k);
      } else {
        preempted = true;
        break;
      }
    }
    if (preempted) continue;
    // Erasing from the back keeps the smaller indexes in marked valid.
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) kept.erase(kept.begin() + static_cast<ptrdiff_t>(*it));
    kept.push_back(std::move(t1));
  }
  if (kept.empty()) return false;

  // The targets are resolved before anything is left, so an unknown target fails the step with the
  // configuration unchanged. Exit and entry below work from the same lists.
  std::vector<std::vector<StateId>> resolved;
  for (const auto& k : kept) {
    auto r = resolve_entry_targets(k.transition.targets);
    if (!r) return std::unexpected(r.error());
    resolved.push_back(std::move(*r));
  }

  std::vector<StateId> exits;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (resolved[i].empty()) continue;
    auto x = exit_set(kept[i].source, resolved[i], kept[i].transition.internal);
    exits.insert(exits.end(), x.begin(), x.end());
  }
  // Two kept transitions are merged into one exit list, sorted like exit_set's result and free of
  // repeats, so no state runs its exit actions twice.
  std::sort(exits.begin(), exits.end(), std::greater<>());
  exits.erase(std::unique(exits.begin(), exits.end()), exits.end());

  // History values, computed from the configuration before any exit.
  std::vector<std::pair<StateId, StateSet>> records;
  for (StateId s : exits) {
    const StateNode* n = document_->state(s);
    if (!n) return std::unexpected(ChartError::unknown_state(s));
    if (n->kind != StateKind::Compound && n->kind != StateKind::Parallel) continue;
    for (StateId h : n->children) {
      const StateNode* hn = document_->state(h);
      if (!hn) return std::unexpected(ChartError::unknown_state(h));
      if (hn->kind != StateKind::History) continue;
      StateSet value;
      // Deep history records the active leaves below the state, shallow history its active direct
      // children. With s active, its child a and a's leaf a1, deep gives a1 and shallow gives a.
      if (hn->deep) {
        std::vector<StateId> desc;
        descendants(s, desc);
        for (StateId d : desc) {
          const StateNode* dn = document_->state(d);
          if (configuration.contains(d) && dn && dn->is_atomic_like()) value.insert(d);
        }
      } else {
        for (StateId c : configuration) {
          auto pit = parent_of.find(c);
          const StateNode* cn = document_->state(c);
          if (pit != parent_of.end() && pit->second == s && cn && cn->kind != StateKind::History) value.insert(c);
        }
      }
      records.emplace_back(h, std::move(value));
    }
  }
  // The values are stored only after the scan has succeeded, so an unknown state found on the way
  // leaves the old history in place.
  for (auto& [h, v] : records) history[h] = std::move(v);

  for (StateId s : exits)
    if (auto r = exit_state(s); !r) return std::unexpected(r.error());

  // Transition actions run after all exits and before all entries. An In condition here sees only
  // the states that survive the step.
  for (const auto& k : kept)
    if (auto r = run_block(k.transition.actions); !r) return std::unexpected(r.error());

  for (size_t i = 0; i < kept.size(); ++i) {
    const auto& targets = resolved[i];
    if (targets.empty()) continue;
    auto path = entry_path(parent_of, compound_states, kept[i].source, targets);
    auto is_target = [&](StateId s) { return std::find(targets.begin(), targets.end(), s) != targets.end(); };
    auto on_path = [&](StateId s) { return std::find(path.begin(), path.end(), s) != path.end(); };
    for (StateId p : path) {
      // Skips what is still active above the exited part as well as what an earlier transition of
      // this step has entered.
      if (is_target(p) || configuration.contains(p)) continue;
      const StateNode* n = document_->state(p);
      if (n && n->kind == StateKind::History) continue;
      configuration.insert(p);
      if (auto r = enter_state_actions(p); !r) return std::unexpected(r.error());
      if (n && n->kind == StateKind::Parallel)
        for (StateId c : n->children)
          if (!on_path(c) && !configuration.contains(c))
            if (auto r = enter_state(c); !r) return std::unexpected(r.error());
    }
    for (StateId t : targets)
      if (!configuration.contains(t))
        if (auto r = enter_state(t); !r) return std::unexpected(r.error());
  }

  // Waits for all entries of the step, since several transitions can finish different regions of
  // the same parallel state together.
  raise_parallel_done();
  // Fired transitions are recorded only once the step has gone through. The lists grow over the
  // microsteps of one run call.
  for (const auto& k : kept) {
    fired_sources.push_back(k.source);
    fired_transitions.emplace_back(k.source, k.index);
  }
  return true;
}

// ---- executable content -----------------------------------------------------------

std::expected<void, ChartError> Session::run_block(const Actions& actions) {
  for (const auto& a : actions) {
    auto r = execute_content(a);
    if (!r) {
      // The rest of the block is dropped and error.execution is queued, but the caller gets
      // success, so the entry, exit or transition around it carries on. Other kinds of error are
      // passed up and abort the run.
      if (r.error().kind == ChartError::Kind::Script) {
        push_platform("error.execution");
        return {};
      }
      return r;
    }
  }
  return {};
}

void Session::schedule_send(Event e, std::string sendid, uint64_t delay_ms) {
  uint64_t now = clock.now();
  // The addition stops at the maximum instead of wrapping round to a time in the past. With now =
  // 1000, a delay of 500 gives 1500, and a delay within 500 of UINT64_MAX gives UINT64_MAX.
  uint64_t due = delay_ms > UINT64_MAX - now ? UINT64_MAX : now + delay_ms;
  // A send without delay is not due later than now, so it goes straight to the external queue.
  if (due > clock.now()) {
    push_delayed(DelayedSend{std::move(e), std::move(sendid), due, false});
  } else {
    external_queue.push_back(std::move(e));
  }
}

std::expected<void, ChartError> Session::send(const SendAction& s) {
  std::string_view type = vorn::text::trim(s.type);
  bool basichttp = type == "basichttp" || type.find("BasicHTTPEventProcessor") != std::string_view::npos;
  bool scxml = type.empty() || type == "scxml" || type.find("://") != std::string_view::npos || basichttp;
  if (!scxml) {
    // An unsupported type is reported by event and not by an error result, so the actions after
    // this one in the block still run.
    push_platform("error.execution");
    return {};
  }
  const std::string& target = s.target;
  auto build = [&](EventType kind) {
    Event e;
    e.name = s.event;
    e.sendid = s.id;
    e.data = s.content;
    e.kind = kind;
    return e;
  };
  // These targets all lead back to this session. "#_internal" uses the internal queue, and an
  // empty target or one containing "://" goes through the external queue, possibly after a delay.
  bool own = target.empty() || target == "#_internal" ||
             (!target.starts_with("#_") && target.find("://") != std::string::npos);
  if (own) {
    if (!s.params.empty() || !s.idlocation.empty() || !s.eventexpr.empty() || !s.delayexpr.empty())
      return std::unexpected(no_engine());
    if (target == "#_internal") {
      push_internal(build(EventType::Internal));
    } else {
      schedule_send(build(EventType::External), s.id, s.delay_ms);
    }
    return {};
  }
  if (target == "#_parent") {
    if (!s.params.empty()) return std::unexpected(no_engine());
    Event e = build(EventType::External);
    if (s.delay_ms > 0) {
      uint64_t now = clock.now();
      uint64_t due = s.delay_ms > UINT64_MAX - now ? UINT64_MAX : now + s.delay_ms;
      // A delayed event for the parent waits in this session's own list. The last field is true
      // here and false in schedule_send, which keeps the two destinations apart.
      push_delayed(DelayedSend{std::move(e), s.id, due, true});
    } else {
      // The child holds no link to its parent. It leaves the event in the outbox, and the parent
      // collects it after running the child.
      push_outbox(std::move(e));
    }
    return {};
  }
  if (target.starts_with("#_")) {
    std::string_view id = std::string_view(target).substr(2);
    bool any = false;
    // "#_kid" addresses the invocation whose id is "kid". The event is placed in the child's
    // external queue and is handled when the child next runs; if no child has that id,
    // error.communication is queued.
    for (auto& [state, list] : invocations)
      for (auto& inv : list)
        if (inv.invokeid == id && inv.session) {
          inv.session->external_queue.push_back(build(EventType::External));
          any = true;
        }
    if (!any) push_platform("error.communication");
    return {};
  }
  return std::unexpected(ChartError::script(fmt::format("unresolvable <send> target: {}", target)));
}

std::expected<void, ChartError> Session::execute_content(const Action& action) {
  return std::visit(
      [&](const auto& a) -> std::expected<void, ChartError> {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, RaiseAction>) {
          Event e;
          e.name = a.event;
          e.kind = EventType::Internal;
          push_internal(std::move(e));
          return {};
        } else if constexpr (std::is_same_v<T, AssignAction>) {
          data[a.location] = a.value;
          return {};
        } else if constexpr (std::is_same_v<T, LogAction>) {
          push_log(a.text);
          return {};
        } else if constexpr (std::is_same_v<T, CancelAction>) {
          if (!a.sendidexpr.empty()) return std::unexpected(no_engine());
          // Removes every waiting send with this id. Events that have already moved to a queue are
          // beyond reach.
          std::erase_if(delayed_sends, [&](const DelayedSend& d) { return d.sendid == a.sendid; });
          return {};
        } else if constexpr (std::is_same_v<T, IfAction>) {
          // Only the first branch with a true condition runs. A failing condition or inner action
          // is returned as an error, so it ends the enclosing block too, not just this branch.
          auto names = active_names();
          for (const auto& b : a.branches) {
            auto ok = eval_condition(b.cond, data, document_->datamodel, names);
            if (!ok) return std::unexpected(ok.error());
            if (!*ok) continue;
            for (const auto& inner : b.actions)
              if (auto r = execute_content(inner); !r) return r;
            return {};
          }
          return {};
        } else if constexpr (std::is_same_v<T, ForeachAction>) {
          auto it = data.find(a.array);
          // A missing variable or one that is not an array means no iterations, without an error.
          if (it == data.end() || !it->second.is_array()) return {};
          // Looping over a copy lets the body assign to the array, or to other variables, without
          // disturbing the iteration.
          ValueArray items = std::get<ValueArray>(it->second.v);
          for (size_t i = 0; i < items.size(); ++i) {
            data[a.item] = items[i];
            // The index counts from 0 and is stored as a number value. It and the item variable
            // keep their last values after the loop.
            if (a.index) data[*a.index] = Value::number(static_cast<double>(i));
            for (const auto& inner : a.body)
              if (auto r = execute_content(inner); !r) return r;
          }
          return {};
        } else if constexpr (std::is_same_v<T, ScriptAction> || std::is_same_v<T, ScriptAssignAction>) {
          return std::unexpected(no_engine());
        } else if constexpr (std::is_same_v<T, BlockAction>) {
          // A nested block handles its own script errors through run_block, so the actions after
          // it in the outer block still run.
          return run_block(a.actions);
        } else {
          return send(a);
        }
      },
      action.v);
}

// ---- invoke ---------------------------------------------------------------------

std::expected<void, ChartError> Session::invoke(StateId state, const std::vector<Invoke>& invokes) {
  if (invokes.empty()) return {};
  // Stops a document that invokes itself from nesting without end. The limit is reported as
  // error.execution and the state is still entered.
  if (depth >= kMaxInvokeDepth) {
    push_platform("error.execution");
    return {};
  }
  std::vector<Invocation> started;
  for (size_t k = 0; k < invokes.size(); ++k) {
    const Invoke& inv = invokes[k];
    std::string_view type = inv.type;
    while (type.ends_with("/")) type.remove_suffix(1);
    if (type != "scxml" && type != "http://www.w3.org/TR/scxml") continue;
    uint64_t units = session_budget->load();
    bool took = false;
    // A failed exchange reloads units, so the loop retries with the current count until it takes
    // one or finds zero. Checking before subtracting keeps the unsigned counter from wrapping
    // below zero.
    while (units > 0) {
      if (session_budget->compare_exchange_weak(units, units - 1)) {
        took = true;
        break;
      }
    }
    if (!took) {
      push_platform("error.execution");
      // An exhausted budget ends the loop for the invokes that remain; children started earlier in
      // this loop are kept.
      break;
    }
    std::optional<Document> doc;
    if (inv.content_document) {
      doc = *inv.content_document;
    } else if (!inv.content_expr.empty() || !inv.srcexpr.empty()) {
      push_platform("error.execution");  // needs a script engine
      continue;
    } else if (!inv.src.empty()) {
      push_platform("error.communication");  // no source loader
      continue;
    } else {
      continue;
    }
    auto child = std::make_unique<Session>(std::move(*doc));
    // Depth and budget must be set before start, because starting the child can already invoke
    // children of its own, which have to count against the same limits.
    child->depth = depth + 1;
    child->session_budget = session_budget;
    // start runs the child until it has nothing left to do. Events it sent to the parent wait in
    // its outbox until step_children.
    if (!child->start()) {
      push_platform("error.execution");
      continue;
    }
    Invocation entry;
    if (!inv.id.empty()) {
      entry.invokeid = inv.id;
    } else {
      const StateNode* n = document_->state(state);
      std::string base = n && !n->name.empty() ? n->name : fmt::format("state{}", state.n);
      // Without an id one is made from the state and the position in the list: the first invoke of
      // state "s1" becomes "s1.0", and for an unnamed state with id 7 it is "state7.0".
      entry.invokeid = fmt::format("{}.{}", base, k);
    }
    entry.finalize = inv.finalize;
    entry.session = std::move(child);
    entry.autoforward = inv.autoforward;
    started.push_back(std::move(entry));
  }
  if (!started.empty()) invocations[state] = std::move(started);
  return {};
}

// Runs the children and brings back what they produced. Results are gathered first and applied
// after the loop, which sets their order: failure events, then events from children, then
// done.invoke.
std::expected<void, ChartError> Session::step_children() {
  if (invocations.empty()) return {};
  size_t failures = 0;
  std::vector<std::pair<Event, Actions>> handed;
  std::vector<std::string> done_ids;
  for (auto& [state, list] : invocations) {
    for (auto& inv : list) {
      Session& child = *inv.session;
      if (!child.run()) {
        ++failures;
        continue;
      }
      if (!inv.done) {
        bool final_active = std::any_of(child.configuration.begin(), child.configuration.end(), [&](StateId s) {
          const StateNode* n = child.document_->state(s);
          return n && n->kind == StateKind::Final;
        });
        if (final_active) {
          // The flag makes sure that done.invoke is sent once, although the child stays in the
          // list and is visited again.
          inv.done = true;
          std::vector<std::pair<size_t, StateId>> order;
          // The configuration is copied into a list because exit_state erases from it. Sorting
          // puts the deepest states first and equal depths by id, so children run their exit
          // actions before their parents.
          for (StateId s : child.configuration) order.emplace_back(proper_ancestors(child.parent_of, s).size(), s);
          std::sort(order.begin(), order.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? x.first > y.first : x.second < y.second;
          });
          for (const auto& [d, s] : order)
            if (!child.exit_state(s)) {
              ++failures;
              break;
            }
          // A finished child must not deliver anything later, so its waiting sends are dropped.
          child.delayed_sends.clear();
          done_ids.push_back(inv.invokeid);
        }
      }
      // Draining after the exit actions means that events these actions sent to the parent are
      // collected as well.
      while (!child.parent_outbox.empty()) {
        Event e = std::move(child.parent_outbox.front());
        child.parent_outbox.pop_front();
        // An event without an invokeid is stamped with the id of the child it came from; one
        // already set is kept.
        if (e.invokeid.empty()) e.invokeid = inv.invokeid;
        handed.emplace_back(std::move(e), inv.finalize);
      }
    }
  }
  for (size_t i = 0; i < failures; ++i) push_platform("error.execution");
  for (auto& [e, finalize] : handed) {
    // The finalize actions run before their event is queued, so data they change is in place when
    // the event is matched against guards.
    if (!finalize.empty())
      if (auto r = run_block(finalize); !r) return r;
    external_queue.push_back(std::move(e));
  }
  // Queued after the children's own events, so the parent has seen a child's last messages before
  // it learns that the child is done.
  for (auto& id : done_ids) {
    Event e;
    e.name = "done.invoke." + id;
    e.invokeid = id;
    e.kind = EventType::External;
    external_queue.push_back(std::move(e));
  }
  return {};
}

// ---- start and run ------------------------------------------------------------------

std::expected<void, ChartError> Session::start() {
  // No script engine: no data is bound at start (the typed variables are
  // already in place from the document).
  const Document& doc = *document_;
  // With one initial state its ancestors are entered from the outside in, and regions of a
  // parallel ancestor that are off the path get their default entry. Several initial states need
  // the merged path of enter_targets.
  if (doc.extra_initials.empty()) {
    StateId target = doc.initial;
    auto chain = proper_ancestors(parent_of, target);
    std::reverse(chain.begin(), chain.end());
    for (size_t k = 0; k < chain.size(); ++k) {
      StateId a = chain[k];
      if (configuration.contains(a)) continue;
      configuration.insert(a);
      if (auto r = enter_state_actions(a); !r) return r;
      const StateNode* an = doc.state(a);
      if (an && an->kind == StateKind::Parallel) {
        StateId on_path = k + 1 < chain.size() ? chain[k + 1] : target;
        for (StateId ch : an->children)
          if (ch != on_path && !configuration.contains(ch))
            if (auto r = enter_state(ch); !r) return r;
      }
    }
    if (auto r = enter_state(target); !r) return r;
  } else {
    std::vector<StateId> targets{doc.initial};
    targets.insert(targets.end(), doc.extra_initials.begin(), doc.extra_initials.end());
    if (auto r = enter_targets(std::nullopt, targets); !r) return r;
  }
  // The first entry can already complete a parallel state, and no microstep has run that would
  // have checked for it.
  raise_parallel_done();
  auto r = run();
  if (!r) return std::unexpected(r.error());
  return {};
}

// Runs until the session is idle and returns the number of external events handled. Eventless
// transitions come first, then internal events, then children, and only then one external event.
std::expected<uint64_t, ChartError> Session::run() {
  fired_sources.clear();
  fired_transitions.clear();
  uint64_t steps = 0, macrosteps = 0;
  // Counts eventless and internal steps over the whole call, so a chart that keeps triggering
  // itself ends in a runaway error instead of looping forever.
  auto count_step = [&]() -> std::optional<ChartError> {
    if (++steps > kMaxRunSteps) return ChartError::runaway(macrosteps);
    return std::nullopt;
  };
  for (;;) {
    auto taken = microstep(std::nullopt);
    if (!taken) return std::unexpected(taken.error());
    if (*taken) {
      if (auto e = count_step()) return std::unexpected(*e);
      // Eventless transitions are tried again after each step, because the new configuration or
      // changed data may enable more of them.
      continue;
    }
    if (!internal_queue.empty()) {
      Event e = std::move(internal_queue.front());
      internal_queue.pop_front();
      // An event that enables no transition is simply used up, so only errors are looked at here.
      if (auto r = microstep(std::move(e)); !r) return std::unexpected(r.error());
      if (auto err = count_step()) return std::unexpected(*err);
      continue;
    }
    if (auto r = step_children(); !r) return std::unexpected(r.error());
    // Running the children can queue error events here. These are handled before the next external
    // event is taken.
    if (!internal_queue.empty()) continue;
    // Sends that are still waiting for their time do not keep the loop going.
    if (external_queue.empty()) return macrosteps;
    Event e = std::move(external_queue.front());
    external_queue.pop_front();
    // Children with autoforward get a copy before the event is moved into the microstep. They act
    // on it at the next step_children, after this session has reacted to it.
    for (auto& [state, list] : invocations)
      for (auto& inv : list)
        if (inv.autoforward && inv.session) inv.session->external_queue.push_back(e);
    if (auto r = microstep(std::move(e)); !r) return std::unexpected(r.error());
    // The check comes after the step, so kMaxRunMacrosteps external events are accepted and the
    // one after them ends the call with an error.
    if (macrosteps == kMaxRunMacrosteps) return std::unexpected(ChartError::runaway(kMaxRunMacrosteps + 1));
    ++macrosteps;
  }
}

}  // namespace statecharts
