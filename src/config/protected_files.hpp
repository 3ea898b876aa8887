// The gate's own files: the files whose change would loosen the gate, remove
// it from a harness, or destroy or forge its record. The hook, the hook
// daemon and the MCP file and shell tools refuse to write, move or delete
// any of them. Shell commands are matched by the file names they carry,
// which is best-effort: an interpreter one-liner can still reach a file.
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
  dev_t dev = 0;
  ino_t ino = 0;
};

struct ProtectedFiles {
  std::vector<ProtectedFile> files;
};

// For the workspace root: the project file and every file of its `extends`
// chain; the user ceiling file and its chain; the harness files that hold
// the hook or a shim (project ones under the root and the current
// directory, and the user-level ones); the configured audit database with
// its -wal, -shm, -journal and -lock files; the anchor file; the audit and
// anchor key files.
ProtectedFiles gate_files(const std::filesystem::path& workspace_root);

// The protected file that `path` names (relative paths taken from `base`),
// as the same path, through a symbolic link, or as a hard link of it.
std::optional<std::filesystem::path> protected_target(const ProtectedFiles& set, const std::filesystem::path& base,
                                                      std::string_view path);

// The protected file that a shell command writes, truncates, moves or
// deletes by name: the targets of output redirections, the operands of rm,
// unlink, shred, truncate, tee, sed -i and mv, the destination of cp,
// install and ln, and dd's of=. A removal or move of a directory that holds
// a protected file counts, and so does a glob pattern that matches one.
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
