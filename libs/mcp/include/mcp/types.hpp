// The MCP records carried in "params" and "result" of the exchanges this
// library serves: initialize, tools/list and tools/call. Readers take a JSON
// value and give the record or a failure text (which reaches the peer inside
// an InvalidParams error); writers give the JSON value, members sorted and
// unset optional members left out (never written as null).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace mcp {

using json = nlohmann::json;

struct ImplementationInfo {
  std::string name;
  std::string version;
  friend bool operator==(const ImplementationInfo&, const ImplementationInfo&) = default;
};

// Capability flags go on the wire as "listChanged", the protocol's spelling.
struct RootsCapability {
  bool list_changed = false;
  friend bool operator==(const RootsCapability&, const RootsCapability&) = default;
};

struct SamplingCapability {
  friend bool operator==(const SamplingCapability&, const SamplingCapability&) = default;
};

struct ClientCapabilities {
  std::optional<RootsCapability> roots;
  std::optional<SamplingCapability> sampling;
  std::optional<json> experimental;  // a JSON object when set
  friend bool operator==(const ClientCapabilities&, const ClientCapabilities&) = default;
};

struct InitializeParams {
  std::string protocol_version;     // "protocolVersion"
  ClientCapabilities capabilities;  // "capabilities"
  ImplementationInfo client_info;   // "clientInfo"
  friend bool operator==(const InitializeParams&, const InitializeParams&) = default;
};

struct ToolsCapability {
  bool list_changed = false;
  friend bool operator==(const ToolsCapability&, const ToolsCapability&) = default;
};

struct ResourcesCapability {
  bool list_changed = false;
  bool subscribe = false;
  friend bool operator==(const ResourcesCapability&, const ResourcesCapability&) = default;
};

struct PromptsCapability {
  bool list_changed = false;
  friend bool operator==(const PromptsCapability&, const PromptsCapability&) = default;
};

struct ServerCapabilities {
  std::optional<ToolsCapability> tools;
  std::optional<ResourcesCapability> resources;
  std::optional<PromptsCapability> prompts;
  bool logging = false;              // written as an empty object when true
  std::optional<json> experimental;  // a JSON object when set
  friend bool operator==(const ServerCapabilities&, const ServerCapabilities&) = default;
};

struct InitializeResult {
  std::string protocol_version;             // "protocolVersion"
  ServerCapabilities capabilities;          // "capabilities"
  ImplementationInfo server_info;           // "serverInfo"
  std::optional<std::string> instructions;  // "instructions", only when set
  friend bool operator==(const InitializeResult&, const InitializeResult&) = default;
};

struct CallToolParams {
  std::string name;
  json arguments = json::object();  // default {}; an explicit null stays null
  friend bool operator==(const CallToolParams&, const CallToolParams&) = default;
};

struct ResourceReference {
  std::string uri;
  std::optional<std::string> mime_type;  // "mimeType"
  std::optional<std::string> text;
  std::optional<std::string> blob;
  friend bool operator==(const ResourceReference&, const ResourceReference&) = default;
};

// One content item of a tool result; on the wire an object whose "type"
// names the variant ("text", "image", "resource").
struct TextContent {
  std::string text;
  friend bool operator==(const TextContent&, const TextContent&) = default;
};
struct ImageContent {
  std::string data;
  std::string mime_type;  // "mimeType"
  friend bool operator==(const ImageContent&, const ImageContent&) = default;
};
struct ResourceContent {
  ResourceReference resource;
  friend bool operator==(const ResourceContent&, const ResourceContent&) = default;
};
using ToolContent = std::variant<TextContent, ImageContent, ResourceContent>;

struct CallToolResult {
  std::vector<ToolContent> content;
  std::optional<bool> is_error;  // "isError", only when set

  // One text item, "isError" left out.
  static CallToolResult text(std::string text);
  // One text item, "isError" true.
  static CallToolResult error(std::string text);
  static CallToolResult error_from_str(std::string_view text);

  friend bool operator==(const CallToolResult&, const CallToolResult&) = default;
};

// One tool as listed by tools/list.
struct ToolDef {
  std::string name;
  std::optional<std::string> description;
  json input_schema;  // "inputSchema": the tool's JSON Schema object
  friend bool operator==(const ToolDef&, const ToolDef&) = default;
};

struct ListToolsResult {
  std::vector<ToolDef> tools;
  std::optional<std::string> next_cursor;  // "nextCursor", only when set
  friend bool operator==(const ListToolsResult&, const ListToolsResult&) = default;
};

// ---- readers: the record, or the failure text ----
std::expected<InitializeParams, std::string> initialize_params_from_value(json value);
std::expected<CallToolParams, std::string> call_tool_params_from_value(json value);
std::expected<CallToolResult, std::string> call_tool_result_from_value(json value);

std::expected<ClientCapabilities, std::string> client_capabilities_from_value(const json& value);
std::expected<RootsCapability, std::string> roots_capability_from_value(const json& value);
std::expected<SamplingCapability, std::string> sampling_capability_from_value(const json& value);
std::expected<ImplementationInfo, std::string> implementation_info_from_value(const json& value);
std::expected<ToolContent, std::string> tool_content_from_value(const json& value);
std::expected<ResourceReference, std::string> resource_reference_from_value(const json& value);

// ---- writers ----
json to_value(const ImplementationInfo& v);
json to_value(const ServerCapabilities& v);
json to_value(const InitializeResult& v);
json to_value(const ToolDef& v);
json to_value(const ListToolsResult& v);
json to_value(const ToolContent& v);
json to_value(const ResourceReference& v);
json to_value(const CallToolResult& v);

// The top-level writers. They fail only if the JSON writer refuses the
// value, which these records never make it do; callers report a failure as
// an InternalError all the same.
std::expected<json, std::string> serialize_initialize_result(const InitializeResult& v);
std::expected<json, std::string> serialize_list_tools_result(const ListToolsResult& v);
std::expected<json, std::string> serialize_call_tool_result(const CallToolResult& v);

}  // namespace mcp
