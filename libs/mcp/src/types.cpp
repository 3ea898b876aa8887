/*
 * Turns JSON values into the protocol's structs and the structs back into JSON. On the way in,
 * record_fields splits a record, given as an object or as an array in field order, into pointers
 * to its parts, and the typed readers then copy or move the values out. The first failure stops a
 * read and goes up through VORN_TRY as plain text, which the caller wraps in its own error. On the
 * way out, the to_value overloads build objects and leave out optional fields that are unset.
 */
#include "mcp/types.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/try.hpp"

namespace mcp {

namespace {

template <class T>
using Read = std::expected<T, std::string>;

// How the reader names the value it found, in "invalid type" failures.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
    // Signed and unsigned are read apart because an unsigned value above the int64 maximum would
    // come out negative if read as int64.
    case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    // The JSON spelling is used, so 1.0 is reported as `1.0` and can't be mistaken for an integer.
    case json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
    case json::value_t::string: return "string " + vorn::text::quoted(v.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    // Objects end up here.
    default: return "map";
  }
}

// For the number 5 where a name belongs, the text is "invalid type: integer `5`, expected a
// string".
std::unexpected<std::string> invalid_type(const json& v, std::string_view expected) {
  return std::unexpected(fmt::format("invalid type: {}, expected {}", describe(v), expected));
}

std::unexpected<std::string> invalid_length(std::size_t n, std::string_view expected) {
  return std::unexpected(fmt::format("invalid length {}, expected {}", n, expected));
}

std::unexpected<std::string> missing_field(std::string_view name) {
  return std::unexpected(fmt::format("missing field `{}`", name));
}

// One field of a record: its member name and whether a reader fails
// without it.
struct Field {
  const char* member;
  bool required;
};

// The members (object form) or elements (array form) of a record, one per
// field in declaration order; nullptr where absent. `length` is the record's
// length text for a short array (unused when no field is required).
template <std::size_t N>
Read<std::array<const json*, N>> record_fields(const json& v, std::string_view expected,
                                               std::string_view length,
                                               const std::array<Field, N>& fields) {
  // Starts out all nullptr, so an optional field that is not found needs no further step.
  std::array<const json*, N> out{};
  if (v.is_object()) {
    for (std::size_t i = 0; i < N; ++i) {
      // Lookup goes by the wanted names, so unknown members are ignored. A member that is present
      // but null yields a pointer to a null value, not nullptr; each reader decides what null
      // means.
      auto it = v.find(fields[i].member);
      if (it != v.end()) out[i] = &*it;
      else if (fields[i].required) return missing_field(fields[i].member);
    }
    return out;
  }
  // Position decides the field here, and unlike unknown members, surplus elements are an error.
  // With two required fields, one element fails with "invalid length 1" and the record's length
  // text; three elements fail with "invalid length 3, expected fewer elements in array".
  if (v.is_array()) {
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < N; ++i) {
      if (i < n) out[i] = &v[i];
      else if (fields[i].required) return invalid_length(n, length);
    }
    if (n > N) return invalid_length(n, "fewer elements in array");
    return out;
  }
  return invalid_type(v, expected);
}

Read<std::string> read_string(const json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

Read<bool> read_bool(const json& v) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  return v.get<bool>();
}

// An absent field and an explicit null both give an empty optional; a value of another type is
// still an error.
Read<std::optional<std::string>> read_opt_string(const json* v) {
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  auto s = VORN_TRY(read_string(*v));
  return std::optional<std::string>(std::move(s));
}

}  // namespace

// ---------------------------------------------------------------- readers

Read<RootsCapability> roots_capability_from_value(const json& value) {
  auto f = VORN_TRY(record_fields<1>(value, "struct RootsCapability", "", {{{"listChanged", false}}}));
  RootsCapability out;
  // Only absence is tolerated: an explicit null reaches read_bool and fails, unlike the null
  // handling of isError in call_tool_result_from_value.
  if (const json* lc = f[0]) {
    auto b = VORN_TRY(read_bool(*lc));
    out.list_changed = b;
  }
  return out;
}

// This record has no fields, so any object is accepted whatever its members, while an array must
// be empty.
Read<SamplingCapability> sampling_capability_from_value(const json& value) {
  if (value.is_object()) return SamplingCapability{};
  if (value.is_array()) {
    if (value.empty()) return SamplingCapability{};
    return invalid_length(value.size(), "fewer elements in array");
  }
  return invalid_type(value, "struct SamplingCapability");
}

Read<ClientCapabilities> client_capabilities_from_value(const json& value) {
  auto f = VORN_TRY(record_fields<3>(value, "struct ClientCapabilities", "",
                                     {{{"roots", false}, {"sampling", false}, {"experimental", false}}}));
  ClientCapabilities out;
  // A null capability counts as not given, but an empty object is read and assigned, so {"roots":
  // {}} and {"roots": null} give different results.
  if (const json* r = f[0]; r && !r->is_null()) {
    auto roots = VORN_TRY(roots_capability_from_value(*r));
    out.roots = roots;
  }
  if (const json* s = f[1]; s && !s->is_null()) {
    auto sampling = VORN_TRY(sampling_capability_from_value(*s));
    out.sampling = sampling;
  }
  if (const json* e = f[2]; e && !e->is_null()) {
    // Only the outer shape is checked; the content is kept as it came. There is no array form
    // here.
    if (!e->is_object()) return invalid_type(*e, "a map");
    out.experimental = *e;
  }
  return out;
}

Read<ImplementationInfo> implementation_info_from_value(const json& value) {
  auto f = VORN_TRY(record_fields<2>(value, "struct ImplementationInfo",
                                     "struct ImplementationInfo with 2 elements",
                                     {{{"name", true}, {"version", true}}}));
  // Required fields can be dereferenced without a null check, since record_fields has already
  // failed if one was absent. Making a field optional in the table means adding a check here.
  auto name = VORN_TRY(read_string(*f[0]));
  auto version = VORN_TRY(read_string(*f[1]));
  return ImplementationInfo{std::move(name), std::move(version)};
}

// Presence is checked for the whole record before any field's type, so {"protocolVersion": 1}
// fails with "missing field `capabilities`", not with an invalid type. The pointers in f refer
// into value, which lives until the return.
Read<InitializeParams> initialize_params_from_value(json value) {
  auto f = VORN_TRY(record_fields<3>(value, "struct InitializeParams", "struct InitializeParams with 3 elements",
                                     {{{"protocolVersion", true}, {"capabilities", true}, {"clientInfo", true}}}));
  auto version = VORN_TRY(read_string(*f[0]));
  auto caps = VORN_TRY(client_capabilities_from_value(*f[1]));
  auto info = VORN_TRY(implementation_info_from_value(*f[2]));
  return InitializeParams{std::move(version), std::move(caps), std::move(info)};
}

// The arguments get no type check: a null or an array is passed on as it is, and only an absent
// member leaves the default. Casting away const is well defined because value is a non-const
// parameter that record_fields merely views as const.
Read<CallToolParams> call_tool_params_from_value(json value) {
  auto f = VORN_TRY(record_fields<2>(value, "struct CallToolParams", "struct CallToolParams with 2 elements",
                                     {{{"name", true}, {"arguments", false}}}));
  auto name = VORN_TRY(read_string(*f[0]));
  CallToolParams out;
  out.name = std::move(name);
  // The arguments are taken from the value, which this call owns.
  if (const json* a = f[1]) out.arguments = std::move(const_cast<json&>(*a));
  return out;
}

// GCC 12 under the sanitizers, with read_opt_string inlined here, takes the
// engaged flag of its empty std::optional<std::string> for maybe
// uninitialised when the optional is destroyed (a fault of its flow analysis;
// the flag is set by the optional's constructor).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
Read<ResourceReference> resource_reference_from_value(const json& value) {
  auto f = VORN_TRY(record_fields<4>(value, "struct ResourceReference", "struct ResourceReference with 4 elements",
                                     {{{"uri", true}, {"mimeType", false}, {"text", false}, {"blob", false}}}));
  auto uri = VORN_TRY(read_string(*f[0]));
  ResourceReference out;
  out.uri = std::move(uri);
  // The order must follow fields 1 to 3 of the table above, as the loop pairs targets[i] with f[i
  // + 1]; for i = 1 that is "text".
  std::optional<std::string>* targets[] = {&out.mime_type, &out.text, &out.blob};
  for (std::size_t i = 0; i < 3; ++i) {
    auto s = VORN_TRY(read_opt_string(f[i + 1]));
    *targets[i] = std::move(s);
  }
  return out;
}
#pragma GCC diagnostic pop

namespace {

// The fields of one ToolContent variant, from the members of an object
// (the "type" member ignored) or the elements after the type in an array.
Read<ToolContent> content_variant(std::string_view type, const json& fields) {
  // type must be a name that content_type has accepted, since whatever is neither "text" nor
  // "image" is read as a resource by the last branch.
  if (type == "text") {
    auto f = VORN_TRY(record_fields<1>(fields, "struct variant ToolContent::Text",
                                       "struct variant ToolContent::Text with 1 element", {{{"text", true}}}));
    auto text = VORN_TRY(read_string(*f[0]));
    return ToolContent{TextContent{std::move(text)}};
  }
  if (type == "image") {
    auto f = VORN_TRY(record_fields<2>(fields, "struct variant ToolContent::Image",
                                       "struct variant ToolContent::Image with 2 elements",
                                       {{{"data", true}, {"mimeType", true}}}));
    auto data = VORN_TRY(read_string(*f[0]));
    auto mime = VORN_TRY(read_string(*f[1]));
    return ToolContent{ImageContent{std::move(data), std::move(mime)}};
  }
  auto f = VORN_TRY(record_fields<1>(fields, "struct variant ToolContent::Resource",
                                     "struct variant ToolContent::Resource with 1 element",
                                     {{{"resource", true}}}));
  auto res = VORN_TRY(resource_reference_from_value(*f[0]));
  return ToolContent{ResourceContent{std::move(res)}};
}

// The returned view points into the string held by tag, so the JSON value must outlive it. Both
// uses in tool_content_from_value keep the value alive through content_variant.
Read<std::string_view> content_type(const json& tag) {
  if (!tag.is_string()) return invalid_type(tag, "variant identifier");
  const std::string& t = tag.get_ref<const std::string&>();
  if (t != "text" && t != "image" && t != "resource")
    return std::unexpected(
        fmt::format("unknown variant `{}`, expected one of `text`, `image`, `resource`", t));
  return std::string_view(t);
}

}  // namespace

// Accepts {"type": "text", "text": "hi"} as well as ["text", "hi"], and both give the same
// TextContent.
Read<ToolContent> tool_content_from_value(const json& value) {
  if (value.is_object()) {
    auto tag = value.find("type");
    if (tag == value.end()) return missing_field("type");
    auto type = VORN_TRY(content_type(*tag));
    return content_variant(type, value);
  }
  if (value.is_array()) {
    if (value.empty()) return invalid_length(0, "internally tagged enum ToolContent");
    auto type = VORN_TRY(content_type(value[0]));
    // The tag is left out so that element 0 is the variant's first field. Lengths in errors
    // therefore don't count it: ["image", "d"] fails with "invalid length 1".
    json rest = json::array();
    for (std::size_t i = 1; i < value.size(); ++i) rest.push_back(value[i]);
    return content_variant(type, rest);
  }
  return invalid_type(value, "internally tagged enum ToolContent");
}

Read<CallToolResult> call_tool_result_from_value(json value) {
  auto f = VORN_TRY(record_fields<2>(value, "struct CallToolResult", "struct CallToolResult with 2 elements",
                                     {{{"content", true}, {"isError", false}}}));
  const json& content = *f[0];
  if (!content.is_array()) return invalid_type(content, "a sequence");
  CallToolResult out;
  out.content.reserve(content.size());
  // One bad item fails the whole result; no partial content is returned. An empty array is
  // accepted.
  for (const json& item : content) {
    auto c = VORN_TRY(tool_content_from_value(item));
    out.content.push_back(std::move(c));
  }
  // Absent and null both leave is_error unset rather than false, and to_value then writes no
  // isError member.
  if (const json* e = f[1]; e && !e->is_null()) {
    auto b = VORN_TRY(read_bool(*e));
    out.is_error = b;
  }
  return out;
}

// ---------------------------------------------------------------- writers

CallToolResult CallToolResult::text(std::string text) {
  // is_error stays unset, so a plain result carries no isError member.
  CallToolResult r;
  r.content.emplace_back(TextContent{std::move(text)});
  return r;
}

// The failure travels as an ordinary result with its text in the content, marked only by the flag.
CallToolResult CallToolResult::error(std::string text) {
  CallToolResult r;
  r.content.emplace_back(TextContent{std::move(text)});
  r.is_error = true;
  return r;
}

CallToolResult CallToolResult::error_from_str(std::string_view text) {
  return error(std::string(text));
}

json to_value(const ImplementationInfo& v) {
  return json{{"name", v.name}, {"version", v.version}};
}

// The presence of a member is what announces a capability, so an unset one is left out instead of
// being written as null or false.
json to_value(const ServerCapabilities& v) {
  json out = json::object();
  if (v.tools) out["tools"] = json{{"listChanged", v.tools->list_changed}};
  if (v.resources)
    out["resources"] = json{{"listChanged", v.resources->list_changed}, {"subscribe", v.resources->subscribe}};
  if (v.prompts) out["prompts"] = json{{"listChanged", v.prompts->list_changed}};
  // Logging has no settings to write; the empty object alone announces it.
  if (v.logging) out["logging"] = json::object();
  if (v.experimental) out["experimental"] = *v.experimental;
  return out;
}

// The capabilities member is written even when nothing is set, as an empty object.
json to_value(const InitializeResult& v) {
  json out = json::object();
  out["protocolVersion"] = v.protocol_version;
  out["capabilities"] = to_value(v.capabilities);
  out["serverInfo"] = to_value(v.server_info);
  if (v.instructions) out["instructions"] = *v.instructions;
  return out;
}

json to_value(const ToolDef& v) {
  json out = json::object();
  out["name"] = v.name;
  if (v.description) out["description"] = *v.description;
  out["inputSchema"] = v.input_schema;
  return out;
}

json to_value(const ListToolsResult& v) {
  // Built as an explicit array because a default json value is null; with no tools the member must
  // still be [].
  json tools = json::array();
  for (const auto& t : v.tools) tools.push_back(to_value(t));
  json out = json::object();
  out["tools"] = std::move(tools);
  if (v.next_cursor) out["nextCursor"] = *v.next_cursor;
  return out;
}

// Member names match those resource_reference_from_value looks up, so a written reference can be
// read back. Rename them in both places.
json to_value(const ResourceReference& v) {
  json out = json::object();
  out["uri"] = v.uri;
  if (v.mime_type) out["mimeType"] = *v.mime_type;
  if (v.text) out["text"] = *v.text;
  if (v.blob) out["blob"] = *v.blob;
  return out;
}

// The tag sits beside the variant's own fields, which is the object form that
// tool_content_from_value reads.
json to_value(const ToolContent& v) {
  json out = json::object();
  if (const auto* t = std::get_if<TextContent>(&v)) {
    out["type"] = "text";
    out["text"] = t->text;
  } else if (const auto* i = std::get_if<ImageContent>(&v)) {
    out["type"] = "image";
    out["data"] = i->data;
    out["mimeType"] = i->mime_type;
  } else {
    out["type"] = "resource";
    // std::get throws on a mismatch, so a new ToolContent alternative needs its own branch before
    // this one.
    out["resource"] = to_value(std::get<ResourceContent>(v).resource);
  }
  return out;
}

json to_value(const CallToolResult& v) {
  json content = json::array();
  for (const auto& c : v.content) content.push_back(to_value(c));
  json out = json::object();
  out["content"] = std::move(content);
  if (v.is_error) out["isError"] = *v.is_error;
  return out;
}

// These three return an expected so that callers have an error path, as answer_initialize does;
// the conversion itself yields no error text, so the result holds a value. The argument's type
// picks the to_value overload.
std::expected<json, std::string> serialize_initialize_result(const InitializeResult& v) { return to_value(v); }
std::expected<json, std::string> serialize_list_tools_result(const ListToolsResult& v) { return to_value(v); }
std::expected<json, std::string> serialize_call_tool_result(const CallToolResult& v) { return to_value(v); }

}  // namespace mcp
