// Completions: every engine operation returns its result or an EngineError.
// Nothing unwinds.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "js/span.hpp"
#include "js/try.hpp"
#include "js/value.hpp"

namespace js {

enum class ErrorKind : uint8_t {
  Error, TypeError, RangeError, ReferenceError, SyntaxError, AggregateError, URIError, SuppressedError, EvalError,
};
inline constexpr int kErrorKinds = 9;
// The JavaScript name of a kind ("TypeError").
std::string_view error_kind_name(ErrorKind k);

// An error raised by the engine that no script code has observed yet.
struct NativeError {
  ErrorKind kind;
  std::string message;
};

// What a throw carries: a script value, or a native (kind, message) pair.
using ThrownPayload = std::variant<JsValue, NativeError>;

struct EngineError {
  struct Syntax { std::string message; Span span; };
  struct Thrown { ThrownPayload payload; };
  struct Fatal { std::string message; };
  std::variant<Syntax, Thrown, Fatal> v;

  EngineError() = default;
  EngineError(Syntax s) : v(std::move(s)) {}
  EngineError(Thrown t) : v(std::move(t)) {}
  EngineError(Fatal f) : v(std::move(f)) {}
  // Out of line, so that a result's destructor and moves are a test and a
  // value's inline code, with a call for an error: small enough to be
  // inlined where results are made, moved and dropped.
  EngineError(const EngineError&);
  EngineError(EngineError&&) noexcept;
  EngineError& operator=(const EngineError&);
  EngineError& operator=(EngineError&&) noexcept;
  ~EngineError();

  bool is_thrown() const { return std::holds_alternative<Thrown>(v); }
  bool is_fatal() const { return std::holds_alternative<Fatal>(v); }
  bool is_syntax() const { return std::holds_alternative<Syntax>(v); }
  // For a native throw: its kind and message; otherwise null.
  const NativeError* native() const {
    if (auto* t = std::get_if<Thrown>(&v)) return std::get_if<NativeError>(&t->payload);
    return nullptr;
  }
  const std::string* fatal_message() const {
    auto* f = std::get_if<Fatal>(&v);
    return f ? &f->message : nullptr;
  }
  // Diagnostic text, e.g. `Thrown(Native { kind: TypeError, message: "..." })`.
  std::string debug_text() const;
};

template <class T = JsValue>
using Result = std::expected<T, EngineError>;
using Completion = Result<JsValue>;

inline std::unexpected<EngineError> native_error(ErrorKind kind, std::string_view message) {
  return std::unexpected(EngineError{EngineError::Thrown{NativeError{kind, std::string(message)}}});
}
inline std::unexpected<EngineError> type_error(std::string_view m) { return native_error(ErrorKind::TypeError, m); }
inline std::unexpected<EngineError> range_error(std::string_view m) { return native_error(ErrorKind::RangeError, m); }
inline std::unexpected<EngineError> reference_error(std::string_view m) {
  return native_error(ErrorKind::ReferenceError, m);
}
inline std::unexpected<EngineError> syntax_error(std::string_view m) { return native_error(ErrorKind::SyntaxError, m); }
inline std::unexpected<EngineError> abort_completion(std::string_view m) {
  return std::unexpected(EngineError{EngineError::Fatal{std::string(m)}});
}
inline std::unexpected<EngineError> throw_value(JsValue v) {
  return std::unexpected(EngineError{EngineError::Thrown{std::move(v)}});
}

}  // namespace js
