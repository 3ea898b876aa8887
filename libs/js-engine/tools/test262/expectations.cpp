/*
 * Turns the expectations text into entries plus a map from path to entry position, then finds the
 * entry that covers a given test. read loads the file and hands its text to parse, which stops at
 * the first line it rejects, so a caller gets the whole list or one error. covering looks up that
 * same map.
 */
#include "expectations.hpp"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace test262 {

std::expected<Expectations, std::string> Expectations::read(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("cannot read the expectations file {}", file));
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = parse(text.str());
  if (!parsed) return std::unexpected(fmt::format("{}: {}", file, parsed.error()));
  return parsed;
}

std::expected<Expectations, std::string> Expectations::parse(std::string_view text) {
  Expectations out;
  size_t line_no = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '#') continue;
    line.remove_prefix(start);
    // Single spaces belong to the path: "test/a b.js  why" splits at 11. npos is the largest
    // size_t, so the comparison below also picks a tab when no double space exists.
    size_t gap = line.find("  ");
    size_t tab = line.find('\t');
    if (tab < gap) gap = tab;
    if (gap == std::string_view::npos)
      return std::unexpected(fmt::format("line {}: a path, two spaces and a reason expected", line_no));
    std::string path(line.substr(0, gap));
    std::string_view reason = line.substr(gap);
    reason.remove_prefix(reason.find_first_not_of(" \t"));
    if (reason.empty()) return std::unexpected(fmt::format("line {}: {} has no reason", line_no, path));
    if (!path.starts_with("test/")) return std::unexpected(fmt::format("line {}: {} is not under test/", line_no, path));
    if (out.index_.contains(path)) return std::unexpected(fmt::format("line {}: {} is listed twice", line_no, path));
    // The size before the push is the new entry's position; the map copies path before the next
    // line moves it.
    out.index_.emplace(path, static_cast<int>(out.entries_.size()));
    out.entries_.push_back(Expectation{std::move(path), std::string(reason), line_no});
  }
  return out;
}

int Expectations::covering(std::string_view test_path) const {
  std::string key(test_path);
  if (auto it = index_.find(key); it != index_.end()) return it->second;
  // The deepest directory line first.
  while (true) {
    // Without this, rfind would return the same trailing slash forever. "test/a/b.js" tries
    // "test/a/", then "test/", then gives -1.
    if (!key.empty() && key.back() == '/') key.pop_back();
    size_t slash = key.rfind('/');
    if (slash == std::string::npos) return -1;
    key.resize(slash + 1);
    if (auto it = index_.find(key); it != index_.end()) return it->second;
  }
}

}  // namespace test262
