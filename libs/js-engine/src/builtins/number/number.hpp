// The numbers family: Number with its statics and prototype methods, Math,
// the global number functions (parseInt, parseFloat, isNaN, isFinite) and
// BigInt with its statics and prototype methods.
#pragma once

#include <string>
#include <string_view>

#include "builtins/native.hpp"
#include "builtins/number/number_messages.hpp"
#include "js/interp.hpp"

namespace js {

// Gives the realm's Number and BigInt constructors their natives and
// installs Number, Number.prototype, Math, the global number functions,
// BigInt and BigInt.prototype.
void install_number_builtins(Interp& interp);

// The parts, one per file.
void install_number(Interp& interp);          // number.cpp, number_prototype.cpp
void install_number_prototype(Interp& interp);
void install_math(Interp& interp);            // math.cpp
void install_global_number_functions(Interp& interp);  // global_number_functions.cpp
void install_bigint(Interp& interp);          // bigint.cpp, bigint_prototype.cpp
void install_bigint_prototype(Interp& interp);

// The natives that Number shares with the global object.
Completion parse_int_native(Interp& interp, const JsValue& this_value, Args args);
Completion parse_float_native(Interp& interp, const JsValue& this_value, Args args);

// Number-to-text forms of Number.prototype, exactly rounded from the
// float's binary value (ties away from zero, as ECMAScript's "the larger n").
std::string number_to_fixed(double x, int digits);        // |x| < 1e21
std::string number_to_exponential(double x, int digits);  // digits after the point; -1: shortest
std::string number_to_precision(double x, int precision);
std::string number_to_radix_string(double x, int radix);

}  // namespace js
