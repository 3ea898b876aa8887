/*
 * Parses JSON without exceptions, turning nlohmann's discarded marker for bad input into nullopt.
 */
#include "common/json_text.hpp"

namespace vorn {

std::optional<json> parse_json(std::string_view text) {
  json j = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace vorn
