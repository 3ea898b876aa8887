// Hostile chart text is refused without a crash and without expanding,
// fetching or recursing without bound.
#include <gtest/gtest.h>

#include <string>

#include "statecharts/scxml.hpp"

using namespace statecharts;

namespace {

// The declaration itself stops the parse, before the reference in the log expression is reached.
// The exact text shows which check fired: expat's own errors would carry a line and column.
TEST(Hostile, ExternalEntityIsRefused) {
  auto r = parse_scxml(
      "<?xml version=\"1.0\"?><!DOCTYPE scxml [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<scxml><state id=\"a\"><onentry><log expr=\"&x;\"/></onentry></state></scxml>");
  ASSERT_FALSE(r);
  EXPECT_EQ(debug_form(r.error()), "Xml { reason: \"entity declarations are not allowed\" }");
}

// Two routes to outside text in one document: the DOCTYPE names an external subset, and the
// internal subset declares a parameter entity and uses it.
TEST(Hostile, ParameterEntityAndExternalSubsetAreNotLoaded) {
  auto r = parse_scxml(
      "<!DOCTYPE scxml SYSTEM \"http://example.invalid/x.dtd\" [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]>"
      "<scxml><state id=\"a\"/></scxml>");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ScxmlError::Kind::Xml);
}

TEST(Hostile, EntityExpansionBombIsRefused) {
  std::string dtd = "<!DOCTYPE scxml [<!ENTITY a0 \"lol\">";
  for (int i = 1; i < 10; ++i)
    dtd += "<!ENTITY a" + std::to_string(i) + " \"" + std::string(10, '&') + "\">";
  // Build the classic form: each level references the previous ten times.
  dtd = "<!DOCTYPE scxml [<!ENTITY a0 \"lol\">";
  // a0 is 3 bytes and each later level repeats the one below ten times, so a9 would expand to a
  // billion copies, 3 GB. The parse stops at the first declaration, so no reference is expanded.
  for (int i = 1; i < 10; ++i) {
    std::string refs;
    for (int k = 0; k < 10; ++k) refs += "&a" + std::to_string(i - 1) + ";";
    dtd += "<!ENTITY a" + std::to_string(i) + " \"" + refs + "\">";
  }
  dtd += "]>";
  auto r = parse_scxml(dtd + "<scxml><state id=\"a\"><onentry><log expr=\"&a9;\"/></onentry></state></scxml>");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ScxmlError::Kind::Xml);
}

// There is no DTD here, so on_entity_decl is not involved and expat itself rejects the name.
TEST(Hostile, UndeclaredEntityIsAnXmlError) {
  auto r = parse_scxml("<scxml><state id=\"a\"><onentry><log label=\"&nope;\"/></onentry></state></scxml>");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ScxmlError::Kind::Xml);
}

// Hex 62 is b and decimal 99 is c. These references need no declaration, so the ban on declaring
// entities leaves them working.
TEST(Hostile, PredefinedEntitiesAndCharacterReferencesWork) {
  auto r = parse_scxml("<scxml><state id=\"a&amp;&#x62;&#99;\"/></scxml>");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->states.at({1}).name, "a&bc");
}

// The root is level 1, so the 1024th state is level 1025 and ends the parse; the closing tags are
// never reached.
TEST(Hostile, HundredThousandDeepNestingIsRefused) {
  std::string text = "<scxml>";
  for (int i = 0; i < 100000; ++i) text += "<state>";
  for (int i = 0; i < 100000; ++i) text += "</state>";
  text += "</scxml>";
  auto r = parse_scxml(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(debug_form(r.error()), "Xml { reason: \"element nesting exceeds the 1024-level limit\" }");
}

// 1000 states plus the root make 1001 levels, under the limit of 1024. The root has no entry in
// states.
TEST(Hostile, DeepButAllowedNestingParses) {
  std::string text = "<scxml>";
  for (int i = 0; i < 1000; ++i) text += "<state>";
  for (int i = 0; i < 1000; ++i) text += "</state>";
  text += "</scxml>";
  auto r = parse_scxml(text);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->states.size(), 1000u);
}

// The size alone is no error: the chart fails on the unknown target, whose 10485760 bytes come
// back uncut in field a.
TEST(Hostile, TenMegabyteAttributeIsHandled) {
  std::string big(10 * 1024 * 1024, 'x');
  auto r = parse_scxml("<scxml><state id=\"a\"><transition event=\"e\" target=\"" + big + "\"/></state></scxml>");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ScxmlError::Kind::UnknownTransitionTarget);
  EXPECT_EQ(r.error().a.size(), big.size());
}

// The brackets sit in an attribute value, where the element depth limit does not count them, so
// reading the literal has to refuse them.
TEST(Hostile, DeeplyNestedJsonLiteralIsRefused) {
  std::string deep(100000, '[');
  auto r = parse_scxml("<scxml><datamodel><data id=\"d\" expr=\"" + deep + "\"/></datamodel><state id=\"a\"/></scxml>");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ScxmlError::Kind::UnsupportedExpression);
}

TEST(Hostile, MalformedMarkupAndInvalidUtf8) {
  // In order: a tag cut off by the end of input, an attribute value without quotes, a byte that
  // UTF-8 never uses, and a second root element.
  for (std::string t : {std::string("<scxml><state id=\"a\""), std::string("<scxml><state id=a/></scxml>"),
                        std::string("<scxml><state id=\"\xff\"/></scxml>"), std::string("<scxml></scxml><scxml/>")}) {
    auto r = parse_scxml(t);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ScxmlError::Kind::Xml) << t;
  }
}

}  // namespace
