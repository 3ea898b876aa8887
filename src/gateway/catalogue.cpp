/*
 * Defines the built-in tools and renders them as JSON for listing; the required capabilities stay
 * in ToolDef and are left out of that JSON.
 */
#include "gateway/catalogue.hpp"

namespace vorn::gateway {

namespace {

// Each name becomes both a string property and a required one, so this helper cannot express
// optional or non-string arguments. For "path" it gives properties {"path": {"type": "string"}}
// and required ["path"].
json schema(std::initializer_list<const char*> names) {
  json props = json::object();
  json required = json::array();
  for (const char* n : names) {
    props[n] = json{{"type", "string"}};
    required.push_back(n);
  }
  return json{{"type", "object"}, {"properties", props}, {"required", required}};
}

}  // namespace

std::vector<ToolDef> tool_catalogue() {
  return {
      {"read_file", "Read a file within the workspace.", {Capability::FsRead}, schema({"path"})},
      {"write_file", "Write a file within the workspace.", {Capability::FsWrite}, schema({"path", "content"})},
      {"http_fetch", "Fetch a URL (subject to the egress allowlist).", {Capability::NetOutbound}, schema({"url"})},
      {"run_code", "Execute a code snippet in the memory-safe sandbox.", {Capability::SandboxRun},
       schema({"language", "source"})},
      {"run_command", "Run a shell command (gated; requires explicit approval).", {Capability::ProcExec},
       schema({"command"})},
  };
}

json tool_def_to_json(const ToolDef& def) {
  return json{{"name", def.name}, {"description", def.description}, {"inputSchema", def.input_schema}};
}

json list_tools_json(const std::vector<ToolDef>& catalogue) {
  // Starting from an array makes an empty catalogue list as [] rather than null.
  json tools = json::array();
  for (const auto& d : catalogue) tools.push_back(tool_def_to_json(d));
  return json{{"tools", tools}};
}

}  // namespace vorn::gateway
