// Static analysis of a parsed chart: constructs that loop, wait too long,
// nest too deeply or multiply their own events. Pure; never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "statecharts/document.hpp"

namespace statecharts {

struct AnalysisLimits {
  uint64_t max_send_delay_ms = 86'400'000;
  uint64_t max_invoke_depth = 4;
};

enum class Severity : uint8_t { Warning = 1, Error = 2 };
enum class FindingKind : uint8_t {
  SendDelayTooLong = 1, InvokeTooDeep = 2, EmptyCompositeState = 3, OnEntryRaiseLoop = 4, ForeachRaise = 5,
};

struct Finding {
  std::string message;
  std::optional<StateId> state;
  Severity severity = Severity::Error;
  FindingKind kind = FindingKind::EmptyCompositeState;
};

struct AnalysisReport {
  std::vector<Finding> findings;
  bool ok = true;
};

AnalysisReport analyze_chart(const Document& doc, const AnalysisLimits& limits);

// Nesting depth of inline child documents below a document's invokes.
uint64_t inline_invoke_depth(const Document& doc);

}  // namespace statecharts
