// The Proxy constructor and Proxy.revocable. What a proxy does once made
// lives in the object model's trap-aware internal methods.
#pragma once

#include <string_view>

#include "js/interp.hpp"

namespace js {

inline constexpr std::string_view kProxyRequiresNew = "Constructor Proxy requires 'new'";

void install_proxy_builtins(Interp& interp);

}  // namespace js
