// JSON: the text parser behind JSON.parse and JSON.rawJSON, the serializer
// behind JSON.stringify, and raw JSON objects. Every message of the family
// is here.
#pragma once

#include <cstddef>
#include <string_view>

#include "js/completion.hpp"
#include "js/interp.hpp"

namespace js {

// What the parser says about the text: the base texts below, each followed
// by " in JSON" (json_syntax_error).
inline constexpr std::string_view kJsonUnexpectedToken = "Unexpected token";
inline constexpr std::string_view kJsonTooDeep = "maximum nesting depth exceeded";
inline constexpr std::string_view kJsonInvalidLiteral = "Invalid literal";
inline constexpr std::string_view kJsonInvalidNumber = "Invalid number";
inline constexpr std::string_view kJsonExpectedString = "Expected string";
inline constexpr std::string_view kJsonUnterminatedString = "Unterminated string";
inline constexpr std::string_view kJsonBadEscape = "Bad escape";
inline constexpr std::string_view kJsonBadUnicodeEscape = "Bad unicode escape";
inline constexpr std::string_view kJsonBadControl = "Bad control character in string literal";
inline constexpr std::string_view kJsonExpectedColon = "Expected ':' after object key";
inline constexpr std::string_view kJsonAfterMember = "Expected ',' or '}' after object member";
inline constexpr std::string_view kJsonAfterElement = "Expected ',' or ']' after array element";
inline constexpr std::string_view kJsonTrailing = "Unexpected non-whitespace character after JSON";
inline constexpr std::string_view kJsonSuffix = " in JSON";

inline constexpr std::string_view kJsonReviverTooDeep = "Maximum JSON.parse reviver depth exceeded";
inline constexpr std::string_view kJsonBigInt = "Do not know how to serialize a BigInt";
inline constexpr std::string_view kJsonCircular = "Converting circular structure to JSON";
inline constexpr std::string_view kJsonStringifyTooDeep = "JSON.stringify exceeded maximum nesting depth";
inline constexpr std::string_view kRawJsonPadded = "JSON.rawJSON: empty or whitespace-padded raw JSON text";
inline constexpr std::string_view kRawJsonContainer =
    "JSON.rawJSON: the outermost value must not be an object or array";
inline constexpr std::string_view kInvalidStringLength = "Invalid string length";
inline constexpr std::string_view kInvalidArrayLength = "Invalid array length";

// Values nest at most this deep in parsed text and in the reviver's walk;
// containers at most this deep in serialized text.
inline constexpr size_t kJsonMaxDepth = 512;

// Installs stringify, parse, rawJSON and isRawJSON on the realm's JSON object.
void install_json(Interp& interp);

}  // namespace js
