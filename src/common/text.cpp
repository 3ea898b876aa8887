/*
 * Works on UTF-8 text one code point at a time. decode_at is the shared decoder: it reports 0 for
 * an ill-formed sequence, and its callers choose the response, be it rejecting the text,
 * substituting U+FFFD or ending a trim. quoted reads with next_code_point, looks each ordinary
 * character up in the escape ranges and writes the rest back with append_utf8. Splitting and
 * lower-casing can compare single bytes, because ASCII values never occur inside a multi-byte
 * sequence.
 */
#include "common/text.hpp"

#include <fmt/format.h>

#include "common/quote_table.hpp"

namespace vorn::text {

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Decodes one well-formed sequence at `pos`; returns its length, or 0 when
// the bytes there are not a well-formed sequence.
size_t decode_at(std::string_view s, size_t pos, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) { out = b0; return 1; }
  size_t len;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 could only begin overlong two-byte forms, so they fall through to the rejection.
  if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3; cp = b0 & 0x0F;
    // E0 followed by a byte under A0 would be overlong; ED followed by one over 9F would encode a
    // surrogate.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4; cp = b0 & 0x07;
    // F0 followed by a byte under 90 would be overlong; F4 followed by one over 8F would pass
    // U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (pos + len > s.size()) {
    // Still report how many leading bytes were valid via the caller's loop.
  }
  for (size_t i = 1; i < len; ++i) {
    if (pos + i >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (b < lo || b > hi) return 0;
    // Only the second byte can have a narrowed range; later ones may be any continuation byte.
    lo = 0x80; hi = 0xBF;
    // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  out = cp;
  return len;
}

// Length of the maximal prefix of an ill-formed sequence at `pos` (at least 1).
size_t invalid_run(std::string_view s, size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  // The lead-byte ranges mirror those of decode_at, so a change to one belongs in the other.
  if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; if (b0 == 0xE0) lo = 0xA0; if (b0 == 0xED) hi = 0x9F; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; if (b0 == 0xF0) lo = 0x90; if (b0 == 0xF4) hi = 0x8F; }
  else return 1;
  // For E2 82 41 this stops at 2, leaving 41 to be decoded afresh; for E0 80 it stays at 1, and
  // the 80 gets a replacement of its own.
  size_t i = 1;
  for (; i < len && pos + i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (b < lo || b > hi) break;
    lo = 0x80; hi = 0xBF;
  }
  return i;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    char32_t c;
    const size_t n = decode_at(s, pos, c);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    char32_t c;
    const size_t n = decode_at(s, pos, c);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      pos += invalid_run(s, pos);
    } else {
      out.append(s.substr(pos, n));
      pos += n;
    }
  }
  return out;
}

// Needs pos < s.size(). An ill-formed sequence advances one byte, not a whole invalid run, so E2
// 82 41 yields two U+FFFD before the "A" where decode_utf8_lossy yields one.
char32_t next_code_point(std::string_view s, size_t& pos) {
  char32_t c;
  const size_t n = decode_at(s, pos, c);
  if (n == 0) { pos += 1; return 0xFFFD; }
  pos += n;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string_view trim(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t p = start;
    char32_t c;
    const size_t n = decode_at(s, p, c);
    if (n == 0 || !is_white_space(c)) break;
    start += n;
  }
  size_t end = s.size();
  while (end > start) {
    // Step back to the start of the last code point.
    size_t p = end - 1;
    while (p > start && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
    char32_t c;
    const size_t n = decode_at(s, p, c);
    // The p + n test catches stray continuation bytes: in 41 20 80 the step back lands on the
    // space, whose single byte does not reach end, so nothing is trimmed.
    if (n == 0 || p + n != end || !is_white_space(c)) break;
    end = p;
  }
  return s.substr(start, end - start);
}

namespace {
bool needs_unicode_escape(char32_t c);
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  size_t pos = 0;
  while (pos < s.size()) {
    char32_t c = next_code_point(s, pos);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (needs_unicode_escape(c)) {
          // Doubled braces print literal ones, and {:x} gives lowercase hex without padding.
          out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
        } else {
          append_utf8(out, c);  // invalid bytes come out as U+FFFD
        }
    }
  }
  out += '"';
  return out;
}

namespace {
// Grapheme-extending marks and unprintable characters (the generated table).
bool needs_unicode_escape(char32_t c) {
  // Binary search over [lo, hi), which relies on the ranges being ascending and disjoint.
  size_t lo = 0, hi = kQuoteEscapeRangeCount;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (c < kQuoteEscapeRanges[mid].first) hi = mid;
    else if (c > kQuoteEscapeRanges[mid].last) lo = mid + 1;
    else return true;
  }
  return false;
}
}  // namespace

std::vector<std::string> split_list(std::string_view s) {
  std::vector<std::string> out;
  size_t start = 0;
  // The last item has no comma after it: "a, ,b" gives "a" and "b", and start then becomes 6, past
  // the size of 5, which ends the loop.
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string_view::npos) comma = s.size();
    auto item = trim(s.substr(start, comma - start));
    if (!item.empty()) out.emplace_back(item);
    start = comma + 1;
  }
  return out;
}

// Compares bytes itself rather than calling std::tolower, so the locale has no effect.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

}  // namespace vorn::text
