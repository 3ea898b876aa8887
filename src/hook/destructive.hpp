// The short list of shell commands that the guard modes refuse outright.
#pragma once

#include <optional>
#include <string_view>

namespace vorn::hook {

// The label of the first destructive pattern the command matches
// (rm-rf-root, mkfs, dd-to-device, fork-bomb, chmod-root, overwrite-disk,
// curl-pipe-shell), or none. Case and runs of white space do not matter.
std::optional<std::string_view> destructive_label(std::string_view command);

}  // namespace vorn::hook
