// Early return for std::expected results, used by every layer of the engine
// (parser and evaluator alike).
#pragma once

#include <expected>
#include <utility>

// Evaluates an expected-valued expression; on error returns the error from
// the enclosing function, otherwise yields the value.
#define JS_TRY(...) ({ auto js_try_r_ = (__VA_ARGS__); if (!js_try_r_) return std::unexpected(std::move(js_try_r_.error())); std::move(*js_try_r_); })
// The same for an expected<void>.
#define JS_CHECK(...) do { auto js_check_r_ = (__VA_ARGS__); if (!js_check_r_) return std::unexpected(std::move(js_check_r_.error())); } while (0)
