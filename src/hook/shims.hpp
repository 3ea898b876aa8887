// The TypeScript modules that `vorn init` installs into OpenCode and Pi so
// that those harnesses call `vorn hook` before (and after) each tool call.
#pragma once

#include <string_view>

namespace vorn::hook {

std::string_view opencode_shim();
std::string_view pi_shim();

}  // namespace vorn::hook
