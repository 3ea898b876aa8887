// Session table of the Streamable HTTP transport, and session ids.
#include "mcp/session_table.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace mcp {

void SessionTable::insert(const std::string& id, std::string principal) {
  std::shared_ptr<PushHub> evicted;
  std::shared_ptr<PushHub> replaced;
  {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(id);
    if (it != sessions_.end()) {
      replaced = std::move(it->second.hub);
      sessions_.erase(it);
    } else if (sessions_.size() >= kMaxSessions) {
      evicted = evict_one_locked();
    }
    SessionEntry e;
    e.principal = std::move(principal);
    e.hub = std::make_shared<PushHub>();
    e.last_used = e.created = ++tick_;
    sessions_.emplace(id, std::move(e));
  }
  // Hubs are locked only once the table lock is released.
  if (evicted) evicted->close();
  if (replaced) replaced->close();
}

std::shared_ptr<PushHub> SessionTable::evict_one_locked() {
  // Sessions without an attached event stream go before those with one,
  // and among them those that have made no call go first, the youngest of
  // them first: a flood of `initialize` calls replaces its own sessions and
  // never an established session. Within the other ranks the longest idle
  // goes. `attached` reads a hub flag: a hub lock taken while the table
  // lock is held, but never the other way round, so no lock cycle arises.
  auto victim = sessions_.end();
  int victim_rank = 0;
  std::uint64_t victim_key = 0;  // smaller goes first
  for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
    const SessionEntry& e = it->second;
    const int rank = e.hub->attached() ? 2 : e.called ? 1 : 0;
    const std::uint64_t key = rank == 0 ? ~e.created : e.last_used;
    if (victim == sessions_.end() || rank < victim_rank || (rank == victim_rank && key < victim_key)) {
      victim = it;
      victim_rank = rank;
      victim_key = key;
    }
  }
  if (victim == sessions_.end()) return nullptr;
  auto hub = std::move(victim->second.hub);
  sessions_.erase(victim);
  return hub;
}

std::optional<SessionView> SessionTable::find(std::string_view id, std::string_view principal) {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(id);
  if (it == sessions_.end() || it->second.principal != principal) return std::nullopt;
  it->second.last_used = ++tick_;
  return SessionView{it->second.hub, it->second.initialized};
}

bool SessionTable::mark_initialized(std::string_view id, std::string_view principal) {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(id);
  if (it == sessions_.end() || it->second.principal != principal) return false;
  it->second.initialized = true;
  it->second.last_used = ++tick_;
  return true;
}

bool SessionTable::mark_called(std::string_view id, std::string_view principal) {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(id);
  if (it == sessions_.end() || it->second.principal != principal) return false;
  it->second.called = true;
  return true;
}

bool SessionTable::remove(std::string_view id, std::string_view principal) {
  std::shared_ptr<PushHub> hub;
  {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(id);
    if (it == sessions_.end() || it->second.principal != principal) return false;
    hub = std::move(it->second.hub);
    sessions_.erase(it);
  }
  hub->close();
  return true;
}

std::shared_ptr<PushHub> SessionTable::hub_of(std::string_view id) const {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  return it->second.hub;
}

std::size_t SessionTable::size() const {
  std::lock_guard lock(mu_);
  return sessions_.size();
}

std::shared_ptr<SessionTable> new_session_table() { return std::make_shared<SessionTable>(); }

std::string new_session_id() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Without the system's random source no id can be made safely.
      std::fputs("fatal: getrandom failed; cannot make a session id\n", stderr);
      std::abort();
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(32);
  for (unsigned char b : bytes) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 0xf]);
  }
  return id;
}

bool push_text_to_session(const SessionTable& table, std::string_view id, std::string frame_text) {
  auto hub = table.hub_of(id);
  if (!hub) return false;
  hub->push(std::move(frame_text));
  return true;
}

}  // namespace mcp
