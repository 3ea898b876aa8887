// Reading SCXML text into a Document.
#pragma once

#include <expected>
#include <string_view>

#include "statecharts/document.hpp"

namespace statecharts {

// Inline <scxml> charts nest at most this many levels, the outermost included.
inline constexpr unsigned kInlineChartDepthLimit = 64;
// XML elements nest at most this many levels in one text.
inline constexpr unsigned kElementDepthLimit = 1024;

// Parses one SCXML document. Only reads the text; no DTD is processed, no
// external entity is loaded and only the predefined entities and character
// references are expanded.
std::expected<Document, ScxmlError> parse_scxml(std::string_view text);

// Parses an inline child chart at the given parent depth.
std::expected<Document, ScxmlError> check_inline_depth(unsigned depth, std::string_view text);

// Text grammars of the typed datamodel.
std::expected<Condition, ScxmlError> parse_condition(const std::optional<std::string>& guard, bool ecmascript);
std::optional<Value> parse_literal(std::string_view text);
Value parse_content_value(std::string_view text);
std::string content_expr_text(std::string_view text);
std::optional<uint64_t> parse_delay(std::string_view text);

}  // namespace statecharts
