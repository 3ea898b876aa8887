// The Error family: the nine error constructors, Error.isError,
// Error.prototype.toString and the `stack` accessor.
#pragma once

#include <span>
#include <string_view>

#include "js/completion.hpp"
#include "js/interp.hpp"

namespace js {

inline constexpr std::string_view kErrorToStringNonObject = "Error.prototype.toString called on a non-object";
inline constexpr std::string_view kStackGetterNonObject = "Error.prototype 'stack' getter called on a non-object";
inline constexpr std::string_view kStackSetterNonObject = "Error.prototype 'stack' setter called on a non-object";
inline constexpr std::string_view kStackSetterNotString = "Error.prototype 'stack' setter requires a String value";
inline constexpr std::string_view kStackSetterOnPrototype =
    "Error.prototype 'stack' setter may not be called on %Error.prototype%";
inline constexpr std::string_view kStackCannotCreate = "Cannot create property 'stack'";

// Gives the realm's error constructors their natives and installs
// Error.isError and the Error.prototype members.
void install_error_builtins(Interp& interp);
void install_error_prototype(Interp& interp);

// new AggregateError(errors, message, options) and
// new SuppressedError(error, suppressed, message), with the prototype taken
// from `new_target`; a plain call constructs with the constructor itself.
Completion construct_aggregate_error(Interp& interp, std::span<const JsValue> args, FunctionId new_target);
Completion construct_suppressed_error(Interp& interp, std::span<const JsValue> args, FunctionId new_target);

}  // namespace js
