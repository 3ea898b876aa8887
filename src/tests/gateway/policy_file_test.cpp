/*
 * Covers reading a JSON policy that maps role names to capability lists, from a string or from
 * disk, and looking up what a caller gets from it. Parsing returns either a PolicyFile or a
 * message naming the first problem found. policy_caps_for_caller then joins the sets of the roles
 * the caller holds.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "gateway/policy_file.hpp"

namespace vorn::gateway {
namespace {

TEST(PolicyFile, ErrorTexts) {
  // Roles are checked in name order, not file order: with a bad "zeta" written before a bad
  // "alpha", the error is about alpha. Capability names are neither trimmed nor case-folded.
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {R"({"roles":{}})", "policy file defines no roles"},
      {R"([1,2])", "policy file must have a top-level \"roles\" object"},
      {R"({"roles":[]})", "policy file must have a top-level \"roles\" object"},
      {R"({"other":{}})", "policy file must have a top-level \"roles\" object"},
      {R"({"roles":{"a":"fs.read"}})", "role \"a\" must map to an array of capability strings"},
      {R"({"roles":{"a":[1]}})", "role \"a\": capability entries must be strings"},
      {R"({"roles":{"a":["FS.READ"]}})", "role \"a\": unknown capability \"FS.READ\""},
      {R"({"roles":{"a":[" fs.read"]}})", "role \"a\": unknown capability \" fs.read\""},
      {R"({"roles":{"zeta":[1],"alpha":"x"}})", "role \"alpha\" must map to an array of capability strings"},
      {R"({"roles":{"b":["fs.read","nope"],"a":["fs.read"]}})", "role \"b\": unknown capability \"nope\""},
  };
  for (const auto& c : cases) {
    auto r = parse_policy_text(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.want) << c.text;
  }
  auto bad = parse_policy_text("{roles");
  ASSERT_FALSE(bad);
  // Only the prefix is fixed, since the rest of the wording comes from the JSON library. The
  // library's own "[json.exception" tag must not reach the reader.
  EXPECT_TRUE(bad.error().starts_with("invalid policy JSON: ")) << bad.error();
  EXPECT_EQ(bad.error().find("[json.exception"), std::string::npos);
}

TEST(PolicyFile, LoadsRolesAndUnion) {
  // Unknown top-level keys such as "note" are ignored, and the repeated fs.read counts once.
  auto p = parse_policy_text(R"({"note":1,"roles":{"empty":[],"dev":["fs.read","fs.write","fs.read"],"net":["net.outbound"]}})");
  ASSERT_TRUE(p) << p.error();
  ASSERT_EQ(p->roles.size(), 3u);
  EXPECT_EQ(p->roles.begin()->first, "dev");
  EXPECT_EQ(cap_set_text(p->roles.at("dev")), "fs.read, fs.write");
  EXPECT_TRUE(p->roles.at("empty").empty());
  // Holding a role with an empty list is valid and grants nothing.
  EXPECT_TRUE(policy_caps_for_caller(*p, Caller{"x", {"empty"}, {}}).empty());
  // One role comes from the role list and the other from the "roles" claim; the result is the
  // union of both.
  EXPECT_EQ(cap_set_text(policy_caps_for_caller(*p, Caller{"x", {"dev"}, {{"roles", "net"}}})),
            "fs.read, fs.write, net.outbound");
  EXPECT_TRUE(policy_caps_for_caller(*p, Caller{"x", {"DEV"}, {}}).empty());
}

TEST(PolicyFile, MissingFileNamesThePath) {
  auto r = load_policy_file("/nonexistent/vorn-policy.json");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "cannot read policy file /nonexistent/vorn-policy.json: No such file or directory (os error 2)");
}

TEST(PolicyFile, LoadsFromDisk) {
  // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/vorn-policy-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/p.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(path) << R"({"roles":{"r":["sandbox.run"]}})";
  auto r = load_policy_file(path);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(cap_set_text(r->roles.at("r")), "sandbox.run");
  // rmdir removes only empty directories, so the file has to go first.
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace vorn::gateway
