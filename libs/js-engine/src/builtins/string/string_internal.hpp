// What the String family's files share among themselves.
#pragma once

#include <cstddef>
#include <string_view>

#include "builtins/native.hpp"
#include "builtins/string/string.hpp"
#include "js/engine.hpp"
#include "js/string.hpp"

namespace js::string_impl {

// A text fixed at compile time, for natives that differ only by their texts.
template <size_t N>
struct FixedText {
  char text[N];
  constexpr FixedText(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  constexpr std::string_view view() const { return std::string_view(text, N - 1); }
};

// The receiver step of String.prototype's methods: undefined and null are
// refused with the method's name, anything else goes through ToString.
Result<JsString> this_to_string(Interp& interp, const JsValue& this_value, std::string_view method);
// Charges the position index of non-ASCII text before its first positional read.
inline Result<void> ready_positions(Interp& interp, const JsString& s) {
  return charge_steps(interp, s.positions_pending() / kStringBytesPerStep);
}
// The code-point position of a byte offset (steps proportional to the prefix).
uint64_t position_of_byte(std::string_view text, size_t byte);

void install_string_prototype(Interp& interp);
void install_string_iterator(Interp& interp);
Completion string_iterator(Interp& interp, const JsValue& this_value, Args args);

}  // namespace js::string_impl
