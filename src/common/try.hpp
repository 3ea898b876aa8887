// Early return for std::expected results outside the JavaScript engine (the
// engine has its own JS_TRY). Each form passes the error on unchanged; an
// error that must be converted is still converted by hand.
//
//   auto rows = VORN_TRY(log.records());   // the value, or return the error
//   VORN_CHECK(log.append(rec));           // an expected<void>
//
// In a coroutine an expression may not hold a co_return (GCC cannot compile
// that), so coroutines name the value instead:
//
//   VORN_CO_TRY(frame, co_await t.recv()); // declares `frame`
//   VORN_CO_CHECK(co_await t.send(f));
#pragma once

#include <expected>
#include <utility>

#define VORN_TRY(...)                                                                       \
  ({                                                                                        \
    auto vorn_try_r_ = (__VA_ARGS__);                                                       \
    if (!vorn_try_r_) return std::unexpected(std::move(vorn_try_r_.error()));               \
    std::move(*vorn_try_r_);                                                                \
  })

#define VORN_CHECK(...)                                                                     \
  do {                                                                                      \
    auto vorn_check_r_ = (__VA_ARGS__);                                                     \
    if (!vorn_check_r_) return std::unexpected(std::move(vorn_check_r_.error()));           \
  } while (0)

#define VORN_CO_TRY(name, ...)                                                              \
  auto name##_vorn_try_ = (__VA_ARGS__);                                                    \
  if (!name##_vorn_try_) co_return std::unexpected(std::move(name##_vorn_try_.error()));    \
  auto name = std::move(*name##_vorn_try_)

#define VORN_CO_CHECK(...)                                                                  \
  do {                                                                                      \
    auto vorn_check_r_ = (__VA_ARGS__);                                                     \
    if (!vorn_check_r_) co_return std::unexpected(std::move(vorn_check_r_.error()));        \
  } while (0)
