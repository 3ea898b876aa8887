// The expectations file: every conformance test that does not pass, each
// with its reason. A line is a path relative to the suite's root, two or
// more spaces, and the reason; a path ending in "/" covers every test under
// that directory. "#" starts a comment line.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace test262 {

struct Expectation {
  std::string path;    // "test/language/x.js" or "test/built-ins/Map/"
  std::string reason;
  size_t line = 0;     // in the file, from 1
  bool is_directory() const { return !path.empty() && path.back() == '/'; }
};

class Expectations {
 public:
  static std::expected<Expectations, std::string> read(const std::string& file);
  static std::expected<Expectations, std::string> parse(std::string_view text);

  // The entry that covers a test: its own line, else the deepest
  // directory line above it; -1 when none does.
  int covering(std::string_view test_path) const;
  const std::vector<Expectation>& entries() const { return entries_; }

 private:
  std::vector<Expectation> entries_;
  std::unordered_map<std::string, int> index_;  // path -> entry
};

}  // namespace test262
