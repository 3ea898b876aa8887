#include "gateway/command.hpp"

#include <array>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/env.hpp"
#include "common/text.hpp"
#include "gateway/json_read.hpp"

extern char** environ;

namespace vorn::gateway {

namespace {

constexpr std::string_view kMarker = "… (truncated)";

// Keeps the first bytes of a stream (enough to fill the limit after
// decoding) and drains the rest, remembering only whether it was blank.
struct Capture {
  std::string kept;
  bool blank = true;
  bool cut = false;

  void add(const char* data, std::size_t n) {
    constexpr std::size_t keep = kOutputLimit + 4;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = data[i];
      if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) blank = false;
    }
    const std::size_t room = kept.size() < keep ? keep - kept.size() : 0;
    kept.append(data, std::min(room, n));
    if (n > room) cut = true;
  }
};

std::string finish(const Capture& c, bool& blank) {
  std::string decoded = text::decode_utf8_lossy(c.kept);
  // Only ASCII white space was seen by the byte scan; let the decoded text
  // decide for the rest (Unicode white space) when everything was kept.
  if (!c.cut) blank = text::trim(decoded).empty();
  else blank = c.blank && text::trim(decoded).empty();
  std::string out = truncate_output(decoded);
  if (c.cut && !out.ends_with(kMarker)) out += kMarker;
  return out;
}

struct Pipe {
  int r = -1, w = -1;
  ~Pipe() {
    if (r >= 0) ::close(r);
    if (w >= 0) ::close(w);
  }
};

}  // namespace

bool is_secret_variable(std::string_view name) { return env::is_secret_name(name); }

std::string truncate_output(std::string_view text) {
  if (text.size() <= kOutputLimit) return std::string(text);
  std::size_t end = kOutputLimit;
  // Step back over continuation bytes so no character is split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  std::string out(text.substr(0, end));
  out += kMarker;
  return out;
}

std::expected<CommandResult, std::string> run_shell_command(const std::filesystem::path& workdir,
                                                            const std::string& command) {
  Pipe out, err;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(sys_error_text(errno));
  out.r = fds[0], out.w = fds[1];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(sys_error_text(errno));
  err.r = fds[0], err.w = fds[1];

  // The child's environment is the gateway's, less the audit and anchor keys.
  std::vector<char*> envp;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (is_secret_variable(entry.substr(0, entry.find('=')))) continue;
    envp.push_back(*e);
  }
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out.w, 1);
  posix_spawn_file_actions_adddup2(&fa, err.w, 2);
  posix_spawn_file_actions_addchdir_np(&fa, workdir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal dispositions and an empty mask.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string arg0 = "sh", arg1 = "-c", arg2 = command;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "sh", &fa, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(sys_error_text(rc));
  ::close(out.w), out.w = -1;
  ::close(err.w), err.w = -1;

  // Drain both pipes together so neither can fill up and stall the child.
  Capture cap_out, cap_err;
  std::array<pollfd, 2> pfd = {pollfd{out.r, POLLIN, 0}, pollfd{err.r, POLLIN, 0}};
  std::array<Capture*, 2> caps = {&cap_out, &cap_err};
  int open_streams = 2;
  char buf[65536];
  while (open_streams > 0) {
    const int n = ::poll(pfd.data(), pfd.size(), -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < pfd.size(); ++i) {
      if (pfd[i].fd < 0 || pfd[i].revents == 0) continue;
      const ssize_t got = ::read(pfd[i].fd, buf, sizeof buf);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        pfd[i].fd = -1;
        --open_streams;
        continue;
      }
      caps[i]->add(buf, static_cast<std::size_t>(got));
    }
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      status = -1;
      break;
    }
  }
  CommandResult r;
  r.exit_code = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  r.stdout_text = finish(cap_out, r.stdout_blank);
  r.stderr_text = finish(cap_err, r.stderr_blank);
  return r;
}

}  // namespace vorn::gateway
