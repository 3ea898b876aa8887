// The in-memory form of one SCXML statechart, its builder with the
// structural check, and the engine's three error enumerations.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "statecharts/value.hpp"

namespace statecharts {

// States are numbered from 1 in the order their opening tags appear; 0
// never names a state.
struct StateId {
  uint32_t n = 0;
  // Ordering by number means that maps and sets keyed by StateId iterate in document order. The
  // defaulted operator also supplies equality.
  friend auto operator<=>(const StateId&, const StateId&) = default;
};
std::string debug_form(StateId id);  // StateId(3)

// ---- Guards ----------------------------------------------------------------

struct Condition {
  // The comparisons and Truthy need only the variables. In also needs the names of the active
  // states and Script a script engine, so those two are handled by eval_condition, not
  // eval_typed_condition. Always uses neither text nor value.
  enum class Kind : uint8_t { Always, Eq, Ne, Lt, Gt, Truthy, In, Script };
  Kind kind = Kind::Always;
  std::string text;  // location (comparisons, Truthy), state id (In), script text (Script)
  Value value;       // literal of a comparison
};

// ---- Executable content -----------------------------------------------------

struct Action;
using Actions = std::vector<Action>;

struct Param {
  std::string name;
  std::string expr;
  friend bool operator==(const Param&, const Param&) = default;
};

// Action is still incomplete here. std::vector permits that as long as no member of the vector is
// used before Action is defined, so inline code that touches actions has to come after that
// definition.
struct Branch {
  Condition cond;
  Actions actions;
};

struct RaiseAction { std::string event; };
struct AssignAction { std::string location; Value value; };
struct LogAction { std::string text; };
// The attributes are plain strings, so one left out cannot be told from an empty one, unlike
// ForeachAction::index, which is optional.
struct SendAction {
  std::string event, eventexpr, target, targetexpr, type, id, idlocation;
  uint64_t delay_ms = 0;
  std::string delayexpr;
  std::vector<Param> params;
  Value content;
};
struct CancelAction { std::string sendid, sendidexpr; };
struct IfAction { std::vector<Branch> branches; };
struct ForeachAction {
  std::string array, item;
  std::optional<std::string> index;
  Actions body;
};
struct ScriptAction { std::string text; };
struct ScriptAssignAction { std::string location, expr; };
struct BlockAction { Actions actions; };

// A struct around the variant, not an alias, because the nested actions need a name that can be
// declared ahead. A default-made Action holds the first alternative, a RaiseAction with an empty
// event.
struct Action {
  std::variant<RaiseAction, AssignAction, LogAction, SendAction, CancelAction, IfAction,
               ForeachAction, ScriptAction, ScriptAssignAction, BlockAction>
      v;
};

// ---- States -----------------------------------------------------------------

struct Transition {
  Condition cond;
  // An empty list is a targetless transition, which in SCXML runs its actions without leaving a
  // state.
  std::vector<StateId> targets;
  Actions actions;
  // No value means an eventless transition, which the optional keeps apart from an empty event
  // text.
  std::optional<std::string> event;
  bool internal = false;
};

struct DataDecl {
  std::string id;
  std::optional<std::string> expr;
  std::optional<std::string> src;
  std::optional<std::string> content;
};

// Declared ahead to break a cycle: a Document holds states, a state holds invokes, and an invoke
// may point to a child Document. A shared_ptr member accepts the incomplete type.
struct Document;

struct Invoke {
  std::string id;
  std::string type = "scxml";
  std::string idlocation;
  std::vector<Param> params;
  Actions finalize;
  std::string src, srcexpr, content_expr;
  // Inline <scxml> child; a deep copy is made when the invoke is copied.
  std::shared_ptr<const Document> content_document;
  bool autoforward = false;
};

enum class StateKind : uint8_t { Atomic, Compound, Parallel, Final, History };

// One flat struct serves all kinds, and nothing in the type stops a field of another kind from
// being set, so check kind before reading the fields marked for particular kinds.
struct StateNode {
  StateKind kind = StateKind::Atomic;
  StateId id;
  std::string name;                  // the written id, or one made up by the reader
  // Needed because name is filled either way and does not show whether the chart wrote it.
  bool id_written = false;           // the chart wrote a non-empty id
  std::vector<StateId> children;     // Compound, Parallel
  StateId initial;                   // Compound
  Actions onentry, onexit;           // all but History
  std::vector<Transition> transitions;  // Atomic, Compound, Parallel
  std::vector<Invoke> invokes;          // Atomic, Compound, Parallel
  std::vector<Param> donedata_params;   // Final
  std::optional<std::string> donedata_expr;
  std::optional<Value> donedata_content;
  bool deep = false;                 // History
  StateId default_target;            // History (0 when none)
  Actions default_actions;           // History

  // True for the two kinds that can be active without having children. History has no children
  // either but is left out, as in SCXML it is a pseudo-state that never becomes active itself.
  bool is_atomic_like() const { return kind == StateKind::Atomic || kind == StateKind::Final; }
};

// ---- Errors -----------------------------------------------------------------

struct ScxmlError {
  enum class Kind : uint8_t {
    Xml, MissingScxmlRoot, MissingStateId, UnknownTransitionTarget, UnknownInitial,
    UnsupportedExpression, UnsupportedTransitionType, UnsupportedHistoryType,
    MisplacedElement, UnsupportedDataModel, UnknownElement,
  };
  Kind kind = Kind::Xml;
  // Field values in declaration order (see debug_form for their names).
  std::string a, b;

  // These factories fix which value goes into a and which into b: misplaced("x", "y") stores a =
  // "x" and b = "y", while missing_root() leaves both empty. Swapping them would change both
  // equality and the debug form.
  static ScxmlError xml(std::string reason) { return {Kind::Xml, std::move(reason), {}}; }
  static ScxmlError missing_root() { return {Kind::MissingScxmlRoot, {}, {}}; }
  static ScxmlError unknown_target(std::string t) { return {Kind::UnknownTransitionTarget, std::move(t), {}}; }
  static ScxmlError unknown_initial(std::string c, std::string i) { return {Kind::UnknownInitial, std::move(c), std::move(i)}; }
  static ScxmlError unsupported_expression(std::string ctx, std::string e) { return {Kind::UnsupportedExpression, std::move(ctx), std::move(e)}; }
  static ScxmlError unsupported_transition_type(std::string v) { return {Kind::UnsupportedTransitionType, std::move(v), {}}; }
  static ScxmlError unsupported_history_type(std::string v) { return {Kind::UnsupportedHistoryType, std::move(v), {}}; }
  static ScxmlError misplaced(std::string e, std::string p) { return {Kind::MisplacedElement, std::move(e), std::move(p)}; }
  static ScxmlError unsupported_datamodel(std::string n) { return {Kind::UnsupportedDataModel, std::move(n), {}}; }
  static ScxmlError unknown_element(std::string n) { return {Kind::UnknownElement, std::move(n), {}}; }
  friend bool operator==(const ScxmlError&, const ScxmlError&) = default;
};
// Structural debug form: `UnknownElement { name: "bar" }`, `MissingScxmlRoot`.
std::string debug_form(const ScxmlError& e);

struct ValidationError {
  enum class Kind : uint8_t {
    NoInitial, InitialMissing, TargetMissing, CompoundInitialMissing, InitialNotDescendant,
    ChildMissing, RegionMissing, DuplicateId,
  };
  Kind kind = Kind::NoInitial;
  // Both default to 0, which names no state, so a kind that concerns fewer than two states can
  // leave them alone.
  StateId first, second;
};
std::string display_text(const ValidationError& e);

struct ChartError {
  enum class Kind : uint8_t { UnknownState, RunawayLoop, Clock, Snapshot, Script, NoScriptEngine };
  Kind kind = Kind::UnknownState;
  StateId id;               // UnknownState
  uint64_t macrosteps = 0;  // RunawayLoop
  std::string text;         // reason (Clock, Snapshot, Script) or datamodel (NoScriptEngine)

  // Each factory starts from a default error and sets only the kind and the field that goes with
  // it: runaway(5) has macrosteps 5, id 0 and an empty text.
  static ChartError unknown_state(StateId s) { ChartError e; e.kind = Kind::UnknownState; e.id = s; return e; }
  static ChartError runaway(uint64_t m) { ChartError e; e.kind = Kind::RunawayLoop; e.macrosteps = m; return e; }
  static ChartError script(std::string r) { ChartError e; e.kind = Kind::Script; e.text = std::move(r); return e; }
  static ChartError no_engine(std::string dm) { ChartError e; e.kind = Kind::NoScriptEngine; e.text = std::move(dm); return e; }
};
// Structural debug form: `UnknownState { id: StateId(7) }`.
std::string debug_form(const ChartError& e);

// ---- Document ---------------------------------------------------------------

struct Document {
  std::string name = "scxml";
  std::string datamodel = "tarn-typed";
  // Under SCXML's early binding all data is set up when the session starts; late binding waits
  // until the state that declares it is first entered.
  std::string binding = "early";
  StateId initial;
  std::vector<StateId> extra_initials;
  // Nodes refer to each other by id only and hold no link to their parent; build_state_index
  // supplies the parent map for a session.
  std::map<StateId, StateNode> states;
  std::vector<DataDecl> data;
  std::vector<std::string> scripts;
  std::map<std::string, Value> data_values;
  std::map<std::string, uint8_t> data_texts;
  // This table and the two below are keyed by state but kept outside StateNode, so a change that
  // removes or renumbers states has to update them as well.
  std::map<StateId, Actions> initial_actions;
  std::map<StateId, std::vector<StateId>> initial_sets;
  std::map<StateId, std::vector<DataDecl>> state_data;

  uint32_t state_id_bound() const;
  const StateNode* state(StateId id) const;
};

// Collects the parts of a Document and hands it over once through build(). The setters return the
// builder so that calls can be chained.
class DocumentBuilder {
 public:
  // Replaces the default name "scxml", even when the given name is empty.
  explicit DocumentBuilder(std::string name) { doc_.name = std::move(name); }

  // This and the other setters replace the earlier value instead of adding to it, and check
  // nothing; the structural check is left to build().
  DocumentBuilder& set_data(std::vector<DataDecl> d) { doc_.data = std::move(d); return *this; }
  DocumentBuilder& set_data_model_values(std::map<std::string, Value> v, std::map<std::string, uint8_t> t) {
    doc_.data_values = std::move(v); doc_.data_texts = std::move(t); return *this;
  }
  DocumentBuilder& set_scripts(std::vector<std::string> s) { doc_.scripts = std::move(s); return *this; }
  DocumentBuilder& set_initial_actions(std::map<StateId, Actions> a) { doc_.initial_actions = std::move(a); return *this; }
  DocumentBuilder& set_initial_sets(std::map<StateId, std::vector<StateId>> s) { doc_.initial_sets = std::move(s); return *this; }
  DocumentBuilder& set_state_data(std::map<StateId, std::vector<DataDecl>> d) { doc_.state_data = std::move(d); return *this; }
  DocumentBuilder& set_datamodel(std::string d) { doc_.datamodel = std::move(d); return *this; }
  DocumentBuilder& set_binding(std::string b) { doc_.binding = std::move(b); return *this; }
  DocumentBuilder& set_initial(StateId s) { initial_ = s; return *this; }
  DocumentBuilder& set_extra_initials(std::vector<StateId> s) { doc_.extra_initials = std::move(s); return *this; }
  // Stores a node under its id; a second node under the same id replaces
  // the first and the id is remembered as duplicated.
  DocumentBuilder& insert_state(StateNode node);

  // Callable only on an rvalue, since it uses up the builder. The setters return an lvalue
  // reference, so a chain cannot end in .build() directly; write std::move(builder).build().
  std::expected<Document, ValidationError> build() &&;

 private:
  Document doc_;
  // Kept outside doc_ as an optional, because a plain StateId could not tell "never set" from an
  // id of 0.
  std::optional<StateId> initial_;
  // The states map has one node per id, so after a replacement only this list still shows that an
  // id was used twice.
  std::vector<StateId> duplicates_;
};

}  // namespace statecharts
