// The argument check of `vorn mission`: `--json` first, then optionally
// `--example <name>`. Usage errors end the process with status 2.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorn::cli {

struct MissionRequest {
  std::optional<std::string> example;  // absent: the default mission
};

// `args` are the words after `mission`.
MissionRequest check_mission_args(const std::vector<std::string>& args);

}  // namespace vorn::cli
