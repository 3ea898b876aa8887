// Workspace containment: every file the gateway touches lies beneath the
// workspace root. Paths are judged lexically, then on the file system, and
// the file is finally opened beneath the root in one step, so a link swapped
// in between the check and the use is refused too.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn::gateway {

struct FileError {
  enum class Kind { Containment, Io, TooLarge, NotUtf8 };
  Kind kind;
  std::string message;     // Containment: the message; Io: the system error's text
  std::uint64_t size = 0;  // TooLarge
  std::uint64_t max = 0;   // TooLarge

  static FileError containment(std::string m) { return {Kind::Containment, std::move(m)}; }
  static FileError io(std::string m) { return {Kind::Io, std::move(m)}; }
};

std::string file_error_text(const FileError& e);

inline constexpr std::uint64_t kReadFileCap = 1'048'576;

// Lexical check of a workspace-relative path: absolute paths and ".." that
// climbs above the root are refused. Gives the root joined with the kept
// components.
std::expected<std::filesystem::path, FileError> check_relative_path(const std::filesystem::path& root,
                                                                    std::string_view path);

// File-system check: the candidate (or its nearest existing ancestor),
// canonicalised, lies beneath the root. `given` is the path as the caller
// gave it, for messages.
std::expected<void, FileError> resolve_in_workspace(const std::filesystem::path& root,
                                                    const std::filesystem::path& candidate, std::string_view given);

// The hook's check: a relative path is joined to the root, an absolute one
// taken as it is, then judged by the file-system check alone.
std::expected<void, FileError> resolve_hook_path(const std::filesystem::path& root, std::string_view path);

// Absolute, every symbolic link resolved; the error is the system error's text.
std::expected<std::filesystem::path, std::string> canonicalize_workspace(const std::string& path);

// Reads a regular file of at most kReadFileCap bytes of UTF-8 beneath the
// (canonical) root, after both checks. Never blocks on a FIFO or device.
std::expected<std::string, FileError> read_workspace_file(const std::filesystem::path& root, std::string_view path);

// Creates missing parent directories and writes the whole content beneath
// the root, after both checks. Gives the number of bytes written.
std::expected<std::size_t, FileError> write_workspace_file(const std::filesystem::path& root, std::string_view path,
                                                           std::string_view content);

namespace detail {
// The one-component-at-a-time form of opening beneath `dirfd`, used where the
// kernel lacks openat2: ".." never climbs above `dirfd`, relative links are
// followed (when `follow_links`) and stay beneath it, absolute links give
// EXDEV, any link when not following gives ELOOP. A descriptor or -1 (errno).
int open_beneath_walk(int dirfd, const std::string& rel, std::uint64_t flags, std::uint64_t mode, bool follow_links);
}  // namespace detail

}  // namespace vorn::gateway
