#include "config/protected_files.hpp"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "audit/audit_config.hpp"
#include "common/env.hpp"
#include "common/text.hpp"
#include "common/json_text.hpp"
#include "config/config_file.hpp"
#include "hook/shell_analysis.hpp"

namespace vorn::config {

namespace fs = std::filesystem;

namespace {

fs::path absolute_normal(const fs::path& base, const fs::path& p) {
  std::error_code ec;
  fs::path a = p.is_absolute() ? p : base / p;
  if (!a.is_absolute()) a = fs::absolute(a, ec);
  return a.lexically_normal();
}

// The set being gathered, and what gathering it asks for again and again:
// the current directory, and the directories already resolved (the files
// of the set share a few of them).
struct Gather {
  struct Resolved {
    std::string path;
    bool exists = false;
  };
  ProtectedFiles set;
  fs::path cwd = fs::current_path();
  std::unordered_map<std::string, Resolved> resolved;

  // What weakly_canonical gives for `p` (absolute, lexically normal): the
  // canonical form of its longest existing part, the rest appended; built
  // one component at a time on the ancestors already resolved. None on any
  // error but a missing component (and for a form it does not take apart,
  // such as a trailing separator): the caller then asks weakly_canonical.
  std::optional<Resolved> resolve(const std::string& p) {
    if (p == "/") return Resolved{p, true};
    if (auto it = resolved.find(p); it != resolved.end()) return it->second;
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos || slash + 1 == p.size() || p.find("//") != std::string::npos)
      return std::nullopt;
    auto parent = resolve(slash == 0 ? std::string("/") : p.substr(0, slash));
    if (!parent) return std::nullopt;
    Resolved r{std::move(parent->path), false};
    if (r.path != "/") r.path += '/';
    r.path.append(p, slash + 1);
    if (parent->exists) {
      struct stat st {};
      if (::lstat(r.path.c_str(), &st) == 0) {
        r.exists = true;
        if (S_ISLNK(st.st_mode)) {
          std::error_code ec;
          const fs::file_status target = fs::status(r.path, ec);
          if (!fs::status_known(target)) return std::nullopt;
          r.exists = fs::exists(target);
          if (r.exists) r.path = fs::canonical(r.path, ec).native();
          if (ec) return std::nullopt;
        }
      } else if (errno != ENOENT && errno != ENOTDIR) {
        return std::nullopt;
      }
    }
    resolved.emplace(p, r);
    return r;
  }
};

void add_file(Gather& g, const fs::path& p, bool secret = false) {
  if (p.empty()) return;
  const fs::path abs = absolute_normal(g.cwd, p);
  for (auto& f : g.set.files)
    if (f.path.native() == abs.native()) {
      f.secret = f.secret || secret;
      return;
    }
  ProtectedFile f;
  f.path = abs;
  f.secret = secret;
  if (auto r = g.resolve(abs.native())) {
    f.canonical = std::move(r->path);
  } else {
    std::error_code ec;
    f.canonical = fs::weakly_canonical(abs, ec);
    if (ec) f.canonical = abs;
  }
  struct stat st {};
  if (::stat(abs.c_str(), &st) == 0) {
    f.exists = true;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
  }
  g.set.files.push_back(std::move(f));
}

// A configuration file and every file its `extends` chain reaches (also the
// ones named but missing: creating one would change what is in force).
void add_config_chain(Gather& g, const fs::path& file, const std::optional<fs::path>& confine) {
  add_file(g, file);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return;
  std::vector<fs::path> loaded;
  (void)load_config_file(file, loaded, confine);
  for (const auto& p : loaded) add_file(g, p);
}

void add_harness_files(Gather& g, const fs::path& dir) {
  for (const char* rel : {".claude/settings.json", ".claude/settings.local.json", ".opencode/plugins/vorn.ts",
                          ".opencode/plugin/vorn.ts", ".pi/extensions/vorn.ts", ".cursor/hooks.json",
                          ".windsurf/hooks.json", ".mcp.json"})
    add_file(g, dir / rel);
}

// The program word of a gate command as a shell reads it: a leading
// single-quoted text, else everything up to the first blank.
std::string command_program(const std::string& c) {
  if (c.starts_with('\'')) {
    std::string out;
    for (size_t i = 1; i < c.size(); ++i) {
      if (c[i] == '\'') {
        if (c.compare(i, 4, "'\\''") == 0) {
          out += '\'';
          i += 3;
          continue;
        }
        return out;
      }
      out += c[i];
    }
    return out;
  }
  return c.substr(0, c.find_first_of(" \t"));
}

// Collects every "command" text found anywhere in a JSON document.
void collect_commands(const json& j, std::vector<std::string>& out, int depth = 0) {
  if (depth > 16) return;
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == "command" && it->is_string()) out.push_back(it->get<std::string>());
      else collect_commands(*it, out, depth + 1);
    }
  } else if (j.is_array()) {
    for (const auto& e : j) collect_commands(e, out, depth + 1);
  }
}

// The vorn executables that a harness settings file runs (a hook entry, an
// MCP server entry): whoever replaces one of them replaces the gate.
void add_hook_programs(Gather& g, const fs::path& settings) {
  struct stat st {};
  if (::stat(settings.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20)) return;
  std::ifstream in(settings, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  const json doc = json::parse(ss.str(), nullptr, false);
  if (doc.is_discarded()) return;
  std::vector<std::string> commands;
  collect_commands(doc, commands);
  for (const auto& c : commands) {
    if (c.find("vorn") == std::string::npos) continue;
    const std::string prog = command_program(c);
    if (prog.find('/') != std::string::npos) add_file(g, prog);
  }
}

std::optional<std::string> trimmed_env(const char* name) {
  auto v = env::get(name);
  if (!v) return std::nullopt;
  std::string t(text::trim(*v));
  if (t.empty()) return std::nullopt;
  return t;
}

// The audit and anchor key files: the secret ones.
void add_key_files(Gather& g) {
  for (const char* var : {"VORN_AUDIT_KEY_FILE", "VORN_ANCHOR_KEY_FILE"})
    if (auto p = trimmed_env(var)) add_file(g, *p, true);
}

bool same_inode(const ProtectedFile& f, const fs::path& candidate) {
  if (!f.exists) return false;
  struct stat st {};
  return ::stat(candidate.c_str(), &st) == 0 && st.st_dev == f.dev && st.st_ino == f.ino;
}

// True when `dir` is a proper ancestor of `file`, component by component.
bool is_ancestor(const fs::path& dir, const fs::path& file) {
  auto fi = file.begin();
  for (auto di = dir.begin(); di != dir.end(); ++di, ++fi) {
    if (di->empty() && std::next(di) == dir.end()) break;  // trailing separator
    if (fi == file.end() || *fi != *di) return false;
  }
  return fi != file.end();
}

const ProtectedFile* match_file(const ProtectedFiles& set, const fs::path& abs) {
  if (set.files.empty()) return nullptr;  // nothing to resolve the path for
  std::error_code ec;
  fs::path canon = fs::weakly_canonical(abs, ec);
  if (ec) canon = abs;
  for (const auto& f : set.files)
    if (f.path == abs || f.canonical == canon || same_inode(f, abs)) return &f;
  return nullptr;
}

}  // namespace

ProtectedFiles gate_files(const fs::path& workspace_root) {
  Gather g;
  add_config_chain(g, workspace_root / ".vorn.json", workspace_root);
  if (auto user = user_config_path()) add_config_chain(g, *user, std::nullopt);

  add_harness_files(g, workspace_root);
  std::error_code ec;
  if (fs::path cwd = fs::current_path(ec); !ec) add_harness_files(g, cwd);
  if (auto home = env::get("HOME"); home && !home->empty()) {
    const fs::path h(*home);
    add_file(g, h / ".claude" / "settings.json");
    add_file(g, h / ".claude" / "settings.local.json");
    add_file(g, h / ".pi" / "agent" / "extensions" / "vorn.ts");
    add_file(g, h / ".cursor" / "hooks.json");
    add_file(g, h / ".codeium" / "windsurf" / "hooks.json");
  }
  // The executables the hook settings run, the one running now, and the one
  // the shims run.
  const size_t harness_files = g.set.files.size();
  for (size_t i = 0; i < harness_files; ++i)
    if (g.set.files[i].path.extension() == ".json") add_hook_programs(g, fs::path(g.set.files[i].path));
  if (fs::path exe = fs::read_symlink("/proc/self/exe", ec); !ec && !exe.empty()) add_file(g, exe);
  if (auto bin = trimmed_env("VORN_BIN"); bin && bin->find('/') != std::string::npos) add_file(g, *bin);
  fs::path config_base;
  if (auto x = env::get("XDG_CONFIG_HOME"); x && !x->empty()) config_base = *x;
  else if (auto home = env::get("HOME"); home && !home->empty()) config_base = fs::path(*home) / ".config";
  if (!config_base.empty()) {
    add_file(g, config_base / "opencode" / "plugins" / "vorn.ts");
    add_file(g, config_base / "opencode" / "plugin" / "vorn.ts");
  }

  const std::string db = audit::audit_db_path();
  for (const char* suffix : {"", "-wal", "-shm", "-journal", "-lock"}) add_file(g, db + suffix);
  add_file(g, audit::anchors_path());
  add_key_files(g);
  if (auto p = trimmed_env("VORN_ANCHOR_PUBKEY_FILE")) add_file(g, *p);
  return std::move(g.set);
}

ProtectedFiles gate_secret_files() {
  Gather g;
  add_key_files(g);
  return std::move(g.set);
}

std::optional<fs::path> protected_target(const ProtectedFiles& set, const fs::path& base, std::string_view path) {
  if (path.empty()) return std::nullopt;
  if (const ProtectedFile* f = match_file(set, absolute_normal(base, fs::path(path)))) return f->path;
  return std::nullopt;
}

std::optional<fs::path> secret_target(const ProtectedFiles& set, const fs::path& base, std::string_view path,
                                      bool tree) {
  if (path.empty()) return std::nullopt;
  if (const ProtectedFile* f = match_protected(set, absolute_normal(base, fs::path(path)), tree, true))
    return f->path;
  return std::nullopt;
}

const ProtectedFile* match_protected(const ProtectedFiles& set, const fs::path& abs, bool tree, bool secrets_only) {
  if (set.files.empty()) return nullptr;  // nothing to resolve the path for
  std::error_code ec;
  fs::path canon = fs::weakly_canonical(abs, ec);
  if (ec) canon = abs;
  for (const auto& f : set.files) {
    if (secrets_only && !f.secret) continue;
    if (f.path == abs || f.canonical == canon || same_inode(f, abs)) return &f;
    if (tree && (is_ancestor(abs, f.path) || is_ancestor(canon, f.canonical))) return &f;
  }
  return nullptr;
}

const ProtectedFile* match_protected_glob(const ProtectedFiles& set, const std::string& pattern, bool tree,
                                          bool secrets_only, bool cross_dirs) {
  const int flags = cross_dirs ? FNM_PERIOD : FNM_PATHNAME | FNM_PERIOD;
  for (const auto& f : set.files) {
    if (secrets_only && !f.secret) continue;
    for (const fs::path* p : {&f.path, &f.canonical}) {
      if (::fnmatch(pattern.c_str(), p->c_str(), flags) == 0) return &f;
      if (tree)
        for (fs::path d = p->parent_path(); d.has_relative_path(); d = d.parent_path())
          if (::fnmatch(pattern.c_str(), d.c_str(), flags) == 0) return &f;
    }
  }
  return nullptr;
}

std::optional<fs::path> shell_protected_target(const ProtectedFiles& set, const fs::path& base,
                                               std::string_view command) {
  return hook::shell_reach(set, base, command);
}

std::string protected_reason(std::string_view named) { return "protected_config:" + std::string(named); }

std::string protected_display(const fs::path& base, const fs::path& file) {
  const fs::path b = absolute_normal(fs::current_path(), base);
  if (is_ancestor(b, file)) return file.lexically_relative(b).string();
  return file.string();
}

}  // namespace vorn::config
