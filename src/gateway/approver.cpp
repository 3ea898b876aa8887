#include "gateway/approver.hpp"

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "common/text.hpp"
#include "gateway/json_read.hpp"

namespace vorn::gateway {

namespace {

void write_all(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string visible_command(std::string_view command) {
  // Shown as typed unless some character would not show as itself (a
  // control character, an escape sequence, a combining mark, bad UTF-8).
  bool plain = text::is_valid_utf8(command);
  for (std::size_t pos = 0; plain && pos < command.size();) {
    const std::size_t start = pos;
    const char32_t c = text::next_code_point(command, pos);
    if (c == '"' || c == '\\') continue;
    const std::string_view one = command.substr(start, pos - start);
    if (text::quoted(one).size() != one.size() + 2) plain = false;
  }
  return plain ? std::string(command) : text::quoted(command);
}

std::expected<void, std::string> PreapprovedApprover::approve(const ApprovalRequest& request) {
  if (commands_.contains(std::string(text::trim(request.command)))) return {};
  return std::unexpected(std::string("command is not on the pre-approved list"));
}

std::expected<void, std::string> TtyApprover::approve(const ApprovalRequest& request) {
  // Calls of several sessions may ask at once: the operator sees and
  // answers one question at a time.
  static std::mutex asking;
  std::lock_guard one_question(asking);
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty < 0) return std::unexpected(fmt::format("no tty for approval: {}", sys_error_text(errno)));
  const int answer_fd = ::fcntl(tty, F_DUPFD_CLOEXEC, 0);
  if (answer_fd < 0) {
    const int e = errno;
    ::close(tty);
    return std::unexpected(fmt::format("tty unavailable: {}", sys_error_text(e)));
  }
  write_all(tty, fmt::format("\n[vorn] approve {} ?\n    {}\n    [y/N]: \n", visible_command(request.tool),
                             visible_command(request.command)));
  // One line, at most 8192 bytes; end of input gives an empty answer.
  std::string line;
  bool failed = false;
  while (line.size() < 8192) {
    char c;
    const ssize_t n = ::read(answer_fd, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    if (n == 0) break;
    line += c;
    if (c == '\n') break;
  }
  ::close(answer_fd);
  ::close(tty);
  if (failed) return std::unexpected(std::string("failed to read approval"));
  const std::string a = text::ascii_lower(text::trim(line));
  if (a == "y" || a == "yes") return {};
  return std::unexpected(std::string("operator declined"));
}

std::expected<void, std::string> NoApprover::approve(const ApprovalRequest&) {
  return std::unexpected(std::string("no approver configured — shell stays off until HITL is set up"));
}

}  // namespace vorn::gateway
