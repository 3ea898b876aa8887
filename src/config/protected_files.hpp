// The gate's own files: the files whose change would loosen the gate, remove
// it from a harness, or destroy or forge its record. The hook, the hook
// daemon and the MCP file and shell tools refuse to write, move or delete
// any of them, and to read the secret ones (the keys). Shell commands are
// judged by what their text names (hook/shell_analysis.hpp): code assembled
// at run time stays out of reach.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::config {

struct ProtectedFile {
  std::filesystem::path path;       // absolute, lexically normal
  std::filesystem::path canonical;  // symbolic links resolved as far as they exist
  bool exists = false;
  bool secret = false;  // a key: reads are refused too
  dev_t dev = 0;
  ino_t ino = 0;
};

struct ProtectedFiles {
  std::vector<ProtectedFile> files;
};

// For the workspace root: the project file and every file of its `extends`
// chain; the user ceiling file and its chain; the harness files that hold
// the hook, a shim or the MCP wiring (Claude Code, Cursor, Windsurf,
// OpenCode, Pi and .mcp.json; project ones under the root and the current
// directory, and the user-level ones); the `vorn` executable that runs, the
// one the harness settings name and VORN_BIN; the configured audit database
// with its -wal, -shm, -journal and -lock files; the anchor file; the audit
// and anchor key files (secret) and the anchor public key.
ProtectedFiles gate_files(const std::filesystem::path& workspace_root);

// The secret files of that set alone (the audit and anchor key files): all
// that secret_target looks at, without gathering the rest.
ProtectedFiles gate_secret_files();

// The protected file that `path` names (relative paths taken from `base`),
// as the same path, through a symbolic link, or as a hard link of it.
std::optional<std::filesystem::path> protected_target(const ProtectedFiles& set, const std::filesystem::path& base,
                                                      std::string_view path);

// The secret file that a read of `path` reaches: the file itself, or with
// `tree` also a directory beneath which one lies.
std::optional<std::filesystem::path> secret_target(const ProtectedFiles& set, const std::filesystem::path& base,
                                                   std::string_view path, bool tree);

// The protected file (with `secrets_only` a secret one) that the absolute,
// lexically normal path `abs` is, or with `tree` also holds beneath it.
const ProtectedFile* match_protected(const ProtectedFiles& set, const std::filesystem::path& abs, bool tree,
                                     bool secrets_only);

// The same for an absolute glob pattern (fnmatch, with a leading period
// matched only explicitly; with `cross_dirs` a wildcard also matches `/`).
const ProtectedFile* match_protected_glob(const ProtectedFiles& set, const std::string& pattern, bool tree,
                                          bool secrets_only, bool cross_dirs = false);

// The protected file that a shell command writes, truncates, moves, deletes
// or changes by name, the secret file it reads, or a protected file that
// inline code it runs names (hook/shell_analysis.hpp). A removal or move of
// a directory that holds a protected file counts, and so does a glob
// pattern that matches one.
std::optional<std::filesystem::path> shell_protected_target(const ProtectedFiles& set,
                                                            const std::filesystem::path& base,
                                                            std::string_view command);

// The reason code of a refusal: "protected_config:" and the path as the
// call named it.
std::string protected_reason(std::string_view named);

// How a refusal of a shell command names the file: relative to `base` when
// it lies beneath it, else absolute.
std::string protected_display(const std::filesystem::path& base, const std::filesystem::path& file);

}  // namespace vorn::config
