// Text helpers shared by every part of the program: Unicode white space,
// lossy UTF-8 decoding, the quoted form of texts used in messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::text {

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// Strips leading and trailing Unicode white space (input must be UTF-8;
// invalid sequences are never white space).
std::string_view trim(std::string_view s);

// True when `s` is well-formed UTF-8 (no surrogates, no overlongs).
bool is_valid_utf8(std::string_view s);

// Decodes `s`, replacing each maximal invalid subsequence with U+FFFD
// (the WHATWG / Unicode "best practice" substitution).
std::string decode_utf8_lossy(std::string_view s);

// Decodes one code point at `pos` of a valid UTF-8 text and advances `pos`.
char32_t next_code_point(std::string_view s, size_t& pos);

// Appends the UTF-8 encoding of `c`.
void append_utf8(std::string& out, char32_t c);

// The quoted form of a text in messages: "…" with \" \\ \t \r \n \0 escaped,
// other control characters, unprintable characters and grapheme-extending
// marks as \u{hex}.
std::string quoted(std::string_view s);

// Splits at commas, trims white space, drops blank entries.
std::vector<std::string> split_list(std::string_view s);

// ASCII lower-casing (non-ASCII bytes unchanged).
std::string ascii_lower(std::string_view s);

}  // namespace vorn::text
