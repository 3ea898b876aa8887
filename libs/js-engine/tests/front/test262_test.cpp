// Runs the npm package test262-parser-tests (pinned) through the parser:
// pass/ files parse, fail/ and early/ files are refused, and each
// pass-explicit/ twin gives the same canonical tree as its pass/ file.
// Every known difference is listed with its reason in
// test262-expectations.txt; any other outcome, or a listed difference that
// no longer occurs, fails the run. Module files (*.module.js) are skipped:
// the engine runs scripts only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "js/parser.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPackage = "test262-parser-tests@0.0.5";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Installs the package into the test cache and returns its directory.
std::string package_dir() {
  std::string cmd = std::string(VORN_SOURCE_DIR) + "/scripts/npm-peer " + kPackage + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  if (pclose(p) != 0) {
    ADD_FAILURE() << "npm-peer failed: " << out;
    return {};
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  auto nl = out.rfind('\n');
  if (nl != std::string::npos) out = out.substr(nl + 1);
  return out + "/node_modules/test262-parser-tests";
}

std::vector<std::string> scripts_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.size() > 3 && n.ends_with(".js") && !n.ends_with(".module.js")) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// "dir/file outcome" -> reason
std::map<std::string, std::string> read_expectations() {
  std::map<std::string, std::string> m;
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/libs/js-engine/tests/front/test262-expectations.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto hash = line.find(" # ");
    std::string key = line.substr(0, hash);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    m[key] = hash == std::string::npos ? "" : line.substr(hash + 3);
  }
  return m;
}

TEST(Test262Parser, OutcomesMatchExpectations) {
  std::string root = package_dir();
  ASSERT_FALSE(root.empty());
  ASSERT_TRUE(fs::is_directory(root + "/pass")) << root;
  std::set<std::string> actual;
  size_t ran = 0;
  for (const auto& name : scripts_in(root + "/pass")) {
    ++ran;
    auto a = js::parse_program(read_file(root + "/pass/" + name));
    if (!a) {
      actual.insert("pass/" + name + " refused");
      continue;
    }
    auto b = js::parse_program(read_file(root + "/pass-explicit/" + name));
    if (!b || js::dump_program_canonical(*a) != js::dump_program_canonical(*b))
      actual.insert("pass-explicit/" + name + " differs");
  }
  for (const char* dir : {"fail", "early"}) {
    for (const auto& name : scripts_in(root + "/" + dir)) {
      ++ran;
      if (js::parse_program(read_file(root + "/" + dir + "/" + name))) actual.insert(std::string(dir) + "/" + name + " accepted");
    }
  }
  EXPECT_GT(ran, 3000u);
  auto expected = read_expectations();
  std::string unexpected, stale;
  for (const auto& a : actual)
    if (!expected.count(a)) unexpected += a + "\n";
  for (const auto& [k, reason] : expected) {
    if (!actual.count(k)) stale += k + "\n";
    else EXPECT_FALSE(reason.empty()) << k << " has no reason";
  }
  EXPECT_TRUE(unexpected.empty()) << "outcomes not in the expectations file:\n" << unexpected;
  EXPECT_TRUE(stale.empty()) << "listed differences that no longer occur (remove them):\n" << stale;
}

}  // namespace
