/*
 * Checks workspace paths and opens, reads and writes files beneath the root. A path is first
 * reduced to plain components, then its nearest existing ancestor is resolved and compared with
 * the root, and finally the file is opened relative to a descriptor of the root. The last step
 * does not rely on the earlier ones: it enforces containment again while opening, through openat2
 * or a walk by component. Failures travel as errno up to open_failure, which sorts them into
 * containment and I/O errors. The root must already be canonical, because resolved paths are
 * compared with it component by component.
 */
#include "gateway/workspace.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include "common/text.hpp"
#include "gateway/json_read.hpp"

namespace vorn::gateway {

namespace fs = std::filesystem;

namespace {

// Sole owner of a descriptor, with -1 meaning none. Moving empties the source, so the descriptor
// is closed once; there is no assignment, which is why callers move into a fresh variable.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The kept components of a workspace-relative path (after the lexical check).
struct RelPath {
  // Holds no empty, "." or ".." entries. No entries at all means the root itself, which joined(0)
  // spells "." so that it can be opened like any other path.
  std::vector<std::string> parts;
  std::string joined(std::size_t n) const {
    if (n == 0) return ".";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
      if (i) s += '/';
      s += parts[i];
    }
    return s;
  }
  std::string all() const { return joined(parts.size()); }
};

std::expected<RelPath, FileError> lexical(std::string_view path) {
  if (path.starts_with('/'))
    return std::unexpected(FileError::containment(fmt::format("absolute paths are not allowed: {}", path)));
  // The system cuts a path at a NUL byte: such a path names another file
  // than the one checked, so it is refused outright.
  if (path.find('\0') != std::string_view::npos)
    return std::unexpected(FileError::containment(fmt::format("invalid path: {}", text::quoted(path))));
  RelPath rel;
  std::size_t pos = 0;
  // The bound includes path.size() so that the last component is handled and an empty path ends
  // after one pass. For "a/./b//../c" the loop keeps a, skips ".", keeps b, skips the empty part,
  // drops b at ".." and keeps c, giving a/c. The ".." is cancelled by text alone, before any link
  // is looked at; the later steps use the reduced form, so they all speak of the same file.
  while (pos <= path.size()) {
    auto slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view c = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (rel.parts.empty())
        return std::unexpected(FileError::containment(fmt::format("path escapes the workspace: {}", path)));
      rel.parts.pop_back();
      continue;
    }
    rel.parts.emplace_back(c);
  }
  return rel;
}

// Whether `p` is `root` or lies beneath it, compared component by component.
bool is_beneath(const fs::path& p, const fs::path& root) {
  // Comparing whole components keeps /srv/ws2/x from passing as beneath /srv/ws, which a plain
  // prefix test would allow. Nothing is resolved here, so both paths must already be free of links
  // and "..".
  auto pi = p.begin();
  for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // a trailing separator of the root
    if (pi == p.end() || *pi != *ri) return false;
  }
  return true;
}

std::vector<std::string> split_components(std::string_view path) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    auto slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    // Empty parts are dropped, but "." and ".." are kept: in a link target they must be applied
    // during the walk, at the directory reached by then.
    if (slash > pos) out.emplace_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return out;
}

// Opens `rel` beneath the directory `dirfd` in one step: no component, link
// target or ".." may leave it, and magic links are refused. Kernels without
// openat2 get the same rules from a walk of one component at a time.
int open_beneath(int dirfd, const std::string& rel, std::uint64_t flags, std::uint64_t mode,
                 std::uint64_t resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS) {
  struct open_how how {};
  how.flags = flags | O_CLOEXEC;
  // openat2 rejects a non-zero mode when nothing can be created, and unknown bits in the
  // structure, hence this condition and the zeroed `how`.
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = resolve;
  while (true) {
    const long fd = ::syscall(SYS_openat2, dirfd, rel.c_str(), &how, sizeof how);
    if (fd < 0 && errno == EINTR) continue;
    if (fd < 0 && errno == ENOSYS)
      return detail::open_beneath_walk(dirfd, rel, flags, mode, (resolve & RESOLVE_NO_SYMLINKS) == 0);
    return static_cast<int>(fd);
  }
}

FileError open_failure(int err, std::string_view given) {
  // ELOOP covers both a link met where none is allowed and a chain that is too long; either way
  // containment was not shown, so it is reported like EXDEV.
  if (err == EXDEV || err == ELOOP)
    return FileError::containment(fmt::format("path resolves outside the workspace (symlink): {}", given));
  if (err == ENOSYS)
    return FileError::containment(
        fmt::format("cannot verify path stays within the workspace (kernel lacks openat2): {}", given));
  // write_workspace_file recognises a missing directory by comparing this text with that of
  // ENOENT, so the wording must stay the bare system text.
  return FileError::io(sys_error_text(err));
}

// Opens `rel` (the root joined with it is `joined`) beneath the root. The
// one-step walk refuses every absolute link, also one that stays inside;
// for those the canonical path is checked again and opened with no link at
// all allowed, so a link swapped in meanwhile is still refused.
std::expected<Fd, FileError> open_contained(const fs::path& root, int rootfd, const RelPath& rel, std::size_t n,
                                            std::uint64_t flags, std::uint64_t mode, std::string_view given) {
  Fd fd(open_beneath(rootfd, rel.joined(n), flags, mode));
  if (fd.ok()) return fd;
  // Only EXDEV earns a second try. Take root /ws, an absolute link /ws/cur to /ws/v2 and the path
  // cur/a.txt: the first open fails, realpath gives /ws/v2/a.txt, and v2/a.txt is then opened from
  // the root with no links allowed.
  if (errno != EXDEV) return std::unexpected(open_failure(errno, given));
  fs::path joined = root;
  for (std::size_t i = 0; i < n; ++i) joined /= rel.parts[i];
  char buf[PATH_MAX];
  fs::path canon;
  if (::realpath(joined.c_str(), buf) != nullptr) {
    canon = buf;
  } else if (errno == ENOENT && n > 0 && ::realpath(joined.parent_path().c_str(), buf) != nullptr) {
    // The last component is appended unresolved. Should it be a dangling link, the second open
    // refuses it, since that one follows no links.
    canon = fs::path(buf) / rel.parts[n - 1];  // a file about to be created
  } else {
    return std::unexpected(open_failure(EXDEV, given));
  }
  if (!is_beneath(canon, root)) return std::unexpected(open_failure(EXDEV, given));
  const fs::path inner = canon.lexically_relative(root);
  const std::string inner_text = inner.empty() ? std::string(".") : inner.string();
  Fd again(open_beneath(rootfd, inner_text, flags, mode, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS));
  if (!again.ok()) return std::unexpected(open_failure(errno, given));
  return again;
}

std::expected<Fd, FileError> open_root(const fs::path& root) {
  // O_PATH gives a handle that serves only as a starting point for the opens beneath it, so the
  // directory need not be readable.
  Fd fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.ok()) return std::unexpected(FileError::io(sys_error_text(errno)));
  return fd;
}

// Both checks, then the relative path to open beneath the root.
std::expected<RelPath, FileError> contained(const fs::path& root, std::string_view path) {
  auto rel = lexical(path);
  if (!rel) return std::unexpected(rel.error());
  fs::path joined = root;
  for (const auto& p : rel->parts) joined /= p;
  if (auto ok = resolve_in_workspace(root, joined, path); !ok) return std::unexpected(ok.error());
  return rel;
}

}  // namespace

namespace detail {

int open_beneath_walk(int dirfd, const std::string& rel, std::uint64_t flags, std::uint64_t mode, bool follow_links) {
  // One descriptor for each directory from the start down to the current one. A ".." pops the
  // stack instead of asking the file system for a parent, so a directory moved meanwhile cannot
  // lead the walk above its start.
  std::vector<Fd> stack;
  // A duplicate, because the stack closes what it holds and `dirfd` stays the caller's.
  stack.emplace_back(::fcntl(dirfd, F_DUPFD_CLOEXEC, 0));
  if (!stack.back().ok()) return -1;
  std::vector<std::string> todo = split_components(rel);
  std::reverse(todo.begin(), todo.end());  // a stack: the next component at the back
  int links = 0;
  // O_NOFOLLOW stops the system from following a link in the last component by itself; the walk
  // reads the target and applies its own rules.
  const int open_flags = static_cast<int>(flags) | O_CLOEXEC | O_NOFOLLOW;
  if (todo.empty()) return ::openat(stack.back().get(), ".", open_flags & ~O_CREAT, static_cast<mode_t>(mode));
  while (!todo.empty()) {
    const std::string c = std::move(todo.back());
    todo.pop_back();
    if (c == ".") {
      if (todo.empty()) return ::openat(stack.back().get(), ".", open_flags & ~O_CREAT, static_cast<mode_t>(mode));
      continue;
    }
    if (c == "..") {
      // Only the starting directory is left, so one more step up would leave it. EXDEV is what
      // openat2 reports in this case.
      if (stack.size() == 1) {
        errno = EXDEV;
        return -1;
      }
      stack.pop_back();
      if (todo.empty()) return ::openat(stack.back().get(), ".", open_flags & ~O_CREAT, static_cast<mode_t>(mode));
      continue;
    }
    const bool last = todo.empty();
    const int fd = last ? ::openat(stack.back().get(), c.c_str(), open_flags, static_cast<mode_t>(mode))
                        : ::openat(stack.back().get(), c.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      if (last) return fd;
      stack.emplace_back(fd);
      continue;
    }
    const int err = errno;
    // A link shows up as ELOOP, or as ENOTDIR when O_DIRECTORY was asked for. An ordinary file in
    // the middle of a path also gives ENOTDIR, so readlinkat has to tell the two apart.
    if (err != ELOOP && err != ENOTDIR) return -1;
    char buf[PATH_MAX];
    const ssize_t n = ::readlinkat(stack.back().get(), c.c_str(), buf, sizeof buf);
    if (n < 0) {
      errno = err;  // not a link: the open's own failure
      return -1;
    }
    // Forty links are followed and the next one fails, so a link that points to itself ends the
    // walk instead of looping forever.
    if (!follow_links || ++links > 40) {
      errno = ELOOP;
      return -1;
    }
    const std::string_view target(buf, static_cast<std::size_t>(n));
    if (target.starts_with('/')) {
      errno = EXDEV;  // as openat2 beneath a root: absolute links are refused
      return -1;
    }
    auto parts = split_components(target);
    // The target takes the link's place, pushed in reverse so that its first part comes off next.
    // With z still to do, a link to x/../y continues as x, "..", y, z, starting in the directory
    // that holds the link.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back(std::move(*it));
  }
  // Reached only if a link target had no components and nothing else was left to open.
  errno = ENOENT;
  return -1;
}

}  // namespace detail

std::string file_error_text(const FileError& e) {
  switch (e.kind) {
    case FileError::Kind::Containment:
      return fmt::format("denied (workspace containment): {}", e.message);
    case FileError::Kind::Io:
      return fmt::format("io error: {}", e.message);
    case FileError::Kind::TooLarge:
      return fmt::format("file too large: {} bytes (max {})", e.size, e.max);
    case FileError::Kind::NotUtf8:
      return "file is not valid UTF-8";
  }
  return {};
}

std::expected<fs::path, FileError> check_relative_path(const fs::path& root, std::string_view path) {
  auto rel = lexical(path);
  if (!rel) return std::unexpected(rel.error());
  fs::path joined = root;
  for (const auto& p : rel->parts) joined /= p;
  // Nothing on disk is consulted, so the result may not exist or may pass through links. An empty
  // path gives the root.
  return joined;
}

std::expected<void, FileError> resolve_in_workspace(const fs::path& root, const fs::path& candidate,
                                                    std::string_view given) {
  fs::path probe = candidate;
  while (true) {
    struct stat st;
    // lstat, not stat: a dangling link counts as existing, so the climb stops there and realpath
    // fails on it. With stat the climb would pass over the link and approve its parent instead. If
    // only /ws/a exists, /ws/a/b/c.txt is judged by /ws/a.
    if (::lstat(probe.c_str(), &st) == 0) break;
    if (!probe.has_relative_path() || probe == probe.parent_path())
      return std::unexpected(
          FileError::containment(fmt::format("cannot resolve path within the workspace: {}", given)));
    probe = probe.parent_path();
  }
  char buf[PATH_MAX];
  if (::realpath(probe.c_str(), buf) == nullptr)
    return std::unexpected(FileError::containment(
        fmt::format("cannot verify path stays within the workspace (broken symlink?): {}", given)));
  if (!is_beneath(fs::path(buf), root))
    return std::unexpected(
        FileError::containment(fmt::format("path resolves outside the workspace (symlink): {}", given)));
  return {};
}

std::expected<void, FileError> resolve_hook_path(const fs::path& root, std::string_view path) {
  // The lexical check, which refuses NUL bytes elsewhere, is not run on this way, and the system
  // calls below would see the path only up to that byte.
  if (path.find('\0') != std::string_view::npos)
    return std::unexpected(FileError::containment(fmt::format("invalid path: {}", text::quoted(path))));
  const fs::path p(path);
  return resolve_in_workspace(root, p.is_absolute() ? p : root / p, path);
}

std::expected<fs::path, std::string> canonicalize_workspace(const std::string& path) {
  char buf[PATH_MAX];
  // The path must exist, and a relative one is taken from the current directory. The result has
  // the form that is_beneath expects of a root.
  if (::realpath(path.c_str(), buf) == nullptr) return std::unexpected(sys_error_text(errno));
  return fs::path(buf);
}

std::expected<std::string, FileError> read_workspace_file(const fs::path& root, std::string_view path) {
  auto rel = contained(root, path);
  if (!rel) return std::unexpected(rel.error());
  auto rootfd = open_root(root);
  if (!rootfd) return std::unexpected(rootfd.error());
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  auto opened = open_contained(root, rootfd->get(), *rel, rel->parts.size(), O_RDONLY | O_NOCTTY | O_NONBLOCK, 0, path);
  if (!opened) return std::unexpected(opened.error());
  Fd fd = std::move(*opened);
  struct stat st;
  // Asks the open descriptor, not the path, so type and size belong to the very file that is read
  // below even if the name is replaced.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(FileError::io(sys_error_text(errno)));
  if (S_ISDIR(st.st_mode)) return std::unexpected(FileError::io(sys_error_text(EISDIR)));
  if (!S_ISREG(st.st_mode)) return std::unexpected(FileError::io("not a regular file"));
  if (static_cast<std::uint64_t>(st.st_size) > kReadFileCap)
    return std::unexpected(
        FileError{FileError::Kind::TooLarge, {}, static_cast<std::uint64_t>(st.st_size), kReadFileCap});
  // Read at most the cap plus one byte: a file that grows meanwhile is
  // still refused as too large, never read without bound.
  std::string out;
  out.resize(static_cast<std::size_t>(kReadFileCap) + 1);
  std::size_t got = 0;
  // A read may return fewer bytes than asked, so the loop runs until end of file or a full buffer.
  // A file of exactly 1,048,576 bytes leaves the extra byte unused and passes; one byte more fills
  // the buffer and is refused.
  while (got < out.size()) {
    const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileError::io(sys_error_text(errno)));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kReadFileCap) return std::unexpected(FileError{FileError::Kind::TooLarge, {}, got, kReadFileCap});
  out.resize(got);
  if (!text::is_valid_utf8(out)) return std::unexpected(FileError{FileError::Kind::NotUtf8, {}});
  return out;
}

std::expected<std::size_t, FileError> write_workspace_file(const fs::path& root, std::string_view path,
                                                           std::string_view content) {
  auto rel = contained(root, path);
  if (!rel) return std::unexpected(rel.error());
  auto rootfd = open_root(root);
  if (!rootfd) return std::unexpected(rootfd.error());
  // Missing parent directories, each created inside a directory opened
  // beneath the root.
  for (std::size_t i = 1; i < rel->parts.size(); ++i) {
    auto dir = open_contained(root, rootfd->get(), *rel, i, O_PATH | O_DIRECTORY, 0, path);
    if (dir) continue;
    // Only a missing directory is worth creating; a containment refusal or any other error ends
    // the write. For a/b/c.txt with nothing there, the pass for i = 1 creates a in the root (zero
    // components), and i = 2 creates b inside a.
    if (dir.error().kind != FileError::Kind::Io || dir.error().message != sys_error_text(ENOENT))
      return std::unexpected(dir.error());
    auto parent = open_contained(root, rootfd->get(), *rel, i - 1, O_PATH | O_DIRECTORY, 0, path);
    if (!parent) return std::unexpected(parent.error());
    // EEXIST means someone else made the entry first. It is not trusted for that: the next open
    // goes through the contained path again and fails if the entry is not a directory inside the
    // root.
    if (::mkdirat(parent->get(), rel->parts[i - 1].c_str(), 0777) != 0 && errno != EEXIST)
      return std::unexpected(FileError::io(sys_error_text(errno)));
  }
  auto opened = open_contained(root, rootfd->get(), *rel, rel->parts.size(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_NONBLOCK, 0666, path);
  if (!opened) return std::unexpected(opened.error());
  Fd fd = std::move(*opened);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(FileError::io(sys_error_text(errno)));
  // Checked before the first byte is written, so content does not go to a device or a FIFO that
  // happened to open.
  if (!S_ISREG(st.st_mode)) return std::unexpected(FileError::io("not a regular file"));
  std::size_t done = 0;
  // write may accept only part of the data, so the rest is sent again from `done`. Empty content
  // skips the loop and leaves the file as O_TRUNC made it, empty.
  while (done < content.size()) {
    const ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileError::io(sys_error_text(errno)));
    }
    done += static_cast<std::size_t>(n);
  }
  return content.size();
}

}  // namespace vorn::gateway
