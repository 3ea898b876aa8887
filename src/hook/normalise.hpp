// Hook events: the harnesses whose tool-call events the hook reads, and the
// one normalised shape (tool name plus action) that the guardrail decision
// and the hook daemon work on. Pure functions; no I/O.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  HookAction() = default;
  HookAction(ActionKind k, std::string p, std::vector<std::string> more = {})
      : kind(k), payload(std::move(p)), more_paths(std::move(more)) {}

  ActionKind kind = ActionKind::Other;
  std::string payload;
  // Further files a Write touches (the later files a patch names); each is
  // judged like the payload.
  std::vector<std::string> more_paths;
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

// The files a patch names in its `*** Add File:`, `*** Update File:`,
// `*** Delete File:` and `*** Move to:` lines, in order.
std::vector<std::string> patch_file_paths(std::string_view patch);

// The harness's own name for the tool or event of a raw event, for the
// record of an event that cannot be normalised; none when it has none.
std::optional<std::string> raw_tool_name(Harness h, const json& event);

// A string gives its characters; absent gives ""; anything else its compact
// JSON text.
std::string json_text(const json* value);

}  // namespace vorn::hook
