// Symbol: the Symbol function, Symbol.for and Symbol.keyFor, and
// Symbol.prototype.
#pragma once

#include <string_view>

#include "js/interp.hpp"

namespace js {

inline constexpr std::string_view kKeyForNotSymbol = "Symbol.keyFor requires a symbol argument";
inline constexpr std::string_view kSymbolReceiver = "Symbol.prototype method called on a non-symbol";
inline constexpr std::string_view kSymbolNotConstructor = "Symbol is not a constructor";

void install_symbol_builtins(Interp& interp);
void install_symbol_prototype(Interp& interp);

}  // namespace js
