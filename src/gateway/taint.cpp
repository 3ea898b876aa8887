/*
 * Collects fingerprints of text in an ordered set and reports the first of them, in byte order,
 * that occurs inside a request. Neither recording nor searching takes a lock, so callers must
 * serialize them.
 */
#include "gateway/taint.hpp"

#include "common/text.hpp"

namespace vorn::gateway {

namespace {

constexpr std::string_view kSeparators = "\"'`#&(),:;<=>?[\\]{|}";

bool is_separator(char32_t c) {
  if (c < 0x80 && kSeparators.find(static_cast<char>(c)) != std::string_view::npos) return true;
  return text::is_white_space(c);
}

}  // namespace

void TaintSet::record(std::string_view text) {
  if (entries_.size() >= kMaxEntries) return;
  const auto trimmed = text::trim(text);
  if (trimmed.size() >= kMinLength) entries_.emplace(trimmed);
  std::size_t pos = 0;
  std::size_t start = 0;
  // A token ends just before its separator: `key="0123456789abcdef"` yields `key` (3 bytes,
  // dropped) and the 16 quoted bytes, which are kept.
  auto token = [&](std::size_t end) {
    if (end - start >= kMinLength) {
      if (entries_.size() >= kMaxEntries) return false;
      entries_.emplace(text.substr(start, end - start));
    }
    return true;
  };
  while (pos < text.size()) {
    const std::size_t here = pos;
    const char32_t c = text::next_code_point(text, pos);
    if (is_separator(c)) {
      if (!token(here)) return;
      start = pos;
    }
  }
  token(text.size());
}

std::optional<std::string_view> TaintSet::find(std::string_view request) const {
  for (const auto& fp : entries_)
    if (request.find(fp) != std::string_view::npos) return std::string_view(fp);
  return std::nullopt;
}

}  // namespace vorn::gateway
