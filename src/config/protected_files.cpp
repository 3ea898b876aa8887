#include "config/protected_files.hpp"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "audit/audit_config.hpp"
#include "common/env.hpp"
#include "common/text.hpp"
#include "config/config_file.hpp"

namespace vorn::config {

namespace fs = std::filesystem;

namespace {

fs::path absolute_normal(const fs::path& base, const fs::path& p) {
  std::error_code ec;
  fs::path a = p.is_absolute() ? p : base / p;
  if (!a.is_absolute()) a = fs::absolute(a, ec);
  return a.lexically_normal();
}

void add_file(ProtectedFiles& set, const fs::path& p) {
  if (p.empty()) return;
  const fs::path abs = absolute_normal(fs::current_path(), p);
  for (const auto& f : set.files)
    if (f.path == abs) return;
  ProtectedFile f;
  f.path = abs;
  std::error_code ec;
  f.canonical = fs::weakly_canonical(abs, ec);
  if (ec) f.canonical = abs;
  struct stat st {};
  if (::stat(abs.c_str(), &st) == 0) {
    f.exists = true;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
  }
  set.files.push_back(std::move(f));
}

// A configuration file and every file its `extends` chain reaches (also the
// ones named but missing: creating one would change what is in force).
void add_config_chain(ProtectedFiles& set, const fs::path& file, const std::optional<fs::path>& confine) {
  add_file(set, file);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return;
  std::vector<fs::path> loaded;
  (void)load_config_file(file, loaded, confine);
  for (const auto& p : loaded) add_file(set, p);
}

void add_harness_files(ProtectedFiles& set, const fs::path& dir) {
  for (const char* rel : {".claude/settings.json", ".claude/settings.local.json", ".opencode/plugins/vorn.ts",
                          ".opencode/plugin/vorn.ts", ".pi/extensions/vorn.ts"})
    add_file(set, dir / rel);
}

std::optional<std::string> trimmed_env(const char* name) {
  auto v = env::get(name);
  if (!v) return std::nullopt;
  std::string t(text::trim(*v));
  if (t.empty()) return std::nullopt;
  return t;
}

bool all_digits(const std::string& w) {
  if (w.empty()) return false;
  for (char c : w)
    if (c < '0' || c > '9') return false;
  return true;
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
  std::error_code ec;
  fs::path canon = fs::weakly_canonical(abs, ec);
  if (ec) canon = abs;
  for (const auto& f : set.files)
    if (f.path == abs || f.canonical == canon || same_inode(f, abs)) return &f;
  return nullptr;
}

const ProtectedFile* match_tree(const ProtectedFiles& set, const fs::path& abs) {
  if (const ProtectedFile* f = match_file(set, abs)) return f;
  std::error_code ec;
  fs::path canon = fs::weakly_canonical(abs, ec);
  if (ec) canon = abs;
  for (const auto& f : set.files)
    if (is_ancestor(abs, f.path) || is_ancestor(canon, f.canonical)) return &f;
  return nullptr;
}

// One word of a shell command after quote removal; `glob` when it holds an
// unquoted *, ? or [.
struct Word {
  std::string text;
  bool glob = false;
};

struct Segment {
  std::vector<Word> words;
  std::vector<Word> outputs;  // targets of output redirections
};

// Splits a command line into simple commands at ; & | ( ) ` $( and line
// ends, with quotes and backslashes removed and output redirection targets
// set apart. Best-effort: no expansion beyond a leading ~ and $HOME.
std::vector<Segment> split_shell(std::string_view s) {
  std::vector<Segment> out(1);
  Word cur;
  bool in_word = false;
  enum class Next { Word, Output, OutputMaybeFd } next = Next::Word;
  auto end_word = [&] {
    if (!in_word) return;
    if (next == Next::OutputMaybeFd && (cur.text == "-" || all_digits(cur.text))) {
      // >&2, >&- : a descriptor, not a file
    } else if (next != Next::Word) {
      out.back().outputs.push_back(std::move(cur));
    } else {
      out.back().words.push_back(std::move(cur));
    }
    next = Next::Word;
    cur = Word{};
    in_word = false;
  };
  auto new_segment = [&] {
    end_word();
    next = Next::Word;
    if (!out.back().words.empty() || !out.back().outputs.empty()) out.emplace_back();
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\') {
      if (i + 1 < s.size()) {
        if (s[i + 1] != '\n') cur.text += s[i + 1];
        in_word = true;
        ++i;
      }
      continue;
    }
    if (c == '\'') {
      const size_t close = s.find('\'', i + 1);
      const size_t stop = close == std::string_view::npos ? s.size() : close;
      cur.text.append(s.substr(i + 1, stop - i - 1));
      in_word = true;
      i = stop;
      continue;
    }
    if (c == '"') {
      size_t j = i + 1;
      for (; j < s.size() && s[j] != '"'; ++j) {
        if (s[j] == '\\' && j + 1 < s.size() && std::string_view("\"\\$`").find(s[j + 1]) != std::string_view::npos)
          ++j;
        cur.text += s[j];
      }
      in_word = true;
      i = j;
      continue;
    }
    if (c == ' ' || c == '\t') {
      end_word();
      continue;
    }
    if (c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '`' || c == '{' ||
        c == '}') {
      if (c == '&' && i + 1 < s.size() && s[i + 1] == '>') {  // &> and &>>: both streams to a file
        new_segment();
        continue;
      }
      if ((c == '{' || c == '}') && in_word) {  // ${HOME} and the like stay in the word
        cur.text += c;
        continue;
      }
      new_segment();
      continue;
    }
    if (c == '$' && i + 1 < s.size() && s[i + 1] == '(') {
      new_segment();
      ++i;
      continue;
    }
    if (c == '>') {
      // A word of digits right before > is a descriptor number.
      if (in_word && all_digits(cur.text)) {
        cur = Word{};
        in_word = false;
      }
      end_word();
      next = Next::Output;
      if (i + 1 < s.size() && (s[i + 1] == '>' || s[i + 1] == '|')) ++i;
      if (i + 1 < s.size() && s[i + 1] == '&') {
        ++i;
        next = Next::OutputMaybeFd;
      }
      continue;
    }
    if (c == '<') {
      end_word();
      continue;
    }
    if (c == '*' || c == '?' || c == '[') cur.glob = true;
    cur.text += c;
    in_word = true;
  }
  end_word();
  return out;
}

// A leading ~ or $HOME / ${HOME} becomes the home directory.
std::string expand_home(const std::string& w) {
  auto home = env::get("HOME");
  if (!home || home->empty()) return w;
  if (w == "~" || w.starts_with("~/")) return *home + w.substr(1);
  if (w == "$HOME" || w.starts_with("$HOME/")) return *home + w.substr(5);
  if (w == "${HOME}" || w.starts_with("${HOME}/")) return *home + w.substr(7);
  return w;
}

struct ShellMatcher {
  const ProtectedFiles& set;
  const fs::path& base;

  // `tree`: the word also matches a directory that holds a protected file.
  const ProtectedFile* match(const Word& w, bool tree) const {
    if (w.text.empty()) return nullptr;
    const std::string expanded = expand_home(w.text);
    if (expanded.find('$') != std::string::npos && !w.glob) return nullptr;  // cannot be resolved here
    const fs::path abs = absolute_normal(base, expanded);
    if (w.glob) {
      for (const auto& f : set.files) {
        if (::fnmatch(abs.c_str(), f.path.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0) return &f;
        if (tree)
          for (fs::path d = f.path.parent_path(); d.has_relative_path(); d = d.parent_path())
            if (::fnmatch(abs.c_str(), d.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0) return &f;
      }
      return nullptr;
    }
    return tree ? match_tree(set, abs) : match_file(set, abs);
  }
};

bool is_assignment(const std::string& w) {
  const size_t eq = w.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  for (size_t i = 0; i < eq; ++i) {
    const char c = w[i];
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && c >= '0' && c <= '9')))
      return false;
  }
  return true;
}

std::string program_name(const std::string& w) {
  const size_t slash = w.rfind('/');
  return slash == std::string::npos ? w : w.substr(slash + 1);
}

const ProtectedFile* segment_target(const ShellMatcher& m, const Segment& seg) {
  for (const auto& w : seg.outputs)
    if (const ProtectedFile* f = m.match(w, false)) return f;

  // Skip assignments and the wrappers that run the command after them.
  size_t i = 0;
  for (;;) {
    while (i < seg.words.size() && is_assignment(seg.words[i].text)) ++i;
    if (i >= seg.words.size()) return nullptr;
    const std::string p = program_name(seg.words[i].text);
    if (p != "sudo" && p != "doas" && p != "env" && p != "command" && p != "exec" && p != "nohup" && p != "time" &&
        p != "nice" && p != "busybox")
      break;
    ++i;
    while (i < seg.words.size() && seg.words[i].text.starts_with("-")) ++i;
  }
  const std::string prog = program_name(seg.words[i].text);
  std::vector<const Word*> operands;
  bool sed_in_place = false;
  bool options_done = false;
  for (size_t j = i + 1; j < seg.words.size(); ++j) {
    const Word& w = seg.words[j];
    if (!options_done && w.text == "--") {
      options_done = true;
      continue;
    }
    if (!options_done && w.text.size() > 1 && w.text[0] == '-') {
      if (w.text.starts_with("-i") || w.text.starts_with("--in-place") ||
          (w.text[1] != '-' && w.text.find('i') != std::string::npos))
        sed_in_place = true;
      continue;
    }
    operands.push_back(&w);
  }

  auto any = [&](bool tree) -> const ProtectedFile* {
    for (const Word* w : operands)
      if (const ProtectedFile* f = m.match(*w, tree)) return f;
    return nullptr;
  };
  // The destination, and each source's name inside it when it is a directory.
  auto destination = [&]() -> const ProtectedFile* {
    if (operands.empty()) return nullptr;
    const Word& dest = *operands.back();
    if (const ProtectedFile* f = m.match(dest, false)) return f;
    for (size_t k = 0; k + 1 < operands.size(); ++k) {
      const std::string name = fs::path(operands[k]->text).filename().string();
      if (name.empty() || operands[k]->glob) continue;
      Word joined{(fs::path(expand_home(dest.text)) / name).string(), dest.glob};
      if (const ProtectedFile* f = m.match(joined, false)) return f;
    }
    return nullptr;
  };

  if (prog == "rm" || prog == "rmdir" || prog == "unlink" || prog == "shred") return any(true);
  if (prog == "truncate" || prog == "tee") return any(false);
  if (prog == "sed") return sed_in_place ? any(false) : nullptr;
  if (prog == "mv") {  // the sources go away, the destination is replaced
    for (size_t k = 0; k + 1 < operands.size(); ++k)
      if (const ProtectedFile* f = m.match(*operands[k], true)) return f;
    return destination();
  }
  if (prog == "cp" || prog == "install" || prog == "ln") return destination();
  if (prog == "dd") {
    for (const Word* w : operands)
      if (w->text.starts_with("of="))
        if (const ProtectedFile* f = m.match(Word{w->text.substr(3), w->glob}, false)) return f;
  }
  return nullptr;
}

}  // namespace

ProtectedFiles gate_files(const fs::path& workspace_root) {
  ProtectedFiles set;
  add_config_chain(set, workspace_root / ".vorn.json", workspace_root);
  if (auto user = user_config_path()) add_config_chain(set, *user, std::nullopt);

  add_harness_files(set, workspace_root);
  std::error_code ec;
  if (fs::path cwd = fs::current_path(ec); !ec) add_harness_files(set, cwd);
  if (auto home = env::get("HOME"); home && !home->empty()) {
    add_file(set, fs::path(*home) / ".claude" / "settings.json");
    add_file(set, fs::path(*home) / ".claude" / "settings.local.json");
    add_file(set, fs::path(*home) / ".pi" / "agent" / "extensions" / "vorn.ts");
  }
  fs::path config_base;
  if (auto x = env::get("XDG_CONFIG_HOME"); x && !x->empty()) config_base = *x;
  else if (auto home = env::get("HOME"); home && !home->empty()) config_base = fs::path(*home) / ".config";
  if (!config_base.empty()) {
    add_file(set, config_base / "opencode" / "plugins" / "vorn.ts");
    add_file(set, config_base / "opencode" / "plugin" / "vorn.ts");
  }

  const std::string db = audit::audit_db_path();
  for (const char* suffix : {"", "-wal", "-shm", "-journal", "-lock"}) add_file(set, db + suffix);
  add_file(set, audit::anchors_path());
  for (const char* var : {"VORN_AUDIT_KEY_FILE", "VORN_ANCHOR_KEY_FILE", "VORN_ANCHOR_PUBKEY_FILE"})
    if (auto p = trimmed_env(var)) add_file(set, *p);
  return set;
}

std::optional<fs::path> protected_target(const ProtectedFiles& set, const fs::path& base, std::string_view path) {
  if (path.empty()) return std::nullopt;
  if (const ProtectedFile* f = match_file(set, absolute_normal(base, fs::path(path)))) return f->path;
  return std::nullopt;
}

std::optional<fs::path> shell_protected_target(const ProtectedFiles& set, const fs::path& base,
                                               std::string_view command) {
  const ShellMatcher m{set, base};
  for (const auto& seg : split_shell(command))
    if (const ProtectedFile* f = segment_target(m, seg)) return f->path;
  return std::nullopt;
}

std::string protected_reason(std::string_view named) { return "protected_config:" + std::string(named); }

std::string protected_display(const fs::path& base, const fs::path& file) {
  const fs::path b = absolute_normal(fs::current_path(), base);
  if (is_ancestor(b, file)) return file.lexically_relative(b).string();
  return file.string();
}

}  // namespace vorn::config
