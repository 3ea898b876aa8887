#include "builtins/regexp/regexp.hpp"

#include <array>
#include <cmath>

#include "builtins/native.hpp"
#include "builtins/regexp/matcher.hpp"
#include "builtins/regexp/regexp_internal.hpp"
#include "builtins/string/string.hpp"
#include "interp/eval_internal.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {

namespace {

constexpr uint64_t kMaxSafe = 9'007'199'254'740'991ull;

// The text a search over `s` reads. An ASCII subject is read in place;
// another is decoded once for a run of searches over the same text. Either
// way a new subject's reading is charged, and the buffer a decoding needs is
// kept at the size it would have and held against the storage ceiling while
// it is kept, so the charges do not depend on which form is read.
[[gnu::always_inline]] inline Result<regexp::Subject> subject_of(Interp& interp, const JsString& s) {
  std::string_view v = s.view();
  std::vector<uint32_t>& cps = interp.regexp_subject_code_points;
  std::string_view held = interp.regexp_subject.view();
  if (v.empty() || v.data() != held.data() || v.size() != held.size()) {
    JS_CHECK(charge_text_work(interp, v.size()));
    size_t before = cps.capacity();
    cps.clear();
    if (before < s.length()) cps.reserve(s.length());
    if (!s.is_ascii())
      for (size_t i = 0; i < v.size();) cps.push_back(decode_code_point(v, i));
    interp.regexp_subject = s;
    // The buffer is reused: only a change of its size is restated.
    if (cps.capacity() != before) {
      interp.heap.restate_storage(before * sizeof(uint32_t), cps.capacity() * sizeof(uint32_t));
      JS_CHECK(check_object_ceiling(interp));
    }
  }
  regexp::Subject subject;
  if (s.is_ascii()) subject.ascii = {reinterpret_cast<const uint8_t*>(v.data()), v.size()};
  else subject.code_points = cps;
  return subject;
}

Result<void> add_steps(Interp& interp, uint64_t charged) {
  interp.steps = charged > UINT64_MAX - interp.steps ? UINT64_MAX : interp.steps + charged;
  if (interp.steps > interp.max_steps) return abort_completion(kStepLimitText);
  return {};
}

// What the backtracking stack may hold: the storage the run has left.
uint64_t stack_limit(const Interp& interp) {
  uint64_t held = interp.heap.storage_bytes + interp.strings.bytes();
  uint64_t left = interp.max_storage_bytes > held ? interp.max_storage_bytes - held : 0;
  return std::min<uint64_t>(left, uint64_t{1} << 30);
}

Completion builtin_exec(Interp& interp, ObjId r, const regexp::CompiledRegExp& re, const JsString& subject,
                        bool test_only);
const regexp::CompiledRegExp* builtin_exec_form(Interp& interp, const JsValue& v);

Completion lookup_exec_receiver(Interp& interp, const JsValue& this_value, std::string_view message) {
  if (!this_value.is_object() || !regexp_compiled(interp, this_value.as_object())) return type_error(message);
  return this_value;
}

Completion regexp_prototype_exec(Interp& interp, const JsValue& this_value, Args args) {
  JS_CHECK(lookup_exec_receiver(interp, this_value, kRegExpExecReceiver));
  JsString s = JS_TRY(to_js_string(interp, args[0]));
  return regexp_builtin_exec(interp, this_value.as_object(), s);
}

Completion regexp_prototype_test(Interp& interp, const JsValue& this_value, Args args) {
  if (!this_value.is_object_like()) return type_error(kRegExpTestNonObject);
  // A string argument is read in place.
  JsString converted;
  if (!args[0].is_string()) converted = JS_TRY(to_js_string(interp, args[0]));
  const JsString& s = args[0].is_string() ? args[0].as_string() : converted;
  // The built-in exec, reached with no script involved, need not build the
  // match it would return.
  if (const regexp::CompiledRegExp* re = builtin_exec_form(interp, this_value)) {
    JsValue m = JS_TRY(builtin_exec(interp, this_value.as_object(), *re, s, true));
    return JsValue::boolean(!m.is_null());
  }
  JsValue m = JS_TRY(regexp_exec(interp, this_value, s));
  return JsValue::boolean(!m.is_null());
}

// test as its raw native: a string the built-in exec tests (what a test in
// a loop makes) leaves its answer in the result as it stands, with no
// completion of the body's own; any other test is regexp_prototype_test's.
void regexp_test_native(Completion& result, Interp& interp, JsValue t, const JsValue* args, size_t argc) {
  if (argc > 0 && args[0].is_string() && result)
    if (const regexp::CompiledRegExp* re = builtin_exec_form(interp, t)) {
      Completion m = builtin_exec(interp, t.as_object(), *re, args[0].as_string(), true);
      if (m) [[likely]] *result = JsValue::boolean(!m->is_null());
      else result = std::move(m);
      return;
    }
  native_adapter<regexp_prototype_test>(result, interp, std::move(t), args, argc);
}

}  // namespace

namespace {

// The compiled form of RegExp object record `rec`, or null for another.
[[gnu::always_inline]] inline const regexp::CompiledRegExp* compiled_of(const Interp& interp, const ObjectRecord& rec) {
  const slot::RegExp* r = rec.data_as<slot::RegExp>();
  if (!r || r->index >= interp.regexps.size()) return nullptr;
  return interp.regexps[r->index].get();
}

}  // namespace

const regexp::CompiledRegExp* regexp_compiled(const Interp& interp, ObjId id) {
  if (id >= interp.heap.size()) return nullptr;
  return compiled_of(interp, interp.heap.at(id));
}

namespace {

// Where a compiled form already sits in the run's table of compiled forms:
// a few hints per thread, each checked against the run's own entry before it
// is used, so a hint left by another run or interpreter only costs the check.
// The table is append-only (an entry is never replaced), so an index once
// checked stays good for the rest of the run.
struct TableHint {
  const void* compiled = nullptr;  // the literal's compiled form (literal hints)
  size_t text_hash = 0;            // the pattern and flags texts (constructor hints)
  uint32_t index = 0;
};
constexpr size_t kTableHints = 256;
thread_local std::array<TableHint, kTableHints> literal_hints;
thread_local std::array<TableHint, kTableHints> text_hints;

size_t pointer_slot(const void* p) {
  return static_cast<size_t>((reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 56) % kTableHints;
}

size_t texts_hash(std::string_view pattern, std::string_view flags) {
  size_t h = std::hash<std::string_view>{}(pattern);
  return h ^ (std::hash<std::string_view>{}(flags) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

// Adds a compiled form to the run's table, held once against the storage
// ceiling however many entries share it, and gives its index.
Result<uint32_t> add_compiled(Interp& interp, std::shared_ptr<const regexp::CompiledRegExp> compiled) {
  if (interp.regexps_counted.insert(compiled.get()).second) {
    interp.heap.grow_storage(compiled->bytes);
    JS_CHECK(check_object_ceiling(interp));
  }
  interp.regexps.push_back(std::move(compiled));
  return static_cast<uint32_t>(interp.regexps.size() - 1);
}

// A fresh RegExp object over entry `index` of the run's table; its
// lastIndex (0) waits to be made until something other than a match needs
// it.
[[gnu::always_inline]] inline Completion regexp_object_at(Interp& interp, uint32_t index) {
  ObjId id = alloc_regexp_object(interp.heap, interp.intrinsics[Intrinsic::RegExpPrototype], index);
  JS_CHECK(check_object_ceiling(interp));
  return JsValue::object(id);
}

}  // namespace

Completion regexp_create_compiled(Interp& interp, const std::shared_ptr<const regexp::CompiledRegExp>& compiled) {
  // Every evaluation of a literal makes a new object; the objects share the
  // one entry its first evaluation in the run added.
  TableHint& hint = literal_hints[pointer_slot(compiled.get())];
  if (hint.compiled == compiled.get() && hint.index < interp.regexps.size() &&
      interp.regexps[hint.index].get() == compiled.get())
    return regexp_object_at(interp, hint.index);
  const void* key = compiled.get();
  uint32_t index = JS_TRY(add_compiled(interp, compiled));
  hint = TableHint{key, 0, index};
  return regexp_object_at(interp, index);
}

Completion regexp_create(Interp& interp, std::string_view pattern, std::string_view flags) {
  JS_CHECK(charge_steps(interp, 1 + (pattern.size() + flags.size()) / 16));
  // A pattern and flags this run compiled before share that compile.
  size_t h = texts_hash(pattern, flags);
  TableHint& hint = text_hints[h % kTableHints];
  if (hint.text_hash == h && hint.index < interp.regexps.size()) {
    const regexp::CompiledRegExp& held = *interp.regexps[hint.index];
    if (held.source == pattern && held.flags_text == flags) return regexp_object_at(interp, hint.index);
  }
  auto compiled = regexp::compile_regexp(pattern, flags);
  if (!compiled) return syntax_error(compiled.error());
  JS_CHECK(charge_steps(interp, (*compiled)->work / 16));
  uint32_t index = JS_TRY(add_compiled(interp, std::move(*compiled)));
  hint = TableHint{nullptr, h, index};
  return regexp_object_at(interp, index);
}

namespace {

// regexp_search, made in place by exec.
[[gnu::always_inline]] inline Result<std::optional<uint64_t>> search(Interp& interp, const regexp::CompiledRegExp& re,
                                                                      const regexp::Subject& input, uint64_t from,
                                                                      bool sticky, regexp::MatchState& state) {
  uint64_t length = input.size();
  if (from > length) return std::optional<uint64_t>();
  regexp::StepAccount account;
  account.allowed = interp.max_steps > interp.steps ? interp.max_steps - interp.steps : 0;
  account.stack_bytes_limit = stack_limit(interp);
  std::optional<uint64_t> found;
  for (uint64_t s = from; s <= length; ++s) {
    if (re.anchored) {
      // (An anchored run's attempt makes the first test itself.)
      if (s > 0 || (re.first_test != 0 && regexp::fails_at_first_test(re, input, account)))
        break;
    } else if (!sticky) {
      uint64_t next = regexp::next_candidate(re, input, s);
      account.charged += (next - s) / regexp::kScanPerStep;
      s = next;
    }
    regexp::MatchOutcome o = re.single_test    ? regexp::match_single_test(re, input, s, account, state)
                             : re.anchored_run ? regexp::match_anchored_run(re, input, account, state)
                                               : regexp::match_at(re, input, s, account, state);
    if (o == regexp::MatchOutcome::StepLimit) return abort_completion(regexp::kStepLimitMessage);
    if (o == regexp::MatchOutcome::StackLimit) return abort_completion(kHeapLimitText);
    if (o == regexp::MatchOutcome::Match) {
      found = s;
      break;
    }
    if (sticky) break;
  }
  JS_CHECK(add_steps(interp, account.charged + 1));
  return found;
}

}  // namespace

Result<std::optional<uint64_t>> regexp_search(Interp& interp, const regexp::CompiledRegExp& re,
                                              const regexp::Subject& input, uint64_t from, bool sticky,
                                              regexp::MatchState& state) {
  return search(interp, re, input, from, sticky, state);
}

Result<regexp::RunEnd> regexp_single_test_matches(Interp& interp, const regexp::CompiledRegExp& re,
                                                  const regexp::Subject& input, uint64_t& from, size_t most,
                                                  std::vector<regexp::MatchSpan>& spans) {
  uint64_t allowed = interp.max_steps > interp.steps ? interp.max_steps - interp.steps : 0;
  uint64_t charged = 0;
  regexp::RunEnd end = regexp::single_test_matches(re, input, from, most, allowed, charged, spans);
  JS_CHECK(add_steps(interp, charged));
  return end;
}

namespace {

// The "exec" entry of an object whose table is made (RegExp.prototype's):
// what own_str_entry finds, through the key's id and the entry's position
// remembered for the run's interner (its serial tells interners apart), so
// a test on every line of a loop does not hash the key's text each time.
const Property* exec_entry(Interp& interp, ObjId id) {
  ObjectRecord& rec = interp.heap.at(id);
  if (rec.table_waits || !rec.props) return own_str_entry(interp.heap, id, "exec");
  thread_local FixedKeyHint hint;
  const Property* p = fixed_key_entry(interp.heap.interner, rec, "exec", hint);
  // A data entry with an object for its setter waits for its value.
  if (p && p->kind == Property::Kind::Data && p->setter.is_object()) return own_str_entry(interp.heap, id, "exec");
  return p;
}

// The compiled form the built-in exec runs for `v` when exec on `v` is the
// built-in one (see regexp_exec_is_builtin), or null.
const regexp::CompiledRegExp* builtin_exec_form(Interp& interp, const JsValue& v) {
  if (!v.is_object()) return nullptr;
  ObjId id = v.as_object();
  auto proto = interp.intrinsics[Intrinsic::RegExpPrototype];
  if (!proto || id >= interp.heap.size()) return nullptr;
  const ObjectRecord& rec = interp.heap.at(id);
  const regexp::CompiledRegExp* re = compiled_of(interp, rec);
  if (!re || rec.prototype != proto) return nullptr;
  // Both are ordinary objects: their own "exec" is in their tables (none
  // while the RegExp object's lastIndex waits).
  if (!last_index_waits(rec) && has_own_str_property(interp.heap, id, "exec")) return nullptr;
  const Property* exec = exec_entry(interp, *proto);
  if (!exec || exec->is_accessor() || builtin_native_of(interp, exec->value) != native<regexp_prototype_exec>)
    return nullptr;
  return re;
}

}  // namespace

bool regexp_exec_is_builtin(Interp& interp, const JsValue& v) { return builtin_exec_form(interp, v) != nullptr; }

Result<regexp::Subject> regexp_subject(Interp& interp, const JsString& s) { return subject_of(interp, s); }

JsValue regexp_named_groups(Interp& interp, const regexp::CompiledRegExp& re, std::span<const JsValue> captured) {
  if (re.group_names.empty()) return JsValue::undefined();
  ObjId g = alloc_object(interp.heap, std::nullopt);
  for (size_t i = 0; i < re.group_names.size(); ++i) {
    const std::string& name = re.group_names[i].name;
    bool seen = false;
    for (size_t k = 0; k < i && !seen; ++k) seen = re.group_names[k].name == name;
    if (seen) continue;
    // Of the groups sharing the name, the one that took part.
    JsValue v = JsValue::undefined();
    for (size_t k = i; k < re.group_names.size(); ++k) {
      if (re.group_names[k].name != name) continue;
      uint32_t index = re.group_names[k].index;
      if (index < captured.size() && !captured[index].is_undefined()) {
        v = captured[index];
        break;
      }
    }
    define_str_property(interp.heap, g, name, Property::data(v, true, true, true));
  }
  return JsValue::object(g);
}

namespace {

// The match state exec reuses from one call to the next, so a match
// allocates nothing; a backtracking stack grown large is let go after the
// call. No script runs while it is in use.
struct ScratchState {
  static constexpr size_t kKeptEntries = 4096;
  static regexp::MatchState& held() {
    thread_local regexp::MatchState state;
    return state;
  }
  regexp::MatchState& state = held();
  ~ScratchState() {
    if (state.stack.capacity() > kKeptEntries) state.stack = {};
  }
};

// RegExpBuiltinExec of RegExp object `r` with its compiled form `re`, as
// it was before lastIndex is read. (The table only grows and its entries
// are never replaced, so the form stays put even if converting lastIndex
// compiles anew.) With `test_only` a match gives true instead of its result
// array (what test does with the array is ask whether it is null, and
// making it runs no script).
Completion builtin_exec(Interp& interp, ObjId r, const regexp::CompiledRegExp& re, const JsString& subject,
                        bool test_only) {
  JsValue rv = JsValue::object(r);
  // lastIndex is an own data property that cannot be removed: a waiting
  // one holds 0, a made one is read from the object's own table; the read
  // is charged as the Get it stands for.
  bool global = re.flags.global, sticky = re.flags.sticky;
  uint64_t last_index = 0;
  bool waits = last_index_waits(interp.heap, r);
  const Property* own = waits ? nullptr : own_str_entry(interp.heap, r, "lastIndex");
  if (waits || (own && own->is_data())) {
    JS_CHECK(charge_step(interp));
  }
  // A waiting lastIndex is 0. A number, what a made one nearly always
  // holds, converts to itself, and without g or y its value is not used.
  if (!waits) {
    JsValue last = own && own->is_data() ? own->value : JS_TRY(get_v(interp, rv, "lastIndex"));
    if (!last.is_number() || global || sticky) {
      double d = last.is_number() ? last.as_number() : JS_TRY(to_number(interp, last));
      if (!std::isnan(d)) {
        d = std::trunc(d);
        last_index = d <= 0 ? 0 : d >= static_cast<double>(kMaxSafe) ? kMaxSafe : static_cast<uint64_t>(d);
      }
    }
  }
  if (!global && !sticky) last_index = 0;
  const regexp::Subject input = JS_TRY(subject_of(interp, subject));
  ScratchState scratch;
  regexp::MatchState& state = scratch.state;
  std::optional<uint64_t> start = JS_TRY(search(interp, re, input, last_index, sticky, state));
  if (!start) {
    if (global || sticky) JS_CHECK(set_or_throw(interp, rv, "lastIndex", JsValue::number(0)));
    return JsValue::null();
  }
  uint64_t match_start = *start;
  uint64_t match_end = state.end;
  if (global || sticky) JS_CHECK(set_or_throw(interp, rv, "lastIndex", JsValue::number(static_cast<double>(match_end))));
  if (test_only) {
    JS_CHECK(charge_step(interp));
    return JsValue::boolean(true);
  }
  std::vector<JsValue> elements;
  elements.reserve(re.capture_count + 1);
  uint64_t copied = 0;
  auto piece = [&](int64_t a, int64_t b) {
    copied += static_cast<uint64_t>(b - a);
    return JsValue::string(subject.substring(static_cast<uint64_t>(a), static_cast<uint64_t>(b), interp.strings));
  };
  elements.push_back(piece(static_cast<int64_t>(match_start), static_cast<int64_t>(match_end)));
  for (uint32_t g = 1; g <= re.capture_count; ++g) {
    int64_t a = state.slots[2 * g], b = state.slots[2 * g + 1];
    elements.push_back(a < 0 || b < 0 ? JsValue::undefined() : piece(a, b));
  }
  JS_CHECK(charge_steps(interp, 1 + re.capture_count / 8 + copied / 64));
  std::vector<JsValue> captured = elements;
  ObjId arr = alloc_array(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], std::move(elements));
  define_str_property(interp.heap, arr, "index",
                      Property::data(JsValue::number(static_cast<double>(match_start)), true, true, true));
  define_str_property(interp.heap, arr, "input", Property::data(JsValue::string(subject), true, true, true));
  JsValue groups = regexp_named_groups(interp, re, captured);
  define_str_property(interp.heap, arr, "groups", Property::data(groups, true, true, true));
  if (re.flags.has_indices) {
    // The d flag: a [start, end] pair (or undefined) per capture, and the
    // pairs of the named groups.
    JS_CHECK(charge_steps(interp, 1 + re.capture_count / 4));
    auto array_proto = interp.intrinsics[Intrinsic::ArrayPrototype];
    std::vector<JsValue> pairs;
    pairs.reserve(re.capture_count + 1);
    for (uint32_t g = 0; g <= re.capture_count; ++g) {
      int64_t a = g == 0 ? static_cast<int64_t>(match_start) : state.slots[2 * g];
      int64_t b = g == 0 ? static_cast<int64_t>(match_end) : state.slots[2 * g + 1];
      if (a < 0 || b < 0) {
        pairs.push_back(JsValue::undefined());
        continue;
      }
      std::vector<JsValue> pair{JsValue::number(static_cast<double>(a)), JsValue::number(static_cast<double>(b))};
      pairs.push_back(JsValue::object(alloc_array(interp.heap, array_proto, std::move(pair))));
    }
    // The groups' index pairs, named as the groups are.
    JsValue index_groups = regexp_named_groups(interp, re, pairs);
    ObjId indices = alloc_array(interp.heap, array_proto, std::move(pairs));
    define_str_property(interp.heap, indices, "groups", Property::data(index_groups, true, true, true));
    define_str_property(interp.heap, arr, "indices", Property::data(JsValue::object(indices), true, true, true));
  }
  JS_CHECK(check_object_ceiling(interp));
  return JsValue::object(arr);
}

}  // namespace

Completion regexp_builtin_exec(Interp& interp, ObjId r, const JsString& subject) {
  const regexp::CompiledRegExp* re = regexp_compiled(interp, r);
  if (!re) return type_error(kRegExpBuiltinExecReceiver);
  return builtin_exec(interp, r, *re, subject, false);
}

Completion regexp_exec(Interp& interp, const JsValue& r, const JsString& subject) {
  JsValue exec = JS_TRY(get_v(interp, r, "exec"));
  if (exec.is_function()) {
    JsValue result = JS_TRY(call_value(interp, exec.as_function(), r, std::span<const JsValue>(
                                           std::array<JsValue, 1>{JsValue::string(subject)})));
    if (!result.is_object_like() && !result.is_null()) return type_error(kRegExpExecResult);
    return result;
  }
  if (r.is_object()) return regexp_builtin_exec(interp, r.as_object(), subject);
  if (r.is_object_like()) return type_error(kRegExpBuiltinExecReceiver);
  return type_error(kRegExpExecNonObject);
}

Result<void> regexp_replace_compiled(Interp& interp, ObjId r, std::shared_ptr<const regexp::CompiledRegExp> compiled) {
  slot::RegExp* slot = interp.heap.at(r).data_as<slot::RegExp>();
  if (!slot || slot->index >= interp.regexps.size()) return type_error(kRegExpBuiltinExecReceiver);
  // Other objects may share the entry (a literal's objects do): this one
  // gets an entry of its own.
  uint32_t index = JS_TRY(add_compiled(interp, std::move(compiled)));
  slot = interp.heap.at(r).data_as<slot::RegExp>();
  slot->index = index;
  return {};
}

Result<uint64_t> regexp_to_length(Interp& interp, const JsValue& v) {
  double d = JS_TRY(to_number(interp, v));
  if (std::isnan(d) || d <= 0) return uint64_t{0};
  if (d >= static_cast<double>(kMaxSafe)) return kMaxSafe;
  return static_cast<uint64_t>(std::trunc(d));
}

void install_regexp(Interp& interp) {
  auto proto = interp.intrinsics[Intrinsic::RegExpPrototype];
  if (!proto) return;
  install_regexp_constructor_and_accessors(interp);
  static constexpr MethodRow kMethods[] = {
      {"exec", native<regexp_prototype_exec>, 1},
      {"test", regexp_test_native, 1},
  };
  install_methods(interp, *proto, kMethods);
  install_regexp_text_methods(interp);
  install_regexp_symbol_methods(interp);
}

}  // namespace js
