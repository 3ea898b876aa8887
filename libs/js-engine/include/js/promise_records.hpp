// The state behind promises: one record per promise with its reactions, and
// the small tables the promise closures (resolving functions, capability
// executors, combinator elements, finally callbacks) point into. Rows are
// appended and never freed within a run.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "js/value.hpp"

namespace js {

// A promise and the two functions that settle it. A capability that no
// script can reach (then on a built-in promise) has no functions: it names
// the already-resolved flag it settles the promise under instead.
struct PromiseCapability {
  JsValue promise;
  FunctionId resolve = 0;
  FunctionId reject = 0;
  std::optional<uint32_t> direct_flag;
};

// A handler registered with then (absent: the value or reason passes
// through) and the capability of the promise it derives.
struct PromiseReaction {
  std::optional<PromiseCapability> capability;
  std::optional<FunctionId> handler;
  bool on_reject = false;
};

enum class PromiseState : uint8_t { Pending, Fulfilled, Rejected };

struct PromiseRecord {
  std::vector<PromiseReaction> fulfill_reactions;
  std::vector<PromiseReaction> reject_reactions;
  JsValue result;
  PromiseState state = PromiseState::Pending;
  bool handled = false;  // a reaction was ever registered
};

struct ResolvingFunctionData {
  uint32_t promise = 0;
  uint32_t flag = 0;  // shared by the resolve and the reject function of a pair
  bool is_reject = false;
};

// What a capability executor stores: both undefined until it is called.
struct CapabilitySlot {
  JsValue resolve;
  JsValue reject;
};

enum class CombinatorKind : uint8_t { AllSettled = 0, All = 2, Any = 4, Race = 5 };

struct CombinatorRecord {
  std::vector<JsValue> values;
  PromiseCapability capability;
  uint64_t remaining = 1;
  CombinatorKind kind = CombinatorKind::All;
};

struct CombinatorElementData {
  uint32_t record = 0;
  uint32_t index = 0;
  uint32_t flag = 0;          // already-called, shared by an allSettled pair
  bool settled_reject = false;  // allSettled: the rejection side
};

struct FinallyData {
  FunctionId on_finally = 0;
  JsValue constructor;
  bool is_catch = false;
};

struct ValueThunkData {
  JsValue value;
  bool throws = false;
};

struct PromiseTables {
  std::vector<PromiseRecord> records;
  std::vector<uint8_t> resolved_flags;
  std::vector<ResolvingFunctionData> resolving;
  std::vector<CapabilitySlot> capability_slots;
  std::vector<CombinatorRecord> combinators;
  std::vector<uint8_t> called_flags;
  std::vector<CombinatorElementData> elements;
  std::vector<FinallyData> finally_callbacks;
  std::vector<ValueThunkData> thunks;
  // Promises rejected while nothing handled them, in rejection order.
  std::vector<uint32_t> rejected_unhandled;
  // The getter of Promise[Symbol.species] as the realm made it.
  std::optional<FunctionId> species_getter;
  // Bytes the tables hold, counted against the storage ceiling.
  uint64_t bytes = 0;
};

}  // namespace js
