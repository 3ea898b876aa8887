/*
 * Turns one JSON configuration file and the files it extends into a single ProjectConfig.
 * load_config starts a list of file identities and hands it to load_config_file, which reads,
 * parses and checks one file, then calls itself for each `extends` entry. The results are folded
 * with merge_configs, so a later entry overrides an earlier one and the file's own members
 * override them all. Errors travel back as text in std::expected, and the first one ends the whole
 * load.
 */
#include "config/config_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "common/env.hpp"
#include "common/text.hpp"

namespace vorn::config {

namespace fs = std::filesystem;

namespace {

// Change this array and kKnownList together: the array decides which keys are accepted, the list
// only appears in the error text.
constexpr std::string_view kKnownKeys[] = {"extends", "mode", "profile", "capabilities", "egress"};
constexpr std::string_view kKnownList = "extends, mode, profile, capabilities, egress";
// A configuration file is a few lines; anything far larger is refused
// rather than read into memory.
constexpr std::uintmax_t kMaxConfigBytes = 1 << 20;

// Resolves symbolic links and dots so that two spellings of one file compare equal. canonical
// fails on a missing file; the path as given then serves as its identity.
fs::path identity_of(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? p : c;
}

// True when `p` equals `root` or lies below it, component by component.
bool within(const fs::path& p, const fs::path& root) {
  // Whole components are compared, so root /w/app accepts /w/app/x but not /w/application. The
  // test is purely lexical: both paths must already be free of `..` and links.
  auto pi = p.begin();
  for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi) {
    if (ri->empty() && std::next(ri) == root.end()) break;  // trailing separator
    if (pi == p.end() || *pi != *ri) return false;
  }
  return true;
}

// Reads a regular file of bounded size as UTF-8 text; the error is the
// operating system's text (or a plain description).
std::expected<std::string, std::string> read_text(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(std::string(std::strerror(errno)));
  // A FIFO or device would block or never end; only plain files are read.
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
  // The limit is 1048576 bytes, and a file of exactly that size is still read.
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxConfigBytes)
    return std::unexpected(std::string("file too large for a configuration file"));
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::string(std::strerror(errno ? errno : EIO)));
  std::ostringstream ss;
  // For an empty file this sets failbit on ss, not on in, so the check below does not report a
  // read error and s is simply empty.
  ss << in.rdbuf();
  if (in.bad()) return std::unexpected(std::string("read error"));
  std::string s = std::move(ss).str();
  if (!text::is_valid_utf8(s)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return s;
}

// The outer error means a wrong type, the inner none means absent. JSON null counts as absent, so
// it leaves an inherited value in force, while an empty string is a value and overrides it.
std::expected<std::optional<std::string>, std::string> config_string(const json& obj, const char* member) {
  auto it = obj.find(member);
  if (it == obj.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return std::unexpected(fmt::format("\"{}\" must be a string", member));
  return std::optional<std::string>{it->get<std::string>()};
}

}  // namespace

// Only builds the path and never looks at the disk: a non-empty XDG_CONFIG_HOME wins even when no
// file lies there.
std::optional<fs::path> user_config_path() {
  if (auto x = env::get("XDG_CONFIG_HOME"); x && !x->empty()) return fs::path(*x) / "vorn" / "config.json";
  if (auto h = env::get("HOME"); h && !h->empty()) return fs::path(*h) / ".config" / "vorn" / "config.json";
  return std::nullopt;
}

std::expected<json, std::string> parse_json_reporting(std::string_view text) {
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    std::string m = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (m.rfind("[json.exception.", 0) == 0) {
      if (auto close = m.find("] "); close != std::string::npos) m.erase(0, close + 2);
    }
    // The reader quotes the offending token ("; last read: '…'"): leave the
    // file's content out of the message.
    static constexpr std::string_view kLast = "; last read: '";
    // A message ending in "invalid literal; last read: '{x'; expected string literal" becomes
    // "invalid literal; expected string literal". The cut runs from the first mark to the last "';
    // expected ", so quoted text that itself contains that phrase still goes completely. Without
    // such a tail, everything from the mark on is dropped.
    if (auto at = m.find(kLast); at != std::string::npos) {
      static constexpr std::string_view kExpected = "'; expected ";
      auto tail = m.rfind(kExpected);
      if (tail != std::string::npos && tail >= at + kLast.size())
        m.erase(at, tail + 1 - at);
      else
        m.erase(at);
    }
    return std::unexpected(std::move(m));
  }
}

// An empty array gives a list that is present but empty, which is not the same as none: it
// overrides an inherited list with nothing. Entries are kept as written, blanks and duplicates
// included.
std::expected<std::optional<std::vector<std::string>>, std::string> config_string_list(
    const json& obj, const std::string& member) {
  using Out = std::optional<std::vector<std::string>>;
  if (!obj.is_object()) return Out{};
  auto it = obj.find(member);
  if (it == obj.end() || it->is_null()) return Out{};
  if (!it->is_array()) return std::unexpected(fmt::format("\"{}\" must be an array of strings", member));
  std::vector<std::string> out;
  out.reserve(it->size());
  for (const auto& e : *it) {
    if (!e.is_string()) return std::unexpected(fmt::format("\"{}\" entries must be strings", member));
    out.push_back(e.get<std::string>());
  }
  return Out{std::move(out)};
}

// Lists are replaced, not joined: base capabilities [a, b] under an override of [c] give [c].
// `extends` is not carried over, as load_config_file follows it from the parsed document.
ProjectConfig merge_configs(ProjectConfig base, ProjectConfig over) {
  ProjectConfig r;
  r.mode = over.mode ? std::move(over.mode) : std::move(base.mode);
  r.profile = over.profile ? std::move(over.profile) : std::move(base.profile);
  r.capabilities = over.capabilities ? std::move(over.capabilities) : std::move(base.capabilities);
  r.egress = over.egress ? std::move(over.egress) : std::move(base.egress);
  return r;
}

std::expected<ProjectConfig, std::string> load_config_file(const fs::path& path, std::vector<fs::path>& loaded,
                                                           const std::optional<fs::path>& confine) {
  const fs::path id = identity_of(path);
  // Also reached without a true cycle, when two entries lead to the same base file.
  for (const auto& seen : loaded)
    if (seen == id) return std::unexpected(fmt::format("`extends` cycle through {}", path.string()));
  // Recorded before the file is read, so a file that extends itself is caught one level down. A
  // missing or broken file is listed too, and add_config_chain relies on that: it ignores the
  // result of the load and protects whatever the list holds.
  loaded.push_back(id);

  auto text = read_text(path);
  if (!text) return std::unexpected(fmt::format("reading {}: {}", path.string(), text.error()));
  auto parsed = parse_json_reporting(*text);
  if (!parsed) return std::unexpected(fmt::format("invalid config JSON: {}", parsed.error()));
  const json& doc = *parsed;
  if (!doc.is_object()) return std::unexpected(std::string("config must be a JSON object"));

  // One unknown key refuses the whole file, so a misspelt member is reported instead of being
  // silently without effect.
  for (const auto& [key, _] : doc.items()) {
    bool known = false;
    for (auto k : kKnownKeys) known = known || key == k;
    if (!known) return std::unexpected(fmt::format("unknown config key \"{}\" (known: {})", key, kKnownList));
  }

  ProjectConfig own;
  // Every member is type-checked before any `extends` entry is followed, so a mistake in this file
  // is reported ahead of those in its bases.
  auto ext = config_string_list(doc, "extends");
  if (!ext) return std::unexpected(ext.error());
  auto mode = config_string(doc, "mode");
  if (!mode) return std::unexpected(mode.error());
  auto profile = config_string(doc, "profile");
  if (!profile) return std::unexpected(profile.error());
  auto caps = config_string_list(doc, "capabilities");
  if (!caps) return std::unexpected(caps.error());
  auto egress = config_string_list(doc, "egress");
  if (!egress) return std::unexpected(egress.error());
  own.mode = std::move(*mode);
  own.profile = std::move(*profile);
  own.capabilities = std::move(*caps);
  own.egress = std::move(*egress);

  // Entries are relative to the file that names them, not to the current directory: "base/x.json"
  // in /w/.vorn.json means /w/base/x.json, and "y.json" in that file means /w/base/y.json. A bare
  // file name has no parent, hence ".".
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  ProjectConfig acc;
  for (const auto& entry : ext->value_or(std::vector<std::string>{})) {
    const fs::path rel(entry);
    if (confine) {
      // A project file is written by whoever controls the workspace: it may
      // only inherit from files inside it.
      std::error_code ec;
      // weakly_canonical resolves links and `..` but accepts missing parts, so a link inside the
      // directory that points out of it is refused here, while a missing file passes and fails
      // later in read_text. `confine` must itself be canonical for the comparison to hold.
      fs::path target = rel.is_absolute() ? rel : fs::weakly_canonical(fs::absolute(dir / rel, ec), ec);
      if (rel.is_absolute() || ec || !within(target, *confine))
        return std::unexpected(fmt::format(
            "`extends` entry \"{}\" in {} leaves {} (a project file may only extend files inside it)",
            entry, path.string(), confine->string()));
    }
    // Joining with an absolute path yields that path alone, which is how an unconfined file can
    // name any location. Passing `confine` on holds nested files to the same directory as the
    // first.
    auto base = load_config_file(dir / rel, loaded, confine);
    if (!base) return base;
    acc = merge_configs(std::move(acc), std::move(*base));
  }
  // With `extends` [a, b], acc now holds b over a; the file's own members go on top last.
  return merge_configs(std::move(acc), std::move(own));
}

std::expected<ProjectConfig, std::string> load_config(const fs::path& path, const std::optional<fs::path>& confine) {
  std::vector<fs::path> loaded;
  return load_config_file(path, loaded, confine);
}

}  // namespace vorn::config
