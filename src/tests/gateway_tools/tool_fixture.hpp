// A scratch workspace (and a directory outside it) for the tool tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gateway/tools.hpp"
#include "gateway/workspace.hpp"

namespace vorn::gateway::testing {

namespace fs = std::filesystem;

// Gives each test its own directory tree, policy and taint state. The root and the outside
// directory are siblings under base_, so '../outside' really leads from one to the other.
class ToolFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorn-tools-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // Resolving links in the temporary path first lets tests compare paths under root_ with
    // resolved ones.
    base_ = *canonicalize_workspace(tmpl);
    root_ = base_ / "ws";
    outside_ = base_ / "outside";
    fs::create_directories(root_);
    fs::create_directories(outside_);
    egress_ = build_host_set({"api.example.com"});
    approver_ = std::make_unique<NoApprover>();
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing.
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  void put(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }

  // The context is rebuilt for each call, but taint_ lives on in the fixture, so an earlier read
  // can block a later call.
  ToolOutcome call(std::string_view tool, const json& args) {
    ToolContext ctx{root_, egress_, *approver_, fetcher_, taint_};
    return execute_tool(ctx, tool, args);
  }

  fs::path base_, root_, outside_;
  EgressPolicy egress_;
  std::unique_ptr<Approver> approver_;
  NotEnabledFetcher fetcher_;
  TaintGuard taint_;
};

}  // namespace vorn::gateway::testing
