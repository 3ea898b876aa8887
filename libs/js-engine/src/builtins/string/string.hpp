// The String natives: the String constructor and its statics,
// String.prototype, %StringIteratorPrototype%, and the text helpers that
// JSON and the URI functions share with them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "js/completion.hpp"
#include "js/engine.hpp"
#include "js/interp.hpp"

namespace js {

// Gives the realm's String constructor its native and installs its statics,
// String.prototype's methods and the string iterator's `next`.
void install_string_builtins(Interp& interp);
// The natives of String.prototype[Symbol.iterator] and of
// %StringIteratorPrototype%.next: the language's walk over a string reads
// its code points directly only while these are the functions in those
// places.
NativeFn string_iterator_native();
NativeFn string_iterator_next_native();
// Gives the realm's four URI functions their natives.
void install_uri_functions(Interp& interp);

// The texts of the String family.
namespace string_msg {
inline constexpr std::string_view kInvalidLength = "Invalid string length";
inline constexpr std::string_view kInvalidCount = "Invalid count value";
inline constexpr std::string_view kNullReceiver = "String.prototype.{} called on null or undefined";
inline constexpr std::string_view kNotString = "String.prototype.{} called on a non-string value";
inline constexpr std::string_view kIteratorNullReceiver = "String.prototype[Symbol.iterator] called on null or undefined";
inline constexpr std::string_view kInvalidCodePoint = "Invalid code point {}";
inline constexpr std::string_view kRegExpArgument = "String.prototype.{} argument must not be a RegExp";
inline constexpr std::string_view kNonGlobal = "String.prototype.{} called with a non-global RegExp";
inline constexpr std::string_view kProtocolNotCallable = "RegExp protocol property is not callable";
inline constexpr std::string_view kIteratorIncompatible = "String Iterator.prototype.next called on incompatible receiver";
}  // namespace string_msg

// A message with its one "{}" filled.
std::string fill_message(std::string_view text, std::string_view filler);

// Text being built by a native: every append stays within the engine's
// string length, and the finished text charges two steps per
// kStringBytesPerStep bytes (it is written, then copied into its string).
class TextBuilder {
 public:
  // False once the text would pass the limit.
  [[nodiscard]] bool append(std::string_view piece) {
    if (piece.size() > kMaxStringBytes - out_.size()) return false;
    out_ += piece;
    return true;
  }
  [[nodiscard]] bool push(char c) { return append(std::string_view(&c, 1)); }
  // `piece` `times` times over, copied by doubling what is already written.
  [[nodiscard]] bool append_repeated(std::string_view piece, uint64_t times);
  [[nodiscard]] bool append_code_point(uint32_t cp);
  size_t size() const { return out_.size(); }
  std::string& text() { return out_; }
  // The finished string, counted in the run's ledger, after its steps.
  Completion finish(Interp& interp);

 private:
  std::string out_;
};

// The RangeError of a builder past the limit.
inline std::unexpected<EngineError> invalid_string_length() { return range_error(string_msg::kInvalidLength); }

// The code point starting at byte i of UTF-8 text; i moves past it. An
// ASCII byte, most of most texts, is taken inline.
uint32_t decode_multibyte_code_point(std::string_view text, size_t& i);
inline uint32_t decode_code_point(std::string_view text, size_t& i) {
  if (auto c = static_cast<uint8_t>(text[i]); c < 0x80) {
    ++i;
    return c;
  }
  return decode_multibyte_code_point(text, i);
}
// Appends the UTF-8 form of a code point (a surrogate becomes U+FFFD).
void encode_code_point(uint32_t cp, std::string& out);

}  // namespace js
