// The taint guard's memory: fingerprints (whole texts and tokens of at
// least 16 bytes) of data read during the owner's life, at most 4096.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vorn::gateway {

class TaintSet {
 public:
  static constexpr std::size_t kMaxEntries = 4096;
  static constexpr std::size_t kMinLength = 16;

  // Adds the trimmed text and each long token of it, up to the cap.
  void record(std::string_view text);

  // A fingerprint that occurs in `request` as a contiguous run of bytes.
  std::optional<std::string_view> find(std::string_view request) const;

  std::size_t size() const { return entries_.size(); }
  bool contains(std::string_view fp) const { return entries_.contains(std::string(fp)); }

 private:
  std::set<std::string> entries_;
};

}  // namespace vorn::gateway
