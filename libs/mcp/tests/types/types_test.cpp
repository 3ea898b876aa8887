/*
 * Checks the conversion between JSON values and the protocol's parameter and result types, in both
 * directions. The reading tests parse a literal, hand the value to a reader and compare either the
 * fields it filled or its exact error text. The writing tests compare dumped text byte for byte,
 * and the last one sends a written result back through its reader. The tests share no state, so
 * their order does not matter.
 */
#include "mcp/types.hpp"

#include <gtest/gtest.h>

namespace mcp {
namespace {

// The literal has to be well-formed JSON: the readers take a parsed value, so the tables below
// cover wrong shapes, not syntax errors.
json J(const char* text) { return json::parse(text); }

// Folds both outcomes into one string, so a table row can expect "ok" or an error text. The value
// read is dropped, so an "ok" row shows acceptance only, not what the fields hold.
std::string init_error(const char* text) {
  auto r = initialize_params_from_value(J(text));
  return r ? std::string("ok") : r.error();
}
std::string params_error(const char* text) {
  auto r = call_tool_params_from_value(J(text));
  return r ? std::string("ok") : r.error();
}
std::string result_error(const char* text) {
  auto r = call_tool_result_from_value(J(text));
  return r ? std::string("ok") : r.error();
}

TEST(InitializeParamsRead, AcceptsAndRefuses) {
  auto ok = initialize_params_from_value(
      J(R"({"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"c","version":"1"}})"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->protocol_version, "2025-11-25");
  EXPECT_EQ(ok->capabilities, ClientCapabilities{});
  EXPECT_EQ(ok->client_info, (ImplementationInfo{"c", "1"}));

  // Also covers clientInfo as an array: a struct may be given as a sequence of its fields in
  // order, so ["n","v"] is name "n" and version "v".
  auto caps = initialize_params_from_value(J(
      R"({"protocolVersion":"v","capabilities":{"roots":{},"sampling":{"x":1},"experimental":{"e":2}},"clientInfo":["n","v"]})"));
  ASSERT_TRUE(caps);
  // An empty roots object still counts as a present capability; only its listChanged flag falls
  // back to false.
  EXPECT_EQ(caps->capabilities.roots, RootsCapability{false});
  // Presence is what counts for sampling: the unknown member x does not cause a refusal.
  EXPECT_TRUE(caps->capabilities.sampling);
  EXPECT_EQ(*caps->capabilities.experimental, J(R"({"e":2})"));

  struct Case {
    const char* text;
    const char* error;
  };
  // A missing field and a null one give different errors, as the first two rows show. For the
  // array form the error gives the actual element count: 2 is too short, 4 is too long, 3 is read.
  // sampling also takes the array form but has no fields, so [1] is one element too many, while
  // experimental must be a map and refuses even an empty array.
  const Case cases[] = {
      {R"({"protocolVersion":"v","clientInfo":{"name":"c","version":"1"}})", "missing field `capabilities`"},
      {R"({"protocolVersion":"v","capabilities":null,"clientInfo":{"name":"c","version":"1"}})",
       "invalid type: null, expected struct ClientCapabilities"},
      {R"({"protocolVersion":"v","capabilities":{"roots":{"listChanged":null}},"clientInfo":{"name":"c","version":"1"}})",
       "invalid type: null, expected a boolean"},
      {R"({"protocolVersion":"v","capabilities":{"experimental":[]},"clientInfo":{"name":"c","version":"1"}})",
       "invalid type: sequence, expected a map"},
      {R"({"protocolVersion":"v","capabilities":{"sampling":[1]},"clientInfo":{"name":"c","version":"1"}})",
       "invalid length 1, expected fewer elements in array"},
      {R"({"protocolVersion":7,"capabilities":{},"clientInfo":{"name":"c","version":"1"}})",
       "invalid type: integer `7`, expected a string"},
      {R"({"protocolVersion":"v","capabilities":{},"clientInfo":{"name":"c"}})", "missing field `version`"},
      {R"(["v",{}])", "invalid length 2, expected struct InitializeParams with 3 elements"},
      {R"(["v",{},["n","v"],1])", "invalid length 4, expected fewer elements in array"},
      {R"(["v",{},["n","v"]])", "ok"},
      {R"(true)", "invalid type: boolean `true`, expected struct InitializeParams"},
      {R"(null)", "invalid type: null, expected struct InitializeParams"},
      {R"(1.0)", "invalid type: floating point `1.0`, expected struct InitializeParams"},
      {R"(-3)", "invalid type: integer `-3`, expected struct InitializeParams"},
  };
  // The input is printed with a mismatch, since several rows share the same error text.
  for (const auto& c : cases) EXPECT_EQ(init_error(c.text), c.error) << c.text;
}

TEST(CallToolParamsRead, AcceptsAndRefuses) {
  // Arguments left out become an empty object, but an explicit null stays null, so a caller of the
  // reader has to expect both.
  auto only_name = call_tool_params_from_value(J(R"({"name":"read_file"})"));
  ASSERT_TRUE(only_name);
  EXPECT_EQ(only_name->arguments, json::object());
  auto null_args = call_tool_params_from_value(J(R"({"name":"x","arguments":null})"));
  ASSERT_TRUE(null_args);
  EXPECT_TRUE(null_args->arguments.is_null());
  auto array = call_tool_params_from_value(J(R"(["read_file",{"path":"a"}])"));
  ASSERT_TRUE(array);
  EXPECT_EQ(*array, (CallToolParams{"read_file", J(R"({"path":"a"})")}));

  EXPECT_EQ(params_error(R"({"arguments":{}})"), "missing field `name`");
  EXPECT_EQ(params_error(R"("read_file")"), R"(invalid type: string "read_file", expected struct CallToolParams)");
  EXPECT_EQ(params_error(R"({"name":7})"), "invalid type: integer `7`, expected a string");
  // The message speaks of 2 elements, yet only the name is required: the one-element array below
  // is accepted.
  EXPECT_EQ(params_error(R"([])"), "invalid length 0, expected struct CallToolParams with 2 elements");
  EXPECT_EQ(params_error(R"({"name":"a\"b\n"})"), "ok");
  EXPECT_EQ(params_error(R"(["a\n"])"), "ok");
  EXPECT_EQ(params_error(R"({"name":{"x":1}})"), "invalid type: map, expected a string");
  // The name and the arguments use up two elements; the third is refused and the error reports the
  // full length, 3.
  EXPECT_EQ(params_error("[\"x\",1,2]"), "invalid length 3, expected fewer elements in array");
}

TEST(CallToolResultRead, ContentAndIsError) {
  auto r = call_tool_result_from_value(J(R"({"content":[{"type":"text","text":"hi"}]})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, CallToolResult::text("hi"));
  // Here null is accepted and does not mark an error, unlike listChanged in the initialize
  // parameters, where null is refused.
  auto n = call_tool_result_from_value(J(R"({"content":[],"isError":null})"));
  ASSERT_TRUE(n);
  EXPECT_FALSE(n->is_error);

  struct Case {
    const char* text;
    const char* error;
  };
  // An item may also be an array whose first element is the type and whose rest are the fields.
  // The type is taken off before counting, so ["text"] reports length 0, not 1. One bad item
  // refuses the whole result, even after a good one.
  const Case cases[] = {
      {R"({"content":[],"isError":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"content":{}})", "invalid type: map, expected a sequence"},
      {R"({"isError":true})", "missing field `content`"},
      {R"({"content":[{"type":"video"}]})", "unknown variant `video`, expected one of `text`, `image`, `resource`"},
      {R"({"content":[{"text":"x"}]})", "missing field `type`"},
      {R"({"content":[{"type":1}]})", "invalid type: integer `1`, expected variant identifier"},
      {R"({"content":[{"type":"image","data":"AA=="}]})", "missing field `mimeType`"},
      {R"({"content":[{"type":"text","text":null}]})", "invalid type: null, expected a string"},
      {R"({"content":["x"]})", R"(invalid type: string "x", expected internally tagged enum ToolContent)"},
      {R"({"content":[{"type":"text","text":"a"},{"type":"text"}]})", "missing field `text`"},
      {R"({"content":[["text","a"]]})", "ok"},
      {R"({"content":[["text"]]})", "invalid length 0, expected struct variant ToolContent::Text with 1 element"},
      {R"({"content":[{"type":"resource","resource":{}}]})", "missing field `uri`"},
      {R"({"content":[{"type":"resource","resource":{"uri":"u","blob":3}}]})", "invalid type: integer `3`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(result_error(c.text), c.error) << c.text;
}

// Comparing dumped text pins what a field comparison would miss: keys come out in alphabetical
// order, and unset optional members are left out instead of written as null.
TEST(Writers, ByteExactForms) {
  EXPECT_EQ(to_value(CallToolResult::error("denied")).dump(),
            R"({"content":[{"text":"denied","type":"text"}],"isError":true})");
  EXPECT_EQ(to_value(CallToolResult::error_from_str("x")), to_value(CallToolResult::error("x")));
  // isError is left out for a plain success and written only in the error form above.
  EXPECT_EQ(to_value(CallToolResult::text("ok")).dump(), R"({"content":[{"text":"ok","type":"text"}]})");

  InitializeResult ir{"2025-11-25", ServerCapabilities{ToolsCapability{false}, {}, {}, false, {}},
                      ImplementationInfo{"vorn", "0.1.0"}, std::nullopt};
  EXPECT_EQ(serialize_initialize_result(ir)->dump(),
            R"({"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2025-11-25","serverInfo":{"name":"vorn","version":"0.1.0"}})");
  // Setting the optional field adds one key at its sorted place and leaves the rest of the text
  // unchanged.
  ir.instructions = "be good";
  EXPECT_EQ(serialize_initialize_result(ir)->dump(),
            R"({"capabilities":{"tools":{"listChanged":false}},"instructions":"be good","protocolVersion":"2025-11-25","serverInfo":{"name":"vorn","version":"0.1.0"}})");

  // The fourth member is a plain flag for logging: true is written as an empty object, false
  // leaves the key out, as in the first result above.
  ServerCapabilities all{ToolsCapability{true}, ResourcesCapability{true, false}, PromptsCapability{false},
                         true, J(R"({"x":{}})")};
  EXPECT_EQ(to_value(all).dump(),
            R"({"experimental":{"x":{}},"logging":{},"prompts":{"listChanged":false},"resources":{"listChanged":true,"subscribe":false},"tools":{"listChanged":true}})");
  EXPECT_EQ(to_value(ServerCapabilities{}).dump(), "{}");

  // Only the second tool has a description, so one dump covers both the written and the omitted
  // key; the unset cursor is omitted too.
  ListToolsResult lt{{ToolDef{"read_file", std::nullopt, J(R"({"type":"object"})")},
                      ToolDef{"b", std::string("desc"), J("{}")}},
                     std::nullopt};
  EXPECT_EQ(serialize_list_tools_result(lt)->dump(),
            R"({"tools":[{"inputSchema":{"type":"object"},"name":"read_file"},{"description":"desc","inputSchema":{},"name":"b"}]})");
  lt.next_cursor = "c";
  EXPECT_EQ((*serialize_list_tools_result(lt))["nextCursor"], "c");
}

TEST(Writers, ContentRoundTrips) {
  // A null text in a resource reads as absent and is gone when written back, so this trip does not
  // reproduce its input. In a text item null is refused instead.
  auto res = call_tool_result_from_value(
      J(R"({"content":[{"type":"resource","resource":{"uri":"file:///a","text":null}}]})"));
  ASSERT_TRUE(res);
  EXPECT_EQ(to_value(*res).dump(), R"({"content":[{"resource":{"uri":"file:///a"},"type":"resource"}]})");

  // Holds one item of each content type and sets all four resource fields, so a field lost by
  // either the writer or the reader makes the final comparison fail.
  CallToolResult full;
  full.content = {TextContent{"t"}, ImageContent{"AA==", "image/png"},
                  ResourceContent{ResourceReference{"u", "text/plain", "body", "Ymxv"}}};
  full.is_error = false;
  auto back = call_tool_result_from_value(to_value(full));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, full);
}

}  // namespace
}  // namespace mcp
