// Capabilities, the built-in capability profiles and the capability table:
// which capabilities a tool requires, which a caller holds, and the check
// between the two. Deny-by-default: an unregistered tool is refused.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::gateway {

struct PolicyFile;

// The seven capabilities, in their fixed order. Sets iterate in this order
// and the check reports the first missing one in it.
enum class Capability : std::uint8_t {
  FsRead = 0,
  FsWrite = 1,
  ProcExec = 2,
  NetOutbound = 3,
  SecretsRead = 4,
  SandboxRun = 5,
  WorkflowAct = 6,
};

inline constexpr std::array<Capability, 7> kAllCapabilities = {
    Capability::FsRead,      Capability::FsWrite,    Capability::ProcExec,   Capability::NetOutbound,
    Capability::SecretsRead, Capability::SandboxRun, Capability::WorkflowAct};

// The text form: "fs.read", "fs.write", ...
std::string_view capability_name(Capability c);

// Exact, byte-for-byte match of one of the seven names.
std::optional<Capability> parse_capability(std::string_view text);

// An ordered set of capabilities (no duplicates, iterated in capability order).
class CapSet {
 public:
  CapSet() = default;
  CapSet(std::initializer_list<Capability> caps) {
    for (auto c : caps) insert(c);
  }
  void insert(Capability c) { bits_ |= bit(c); }
  bool contains(Capability c) const { return (bits_ & bit(c)) != 0; }
  bool empty() const { return bits_ == 0; }
  std::size_t size() const;
  CapSet united(CapSet o) const { return from_bits(bits_ | o.bits_); }
  CapSet intersected(CapSet o) const { return from_bits(bits_ & o.bits_); }
  // Members in capability order.
  std::vector<Capability> list() const;
  friend bool operator==(CapSet, CapSet) = default;

 private:
  static std::uint8_t bit(Capability c) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(c)); }
  static CapSet from_bits(std::uint8_t b) {
    CapSet s;
    s.bits_ = b;
    return s;
  }
  std::uint8_t bits_ = 0;
};

// The names of a set's members, in order, joined with ", " (for messages and tests).
std::string cap_set_text(CapSet s);

// A built-in capability profile.
struct Profile {
  std::string_view name;
  std::string_view description;
  std::vector<Capability> capabilities;
  std::uint8_t level;

  CapSet caps() const;
};

// The built-in table, in listing order: reviewer, builder, ops.
const std::vector<Profile>& builtin_profiles();
const Profile& reviewer_profile();

// Trimmed (Unicode white space), ASCII-lower-cased, then "reviewer",
// "builder" or "ops" exactly. The reference points into the constant table.
const Profile* profile_by_name(std::string_view text);

// What the gate knows of a caller: the principal (empty for an anonymous
// caller), its roles and its identity claims (only "groups" and "roles"
// are consulted).
struct Caller {
  std::string principal;
  std::vector<std::string> roles;
  std::map<std::string, std::string> claims;
};

// True when the caller's roles, or the comma-separated "groups" or "roles"
// claim, name the role itself or "vorn:" followed by it (exact comparison).
bool caller_has_role(const Caller& caller, std::string_view role);

// ops when the caller holds "ops", else builder when it holds "builder",
// else reviewer.
const Profile& profile_for_caller(const Caller& caller);

// Tool name to its required capabilities, plus the set granted to
// anonymous callers.
struct CapabilityTable {
  std::map<std::string, CapSet, std::less<>> tools;
  CapSet default_granted;
};

// Registers (or replaces) a tool's required set; duplicates collapse.
void register_tool_caps(CapabilityTable& table, std::string_view tool, const std::vector<Capability>& caps);

struct CapabilityCheck {
  enum class Kind { Allowed, ToolNotAllowlisted, Missing };
  Kind kind = Kind::Allowed;
  Capability missing = Capability::FsRead;  // meaningful for Missing only

  bool allowed() const { return kind == Kind::Allowed; }
};

CapabilityCheck check_capabilities(const CapabilityTable& table, std::string_view tool, CapSet granted);

// "tool_not_allowlisted" or "missing_capability:<name>"; empty for Allowed.
std::string deny_reason(const CapabilityCheck& check);

// The caller's granted set: anonymous callers get `default_granted`;
// authenticated callers get the union of their policy-file roles capped by
// the ceiling, or (without a policy file) their profile lowered to the
// ceiling. The ceiling is a profile of the built-in table.
CapSet granted_for_caller(const CapabilityTable& table, const Caller& caller, const PolicyFile* policy,
                          const Profile* ceiling);

}  // namespace vorn::gateway
