/*
 * Checks how a caller's identity turns into a set of capabilities and how that set is held against
 * what a tool needs. Names are parsed into capabilities and profiles, a caller's roles and claims
 * pick a profile or policy roles, and an optional ceiling narrows the result. check_capabilities
 * then compares a granted set with the tool's entry in a CapabilityTable, and deny_reason turns
 * the outcome into text. Capability names must match exactly, whereas profile names are trimmed
 * and case-folded.
 */
#include <gtest/gtest.h>

#include "gateway/capabilities.hpp"
#include "gateway/policy_file.hpp"

namespace vorn::gateway {
namespace {

using C = Capability;

TEST(Capabilities, ParseAcceptsExactlyTheSevenNames) {
  // The round trip through capability_name catches a capability whose printed name does not parse
  // back to itself.
  for (auto c : kAllCapabilities) EXPECT_EQ(parse_capability(capability_name(c)), c);
  for (const char* bad : {"fs.read ", "FS.READ", "fs", "", " fs.read", "Fs.read"})
    EXPECT_FALSE(parse_capability(bad)) << bad;
}

TEST(Capabilities, ProfileByNameTrimsAndFoldsCase) {
  // Trimming covers Unicode spaces such as U+00A0 and U+2003 as well as ASCII ones, but an inner
  // space stays, so "op s" matches nothing.
  struct Case {
    const char* text;
    const char* want;  // nullptr: none
  } cases[] = {{"ops", "ops"},       {"  OPS \t", "ops"}, {"Builder", "builder"}, {"reviewer", "reviewer"},
               {"", nullptr},        {"admin", nullptr},  {"op s", nullptr},      {"\u00a0ops\u2003", "ops"}};
  for (const auto& c : cases) {
    const Profile* p = profile_by_name(c.text);
    if (!c.want) {
      EXPECT_EQ(p, nullptr) << c.text;
    } else {
      ASSERT_NE(p, nullptr) << c.text;
      EXPECT_EQ(p->name, c.want);
    }
  }
}

TEST(Capabilities, BuiltinProfiles) {
  const auto& t = builtin_profiles();
  // Stops the test on a wrong size, since the lines below index the table directly.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(cap_set_text(t[0].caps()), "fs.read, sandbox.run");
  EXPECT_EQ(cap_set_text(t[1].caps()), "fs.read, fs.write, sandbox.run");
  EXPECT_EQ(cap_set_text(t[2].caps()), "fs.read, fs.write, proc.exec, net.outbound, sandbox.run");
  // Levels rise with the position in the table, from the narrowest profile to the widest.
  EXPECT_EQ(t[0].level, 0);
  EXPECT_EQ(t[1].level, 1);
  EXPECT_EQ(t[2].level, 2);
}

TEST(Capabilities, CheckAndReasons) {
  // A tool that was not registered is refused even for the widest built-in profile.
  CapabilityTable empty;
  auto r = check_capabilities(empty, "read_file", builtin_profiles()[2].caps());
  EXPECT_EQ(r.kind, CapabilityCheck::Kind::ToolNotAllowlisted);
  EXPECT_EQ(deny_reason(r), "tool_not_allowlisted");

  CapabilityTable t;
  // Registering a tool with no needs differs from not registering it: the entry exists, so an
  // empty grant is enough.
  register_tool_caps(t, "free", {});
  EXPECT_TRUE(check_capabilities(t, "free", CapSet{}).allowed());

  // The reviewer profile lacks both needs. The one reported is fs.write, although net.outbound was
  // registered first, so the reason does not depend on registration order.
  register_tool_caps(t, "both", {C::NetOutbound, C::FsWrite, C::FsWrite});
  r = check_capabilities(t, "both", reviewer_profile().caps());
  EXPECT_EQ(r.kind, CapabilityCheck::Kind::Missing);
  EXPECT_EQ(r.missing, C::FsWrite);
  EXPECT_EQ(deny_reason(r), "missing_capability:fs.write");

  register_tool_caps(t, "read_file", {C::FsRead});
  // A second registration replaces the first instead of adding to it, so holding fs.read no longer
  // helps.
  register_tool_caps(t, "read_file", {C::FsWrite});
  EXPECT_EQ(t.tools.at("read_file"), CapSet{C::FsWrite});
  EXPECT_EQ(deny_reason(check_capabilities(t, "read_file", CapSet{C::FsRead})), "missing_capability:fs.write");
}

// Builds a caller with an identity; a default Caller{} stands for the anonymous one.
Caller authed(std::vector<std::string> roles, std::map<std::string, std::string> claims = {}) {
  return Caller{"alice", std::move(roles), std::move(claims)};
}

TEST(Capabilities, ProfileForCaller) {
  // Roles come from the role list and from the "roles" and "groups" claims, with or without the
  // "vorn:" prefix, and the highest profile wins. Claims are split at commas without trimming:
  // "builder,ops" gives ops, but "builder, ops" yields " ops", which matches nothing, so builder
  // remains. Callers with no matching role fall back to reviewer.
  struct Case {
    Caller caller;
    const char* want;
  } cases[] = {
      {authed({"vorn:ops"}), "ops"},
      {authed({"ops"}), "ops"},
      {authed({"builder"}), "builder"},
      {authed({}, {{"roles", "builder,ops"}}), "ops"},
      {authed({}, {{"roles", "builder, ops"}}), "builder"},
      {authed({}, {{"groups", "ops "}}), "reviewer"},
      {authed({"Ops"}), "reviewer"},
      {authed({}, {{"groups", ",vorn:builder"}}), "builder"},
      {authed({}, {{"teams", "ops"}}), "reviewer"},
      {authed({"vorn:"}), "reviewer"},
  };
  for (const auto& c : cases) EXPECT_EQ(profile_for_caller(c.caller).name, c.want);
}

TEST(Capabilities, GrantedForCaller) {
  CapabilityTable t;
  // The table's default grant is what anonymous callers start from, so their rows below show the
  // ops set unless a ceiling cuts it.
  t.default_granted = builtin_profiles()[2].caps();  // VORN_PROFILE=ops
  const Profile* builder = profile_by_name("builder");
  const Profile* reviewer = profile_by_name("reviewer");
  PolicyFile policy;
  policy.roles["readers"] = CapSet{C::FsRead};
  policy.roles["net"] = CapSet{C::NetOutbound, C::SecretsRead};

  // With a policy, an identified caller gets the union of the policy roles held, and built-in
  // profiles no longer count, so "ops" gives nothing. A ceiling only takes away: readers and net
  // together give fs.read, net.outbound and secrets.read, of which the reviewer ceiling leaves
  // fs.read.
  struct Case {
    const char* name;
    Caller caller;
    const PolicyFile* policy;
    const Profile* ceiling;
    const char* want;
  } cases[] = {
      {"anonymous, no ceiling", Caller{}, nullptr, nullptr, "fs.read, fs.write, proc.exec, net.outbound, sandbox.run"},
      {"anonymous, capped at reviewer", Caller{}, nullptr, reviewer, "fs.read, sandbox.run"},
      {"anonymous ignores the policy", Caller{}, &policy, nullptr,
       "fs.read, fs.write, proc.exec, net.outbound, sandbox.run"},
      {"ops role, builder ceiling", authed({"ops"}), nullptr, builder, "fs.read, fs.write, sandbox.run"},
      {"no role keeps reviewer under builder ceiling", authed({}), nullptr, builder, "fs.read, sandbox.run"},
      {"equal level keeps the profile", authed({"builder"}), nullptr, builder, "fs.read, fs.write, sandbox.run"},
      {"policy, no role held", authed({}), &policy, nullptr, ""},
      {"policy, prefixed role", authed({"vorn:readers"}), &policy, nullptr, "fs.read"},
      {"policy, union of two roles", authed({"readers"}, {{"groups", "net"}}), &policy, nullptr,
       "fs.read, net.outbound, secrets.read"},
      {"policy capped by ceiling", authed({"readers", "net"}), &policy, reviewer, "fs.read"},
      {"policy ignores builtin roles", authed({"ops"}), &policy, nullptr, ""},
      {"policy role case differs", authed({"Readers"}), &policy, nullptr, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cap_set_text(granted_for_caller(t, c.caller, c.policy, c.ceiling)), c.want) << c.name;
}

}  // namespace
}  // namespace vorn::gateway
