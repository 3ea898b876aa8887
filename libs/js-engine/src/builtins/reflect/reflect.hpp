// Reflect: the object internal methods as functions.
#pragma once

#include <string_view>

#include "js/interp.hpp"

namespace js {

inline constexpr std::string_view kReflectNonObject = "Reflect.{} called on non-object";
inline constexpr std::string_view kReflectApplyTarget = "Reflect.apply target is not a function";
inline constexpr std::string_view kReflectConstructTarget = "Reflect.construct target is not a constructor";
inline constexpr std::string_view kReflectConstructNewTarget = "Reflect.construct newTarget is not a constructor";
inline constexpr std::string_view kReflectProtoKind = "Reflect.setPrototypeOf proto must be an object or null";

// Installs the thirteen Reflect functions on the realm's Reflect object.
void install_reflect_builtins(Interp& interp);

}  // namespace js
