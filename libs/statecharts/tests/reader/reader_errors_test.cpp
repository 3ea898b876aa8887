// Every parse and validation error of the reader, as callers see it (the
// structural debug form), from small charts.
#include <gtest/gtest.h>

#include <string>

#include "statecharts/scxml.hpp"

using namespace statecharts;

namespace {

// Gives the debug form of the error, or the word ok when the chart parses. No expected text in the
// tables is ok, so a chart that parses by mistake shows up as a text mismatch.
std::string error_of(const std::string& text) {
  auto doc = parse_scxml(text);
  if (doc) return "ok";
  return debug_form(doc.error());
}

// Pastes both arguments in unescaped. root_attrs follows the version attribute directly, so it has
// to start with a space, as in the rows that pass an initial attribute; without it the root tag
// would be malformed.
std::string wrap(const std::string& body, const std::string& root_attrs = "") {
  return "<scxml xmlns=\"http://www.w3.org/2005/07/scxml\" version=\"1.0\"" + root_attrs + ">" + body + "</scxml>";
}

struct ErrorCase {
  const char* label;
  std::string text;
  // The full debug form. In the first table the bare word Xml stands for an XML error with
  // whatever reason.
  std::string expected;
};

// Several rows pin the written form of a tag, because read_events tells an empty tag from a start
// tag with its own end tag. log and raise are refused here when written as a pair, while if,
// onentry, onexit and the root are refused as empty tags. So a root that is one empty tag gives
// UnknownElement, but a root opened and closed around nothing gives MissingScxmlRoot.
TEST(ReaderErrors, TableOfParseAndValidationErrors) {
  // Texts with no element at all give no XML error: read_events ends them with Eof and the reader
  // reports the missing root. A prefix is dropped from the reported name, so sc:bar comes back as
  // bar, and attribute values are shown unescaped. StateId numbers count states in document order
  // from 1: in the row with the compound initial outside, p is 1, c is 2 and q is 3, hence the
  // complaint about StateId(3).
  const ErrorCase cases[] = {
      {"empty text", "", "MissingScxmlRoot"},
      {"comment only", "<!-- nothing -->", "MissingScxmlRoot"},
      {"root without states", wrap(""), "MissingScxmlRoot"},
      {"empty root element", "<scxml/>", "UnknownElement { name: \"scxml\" }"},
      {"unknown element", wrap("<state id=\"a\"><bar/></state>"), "UnknownElement { name: \"bar\" }"},
      {"prefixed unknown element", "<sc:scxml xmlns:sc=\"http://www.w3.org/2005/07/scxml\"><sc:state id=\"a\"/><sc:bar/></sc:scxml>",
       "UnknownElement { name: \"bar\" }"},
      {"raise with body", wrap("<state id=\"a\"><onentry><raise event=\"e\"></raise></onentry></state>"),
       "UnknownElement { name: \"raise\" }"},
      {"log with body", wrap("<state id=\"a\"><onentry><log label=\"x\"></log></onentry></state>"),
       "UnknownElement { name: \"log\" }"},
      {"empty if", wrap("<state id=\"a\"><onentry><if cond=\"x\"/></onentry></state>"), "UnknownElement { name: \"if\" }"},
      {"empty onentry", wrap("<state id=\"a\"><onentry/></state>"), "UnknownElement { name: \"onentry\" }"},
      {"empty onexit", wrap("<state id=\"a\"><onexit/></state>"), "UnknownElement { name: \"onexit\" }"},
      {"script in typed chart", wrap("<state id=\"a\"><onentry><script>x</script></onentry></state>"),
       "UnknownElement { name: \"script\" }"},
      {"empty script in typed chart", wrap("<script/><state id=\"a\"/>"), "UnknownElement { name: \"script\" }"},
      {"unknown target", wrap("<state id=\"a\"><transition event=\"e\" target=\"x\"/></state>"),
       "UnknownTransitionTarget { target: \"x\" }"},
      {"unknown root initial", wrap("<state id=\"a\"/>", " initial=\"nope\""), "UnknownTransitionTarget { target: \"nope\" }"},
      {"blank root initial", wrap("<state id=\"a\"/>", " initial=\" \""), "MissingScxmlRoot"},
      {"unknown compound initial", wrap("<state id=\"p\" initial=\"zz\"><state id=\"c\"/></state>"),
       "UnknownInitial { compound: \"p\", initial: \"zz\" }"},
      {"blank compound initial", wrap("<state id=\"p\" initial=\"  \"><state id=\"c\"/></state>"),
       "UnknownInitial { compound: \"p\", initial: \"  \" }"},
      {"unknown history default", wrap("<state id=\"p\"><history id=\"h\"><transition target=\"q\"/></history><state id=\"c\"/></state>"),
       "UnknownTransitionTarget { target: \"q\" }"},
      {"bad data literal", wrap("<datamodel><data id=\"d\" expr=\"x +\"/></datamodel><state id=\"a\"/>"),
       "UnsupportedExpression { context: \"data\", expr: \"x +\" }"},
      {"bad assign literal", wrap("<state id=\"a\"><onentry><assign location=\"v\" expr=\"f()\"/></onentry></state>"),
       "UnsupportedExpression { context: \"assign\", expr: \"f()\" }"},
      {"cond with <=", wrap("<state id=\"a\"><transition cond=\"x &lt;= 5\" target=\"a\"/></state>"),
       "UnsupportedExpression { context: \"cond\", expr: \"x <= 5\" }"},
      {"cond a-b", wrap("<state id=\"a\"><transition cond=\"a-b\" target=\"a\"/></state>"),
       "UnsupportedExpression { context: \"cond\", expr: \"a-b\" }"},
      {"cond x == y", wrap("<state id=\"a\"><transition cond=\"x == y\" target=\"a\"/></state>"),
       "UnsupportedExpression { context: \"cond\", expr: \"x == y\" }"},
      {"if cond", wrap("<state id=\"a\"><onentry><if cond=\"f(x)\"><log label=\"l\"/></if></onentry></state>"),
       "UnsupportedExpression { context: \"cond\", expr: \"f(x)\" }"},
      {"elseif cond", wrap("<state id=\"a\"><onentry><if cond=\"x\"><elseif cond=\"!x\"/></if></onentry></state>"),
       "UnsupportedExpression { context: \"cond\", expr: \"!x\" }"},
      {"bad delay", wrap("<state id=\"a\"><onentry><send event=\"e\" delay=\"soon\"/></onentry></state>"),
       "UnsupportedExpression { context: \"send.delay\", expr: \"soon\" }"},
      {"transition type Internal", wrap("<state id=\"a\"><transition type=\"Internal\" target=\"a\"/></state>"),
       "UnsupportedTransitionType { value: \"Internal\" }"},
      {"transition type empty", wrap("<state id=\"a\"><transition type=\"\" target=\"a\"/></state>"),
       "UnsupportedTransitionType { value: \"\" }"},
      {"history type", wrap("<state id=\"p\"><history id=\"h\" type=\"wide\"/><state id=\"c\"/></state>"),
       "UnsupportedHistoryType { value: \"wide\" }"},
      {"data outside datamodel", wrap("<data id=\"d\"/><state id=\"a\"/>"), "MisplacedElement { element: \"data\", parent: \"scxml\" }"},
      {"data start tag outside datamodel", wrap("<data id=\"d\">1</data><state id=\"a\"/>"),
       "MisplacedElement { element: \"data\", parent: \"scxml\" }"},
      {"content outside invoke", wrap("<state id=\"a\"><content>x</content></state>"),
       "MisplacedElement { element: \"content\", parent: \"non-invoke\" }"},
      {"else outside if", wrap("<state id=\"a\"><onentry><else/></onentry></state>"),
       "MisplacedElement { element: \"else\", parent: \"non-if-context\" }"},
      {"else start tag outside if", wrap("<state id=\"a\"><onentry><else></else></onentry></state>"),
       "MisplacedElement { element: \"else\", parent: \"non-if-context\" }"},
      {"elseif outside if", wrap("<state id=\"a\"><onentry><elseif cond=\"x\"/></onentry></state>"),
       "MisplacedElement { element: \"elseif\", parent: \"non-if-context\" }"},
      {"if closed inside foreach", wrap("<state id=\"a\"><onentry><foreach array=\"a\" item=\"i\"></if></foreach></onentry></state>"),
       "Xml"},
      {"raise outside any action context", wrap("<state id=\"a\"><raise event=\"e\"/></state>"),
       "MisplacedElement { element: \"executable\", parent: \"non-action-context\" }"},
      {"if directly in state", wrap("<state id=\"a\"><if cond=\"x\"><log label=\"l\"/></if></state>"),
       "MisplacedElement { element: \"executable\", parent: \"non-action-context\" }"},
      {"onentry outside state", wrap("<onentry><log label=\"l\"/></onentry><state id=\"a\"/>"),
       "MisplacedElement { element: \"executable\", parent: \"non-state-context\" }"},
      {"finalize without invoke", wrap("<state id=\"a\"><finalize><log label=\"l\"/></finalize></state>"),
       "MisplacedElement { element: \"executable\", parent: \"finalize-context-without-invoke\" }"},
      {"transition outside state", wrap("<transition target=\"a\"/><state id=\"a\"/>"),
       "MisplacedElement { element: \"transition\", parent: \"scxml\" }"},
      {"foreach end without block", wrap("<state id=\"a\"><onentry></foreach></onentry></state>"), "Xml"},
      {"datamodel in mixed case", wrap("<state id=\"a\"/>", " datamodel=\"ECMAScript\""),
       "UnsupportedDataModel { name: \"ECMAScript\" }"},
      {"duplicate state id", wrap("<state id=\"a\"/><state id=\"a\"/>"),
       "Xml { reason: \"state id StateId(2) declared more than once\" }"},
      {"compound initial outside", wrap("<state id=\"p\" initial=\"q\"><state id=\"c\"/></state><state id=\"q\"/>"),
       "Xml { reason: \"compound StateId(1) initial StateId(3) is not one of its children\" }"},
      {"mismatched end tag", "<scxml><state id=\"a\"></final></scxml>", "Xml"},
      {"duplicate attribute", wrap("<state id=\"a\" id=\"b\"/>"), "Xml"},
      {"undefined entity in cond", wrap("<state id=\"a\"><transition cond=\"&bogus;\" target=\"a\"/></state>"), "Xml"},
  };
  for (const auto& c : cases) {
    std::string got = error_of(c.text);
    // These rows fail in expat, whose message is followed by a line and column. Comparing just the
    // start of the debug form keeps them independent of expat's wording.
    if (c.expected == "Xml") {
      EXPECT_TRUE(got.starts_with("Xml { reason: ")) << c.label << ": " << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.label;
    }
  }
}

// read_events ends the table's texts with an Unclosed event, since their tags are whole but
// elements are still open. Inside a capture the reader puts its own message in place of expat's.
// Expat counts columns from 0, so on a single line the column equals the bytes read: 7 for the
// root tag and 14 for the state tag give 21, and 8 for invoke and 9 for content bring it to 38.
TEST(ReaderErrors, EndOfInputInsideAndOutsideCaptures) {
  // Inside an inline chart or inline markup the end of input has the
  // reader's own message; anywhere else a truncated document stays the XML
  // reader's error and never parses as a chart.
  const ErrorCase cases[] = {
      {"inside an inline scxml child", "<scxml><state id=\"a\"><invoke><content><scxml>",
       "Xml { reason: \"unexpected EOF inside inline <scxml> child\" }"},
      {"inside a nested inline child", "<scxml><state id=\"a\"><invoke><content><scxml><state id=\"b\">",
       "Xml { reason: \"unexpected EOF inside inline <scxml> child\" }"},
      {"inside inline data XML", "<scxml><datamodel><data id=\"d\"><foo>",
       "Xml { reason: \"unexpected EOF inside inline <data> XML\" }"},
      {"inside inline content XML", "<scxml><state id=\"a\"><onentry><send event=\"e\"><content><foo><bar/>",
       "Xml { reason: \"unexpected EOF inside inline <data> XML\" }"},
      {"inside a state", "<scxml><state id=\"a\">", "Xml { reason: \"no element found at line 1, column 21\" }"},
      {"inside data text", "<scxml><datamodel><data id=\"d\">1", "Xml { reason: \"no element found at line 1, column 32\" }"},
      {"inside an invoke", "<scxml><state id=\"a\"><invoke><content>",
       "Xml { reason: \"no element found at line 1, column 38\" }"},
  };
  // An exact match, expat's phrase and column included. The cut-off tag checked next is not
  // Unclosed: expat finds an incomplete token, so read_events reports Error and the capture's
  // message is not used.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.expected) << c.label;
  // A tag cut short is the XML reader's error even inside a capture.
  EXPECT_TRUE(error_of("<scxml><state id=\"a\"><invoke><content><scxml><sta").starts_with("Xml { reason: \"unclosed token"));
}

// A foreach around an else does not count as an if. The tags balance, so expat raises nothing and
// the reader's own check has to catch it.
TEST(ReaderErrors, MisplacedIfAndForeachClosers) {
  // The XML layer checks tag balance, so a mismatched closer is an XML error;
  // balanced misuse is reported by the reader itself.
  EXPECT_EQ(error_of(wrap("<state id=\"a\"><onentry><foreach array=\"a\" item=\"i\"><else/></foreach></onentry></state>")),
            "MisplacedElement { element: \"else\", parent: \"non-if-context\" }");
}

TEST(ReaderErrors, ValidationDisplayTexts) {
  using K = ValidationError::Kind;
  // The braces hold the kind, then the state the message names first, then the other state it
  // refers to. Kinds that need fewer ids leave a slot empty: InitialMissing puts the missing state
  // 4 in the first slot, and NoInitial uses neither.
  struct Row {
    ValidationError e;
    const char* text;
  } rows[] = {
      {{K::NoInitial, {}, {}}, "no top-level initial state declared"},
      {{K::InitialMissing, {4}, {}}, "initial state StateId(4) not in states map"},
      {{K::TargetMissing, {1}, {9}}, "transition from StateId(1) targets missing state StateId(9)"},
      {{K::CompoundInitialMissing, {2}, {5}}, "compound StateId(2) initial StateId(5) not in states"},
      {{K::InitialNotDescendant, {2}, {5}}, "compound StateId(2) initial StateId(5) is not one of its children"},
      {{K::ChildMissing, {2}, {6}}, "compound StateId(2) child StateId(6) not in states"},
      {{K::RegionMissing, {3}, {7}}, "parallel StateId(3) region StateId(7) not in states"},
      {{K::DuplicateId, {2}, {}}, "state id StateId(2) declared more than once"},
  };
  for (const auto& r : rows) EXPECT_EQ(display_text(r.e), r.text);
}

// Feeds DocumentBuilder hand-made ids without going through XML, with a different fault in each
// block. Inserting a state with dangling ids raises nothing here; the error appears when build
// runs.
TEST(ReaderErrors, BuilderStructuralChecksInOrder) {
  // Sets just an id and a name, such as s1 for 1. Blocks that need a parallel or compound state
  // change kind and add children afterwards.
  auto atomic = [](uint32_t n) {
    StateNode s;
    s.id = {n};
    s.name = "s" + std::to_string(n);
    return s;
  };
  {
    DocumentBuilder b("x");
    // The state is there but set_initial was not called. The builder picks no default, unlike the
    // reader, which falls back to the first state.
    b.insert_state(atomic(1));
    // std::move gives the builder up to build, so it must not be used again; each block makes its
    // own.
    auto r = std::move(b).build();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ValidationError::Kind::NoInitial);
  }
  {
    DocumentBuilder b("x");
    b.set_initial({3}).insert_state(atomic(1));
    auto r = std::move(b).build();
    ASSERT_FALSE(r);
    EXPECT_EQ(display_text(r.error()), "initial state StateId(3) not in states map");
  }
  {
    DocumentBuilder b("x");
    StateNode s = atomic(1);
    Transition t;
    // The outer braces are the list and the inner ones a StateId, so this is one target, number 8,
    // which no inserted state has.
    t.targets = {{8}};
    s.transitions.push_back(t);
    b.set_initial({1}).insert_state(s);
    auto r = std::move(b).build();
    ASSERT_FALSE(r);
    EXPECT_EQ(display_text(r.error()), "transition from StateId(1) targets missing state StateId(8)");
  }
  {
    DocumentBuilder b("x");
    StateNode p = atomic(1);
    p.kind = StateKind::Parallel;
    // State 2 is listed but not inserted. Under a parallel state the message calls it a region,
    // under a compound state a child.
    p.children = {{2}};
    b.set_initial({1}).insert_state(p);
    auto r = std::move(b).build();
    ASSERT_FALSE(r);
    EXPECT_EQ(display_text(r.error()), "parallel StateId(1) region StateId(2) not in states");
  }
  {
    DocumentBuilder b("x");
    StateNode c = atomic(1);
    c.kind = StateKind::Compound;
    // Children 2 and 3 are listed and 2 alone is inserted. The initial is the valid 2, so the
    // missing 3 is what is left to report.
    c.children = {{2}, {3}};
    c.initial = {2};
    b.set_initial({1}).insert_state(c).insert_state(atomic(2));
    auto r = std::move(b).build();
    ASSERT_FALSE(r);
    EXPECT_EQ(display_text(r.error()), "compound StateId(1) child StateId(3) not in states");
  }
  {
    DocumentBuilder b("x");
    StateNode c = atomic(1);
    c.kind = StateKind::Compound;
    c.children = {{2}};
    // State 4 is neither inserted nor among the children, so two messages could fit. The expected
    // one says it is not in states, so the existence check has to come before the one for being a
    // child.
    c.initial = {4};
    b.set_initial({1}).insert_state(c).insert_state(atomic(2));
    auto r = std::move(b).build();
    ASSERT_FALSE(r);
    EXPECT_EQ(display_text(r.error()), "compound StateId(1) initial StateId(4) not in states");
  }
}

// The errors come straight from the ChartError factories and no chart runs, so 10001 is simply the
// argument shown again.
TEST(ReaderErrors, DebugFormsOfRuntimeErrors) {
  EXPECT_EQ(debug_form(ChartError::unknown_state({7})), "UnknownState { id: StateId(7) }");
  EXPECT_EQ(debug_form(ChartError::runaway(10001)), "RunawayLoop { macrosteps: 10001 }");
  EXPECT_EQ(debug_form(ChartError::no_engine("tarn-typed")), "NoScriptEngine { datamodel: \"tarn-typed\" }");
  // Quotes inside the reason are escaped with a backslash, so the end of the quoted field stays
  // clear.
  EXPECT_EQ(debug_form(ChartError::script("x \"y\"")), "Script { reason: \"x \\\"y\\\"\" }");
}

}  // namespace
