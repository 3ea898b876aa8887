// Hook events: the harnesses whose tool-call events the hook reads, and the
// one normalised shape (tool name plus action) that the guardrail decision
// and the hook daemon work on. Pure functions; no I/O.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_text.hpp"

namespace vorn::hook {

enum class Harness { ClaudeCode = 0, Cursor, Windsurf, OpenCode, Pi, OpenClaw, Hermes };

// The canonical name ("claude-code", "cursor", …).
std::string_view harness_name(Harness h);

// Trimmed, ASCII-lower-cased, then matched against the names and aliases.
std::optional<Harness> parse_harness(std::string_view name);

enum class ActionKind { Read = 0, Write = 1, Exec = 2, Fetch = 3, Other = 4 };

// What a tool call does. The payload is a path (Read, Write), a command line
// (Exec), a URL (Fetch) or a name for the call (Other), verbatim.
struct HookAction {
  ActionKind kind = ActionKind::Other;
  std::string payload;
  bool operator==(const HookAction&) const = default;
};

// The protocol word of an action kind: read, write, exec, fetch, other.
std::string_view action_word(ActionKind k);
std::optional<ActionKind> action_from_word(std::string_view w);

struct HookEvent {
  HookAction action;
  std::string tool;  // the harness's own name for the tool or event
  bool operator==(const HookEvent&) const = default;
};

struct PostToolReport {
  std::string tool;
  std::string result;
};

// Normalises one event of the harness; the error is a fixed failure text.
std::expected<HookEvent, std::string> normalize_hook_event(Harness h, const json& event);

// The tool name and result text of a post-tool event.
std::expected<PostToolReport, std::string> report_post_tool(Harness h, const json& event);

// A string gives its characters; absent gives ""; anything else its compact
// JSON text.
std::string json_text(const json* value);

}  // namespace vorn::hook
