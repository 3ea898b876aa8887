// The gateway's five built-in tools: their names, descriptions for the
// agent, the capability each requires and the JSON Schema of the arguments.
#pragma once

#include <string>
#include <vector>

#include "common/json_text.hpp"
#include "gateway/capabilities.hpp"

namespace vorn::gateway {

struct ToolDef {
  std::string name;
  std::string description;
  std::vector<Capability> capabilities;
  json input_schema;
};

// A fresh list: read_file, write_file, http_fetch, run_code, run_command.
std::vector<ToolDef> tool_catalogue();

// The wire form of one entry: name, description, inputSchema (no capabilities).
json tool_def_to_json(const ToolDef& def);

// The `tools/list` result for a catalogue: {"tools": [...]} without a cursor.
json list_tools_json(const std::vector<ToolDef>& catalogue);

}  // namespace vorn::gateway
