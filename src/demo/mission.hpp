// The mission runner shared by the default mission and the examples: the
// scripted calls, the NDJSON events and the scratch audit database.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json_text.hpp"
#include "gateway/gateway.hpp"

namespace vorn::demo {

struct MissionStep {
  std::string label;
  json params;  // {"name": tool, "arguments": {...}}
};

// Runs the steps through the gateway one at a time, then writes one step
// event per audit record, the audit event and the verify event.
boost::asio::awaitable<CmdOutcome> run_mission_steps(const std::vector<MissionStep>& steps,
                                                     gateway::GatewayServer& gw, const std::string& audit_db);

// The one-line excerpt of a result text: line breaks become blanks, the
// text is trimmed and cut to 200 characters ("…" appended when cut).
std::string reason_excerpt(std::string_view text);

// Removes an audit database and its "-wal" and "-shm" companions, ignoring
// every error.
void reset_audit_db(const std::filesystem::path& path);

// Writes one event as a compact JSON line on standard output.
void write_event(const json& event);

// A mission never touches the configured audit log: when VORN_AUDIT_DB is
// set, a note on standard error names the scratch log used instead.
void note_configured_audit_db(const std::string& scratch_db);

}  // namespace vorn::demo
