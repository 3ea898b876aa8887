// Boolean: Boolean.prototype.toString and valueOf (the realm makes the
// Boolean function and its construction makes the wrappers).
#pragma once

#include <string_view>

#include "js/interp.hpp"

namespace js {

inline constexpr std::string_view kBooleanReceiver = "Boolean.prototype method called on a non-Boolean";

void install_boolean_builtins(Interp& interp);

}  // namespace js
