// A call a native makes over and over with the same function.
#pragma once

#include <cstddef>
#include <span>

#include "js/interp.hpp"

namespace js {

struct Evaluator;

// Calls with at most this many arguments check the ceiling at their next step.
inline constexpr size_t kFreeArguments = 64;

// A function a native calls over and over, such as a sort's comparator:
// what call_value works out from the function's record is worked out once,
// and each call then runs as call_value runs it (depth, argument storage,
// steps and records alike).
class RepeatedCall {
 public:
  RepeatedCall(Interp& interp, FunctionId f);
  Completion operator()(JsValue this_value, std::span<const JsValue> args);

 private:
  Interp& interp_;
  FunctionId f_;
  // The running evaluator, when `f_` is one of its script functions.
  Evaluator* ev_ = nullptr;
  uint32_t script_ = 0;
};

}  // namespace js
