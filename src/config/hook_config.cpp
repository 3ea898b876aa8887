/*
 * Builds the hook's effective configuration from several sources, each held as a ConfigLayer whose
 * fields may be absent. load_hook_config lays the environment over the project file with
 * overlay_layers, combines the user file with the profile ceiling, and narrows the first result by
 * the second with clamp_layer. Fields stay absent through all of this, and defaults are filled in
 * only at the end. A file that cannot be used gives an empty layer and an entry in `broken`, so
 * loading goes on.
 */
#include "config/hook_config.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "common/env.hpp"
#include "common/text.hpp"
#include "gateway/policy_env.hpp"

namespace vorn::config {

namespace fs = std::filesystem;
using gateway::CapSet;

namespace {

// " Example.COM " becomes "example.com". A list of nothing but blanks comes out empty, yet the
// caller still stores it as present.
std::vector<std::string> normalise_hosts(const std::vector<std::string>& raw) {
  std::vector<std::string> out;
  for (const auto& h : raw) {
    auto t = text::trim(h);
    if (!t.empty()) out.push_back(text::ascii_lower(t));
  }
  return out;
}

// Exact comparison apart from ASCII case: "example.com" does not cover "api.example.com".
bool same_host(const std::string& a, const std::string& b) {
  return text::ascii_lower(a) == text::ascii_lower(b);
}

}  // namespace

std::expected<ConfigLayer, std::string> resolve_config(const ProjectConfig& cfg) {
  ConfigLayer layer;
  if (cfg.mode) {
    auto m = hook::parse_hook_mode(*cfg.mode);
    if (!m) return std::unexpected(fmt::format("unknown mode \"{}\"", *cfg.mode));
    layer.mode = *m;
  }
  // `capabilities` wins over `profile`, even when the two came from different files of one
  // `extends` chain. An empty array gives a present, empty set: nothing is granted, and the
  // default profile does not step in.
  if (cfg.capabilities) {
    CapSet set;
    for (const auto& name : *cfg.capabilities) {
      auto c = gateway::parse_capability(name);
      if (!c) return std::unexpected(fmt::format("unknown capability \"{}\"", name));
      set.insert(*c);
    }
    layer.granted = set;
  } else if (cfg.profile) {
    const gateway::Profile* p = gateway::profile_by_name(*cfg.profile);
    if (p == nullptr) return std::unexpected(fmt::format("unknown profile \"{}\"", *cfg.profile));
    layer.granted = p->caps();
  }
  if (cfg.egress) layer.egress = normalise_hosts(*cfg.egress);
  return layer;
}

// Presence decides, not content: an empty list in `first` still hides the one in `second`.
ConfigLayer overlay_layers(ConfigLayer first, ConfigLayer second) {
  ConfigLayer r;
  r.granted = first.granted ? first.granted : second.granted;
  r.egress = first.egress ? std::move(first.egress) : std::move(second.egress);
  r.mode = first.mode ? first.mode : second.mode;
  return r;
}

ConfigLayer clamp_layer(ConfigLayer base, ConfigLayer ceiling) {
  ConfigLayer r;
  if (base.granted && ceiling.granted)
    r.granted = base.granted->intersected(*ceiling.granted);
  else
    r.granted = base.granted ? base.granted : ceiling.granted;

  // Base [a, b] under ceiling [b, c] keeps [b]. With no host in common the result is an empty
  // list, not an absent one, so it still counts as configured.
  if (base.egress && ceiling.egress) {
    std::vector<std::string> kept;
    for (auto& h : *base.egress) {
      bool listed = false;
      for (const auto& c : *ceiling.egress) listed = listed || same_host(h, c);
      if (listed) kept.push_back(std::move(h));
    }
    r.egress = std::move(kept);
  } else {
    r.egress = base.egress ? std::move(base.egress) : std::move(ceiling.egress);
  }

  if (base.mode && ceiling.mode)
    r.mode = hook::stricter(*base.mode, *ceiling.mode);
  else
    r.mode = base.mode ? base.mode : ceiling.mode;
  return r;
}

ConfigLayer file_layer(const fs::path& path, const std::optional<fs::path>& confine,
                       std::vector<BrokenConfigFile>* broken) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Absent is absent; a file whose very metadata is out of reach (a
    // directory on the way made unreadable) may well exist.
    const int err = errno;
    if (err != ENOENT && err != ENOTDIR && broken != nullptr)
      broken->push_back({path, std::error_code(err, std::generic_category()).message()});
    return {};
  }
  auto loaded = load_config(path, confine);
  // Load errors and unknown values end in the same branch below. One bad value discards the whole
  // file, its valid fields included.
  std::expected<ConfigLayer, std::string> layer =
      loaded ? resolve_config(*loaded) : std::expected<ConfigLayer, std::string>(std::unexpected(loaded.error()));
  if (!layer) {
    std::fputs(fmt::format("vorn hook: ignoring {} — {}\n", path.string(), layer.error()).c_str(), stderr);
    if (broken != nullptr) broken->push_back({path, layer.error()});
    return {};
  }
  return *layer;
}

std::expected<HookConfig, std::string> load_hook_config(std::optional<hook::GuardMode> requested,
                                                        std::optional<hook::GuardMode> floor) {
  std::error_code ec;
  // canonical fails unless the directory exists. The resolved root also serves as the confinement
  // of the project file, whose check compares path components and so needs a path without links.
  const fs::path root = fs::canonical(fs::path(gateway::workspace_from_env()), ec);
  if (ec) return std::unexpected(ec.message());

  ConfigLayer env_layer;
  if (auto p = env::get("VORN_PROFILE"))
    if (const gateway::Profile* prof = gateway::profile_by_name(*p)) env_layer.granted = prof->caps();
  if (auto e = env::get_nonblank("VORN_EGRESS_ALLOW")) {
    std::vector<std::string> hosts;
    for (auto& h : text::split_list(*e)) hosts.push_back(text::ascii_lower(h));
    env_layer.egress = std::move(hosts);
  }
  // When no mode was requested this stays absent, and the project file's mode shows through the
  // overlay.
  env_layer.mode = requested;

  std::vector<BrokenConfigFile> broken;
  ConfigLayer project = file_layer(root / ".vorn.json", root, &broken);
  ConfigLayer merged = overlay_layers(std::move(env_layer), std::move(project));

  ConfigLayer user;
  if (auto up = user_config_path()) user = file_layer(*up, std::nullopt, &broken);

  ConfigLayer ceiling_profile;
  if (const gateway::Profile* cap = gateway::max_profile_ceiling()) ceiling_profile.granted = cap->caps();

  ConfigLayer ceiling = clamp_layer(std::move(user), std::move(ceiling_profile));
  // Where the merged layer has no value, clamp_layer takes the ceiling's. A ceiling that grants a
  // set thus becomes the grant itself when neither environment nor project names one, and the
  // reviewer default below is not used.
  ConfigLayer final_layer = clamp_layer(std::move(merged), std::move(ceiling));

  HookConfig cfg;
  cfg.workspace = root;
  cfg.mode = final_layer.mode.value_or(hook::GuardMode::RideAlong);
  // Applied after the default, so the floor also holds when no source sets a mode.
  if (floor) cfg.mode = hook::stricter(cfg.mode, *floor);
  // Taken from the optional because the value_or below turns an absent list and an empty one into
  // the same host set.
  cfg.egress_configured = final_layer.egress.has_value();
  cfg.broken = std::move(broken);
  cfg.granted = final_layer.granted.value_or(gateway::reviewer_profile().caps());
  cfg.egress = gateway::set_egress_schemes(gateway::build_host_set(final_layer.egress.value_or(std::vector<std::string>{})),
                                           gateway::egress_schemes_from_env());
  return cfg;
}

}  // namespace vorn::config
