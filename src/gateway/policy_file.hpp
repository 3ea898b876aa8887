// The operator policy file: role names mapped to capability sets, which
// replace the built-in profiles for authenticated callers.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "gateway/capabilities.hpp"

namespace vorn::gateway {

struct PolicyFile {
  // Role name (ordered by byte value) to the capabilities it grants. A loaded
  // policy holds at least one role.
  std::map<std::string, CapSet> roles;
};

// Reads and validates the file; the error is the message text.
std::expected<PolicyFile, std::string> load_policy_file(const std::string& path);

// Parses policy text already read (the validation steps after reading).
std::expected<PolicyFile, std::string> parse_policy_text(std::string_view text);

// The union of the sets of every role the caller holds.
CapSet policy_caps_for_caller(const PolicyFile& policy, const Caller& caller);

}  // namespace vorn::gateway
