/*
 * Carries the hook's side of a conversation with the daemon over a unix socket. Asking for a
 * verdict and posting a tool's result both go through connect_daemon, which hands back a
 * descriptor only after checking the peer's user and executable. Each then writes one JSON
 * request, closes its sending side and reads until the peer closes. "No usable daemon" is kept
 * apart from an I/O error throughout: the first gives an Unrecognised verdict or a quiet success,
 * the second an error text.
 */
#include "hook/hookd_client.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

#include "common/env.hpp"
#include "common/text.hpp"

namespace vorn::hook {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kDefaultTimeout{4000};
// A reply is one small JSON object; a peer that streams more is not a daemon.
constexpr std::size_t kMaxReplyBytes = 1 << 20;

// Owns one descriptor and closes it on every return path. Copying is deleted because two owners
// would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string sys_error(int err) { return std::strerror(err); }

}  // namespace

// Follows the /proc exe links with stat and compares device and inode, so two paths to one file
// match while a separate copy of the program does not. A process that has gone or cannot be
// inspected counts as no match.
bool runs_this_program(pid_t pid) {
  if (pid <= 0) return false;
  struct stat mine {}, theirs {};
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  if (::stat("/proc/self/exe", &mine) != 0 || ::stat(exe.c_str(), &theirs) != 0) return false;
  return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

namespace {

// A connected socket to the daemon, its time-outs set before it connects;
// none when nobody is listening, or the listener runs as another user or
// another program (anything that is not this program's own `hookd`, as far
// as the socket's credentials tell).
std::expected<std::optional<int>, std::string> connect_daemon(const fs::path& socket) {
  const std::string& p = socket.native();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The length must stay below the array size: the zeroed address then keeps at least one NUL
  // after the copied path. A path that is empty or too long is treated as no daemon.
  if (p.empty() || p.size() >= sizeof(addr.sun_path)) return std::optional<int>{};
  std::memcpy(addr.sun_path, p.data(), p.size());

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(sys_error(errno));
  // Set before connect, because a blocking connect on a unix socket is also bounded by the send
  // time-out.
  if (auto t = hookd_timeout(fd); !t) {
    ::close(fd);
    return std::unexpected(t.error());
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return std::optional<int>{};
  }
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid() ||
      !runs_this_program(cred.pid)) {
    ::close(fd);
    return std::optional<int>{};
  }
  return std::optional<int>{fd};
}

std::expected<void, std::string> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a peer that has closed early into an EPIPE error here; otherwise SIGPIPE
    // could end the hook process. A send may take only part of the data, hence the loop.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(sys_error(errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::expected<std::string, std::string> read_to_end(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(sys_error(errno));
    }
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
    // Checked after each chunk, so the buffer passes the limit by at most one 4096-byte read
    // before the reply is refused.
    if (out.size() > kMaxReplyBytes) return std::unexpected(std::string("reply too large"));
  }
}

// One request/reply exchange on a connected socket.
std::expected<std::string, std::string> exchange(int fd, std::string_view request) {
  if (auto w = write_all(fd, request); !w) return std::unexpected(w.error());
  // The request has no terminator, so this end of stream is what tells the daemon it is whole.
  // Without it both sides would wait for each other until a time-out.
  if (::shutdown(fd, SHUT_WR) != 0) return std::unexpected(sys_error(errno));
  return read_to_end(fd);
}

}  // namespace

fs::path hookd_socket_path() {
  if (auto s = env::get("VORN_HOOKD_SOCK"); s && !s->empty()) return fs::path(*s);
  if (auto r = env::get("XDG_RUNTIME_DIR"); r && !r->empty()) return fs::path(*r) / "vorn-hookd.sock";
  return fs::path("/tmp/vorn-hookd.sock");
}

std::chrono::milliseconds hookd_timeout_value() {
  auto v = env::get("VORN_HOOKD_TIMEOUT_MS");
  if (!v) return kDefaultTimeout;
  std::string_view t = text::trim(*v);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return kDefaultTimeout;
  // Checking digits first rejects signs and units: "+250" has lost its plus and gives 250 ms,
  // while "-5" and "4s" give the default.
  for (char c : t)
    if (c < '0' || c > '9') return kDefaultTimeout;
  std::uint64_t ms = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), ms);
  // A number too big for 64 bits fails in from_chars and gives the default, whereas one that fits
  // but exceeds kCap is lowered to kCap.
  if (ec != std::errc() || ptr != t.data() + t.size() || ms == 0) return kDefaultTimeout;
  // Beyond what a timeval can hold is "forever" for any practical purpose.
  constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
  return std::chrono::milliseconds(static_cast<std::int64_t>(ms > kCap ? kCap : ms));
}

std::expected<void, std::string> hookd_timeout(int fd) {
  const auto ms = hookd_timeout_value().count();
  timeval tv{};
  // Split into whole seconds and microseconds: 4500 ms becomes 4 s and 500000 us. Zero would mean
  // no time-out at all to the kernel, which is why hookd_timeout_value never returns it.
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
    return std::unexpected(sys_error(errno));
  return {};
}

std::string hookd_ask_request(const HookEvent& event, const AskContext& ctx) {
  json req = json::object();
  req["version"] = "1";
  req["tool"] = event.tool;
  req["kind"] = std::string(action_word(event.action.kind));
  // The payload goes under one key chosen by kind. Read and Write share "path", so the daemon can
  // tell them apart only by "kind".
  switch (event.action.kind) {
    case ActionKind::Read:
    case ActionKind::Write: req["path"] = event.action.payload; break;
    case ActionKind::Exec: req["command"] = event.action.payload; break;
    case ActionKind::Fetch: req["url"] = event.action.payload; break;
    case ActionKind::Other: req["other_tool"] = event.action.payload; break;
  }
  req["mode"] = std::string(mode_name(ctx.mode));
  req["workspace"] = ctx.workspace;
  return to_json_text(req);
}

// Starts from Unrecognised and leaves it only on an exact "allow" or "deny", so a malformed reply
// can never be taken for permission.
HookdVerdict parse_hookd_verdict(const json& reply) {
  HookdVerdict v;
  if (!reply.is_object()) return v;
  auto d = reply.find("decision");
  if (d == reply.end() || !d->is_string()) return v;
  const auto& word = d->get_ref<const std::string&>();
  if (word == "allow") {
    v.kind = HookdVerdict::Kind::Allow;
  } else if (word == "deny") {
    v.kind = HookdVerdict::Kind::Deny;
    auto r = reply.find("reason");
    if (r != reply.end() && r->is_string()) v.reason = r->get<std::string>();
  }
  return v;
}

std::expected<HookdVerdict, std::string> hookd_ask(const fs::path& socket, const HookEvent& event,
                                                   const AskContext& ctx) {
  auto conn = connect_daemon(socket);
  if (!conn) return std::unexpected(conn.error());
  if (!*conn) return HookdVerdict{};
  Fd fd(**conn);
  auto reply = exchange(fd.get(), hookd_ask_request(event, ctx));
  if (!reply) return std::unexpected(reply.error());
  json parsed = json::parse(*reply, nullptr, false);
  if (parsed.is_discarded()) return std::unexpected(std::string("invalid data: reply is not JSON"));
  // A daemon that records elsewhere (or does not say where) has not
  // recorded this call where the hook's log would hold it.
  const auto log = parsed.is_object() ? parsed.find("audit_log") : parsed.end();
  // The tests run in this order so that the iterator is dereferenced only once it is known to
  // point at a string. An empty ctx.audit_log matches nothing, so no verdict is believed then.
  if (ctx.audit_log.empty() || log == parsed.end() || !log->is_string() ||
      log->get_ref<const std::string&>() != ctx.audit_log)
    return HookdVerdict{};
  return parse_hookd_verdict(parsed);
}

std::expected<void, std::string> hookd_post(const fs::path& socket, std::string_view tool,
                                            std::string_view result) {
  auto conn = connect_daemon(socket);
  if (!conn) return std::unexpected(conn.error());
  if (!*conn) return {};
  Fd fd(**conn);
  json req = json::object();
  req["version"] = "1";
  req["phase"] = "post";
  req["tool"] = std::string(tool);
  req["result"] = std::string(result);
  if (auto w = write_all(fd.get(), to_json_text(req)); !w) return w;
  if (::shutdown(fd.get(), SHUT_WR) != 0) return std::unexpected(sys_error(errno));
  (void)read_to_end(fd.get());
  return {};
}

}  // namespace vorn::hook
