// One running instance of a chart: configuration, event queues, typed
// datamodel, pending sends, invoked children and the run loop.
//
// A session is single-threaded: it is owned by one caller and changed only
// through its own operations; child sessions run inside their parent's
// run() on the same thread. No script engine, source loader or HTTP
// processor exists here: every construct that needs one fails with
// ChartError::NoScriptEngine or becomes an error event, as documented on
// each operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "statecharts/document.hpp"

namespace statecharts {

enum class EventType : uint8_t { Internal = 0, Platform = 1, External = 2 };

struct Event {
  std::string name;
  std::string sendid;
  std::string invokeid;
  std::optional<std::string> raw;
  Value data;
  EventType kind = EventType::External;

  static Event external(std::string name) {
    Event e;
    e.name = std::move(name);
    return e;
  }
};

// The JSON description of an event handed to script engines.
std::string event_json_text(const Event& e);

struct DelayedSend {
  Event event;
  std::string sendid;
  uint64_t due_ms = 0;
  bool to_parent = false;
};

// The session clock; nothing in the engine advances it.
struct ManualClock {
  uint64_t now_ms = 0;
  uint64_t now() const { return now_ms; }
  bool advance(uint64_t ms) {
    now_ms = ms > UINT64_MAX - now_ms ? UINT64_MAX : now_ms + ms;
    return true;
  }
  bool set(uint64_t ms) {
    now_ms = ms;
    return true;
  }
  std::string debug_text() const;
};

// Lists that a long-lived session grows are capped: past the cap the
// oldest entries are dropped.
inline constexpr size_t kMaxLogLines = 1024;
inline constexpr size_t kMaxDelayedSends = 1024;
inline constexpr size_t kMaxParentOutbox = 1024;
// Child start attempts shared by one tree of sessions, and the deepest
// session that may still start children.
inline constexpr uint64_t kSessionBudget = 1024;
inline constexpr uint64_t kMaxInvokeDepth = 32;
// Bounds of one run().
inline constexpr uint64_t kMaxRunSteps = 10000;
inline constexpr uint64_t kMaxRunMacrosteps = 10000;

class Session;

struct Invocation {
  std::string invokeid;
  Actions finalize;
  std::unique_ptr<Session> session;
  bool done = false;
  bool autoforward = false;

  Invocation() = default;
  Invocation(Invocation&&) noexcept = default;
  Invocation& operator=(Invocation&&) noexcept = default;
  Invocation(const Invocation& other);
  Invocation& operator=(const Invocation& other);
  ~Invocation();
};

struct EnabledTransition {
  uint64_t index = 0;
  StateId source;
  Transition transition;
};

using ParentMap = std::map<StateId, StateId>;
using StateSet = std::set<StateId>;

std::pair<ParentMap, StateSet> build_state_index(const Document& doc);
std::vector<StateId> proper_ancestors(const ParentMap& parent_of, StateId s);
std::optional<StateId> find_lcca(const ParentMap& parent_of, const StateSet& compound_states,
                                 const std::vector<StateId>& states);
std::vector<StateId> entry_path(const ParentMap& parent_of, const StateSet& compound_states, StateId source,
                                const std::vector<StateId>& targets);
bool event_descriptor_matches(const Transition& t, const std::string* event_name);

// Typed guard evaluation over the variables; never fails.
bool eval_typed_condition(const Condition& c, const std::map<std::string, Value>& data);
// Adds In (against the active state names) and Script (no engine here).
std::expected<bool, ChartError> eval_condition(const Condition& c, const std::map<std::string, Value>& data,
                                               const std::string& datamodel,
                                               const std::vector<std::string>& active_names);

class Session {
 public:
  // Takes over the document; never fails. Nothing is entered until start().
  explicit Session(Document doc);

  Session(const Session&) = default;
  Session& operator=(const Session&) = default;
  Session(Session&&) noexcept = default;
  Session& operator=(Session&&) noexcept = default;

  // An independent copy of the whole session tree (children included) with
  // its own child-start budget, for trying an event without committing.
  Session snapshot() const;

  std::expected<void, ChartError> start();
  // Processes events until stable with both queues empty; the number of
  // external events processed.
  std::expected<uint64_t, ChartError> run();
  void enqueue_external(Event e) { external_queue.push_back(std::move(e)); }
  bool is_active(StateId id) const { return configuration.contains(id); }
  const Document& document() const { return *document_; }
  std::optional<std::string> state_name(StateId id) const;

  // ---- runtime steps (public for tests) ----
  std::expected<bool, ChartError> microstep(std::optional<Event> event);
  std::expected<void, ChartError> enter_state(StateId s);
  std::expected<void, ChartError> enter_state_actions(StateId s);
  std::expected<void, ChartError> enter_targets(std::optional<StateId> bound, const std::vector<StateId>& targets);
  std::expected<std::vector<StateId>, ChartError> resolve_entry_targets(const std::vector<StateId>& targets) const;
  void raise_parallel_done();
  std::expected<void, ChartError> exit_state(StateId s);
  std::vector<StateId> exit_set(StateId source, const std::vector<StateId>& targets, bool internal) const;
  StateSet transition_exit_set(StateId source, const Transition& t) const;
  void descendants(StateId s, std::vector<StateId>& out) const;
  std::expected<void, ChartError> run_block(const Actions& actions);
  std::expected<void, ChartError> execute_content(const Action& action);
  std::expected<void, ChartError> invoke(StateId state, const std::vector<Invoke>& invokes);
  std::expected<void, ChartError> step_children();

  // ---- record ----
  std::deque<Event> internal_queue;
  std::deque<Event> external_queue;
  std::deque<std::string> log;
  std::deque<DelayedSend> delayed_sends;
  std::vector<StateId> fired_sources;
  std::vector<std::pair<StateId, uint64_t>> fired_transitions;
  std::deque<Event> parent_outbox;
  ManualClock clock;
  std::shared_ptr<std::atomic<uint64_t>> session_budget;
  ParentMap parent_of;
  StateSet compound_states;
  StateSet configuration;
  std::map<StateId, StateSet> history;
  StateSet done_raised;
  std::map<std::string, Value> data;
  std::map<std::string, uint8_t> data_texts;
  std::map<StateId, std::vector<Invocation>> invocations;
  uint64_t send_counter = 0;
  StateSet data_bound;
  uint64_t depth = 0;

 private:
  void push_internal(Event e) { internal_queue.push_back(std::move(e)); }
  void push_platform(const char* name);
  void push_log(std::string line);
  void push_delayed(DelayedSend d);
  void push_outbox(Event e);
  void schedule_send(Event e, std::string sendid, uint64_t delay_ms);
  std::expected<void, ChartError> send(const SendAction& s);
  std::expected<void, ChartError> compound_default_entry(StateId c, const StateNode& node);
  void done_event(StateId f, const StateNode& node);
  void late_bind(StateId s);
  void rebind_budget(const std::shared_ptr<std::atomic<uint64_t>>& b);
  std::vector<std::string> active_names() const;
  ChartError no_engine() const { return ChartError::no_engine(document_->datamodel); }

  std::shared_ptr<const Document> document_;
};

}  // namespace statecharts
