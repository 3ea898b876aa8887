// Running one built-in tool for a call the dispatcher has already allowed
// and counted, behind the taint guard, workspace containment, the egress
// allowlist, the approver and the JavaScript sandbox.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "common/json_text.hpp"
#include "gateway/approver.hpp"
#include "gateway/egress.hpp"
#include "gateway/taint.hpp"

namespace vorn::gateway {

// A tool's answer: one text item, marked as an error or not, and the reason
// code for the audit log (empty unless the tool says otherwise).
struct ToolOutcome {
  std::string text;
  bool is_error = false;
  std::string reason;
};

struct FetchOutcome {
  enum class Kind { NotEnabled, Contained, Fetched };
  Kind kind = Kind::NotEnabled;
  std::string reason;        // Contained
  std::uint16_t status = 0;  // Fetched
  std::string body;          // Fetched
};

// The retrieval back end of `http_fetch`.
class Fetcher {
 public:
  virtual ~Fetcher() = default;
  virtual FetchOutcome fetch(std::string_view url) = 0;
};

// Retrieval is not part of this build: every allowed URL is only reported.
class NotEnabledFetcher final : public Fetcher {
 public:
  FetchOutcome fetch(std::string_view) override { return {}; }
};

// The taint memory behind its lock.
struct TaintGuard {
  std::mutex mutex;
  TaintSet set;
};

// What a tool run needs of the gateway.
struct ToolContext {
  const std::filesystem::path& workspace;  // canonical root
  const EgressPolicy& egress;
  Approver& approver;
  Fetcher& fetcher;
  TaintGuard& taint;
};

ToolOutcome execute_tool(ToolContext& ctx, std::string_view tool, const json& arguments);

// The answer to a run_code call that found no place to run in time.
ToolOutcome run_code_busy(std::size_t slots, std::chrono::milliseconds waited);

}  // namespace vorn::gateway
