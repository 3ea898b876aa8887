// The console object and its value formatter.
#include "builtins/console/console.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "builtins/bigint/bigint.hpp"
#include "builtins/date/date.hpp"
#include "builtins/typed_array/typed_array.hpp"
#include "builtins/regexp/regexp.hpp"
#include "js/heap.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// Renders values into one text. The text keeps at most `keep_cap` bytes (a
// prefix of the full rendering), and rendering stops once the full text
// passes `stop_after` bytes (the line is cut). Every byte rendered and every
// entry or prototype link looked at is one unit of work; past `allowance`
// units the renderer stops and reports it. Converting a BigInt to its digits
// costs steps as BigInt text does; the renderer counts them against
// `step_room` before each conversion and stops when they would not fit.
class Renderer {
 public:
  Renderer(const Interp& interp, size_t keep_cap, uint64_t stop_after, uint64_t allowance,
           uint64_t step_room = UINT64_MAX)
      : interp_(interp), cap_(keep_cap), stop_after_(stop_after), allowance_(allowance), step_room_(step_room) {}

  void value(const JsValue& v, bool top_level, uint32_t depth);

  void put(std::string_view s) {
    if (halted()) return;
    // Nothing past the stop point is rendered or charged.
    uint64_t take = std::min<uint64_t>(s.size(), stop_after_ + 1 - produced_);
    charge(take);
    produced_ += take;
    if (text_.size() < cap_) text_.append(s.substr(0, std::min<uint64_t>(take, cap_ - text_.size())));
    if (produced_ > stop_after_) cut_ = true;
  }

  // Each console argument numbers its cycle references from 1.
  void next_argument() { refs_.clear(); }

  bool over() const { return over_; }
  // The rendering stopped before its end.
  bool cut() const { return cut_; }
  uint64_t work() const { return work_; }
  // The steps the conversions took (past the room when one did not fit).
  uint64_t steps() const { return steps_; }

  // The kept text; when the rendering was cut, cut back to the last whole
  // character.
  std::string take_text() {
    if (produced_ > text_.size()) {
      size_t k = text_.size();
      while (k > 0 && (static_cast<unsigned char>(text_[k - 1]) & 0xC0) == 0x80) --k;
      if (k > 0) {
        size_t lead = k - 1;
        auto b = static_cast<unsigned char>(text_[lead]);
        size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (lead + len > text_.size()) text_.resize(lead);
      } else {
        text_.clear();
      }
    }
    return std::move(text_);
  }

 private:
  // An object being expanded, with where its text began.
  struct Frame {
    ObjId id;
    uint64_t start;
  };

  void charge(uint64_t units) {
    work_ += units;
    if (work_ > allowance_) over_ = true;
  }

  void object(ObjId id, bool top_level, uint32_t depth);
  void array_elements(ObjId id, uint32_t depth);
  void plain_entries(ObjId id, uint32_t depth);
  JsValue element(const ObjectRecord& rec, uint32_t index);
  void circular(ObjId id);
  void close_frame();

  bool halted() const { return over_ || cut_; }

  // Counts the steps of a conversion; false when they pass the room.
  bool take_steps(uint64_t n) {
    steps_ = n > UINT64_MAX - steps_ ? UINT64_MAX : steps_ + n;
    if (steps_ <= step_room_) return true;
    over_ = true;
    return false;
  }

  const Interp& interp_;
  size_t cap_;
  uint64_t stop_after_;
  uint64_t allowance_;
  uint64_t step_room_;
  uint64_t steps_ = 0;
  std::string text_;
  uint64_t produced_ = 0;
  uint64_t work_ = 0;
  bool over_ = false;
  bool cut_ = false;
  std::vector<Frame> open_;                   // the containers enclosing the value being rendered
  std::unordered_map<ObjId, uint32_t> refs_;  // containers met inside themselves, with their numbers
};

void Renderer::value(const JsValue& v, bool top_level, uint32_t depth) {
  if (halted()) return;
  switch (v.tag()) {
    case ValueTag::Undefined:
    case ValueTag::Empty: put("undefined"); return;
    case ValueTag::Null:
    case ValueTag::Bool:
    case ValueTag::Number: put(display_value(v)); return;
    case ValueTag::Str:
      if (top_level) {
        put(v.as_string().view());
      } else {
        put("'");
        put(v.as_string().view());
        put("'");
      }
      return;
    case ValueTag::BigInt: {
      // The conversion is paid in steps before it runs; its digits are
      // charged as they are put.
      if (!take_steps(bigint_to_string_work(v.as_bigint().mag.size(), 10) / kBigIntLimbOpsPerStep)) return;
      put(primitive_text(v));
      put("n");
      return;
    }
    case ValueTag::Symbol: {
      put("Symbol(");
      SymbolId s = v.as_symbol();
      if (s < interp_.symbols.size() && interp_.symbols[s]) put(*interp_.symbols[s]);
      put(")");
      return;
    }
    case ValueTag::Function: put("[Function]"); return;
    case ValueTag::Object: object(v.as_object(), top_level, depth); return;
  }
}

void Renderer::object(ObjId id, bool top_level, uint32_t depth) {
  const ObjectRecord& rec = interp_.heap.at(id);
  // Kinds with a text of their own come first: a Date as its ISO time (or
  // "Invalid Date") and a RegExp as /source/flags, at any depth. Their
  // branches join here with those kinds.
  if (const slot::Date* d = rec.data_as<slot::Date>()) {
    auto text = date::format_iso_string(d->time);
    if (text) return put(*text);
    return put(date::kInvalidDate);
  }
  if (const slot::Proxy* p = rec.data_as<slot::Proxy>()) {
    if (depth >= kConsoleMaxDepth) return put("[Proxy]");
    if (p->target.is_empty() || p->handler.is_empty()) return put("[Proxy (revoked)]");
    // The handler is never consulted: the target is shown in its place.
    JsValue target = p->target;
    return value(target, top_level, depth + 1);
  }
  if (const regexp::CompiledRegExp* re = regexp_compiled(interp_, id)) {
    return put(fmt::format("/{}/{}", re->source.empty() ? std::string("(?:)") : regexp_escaped_source(re->source),
                           re->flags_text));
  }
  for (const Frame& f : open_)
    if (f.id == id) return circular(id);
  if (depth >= kConsoleMaxDepth) return put(rec.is_array() ? "[Array]" : "[Object]");
  open_.push_back({id, produced_});
  if (rec.is_array()) array_elements(id, depth);
  else plain_entries(id, depth);
  close_frame();
}

void Renderer::circular(ObjId id) {
  auto it = refs_.try_emplace(id, static_cast<uint32_t>(refs_.size() + 1)).first;
  put(fmt::format("[Circular *{}]", it->second));
}

// Ends the innermost container; one that was met inside itself gets its
// reference label in front of its text.
void Renderer::close_frame() {
  Frame f = open_.back();
  open_.pop_back();
  if (refs_.empty() || over_) return;
  auto it = refs_.find(f.id);
  if (it == refs_.end()) return;
  std::string label = fmt::format("<ref *{}> ", it->second);
  charge(label.size());
  if (!cut_) produced_ += label.size();
  if (f.start < text_.size()) {
    text_.insert(static_cast<size_t>(f.start), label);
    if (text_.size() > cap_) text_.resize(cap_);
  }
  if (produced_ > stop_after_) cut_ = true;
}

// Element i as a data value: the element, else a data property found along
// the prototype chain, else undefined; accessors read as undefined.
JsValue Renderer::element(const ObjectRecord& rec, uint32_t index) {
  const ArrayStore& a = *rec.array;
  if (index < a.elements.size() && a.elements[index].is_present()) return a.elements[index];
  if (const Property* p = a.index_props.find(index)) return p->is_data() ? p->value : JsValue::undefined();
  std::string key = std::to_string(index);
  auto kid = interp_.heap.interner.find(key);
  std::optional<ObjId> cur = rec.prototype;
  for (uint32_t n = 0; cur && n < kChainLimit; ++n) {
    charge(1);
    if (halted()) break;
    const ObjectRecord& r = interp_.heap.at(*cur);
    if (r.array) {
      if (index < r.array->elements.size() && r.array->elements[index].is_present()) return r.array->elements[index];
      if (const Property* p = r.array->index_props.find(index))
        return p->is_data() ? p->value : JsValue::undefined();
    }
    if (kid && r.props)
      if (const Property* p = r.props->string_props.find(*kid))
        return p->is_data() ? p->value : JsValue::undefined();
    cur = r.prototype;
  }
  return JsValue::undefined();
}

void Renderer::array_elements(ObjId id, uint32_t depth) {
  const ObjectRecord& rec = interp_.heap.at(id);
  size_t n = rec.array->elements.size();
  if (n == 0) return put("[]");
  put("[ ");
  for (size_t i = 0; i < n && !halted(); ++i) {
    if (i) put(", ");
    charge(1);
    value(element(rec, static_cast<uint32_t>(i)), false, depth + 1);
  }
  put(" ]");
}

// Own enumerable string keys, array-index keys ascending and then the
// others in insertion order; symbol keys are never shown. A typed array
// lists its elements first, each index with the element's value (none when
// it is out of bounds).
void Renderer::plain_entries(ObjId id, uint32_t depth) {
  const ObjectRecord& rec = interp_.heap.at(id);
  Interp& reader = const_cast<Interp&>(interp_);  // element reads change nothing
  uint64_t elements = rec.data_as<TypedArrayData>() ? current_length(reader, id) : 0;
  std::vector<std::pair<uint32_t, KeyId>> indexed;
  std::vector<KeyId> named;
  const PropertyMap<KeyId>* table = rec.props ? &rec.props->string_props : nullptr;
  if (table) {
    charge(table->size());
    if (halted()) return;
    table->for_each([&](KeyId k, const Property& p) {
      if (!p.enumerable) return;
      if (auto idx = parse_array_index(interp_.heap.interner.key_text(k).view())) indexed.emplace_back(*idx, k);
      else named.push_back(k);
    });
  }
  if (indexed.empty() && named.empty() && elements == 0) return put("{}");
  std::sort(indexed.begin(), indexed.end());
  put("{ ");
  bool first = true;
  if (elements) {
    ValidatedTypedArray view = current_view(reader, id);
    for (uint64_t i = 0; i < elements && !halted(); ++i) {
      if (!first) put(", ");
      first = false;
      charge(1);
      put(std::to_string(i));
      put(": ");
      value(get_element(reader, view.buffer, view.byte_offset, view.type, i), false, depth + 1);
    }
  }
  auto entry = [&](KeyId k) {
    if (halted()) return;
    if (!first) put(", ");
    first = false;
    put(interp_.heap.interner.key_text(k).view());
    put(": ");
    const Property* p = table->find(k);
    if (!p || p->is_data()) {
      value(p ? p->value : JsValue::undefined(), false, depth + 1);
      return;
    }
    bool get = p->getter().is_present() && !p->getter().is_undefined();
    bool set = p->setter.is_present() && !p->setter.is_undefined();
    put(get && set ? "[Getter/Setter]" : get ? "[Getter]" : set ? "[Setter]" : "undefined");
  };
  for (const auto& [idx, k] : indexed) entry(k);
  for (KeyId k : named) entry(k);
  put(" }");
}

}  // namespace

Completion console_log_line(Interp& interp, const JsValue&, Args args) {
  if (interp.console_work >= kMaxConsoleBytes) return abort_completion(kConsoleLimitText);
  bool keeping = !interp.console_truncated;
  uint64_t room = keeping && interp.console_bytes < kConsoleBudgetBytes ? kConsoleBudgetBytes - interp.console_bytes : 0;
  size_t cap = room > 0 ? static_cast<size_t>(room - 1) : 0;
  // A line that is dropped is still rendered (up to the budget's size) for
  // the work count.
  uint64_t step_room = interp.max_steps > interp.steps ? interp.max_steps - interp.steps : 0;
  Renderer r(interp, cap, keeping ? cap : kConsoleBudgetBytes, kMaxConsoleBytes - interp.console_work, step_room);
  for (size_t i = 0; i < args.size() && !r.over(); ++i) {
    if (i) r.put(" ");
    r.next_argument();
    r.value(args[i], true, 0);
  }
  interp.console_work += r.work();
  JS_CHECK(charge_steps(interp, r.steps()));
  if (r.over()) return abort_completion(kConsoleLimitText);
  if (!keeping) return JsValue::undefined();
  bool fits = room > 0 && !r.cut();
  std::string line = r.take_text();
  if (fits || !line.empty()) {
    interp.console_bytes += line.size() + 1;
    interp.console_lines.push_back(std::move(line));
  }
  if (!fits) {
    interp.console_truncated = true;
    interp.console_lines.emplace_back(kConsoleTruncatedText);
  }
  return JsValue::undefined();
}

std::string format_console_value(const Interp& interp, const JsValue& v, bool top_level, uint32_t depth) {
  Renderer r(interp, kConsoleBudgetBytes, kConsoleBudgetBytes, kMaxConsoleBytes);
  r.value(v, top_level, depth);
  return r.take_text();
}

void install_console(Interp& interp) {
  // The console inherits nothing; its five methods share one native, each
  // with its own function object and no own "name" or "length".
  ObjId console = alloc_object(interp.heap, std::nullopt);
  for (const char* name : {"log", "info", "warn", "error", "debug"}) {
    ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::FunctionPrototype]);
    FunctionId f = add_function(interp, fn::Builtin{native<console_log_line>, obj, 0});
    define_str_property(interp.heap, console, name, Property::data(JsValue::function(f), true, false, true));
  }
  define_str_property(interp.heap, *interp.global_object, "console",
                      Property::data(JsValue::object(console), true, false, true));
}

}  // namespace js
