// Session start, microsteps and the run loop, traced through <log> lines
// and the configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statecharts/scxml.hpp"
#include "statecharts/session.hpp"

using namespace statecharts;

namespace runtime_cases {

// As in the other tests, root_attrs needs a leading space because it follows the version attribute
// directly.
std::string wrap(const std::string& body, const std::string& root_attrs = "") {
  return "<scxml xmlns=\"http://www.w3.org/2005/07/scxml\" version=\"1.0\"" + root_attrs + ">" + body + "</scxml>";
}

// Leaves the session unstarted, for tests that look at it before start() or expect start() to
// fail. After a parse error the session holds an empty Document.
Session make(const std::string& text) {
  auto doc = parse_scxml(text);
  EXPECT_TRUE(doc) << (doc ? "" : debug_form(doc.error()));
  return Session(doc ? std::move(*doc) : Document{});
}

Session started(const std::string& text) {
  Session s = make(text);
  auto r = s.start();
  EXPECT_TRUE(r) << (r ? "" : debug_form(r.error()));
  return s;
}

// Follows the iteration order of the configuration, which the tests expect to be document order,
// not the order of entry. Every active state needs a name, since the result is dereferenced
// without a check.
std::vector<std::string> names(const Session& s) {
  std::vector<std::string> out;
  for (StateId id : s.configuration) out.push_back(*s.state_name(id));
  return out;
}

// Drains the log: each call returns only the lines written since the last one, so a call with an
// ignored result serves to discard earlier lines.
std::vector<std::string> logs(Session& s) {
  std::vector<std::string> out(s.log.begin(), s.log.end());
  s.log.clear();
  return out;
}

// onentry/onexit logging for a state id
std::string traced(const std::string& id) {
  return "<onentry><log label=\"enter " + id + "\"/></onentry><onexit><log label=\"exit " + id + "\"/></onexit>";
}

// Runs until the queues are worked off, so one call also covers the internal events that follow.
// The ASSERT leaves only this helper; the calling test continues after a failure.
void send(Session& s, const std::string& name) {
  s.enqueue_external(Event::external(name));
  auto r = s.run();
  ASSERT_TRUE(r) << debug_form(r.error());
}

using V = std::vector<std::string>;

TEST(Runtime, NewSessionIsEmptyAndStartEntersInitialState) {
  Session s = make(wrap("<datamodel><data id=\"n\" expr=\"1\"/></datamodel><state id=\"only\"/>"));
  EXPECT_TRUE(s.configuration.empty());
  EXPECT_EQ(s.clock.now(), 0u);
  EXPECT_EQ(s.session_budget->load(), 1024u);
  // Data is filled in when the session is built, before start() is called.
  EXPECT_EQ(s.data.at("n"), Value::number(1));
  // The state is known by its id from the beginning, but it is active only after start(). An id
  // that belongs to no state, such as 99 below, simply counts as inactive.
  EXPECT_FALSE(s.is_active({1}));
  ASSERT_TRUE(s.start());
  EXPECT_TRUE(s.is_active({1}));
  EXPECT_FALSE(s.is_active({99}));
  EXPECT_TRUE(s.internal_queue.empty());
  for (int i = 0; i < 3; ++i) s.enqueue_external(Event::external("e" + std::to_string(i)));
  ASSERT_EQ(s.external_queue.size(), 3u);
  auto r = s.run();
  ASSERT_TRUE(r);
  // The result counts external events taken from the queue, whether or not a transition matched.
  // Here none does.
  EXPECT_EQ(*r, 3u);
  EXPECT_EQ(*s.run(), 0u);
}

TEST(Runtime, EntryAndExitOrderThroughCompoundAndParallel) {
  Session s = started(wrap(
      "<state id=\"top\">" + traced("top") +
      "<state id=\"a\">" + traced("a") + "<transition event=\"go\" target=\"q2\"><log label=\"t\"/></transition></state>"
      "<parallel id=\"p\">" + traced("p") +
      "<state id=\"r1\">" + traced("r1") + "<state id=\"q1\">" + traced("q1") + "</state><state id=\"q2\">" + traced("q2") + "</state></state>"
      "<state id=\"r2\">" + traced("r2") + "<state id=\"w\">" + traced("w") + "</state></state>"
      "</parallel></state>"));
  // With no initial attribute the first child in document order is entered, so "a" is chosen and
  // "p" stays untouched.
  EXPECT_EQ(logs(s), (V{"enter top", "enter a"}));
  send(s, "go");
  // Exit in reverse document order, then the transition, then the path
  // from the parallel state: its other region in full, then the target.
  EXPECT_EQ(logs(s), (V{"exit a", "t", "enter p", "enter r2", "enter w", "enter r1", "enter q2"}));
  // r1 was entered after r2, yet it is listed first: the order of the configuration does not
  // depend on the path taken.
  EXPECT_EQ(names(s), (V{"top", "p", "r1", "q2", "r2", "w"}));
}

TEST(Runtime, ParallelEntryIsRegionByRegion) {
  Session s = started(wrap(
      "<parallel id=\"p\">" + traced("p") + "<state id=\"r1\">" + traced("r1") + "<state id=\"x\">" + traced("x") +
      "</state></state><state id=\"r2\">" + traced("r2") + "<state id=\"y\">" + traced("y") + "</state></state></parallel>"));
  // Entered by default, without a target inside, the regions go in document order and each is
  // completed before the next begins. Compare the targeted entry above, where the region holding
  // the target comes last.
  EXPECT_EQ(logs(s), (V{"enter p", "enter r1", "enter x", "enter r2", "enter y"}));
}

TEST(Runtime, InternalAndExternalTransitions) {
  const std::string body = "<state id=\"s\">" + traced("s") +
                           "<transition event=\"in\" type=\"internal\" target=\"c2\"/>"
                           "<transition event=\"ex\" target=\"c2\"/>"
                           "<transition event=\"self\" type=\"internal\" target=\"s\"/>"
                           "<state id=\"c1\">" + traced("c1") + "</state><state id=\"c2\">" + traced("c2") + "</state></state>";
  Session s = started(wrap(body));
  // Throws away the lines from start().
  logs(s);
  send(s, "in");
  // The target lies inside "s" and the transition is internal, so "s" itself is neither left nor
  // entered again.
  EXPECT_EQ(logs(s), (V{"exit c1", "enter c2"}));
  send(s, "ex");
  // The external form leaves and re-enters "s" but goes straight to the target, without passing
  // through the default child c1.
  EXPECT_EQ(logs(s), (V{"exit c2", "exit s", "enter s", "enter c2"}));
  send(s, "self");
  // The target is "s" itself, not a descendant, so the internal type has no effect. With nothing
  // named below "s", its default child c1 is entered.
  EXPECT_EQ(logs(s), (V{"exit c2", "exit s", "enter s", "enter c1"}));
}

TEST(Runtime, ConflictsBetweenRegionsAndAncestors) {
  Session s = started(wrap(
      "<parallel id=\"p\"><transition event=\"anc\" target=\"out\"><log label=\"from p\"/></transition>"
      "<state id=\"r1\"><state id=\"a\"><transition event=\"e\" target=\"out\"><log label=\"from a\"/></transition>"
      "<transition event=\"anc\" target=\"a2\"><log label=\"a beats p\"/></transition></state><state id=\"a2\"/></state>"
      "<state id=\"r2\"><state id=\"b\"><transition event=\"e\" target=\"out\"><log label=\"from b\"/></transition></state></state>"
      "</parallel><state id=\"out\"/>"));
  // Taken before any event, so both cases below start from the same configuration.
  auto copy = s.snapshot();
  send(s, "e");
  // Both regions select a transition that would leave "p", so the two conflict. The one first in
  // document order runs and the other is dropped together with its actions.
  EXPECT_EQ(logs(s), (V{"from a"}));
  EXPECT_EQ(names(s), (V{"out"}));
  // A transition of an atomic state shadows its ancestor's in that state's
  // walk; the region r2 selects the ancestor's transition, which conflicts
  // with a's and, lying above it, loses.
  send(copy, "anc");
  EXPECT_EQ(logs(copy), (V{"a beats p"}));
  EXPECT_EQ(names(copy), (V{"p", "r1", "a2", "r2", "b"}));
  // Only the transition that really ran is recorded, not the one that lost.
  ASSERT_EQ(copy.fired_transitions.size(), 1u);
}

TEST(Runtime, TargetlessTransitionsInSeveralRegionsAllRun) {
  Session s = started(wrap(
      "<parallel id=\"p\"><state id=\"r1\"><transition event=\"t\"><log label=\"one\"/></transition></state>"
      "<state id=\"r2\"><transition event=\"t\"><log label=\"two\"/></transition></state></parallel>"));
  send(s, "t");
  // Without a target nothing is exited, so the transitions cannot conflict and both run in
  // document order.
  EXPECT_EQ(logs(s), (V{"one", "two"}));
  EXPECT_EQ(names(s), (V{"p", "r1", "r2"}));
}

TEST(Runtime, ShallowAndDeepHistory) {
  const std::string chart = wrap(
      "<state id=\"s\"><history id=\"hs\"><transition target=\"a\"><log label=\"default\"/></transition></history>"
      "<history id=\"hd\" type=\"deep\"><transition target=\"a\"/></history>"
      "<state id=\"a\"><transition event=\"next\" target=\"b\"/></state>"
      "<state id=\"b\" initial=\"b1\"><state id=\"b1\"><transition event=\"next\" target=\"b2\"/></state><state id=\"b2\"/></state>"
      "<transition event=\"leave\" target=\"out\"/></state>"
      "<state id=\"out\"><transition event=\"shallow\" target=\"hs\"/><transition event=\"deep\" target=\"hd\"/></state>");
  Session s = started(chart);
  send(s, "shallow");  // not enabled in s
  send(s, "next");
  send(s, "next");
  EXPECT_EQ(names(s), (V{"s", "b", "b2"}));
  // Taken while b2 is active and before "leave", so both kinds of history record the same
  // situation.
  auto deep = s.snapshot();
  send(s, "leave");
  send(s, "shallow");
  // Shallow history restores b, which enters its default child b1.
  EXPECT_EQ(names(s), (V{"s", "b", "b1"}));
  send(deep, "leave");
  send(deep, "deep");
  // Deep history brings back the innermost active state b2, where the shallow one only remembered
  // "b".
  EXPECT_EQ(names(deep), (V{"s", "b", "b2"}));
  // History states never appear in the configuration.
  for (StateId id : deep.configuration) EXPECT_NE(deep.document().state(id)->kind, StateKind::History);
}

TEST(Runtime, HistoryWithoutValueUsesDefaultTargetWithoutActions) {
  Session s = started(wrap(
      "<state id=\"o\"><transition event=\"h\" target=\"hh\"/></state>"
      "<state id=\"s\"><history id=\"hh\"><transition target=\"b\"><log label=\"default actions\"/></transition></history>"
      "<state id=\"a\"/><state id=\"b\"/></state>"));
  send(s, "h");
  EXPECT_EQ(names(s), (V{"s", "b"}));
  // The default target is used, but the log action inside the history's default transition is
  // skipped when a transition targets the history.
  EXPECT_TRUE(logs(s).empty());
}

TEST(Runtime, CompoundInitialHistoryRunsDefaultActionsOnFirstEntry) {
  Session s = started(wrap(
      "<state id=\"s\" initial=\"hh\"><history id=\"hh\"><transition target=\"b\"><log label=\"default actions\"/></transition></history>"
      "<state id=\"a\"/><state id=\"b\"/></state>"));
  // Here the history is reached as the initial state of "s" and not by a transition, and in this
  // case the default actions do run.
  EXPECT_EQ(logs(s), (V{"default actions"}));
  EXPECT_EQ(names(s), (V{"s", "b"}));
}

TEST(Runtime, HistoryWithoutDefaultFailsWithUnknownStateZero) {
  Session s = make(wrap("<state id=\"s\" initial=\"hh\"><history id=\"hh\"/><state id=\"a\"/></state>"));
  auto r = s.start();
  ASSERT_FALSE(r);
  // With neither a recorded value nor a default transition there is no state to enter. The failure
  // names id 0, while the first state of a parsed chart has id 1.
  EXPECT_EQ(debug_form(r.error()), "UnknownState { id: StateId(0) }");
}

TEST(Runtime, DoneEventsOfCompoundAndParallelStates) {
  Session s = started(wrap(
      "<state id=\"c\"><state id=\"w\"><transition event=\"fin\" target=\"f\"/></state>"
      "<final id=\"f\"><donedata><param name=\"x\" expr=\"1\"/><param name=\"y\" expr=\"2\"/></donedata></final>"
      "<transition event=\"done.state.c\" target=\"par\"><log label=\"c done\"/></transition></state>"
      "<parallel id=\"par\"><history id=\"ph\"/><state id=\"r1\"><final id=\"f1\"/></state><state id=\"r2\"><final id=\"f2\"/></state>"
      "<transition event=\"done.state.par\" target=\"end\"><log label=\"par done\"/></transition></parallel>"
      "<final id=\"end\"/>"));
  // One external event sets off the whole chain: "f" completes "c", whose done event enters "par";
  // both regions start in a final state, so "par" completes at once and its done event leads to
  // "end".
  send(s, "fin");
  // The parallel state with a history child still completes.
  EXPECT_EQ(logs(s), (V{"c done", "par done"}));
  EXPECT_EQ(names(s), (V{"end"}));
}

TEST(Runtime, TopLevelFinalRaisesNothingAndKeepsRunning) {
  Session s = started(wrap("<final id=\"f\"/>"));
  EXPECT_TRUE(s.internal_queue.empty());
  // The session does not close when a top-level final state is reached; run() still takes events
  // and succeeds.
  send(s, "anything");
  EXPECT_EQ(names(s), (V{"f"}));
}

TEST(Runtime, EventlessCycleIsARunawayLoopDuringStart) {
  Session s = make(wrap("<state id=\"a\"><transition target=\"b\"/></state><state id=\"b\"><transition target=\"a\"/></state>"));
  // The two states lead to each other without an event, so the chart never settles. The limit on
  // steps ends the call, and the configuration stays where the last step left it.
  auto r = s.start();
  ASSERT_FALSE(r);
  // The count is of external events, and none has been taken during start().
  EXPECT_EQ(debug_form(r.error()), "RunawayLoop { macrosteps: 0 }");
  // 10,001 steps from a: an odd number leaves the chart in b.
  EXPECT_EQ(names(s), (V{"b"}));
}

TEST(Runtime, RaisedEventLoopIsARunawayLoop) {
  // The transition re-enters "a", which raises "again" each time, so the internal queue never runs
  // dry.
  Session s = make(wrap("<state id=\"a\"><onentry><raise event=\"again\"/></onentry><transition event=\"again\" target=\"a\"/></state>"));
  auto r = s.start();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ChartError::Kind::RunawayLoop);
}

TEST(Runtime, TenThousandExternalEventsPerRun) {
  Session s = started(wrap("<state id=\"a\"/>"));
  for (int i = 0; i < 10000; ++i) s.enqueue_external(Event::external("x"));
  auto ok = s.run();
  ASSERT_TRUE(ok);
  // The limit is inclusive: exactly 10000 events still succeed.
  EXPECT_EQ(*ok, 10000u);
  for (int i = 0; i < 10001; ++i) s.enqueue_external(Event::external("x"));
  auto r = s.run();
  ASSERT_FALSE(r);
  // The event that exceeds the limit is counted and already taken from the queue, which is why the
  // queue is empty afterwards.
  EXPECT_EQ(debug_form(r.error()), "RunawayLoop { macrosteps: 10001 }");
  EXPECT_TRUE(s.external_queue.empty());
  // Events left after a failed run stay queued for the next run.
  for (int i = 0; i < 10003; ++i) s.enqueue_external(Event::external("x"));
  EXPECT_FALSE(s.run());
  // Of 10003 events the failed run took 10001, which leaves 2.
  EXPECT_EQ(s.external_queue.size(), 2u);
  EXPECT_EQ(*s.run(), 2u);
}

TEST(Runtime, TypedDatamodelGuardsAndActions) {
  Session s = started(wrap(
      "<datamodel><data id=\"n\" expr=\"0\"/><data id=\"list\" expr=\"[1, 2]\"/></datamodel>"
      "<state id=\"a\"><onentry><foreach array=\"list\" item=\"it\" index=\"i\"><log label=\"loop\"/></foreach>"
      "<if cond=\"n == 1\"><log label=\"one\"/><elseif cond=\"In('a')\"/><log label=\"in a\"/><else/><log label=\"else\"/></if>"
      "</onentry>"
      "<transition event=\"go\" cond=\"n &gt; 0\" target=\"b\"/>"
      "<transition event=\"go\"><assign location=\"n\" expr=\"5\"/></transition></state>"
      "<state id=\"b\"><transition event=\"t\" cond=\"missing\" target=\"a\"/><transition event=\"t\" cond=\"missing != 1\" target=\"c\"/></state>"
      "<state id=\"c\"/>"));
  // The list has two items, so "loop" appears twice. n is 0, so the first branch fails. In('a')
  // already holds because a state is active while its own entry actions run.
  EXPECT_EQ(logs(s), (V{"loop", "loop", "in a"}));
  // The loop variables remain in the data after the loop with their last values: item 2 at index
  // 1, counted from 0.
  EXPECT_EQ(s.data.at("it"), Value::number(2));
  EXPECT_EQ(s.data.at("i"), Value::number(1));
  // n is still 0, so the guarded transition is passed over and the second one sets n to 5 without
  // leaving "a". The next "go" finds 5 > 0 and moves to "b".
  send(s, "go");
  EXPECT_EQ(names(s), (V{"a"}));
  send(s, "go");
  EXPECT_EQ(names(s), (V{"b"}));
  // A missing variable counts as false on its own, but "missing != 1" is true, so the second
  // transition is taken.
  send(s, "t");
  EXPECT_EQ(names(s), (V{"c"}));
}

TEST(Runtime, ScriptConditionWithoutEngineEndsTheRun) {
  // Starting succeeds because the condition is looked at only once a matching event arrives.
  Session s = started(wrap("<state id=\"a\"><transition event=\"e\" cond=\"x\" target=\"a\"/></state>", " datamodel=\"ecmascript\""));
  s.enqueue_external(Event::external("e"));
  auto r = s.run();
  ASSERT_FALSE(r);
  EXPECT_EQ(debug_form(r.error()), "NoScriptEngine { datamodel: \"ecmascript\" }");
  // A script in an entry action is needed at once, so here start() itself fails.
  Session n = make(wrap("<state id=\"a\"><onentry><script>x()</script></onentry></state>", " datamodel=\"ecmascript\""));
  EXPECT_EQ(debug_form(n.start().error()), "NoScriptEngine { datamodel: \"ecmascript\" }");
}

TEST(Runtime, UnknownTargetAtRunTime) {
  Document d;
  StateNode a;
  a.id = {1};
  a.name = "a";
  Transition t;
  t.event = "go";
  // No state has id 42. The document is put together by hand so that the bad target is met during
  // the run.
  t.targets = {{42}};
  a.transitions.push_back(t);
  d.states[{1}] = a;
  d.initial = {1};
  Session s(std::move(d));
  ASSERT_TRUE(s.start());
  s.enqueue_external(Event::external("go"));
  auto r = s.run();
  ASSERT_FALSE(r);
  EXPECT_EQ(debug_form(r.error()), "UnknownState { id: StateId(42) }");
  // The target is checked before anything is exited, so the failed event leaves the configuration
  // as it was.
  EXPECT_EQ(names(s), (V{"a"}));
}

TEST(Runtime, ThousandNestedStatesStartAndMove) {
  std::string text = "<scxml>";
  for (int i = 0; i < 1000; ++i) text += "<state id=\"s" + std::to_string(i) + "\">";
  // Placed after all opening tags, this belongs to the innermost state. Its target is the
  // outermost one, so a single event leaves and re-enters all 1000 levels, a test for code that
  // recurses over depth.
  text += "<transition event=\"up\" target=\"s0\"/>";
  for (int i = 0; i < 1000; ++i) text += "</state>";
  text += "</scxml>";
  Session s = started(text);
  EXPECT_EQ(s.configuration.size(), 1000u);
  send(s, "up");
  EXPECT_EQ(s.configuration.size(), 1000u);
}

// One case: the event attribute of a transition, the name of an incoming event and whether the two
// should match.
struct MatchRow {
  const char* descriptor;
  const char* event;
  bool matches;
};

TEST(Runtime, EventDescriptorMatching) {
  // A descriptor is a list split at whitespace, the wide space U+3000 included, and one matching
  // entry is enough. An entry matches whole dot-separated parts from the left, so "error" takes
  // "error.execution" but not "errors". A trailing "." or ".*" is dropped first. In "a*" the star
  // is an ordinary character, and case matters.
  const MatchRow rows[] = {
      {"error", "error", true},          {"error", "error.execution", true}, {"error", "errors", false},
      {"error", "err", false},           {"error.", "error.execution", true}, {"error.*", "error.communication", true},
      {"error.*", "errors", false},      {"*", "anything", true},           {".", "x", true},
      {".*", "x.y", true},               {"a*", "ab", false},               {"a*", "a*", true},
      {"done.state error", "done.state.s1", true}, {"done.state error", "error.execution", true},
      {"done.state error", "done.invoke.x", false}, {"done.state", "done", false}, {"error", "Error", false},
      {"", "x", false},                  {"  ", "x", false},                {"a\u3000b", "b", true},
  };
  for (const auto& r : rows) {
    Transition t;
    t.event = r.descriptor;
    std::string ev = r.event;
    EXPECT_EQ(event_descriptor_matches(t, &ev), r.matches) << r.descriptor << " vs " << r.event;
  }
  // With no event set, a transition matches only the null pointer, which stands for a step without
  // an event, and never a named event.
  Transition eventless;
  EXPECT_TRUE(event_descriptor_matches(eventless, nullptr));
  std::string any = "x";
  EXPECT_FALSE(event_descriptor_matches(eventless, &any));
  Transition blank;
  blank.event = "";
  EXPECT_FALSE(event_descriptor_matches(blank, nullptr));
}

TEST(Runtime, SnapshotIsIndependent) {
  Session s = started(wrap("<state id=\"a\"><transition event=\"go\" target=\"b\"/></state><state id=\"b\"/>"));
  Session copy = s.snapshot();
  send(copy, "go");
  EXPECT_EQ(names(copy), (V{"b"}));
  EXPECT_EQ(names(s), (V{"a"}));
  // A snapshot gets a counter of its own, so child starts in the copy do not use up the budget of
  // the original.
  EXPECT_NE(copy.session_budget.get(), s.session_budget.get());
}

}  // namespace runtime_cases
