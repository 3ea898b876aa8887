// The hook's side of the hook daemon's socket protocol: one compact JSON
// request and one compact JSON reply per unix-domain connection, with no
// line terminator; the client shuts down its writing side after the request
// and both sides read to the end of the stream. Blocking I/O, no runtime.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "common/json_text.hpp"
#include "hook/guard_mode.hpp"
#include "hook/normalise.hpp"

namespace vorn::hook {

// VORN_HOOKD_SOCK when set and not empty; else $XDG_RUNTIME_DIR/vorn-hookd.sock
// when that is set and not empty; else /tmp/vorn-hookd.sock.
std::filesystem::path hookd_socket_path();

// VORN_HOOKD_TIMEOUT_MS: trimmed, optional '+', unsigned decimal; unset,
// invalid or 0 gives 4000 ms.
std::chrono::milliseconds hookd_timeout_value();

// Sets the read and write time-outs of a socket; the error is the system's.
std::expected<void, std::string> hookd_timeout(int fd);

struct HookdVerdict {
  enum class Kind { Allow, Deny, Unrecognised };
  Kind kind = Kind::Unrecognised;
  std::string reason;  // for Deny
};

// What the hook tells the daemon besides the event, so that the daemon can
// never be looser than the hook itself: the hook's mode and workspace; and
// the audit log the hook would record in (audit::resolved_audit_db_path),
// which the daemon's answer must name.
struct AskContext {
  GuardMode mode = GuardMode::RideAlong;
  std::string workspace;
  std::string audit_log;
};

// The compact ask request for an event.
std::string hookd_ask_request(const HookEvent& event, const AskContext& ctx);

// Asks the daemon. Only a genuine daemon is asked and believed: a peer of
// the hook's own user (its socket credentials) running the hook's own
// executable (the same file, by device and inode), whose answer names the
// audit log the hook would record in (`audit_log`, compared with
// ctx.audit_log). An absent daemon (no connection), any other listener, or
// an answer that names no log or another gives Unrecognised; an I/O
// failure or a reply that is not JSON gives the error.
std::expected<HookdVerdict, std::string> hookd_ask(const std::filesystem::path& socket,
                                                   const HookEvent& event, const AskContext& ctx);

// "allow" → Allow; "deny" → Deny with the `reason` string (or ""); anything
// else Unrecognised.
HookdVerdict parse_hookd_verdict(const json& reply);

// Whether the process `pid` runs the same executable file as this one.
bool runs_this_program(pid_t pid);

// Sends a tool's result for the daemon's taint memory. No daemon (or a
// listener that is not a genuine one, as for hookd_ask) is success; the
// reply is read and ignored.
std::expected<void, std::string> hookd_post(const std::filesystem::path& socket, std::string_view tool,
                                            std::string_view result);

}  // namespace vorn::hook
