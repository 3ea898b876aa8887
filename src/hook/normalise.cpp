/*
 * Translates the hook events of several agent harnesses into one HookEvent: an action kind, its
 * payload and the tool's name. normalize_hook_event picks the function for the harness, which
 * finds the tool name, maps known names to a kind and takes the payload from the arguments. A
 * known tool without its required argument gives an error text, while an unknown tool still yields
 * an event of kind Other. Patch tools go through patch_file_paths, so one Write can cover several
 * files. raw_tool_name and report_post_tool read events on their own, without the action mapping.
 */
#include "hook/normalise.hpp"

#include <initializer_list>

#include "common/text.hpp"

namespace vorn::hook {

namespace {

// A field is present only when the holder is an object and the member is a
// string (an empty string counts).
const std::string* str_field(const json& holder, const char* key) {
  // The returned pointer refers into `holder`, so it is good only while that JSON lives unchanged.
  // A member of another type gives the same null as a missing one.
  if (!holder.is_object()) return nullptr;
  auto it = holder.find(key);
  if (it == holder.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

// Returns a reference, so the fallback has to be a static null and not a temporary. Lookups in
// that null find nothing, which is how a missing argument object ends as an ordinary missing-field
// error.
const json& member_or_null(const json& holder, const char* key) {
  static const json kNull;
  if (!holder.is_object()) return kNull;
  auto it = holder.find(key);
  return it == holder.end() ? kNull : *it;
}

// Compares exactly and with case; an empty list matches nothing, which is how a table says that a
// harness has no such tool.
bool one_of(std::string_view s, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (s == w) return true;
  return false;
}

using Result = std::expected<HookEvent, std::string>;

std::string fmt_no_file(const std::string& tool) { return tool + ": the patch names no file"; }

// An action whose payload is a required field of `args`.
Result need(const std::string& tool, ActionKind kind, const json& args, const char* key,
            const char* failure) {
  // `failure` is the whole error text. An empty string passes as a value, so only an absent or
  // non-string field is refused.
  const std::string* v = str_field(args, key);
  if (v == nullptr) return std::unexpected(std::string(failure));
  return HookEvent{HookAction{kind, *v}, tool};
}

// Cannot fail, so a tool without a mapping is still reported, mostly with its own name as payload.
Result other(const std::string& tool, std::string payload) {
  return HookEvent{HookAction{ActionKind::Other, std::move(payload)}, tool};
}

// Grep and Glob search beneath `path`, or beneath the session's working
// directory when the call names none.
Result search_root(const std::string& tool, const json& ev, const json& args) {
  // `path` is looked up in the arguments but `cwd` in the event itself. With neither, the root is
  // `.`, so a search never fails for want of a path.
  const std::string* p = str_field(args, "path");
  if (p == nullptr) p = str_field(ev, "cwd");
  return HookEvent{HookAction{ActionKind::Read, p ? *p : std::string(".")}, tool};
}

// The name is at the top level and the arguments are in `tool_input`. Names not listed, such as
// WebSearch or an `mcp__` tool, become Other.
Result claude_code(const json& ev) {
  const std::string* name = str_field(ev, "tool_name");
  if (name == nullptr) return std::unexpected(std::string("missing 'tool_name' in the hook event"));
  const json& args = member_or_null(ev, "tool_input");
  const std::string& t = *name;
  if (t == "Read") return need(t, ActionKind::Read, args, "file_path", "Read: missing 'file_path'");
  if (t == "NotebookRead")
    return need(t, ActionKind::Read, args, "notebook_path", "NotebookRead: missing 'notebook_path'");
  // The three tools share one failure text, so the message does not tell which of them was called.
  if (one_of(t, {"Write", "Edit", "MultiEdit"}))
    return need(t, ActionKind::Write, args, "file_path", "write/edit: missing 'file_path'");
  if (t == "NotebookEdit")
    return need(t, ActionKind::Write, args, "notebook_path", "NotebookEdit: missing 'notebook_path'");
  if (t == "Bash") return need(t, ActionKind::Exec, args, "command", "Bash: missing 'command'");
  if (t == "WebFetch") return need(t, ActionKind::Fetch, args, "url", "WebFetch: missing 'url'");
  if (t == "Grep" || t == "Glob") return search_root(t, ev, args);
  return other(t, t);
}

// The event name takes the place of a tool name, and the arguments lie beside it at the top level,
// so `ev` itself is searched for them.
Result cursor(const json& ev) {
  const std::string* name = str_field(ev, "hook_event_name");
  if (name == nullptr) return std::unexpected(std::string("Cursor: missing 'hook_event_name'"));
  const std::string& t = *name;
  if (t == "beforeReadFile")
    return need(t, ActionKind::Read, ev, "file_path", "beforeReadFile: missing 'file_path'");
  if (t == "beforeShellExecution")
    return need(t, ActionKind::Exec, ev, "command", "beforeShellExecution: missing 'command'");
  // With a `url` the call counts as a Fetch of that address. Otherwise it is Other with the MCP
  // tool's name as payload, while the event's tool stays `beforeMCPExecution`.
  if (t == "beforeMCPExecution") {
    if (const std::string* url = str_field(ev, "url"))
      return HookEvent{HookAction{ActionKind::Fetch, *url}, t};
    const std::string* tn = str_field(ev, "tool_name");
    return other(t, tn ? *tn : std::string("beforeMCPExecution"));
  }
  return other(t, t);
}

// Same pattern as for Cursor, but the arguments are nested in `tool_info`; when that is missing,
// the known actions report their missing field.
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
    // The MCP tool's name becomes the payload, and the event's tool stays `pre_mcp_tool_use`.
    const std::string* mt = str_field(info, "mcp_tool_name");
    return other(t, mt ? *mt : std::string("pre_mcp_tool_use"));
  }
  return other(t, t);
}

// The patch text of a patch tool's arguments, under the names the harnesses
// and the OpenCode shim use for it.
const std::string* patch_text(const json& args) {
  // The order is the precedence: the first of these keys that holds a string wins, even if the
  // string is empty.
  for (const char* key : {"patch_text", "patchText", "input", "patch"})
    if (const std::string* p = str_field(args, key)) return p;
  return nullptr;
}

// A write of `path` and of every file the patch text names; refused when
// neither names a file.
Result patch_write(const std::string& tool, const std::string* path, const std::string* patch, const char* failure) {
  // The explicit path goes first, then the patch's files in their order of appearance. Repeated
  // names are kept.
  std::vector<std::string> paths;
  if (path != nullptr) paths.push_back(*path);
  if (patch != nullptr)
    for (auto& p : patch_file_paths(*patch)) paths.push_back(std::move(p));
  // An empty list means that no `path` was given. The text then tells a patch without file headers
  // from a call that had neither argument.
  if (paths.empty())
    return std::unexpected(std::string(patch != nullptr && path == nullptr ? fmt_no_file(tool) : failure));
  // The first file is the payload and the others travel beside it: path `a.txt` with a patch
  // updating `b.txt` gives payload `a.txt` and one further path, `b.txt`.
  std::string first = std::move(paths.front());
  paths.erase(paths.begin());
  return HookEvent{HookAction{ActionKind::Write, std::move(first), std::move(paths)}, tool};
}

// OpenCode, Pi and OpenClaw share the flat shape with a top-level `tool`.
struct FlatTable {
  // The lists only refer to arrays made for the braces at the call, so a table is valid during the
  // call to flat and must not be stored.
  const char* missing_tool;
  std::initializer_list<std::string_view> reads, writes, execs, fetches, patches;
  const char* exec_failure;
  const char* fetch_failure;
};

// `name` names the tool and `args` holds its arguments.
Result flat(const std::string* name, const json& args, const FlatTable& tb) {
  // Takes a pointer so that callers can pass a lookup result straight in and the missing-name
  // check is made once, here.
  if (name == nullptr) return std::unexpected(std::string(tb.missing_tool));
  const std::string& t = *name;
  if (one_of(t, tb.reads)) return need(t, ActionKind::Read, args, "path", "read: missing 'path'");
  // Patch tools may name their files inside the patch text, so `path` is optional for them, unlike
  // for the write tools below.
  if (one_of(t, tb.patches))
    return patch_write(t, str_field(args, "path"), patch_text(args), "write/edit: missing 'path'");
  if (one_of(t, tb.writes)) return need(t, ActionKind::Write, args, "path", "write/edit: missing 'path'");
  if (one_of(t, tb.execs)) return need(t, ActionKind::Exec, args, "command", tb.exec_failure);
  if (one_of(t, tb.fetches)) return need(t, ActionKind::Fetch, args, "url", tb.fetch_failure);
  return other(t, t);
}

// OpenClaw names the tool `tool` or `toolName` and passes its arguments at
// the top level or in `params`.
Result openclaw(const json& ev) {
  // `tool` wins when both names are present.
  const std::string* name = str_field(ev, "tool");
  if (name == nullptr) name = str_field(ev, "toolName");
  const json& params = member_or_null(ev, "params");
  // The choice is all or nothing: once `params` is an object, arguments at the top level are no
  // longer looked at.
  const json& args = params.is_object() ? params : ev;
  return flat(name, args,
              {"OpenClaw: missing 'tool'", {"read"}, {"write", "edit"}, {"exec", "process", "code_execution"},
               {"web_fetch"}, {"apply_patch"}, "exec: missing 'command'", "web_fetch: missing 'url'"});
}

// Hermes: the file tools by name, then the action from the arguments alone.
Result hermes(const json& ev) {
  // Five names are settled first. For other tools `command` is tried before `url`, so a call
  // carrying both counts as Exec.
  const std::string* name = str_field(ev, "tool_name");
  if (name == nullptr) return std::unexpected(std::string("Hermes: missing 'tool_name'"));
  const json& args = member_or_null(ev, "tool_input");
  const std::string& t = *name;
  if (t == "read_file") return need(t, ActionKind::Read, args, "path", "read_file: missing 'path'");
  // The fallback is `.`; unlike search_root, this does not look at the event's `cwd`.
  if (t == "search_files") {
    const std::string* p = str_field(args, "path");
    return HookEvent{HookAction{ActionKind::Read, p ? *p : std::string(".")}, t};
  }
  if (t == "write_file") return need(t, ActionKind::Write, args, "path", "write_file: missing 'path'");
  // Reads the patch only from `patch`, not from the other keys patch_text accepts.
  if (t == "patch") return patch_write(t, str_field(args, "path"), str_field(args, "patch"), "patch: missing 'path'");
  if (const std::string* c = str_field(args, "command")) return HookEvent{HookAction{ActionKind::Exec, *c}, t};
  if (const std::string* u = str_field(args, "url")) return HookEvent{HookAction{ActionKind::Fetch, *u}, t};
  return other(t, t);
}

}  // namespace

// parse_harness reads each of these names back to the same value, so a change here needs the
// matching change there.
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

// Trims and lowers the word first, so ` Claude_Code ` is accepted as ClaudeCode. Unknown words
// give none and leave the choice to the caller.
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

// The inverse of action_from_word; a new kind needs a line in both, or its word will not read
// back.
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

// Accepts just the words action_word produces, in lower case and without trimming.
std::optional<ActionKind> action_from_word(std::string_view w) {
  if (w == "read") return ActionKind::Read;
  if (w == "write") return ActionKind::Write;
  if (w == "exec") return ActionKind::Exec;
  if (w == "fetch") return ActionKind::Fetch;
  if (w == "other") return ActionKind::Other;
  return std::nullopt;
}

// The cases have no default, so a compiler can warn about a new harness; the last return is for
// values outside the enum.
std::expected<HookEvent, std::string> normalize_hook_event(Harness h, const json& ev) {
  switch (h) {
    case Harness::ClaudeCode: return claude_code(ev);
    case Harness::Cursor: return cursor(ev);
    case Harness::Windsurf: return windsurf(ev);
    // Name and arguments are both at the top level, so `ev` is passed as the argument holder too.
    case Harness::OpenCode:
      return flat(str_field(ev, "tool"), ev,
                  {"OpenCode: missing 'tool'", {"read"}, {"write", "edit"}, {"bash"}, {"webfetch"},
                   {"patch", "apply_patch"}, "bash: missing 'command'", "webfetch: missing 'url'"});
    // The two empty lists mean that no Pi tool maps to a fetch or a patch, so the empty fetch
    // message is never used.
    case Harness::Pi:
      return flat(str_field(ev, "tool"), ev,
                  {"Pi: missing 'tool'", {"read"}, {"write", "edit"}, {"bash"}, {}, {}, "bash: missing 'command'", ""});
    case Harness::OpenClaw: return openclaw(ev);
    case Harness::Hermes: return hermes(ev);
  }
  return std::unexpected(std::string("unsupported harness"));
}

// Scans line by line, and a header counts only at the very start of a line. For `*** Update File:
// src/a.cpp` the head is 16 characters, and trimming the rest gives `src/a.cpp`. A moved file
// yields both its old and its new name, as each has a header of its own.
std::vector<std::string> patch_file_paths(std::string_view patch) {
  static constexpr std::string_view kHeads[] = {"*** Add File:", "*** Update File:", "*** Delete File:",
                                                "*** Move to:"};
  std::vector<std::string> out;
  while (!patch.empty()) {
    const size_t nl = patch.find('\n');
    std::string_view line = patch.substr(0, nl);
    // A last line without a newline leaves an empty rest, which ends the loop.
    patch = nl == std::string_view::npos ? std::string_view() : patch.substr(nl + 1);
    for (auto head : kHeads) {
      if (!line.starts_with(head)) continue;
      const std::string_view file = text::trim(line.substr(head.size()));
      // A header with nothing after it adds no path, so a patch made only of such headers counts
      // as naming no file.
      if (!file.empty()) out.emplace_back(file);
      break;
    }
  }
  return out;
}

// Looks at the name keys alone, so it can give a name even for an event that normalize_hook_event
// refuses over a missing argument.
std::optional<std::string> raw_tool_name(Harness h, const json& ev) {
  auto pick = [&](std::initializer_list<const char*> keys) -> std::optional<std::string> {
    for (const char* k : keys)
      if (const std::string* v = str_field(ev, k)) return *v;
    return std::nullopt;
  };
  switch (h) {
    case Harness::ClaudeCode:
    case Harness::Hermes: return pick({"tool_name"});
    case Harness::Cursor: return pick({"hook_event_name"});
    case Harness::Windsurf: return pick({"agent_action_name"});
    case Harness::OpenCode:
    case Harness::Pi: return pick({"tool"});
    case Harness::OpenClaw: return pick({"tool", "toolName"});
  }
  return std::nullopt;
}

// A string is returned without JSON quotes and other values as JSON text. An absent value gives an
// empty text, whereas a JSON null is serialised.
std::string json_text(const json* value) {
  if (value == nullptr) return {};
  if (value->is_string()) return value->get<std::string>();
  return to_json_text(*value);
}

std::expected<PostToolReport, std::string> report_post_tool(Harness h, const json& ev) {
  // Returns a pointer so that an absent member can be told from one that is null. It refers into
  // `ev`.
  auto member = [&](const char* key) -> const json* {
    if (!ev.is_object()) return nullptr;
    auto it = ev.find(key);
    return it == ev.end() ? nullptr : &*it;
  };
  // Only the tool name is required; a missing response or result is reported as empty text.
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
      // The second name is tried for OpenClaw alone, in the same order as when its calls are
      // normalised.
      if (t == nullptr && h == Harness::OpenClaw) t = str_field(ev, "toolName");
      if (t == nullptr) return std::unexpected(std::string("post: missing 'tool'"));
      return PostToolReport{*t, json_text(member("result"))};
    }
    default:
      return std::unexpected(
          std::string("post-tool reporting is wired for claude-code, opencode, pi, and openclaw"));
  }
}

}  // namespace vorn::hook
