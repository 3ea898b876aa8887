// The TypeScript modules that `vorn init` installs into OpenCode and Pi so
// that those harnesses call `vorn hook` before (and after) each tool call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hook/guard_mode.hpp"

namespace vorn::hook {

std::string_view opencode_shim();
std::string_view pi_shim();

// The same shims with the mode floor written into the gate's command line
// (`--floor <mode>`); without a floor, or with ride-along, the plain text.
std::string opencode_shim(std::optional<GuardMode> floor);
std::string pi_shim(std::optional<GuardMode> floor);

}  // namespace vorn::hook
