/*
 * Turns the words after `vorn init` into options, installs the gate for one harness, then writes a
 * configuration file. cmd_init checks the words first, so a usage error exits before any file is
 * touched; harness_step runs before config_step, and an error from either ends the run with
 * earlier changes left in place. One InitContext goes through both: its dry_run turns changes into
 * printed plans, and its wrote flag picks the closing message. The chosen mode travels two ways,
 * as a floor inside the hook command or shim and as text in the configuration. New file contents
 * reach the disk through write_file_atomic.
 */
#include "hook/init.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "common/env.hpp"
#include "common/json_text.hpp"
#include "common/text.hpp"
#include "config/config_file.hpp"
#include "hook/guard_mode.hpp"
#include "hook/shims.hpp"

namespace vorn::hook {

namespace fs = std::filesystem;

namespace {

// The harnesses init can install into. The event decoder knows more of them, Cursor for one, but
// target_of refuses those.
enum class Target { ClaudeCode, OpenCode, Pi };

// Holds the words as typed. `harness_word` is kept beside the parsed Target because cmd_init
// prints it back in its re-run hints, and `mode_text` is written unchanged into the configuration
// once cmd_init has checked that it parses.
struct InitOptions {
  std::optional<std::string> harness_word;
  bool global = false;
  bool dry_run = false;
  bool force = false;
  std::string mode_text = "ride-along";
};

// Passed by reference through the steps. `wrote` is set only after a write or unlink has
// succeeded, so it stays false in a dry run and when everything was already in place.
struct InitContext {
  bool dry_run = false;
  bool wrote = false;
};

constexpr std::string_view kHookNote = "(Vorn PreToolUse hook)";

// Every Claude Code tool that reads, writes, runs or fetches, and every MCP
// tool.
constexpr std::string_view kClaudeMatcher =
    "Bash|Read|Edit|Write|MultiEdit|NotebookRead|NotebookEdit|Grep|Glob|WebFetch|WebSearch|mcp__.*";

// std::exit does not unwind the stack, so this belongs before any file work has begun. Being
// noreturn, it lets cmd_init dereference its optionals right after the checks.
[[noreturn]] void usage_exit(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  std::fflush(stderr);
  std::exit(2);
}

InitOptions read_options(const std::vector<std::string>& args) {
  InitOptions o;
  bool mode_seen = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--global") o.global = true;
    else if (a == "--dry-run" || a == "--print") o.dry_run = true;
    else if (a == "--force") o.force = true;
    else if (a == "--mode") {
      // The first --mode wins: `pi --mode guardrails --mode containment` gives guardrails. With no
      // word after it the default stays.
      if (!mode_seen && i + 1 < args.size()) o.mode_text = args[i + 1];
      mode_seen = true;
    }
    if (!o.harness_word && (a.size() < 2 || a.rfind("--", 0) != 0)) o.harness_word = a;
  }
  return o;
}

// Matches exactly and with case, so `Claude` is not accepted here. None makes cmd_init end with a
// usage error.
std::optional<Target> target_of(std::string_view word) {
  if (word == "claude-code" || word == "claude") return Target::ClaudeCode;
  if (word == "opencode") return Target::OpenCode;
  // Pi is also known by the host name of its web site.
  if (word == "pi" || word == "pi-coding-agent") return Target::Pi;
  return std::nullopt;
}

std::string_view display_name(Target t) {
  switch (t) {
    case Target::ClaudeCode: return "Claude Code";
    case Target::OpenCode: return "OpenCode";
    case Target::Pi: return "Pi";
  }
  return "";
}

// The label is padded to 13 columns so that paths line up; the longest labels in use, such as
// `would create`, have 12 characters.
void print_status_line(std::string_view label, const fs::path& path, std::string_view note) {
  std::string line = fmt::format("  {:<13} {}", label, path.string());
  if (!note.empty()) line += fmt::format("  {}", note);
  line += '\n';
  std::fputs(line.c_str(), stdout);
}

CmdError init_error(std::string_view text) { return text_error(text); }

// An empty HOME counts as unset: joining `.claude` onto an empty path would give a relative path,
// and a --global setup would land in the current directory.
std::expected<std::string, CmdError> home_dir() {
  auto h = env::get("HOME");
  if (!h || h->empty()) return std::unexpected(init_error("vorn init: $HOME is not set — cannot resolve the --global path"));
  return *h;
}

// Pretty JSON as written to settings and configuration files.
std::string pretty_json(const json& j) { return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n"; }

// stat follows symbolic links, so a link whose target is gone counts as absent, as does a path
// that cannot be examined.
bool exists_path(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

// The whole file as UTF-8 text; none when it does not exist; an error
// text when it exists but cannot be read as text.
std::expected<std::optional<std::string>, std::string> read_existing(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) {
    // ENOTDIR means that a parent in the path is not a directory, so no file can be there. Other
    // failures, such as EACCES, must stay errors, or a caller would take a file it cannot see for
    // a missing one and create over it.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>{};
    return std::unexpected(std::string(std::strerror(errno)));
  }
  // Checked before opening, because opening a FIFO could block and a directory has no text to
  // compare or merge.
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
  std::ifstream in(p, std::ios::binary);
  // The stream library does not promise to set errno, so EIO stands in when it is zero.
  if (!in) return std::unexpected(std::string(std::strerror(errno ? errno : EIO)));
  std::ostringstream ss;
  ss << in.rdbuf();
  // Only the input stream is tested. Inserting an empty file puts `ss` in a failed state, yet that
  // is no error: the result is then an empty string.
  if (in.bad()) return std::unexpected(std::string("read error"));
  std::string s = std::move(ss).str();
  if (!text::is_valid_utf8(s)) return std::unexpected(std::string("not valid UTF-8"));
  return std::optional<std::string>{std::move(s)};
}

// A bare name such as `.vorn.json` has no parent and needs nothing. Otherwise all missing levels
// are created, and levels already there are no error.
std::expected<void, CmdError> make_parent_dirs(const fs::path& p) {
  if (!p.has_parent_path()) return {};
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  if (ec) return std::unexpected(os_error(ec.value()));
  return {};
}

// `label` is `created` or `updated`; a dry run maps it to the matching `would` form and returns
// before even the parent directories are made.
std::expected<void, CmdError> write_file_reporting(InitContext& ctx, const fs::path& path, std::string_view content,
                                                   std::string_view label) {
  if (ctx.dry_run) {
    print_status_line(label == "created" ? "would create" : "would update", path, "");
    return {};
  }
  if (auto d = make_parent_dirs(path); !d) return d;
  if (auto w = write_file_atomic(path, content); !w) return std::unexpected(os_error(w.error()));
  ctx.wrote = true;
  print_status_line(label, path, "");
  return {};
}

// Decides by what is at `path`. A missing file is created, identical text is left, and differing
// text is replaced only under `force` or when it equals one of `replaceable`. A skipped file is a
// printed line and not an error, so init still goes on to the configuration. A file that cannot be
// read is an error even under `force`.
std::expected<void, CmdError> install_file(InitContext& ctx, const fs::path& path, std::string_view content,
                                           bool force, const std::vector<std::string>& replaceable = {}) {
  auto existing = read_existing(path);
  if (!existing)
    return std::unexpected(
        init_error(fmt::format("vorn init: cannot read {} ({}) — won't replace it", path.string(), existing.error())));
  if (!*existing) return write_file_reporting(ctx, path, content, "created");
  // Tested before `force`, so --force on an up-to-date file writes nothing and `wrote` stays
  // false.
  if (**existing == content) {
    print_status_line("exists", path, "(identical)");
    return {};
  }
  // Our own shim with a looser floor is raised without asking.
  bool ours = false;
  for (const auto& r : replaceable) ours = ours || **existing == r;
  if (force || ours) return write_file_reporting(ctx, path, content, "updated");
  print_status_line("skip", path, "(exists & differs — re-run with --force to overwrite)");
  return {};
}

// A Vorn shim at `path` (an OpenCode plugin exporting VornGate) is removed;
// any other file there is left alone.
std::expected<void, CmdError> remove_duplicate_shim(InitContext& ctx, const fs::path& path) {
  // A file that cannot be read is handled like a foreign one: without seeing the marker text there
  // is no ground to delete it, and init goes on.
  auto existing = read_existing(path);
  if (!existing || !*existing || (*existing)->find("export const VornGate") == std::string::npos) return {};
  constexpr std::string_view note = "(second copy of the shim: OpenCode would gate every call twice)";
  if (ctx.dry_run) {
    print_status_line("would remove", path, note);
    return {};
  }
  if (::unlink(path.c_str()) != 0) return std::unexpected(os_error(errno));
  ctx.wrote = true;
  print_status_line("removed", path, note);
  return {};
}

// The absolute path of the running binary frees the hook from the agent's PATH. The bare name
// `vorn` is the fallback when the link cannot be read, for instance without /proc, or when the
// path is not UTF-8 and so could not be stored in JSON text.
std::string running_gate_command(std::optional<GuardMode> floor) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty() || !text::is_valid_utf8(exe.native())) return gate_command("vorn", floor);
  return gate_command(exe.native(), floor);
}

// The floor a gate command carries (" --floor <mode>"), if any.
std::optional<GuardMode> command_floor(const std::string& c) {
  static constexpr std::string_view kFlag = " --floor ";
  const size_t at = c.find(kFlag);
  if (at == std::string::npos) return std::nullopt;
  // In `vorn hook --floor guardrails || exit 2` the flag is found at 9 and is 9 characters long,
  // so the word starts at 18 and ends at the space at 28. With no later space it runs to the end
  // of the command.
  const size_t from = at + kFlag.size();
  const size_t end = c.find(' ', from);
  return parse_hook_mode(c.substr(from, end == std::string::npos ? std::string::npos : end - from));
}

// Sets the gate command's floor to `floor`: replaces a looser one, or adds
// one after the word `hook`.
bool raise_command_floor(std::string& c, GuardMode floor) {
  static constexpr std::string_view kFlag = " --floor ";
  // Relies on GuardMode values being ordered from loosest to strictest. An equal or stricter floor
  // is kept, so running init again with a looser mode never lowers what is installed.
  if (auto have = command_floor(c); have && *have >= floor) return false;
  const std::string word = fmt::format(" --floor {}", mode_name(floor));
  if (const size_t at = c.find(kFlag); at != std::string::npos) {
    // The replaced span runs from the space before the flag to the end of the old mode word, so
    // what follows, such as ` || exit 2`, is untouched.
    size_t end = c.find(' ', at + kFlag.size());
    if (end == std::string::npos) end = c.size();
    c.replace(at, end - at, word);
    return true;
  }
  // Searched from the end, because a quoted executable path may itself contain ` hook`. The 5 is
  // the length of ` hook`: in `vorn hook || exit 2` it is found at 4 and the flag goes in at 9.
  const size_t hook = c.rfind(" hook");
  if (hook == std::string::npos) return false;
  c.insert(hook + 5, word);
  return true;
}

// Looks for two substrings instead of comparing whole commands, so a gate is recognised whatever
// its path, quoting, floor or suffix, for example `'/opt/my tools/vorn' hook`. The type checks
// matter because this JSON comes from a file users edit.
bool is_gate_command(const json& h) {
  if (!h.is_object()) return false;
  auto c = h.find("command");
  if (c == h.end() || !c->is_string()) return false;
  const auto& s = c->get_ref<const std::string&>();
  return s.find("vorn") != std::string::npos && s.find("hook") != std::string::npos;
}

// One gate command among an entry's hooks is enough, so an entry that also runs other commands
// still counts as the gate's.
bool is_gate_hook(const json& element) {
  if (!element.is_object()) return false;
  auto hooks = element.find("hooks");
  if (hooks == element.end() || !hooks->is_array()) return false;
  for (const auto& h : *hooks)
    if (is_gate_command(h)) return true;
  return false;
}

// Brings a gate hook written by an earlier version up to date: the full
// matcher, and gate commands that block when vorn cannot be run. True when
// anything changed.
bool upgrade_gate_hook(json& element, std::optional<GuardMode> floor) {
  bool changed = false;
  auto m = element.find("matcher");
  // A missing matcher, or one that is not a string, is handled like an outdated one and replaced.
  if (m == element.end() || !m->is_string() || m->get_ref<const std::string&>() != kClaudeMatcher) {
    element["matcher"] = std::string(kClaudeMatcher);
    changed = true;
  }
  // is_gate_hook must have accepted the element first: it proves that `hooks` is an array, so the
  // lookup cannot insert a null. Commands that are not the gate's keep their text.
  for (auto& h : element["hooks"]) {
    if (!is_gate_command(h)) continue;
    std::string& c = h["command"].get_ref<std::string&>();
    // The suffix goes on before the floor, which is inserted after `hook` and so leaves the suffix
    // last. With guardrails, `vorn hook` becomes `vorn hook || exit 2` and then `vorn hook --floor
    // guardrails || exit 2`.
    if (!c.ends_with("|| exit 2")) {
      c += " || exit 2";
      changed = true;
    }
    if (floor && raise_command_floor(c, *floor)) changed = true;
  }
  return changed;
}

// Works on a parsed copy and writes once at the end, so each refusal on the way leaves the user's
// file as it was. Other settings are carried through, but the text is laid out afresh by
// pretty_json.
std::expected<void, CmdError> merge_settings_hook(InitContext& ctx, const fs::path& path,
                                                  std::optional<GuardMode> floor) {
  json entry = json::object();
  entry["matcher"] = std::string(kClaudeMatcher);
  json cmd = json::object();
  cmd["type"] = "command";
  cmd["command"] = running_gate_command(floor);
  cmd["timeout"] = 10;
  entry["hooks"] = json::array({cmd});

  // Taken before the write, since afterwards the file exists either way and `created` could not be
  // told from `updated`.
  const bool existed = exists_path(path);
  auto existing = read_existing(path);
  if (!existing)
    return std::unexpected(
        init_error(fmt::format("vorn init: cannot read {} ({}) — won't modify it", path.string(), existing.error())));
  json settings = json::object();
  if (*existing) {
    auto parsed = config::parse_json_reporting(**existing);
    if (!parsed)
      return std::unexpected(init_error(fmt::format(
          "vorn init: {} is not valid JSON ({}); fix or remove it, then re-run", path.string(), parsed.error())));
    settings = std::move(*parsed);
    if (!settings.is_object())
      return std::unexpected(
          init_error(fmt::format("vorn init: {} is not a JSON object — won't modify it", path.string())));
  }
  // Indexing inserts a null for a missing key, so an absent `hooks` and an explicit null both
  // become an empty object. Any other type is refused, because replacing it would discard what the
  // user wrote.
  json& hooks = settings["hooks"];
  if (hooks.is_null()) hooks = json::object();
  if (!hooks.is_object())
    return std::unexpected(
        init_error(fmt::format("vorn init: {}: \"hooks\" is not an object — won't modify it", path.string())));
  json& pre = hooks["PreToolUse"];
  if (pre.is_null()) pre = json::array();
  if (!pre.is_array())
    return std::unexpected(init_error(
        fmt::format("vorn init: {}: \"hooks.PreToolUse\" is not an array — won't modify it", path.string())));
  bool upgraded = false;
  // The first entry holding a gate settles the matter: if it is current the function returns
  // without writing, otherwise it is upgraded in place. The new entry is appended only when no
  // gate was found, so repeated runs do not add a second one.
  for (auto& el : pre) {
    if (!is_gate_hook(el)) continue;
    if (!upgrade_gate_hook(el, floor)) {
      print_status_line("exists", path, "(Vorn PreToolUse hook already present)");
      return {};
    }
    upgraded = true;
    break;
  }
  if (!upgraded) pre.push_back(std::move(entry));
  const std::string text = pretty_json(settings);
  // Placed after parsing and merging, so a dry run meets the same refusals as a real one.
  if (ctx.dry_run) {
    print_status_line(existed ? "would update" : "would create", path, kHookNote);
    return {};
  }
  if (auto d = make_parent_dirs(path); !d) return d;
  if (auto w = write_file_atomic(path, text); !w) return std::unexpected(os_error(w.error()));
  ctx.wrote = true;
  print_status_line(existed ? "updated" : "created", path, kHookNote);
  return {};
}

// The floor init writes: the chosen mode unless it is ride-along.
std::optional<GuardMode> chosen_floor(const InitOptions& o) {
  auto m = parse_hook_mode(o.mode_text);
  // Text that does not parse would also end as no floor, which is why cmd_init rejects it
  // beforehand.
  if (!m || *m == GuardMode::RideAlong) return std::nullopt;
  return m;
}

// The texts of our own shim with a floor looser than `floor`.
template <typename Shim>
std::vector<std::string> looser_shims(Shim shim, std::optional<GuardMode> floor) {
  std::vector<std::string> out;
  if (!floor) return out;
  // Containment is not listed because no floor is above it. A containment floor yields both texts,
  // guardrails only the ride-along one. install_file compares whole texts, so a shim edited by
  // hand matches none of them.
  for (GuardMode m : {GuardMode::RideAlong, GuardMode::Guardrails})
    if (m < *floor) out.push_back(shim(m));
  return out;
}

// Without --global the paths are relative, so the current directory is taken as the project. With
// it, they are rebuilt on the user's home or configuration directory.
std::expected<void, CmdError> harness_step(InitContext& ctx, Target t, const InitOptions& o) {
  const std::optional<GuardMode> floor = chosen_floor(o);
  switch (t) {
    case Target::ClaudeCode: {
      fs::path p(".claude/settings.json");
      if (o.global) {
        auto h = home_dir();
        if (!h) return std::unexpected(h.error());
        p = fs::path(*h) / ".claude" / "settings.json";
      }
      return merge_settings_hook(ctx, p, floor);
    }
    case Target::OpenCode: {
      fs::path a(".opencode/plugin/vorn.ts"), b(".opencode/plugins/vorn.ts");
      if (o.global) {
        fs::path base;
        // An empty XDG_CONFIG_HOME counts as unset, and HOME is needed only in that case.
        if (auto x = env::get("XDG_CONFIG_HOME"); x && !x->empty()) {
          base = fs::path(*x);
        } else {
          auto h = home_dir();
          if (!h) return std::unexpected(h.error());
          base = fs::path(*h) / ".config";
        }
        a = base / "opencode" / "plugin" / "vorn.ts";
        b = base / "opencode" / "plugins" / "vorn.ts";
      }
      // OpenCode loads every file of both plugin/ and plugins/: one shim,
      // in plugins/, and a copy that an earlier init left in plugin/ goes.
      auto shim = [](std::optional<GuardMode> m) { return opencode_shim(m); };
      // Installing comes first: if it fails, the copy in plugin/ is still there to gate calls.
      if (auto r = install_file(ctx, b, shim(floor), o.force, looser_shims(shim, floor)); !r) return r;
      return remove_duplicate_shim(ctx, a);
    }
    case Target::Pi: {
      fs::path p(".pi/extensions/vorn.ts");
      if (o.global) {
        auto h = home_dir();
        if (!h) return std::unexpected(h.error());
        p = fs::path(*h) / ".pi" / "agent" / "extensions" / "vorn.ts";
      }
      // The same builder makes the text to install and the texts that may be replaced, so an older
      // shim is compared with exactly what init would write for that floor.
      auto shim = [](std::optional<GuardMode> m) { return pi_shim(m); };
      return install_file(ctx, p, shim(floor), o.force, looser_shims(shim, floor));
    }
  }
  return {};
}

// An existing configuration is kept even under --force, so a new --mode then reaches the hook's
// floor but not this file. The path is returned in both cases because cmd_init names it in its
// hints.
std::expected<fs::path, CmdError> config_step(InitContext& ctx, const InitOptions& o) {
  fs::path p(".vorn.json");
  if (o.global) {
    auto u = config::user_config_path();
    if (!u)
      return std::unexpected(
          init_error("vorn init: cannot resolve the user config path (set HOME or XDG_CONFIG_HOME)"));
    p = *u;
  }
  json cfg = json::object();
  // Written as typed; cmd_init has already made sure that parse_hook_mode accepts it.
  cfg["mode"] = o.mode_text;
  cfg["profile"] = "builder";
  const std::string text = pretty_json(cfg);
  if (exists_path(p)) {
    print_status_line("exists", p, "(left as-is)");
    return p;
  }
  if (auto w = write_file_reporting(ctx, p, text, "created"); !w) return std::unexpected(w.error());
  return p;
}

// Uses the same C stream as print_status_line, so messages and status lines keep their order.
void out(std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); }

}  // namespace

// Starts from the command without a floor and lets raise_command_floor insert the flag, so quoting
// and suffix are decided in one place. `/usr/bin/vorn` with containment gives `/usr/bin/vorn hook
// --floor containment || exit 2`.
std::string gate_command(std::string_view exe, std::optional<GuardMode> floor) {
  std::string c = gate_command(exe);
  if (floor && *floor != GuardMode::RideAlong) raise_command_floor(c, *floor);
  return c;
}

std::string gate_command(std::string_view exe) {
  // An empty path is not plain: it becomes a quoted empty word, where leaving it bare would make
  // `hook` the command to run.
  bool plain = !exe.empty();
  for (char c : exe) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::strchr("/._-+:@%,=", c) != nullptr;
    // strchr also finds the terminating NUL of its string, so a NUL character would pass as
    // allowed without the separate test.
    plain = plain && ok && c != '\0';
  }
  // A gate that cannot be run (moved, deleted, upgraded away) must block:
  // the shell's 127 would be a non-blocking error to the harness.
  if (plain) return std::string(exe) + " hook || exit 2";
  std::string q = "'";
  for (char c : exe) {
    // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting reopened: `it's` becomes `'it'\''s'`.
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  q += "'";
  return q + " hook || exit 2";
}

// On failure the result carries the errno value, the temporary file is unlinked and `path` still
// has its old content.
std::expected<void, int> write_file_atomic(const fs::path& path, std::string_view content) {
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // The temporary file sits beside the target because rename cannot cross file systems. mkstemp
  // replaces the X's in `tmpl` itself, so from then on `tmpl` is the real name to unlink or
  // rename.
  std::string tmpl = (dir / fmt::format(".{}.vorn-XXXXXX", path.filename().string())).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return std::unexpected(errno);
  // The error number is passed in before close and unlink can overwrite errno. Use this only while
  // `fd` is open; the later failures clean up by hand so the descriptor is not closed twice.
  auto fail = [&](int err) -> std::expected<void, int> {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return std::unexpected(err);
  };
  // Keep an existing file's permission bits; a new one gets the usual
  // 0666 under the process's file-creation mask.
  struct stat st {};
  mode_t mode;
  if (::stat(path.c_str(), &st) == 0) {
    // The mask drops the file type bits and keeps permissions with the set-id and sticky bits.
    // Without the fchmod below, the file would keep the owner-only mode that mkstemp gives.
    mode = st.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is put back at once; it belongs to the whole
    // process. A mask of 022 gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) return fail(errno);
  size_t done = 0;
  // write may accept only part of the data, so the loop goes on from `done`; a call interrupted by
  // a signal is repeated from the same place.
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the final name pointing at
  // incomplete content.
  if (::fsync(fd) != 0) return fail(errno);
  // Some file systems report a failed write only at close, so its result is checked before the old
  // file is replaced.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    return std::unexpected(err);
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    return std::unexpected(err);
  }
  return {};
}

// Runs in a fixed order: options, mode, harness, hook, configuration, then advice. Problems with
// the words end the process, while failures in the file steps are returned to the caller.
CmdOutcome cmd_init(const std::vector<std::string>& args) {
  const InitOptions o = read_options(args);
  if (!parse_hook_mode(o.mode_text))
    usage_exit(fmt::format("vorn init: unknown --mode '{}' (ride-along | guardrails | containment)\n", o.mode_text));
  if (!o.harness_word)
    usage_exit(
        "vorn init: which harness?\n"
        "  vorn init <claude-code|opencode|pi> [--global] [--mode <m>] [--force] [--dry-run]\n");
  const auto target = target_of(*o.harness_word);
  if (!target)
    usage_exit(fmt::format("vorn init: unsupported harness '{}' (claude-code | opencode | pi)\n", *o.harness_word));

  const std::string_view name = display_name(*target);
  const std::string scope = o.global ? "every project (user-level)" : "this project";
  out(fmt::format("Setting up Vorn for {} — {}:\n\n", name, scope));

  InitContext ctx{o.dry_run, false};
  // The hook goes first, so when it is refused no configuration file is left behind by this run.
  if (auto r = harness_step(ctx, *target, o); !r) return std::unexpected(r.error());
  auto cfg_path = config_step(ctx, o);
  if (!cfg_path) return std::unexpected(cfg_path.error());

  out("\n");
  // A dry run stops here, since the advice below speaks of a gate already in place.
  if (ctx.dry_run) {
    out("(dry run — nothing written.)\n");
    return {};
  }
  if (ctx.wrote)
    out(fmt::format("✓ Vorn is wired into {} for {}.\n", name, scope));
  else
    out(fmt::format("✓ Already set up for {} — nothing to change.\n", name));
  out("\nNext:\n");
  out(fmt::format("  • Start {} in this directory — its tool calls now route through Vorn.\n", name));
  // The Claude Code hook normally holds the binary's absolute path from running_gate_command, so
  // the advice about PATH is for the shims.
  if (*target != Target::ClaudeCode) {
    out("  • `vorn` must be on the agent's PATH; if the gate doesn't fire, set\n");
    out("    VORN_BIN=/abs/path/to/vorn in the agent's environment.\n");
  }
  out("  • Prove it: `vorn audit` lists every decision; `vorn verify` proves the log is intact.\n");
  // For Claude Code the suggested re-run needs no --force: upgrade_gate_hook adds the floor to the
  // command already installed.
  if (o.mode_text == "ride-along") {
    out("\nMode is ride-along (logs everything, blocks nothing — the safe on-ramp).\n");
    out(fmt::format(
        "  To watch Vorn stop something, re-run `vorn init {} --mode guardrails` (the mode goes into\n",
        *o.harness_word));
    out(fmt::format(
        "  the hook itself as a floor: {} can tighten it, and deleting or breaking that file\n",
        cfg_path->string()));
    out("  cannot lower it) and ask the agent to write to an absolute path outside the project\n");
    out("  (e.g. /tmp/x.txt) — Vorn denies it.\n");
  } else if (chosen_floor(o)) {
    out(fmt::format("\nMode {} is written into the hook as a floor: the configuration files can tighten it,\n",
                    o.mode_text));
    out("  and a missing one cannot lower it; one that is there but unreadable blocks every call.\n");
  }
  out("\nVorn refuses writes to its own files (.vorn.json and what it extends, the hook settings or\n");
  out("  shim, the audit log and its keys). Matching shell commands by file name is best-effort — an\n");
  out("  interpreter one-liner can still reach a file — so keep the audit log outside the project:\n");
  out("  set VORN_AUDIT_DB=/abs/path/outside/the/project/vorn-audit.db in the agent's environment.\n");
  out("\nA key given as VORN_AUDIT_KEY in the agent's environment is readable by the agent's shell.\n");
  out("  Keep the key in a file outside the project (VORN_AUDIT_KEY_FILE) that only `vorn hookd` is\n");
  out("  given, and leave it out of the agent's environment. The cost: a keyed log cannot be written\n");
  out("  when the hook decides alone, and a call that cannot be recorded is blocked, so every call is\n");
  out("  blocked while the daemon is down.\n");
  // Left out after a --global run, which has just dealt with the user-level file this advice
  // points to.
  if (!o.global) {
    out("\nThe project `.vorn.json` can be edited by the agent, so it may only TIGHTEN. For a\n");
    out(fmt::format(
        "  ceiling it can't loosen, run `vorn init {} --global` (writes ~/.config/vorn/config.json).\n",
        *o.harness_word));
  }
  return {};
}

}  // namespace vorn::hook
