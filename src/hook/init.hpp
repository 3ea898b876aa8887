// `vorn init <harness>`: wires the hook gate into Claude Code (a settings
// hook entry), OpenCode or Pi (a TypeScript shim), and writes the gate's
// configuration file, for the project or (--global) for the user. Never
// overwrites what a user wrote unless asked; --dry-run writes nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "hook/guard_mode.hpp"

namespace vorn::hook {

// The command; `args` are the words after `init`. Usage errors end the
// process with status 2.
CmdOutcome cmd_init(const std::vector<std::string>& args);

// The text for a shell to run `<exe> hook`, blocking (status 2) when the
// gate cannot be run: the path as it is when it holds only characters a
// shell takes literally, else single-quoted.
std::string gate_command(std::string_view exe_path);

// The same with `--floor <mode>` after `hook` (none, or ride-along: none):
// the mode no configuration file can lower.
std::string gate_command(std::string_view exe_path, std::optional<GuardMode> floor);

// Writes `content` to `path` through a temporary file in the same directory
// and a rename, so the file is either the old one or the new one, never a
// truncated one. An existing file's permission bits are kept.
std::expected<void, int> write_file_atomic(const std::filesystem::path& path, std::string_view content);

}  // namespace vorn::hook
