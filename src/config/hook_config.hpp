// The hook's configuration: workspace, hook mode, granted capabilities and
// egress allowlist, built from the environment, the project .vorn.json, the
// user ceiling file and VORN_MAX_PROFILE. The environment overrides the
// project file; the user file and VORN_MAX_PROFILE can only narrow.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.hpp"
#include "gateway/capabilities.hpp"
#include "gateway/egress.hpp"
#include "hook/guard_mode.hpp"

namespace vorn::config {

// One source after validation; every field may be absent.
struct ConfigLayer {
  std::optional<gateway::CapSet> granted;
  std::optional<std::vector<std::string>> egress;  // normalised host names
  std::optional<hook::GuardMode> mode;
};

// A configuration file that exists but could not be used (unreadable, not
// JSON, a broken `extends` chain, an unknown value): the gate cannot know
// what it asked for, so in the guard modes every call is refused.
struct BrokenConfigFile {
  std::filesystem::path path;
  std::string error;
};

struct HookConfig {
  std::filesystem::path workspace;  // canonical
  hook::GuardMode mode = hook::GuardMode::RideAlong;
  gateway::CapSet granted;
  gateway::EgressPolicy egress;
  // An allowlist is configured somewhere (environment, project or user
  // file), even when what remains of it after the ceiling is empty.
  bool egress_configured = false;
  std::vector<BrokenConfigFile> broken;
};

// Validates a loaded file: mode, capabilities (or else profile) and egress.
std::expected<ConfigLayer, std::string> resolve_config(const ProjectConfig& cfg);

// Each field from `first` when present, else from `second`.
ConfigLayer overlay_layers(ConfigLayer first, ConfigLayer second);

// `base` narrowed by `ceiling`: granted sets intersect, egress keeps the
// base entries the ceiling also lists, the stricter mode wins; a field set
// on one side only is taken from that side.
ConfigLayer clamp_layer(ConfigLayer base, ConfigLayer ceiling);

// The file at `path` as a layer: missing → empty, silently; broken → empty,
// with the "vorn hook: ignoring …" warning on standard error, and the file
// added to `broken` when given.
ConfigLayer file_layer(const std::filesystem::path& path, const std::optional<std::filesystem::path>& confine,
                       std::vector<BrokenConfigFile>* broken = nullptr);

// Builds the configuration; `requested` is the mode from the command line
// or VORN_HOOK_MODE (none for the daemon); `floor` is the mode the hook
// command itself carries (`--floor`): the mode in force is never looser
// than it, whatever the files say or whether they exist. Fails only when
// the workspace root cannot be canonicalised (the operating system's error
// text).
std::expected<HookConfig, std::string> load_hook_config(std::optional<hook::GuardMode> requested,
                                                        std::optional<hook::GuardMode> floor = std::nullopt);

}  // namespace vorn::config
