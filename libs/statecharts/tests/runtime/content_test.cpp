// Executable content, sends, invoked children, values and the static
// analysis.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "statecharts/analysis.hpp"
#include "statecharts/scxml.hpp"
#include "statecharts/session.hpp"

using namespace statecharts;

namespace {

// Builds a whole chart around the inner markup. The root_attrs text is pasted directly behind the
// version attribute, so it has to begin with a space of its own.
std::string wrap(const std::string& body, const std::string& root_attrs = "") {
  return "<scxml xmlns=\"http://www.w3.org/2005/07/scxml\" version=\"1.0\"" + root_attrs + ">" + body + "</scxml>";
}

// A parse error is recorded as a non-fatal failure and an empty Document is returned, so the
// calling test runs on and its later checks fail too. Read the first failure in such a case.
Document doc_of(const std::string& text) {
  auto d = parse_scxml(text);
  EXPECT_TRUE(d) << (d ? "" : debug_form(d.error()));
  return d ? std::move(*d) : Document{};
}

// By the time this returns, start() has also worked through the events raised during entry, so the
// tests can look at their effects without calling run().
Session started(const std::string& text) {
  Session s(doc_of(text));
  auto r = s.start();
  EXPECT_TRUE(r) << (r ? "" : debug_form(r.error()));
  return s;
}

// Returns a copy and leaves the log as it is. A test that wants only the lines of a later step has
// to clear s.log first.
std::vector<std::string> logs(const Session& s) { return {s.log.begin(), s.log.end()}; }
using V = std::vector<std::string>;

// A chart that records in its log every event it sees while in state "w".
std::string recorder(const std::string& onentry) {
  // The order of the transitions matters: the two error events also match "*", so the wildcard has
  // to stay last to log only what the others do not take. No transition has a target, so the chart
  // stays in "w" and goes on recording.
  return wrap("<state id=\"w\"><onentry>" + onentry + "</onentry>"
              "<transition event=\"error.execution\"><log label=\"error.execution\"/></transition>"
              "<transition event=\"error.communication\"><log label=\"error.communication\"/></transition>"
              "<transition event=\"*\"><log label=\"other\"/></transition></state>");
}

TEST(Content, ScriptErrorStopsTheBlockButNotTheHandler) {
  // The send to an unknown target fails, which ends its own onentry block before "not run". The
  // second block is separate and still runs. The error event is only queued at that point, so its
  // handler logs after both blocks are done.
  Session s = started(wrap(
      "<state id=\"w\"><onentry><log label=\"1\"/><send event=\"x\" target=\"nowhere\"/><log label=\"not run\"/></onentry>"
      "<onentry><log label=\"second block\"/></onentry>"
      "<transition event=\"error.execution\"><log label=\"error.execution\"/></transition></state>"));
  EXPECT_EQ(logs(s), (V{"1", "second block", "error.execution"}));
}

TEST(Content, SendRoutes) {
  {
    // An unknown type raises error.execution but, unlike an unknown target, does not end the
    // block. "after" comes first in the log because the error event waits in the queue until entry
    // is complete.
    Session s = started(recorder("<send event=\"x\" type=\"carrier-pigeon\"/><log label=\"after\"/>"));
    EXPECT_EQ(logs(s), (V{"after", "error.execution"}));
  }
  {
    // With this type and no target the event comes back to the sending session, where the wildcard
    // transition records it.
    Session s = started(recorder("<send event=\"own\" type=\"basichttp\"/>"));
    EXPECT_EQ(logs(s), (V{"other"}));
  }
  {
    // The internal route does not wait for the delay: the event is handled during start() although
    // nothing has moved the clock forward.
    Session s = started(recorder("<send event=\"late\" target=\"#_internal\" delay=\"5s\"/>"));
    EXPECT_EQ(logs(s), (V{"other"}));
  }
  {
    // A second send with an id already in use does not replace the first, so both stay pending.
    // The clock starts at 0, which makes the first one due at 0 + 1000 ms.
    Session s = started(recorder("<send event=\"later\" delay=\"1s\" id=\"d1\"/><send event=\"later\" delay=\"2s\" id=\"d1\"/>"));
    EXPECT_TRUE(logs(s).empty());
    // Fatal on purpose, since the next lines index into the list.
    ASSERT_EQ(s.delayed_sends.size(), 2u);
    EXPECT_EQ(s.delayed_sends[0].due_ms, 1000u);
    EXPECT_FALSE(s.delayed_sends[0].to_parent);
  }
  {
    // The event is put into the outbox even though this session was not started by a parent.
    // Nothing is logged, and whoever owns the session has to collect it.
    Session s = started(recorder("<send event=\"up\" target=\"#_parent\"/>"));
    ASSERT_EQ(s.parent_outbox.size(), 1u);
    EXPECT_EQ(s.parent_outbox[0].name, "up");
  }
  {
    // A "#_" target that names no running child is a delivery problem, so it raises
    // error.communication and not error.execution.
    Session s = started(recorder("<send event=\"kid\" target=\"#_nobody\"/>"));
    EXPECT_EQ(logs(s), (V{"error.communication"}));
  }
}

TEST(Content, CancelRemovesEveryPendingSendWithTheId) {
  Session s = started(wrap(
      "<state id=\"w\"><onentry><send event=\"a\" delay=\"1s\" id=\"x\"/><send event=\"b\" delay=\"1s\" id=\"x\"/>"
      "<send event=\"c\" delay=\"1s\" id=\"y\"/><cancel sendid=\"x\"/></onentry></state>"));
  // The cancel runs after the three sends of the same block. It removes both entries with id "x"
  // and leaves only "y".
  ASSERT_EQ(s.delayed_sends.size(), 1u);
  EXPECT_EQ(s.delayed_sends[0].sendid, "y");
}

TEST(Content, ExpressionsWithoutEngineFail) {
  // Each of these needs an expression evaluated. Without an engine that is an error returned by
  // start() itself, not an error.execution event, so the transitions of the recorder chart cannot
  // catch it.
  for (std::string content : {std::string("<send event=\"e\" namelist=\"v\"/>"), std::string("<send eventexpr=\"e\"/>"),
                              std::string("<cancel sendidexpr=\"x\"/>")}) {
    // Built by hand because started() would count the expected error as a test failure.
    Session s(doc_of(recorder(content)));
    auto r = s.start();
    ASSERT_FALSE(r) << content;
    EXPECT_EQ(debug_form(r.error()), "NoScriptEngine { datamodel: \"tarn-typed\" }");
  }
  // The child route ignores the expression attributes.
  Session s = started(recorder("<send eventexpr=\"e\" target=\"#_kid\"/>"));
  // No child "kid" is running, so the send ends as an ordinary error.communication event and
  // start() still succeeds.
  EXPECT_EQ(logs(s), (V{"error.communication"}));
}

TEST(Content, LongLivedListsAreCapped) {
  Session s = started(wrap(
      "<state id=\"w\"><transition event=\"tick\"><log label=\"line\"/><send event=\"later\" delay=\"1s\"/>"
      "<send event=\"up\" target=\"#_parent\"/></transition></state>"));
  // Each tick adds one entry to each of the three lists, so this count must reach the largest of
  // the three caps. It must also stay within the 10000 external events that one run() accepts, or
  // the next line fails.
  for (size_t i = 0; i < kMaxLogLines + 10; ++i) s.enqueue_external(Event::external("tick"));
  ASSERT_TRUE(s.run());
  // Only the sizes are checked. Which entries are dropped once a list is full is left open here.
  EXPECT_EQ(s.log.size(), kMaxLogLines);
  EXPECT_EQ(s.delayed_sends.size(), kMaxDelayedSends);
  EXPECT_EQ(s.parent_outbox.size(), kMaxParentOutbox);
}

// The fixed id "kid" is what the tests rely on: it makes the finish event "done.invoke.kid".
std::string child_chart(const std::string& body) {
  return "<invoke id=\"kid\"><content><scxml>" + body + "</scxml></content></invoke>";
}

TEST(Invoke, ChildThatFinishesReportsDoneAfterItsEvents) {
  Session s = started(wrap(
      "<state id=\"w\">" +
      child_chart("<state id=\"c\"><onentry><send event=\"hello\" target=\"#_parent\"/></onentry>"
                  "<transition target=\"end\"/></state><final id=\"end\"/>") +
      "<transition event=\"hello\"><log label=\"hello\"/></transition>"
      "<transition event=\"done.invoke.kid\" target=\"after\"><log label=\"done\"/></transition></state><state id=\"after\"/>"));
  // The child sends "hello" on entry and then moves to its final state without an event. "hello"
  // has to reach the parent before the done event: the done transition leaves "w", and "hello"
  // would find no handler in "after".
  EXPECT_EQ(logs(s), (V{"hello", "done"}));
}

TEST(Invoke, EventsToChildrenAutoforwardAndFinalize) {
  Session s = started(wrap(
      "<state id=\"w\"><invoke id=\"kid\" autoforward=\"true\"><finalize><log label=\"finalize\"/></finalize><content><scxml>"
      "<state id=\"c\"><transition event=\"ping\"><send event=\"pong\" target=\"#_parent\"/></transition></state>"
      "</scxml></content></invoke>"
      "<transition event=\"pong\"><log label=\"pong\"/></transition>"
      "<transition event=\"poke\"><send event=\"ping\" target=\"#_kid\"/></transition></state>"));
  // The parent has no transition for "ping", so it reaches the child only through autoforward. The
  // child answers with "pong", and finalize runs before the parent's own transition sees that
  // answer.
  s.enqueue_external(Event::external("ping"));
  ASSERT_TRUE(s.run());
  EXPECT_EQ(logs(s), (V{"finalize", "pong"}));
  // Needed because logs() does not clear, and the next expectation covers the second exchange
  // only.
  s.log.clear();
  // The child has no transition for "poke" itself. The parent reacts to it by sending "ping" to
  // "#_kid", so the same answer now comes by the explicit route.
  s.enqueue_external(Event::external("poke"));
  ASSERT_TRUE(s.run());
  EXPECT_EQ(logs(s), (V{"finalize", "pong"}));
}

TEST(Invoke, IdsTypesAndCancelOnExit) {
  Session s = started(wrap(
      "<state id=\"s1\"><invoke type=\"other\"><content><scxml><state id=\"x\"/></scxml></content></invoke>"
      "<invoke type=\"scxml//\"><content><scxml><state id=\"y\"/></scxml></content></invoke>"
      "<invoke type=\"SCXML\"><content><scxml><state id=\"z\"/></scxml></content></invoke>"
      "<invoke src=\"child.scxml\"/>"
      "<transition event=\"error.communication\"><log label=\"no loader\"/></transition>"
      "<transition event=\"leave\" target=\"s2\"/></state><state id=\"s2\"/>"));
  // The map has one entry per state with running children, and the value is the list of that
  // state's children. Of the four invokes only one leaves a running child.
  ASSERT_EQ(s.invocations.size(), 1u);
  const auto& list = s.invocations.begin()->second;
  ASSERT_EQ(list.size(), 1u);
  // None of the invokes has an id, so one is generated from the state id, a dot and a number.
  EXPECT_EQ(list[0].invokeid, "s1.1");
  EXPECT_EQ(logs(s), (V{"no loader"}));
  // A new session starts with 1024, so two starts were charged although a single child is left in
  // the list.
  EXPECT_EQ(s.session_budget->load(), 1022u);
  s.enqueue_external(Event::external("leave"));
  ASSERT_TRUE(s.run());
  // Leaving the state removes its whole entry from the map, not just the children in the list.
  EXPECT_TRUE(s.invocations.empty());
}

TEST(Invoke, BudgetOfChildStartsIsShared) {
  std::string invokes;
  for (int i = 0; i < 5; ++i) invokes += "<invoke><content><scxml><state id=\"c\"/></scxml></content></invoke>";
  Session s(doc_of(wrap("<state id=\"w\">" + invokes +
                        "<transition event=\"error.execution\"><log label=\"error.execution\"/></transition></state>")));
  // Must be set before start(), because the children are started during that call and draw from
  // this counter.
  s.session_budget->store(3);
  ASSERT_TRUE(s.start());
  // Five invokes meet a budget of 3: three children run and the counter ends at 0. Two invokes go
  // without a child, yet only one error.execution is logged.
  EXPECT_EQ(s.invocations.begin()->second.size(), 3u);
  EXPECT_EQ(logs(s), (V{"error.execution"}));
  EXPECT_EQ(s.session_budget->load(), 0u);
}

TEST(Invoke, DepthLimitOfSessionTrees) {
  // 34 nested inline charts: the sessions of depth 0..32 exist; the one of
  // depth 32 may not start its invoke and raises error.execution itself.
  std::string open, close;
  const int levels = 34;
  for (int i = 0; i < levels; ++i) {
    open += "<scxml><state id=\"s" + std::to_string(i) + "\">";
    if (i + 1 < levels) open += "<invoke id=\"k\"><content>";
    // The closing tags are put in front of those collected so far, so the innermost level closes
    // first. The last level opens no invoke and so must not close one.
    close = (i + 1 < levels ? "</content></invoke>" : "") + std::string("</state></scxml>") + close;
  }
  Session s = started(open + close);
  const Session* cur = &s;
  int depth = 0;
  while (!cur->invocations.empty()) {
    // Every chart has a single invoke, so index 0 follows the whole chain. The raw pointer stays
    // usable because s keeps the tree alive.
    cur = cur->invocations.begin()->second.at(0).session.get();
    ++depth;
  }
  // The root has depth 0 and each hop adds one, so 32 hops end at the session of depth 32, whose
  // own list of children is empty.
  EXPECT_EQ(depth, 32);
  EXPECT_EQ(cur->depth, 32u);
}

TEST(Values, JsonDisplayAndEquality) {
  auto seven = Value::deserialize("7").value();
  EXPECT_EQ(seven, Value::number(7));
  EXPECT_EQ(seven.display_text(), "7");
  EXPECT_EQ(Value::number(-3).display_text(), "-3");
  EXPECT_EQ(Value::number(0.5).display_text(), "0.5");
  EXPECT_EQ(Value::number(2.5).display_text(), "2.5");
  EXPECT_EQ(Value::number(1e15).display_text(), "1000000000000000");
  // This lies above the range of a 64-bit integer, so whole numbers cannot be printed by way of an
  // integer conversion.
  EXPECT_EQ(Value::number(1.5e20).display_text(), "150000000000000000000");
  EXPECT_EQ(Value::number(0.00012).display_text(), "0.00012");
  EXPECT_EQ(Value::number(NAN).display_text(), "NaN");
  EXPECT_EQ(Value::number(-INFINITY).display_text(), "-inf");
  // JSON has no NaN, so the JSON text falls back to null while the display text keeps the name.
  EXPECT_EQ(Value::number(NAN).json_text(), "null");
  // Equality follows floating point rules: NaN differs from itself, and the next line has 0.0
  // equal to -0.0.
  EXPECT_FALSE(Value::number(NAN) == Value::number(NAN));
  EXPECT_EQ(Value::number(0.0), Value::number(-0.0));
  // Values of different kinds are unequal even when their text agrees; nothing is converted for
  // the comparison.
  EXPECT_FALSE(Value::string("1") == Value::number(1));
  EXPECT_FALSE(Value::string("x") == Value::markup("x"));
  EXPECT_EQ(Value::markup("<a/>").display_text(), "\"<a/>\"");
  EXPECT_TRUE(Value::deserialize("\"s\"")->is_string());
  // Keys come out sorted, whatever their order in the input. The JSON text writes a whole number
  // as 1.0, while display_text() prints 7 as "7".
  EXPECT_EQ(Value::deserialize("{\"b\":1,\"a\":[null,true]}")->json_text(), "{\"a\":[null,true],\"b\":1.0}");
  EXPECT_FALSE(Value::string("").truthy());
  // A string is not read as a number for this test, so "0" counts as true.
  EXPECT_TRUE(Value::string("0").truthy());
  EXPECT_FALSE(Value::array({}).truthy());
  EXPECT_TRUE(Value::markup("").truthy());
  // Truncated JSON gives an error result that tests as false.
  EXPECT_FALSE(Value::deserialize("[1,"));
}

TEST(Values, TypedGuards) {
  std::map<std::string, Value> data{{"n", Value::number(2)}, {"nan", Value::number(NAN)}, {"s", Value::string("1")}};
  auto cond = [](Condition::Kind k, std::string loc, Value v) {
    Condition c;
    c.kind = k;
    c.text = std::move(loc);
    c.value = std::move(v);
    return c;
  };
  using K = Condition::Kind;
  // A missing location is not the same as one holding null: equality fails and, on the next line,
  // inequality holds.
  EXPECT_FALSE(eval_typed_condition(cond(K::Eq, "missing", Value::null()), data));
  EXPECT_TRUE(eval_typed_condition(cond(K::Ne, "missing", Value::null()), data));
  EXPECT_TRUE(eval_typed_condition(cond(K::Lt, "n", Value::number(3)), data));
  EXPECT_FALSE(eval_typed_condition(cond(K::Gt, "nan", Value::number(0)), data));
  EXPECT_FALSE(eval_typed_condition(cond(K::Eq, "s", Value::number(1)), data));
  // The string "1" is not converted, so an ordering between a string and a number is false even
  // where the digits would satisfy it.
  EXPECT_FALSE(eval_typed_condition(cond(K::Lt, "s", Value::number(5)), data));
  Condition script;
  script.kind = K::Script;
  // Script conditions need an engine. The error carries the datamodel name passed in here, so the
  // caller's argument shows up in the message.
  auto r = eval_condition(script, data, "null", {});
  ASSERT_FALSE(r);
  EXPECT_EQ(debug_form(r.error()), "NoScriptEngine { datamodel: \"null\" }");
}

TEST(Values, EventJsonText) {
  Event e = Event::external("go");
  // Keys are in alphabetical order and fields that were not set are left out. The origintype comes
  // from Event::external(), which is why the hand-built event below has none.
  EXPECT_EQ(event_json_text(e), "{\"name\":\"go\",\"origintype\":\"http://www.w3.org/TR/scxml/#SCXMLEventProcessor\",\"type\":\"external\"}");
  Event i;
  i.name = "x";
  i.kind = EventType::Internal;
  // Markup is written as an object with a special key, which keeps it distinct from a plain string
  // holding the same characters.
  i.data = Value::markup("<a/>");
  i.sendid = "s";
  EXPECT_EQ(event_json_text(i), "{\"data\":{\"__scxml_xml__\":\"<a/>\"},\"name\":\"x\",\"sendid\":\"s\",\"type\":\"internal\"}");
}

TEST(Analysis, Findings) {
  AnalysisLimits limits;
  // Exactly 86400000 ms is still allowed; the next chart is one millisecond over and gets a
  // finding that clears ok.
  auto ok = analyze_chart(doc_of(wrap("<state id=\"a\"><onentry><send event=\"e\" delay=\"86400000ms\"/></onentry></state>")), limits);
  EXPECT_TRUE(ok.ok);
  EXPECT_TRUE(ok.findings.empty());
  auto late = analyze_chart(doc_of(wrap("<state id=\"a\"><onentry><send event=\"e\" delay=\"86400001ms\"/></onentry></state>")), limits);
  ASSERT_EQ(late.findings.size(), 1u);
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.findings[0].message, "Send \"e\" delay 86400001ms exceeds max 86400000ms");
  auto foreach = analyze_chart(doc_of(wrap("<state id=\"a\"><onentry><foreach array=\"l\" item=\"i\"><raise event=\"r\"/></foreach></onentry></state>")), limits);
  ASSERT_EQ(foreach.findings.size(), 1u);
  // A warning is listed but leaves ok true, unlike the delay finding above.
  EXPECT_TRUE(foreach.ok);
  EXPECT_EQ(foreach.findings[0].severity, Severity::Warning);
  EXPECT_EQ(foreach.findings[0].message, "Foreach body raises \"r\" \u2014 N-fold amplification per iteration");
  // The raise sits inside an if and is found all the same. Its condition is not weighed. The state
  // has three transitions back to itself whose events could match, yet only one finding is
  // expected.
  auto loop = analyze_chart(doc_of(wrap(
      "<state id=\"a\"><onentry><if cond=\"x\"><raise event=\"again\"/></if></onentry><transition event=\"again\" target=\"a\"/>"
      "<transition event=\"again.*\" target=\"a\"/><transition event=\"again other\" target=\"a\"/></state>")), limits);
  ASSERT_EQ(loop.findings.size(), 1u);
  EXPECT_EQ(loop.findings[0].message, "on_entry raises \"again\" which the state's self-transition listens for");
  EXPECT_TRUE(analyze_chart(Document{}, limits).ok);
  // Five nested inline documents below one invoke without id.
  std::string open, close;
  // Six documents mean five invokes inside one another, one more than the maximum of 4.
  for (int i = 0; i < 6; ++i) {
    open += "<scxml><state id=\"s" + std::to_string(i) + "\">";
    if (i + 1 < 6) open += "<invoke><content>";
    close = (i + 1 < 6 ? "</content></invoke>" : "") + std::string("</state></scxml>") + close;
  }
  auto deep = analyze_chart(doc_of(open + close), limits);
  ASSERT_EQ(deep.findings.size(), 1u);
  EXPECT_EQ(deep.findings[0].message, "invoke \"\" reaches depth 5 > max 4");
  // An empty parallel state, built directly (the reader always gives
  // parallels their children).
  Document d;
  StateNode p;
  p.kind = StateKind::Parallel;
  p.id = {1};
  d.states[{1}] = p;
  auto empty = analyze_chart(d, limits);
  ASSERT_EQ(empty.findings.size(), 1u);
  EXPECT_EQ(empty.findings[0].message, "compound/parallel state has no children");
  EXPECT_FALSE(empty.ok);
}

}  // namespace
