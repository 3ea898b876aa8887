/*
 * Maps the guard modes to their display names and maps the words a user may write, aliases
 * included, back to modes.
 */
#include "hook/guard_mode.hpp"

#include "common/text.hpp"

namespace vorn::hook {

std::string_view mode_name(GuardMode m) {
  switch (m) {
    case GuardMode::RideAlong: return "ride-along";
    case GuardMode::Guardrails: return "guardrails";
    case GuardMode::Containment: return "containment";
  }
  // Reached only by a value outside the enumerators.
  return "ride-along";
}

std::optional<GuardMode> parse_hook_mode(std::string_view name) {
  // Folded once here, so " Lockdown " equals "lockdown" below.
  const std::string w = text::ascii_lower(text::trim(name));
  if (w == "log" || w == "observe" || w == "ridealong" || w == "ride-along" || w == "ride_along")
    return GuardMode::RideAlong;
  if (w == "guard" || w == "guardrails") return GuardMode::Guardrails;
  if (w == "contain" || w == "lockdown" || w == "containment") return GuardMode::Containment;
  return std::nullopt;
}

}  // namespace vorn::hook
