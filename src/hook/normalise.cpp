#include "hook/normalise.hpp"

#include <initializer_list>

#include "common/text.hpp"

namespace vorn::hook {

namespace {

// A field is present only when the holder is an object and the member is a
// string (an empty string counts).
const std::string* str_field(const json& holder, const char* key) {
  if (!holder.is_object()) return nullptr;
  auto it = holder.find(key);
  if (it == holder.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

const json& member_or_null(const json& holder, const char* key) {
  static const json kNull;
  if (!holder.is_object()) return kNull;
  auto it = holder.find(key);
  return it == holder.end() ? kNull : *it;
}

bool one_of(std::string_view s, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (s == w) return true;
  return false;
}

using Result = std::expected<HookEvent, std::string>;

// An action whose payload is a required field of `args`.
Result need(const std::string& tool, ActionKind kind, const json& args, const char* key,
            const char* failure) {
  const std::string* v = str_field(args, key);
  if (v == nullptr) return std::unexpected(std::string(failure));
  return HookEvent{HookAction{kind, *v}, tool};
}

Result other(const std::string& tool, std::string payload) {
  return HookEvent{HookAction{ActionKind::Other, std::move(payload)}, tool};
}

Result claude_code(const json& ev) {
  const std::string* name = str_field(ev, "tool_name");
  if (name == nullptr) return std::unexpected(std::string("missing 'tool_name' in the hook event"));
  const json& args = member_or_null(ev, "tool_input");
  const std::string& t = *name;
  if (t == "Read") return need(t, ActionKind::Read, args, "file_path", "Read: missing 'file_path'");
  if (one_of(t, {"Write", "Edit", "MultiEdit", "NotebookEdit"}))
    return need(t, ActionKind::Write, args, "file_path", "write/edit: missing 'file_path'");
  if (t == "Bash") return need(t, ActionKind::Exec, args, "command", "Bash: missing 'command'");
  if (t == "WebFetch") return need(t, ActionKind::Fetch, args, "url", "WebFetch: missing 'url'");
  if (t == "Grep") {
    const std::string* p = str_field(args, "path");
    return HookEvent{HookAction{ActionKind::Read, p ? *p : std::string(".")}, t};
  }
  return other(t, t);
}

Result cursor(const json& ev) {
  const std::string* name = str_field(ev, "hook_event_name");
  if (name == nullptr) return std::unexpected(std::string("Cursor: missing 'hook_event_name'"));
  const std::string& t = *name;
  if (t == "beforeReadFile")
    return need(t, ActionKind::Read, ev, "file_path", "beforeReadFile: missing 'file_path'");
  if (t == "beforeShellExecution")
    return need(t, ActionKind::Exec, ev, "command", "beforeShellExecution: missing 'command'");
  if (t == "beforeMCPExecution") {
    if (const std::string* url = str_field(ev, "url"))
      return HookEvent{HookAction{ActionKind::Fetch, *url}, t};
    const std::string* tn = str_field(ev, "tool_name");
    return other(t, tn ? *tn : std::string("beforeMCPExecution"));
  }
  return other(t, t);
}

Result windsurf(const json& ev) {
  const std::string* name = str_field(ev, "agent_action_name");
  if (name == nullptr) return std::unexpected(std::string("Windsurf: missing 'agent_action_name'"));
  const json& info = member_or_null(ev, "tool_info");
  const std::string& t = *name;
  if (t == "pre_read_code")
    return need(t, ActionKind::Read, info, "file_path", "pre_read_code: missing tool_info.file_path");
  if (t == "pre_write_code")
    return need(t, ActionKind::Write, info, "file_path", "pre_write_code: missing tool_info.file_path");
  if (t == "pre_run_command")
    return need(t, ActionKind::Exec, info, "command_line",
                "pre_run_command: missing tool_info.command_line");
  if (t == "pre_mcp_tool_use") {
    const std::string* mt = str_field(info, "mcp_tool_name");
    return other(t, mt ? *mt : std::string("pre_mcp_tool_use"));
  }
  return other(t, t);
}

// OpenCode, Pi and OpenClaw share the flat shape with a top-level `tool`.
struct FlatTable {
  const char* missing_tool;
  std::initializer_list<std::string_view> reads, writes, execs, fetches;
  const char* exec_failure;
  const char* fetch_failure;
};

Result flat(const json& ev, const FlatTable& tb) {
  const std::string* name = str_field(ev, "tool");
  if (name == nullptr) return std::unexpected(std::string(tb.missing_tool));
  const std::string& t = *name;
  if (one_of(t, tb.reads)) return need(t, ActionKind::Read, ev, "path", "read: missing 'path'");
  if (one_of(t, tb.writes)) return need(t, ActionKind::Write, ev, "path", "write/edit: missing 'path'");
  if (one_of(t, tb.execs)) return need(t, ActionKind::Exec, ev, "command", tb.exec_failure);
  if (one_of(t, tb.fetches)) return need(t, ActionKind::Fetch, ev, "url", tb.fetch_failure);
  return other(t, t);
}

Result hermes(const json& ev) {
  const std::string* name = str_field(ev, "tool_name");
  if (name == nullptr) return std::unexpected(std::string("Hermes: missing 'tool_name'"));
  const json& args = member_or_null(ev, "tool_input");
  if (const std::string* c = str_field(args, "command"))
    return HookEvent{HookAction{ActionKind::Exec, *c}, *name};
  if (const std::string* u = str_field(args, "url"))
    return HookEvent{HookAction{ActionKind::Fetch, *u}, *name};
  return other(*name, *name);
}

}  // namespace

std::string_view harness_name(Harness h) {
  switch (h) {
    case Harness::ClaudeCode: return "claude-code";
    case Harness::Cursor: return "cursor";
    case Harness::Windsurf: return "windsurf";
    case Harness::OpenCode: return "opencode";
    case Harness::Pi: return "pi";
    case Harness::OpenClaw: return "openclaw";
    case Harness::Hermes: return "hermes";
  }
  return "claude-code";
}

std::optional<Harness> parse_harness(std::string_view name) {
  const std::string w = text::ascii_lower(text::trim(name));
  if (one_of(w, {"claude-code", "claude_code", "claudecode", "claude"})) return Harness::ClaudeCode;
  if (w == "cursor") return Harness::Cursor;
  if (w == "windsurf" || w == "cascade") return Harness::Windsurf;
  if (w == "opencode" || w == "open-code") return Harness::OpenCode;
  if (w == "pi") return Harness::Pi;
  if (w == "openclaw") return Harness::OpenClaw;
  if (w == "hermes" || w == "hermes-agent") return Harness::Hermes;
  return std::nullopt;
}

std::string_view action_word(ActionKind k) {
  switch (k) {
    case ActionKind::Read: return "read";
    case ActionKind::Write: return "write";
    case ActionKind::Exec: return "exec";
    case ActionKind::Fetch: return "fetch";
    case ActionKind::Other: return "other";
  }
  return "other";
}

std::optional<ActionKind> action_from_word(std::string_view w) {
  if (w == "read") return ActionKind::Read;
  if (w == "write") return ActionKind::Write;
  if (w == "exec") return ActionKind::Exec;
  if (w == "fetch") return ActionKind::Fetch;
  if (w == "other") return ActionKind::Other;
  return std::nullopt;
}

std::expected<HookEvent, std::string> normalize_hook_event(Harness h, const json& ev) {
  switch (h) {
    case Harness::ClaudeCode: return claude_code(ev);
    case Harness::Cursor: return cursor(ev);
    case Harness::Windsurf: return windsurf(ev);
    case Harness::OpenCode:
      return flat(ev, {"OpenCode: missing 'tool'", {"read"}, {"write", "edit", "patch", "apply_patch"},
                       {"bash"}, {"webfetch"}, "bash: missing 'command'", "webfetch: missing 'url'"});
    case Harness::Pi:
      return flat(ev, {"Pi: missing 'tool'", {"read"}, {"write", "edit"}, {"bash"}, {},
                       "bash: missing 'command'", ""});
    case Harness::OpenClaw:
      return flat(ev, {"OpenClaw: missing 'tool'", {"read"}, {"write", "edit", "apply_patch"},
                       {"exec", "process", "code_execution"}, {"web_fetch"}, "exec: missing 'command'",
                       "web_fetch: missing 'url'"});
    case Harness::Hermes: return hermes(ev);
  }
  return std::unexpected(std::string("unsupported harness"));
}

std::string json_text(const json* value) {
  if (value == nullptr) return {};
  if (value->is_string()) return value->get<std::string>();
  return to_json_text(*value);
}

std::expected<PostToolReport, std::string> report_post_tool(Harness h, const json& ev) {
  auto member = [&](const char* key) -> const json* {
    if (!ev.is_object()) return nullptr;
    auto it = ev.find(key);
    return it == ev.end() ? nullptr : &*it;
  };
  switch (h) {
    case Harness::ClaudeCode: {
      const std::string* t = str_field(ev, "tool_name");
      if (t == nullptr) return std::unexpected(std::string("post: missing 'tool_name'"));
      return PostToolReport{*t, json_text(member("tool_response"))};
    }
    case Harness::OpenCode:
    case Harness::Pi:
    case Harness::OpenClaw: {
      const std::string* t = str_field(ev, "tool");
      if (t == nullptr) return std::unexpected(std::string("post: missing 'tool'"));
      return PostToolReport{*t, json_text(member("result"))};
    }
    default:
      return std::unexpected(
          std::string("post-tool reporting is wired for claude-code, opencode, pi, and openclaw"));
  }
}

}  // namespace vorn::hook
