// The configuration file shared by the project file (.vorn.json) and the
// user ceiling file: a JSON object with the optional members extends, mode,
// profile, capabilities and egress. `extends` chains are resolved here.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.hpp"

namespace vorn::config {

// One configuration file as read, its `extends` chain resolved.
struct ProjectConfig {
  std::vector<std::string> extends;
  std::optional<std::string> mode;
  std::optional<std::string> profile;
  std::optional<std::vector<std::string>> capabilities;
  std::optional<std::vector<std::string>> egress;
};

// $XDG_CONFIG_HOME/vorn/config.json, else $HOME/.config/vorn/config.json
// (each only when set and not empty), else none.
std::optional<std::filesystem::path> user_config_path();

// Loads a file and everything it extends. With `confine` set (the project
// file), every `extends` entry must be a relative path that stays inside
// that directory; the user file passes none and may name any path.
std::expected<ProjectConfig, std::string> load_config(
    const std::filesystem::path& path, const std::optional<std::filesystem::path>& confine = std::nullopt);

// One step of a load: `loaded` collects the identities of the files read so
// far and is never shortened, so no file is read twice in one load.
std::expected<ProjectConfig, std::string> load_config_file(
    const std::filesystem::path& path, std::vector<std::filesystem::path>& loaded,
    const std::optional<std::filesystem::path>& confine = std::nullopt);

// Absent or null: none; an array of strings: the list; otherwise an error
// naming the member.
std::expected<std::optional<std::vector<std::string>>, std::string> config_string_list(
    const json& object, const std::string& member);

// Each field from the override when present, else from the base.
ProjectConfig merge_configs(ProjectConfig base, ProjectConfig over);

// Parses one JSON value (white space around it allowed). The error is the
// JSON reader's message with its position, without quoting the text itself.
std::expected<json, std::string> parse_json_reporting(std::string_view text);

}  // namespace vorn::config
