/*
 * Builds and releases the reference-counted buffer behind a JsString and finds code points in its
 * UTF-8 text. Construction counts the code points and notes whether all bytes are ASCII; the
 * indexed readers then go straight to the byte for ASCII text and otherwise scan from the start
 * through utf8_offset_of. Indices count code points, not bytes, and an empty string has no buffer.
 */
#include "js/string.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

namespace js {

namespace {
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

JsString::JsString(std::string_view utf8) {
  if (utf8.empty()) return;
  // The byte count is stored in 32 bits, so a longer text is refused like a failed allocation.
  if (utf8.size() > UINT32_MAX) throw std::bad_alloc();
  void* mem = std::malloc(offsetof(Rep, data) + utf8.size() + 1);
  if (!mem) throw std::bad_alloc();
  rep_ = static_cast<Rep*>(mem);
  rep_->refs = 1;
  rep_->bytes = static_cast<uint32_t>(utf8.size());
  std::memcpy(rep_->data, utf8.data(), utf8.size());
  rep_->data[utf8.size()] = '\0';
  uint64_t count = 0;
  bool ascii = true;
  for (unsigned char c : utf8) {
    if (c >= 0x80) ascii = false;
    // Every byte that is no continuation starts a code point: an "a" followed by a two-byte
    // character is three bytes and counts two.
    if (!is_continuation(c)) ++count;
  }
  rep_->code_points = count;
  rep_->ascii = ascii;
}

void JsString::release() noexcept {
  if (rep_ && --rep_->refs == 0) std::free(rep_);
  rep_ = nullptr;
}

size_t utf8_offset_of(std::string_view text, uint64_t index) noexcept {
  uint64_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
    if (seen == index) return i;
    ++seen;
  }
  return text.size();
}

std::optional<uint32_t> JsString::code_point_at(uint64_t index) const noexcept {
  if (index >= length()) return std::nullopt;
  std::string_view t = view();
  if (is_ascii()) return static_cast<unsigned char>(t[index]);
  size_t at = utf8_offset_of(t, index);
  // Bytes past the end read as 0, so a sequence cut off at the end of the text is decoded without
  // reading beyond it.
  auto b = [&](size_t k) -> uint32_t { return at + k < t.size() ? static_cast<unsigned char>(t[at + k]) & 0x3F : 0; };
  unsigned char c = static_cast<unsigned char>(t[at]);
  if (c < 0x80) return c;
  if (c < 0xE0) return ((c & 0x1F) << 6) | b(1);
  if (c < 0xF0) return ((c & 0x0F) << 12) | (b(1) << 6) | b(2);
  return ((c & 0x07) << 18) | (b(1) << 12) | (b(2) << 6) | b(3);
}

JsString JsString::code_point_string(uint64_t index) const {
  if (index >= length()) return JsString();
  std::string_view t = view();
  if (is_ascii()) return JsString(t.substr(index, 1));
  size_t at = utf8_offset_of(t, index);
  size_t end = at + 1;
  while (end < t.size() && is_continuation(static_cast<unsigned char>(t[end]))) ++end;
  return JsString(t.substr(at, end - at));
}

}  // namespace js
