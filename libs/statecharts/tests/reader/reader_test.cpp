// What the reader builds from well-formed charts.
#include <gtest/gtest.h>

#include <string>

#include "statecharts/scxml.hpp"

using namespace statecharts;

namespace reader_cases {

std::string wrap(const std::string& body, const std::string& root_attrs = "") {
  return "<scxml xmlns=\"http://www.w3.org/2005/07/scxml\" version=\"1.0\"" + root_attrs + ">" + body + "</scxml>";
}

// A failed parse is recorded with its debug form but does not end the test: an empty Document
// comes back, and the caller's lookups then fail in turn.
Document parse_ok(const std::string& text) {
  auto doc = parse_scxml(text);
  EXPECT_TRUE(doc) << (doc ? "" : debug_form(doc.error()));
  return doc ? std::move(*doc) : Document{};
}

// The reference points into d, so the Document must outlive it. A missing name records a failure
// and yields the static node, which is still valid after the return.
const StateNode& by_name(const Document& d, const std::string& name) {
  for (const auto& [id, n] : d.states)
    if (n.name == name) return n;
  static StateNode none;
  ADD_FAILURE() << "no state " << name;
  return none;
}

// attrs stands raw inside the tag, so double quotes within a double-quoted value must be escaped.
// std::get throws if the single action is not a log.
std::string log_of(const std::string& attrs) {
  auto d = parse_ok(wrap("<state id=\"a\"><onentry><log " + attrs + "/></onentry></state>"));
  const auto& a = by_name(d, "a");
  if (a.onentry.size() != 1) return "<none>";
  return std::get<LogAction>(a.onentry[0].v).text;
}

// The states get 1, 2 and 3 in the order their tags open. The unnamed third would be called
// __gen_state_3 from its number, but the first state has taken that name, so an underscore is
// added.
TEST(Reader, NumbersStatesInDocumentOrderAndGeneratesIds) {
  auto d = parse_ok(wrap("<state id=\"__gen_state_3\"/><state id=\"b\"><state/></state>"));
  ASSERT_EQ(d.states.size(), 3u);
  EXPECT_EQ(d.states.at({1}).name, "__gen_state_3");
  EXPECT_EQ(d.states.at({3}).name, "__gen_state_3_");
  // Whether an id was written is recorded beside the name, whatever it reads.
  EXPECT_TRUE(d.states.at({1}).id_written);
  EXPECT_TRUE(d.states.at({2}).id_written);
  EXPECT_FALSE(d.states.at({3}).id_written);
  // An empty id counts as not written.
  EXPECT_FALSE(parse_ok(wrap("<state id=\"\"/>")).states.at({1}).id_written);
  EXPECT_EQ(d.states.at({2}).kind, StateKind::Compound);
  // There is no initial attribute, so the first child, state 3, is taken.
  EXPECT_EQ(d.states.at({2}).initial, StateId{3});
  // The bound is one past the highest id: 1 to 3 are in use, and 0 and 4 give a null pointer.
  EXPECT_EQ(d.state_id_bound(), 4u);
  EXPECT_EQ(d.state({0}), nullptr);
  EXPECT_EQ(d.state({4}), nullptr);
  EXPECT_EQ(d.name, "scxml");
  EXPECT_EQ(d.datamodel, "tarn-typed");
  EXPECT_EQ(d.binding, "early");
}

// p is 1, a is 2 and b is 3. The double space yields no empty name; the first name goes to initial
// and the rest to extra_initials. Without the attribute the first state is used.
TEST(Reader, RootInitialWithSeveralStatesAndDefaults) {
  auto d = parse_ok(wrap("<parallel id=\"p\"><state id=\"a\"/><state id=\"b\"/></parallel>", " initial=\"a  b\" name=\"n\""));
  EXPECT_EQ(d.initial, StateId{2});
  ASSERT_EQ(d.extra_initials.size(), 1u);
  EXPECT_EQ(d.extra_initials[0], StateId{3});
  EXPECT_EQ(d.name, "n");
  auto first = parse_ok(wrap("<state id=\"x\"/><state id=\"y\"/>"));
  EXPECT_EQ(first.initial, StateId{1});
}

// read_events keeps raw names such as s:state, so the reader has to match elements on the part
// after the colon.
TEST(Reader, PrefixedElementsReadLikeUnprefixed) {
  auto d = parse_ok(
      "<s:scxml xmlns:s=\"http://www.w3.org/2005/07/scxml\" s:initial=\"a\"><s:state id=\"a\"><s:transition event=\"go\" "
      "target=\"b\"/></s:state><s:final id=\"b\"/></s:scxml>");
  EXPECT_EQ(d.initial, StateId{1});
  EXPECT_EQ(by_name(d, "a").transitions.at(0).targets.at(0), StateId{2});
  EXPECT_EQ(by_name(d, "b").kind, StateKind::Final);
}

// A pair of quotes, single or double, is taken off expr; an expression that is not a quoted string
// is logged as its source text. expr wins over label unless it comes out empty.
TEST(Reader, LogTextRules) {
  EXPECT_EQ(log_of("expr=\"&quot;hi&quot;\""), "hi");
  EXPECT_EQ(log_of("expr=\"'hi'\""), "hi");
  EXPECT_EQ(log_of("label=\"a\" expr=\"b + 1\""), "b + 1");
  EXPECT_EQ(log_of("expr=\"''\" label=\"x\""), "x");
  EXPECT_EQ(log_of("expr=\"'kept'\" label=\"x\""), "kept");
}

// Values are read as literals at parse time. For m the first child element is kept as its exact
// source and the second is dropped; for t the text is trimmed before it becomes 3; z has neither
// expr nor body and becomes null.
TEST(Reader, DataValuesUnderTypedDatamodel) {
  auto d = parse_ok(wrap(
      "<datamodel><data id=\"n\" expr=\"7\"/><data id=\"s\" expr=\"'txt'\"/><data id=\"m\"><root><leaf/></root><second/></data>"
      "<data id=\"t\">  3  </data><data id=\"z\"/></datamodel><state id=\"a\"/>"));
  EXPECT_EQ(d.data_values.at("n"), Value::number(7));
  EXPECT_EQ(d.data_values.at("s"), Value::string("txt"));
  EXPECT_EQ(d.data_values.at("m"), Value::string("<root><leaf/></root>"));
  EXPECT_EQ(d.data_values.at("t"), Value::number(3));
  EXPECT_TRUE(d.data_values.at("z").is_null());
  // Text split by a comment is joined; "abcd" is no literal.
  auto bad = parse_scxml(wrap("<datamodel><data id=\"c\">ab<!-- split -->cd</data></datamodel><state id=\"a\"/>"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(debug_form(bad.error()), "UnsupportedExpression { context: \"data\", expr: \"abcd\" }");
}

// The attribute says a, but the initial element wins: initial is b, the first target, and
// initial_sets holds b and c. Both are grandchildren of p, so a target need not be a direct child.
// In the second chart the transition has no target and the attribute stands.
TEST(Reader, InitialElementReplacesAttribute) {
  auto d = parse_ok(wrap(
      "<state id=\"p\" initial=\"a\"><initial><transition target=\"b c\"><log label=\"init\"/></transition></initial>"
      "<parallel id=\"q\"><state id=\"a\"/><state id=\"b\"/><state id=\"c\"/></parallel></state>"));
  const auto& p = by_name(d, "p");
  EXPECT_EQ(p.initial, by_name(d, "b").id);
  ASSERT_TRUE(d.initial_sets.contains(p.id));
  EXPECT_EQ(d.initial_sets.at(p.id).size(), 2u);
  ASSERT_TRUE(d.initial_actions.contains(p.id));
  auto keep = parse_ok(wrap("<state id=\"p\" initial=\"a\"><initial><transition/></initial><state id=\"a\"/><state id=\"b\"/></state>"));
  EXPECT_EQ(by_name(keep, "p").initial, by_name(keep, "a").id);
}

// A lone onentry is stored flat, with its actions directly in the list. Two are stored as one
// BlockAction each, so the size of 2 counts actions in the first chart and blocks in the second.
TEST(Reader, OnentryBlocks) {
  auto one = parse_ok(wrap("<state id=\"a\"><onentry><log label=\"1\"/><log label=\"2\"/></onentry></state>"));
  EXPECT_EQ(by_name(one, "a").onentry.size(), 2u);
  auto two = parse_ok(wrap(
      "<state id=\"a\"><onentry><log label=\"1\"/><log label=\"2\"/></onentry><onentry><log label=\"3\"/></onentry></state>"));
  const auto& on = by_name(two, "a").onentry;
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(std::get<BlockAction>(on[0].v).actions.size(), 2u);
  EXPECT_EQ(std::get<BlockAction>(on[1].v).actions.size(), 1u);
}

// if, two elseif and else make four branches, and a branch takes the actions up to the next
// marker. The flag branch, followed at once by else, therefore exists without actions.
TEST(Reader, IfBranchesAndConditions) {
  auto d = parse_ok(wrap(
      "<state id=\"a\"><onentry><if cond=\"x == 5\"><log label=\"a\"/><elseif cond=\"In('s1')\"/><log label=\"b\"/>"
      "<elseif cond=\"flag\"/><else/><log label=\"c\"/></if></onentry></state><state id=\"s1\"/>"));
  const auto& ifa = std::get<IfAction>(by_name(d, "a").onentry.at(0).v);
  ASSERT_EQ(ifa.branches.size(), 4u);
  EXPECT_EQ(ifa.branches[0].cond.kind, Condition::Kind::Eq);
  EXPECT_EQ(ifa.branches[0].cond.text, "x");
  EXPECT_EQ(ifa.branches[0].cond.value, Value::number(5));
  EXPECT_EQ(ifa.branches[1].cond.kind, Condition::Kind::In);
  EXPECT_EQ(ifa.branches[1].cond.text, "s1");
  EXPECT_EQ(ifa.branches[2].cond.kind, Condition::Kind::Truthy);
  EXPECT_EQ(ifa.branches[3].cond.kind, Condition::Kind::Always);
  EXPECT_EQ(ifa.branches[3].actions.size(), 1u);
}

// With false as second argument the guard is parsed: quotes and spaces around the In argument go,
// a blank guard is Always, and a comparison with nothing on its left is accepted with empty text.
// With true the guard becomes Script and keeps its exact text, outer spaces included.
TEST(Reader, ConditionGrammar) {
  struct Row {
    const char* guard;
    Condition::Kind kind;
    const char* text;
  } rows[] = {
      {"x == 5", Condition::Kind::Eq, "x"},     {"x != 'y'", Condition::Kind::Ne, "x"},
      {"n < 3", Condition::Kind::Lt, "n"},      {"n > 3", Condition::Kind::Gt, "n"},
      {"In(s1)", Condition::Kind::In, "s1"},    {" In( \"s1\" ) ", Condition::Kind::In, "s1"},
      {"a.b_$1", Condition::Kind::Truthy, "a.b_$1"}, {"   ", Condition::Kind::Always, ""},
      {"== 1", Condition::Kind::Eq, ""},
  };
  for (const auto& r : rows) {
    auto c = parse_condition(std::string(r.guard), false);
    ASSERT_TRUE(c) << r.guard;
    EXPECT_EQ(c->kind, r.kind) << r.guard;
    EXPECT_EQ(c->text, r.text) << r.guard;
  }
  auto eq = parse_condition(std::string("x == 'y'"), false);
  EXPECT_EQ(eq->value, Value::string("y"));
  auto script = parse_condition(std::string(" a && b "), true);
  EXPECT_EQ(script->kind, Condition::Kind::Script);
  EXPECT_EQ(script->text, " a && b ");
  EXPECT_EQ(parse_condition(std::nullopt, false)->kind, Condition::Kind::Always);
}

// Results are in milliseconds: 1.5s is 1.5 times 1000, and a bare 100 stays 100. Negative delays
// become 0 and 1e30 saturates at UINT64_MAX. Unreadable text gives no value, which differs from
// the 0 for empty text.
TEST(Reader, DelaysAndLiterals) {
  EXPECT_EQ(parse_delay("1.5s"), 1500u);
  EXPECT_EQ(parse_delay("250ms"), 250u);
  EXPECT_EQ(parse_delay("100"), 100u);
  EXPECT_EQ(parse_delay("-3s"), 0u);
  EXPECT_EQ(parse_delay(""), 0u);
  EXPECT_EQ(parse_delay("1e30"), UINT64_MAX);
  EXPECT_FALSE(parse_delay("soon"));
  // A quoted delayexpr is a constant, so 2s is resolved to 2000 while reading and delayexpr is
  // left empty. A bare name cannot be resolved yet: it stays in delayexpr and delay_ms is 0.
  auto d = parse_ok(wrap(
      "<state id=\"a\"><onentry><send event=\"e1\" delayexpr=\"'2s'\"/><send event=\"e2\" delayexpr=\"later\"/></onentry></state>"));
  const auto& on = by_name(d, "a").onentry;
  const auto& s1 = std::get<SendAction>(on[0].v);
  EXPECT_EQ(s1.delay_ms, 2000u);
  EXPECT_EQ(s1.delayexpr, "");
  const auto& s2 = std::get<SendAction>(on[1].v);
  EXPECT_EQ(s2.delay_ms, 0u);
  EXPECT_EQ(s2.delayexpr, "later");
  EXPECT_FALSE(parse_literal("abc"));
  EXPECT_EQ(*parse_literal(" [1, {\"a\": null}] "), Value::deserialize("[1,{\"a\":null}]").value());
}

// Content that reads as a literal becomes that value, other text becomes a string with whitespace
// runs reduced to one space, and an element is kept as markup rather than as a string.
TEST(Reader, SendContentParamsAndCancel) {
  auto d = parse_ok(wrap(
      "<state id=\"a\"><onentry>"
      "<send event=\"j\"><content>[1, 2]</content></send>"
      "<send event=\"w\"><content>two\n   words</content></send>"
      "<send event=\"m\"><content><x a=\"1\"/></content></send>"
      "<send event=\"p\" namelist=\"n1 n2\"><param location=\"loc\"/></send>"
      "<cancel send_id=\"s\"/><cancel id=\"first\" sendid=\"last\"/>"
      "</onentry></state>"));
  const auto& on = by_name(d, "a").onentry;
  ASSERT_EQ(on.size(), 6u);
  EXPECT_EQ(std::get<SendAction>(on[0].v).content, Value::deserialize("[1,2]").value());
  EXPECT_EQ(std::get<SendAction>(on[1].v).content, Value::string("two words"));
  EXPECT_EQ(std::get<SendAction>(on[2].v).content, Value::markup("<x a=\"1\"/>"));
  const auto& p = std::get<SendAction>(on[3].v).params;
  // The two namelist entries come first, then the param element, which has no name and uses its
  // location for both fields.
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0], (Param{"n1", "n1"}));
  EXPECT_EQ(p[2], (Param{"loc", "loc"}));
  EXPECT_EQ(std::get<CancelAction>(on[4].v).sendid, "s");
  EXPECT_EQ(std::get<CancelAction>(on[5].v).sendid, "last");
}

// autoforward ignores case but not spaces, so TRUE counts while a leading space or the word yes
// does not. The inline chart is a Document of its own, with state numbers starting again at 1.
TEST(Reader, InvokeAttributesAndInlineChart) {
  auto d = parse_ok(wrap(
      "<state id=\"a\"><invoke autoforward=\"TRUE\"><content><scxml><state id=\"inner\"/></scxml></content></invoke>"
      "<invoke autoforward=\" true\" type=\"x\"/><invoke autoforward=\"yes\"/></state>"));
  const auto& inv = by_name(d, "a").invokes;
  ASSERT_EQ(inv.size(), 3u);
  EXPECT_TRUE(inv[0].autoforward);
  ASSERT_TRUE(inv[0].content_document);
  EXPECT_EQ(inv[0].content_document->states.at({1}).name, "inner");
  EXPECT_EQ(inv[0].type, "scxml");
  EXPECT_FALSE(inv[1].autoforward);
  EXPECT_EQ(inv[1].type, "x");
  EXPECT_FALSE(inv[2].autoforward);
  // An invoke outside any state is read and dropped.
  auto outside = parse_ok(wrap("<invoke/><state id=\"a\"/>"));
  EXPECT_TRUE(outside.states.at({1}).invokes.empty());
}

// An error inside an inline chart looks the same as one in the outer chart; nothing in it tells
// the level.
TEST(Reader, InlineChartErrorsPassThroughUnchanged) {
  auto r = parse_scxml(wrap("<state id=\"a\"><invoke><content><scxml><state id=\"i\"><bogus/></state></scxml></content></invoke></state>"));
  ASSERT_FALSE(r);
  EXPECT_EQ(debug_form(r.error()), "UnknownElement { name: \"bogus\" }");
}

// Openers are appended and closers put in front, so the innermost level closes first. The last
// level has no invoke: with 2 levels, s1 sits in the invoke of s0 and holds nothing. levels must
// be at least 1 to give a chart.
std::string nested_chart(int levels) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += "<scxml><state id=\"s" + std::to_string(i) + "\">";
    if (i + 1 < levels) open += "<invoke><content>";
    close = (i + 1 < levels ? "</content></invoke>" : "") + std::string("</state></scxml>") + close;
  }
  return open + close;
}

// A level opens 4 elements and the last one 2, so 64 levels are 254 elements deep and 65 are 258.
// Both stay under the 1024 element limit, so the inline chart limit decides.
TEST(Reader, InlineChartsNestAtMost64Levels) {
  EXPECT_TRUE(parse_scxml(nested_chart(64)));
  auto r = parse_scxml(nested_chart(65));
  ASSERT_FALSE(r);
  EXPECT_EQ(debug_form(r.error()),
            "Xml { reason: \"inline <scxml> nesting exceeds the 64-level parse-depth limit\" }");
}

TEST(Reader, EndOfInputInsideCaptures) {
  // The captures' own end-of-input reasons (the truncations outside a
  // capture are in the error table).
  auto a = parse_scxml("<scxml><state id=\"a\"><invoke><content><scxml>");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().kind, ScxmlError::Kind::Xml);
  EXPECT_EQ(a.error().a, "unexpected EOF inside inline <scxml> child");
  auto b = parse_scxml("<scxml><datamodel><data id=\"d\"><x>");
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().kind, ScxmlError::Kind::Xml);
  EXPECT_EQ(b.error().a, "unexpected EOF inside inline <data> XML");
}

// Inline markup beats expr: v gets the source of the inner chart, not 1. A text body is ignored,
// which leaves null. Under ecmascript the value is an expression, so the markup becomes a string
// literal with escaped quotes.
TEST(Reader, AssignForms) {
  auto typed = parse_ok(wrap(
      "<state id=\"a\"><onentry><assign location=\"v\" expr=\"1\"><scxml><state id=\"q\"/></scxml></assign>"
      "<assign location=\"w\">text is ignored</assign><assign location=\"z\" expr=\"[true]\"/></onentry></state>"));
  const auto& on = by_name(typed, "a").onentry;
  ASSERT_EQ(on.size(), 3u);
  EXPECT_EQ(std::get<AssignAction>(on[0].v).value, Value::string("<scxml><state id=\"q\"/></scxml>"));
  EXPECT_TRUE(std::get<AssignAction>(on[1].v).value.is_null());
  EXPECT_EQ(std::get<AssignAction>(on[2].v).value, Value::deserialize("[true]").value());
  auto ecma = parse_ok(wrap("<state id=\"a\"><onentry><assign location=\"v\"><scxml><state id=\"q\"/></scxml></assign></onentry></state>",
                            " datamodel=\"ecmascript\""));
  EXPECT_EQ(std::get<ScriptAssignAction>(by_name(ecma, "a").onentry[0].v).expr,
            "\"<scxml><state id=\\\"q\\\"/></scxml>\"");
}

// The text of x has its spaces reduced and is quoted, so that as an expression it yields a string,
// while an element body goes to content. The CDATA part is absent from the script because on_chars
// drops it.
TEST(Reader, EcmascriptScriptsAndData) {
  auto d = parse_ok(wrap(
      "<datamodel><data id=\"x\">  some  words </data><data id=\"y\"><a/></data></datamodel>"
      "<script>top()<![CDATA[ignored]]></script><state id=\"a\"><onentry><script>inner()</script></onentry></state>",
      " datamodel=\"ecmascript\""));
  ASSERT_EQ(d.scripts.size(), 1u);
  EXPECT_EQ(d.scripts[0], "top()");
  EXPECT_EQ(std::get<ScriptAction>(by_name(d, "a").onentry.at(0).v).text, "inner()");
  ASSERT_EQ(d.data.size(), 2u);
  EXPECT_EQ(d.data[0].expr, "\"some words\"");
  EXPECT_EQ(d.data[1].content, "<a/>");
}

// The nested scxml tag starts no new document: its attributes overwrite those of the root, and the
// states after it still belong to the same chart.
TEST(Reader, SecondRootTagReplacesRootAttributes) {
  auto d = parse_ok("<scxml name=\"one\"><scxml name=\"two\" initial=\"b\"></scxml><state id=\"a\"/><state id=\"b\"/></scxml>");
  EXPECT_EQ(d.name, "two");
  EXPECT_EQ(d.initial, StateId{2});
}

// Params and content land in separate fields, and JSON content is stored as the parsed value.
TEST(Reader, DonedataParamsAndContent) {
  auto d = parse_ok(wrap(
      "<state id=\"c\"><final id=\"f\"><donedata><param name=\"x\" expr=\"1\"/><param name=\"y\" expr=\"2\"/></donedata></final>"
      "<final id=\"g\"><donedata><content>{\"k\": 1}</content></donedata></final></state>"));
  EXPECT_EQ(by_name(d, "f").donedata_params.size(), 2u);
  EXPECT_EQ(*by_name(d, "g").donedata_content, Value::deserialize("{\"k\":1}").value());
}

}  // namespace reader_cases
