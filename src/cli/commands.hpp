// The entry operations of the subcommands. Each reads its own options from
// the process arguments (`args` holds the words after the subcommand word).
#pragma once

#include <string>
#include <vector>

#include "common/error.hpp"

namespace vorn::cli {

using Args = std::vector<std::string>;

// The usage text printed by `vorn help`.
const char* usage_text();

}  // namespace vorn::cli
