/*
 * Names error kinds and renders an engine error as debug text, trying the syntax and fatal forms
 * before the thrown one, whose payload is a native error or a script value.
 */
#include <fmt/format.h>

#include "js/completion.hpp"

namespace js {

std::string_view error_kind_name(ErrorKind k) {
  // Indexed by the enumerator's number, so the order here must follow ErrorKind: 2 gives
  // "RangeError".
  static constexpr std::string_view names[] = {"Error",          "TypeError",      "RangeError",
                                               "ReferenceError", "SyntaxError",    "AggregateError",
                                               "URIError",       "SuppressedError", "EvalError"};
  return names[static_cast<uint8_t>(k)];
}

EngineError::EngineError(const EngineError&) = default;
EngineError::EngineError(EngineError&&) noexcept = default;
EngineError& EngineError::operator=(const EngineError&) = default;
EngineError& EngineError::operator=(EngineError&&) noexcept = default;
EngineError::~EngineError() = default;

std::string EngineError::debug_text() const {
  if (auto* s = std::get_if<Syntax>(&v))
    return fmt::format("Syntax {{ message: {:?}, span: Span {{ start: {}, end: {} }} }}", s->message, s->span.start,
                       s->span.end);
  if (auto* f = std::get_if<Fatal>(&v)) return fmt::format("Fatal {{ message: {:?} }}", f->message);
  const auto& t = std::get<Thrown>(v);
  if (auto* n = std::get_if<NativeError>(&t.payload)) {
    // Debug text spells this one kind differently from error_kind_name, which gives "URIError".
    std::string_view kind = n->kind == ErrorKind::URIError ? "UriError" : error_kind_name(n->kind);
    return fmt::format("Thrown(Native {{ kind: {}, message: {:?} }})", kind, n->message);
  }
  // The value's own debug text is nested, so a thrown true reads Thrown(Value(Bool(true))).
  return fmt::format("Thrown(Value({}))", std::get<JsValue>(t.payload).debug_text());
}

}  // namespace js
