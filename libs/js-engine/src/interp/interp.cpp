// The interpreter state's counters, the function table and [[Call]].
#include "js/interp.hpp"

#include "builtins/native.hpp"
#include "interp/eval_internal.hpp"
#include "interp/repeated_call.hpp"

#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/run_stop.hpp"

#include <atomic>

namespace js {

ObjId function_record_object(const FunctionRecord& rec) {
  return std::visit([](const auto& r) { return r.object; }, rec);
}

Interp new_interpreter() {
  Interp interp;
  init_realm(interp);
  return interp;
}

namespace {
std::atomic<bool> stopped_runs{false};
}  // namespace

void set_runs_stopped(bool stopped) { stopped_runs.store(stopped, std::memory_order_relaxed); }
bool runs_stopped() { return stopped_runs.load(std::memory_order_relaxed); }

[[gnu::noinline]] Result<void> ceiling_stop(std::string_view text) { return abort_completion(text); }

namespace {

// The bytes of the run's strings: built strings, interned key texts and
// symbol descriptions, which share the storage ceiling with the rest. (The
// run's ledger is its own, never moved from while the run goes on.)
[[gnu::always_inline]] inline uint64_t string_bytes(const Interp& interp) {
  return interp.strings.live_bytes() + interp.heap.interner.text_bytes() + interp.symbol_bytes;
}

// The storage ceiling's test for `held` bytes of property storage and
// records besides the run's strings: the text of its stop, or null.
[[gnu::always_inline]] inline const std::string_view* storage_stop(const Interp& interp, uint64_t held) {
  // The message names whichever of the two holds more.
  uint64_t strings = string_bytes(interp);
  if (held + strings > interp.max_storage_bytes) [[unlikely]]
    return strings > held ? &kStringHeapLimitText : &kHeapLimitText;
  return nullptr;
}

// What held_storage gives, worked out in place by the ceiling test.
[[gnu::always_inline]] inline uint64_t held_bytes(const Interp& interp, uint64_t objects) {
  // Object and function records are storage too: with them counted, a run
  // of small objects or closures stays near the ceiling in real memory.
  return interp.heap.storage_bytes + objects * sizeof(ObjectRecord) +
         interp.functions.capacity() * sizeof(FunctionRecord) +
         interp.heap.interner.size() * kInternedKeyOverheadBytes + interp.jobs.bytes() + interp.promises.bytes +
         interp.iterator_tables.bytes;
}

// The steps of storage grown past the most charged for, and their test.
[[gnu::noinline]] const std::string_view* charge_grown_storage(Interp& interp, uint64_t held) {
  const uint64_t grown = (held - interp.storage_stepped) / kStorageBytesPerStep;
  interp.storage_stepped += grown * kStorageBytesPerStep;
  interp.storage_steps += grown;
  interp.steps = grown > UINT64_MAX - interp.steps ? UINT64_MAX : interp.steps + grown;
  if (interp.steps > interp.max_steps) return &kStepLimitText;
  return storage_stop(interp, held);
}

}  // namespace

const std::string_view* ceiling_met(Interp& interp) {
  // The stop and the key ceiling's flag are tested at once: neither is
  // set in a run that goes on.
  if (stopped_runs.load(std::memory_order_relaxed) | interp.heap.key_limit_reached) [[unlikely]]
    return stopped_runs.load(std::memory_order_relaxed) ? &kRunStoppedText : &kKeyLimitText;
  const uint64_t len = interp.heap.size();
  // (A heap below its baseline has made none: its difference wraps past
  // the ceiling, and the second test sets it apart.)
  if (len - interp.object_baseline > interp.max_objects && len > interp.object_baseline) [[unlikely]]
    return &kAllocationLimitText;
  const uint64_t held = held_bytes(interp, len);
  if (held >= interp.storage_stepped + kStorageBytesPerStep) [[unlikely]] return charge_grown_storage(interp, held);
  return storage_stop(interp, held);
}

uint64_t held_storage(const Interp& interp) { return held_bytes(interp, interp.heap.size()); }

Result<void> check_storage_room(const Interp& interp, uint64_t more) {
  const uint64_t held = held_storage(interp);
  const std::string_view* stop = storage_stop(interp, more > UINT64_MAX / 2 - held ? UINT64_MAX / 2 : held + more);
  if (stop) [[unlikely]] return ceiling_stop(*stop);
  return {};
}

Result<void> step_ceiling_reached() { return ceiling_stop(kStepLimitText); }

Result<void> charge_steps(Interp& interp, uint64_t n) {
  interp.steps = n > UINT64_MAX - interp.steps ? UINT64_MAX : interp.steps + n;
  if (interp.steps > interp.max_steps) [[unlikely]] return ceiling_stop(kStepLimitText);
  return check_object_ceiling(interp);
}

Result<void> charge_long_text_work(Interp& interp, uint64_t bytes) {
  return charge_steps(interp, bytes / kStringBytesPerStep);
}

Result<void> charge_equality(Interp& interp, const JsValue& a, const JsValue& b) {
  if (!a.is_string() || !b.is_string()) return {};
  std::string_view x = a.as_string().view(), y = b.as_string().view();
  if (x.size() != y.size() || x.data() == y.data()) return {};
  return charge_text_work(interp, x.size());
}

JsString piece_text(Interp& interp, std::string_view piece, bool ascii) {
  if (piece.size() != 1 || static_cast<unsigned char>(piece[0]) >= 0x80)
    return ascii ? JsString(piece, TextShape{piece.size(), true}, interp.strings) : JsString(piece, interp.strings);
  JsString& shared = interp.ascii_texts[static_cast<unsigned char>(piece[0])];
  if (shared.empty()) shared = JsString(piece, interp.strings);
  return shared;
}

Result<void> charge_buffer_bytes(Interp& interp, uint64_t added) {
  interp.buffer_bytes = added > UINT64_MAX - interp.buffer_bytes ? UINT64_MAX : interp.buffer_bytes + added;
  if (interp.buffer_bytes > interp.max_buffer_bytes) return abort_completion(kBufferLimitText);
  return {};
}

Result<void> DepthGuard::too_deep() { return range_error(kCallStackText); }

FunctionId add_bound_function(Interp& interp, FunctionId target, JsValue bound_this, std::vector<JsValue> bound_args,
                              ObjId object) {
  // The shared record and its control block, and the argument slots.
  constexpr uint64_t kBoundCallBytes = sizeof(fn::BoundCall) + 16;
  interp.heap.grow_storage(kBoundCallBytes + bound_args.size() * kElementSlotBytes);
  auto call = std::make_shared<const fn::BoundCall>(fn::BoundCall{std::move(bound_this), std::move(bound_args)});
  return add_function(interp, fn::Bound{target, object, std::move(call)});
}

ObjId function_object_id(const Interp& interp, FunctionId id) { return function_record_object(interp.functions[id]); }

FunctionId create_native_function(Interp& interp, NativeFn native, std::string_view name, uint32_t arity) {
  return create_native_function(interp, native, JsString(name), arity);
}

FunctionId create_native_function(Interp& interp, NativeFn native, JsString name, uint32_t arity) {
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::FunctionPrototype]);
  FunctionId id = add_function(interp, fn::Builtin{native, obj, 0});
  // Room for exactly the two entries: the capacity two insertions would
  // reach anyway, so the table holds (and counts) the same bytes, made in
  // one block instead of two.
  reserve_str_properties(interp.heap, obj, 2);
  define_str_property(interp.heap, obj, "length", Property::data(JsValue::number(arity), false, false, true));
  define_str_property(interp.heap, obj, "name", Property::data(JsValue::string(std::move(name)), false, false, true));
  return id;
}

SymbolId new_symbol(Interp& interp, std::optional<std::string> description) {
  if (description) interp.symbol_bytes += description->size() + sizeof(std::string);
  interp.symbols.push_back(std::move(description));
  return static_cast<SymbolId>(interp.symbols.size() - 1);
}

namespace {

Completion call_proxy(Interp& interp, ObjId proxy, JsValue this_value, std::span<const JsValue> args) {
  auto slots = proxy_slots(interp.heap, proxy);
  if (!slots) return type_error("Cannot perform 'apply' on a proxy that has been revoked");
  auto trap = JS_TRY(get_proxy_trap(interp, slots->handler, "apply"));
  if (!trap) {
    if (!slots->target.is_function()) return type_error("proxy target is not a function");
    return call_value(interp, slots->target.as_function(), std::move(this_value), args);
  }
  ObjId arr = create_array_from_values(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype],
                                       std::vector<JsValue>(args.begin(), args.end()));
  JsValue trap_args[] = {slots->target, std::move(this_value), JsValue::object(arr)};
  return call_value(interp, *trap, slots->handler, trap_args);
}

}  // namespace

Completion call_value(Interp& interp, FunctionId fid, JsValue this_value, std::span<const JsValue> args) {
  DepthGuard guard(interp);
  JS_CHECK(guard.enter());
  HeldArguments held(interp, args.size());
  if (args.size() > kFreeArguments) JS_CHECK(check_object_ceiling(interp));
  // Copy what the call needs: the table may grow while the callee runs.
  // A native or script function needs its small record only.
  if (const auto* entry = std::get_if<fn::Builtin>(&interp.functions[fid])) {
    const fn::Builtin b = *entry;
    if (b.native == script_function_marker) return call_script_function(interp, b, std::move(this_value), args);
    Completion result = JsValue::undefined();
    b.native(result, interp, std::move(this_value), args.data(), args.size());
    return result;
  }
  FunctionRecord rec = interp.functions[fid];
  if (auto* b = std::get_if<fn::Builtin>(&rec)) {
    if (b->native == script_function_marker) return call_script_function(interp, *b, std::move(this_value), args);
    Completion result = JsValue::undefined();
    b->native(result, interp, std::move(this_value), args.data(), args.size());
    return result;
  }
  if (auto* p = std::get_if<fn::CallableProxy>(&rec)) return call_proxy(interp, p->proxy, std::move(this_value), args);
  if (auto* bd = std::get_if<fn::Bound>(&rec)) return call_bound(interp, *bd, args);
  if (auto* c = std::get_if<fn::Closure>(&rec)) return c->call(interp, c->slot, this_value, args);
  if (auto* r = std::get_if<fn::ProxyRevoker>(&rec)) {
    revoke_proxy(interp.heap, r->proxy);
    return JsValue::undefined();
  }
  return type_error("function is not callable");
}

}  // namespace js
