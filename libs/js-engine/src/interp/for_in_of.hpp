// The two loops over a value, for-in and for-of, and the completion rules
// that every loop shares.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "interp/eval_internal.hpp"

namespace js {

// The labels that apply to a loop or switch, outermost first.
using LabelSet = std::vector<std::string>;

// True when a break or continue with this label belongs to the loop: no
// label, or one of the loop's own.
inline bool label_targets_loop(const std::optional<std::string>& label, const LabelSet& labels) {
  if (!label) return true;
  for (const auto& l : labels)
    if (l == *label) return true;
  return false;
}

// A statement's completion value that may be empty (JsValue::empty()):
// the empty value gives way to `fallback`.
inline JsValue update_empty(JsValue v, const JsValue& fallback) { return v.is_empty() ? fallback : std::move(v); }

// What a loop does after one run of its body: none to go on; otherwise the
// loop's own completion. `value` is the loop's running value.
std::optional<StmtResult> after_loop_body(Outcome o, JsValue& value, const LabelSet& labels);

StmtResult exec_for_in(Evaluator& ev, const ForInStmt& s, uint32_t env, const LabelSet& labels);
StmtResult exec_for_of(Evaluator& ev, const ForOfStmt& s, uint32_t env, const LabelSet& labels);
// The record a for-in/of head's expression runs in: for a lexical head one
// holding the head's names uninitialized (the dead zone), else `env`.
Result<uint32_t> for_head_tdz_env(Evaluator& ev, std::optional<VarKind> kind, const ForBinding& left, uint32_t env,
                                  const void* loop);
// Makes one iteration's record under `env` and binds `value` to the head in
// it; a `using` head's value is registered in `using_scope`.
Result<uint32_t> bind_for_head(Evaluator& ev, std::optional<VarKind> kind, const ForBinding& left, JsValue value,
                               uint32_t env, const void* loop, std::optional<uint32_t> using_scope);
// The enumerable string keys of a value and its prototypes, in for-in order.
Result<std::vector<std::string>> for_in_keys(Evaluator& ev, const JsValue& value, bool* saw_proxy);

}  // namespace js
