/*
 * Builds the CmdError values that subcommands return and the diagnostic text they carry. Free
 * text, strerror messages and field values pass through text::quoted, so quotes and line breaks
 * inside them come out escaped, while variant and field names are written as given.
 * exit_with_status is the exception: it leaves the text empty and sets the status instead.
 */
#include "common/error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/text.hpp"

namespace vorn {

CmdError exit_with_status(int status) { return CmdError{"", status}; }

CmdError text_error(std::string_view text) { return CmdError{text::quoted(text)}; }

namespace {

// The kind of an operating-system error, by the usual names of the kinds.
const char* os_error_kind(int err) {
  switch (err) {
    case ENOENT: return "NotFound";
    // Both codes share one kind; the number printed by os_error still tells them apart.
    case EACCES: case EPERM: return "PermissionDenied";
    case EEXIST: return "AlreadyExists";
    case EINTR: return "Interrupted";
    case EINVAL: return "InvalidInput";
    // EWOULDBLOCK has the same value on Linux, so a second label for it would not compile there.
    case EAGAIN: return "WouldBlock";
    case EPIPE: return "BrokenPipe";
    case ECONNREFUSED: return "ConnectionRefused";
    case ECONNRESET: return "ConnectionReset";
    case ECONNABORTED: return "ConnectionAborted";
    case ENOTCONN: return "NotConnected";
    case EADDRINUSE: return "AddrInUse";
    case EADDRNOTAVAIL: return "AddrNotAvailable";
    case ETIMEDOUT: return "TimedOut";
    case ENOTDIR: return "NotADirectory";
    case EISDIR: return "IsADirectory";
    case ENOTEMPTY: return "DirectoryNotEmpty";
    case EROFS: return "ReadOnlyFilesystem";
    case ELOOP: return "FilesystemLoop";
    case ENOSPC: return "StorageFull";
    case EFBIG: return "FileTooLarge";
    case EBUSY: return "ResourceBusy";
    case ETXTBSY: return "ExecutableFileBusy";
    case EDEADLK: return "Deadlock";
    case EXDEV: return "CrossesDevices";
    case EMLINK: return "TooManyLinks";
    case ENAMETOOLONG: return "InvalidFilename";
    case E2BIG: return "ArgumentListTooLong";
    case ENOMEM: return "OutOfMemory";
    case ENOSYS: return "Unsupported";
    // An unlisted error still keeps its number and message in os_error.
    default: return "Uncategorized";
  }
}

}  // namespace

CmdError os_error(int err) {
  // Doubled braces are fmt's escape for literal ones. strerror may reuse its buffer on a later
  // call, so the message is copied into a string at once.
  return CmdError{fmt::format("Os {{ code: {}, kind: {}, message: {} }}", err, os_error_kind(err),
                              text::quoted(std::strerror(err)))};
}

std::string diag_form(std::string_view variant,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  std::string out(variant);
  if (fields.size() == 0) return out;
  out += " { ";
  bool first = true;
  for (const auto& [name, value] : fields) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += ": ";
    out += text::quoted(value);
  }
  out += " }";
  return out;
}

}  // namespace vorn
