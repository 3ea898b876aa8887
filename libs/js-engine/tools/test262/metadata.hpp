// The front matter of a conformance test: the YAML block between "/*---"
// and "---*/" that names its harness files, flags, features and expected
// error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test262 {

struct Negative {
  std::string phase;  // parse, resolution or runtime
  std::string type;   // the expected error constructor's name
};

struct Metadata {
  std::vector<std::string> includes;
  std::vector<std::string> flags;
  std::vector<std::string> features;
  std::optional<Negative> negative;

  bool has_flag(std::string_view f) const;
  bool has_feature(std::string_view f) const;
};

// Reads the front matter of a test's source; a test without one has empty
// metadata.
Metadata parse_metadata(std::string_view source);

}  // namespace test262
