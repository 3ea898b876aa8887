/*
 * Reads the small part of YAML it needs from a test's front matter, line by line. parse_metadata
 * cuts out the block, splits it into lines and pairs each unindented key with its inline text or
 * the indented lines below it. Four keys are stored; others are stepped over together with their
 * nested lines. The helpers pass views into the source, and unquote makes the owned strings that
 * the result keeps.
 */
#include "metadata.hpp"

#include <algorithm>

namespace test262 {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Removes one matching pair of quotes. The size check keeps a lone quote character from counting
// as both ends.
std::string unquote(std::string_view s) {
  s = trim(s);
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) s = s.substr(1, s.size() - 2);
  return std::string(s);
}

// "[a, b, c]" -> {a, b, c}
std::vector<std::string> inline_list(std::string_view s) {
  std::vector<std::string> out;
  s = trim(s);
  if (s.empty() || s.front() != '[') return out;
  s.remove_prefix(1);
  if (auto close = s.find(']'); close != std::string_view::npos) s = s.substr(0, close);
  while (!s.empty()) {
    size_t comma = s.find(',');
    std::string item = unquote(s.substr(0, comma));
    // Empty items are dropped, so "[a, , b,]" gives {a, b}.
    if (!item.empty()) out.push_back(std::move(item));
    // On the last item comma is npos, and npos + 1 wraps to 0, so without this break the same item
    // would be added forever.
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return out;
}

size_t indent_of(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

}  // namespace

bool Metadata::has_flag(std::string_view f) const { return std::ranges::find(flags, f) != flags.end(); }
bool Metadata::has_feature(std::string_view f) const { return std::ranges::find(features, f) != features.end(); }

Metadata parse_metadata(std::string_view source) {
  Metadata md;
  size_t open = source.find("/*---");
  if (open == std::string_view::npos) return md;
  size_t close = source.find("---*/", open);
  if (close == std::string_view::npos) return md;
  std::string_view block = source.substr(open + 5, close - open - 5);

  std::vector<std::string_view> lines;
  while (!block.empty()) {
    size_t nl = block.find('\n');
    lines.push_back(block.substr(0, nl));
    if (nl == std::string_view::npos) break;
    block.remove_prefix(nl + 1);
  }

  // Top-level keys start at the block's smallest indentation; a key's
  // value is inline ("[a, b]", "text") or the more indented lines below it.
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (trim(line).empty() || indent_of(line) != 0) continue;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, colon));
    std::string_view rest = trim(line.substr(colon + 1));
    std::vector<std::string_view> nested;
    // Blank and indented lines belong to the current key, and i moves past them, so the outer loop
    // resumes at the next unindented line. Text such as "flags: x" inside an indented description
    // is therefore not taken for a key.
    while (i + 1 < lines.size() && (trim(lines[i + 1]).empty() || indent_of(lines[i + 1]) > 0)) {
      if (!trim(lines[i + 1]).empty()) nested.push_back(trim(lines[i + 1]));
      ++i;
    }
    auto list = [&] {
      if (!rest.empty()) return inline_list(rest);
      std::vector<std::string> out;
      // The nested lines are already trimmed, so the dash is found at the front whatever the
      // indentation was.
      for (auto n : nested)
        if (n.starts_with("- ")) out.push_back(unquote(n.substr(2)));
      return out;
    };
    if (key == "includes") {
      md.includes = list();
    } else if (key == "flags") {
      md.flags = list();
    } else if (key == "features") {
      md.features = list();
    } else if (key == "negative") {
      // The key alone makes negative present; phase and type stay empty if their lines are absent.
      Negative neg;
      for (auto n : nested) {
        size_t c = n.find(':');
        if (c == std::string_view::npos) continue;
        std::string_view k = trim(n.substr(0, c));
        if (k == "phase") neg.phase = unquote(n.substr(c + 1));
        if (k == "type") neg.type = unquote(n.substr(c + 1));
      }
      md.negative = std::move(neg);
    }
  }
  return md;
}

}  // namespace test262
