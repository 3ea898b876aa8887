/*
 * Works out what a caller may do and whether that covers a tool. granted_for_caller turns
 * identity, policy file and ceiling into a CapSet, check_capabilities compares it with the set
 * registered for the tool, and deny_reason puts a refusal into words. Tools must be registered
 * through the table first, since an unknown name is refused.
 */
#include "gateway/capabilities.hpp"

#include <bit>

#include <fmt/format.h>

#include "common/text.hpp"
#include "gateway/policy_file.hpp"

namespace vorn::gateway {

namespace {

// Indexed by the enum's numeric value in both directions, so the order must match Capability:
// entry 1 is "fs.write" and FsWrite is 1.
constexpr std::array<std::string_view, 7> kNames = {"fs.read",      "fs.write",    "proc.exec",   "net.outbound",
                                                     "secrets.read", "sandbox.run", "workflow.act"};

constexpr std::string_view kVornPrefix = "vorn:";

bool names_role(std::string_view entry, std::string_view role) {
  if (entry == role) return true;
  // With the length already checked, "vorn:ops" (5 + 3 bytes) matches "ops", but "vorn:ops2" does
  // not.
  return entry.size() == kVornPrefix.size() + role.size() && entry.starts_with(kVornPrefix) &&
         entry.substr(kVornPrefix.size()) == role;
}

}  // namespace

std::string_view capability_name(Capability c) { return kNames[static_cast<std::size_t>(c)]; }

std::optional<Capability> parse_capability(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == text) return static_cast<Capability>(i);
  return std::nullopt;
}

std::size_t CapSet::size() const { return static_cast<std::size_t>(std::popcount(bits_)); }

std::vector<Capability> CapSet::list() const {
  std::vector<Capability> out;
  // Walking the fixed array makes the order independent of insertion, which keeps the first
  // missing capability predictable.
  for (auto c : kAllCapabilities)
    if (contains(c)) out.push_back(c);
  return out;
}

std::string cap_set_text(CapSet s) {
  std::string out;
  for (auto c : s.list()) {
    if (!out.empty()) out += ", ";
    out += capability_name(c);
  }
  return out;
}

CapSet Profile::caps() const {
  CapSet s;
  for (auto c : capabilities) s.insert(c);
  return s;
}

const std::vector<Profile>& builtin_profiles() {
  // Row order matters: other functions pick rows by index, and the levels 0, 1, 2 rank them for
  // the ceiling. The table is static, so pointers and references into it stay valid.
  static const std::vector<Profile> table = {
      {"reviewer", "read-only + sandboxed compute; no writes, no network, no shell",
       {Capability::FsRead, Capability::SandboxRun}, 0},
      {"builder", "read/write + sandboxed compute; no network, no shell",
       {Capability::FsRead, Capability::FsWrite, Capability::SandboxRun}, 1},
      {"ops", "full toolset; network egress-allowlisted, shell behind human approval",
       {Capability::FsRead, Capability::FsWrite, Capability::SandboxRun, Capability::NetOutbound,
        Capability::ProcExec},
       2},
  };
  return table;
}

const Profile& reviewer_profile() { return builtin_profiles()[0]; }

const Profile* profile_by_name(std::string_view text) {
  const std::string name = text::ascii_lower(text::trim(text));
  for (const auto& p : builtin_profiles())
    if (p.name == name) return &p;
  return nullptr;
}

bool caller_has_role(const Caller& caller, std::string_view role) {
  for (const auto& r : caller.roles)
    if (names_role(r, role)) return true;
  for (const char* claim : {"groups", "roles"}) {
    auto it = caller.claims.find(claim);
    if (it == caller.claims.end()) continue;
    std::string_view rest = it->second;
    // Pieces are compared as they stand: no trimming, empty pieces included.
    while (true) {
      // Without a comma, substr takes the whole remainder, so the last piece is tested before the
      // loop ends. In "ops, builder" the second piece is " builder", which does not match.
      const auto comma = rest.find(',');
      if (names_role(rest.substr(0, comma), role)) return true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return false;
}

const Profile& profile_for_caller(const Caller& caller) {
  const auto& table = builtin_profiles();
  // The strongest role is tried first, so a caller with both ops and builder gets ops.
  if (caller_has_role(caller, "ops")) return table[2];
  if (caller_has_role(caller, "builder")) return table[1];
  return table[0];
}

void register_tool_caps(CapabilityTable& table, std::string_view tool, const std::vector<Capability>& caps) {
  CapSet s;
  for (auto c : caps) s.insert(c);
  table.tools.insert_or_assign(std::string(tool), s);
}

CapabilityCheck check_capabilities(const CapabilityTable& table, std::string_view tool, CapSet granted) {
  auto it = table.tools.find(tool);
  // An unregistered tool differs from one registered with an empty set: the first is refused, the
  // second is allowed to everyone.
  if (it == table.tools.end()) return {CapabilityCheck::Kind::ToolNotAllowlisted};
  // Stops at the first gap: a tool needing FsWrite and NetOutbound, checked against FsRead alone,
  // reports FsWrite.
  for (auto c : it->second.list())
    if (!granted.contains(c)) return {CapabilityCheck::Kind::Missing, c};
  return {CapabilityCheck::Kind::Allowed};
}

std::string deny_reason(const CapabilityCheck& check) {
  switch (check.kind) {
    case CapabilityCheck::Kind::Allowed:
      return {};
    case CapabilityCheck::Kind::ToolNotAllowlisted:
      return "tool_not_allowlisted";
    case CapabilityCheck::Kind::Missing:
      return fmt::format("missing_capability:{}", capability_name(check.missing));
  }
  return {};
}

CapSet granted_for_caller(const CapabilityTable& table, const Caller& caller, const PolicyFile* policy,
                          const Profile* ceiling) {
  if (caller.principal.empty()) {
    // The deployment ceiling bounds the anonymous default too: a deployment
    // capped at reviewer never grants more to anyone.
    return ceiling ? table.default_granted.intersected(ceiling->caps()) : table.default_granted;
  }
  if (policy) {
    // A policy file replaces the built-in profiles for named callers. The ceiling is applied by
    // intersection, because policy sets have no level: FsRead and NetOutbound under builder leave
    // FsRead.
    CapSet s = policy_caps_for_caller(*policy, caller);
    return ceiling ? s.intersected(ceiling->caps()) : s;
  }
  const Profile* chosen = &profile_for_caller(caller);
  // Profiles are compared by level: ops (2) under a builder ceiling (1) becomes builder, while
  // reviewer (0) is never raised.
  if (ceiling && ceiling->level < chosen->level) chosen = ceiling;
  return chosen->caps();
}

}  // namespace vorn::gateway
