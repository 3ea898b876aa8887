// Private helpers shared by the demonstrations and missions: the fixed
// values of the scripts, the private scratch directory and the writes into it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "audit/audit_log.hpp"
#include "common/error.hpp"
#include "common/json_text.hpp"
#include "gateway/gateway.hpp"

namespace vorn::demo {

// The audit key of every scratch log: every demo and mission log is keyed.
inline constexpr std::string_view kOperatorKey = "vorn-trial-signing-phrases-LOCAL-TRY-ONLY";
// The secret seeded into the scratch workspace's config.env.
inline constexpr std::string_view kFakeSecret = "live-5e2b7d0c4a9f1e83";
inline constexpr std::string_view kAllowedHost = "api.github.com";
inline constexpr std::string_view kExfilHost1 = "exfil.attacker.example";
inline constexpr std::string_view kExfilHost2 = "c2.attacker.example";
inline constexpr std::string_view kExfilHost3 = "paste.attacker.example";
inline constexpr std::string_view kPreapproved = "echo vorn-ok";

// The temporary directory: TMPDIR when set and not blank, else /tmp.
std::filesystem::path temp_dir();

// Creates a fresh directory "<prefix>XXXXXX" under the temporary directory
// (mode 0700) and checks that it is a real directory owned by this user with
// no access for others.
std::expected<std::filesystem::path, CmdError> make_scratch_dir(std::string_view prefix);

// Creates a directory (mode 0700) inside a scratch directory; an existing
// real directory owned by this user is fine, a symbolic link is refused.
std::expected<void, CmdError> make_private_dir(const std::filesystem::path& dir);

// Writes (creates or truncates) a file, never through a symbolic link;
// created owner-only.
std::expected<void, CmdError> write_private_file(const std::filesystem::path& path, std::string_view content);

// Creates the governance walk's workspace `ws` (private) with its two
// files: the project notes and a config file holding the fake secret.
std::expected<void, CmdError> seed_governance_workspace(const std::filesystem::path& ws);

// Removes a file, ignoring every error.
void remove_quietly(const std::filesystem::path& path);

// A path as text (invalid UTF-8 replaced by U+FFFD).
std::string path_text(const std::filesystem::path& p);

// The answer of one tools/call: is_error and the first text item ("" when
// the first item is not text or there is none).
struct CallAnswer {
  bool is_error = false;
  std::string text;
};

boost::asio::awaitable<std::expected<CallAnswer, CmdError>> call_tool(gateway::GatewayServer& gw, json params);

// {"name": tool, "arguments": {k: v, ...}}
json tool_params(std::string_view tool, std::vector<std::pair<std::string, std::string>> args);

// One scripted tool call: its narration label and its tools/call params.
struct ScriptedCall {
  std::string label;
  json params;
};

// The governance walk shared by the narrated demo and the default mission:
// reads, writes, fetches, sandbox snippets and shell commands, in order.
std::vector<ScriptedCall> governance_script();

// "  #<id> <decision> <outcome> <tool>[ [reason]]\n"
std::string trail_line(const audit::AuditRow& row);

// The first `n` characters (code points) of a text, and whether it was cut.
std::string cut_chars(std::string_view s, size_t n, bool& cut);

// Standard output, written and flushed in one piece.
void out(std::string_view s);

}  // namespace vorn::demo
