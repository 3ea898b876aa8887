/*
 * Answers hook requests over a Unix socket, one request and one reply per connection, the client
 * ending its request by closing its sending side. A single loop accepts connections and collects
 * requests without blocking; a whole request goes through a queue to a few answer threads, which
 * judge it, record the decision and write the reply. The threads share the daemon's state, and the
 * handler uses the taint and budget data each under its own lock. A descriptor has one owner at a
 * time: the loop while reading, then the answer thread.
 */
#include "hook/hookd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/text.hpp"
#include "gateway/policy_env.hpp"
#include "hook/hook_audit.hpp"
#include "hook/hookd_client.hpp"

namespace vorn::hook {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxRequestBytes = 1 << 20;

void say(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

std::int64_t now_ms() {
  using namespace std::chrono;
  // A system clock set before 1970 gives a negative count, which is recorded as 0.
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

// Owns a connected descriptor and closes it on every way out of the scope. Copying is off because
// two owners would close the same number twice, and by then it could belong to another connection.
class Conn {
 public:
  explicit Conn(int fd) : fd_(fd) {}
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  ~Conn() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads the request to the end of the stream within the deadline and the
// size bound. The error is the text for the connection-error message.
std::expected<std::string, std::string> read_request(int fd, std::chrono::milliseconds budget) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + budget;
  std::string out;
  char buf[8192];
  for (;;) {
    // Taken anew on each round, so a client that sends one byte at a time gets no more than the
    // budget in total.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return std::unexpected(std::string("request not received within the time-out"));
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left > 1'000'000 ? 1'000'000 : left));
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    // Nothing came within this wait; the top of the loop decides whether the deadline has passed.
    if (r == 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    // The client has shut down its sending side: this, not a length or a newline, marks the end of
    // the request.
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > kMaxRequestBytes) return std::unexpected(std::string("request larger than 1 MiB"));
  }
  if (!text::is_valid_utf8(out)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return out;
}

// Sends until nothing is left, since one send may take only part of the data. MSG_NOSIGNAL turns a
// client that has gone into an error return instead of a SIGPIPE.
std::expected<void, std::string> write_reply(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// The reply follows the allowed flag, not the decision word: a contained call has decision "allow"
// yet must reach the hook as "deny". A reason is sent only with a deny.
std::string reply_for(const HookdState& state, const GuardDecision& d) {
  json r = json::object();
  r["audit_log"] = state.audit_log;
  r["decision"] = d.allowed ? "allow" : "deny";
  r["reason"] = d.allowed ? std::string() : d.message;
  return to_json_text(r);
}

// Unlike a block, the record keeps decision "allow" with outcome "contained": the mode's rules
// passed the call, and the taint or budget check then stopped it.
GuardDecision contained(std::string message, std::string reason) {
  return GuardDecision{false, std::move(message), std::move(reason), "allow", "contained"};
}

}  // namespace

HookdListener::~HookdListener() {
  if (fd_ >= 0) ::close(fd_);
}

gateway::CallBudget hookd_budget_from_env() {
  gateway::CallBudget b;
  b.max_calls = gateway::env_u32("VORN_MAX_CALLS");
  b.max_calls_per_tool = gateway::env_u32("VORN_MAX_CALLS_PER_TOOL");
  b.rate_per_min = gateway::env_u32("VORN_RATE_PER_MIN");
  b.window_secs = 60;
  return b;
}

// The word "error" is neither allow nor deny, so the reply carries no verdict on the call.
std::string hookd_send_error(std::string_view reason) {
  json r = json::object();
  r["decision"] = "error";
  r["reason"] = std::string(reason);
  return to_json_text(r);
}

// A value of another type counts as absent: {"tool": 5} has no tool field here. A request that is
// not an object has no fields at all, so callers need no check of their own.
std::optional<std::string> json_string_field(const json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Judges in a fixed order: the mode's rules, the same rules for the hook's workspace, taint, then
// budget. Each later check runs only while the call is still allowed, so none can turn a refusal
// back into an allow. The record is appended before the reply is built, because a failed append
// can still change the answer.
std::string hookd_handle(HookdState& state, std::string_view request) {
  const json req = json::parse(request.begin(), request.end(), nullptr, false);
  if (req.is_discarded()) return hookd_send_error("request is not valid JSON");

  // A post-tool report carries no call to judge. Its result text is remembered for the taint check
  // on later calls, and it is acknowledged even when there is no text to remember.
  if (json_string_field(req, "phase") == std::optional<std::string>("post")) {
    if (auto result = json_string_field(req, "result"); result && !result->empty()) {
      std::lock_guard lock(state.taint_lock);
      state.taint.record(*result);
    }
    return to_json_text(json{{"ack", true}});
  }

  const auto tool = json_string_field(req, "tool");
  const auto kind_word = json_string_field(req, "kind");
  const auto kind = kind_word ? action_from_word(*kind_word) : std::nullopt;
  if (!tool || !kind) return hookd_send_error("unrecognised request shape");
  std::optional<std::string> payload;
  switch (*kind) {
    case ActionKind::Read:
    case ActionKind::Write: payload = json_string_field(req, "path"); break;
    case ActionKind::Exec: payload = json_string_field(req, "command"); break;
    case ActionKind::Fetch: payload = json_string_field(req, "url"); break;
    // Falls back to the tool name, so this kind always has a payload; the other kinds are refused
    // below without theirs.
    case ActionKind::Other: payload = json_string_field(req, "other_tool").value_or(*tool); break;
  }
  if (!payload) return hookd_send_error("unrecognised request shape");
  const HookEvent event{HookAction{*kind, *payload}, *tool};

  // The hook tells its own mode and workspace: the daemon never judges a
  // call more loosely than the hook that asks.
  config::HookConfig cfg = state.config;
  // The request can only tighten the mode: a daemon in guardrails stays there when asked with
  // ride-along and goes up for containment. A word that names no mode changes nothing.
  if (auto m = json_string_field(req, "mode"))
    if (auto pm = parse_hook_mode(*m)) cfg.mode = stricter(cfg.mode, *pm);
  GuardDecision d = decide_for_mode(cfg, event);
  if (d.allowed) {
    if (auto ws = json_string_field(req, "workspace"); ws && !ws->empty()) {
      std::error_code ec;
      fs::path hook_root = fs::canonical(fs::path(*ws), ec);
      if (!ec && hook_root != cfg.workspace) {
        config::HookConfig theirs = cfg;
        theirs.workspace = hook_root;
        // Both roots have to agree: the call is judged again with only the workspace swapped, and
        // just a refusal is taken over.
        if (GuardDecision d2 = decide_for_mode(theirs, event); !d2.allowed) d = std::move(d2);
      }
    }
  }

  // Only commands and fetches are searched for data seen earlier; the lock is held for the lookup
  // alone.
  if (d.allowed && (*kind == ActionKind::Exec || *kind == ActionKind::Fetch)) {
    bool hit;
    {
      std::lock_guard lock(state.taint_lock);
      hit = state.taint.find(*payload).has_value();
    }
    if (hit)
      d = contained("this call carries data read earlier this session (possible exfiltration) — contained",
                    "taint_block:exfil");
  }
  // Comes last, so a call already refused never reaches the budget.
  if (d.allowed) {
    std::optional<std::string> exhausted;
    {
      std::lock_guard lock(state.budget_lock);
      exhausted = gateway::check_budget(state.budget, "", event.tool, gateway::now_epoch_secs());
    }
    if (exhausted)
      d = contained(fmt::format("usage budget reached ({}) — contained", *exhausted),
                    fmt::format("budget_exceeded:{}", *exhausted));
  }

  // The record is built from d as it stands now. If the append fails and d becomes a block below,
  // that block is in the reply and on standard error only.
  audit::AuditRecord rec{event.tool, d.decision, d.outcome, fmt::format("{} (via:hookd)", d.reason), "", now_ms()};
  if (auto a = state.audit.append(std::move(rec)); !a) {
    const std::string failure = a.error().message();
    if (!d.allowed) {
      say(fmt::format("vorn hookd: audit append failed: {} (decision still applied)\n", failure));
    } else if (cfg.mode != GuardMode::RideAlong) {
      say(fmt::format("vorn hookd: audit append failed: {} (call denied: it cannot be recorded)\n", failure));
      d = GuardDecision::block(unrecordable_text(state.audit_log, failure));
    } else {
      // No allow goes out unrecorded: the hook, told nothing, decides the
      // call and records it (or says that it could not).
      say(fmt::format("vorn hookd: audit append failed: {} (no verdict given)\n", failure));
      return hookd_send_error(fmt::format("audit append failed: {}", failure));
    }
  }
  return reply_for(state, d);
}

std::expected<HookdListener, std::string> hookd_bind(const fs::path& path) {
  const std::string& p = path.native();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The size must stay below the array's, because the zeroed address supplies the closing null
  // byte: with Linux's 108 bytes the longest path is 107.
  if (p.empty() || p.size() >= sizeof(addr.sun_path))
    return std::unexpected(fmt::format("socket path too long or empty: {}", p));
  std::memcpy(addr.sun_path, p.data(), p.size());

  struct stat st {};
  // A socket file left by an earlier run would make bind fail. Only a socket is removed; lstat
  // does not follow links, so a link or a plain file stays and bind reports it.
  if (::lstat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) (void)::unlink(p.c_str());

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  // From here the listener owns the descriptor, so each error return below closes it.
  HookdListener listener(fd);
  // The socket file is created owner-only: no moment where another user
  // could connect. (Bound before any connection thread starts, so the mask
  // change affects nothing else.)
  const mode_t old_mask = ::umask(0177);
  // Under the mask 0177 the socket's 0777 becomes 0600. The errno is saved before the mask is put
  // back, so the report is about bind.
  const int b = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  const int bind_err = errno;
  ::umask(old_mask);
  if (b != 0) return std::unexpected(std::string(std::strerror(bind_err)));
  if (::chmod(p.c_str(), 0600) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (::listen(fd, 64) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return listener;
}

// Does the whole exchange on the calling thread and closes the descriptor whatever happens. The
// peer's user is checked before a byte is read, and a failed lookup is refused like a wrong user.
void hookd_serve_connection(HookdState& state, int fd) {
  Conn conn(fd);
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
    say(fmt::format("vorn hookd: refused a connection from uid {} (not the daemon's user)\n",
                    static_cast<long>(cred.uid)));
    return;
  }
  // A client that stops reading cannot hold the daemon either.
  (void)hookd_timeout(fd);
  auto request = read_request(fd, hookd_timeout_value());
  if (!request) {
    say(fmt::format("vorn hookd: connection error: {}\n", request.error()));
    return;
  }
  const std::string reply = hookd_handle(state, *request);
  if (auto w = write_reply(fd, reply); !w) say(fmt::format("vorn hookd: connection error: {}\n", w.error()));
}

namespace {

// Accepts one connection; -1 after a failure (reported, and followed by a
// pause when descriptors or memory ran out).
int accept_one(const HookdListener& listener) {
  const int cfd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
  if (cfd >= 0) return cfd;
  const int e = errno;
  if (e != EINTR) say(fmt::format("vorn hookd: accept error: {}\n", std::strerror(e)));
  if (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return -1;
}

}  // namespace

void hookd_serve_one(HookdState& state, const HookdListener& listener) {
  if (const int cfd = accept_one(listener); cfd >= 0) hookd_serve_connection(state, cfd);
}

// A quarter of the whole time-out, but at least 1 ms: 2000 ms gives 500 ms, while 3 ms would
// divide to 0 and drop each newcomer at once.
std::chrono::milliseconds hookd_first_byte_deadline() {
  return std::max(std::chrono::milliseconds(1), hookd_timeout_value() / 4);
}

namespace {

// A whole request waiting for an answer thread.
struct ToAnswer {
  int fd;
  std::string request;
};

// Hands requests from the loop to the answer threads in arrival order. The pending count spans
// from push to answered(), so it also covers requests already popped but still being worked on.
class AnswerQueue {
 public:
  void push(ToAnswer a) {
    // Counted before the request is visible: a fast thread could otherwise call answered() first
    // and wrap the unsigned count below zero, which would look like a full daemon.
    ++pending_;
    {
      std::lock_guard lock(mu_);
      q_.push_back(std::move(a));
    }
    cv_.notify_one();
  }
  ToAnswer pop() {
    std::unique_lock lock(mu_);
    // The predicate covers both a wake-up without cause and a request pushed before the wait
    // began.
    cv_.wait(lock, [&] { return !q_.empty(); });
    ToAnswer a = std::move(q_.front());
    q_.pop_front();
    return a;
  }
  void answered() { --pending_; }
  // Requests taken in and not yet answered (their connections still open).
  std::size_t pending() const { return pending_.load(); }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<ToAnswer> q_;
  std::atomic<std::size_t> pending_{0};
};

// Takes over the descriptor from the loop. It is closed on return, before the caller counts the
// request as answered, so pending() never misses an open connection.
void answer_whole_request(HookdState& state, ToAnswer a) {
  Conn conn(a.fd);
  if (!text::is_valid_utf8(a.request)) {
    say("vorn hookd: connection error: stream did not contain valid UTF-8\n");
    return;
  }
  const std::string reply = hookd_handle(state, a.request);
  // Blocking from here, under the time-out: a client that stops reading
  // holds up only this thread, and only that long.
  const int flags = ::fcntl(a.fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(a.fd, F_SETFL, flags & ~O_NONBLOCK);
  (void)hookd_timeout(a.fd);
  if (auto w = write_reply(a.fd, reply); !w) say(fmt::format("vorn hookd: connection error: {}\n", w.error()));
}

// A connection still sending its request.
struct Reading {
  int fd;
  std::chrono::steady_clock::time_point first_byte_due, whole_due;
  bool heard = false;  // a byte has come
  std::string request;
};

// Keeps 64 descriptors back for the process's other files, with a floor of 16 connections. A limit
// of 1024 allows up to 960, 81 gives 17, and 80 or less gives 16.
std::size_t hookd_connection_cap() {
  constexpr std::size_t kKeptBack = 64, kFloor = 16;
  std::size_t cap = kHookdMaxConnections;
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
    cap = std::min<std::size_t>(cap, lim.rlim_cur > kKeptBack + kFloor ? lim.rlim_cur - kKeptBack : kFloor);
  return cap;
}

}  // namespace

std::expected<void, std::string> hookd_serve(HookdState& state, const fs::path& path) {
  using clock = std::chrono::steady_clock;
  // The replies use MSG_NOSIGNAL, but messages to standard error do not; a closed pipe there would
  // otherwise end the daemon.
  std::signal(SIGPIPE, SIG_IGN);
  auto listener = hookd_bind(path);
  if (!listener) return std::unexpected(listener.error());
  const int lfd = listener->fd();
  // The accept loop below runs until the backlog is empty, and on a blocking socket its last
  // accept would hang every other connection.
  if (const int fl = ::fcntl(lfd, F_GETFL); fl >= 0) (void)::fcntl(lfd, F_SETFL, fl | O_NONBLOCK);
  say(fmt::format("vorn hookd: listening on {} (mode '{}')\n", path.string(), mode_name(state.config.mode)));

  // Whole requests are answered by a few threads; the state outlives them
  // (the loop never ends).
  AnswerQueue answers;
  // One thread is enough to serve, so a later failure to start one just leaves fewer. The detached
  // threads refer to this function's locals, so it must not return once one is running.
  for (std::size_t i = 0; i < kHookdAnswerThreads; ++i) {
    try {
      std::thread([&state, &answers] {
        for (;;) {
          answer_whole_request(state, answers.pop());
          answers.answered();
        }
      }).detach();
    } catch (const std::system_error&) {
      if (i == 0) return std::unexpected(std::string("no thread to answer requests"));
      break;
    }
  }

  const std::size_t cap = hookd_connection_cap();
  const auto first_byte = hookd_first_byte_deadline();
  const auto whole = hookd_timeout_value();
  std::vector<Reading> reading;  // in accept order
  std::vector<pollfd> polled;
  // Erasing shifts the later entries down, so a caller must not step its index after a drop.
  auto drop = [&](std::size_t i, const char* why) {
    if (why) say(fmt::format("vorn hookd: connection error: {}\n", why));
    ::close(reading[i].fd);
    reading.erase(reading.begin() + static_cast<std::ptrdiff_t>(i));
  };
  for (;;) {
    // Deadlines first: the silent and the slow go.
    const auto now = clock::now();
    auto next_due = now + std::chrono::hours(1);
    for (std::size_t i = 0; i < reading.size();) {
      // Once a byte has come only the whole deadline counts; until then the earlier of the two
      // does.
      const auto due = reading[i].heard ? reading[i].whole_due : std::min(reading[i].first_byte_due, reading[i].whole_due);
      if (due <= now) {
        drop(i, "request not received within the time-out");
        continue;
      }
      next_due = std::min(next_due, due);
      ++i;
    }
    // Connections waiting for their answer count against the cap too; with
    // every place taken by them, newcomers wait in the backlog a moment.
    const bool full = reading.empty() && answers.pending() >= cap;
    if (full) next_due = std::min(next_due, now + std::chrono::milliseconds(20));
    polled.clear();
    // The listener keeps slot 0 even when it is left out, since polled[k] belongs to reading[k -
    // 1]. poll skips a negative descriptor and reports no events for it.
    polled.push_back({full ? -1 : lfd, POLLIN, 0});
    for (const auto& r : reading) polled.push_back({r.fd, POLLIN, 0});
    // The cast rounds down, so 1 ms is added; without it the poll could wake just before the
    // deadline and spin with zero waits until it passed.
    const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(next_due - now).count() + 1;
    const int n = ::poll(polled.data(), polled.size(), static_cast<int>(std::min<long long>(wait_ms, 60'000)));
    if (n < 0) {
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // Reads: every connection with something to give, without waiting.
    std::vector<std::size_t> gone;
    for (std::size_t k = 1; k < polled.size(); ++k) {
      // Hang-ups and errors count as well as input: the recv below then tells an end of stream
      // from a failure.
      if (!polled[k].revents) continue;
      Reading& r = reading[k - 1];
      char buf[8192];
      for (;;) {
        const ssize_t got = ::recv(r.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (got > 0) {
          r.heard = true;
          r.request.append(buf, static_cast<std::size_t>(got));
          // The bound is checked after each chunk, so a request overshoots 1 MiB by less than one
          // buffer before it is dropped.
          if (r.request.size() > kMaxRequestBytes) {
            say("vorn hookd: connection error: request larger than 1 MiB\n");
            ::close(r.fd);
            r.fd = -1;
            break;
          }
          continue;
        }
        if (got == 0) {
          // The whole request: on to an answer thread.
          answers.push(ToAnswer{r.fd, std::move(r.request)});
          // Marks the entry as given away, so that it is erased below without closing a descriptor
          // the answer thread now owns.
          r.fd = -1;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          say(fmt::format("vorn hookd: connection error: {}\n", std::strerror(errno)));
          ::close(r.fd);
          r.fd = -1;
        }
        break;
      }
      if (r.fd < 0) gone.push_back(k - 1);
    }
    // Erased from the back, so the indices still to come stay right.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it)
      reading.erase(reading.begin() + static_cast<std::ptrdiff_t>(*it));
    // Accepts: every pending newcomer, making room at the cap.
    if (!(polled[0].revents & POLLIN)) continue;
    for (;;) {
      // At the cap the oldest silent connection gives way, or the oldest of all if every one has
      // sent something. With none left to drop, newcomers stay in the backlog.
      if (reading.size() + answers.pending() >= cap) {
        if (reading.empty()) break;
        std::size_t victim = 0;
        for (std::size_t i = 0; i < reading.size(); ++i)
          if (!reading[i].heard) {
            victim = i;
            break;
          }
        ::close(reading[victim].fd);
        reading.erase(reading.begin() + static_cast<std::ptrdiff_t>(victim));
      }
      const int cfd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (cfd < 0) {
        const int e = errno;
        // The backlog is empty or the call was interrupted; the next poll reports whoever is still
        // waiting.
        if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR) break;
        say(fmt::format("vorn hookd: accept error: {}\n", std::strerror(e)));
        if (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM) {
          // Room is made by the oldest silent connection, if any.
          for (std::size_t i = 0; i < reading.size(); ++i)
            if (!reading[i].heard) {
              drop(i, nullptr);
              break;
            }
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        break;
      }
      ucred cred{};
      socklen_t len = sizeof(cred);
      // Another user's connection is closed before it takes a place in the list, and the loop goes
      // on to the next newcomer.
      if (::getsockopt(cfd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
        say(fmt::format("vorn hookd: refused a connection from uid {} (not the daemon's user)\n",
                        static_cast<long>(cred.uid)));
        ::close(cfd);
        continue;
      }
      const auto at = clock::now();
      // Both deadlines run from the accept. Appending keeps the list in accept order, which the
      // search for the oldest connection relies on.
      reading.push_back(Reading{cfd, at + first_byte, at + whole, false, {}});
    }
  }
}

}  // namespace vorn::hook
