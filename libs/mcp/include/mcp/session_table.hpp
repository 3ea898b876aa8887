// The Streamable HTTP sessions of one listener.
//
// One `SessionTable` exists per Streamable HTTP listener, shared (by
// reference counting) between the transport and the gateway, which pushes
// its log notifications into a session through `push_to_session`. Every
// entry records the principal whose `initialize` created it, whether the
// client has sent `notifications/initialized`, and the session's push hub.
//
// The table holds at most 1,024 sessions: creating one more evicts one
// from the first non-empty group of: sessions without an attached event
// stream that have made no call (the youngest goes: a flood of handshakes
// replaces its own sessions, never an older one), sessions without a
// stream that have made a call (the longest idle goes), then those with a
// stream (the longest idle goes). A call is a `tools/call` request after
// the handshake. An evicted or deleted
// session's event stream is ended.
//
// The table lock is held only for map operations and flag changes, never
// together with a hub lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "mcp/frame.hpp"
#include "mcp/push_hub.hpp"

namespace mcp {

struct SessionEntry {
  std::string principal;  // empty for an anonymous caller
  std::shared_ptr<PushHub> hub;
  bool initialized = false;
  bool called = false;          // has made a call (see mark_called)
  std::uint64_t created = 0;    // table tick of its insert
  std::uint64_t last_used = 0;  // table tick of the last request naming it
};

// What a lookup gives the transport: the hub and the handshake state.
struct SessionView {
  std::shared_ptr<PushHub> hub;
  bool initialized = false;
};

class SessionTable {
 public:
  static constexpr std::size_t kMaxSessions = 1024;

  SessionTable() = default;
  SessionTable(const SessionTable&) = delete;
  SessionTable& operator=(const SessionTable&) = delete;

  // Records a new session (initialized false, a fresh hub); an entry under
  // the same id is replaced. Past the limit one session is evicted (see
  // above) and its hub closed.
  void insert(const std::string& id, std::string principal);

  // The session `id` when it exists and belongs to `principal`; marks it
  // as used. A session of another principal is not found.
  std::optional<SessionView> find(std::string_view id, std::string_view principal);

  // Sets the `initialized` flag; false when the session is not found (as
  // by `find`).
  bool mark_initialized(std::string_view id, std::string_view principal);

  // Records that the session has made a call (a tools/call after the
  // handshake); false when the session is not found (as by `find`).
  bool mark_called(std::string_view id, std::string_view principal);

  // Removes the session and ends its event stream; false when not found.
  bool remove(std::string_view id, std::string_view principal);

  // The hub of session `id` whoever owns it; none when there is no such
  // session. Used by pushes, which do not consult principal or handshake.
  std::shared_ptr<PushHub> hub_of(std::string_view id) const;

  std::size_t size() const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Map = std::unordered_map<std::string, SessionEntry, Hash, std::equal_to<>>;

  std::shared_ptr<PushHub> evict_one_locked();

  mutable std::mutex mu_;
  Map sessions_;
  std::uint64_t tick_ = 0;
};

std::shared_ptr<SessionTable> new_session_table();

// A new session id: 128 bits from the operating system's random source,
// as 32 lower-case hexadecimal digits.
std::string new_session_id();

// The gateway's way into a session: stores the notification frame (method
// and params, no id) in session `id`'s ring and wakes its event stream.
// True when the session exists; false (the message dropped) when no session
// has that id. A `notifications/message` below the level the session's
// client set is dropped (still true). Principal and handshake state are not
// consulted. Safe from any thread.
bool push_to_session(const SessionTable& table, std::string_view id, McpMethod method, json params);

// Stores an already encoded notification frame in session `id`'s ring and
// wakes its stream; false when no session has that id.
bool push_text_to_session(const SessionTable& table, std::string_view id, std::string frame_text);

}  // namespace mcp
