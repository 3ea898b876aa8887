// The hook mode: how strictly the hook gate decides a tool call.
#pragma once

#include <optional>
#include <string_view>

namespace vorn::hook {

enum class GuardMode { RideAlong = 0, Guardrails = 1, Containment = 2 };

// "ride-along", "guardrails" or "containment": the name used in messages
// and reason texts.
std::string_view mode_name(GuardMode m);

// Trimmed, ASCII-case-insensitive, with the aliases log/observe/ridealong/
// ride_along, guard, contain/lockdown. None for any other word.
std::optional<GuardMode> parse_hook_mode(std::string_view name);

// The stricter of two modes.
inline GuardMode stricter(GuardMode a, GuardMode b) { return a > b ? a : b; }

}  // namespace vorn::hook
