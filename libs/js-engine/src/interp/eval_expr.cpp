// Expression evaluation: the dispatcher, references, unary, update,
// logical, assignment and call expressions.
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "builtins/regexp/regexp.hpp"
#include "builtins/bigint/bigint.hpp"
#include "front/prepass.hpp"
#include "interp/eval_internal.hpp"
#include "interp/generator.hpp"
#include "interp/iterator.hpp"
#include "interp/repeated_call.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"
#include "js/value_number.hpp"
#include "runtime/object_internal.hpp"

namespace js {

namespace {

// The tests of a checkpoint that found the stack exhausted: the ceilings
// first, then the RangeError. Out of line, so that the usual checkpoint
// needs no frame.
[[gnu::noinline, gnu::cold]] Result<void> exhausted_checkpoint(Interp& interp) {
  if (interp.steps > interp.max_steps) return step_ceiling_reached();
  if ((interp.steps & (kCeilingCheckEvery - 1)) == 0) JS_CHECK(check_object_ceiling(interp));
  return range_error(kCallStackText);
}

}  // namespace

Result<void> Evaluator::checkpoint_ceilings(bool stack_exhausted) {
  if (stack_exhausted) [[unlikely]] return exhausted_checkpoint(interp);
  if (interp.steps > interp.max_steps) return step_ceiling_reached();
  if ((interp.steps & (kCeilingCheckEvery - 1)) == 0) return check_object_ceiling(interp);
  return {};
}

namespace {

// A node the parser never builds where the evaluator meets it (a spread or
// an `await` outside the places that evaluate them, an unknown operator or
// assignment target): a fault of the engine, which ends the run.
Completion malformed_tree() { return abort_completion("internal error: the evaluator met a malformed syntax tree"); }

[[gnu::always_inline]] inline std::optional<AssignOp> binary_for(AssignOp op, BinaryOp& out) {
  switch (op) {
    case AssignOp::Add: out = BinaryOp::Add; break;
    case AssignOp::Sub: out = BinaryOp::Sub; break;
    case AssignOp::Mul: out = BinaryOp::Mul; break;
    case AssignOp::Div: out = BinaryOp::Div; break;
    case AssignOp::Mod: out = BinaryOp::Mod; break;
    case AssignOp::Exp: out = BinaryOp::Exp; break;
    case AssignOp::Shl: out = BinaryOp::Shl; break;
    case AssignOp::Shr: out = BinaryOp::Shr; break;
    case AssignOp::UShr: out = BinaryOp::UShr; break;
    case AssignOp::BitAnd: out = BinaryOp::BitAnd; break;
    case AssignOp::BitOr: out = BinaryOp::BitOr; break;
    case AssignOp::BitXor: out = BinaryOp::BitXor; break;
    default: return std::nullopt;
  }
  return op;
}

}  // namespace

Result<Reference> Evaluator::eval_reference(const Expr& e, uint32_t env) {
  if (e.kind == ExprKind::Identifier) {
    Reference r;
    r.kind = Reference::Kind::Binding;
    r.name = e.as<IdentifierExpr>().name;
    r.env = env;
    r.ident = &e.as<IdentifierExpr>();
    if (envs[env].in_with) JS_CHECK(resolve_with_binding(r));
    return r;
  }
  if (e.kind == ExprKind::Member) {
    const auto& m = e.as<MemberExpr>();
    if (m.object->kind == ExprKind::Super) return super_reference(m, env);
    Reference r;
    r.kind = Reference::Kind::Property;
    r.base = JS_TRY(eval(*m.object, env));
    if (m.property.kind == MemberProp::Kind::Private) {
      r.kind = Reference::Kind::Private;
      r.name = m.property.name;
      return r;
    }
    if (m.property.kind == MemberProp::Kind::Name) {
      r.key = PropertyKey(std::string_view(m.property.name));
    } else if (m.property.kind == MemberProp::Kind::Computed) {
      JsValue k = JS_TRY(eval(*m.property.computed, env));
      if (r.base.is_nullish()) {
        // The base is refused where the reference is used, after an
        // assignment's value has been evaluated; the key is never converted.
        r.key = k.is_symbol() ? PropertyKey::symbol(k.as_symbol()) : PropertyKey(JsString(display_value(k)));
        return r;
      }
      r.unconverted_key = std::move(k);
    } else {
      return syntax_error("private class elements are not yet supported");
    }
    return r;
  }
  return syntax_error("invalid assignment target");
}

Result<void> Evaluator::resolve_with_binding(Reference& r) {
  for (std::optional<uint32_t> cur = r.env; cur; cur = envs[*cur].outer) {
    if (envs[*cur].bindings.count(r.name)) {
      r.env = *cur;
      r.ident = nullptr;
      return {};
    }
    if (envs[*cur].with_object()) {
      // The check may run script (a getter or a proxy trap) that adds records.
      JsValue object = *envs[*cur].with_object();
      if (JS_TRY(with_has_binding(*this, object, r.name))) {
        r.with_object = std::move(object);
        return {};
      }
    }
    if (envs[*cur].is_global) {
      r.env = *cur;
      r.ident = nullptr;
      return {};
    }
  }
  return {};
}

Result<void> Evaluator::convert_reference_key(const Reference& r) {
  if (!r.unconverted_key) return {};
  JsValue k = std::move(*r.unconverted_key);
  r.unconverted_key.reset();
  r.key = JS_TRY(to_property_key(interp, k));
  return {};
}

namespace {

// The TypeErrors of a read or a write through null or undefined; a symbol
// key is named as such, never by its description.
std::string nullish_access_text(bool reading, const JsValue& base, const std::optional<std::string>& key) {
  const char* verb = reading ? "read" : "set";
  const char* ing = reading ? "reading" : "setting";
  if (!key) return fmt::format("Cannot {} properties of {} ({} a Symbol key)", verb, display_value(base), ing);
  return fmt::format("Cannot {} properties of {} ({} '{}')", verb, display_value(base), ing, *key);
}

std::optional<std::string> shown_key(const PropertyKey& key) {
  if (key.is_symbol()) return std::nullopt;
  return std::string(key.view());
}

}  // namespace

Completion Evaluator::get_reference(const Reference& r) {
  if (r.unconverted_key && r.unconverted_key->is_number() && r.kind == Reference::Kind::Property && !r.with_object)
    if (auto element = JS_TRY(element_get_by_number(interp, r.base, r.unconverted_key->as_number())))
      return std::move(*element);
  JS_CHECK(convert_reference_key(r));
  if (r.with_object) return with_get_binding(*this, *r.with_object, r.name);
  if (r.kind == Reference::Kind::Binding)
    return r.ident ? get_identifier(r.env, *r.ident, false) : get_identifier(r.env, r.name, false);
  if (r.kind == Reference::Kind::Private) return private_get(r.base, r.name);
  if (r.kind == Reference::Kind::SuperProperty) {
    auto home_proto = object_of(interp, r.base);
    if (!home_proto) return type_error(nullish_access_text(true, r.base, shown_key(r.key)));
    return object_get(interp, *home_proto, r.key, r.receiver);
  }
  if (r.base.is_nullish()) return type_error(nullish_access_text(true, r.base, shown_key(r.key)));
  return get_by_key(interp, r.base, r.key);
}

Result<void> Evaluator::put_reference(const Reference& r, JsValue v) {
  if (r.unconverted_key && r.unconverted_key->is_number() && r.kind == Reference::Kind::Property && !r.with_object)
    if (JS_TRY(element_set_by_number(interp, r.base, r.unconverted_key->as_number(), v))) return {};
  JS_CHECK(convert_reference_key(r));
  if (r.with_object) return with_set_binding(*this, *r.with_object, r.name, std::move(v));
  if (r.kind == Reference::Kind::Binding)
    return r.ident ? set_identifier(r.env, *r.ident, std::move(v)) : set_identifier(r.env, r.name, std::move(v));
  if (r.kind == Reference::Kind::Private) return private_set(r.base, r.name, std::move(v));
  if (r.kind == Reference::Kind::SuperProperty) {
    auto home_proto = object_of(interp, r.base);
    std::string shown = property_key_function_name(interp, r.key);
    if (!home_proto) return type_error(nullish_access_text(false, r.base, shown_key(r.key)));
    SetOutcome done = JS_TRY(object_set(interp, *home_proto, r.key, std::move(v), r.receiver));
    if (done != SetOutcome::Done && strict)
      return type_error(fmt::format("Cannot assign to read only property '{}' of object", shown));
    return {};
  }
  if (r.base.is_nullish()) return type_error(nullish_access_text(false, r.base, shown_key(r.key)));
  if (r.key.is_symbol()) {
    if (strict) return set_v_symbol_or_throw(interp, r.base, r.key.sym(), std::move(v));
    return set_v_symbol(interp, r.base, r.key.sym(), std::move(v));
  }
  if (strict) return set_or_throw(interp, r.base, r.key.view(), std::move(v));
  return set_v(interp, r.base, r.key.view(), std::move(v));
}

namespace {
// Operands read in constant work: a number, a boolean, null, a name, `this`.
[[gnu::always_inline]] inline bool is_leaf_operand(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Number: case ExprKind::Boolean: case ExprKind::Null: case ExprKind::Identifier:
    case ExprKind::This: return true;
    default: return false;
  }
}

// near_binding's answer for a name the resolver placed outside the global
// names (`slot` is its slot).
[[gnu::always_inline]] inline Binding* near_local_binding(Evaluator& ev, uint32_t env, const IdentifierExpr& id,
                                                          const Slot& slot) {
  EnvRecord* rec = &ev.envs[env];
  if (slot.hops >= kNearHops || id.name.size() > kFreeTextBytes || rec->in_with) return nullptr;
  for (uint32_t h = 0; h < slot.hops; ++h) {
    if (!rec->outer) return nullptr;
    rec = &ev.envs[*rec->outer];
  }
  return numbered_binding(*rec, slot);
}

// The binding a resolved reference reaches in a record fewer than
// kNearHops out, outside `with` bodies and global names: the one
// get_identifier's coordinates find (with no walk to remember), for a name
// short enough that get_identifier charges no text work for it. nullptr
// when the reference goes the general way.
[[gnu::always_inline]] inline Binding* near_binding(Evaluator& ev, uint32_t env, const IdentifierExpr& id) {
  if (!id.slot || id.slot->scope == &prepass::kGlobalScope) return nullptr;
  return near_local_binding(ev, env, id, *id.slot);
}

// A number operand read without effect and without a step: a literal, or
// an initialized near binding that holds a number.
[[gnu::always_inline]] inline bool leaf_number(Evaluator& ev, const Expr& e, uint32_t env, double& out) {
  if (e.kind == ExprKind::Number) {
    out = e.as<NumberExpr>().value;
    return true;
  }
  if (e.kind != ExprKind::Identifier) return false;
  const Binding* b = near_binding(ev, env, e.as<IdentifierExpr>());
  if (!b || !b->initialized || !b->value.is_number()) return false;
  // (Counted as served here even when the operator goes the general way.)
  ++ev.slot_hits;
  out = b->value.as_number();
  return true;
}

// An operator worked out in place over two such number operands.
[[gnu::always_inline]] inline bool quick_binary(Evaluator& ev, const BinaryExpr& b, uint32_t env, JsValue& out) {
  double x, y;
  return leaf_number(ev, *b.left, env, x) && leaf_number(ev, *b.right, env, y) && number_binary(b.op, x, y, out);
}

// The value of an operand read without effect and without a step: a
// number literal, an initialized near binding, or an operator worked out in
// place. False when the operand needs eval, which gives the same value with
// the same charges.
[[gnu::always_inline]] inline bool quick_operand(Evaluator& ev, const Expr& e, uint32_t env, JsValue& out) {
  switch (e.kind) {
    case ExprKind::Number: out = JsValue::number(e.as<NumberExpr>().value); return true;
    case ExprKind::Identifier: {
      const Binding* b = near_binding(ev, env, e.as<IdentifierExpr>());
      if (!b || !b->initialized || b->value.is_empty()) return false;
      ++ev.slot_hits;
      out = b->value;
      return true;
    }
    case ExprKind::Binary: return quick_binary(ev, e.as<BinaryExpr>(), env, out);
    default: return false;
  }
}

// A name's value: a near binding read in place, any other through
// get_identifier.
[[gnu::always_inline]] inline Completion identifier_value(Evaluator& ev, uint32_t env, const IdentifierExpr& id) {
  if (const Binding* b = near_binding(ev, env, id); b && b->initialized && !b->value.is_empty()) {
    ++ev.slot_hits;
    return b->value;
  }
  bool property = false;
  if (const JsValue* v = quick_global(ev, env, id, false, property)) {
    ++ev.name_lookups;
    JsValue found = *v;
    if (property) JS_CHECK(charge_step(ev.interp));
    return found;
  }
  return ev.get_identifier(env, id, false);
}

// A write of a name that quick_global places, charged as set_identifier
// charges it; false, with nothing done, when the write goes the general way.
[[gnu::always_inline]] inline Result<bool> quick_global_write(Evaluator& ev, uint32_t env, const IdentifierExpr& id,
                                                              const JsValue& v) {
  bool property = false;
  JsValue* place = quick_global(ev, env, id, true, property);
  if (!place) return false;
  ++ev.name_lookups;
  if (property) JS_CHECK(charge_step(ev.interp));
  *place = v;
  return true;
}

// to_boolean, with a boolean's and a number's answer at once.
[[gnu::always_inline]] inline bool truthy(const JsValue& v) {
  if (v.is_bool()) return v.as_bool();
  if (v.is_number()) return !(v.as_number() == 0 || std::isnan(v.as_number()));
  return to_boolean(v);
}

// What a named read or write last found, by its node: the key's id (with
// the serial of the interner that gave it) and the entry's position in the
// object's table, or in its prototype's when the object lacked the key. The
// hint is the node's while its site number is the node's, and its id is
// taken only while the serial matches, so a node made anew at a freed one's
// address or a run on another interpreter never takes a wrong key. A
// position is only where a look-up starts; every read still checks the
// entry's key, so a stale one costs a scan and no more.
struct ReadHint {
  uint64_t site = 0;
  uint64_t run = 0;
  KeyId key = 0;
  uint32_t own = 0;
  uint32_t inherited = 0;
};
constexpr size_t kReadHints = 1024;
thread_local std::array<ReadHint, kReadHints> read_hints;

// The slot of the read hints that `m`'s hint takes.
[[gnu::always_inline]] inline ReadHint& hint_slot(const MemberExpr& m) {
  return read_hints[(reinterpret_cast<uintptr_t>(&m) >> 4) % kReadHints];
}

// The hint of a named read or write at `m` while it is the node's (of
// the node's site and of this run), else null.
[[gnu::always_inline]] inline ReadHint* node_hint(const Interner& interner, const MemberExpr& m) {
  ReadHint& hint = hint_slot(m);
  return hint.site == m.site && hint.run == interner.serial() ? &hint : nullptr;
}

// A hint of the node's, its key's id left in `key` and its positions in
// `own` and `inherited`.
[[gnu::always_inline]] inline ReadHint* taken_hint(ReadHint& hint, KeyId& key, uint32_t& own, uint32_t& inherited) {
  key = hint.key;
  own = hint.own;
  inherited = hint.inherited;
  return &hint;
}

// The hint of a named read or write at `m`, its key's id in `key` and the
// positions it remembers (0 for a hint of another node); nullptr when the
// name is no key of the run, which then no object has.
[[gnu::always_inline]] inline ReadHint* site_hint(const Interner& interner, const MemberExpr& m, KeyId& key,
                                                  uint32_t& own, uint32_t& inherited) {
  if (ReadHint* hint = node_hint(interner, m)) [[likely]] return taken_hint(*hint, key, own, inherited);
  ReadHint& hint = hint_slot(m);
  std::optional<KeyId> found = interner.find(m.property.name);
  if (!found) return nullptr;
  key = *found;
  own = inherited = 0;
  hint = ReadHint{m.site, interner.serial(), key, 0, 0};
  return &hint;
}

// The charges of a named read or write by its node's key text: its step,
// and the key's text work.
[[gnu::always_inline]] inline Result<void> charge_named_access(Interp& interp, const MemberExpr& m) {
  JS_CHECK(charge_step(interp));
  return charge_text_work(interp, m.property.name.size());
}

// Whether a record answers a string key from its table alone: no internal
// slots (so no proxy, wrapper or arguments object), no array elements or
// length, and a table already made.
[[gnu::always_inline]] inline bool answers_from_table(const ObjectRecord& rec) {
  return !rec.data && !rec.array && !rec.table_waits;
}

// The value of a named read of an object `own_rec` that answers from its
// table, when it or its prototype holds the key as a plain data property
// and the prototype answers from its table too: what the walk would give
// from its first or second link, with no charge for links.
// Null when the read needs the walk (an accessor, a waiting prototype
// object, an exotic object, a key further up the chain or nowhere).
// `tried` is the node's hint when hinted_own_read has tried its own
// position in the object's table (null when it had no hint of the node's).
[[gnu::noinline]] const JsValue* quick_named_read_general(ObjectHeap& heap, const MemberExpr& m,
                                                          const ObjectRecord& own_rec, ReadHint* tried) {
  const ObjectRecord* rec = &own_rec;
  KeyId key;
  uint32_t own, inherited;
  ReadHint* hint = tried ? taken_hint(*tried, key, own, inherited) : site_hint(heap.interner, m, key, own, inherited);
  if (!hint) return nullptr;
  Property* p = nullptr;
  if (rec->props)
    p = tried ? rec->props->string_props.find_past_hint(key, own) : rec->props->string_props.find_hinted(key, own);
  if (!p) {
    if (!rec->prototype) return nullptr;
    rec = &heap.at(*rec->prototype);
    if (!answers_from_table(*rec) || !rec->props) return nullptr;
    p = rec->props->string_props.find_hinted(key, inherited);
    if (!p) return nullptr;
  }
  // A data entry whose setter slot holds an object is a function's
  // prototype waiting to be made: the walk makes it.
  if (!p->is_data() || p->setter.is_object()) return nullptr;
  hint->own = own;
  hint->inherited = inherited;
  return &p->value;
}

// The read quick_named_read answers at once, without a call, of a record
// that answers from its table: the node's hint is its own and names the
// record's own entry where it sits (a read of one layout at one site). Null
// for any other read; `tried` is then the node's hint when its position was
// tried (see quick_named_read_general), else null.
[[gnu::always_inline]] inline const JsValue* hinted_own_read(const ObjectHeap& heap, const ObjectRecord& rec,
                                                            const MemberExpr& m, ReadHint*& tried) {
  ReadHint& hint = hint_slot(m);
  if (hint.site == m.site && rec.props && hint.run == heap.interner.serial()) [[likely]] {
    // (A data entry whose setter slot holds an object waits to be made.)
    if (const Property* p = rec.props->string_props.at_position(hint.key, hint.own);
        p && p->is_data() && !p->setter.is_object())
      return &p->value;
    tried = &hint;
    return nullptr;
  }
  tried = nullptr;
  return nullptr;
}

// hinted_own_read's answer, else quick_named_read_general's.
[[gnu::always_inline]] inline const JsValue* quick_named_read(ObjectHeap& heap, const MemberExpr& m, ObjId id) {
  const ObjectRecord& rec = heap.at(id);
  if (!answers_from_table(rec)) return nullptr;
  ReadHint* tried;
  if (const JsValue* v = hinted_own_read(heap, rec, m, tried)) return v;
  return quick_named_read_general(heap, m, rec, tried);
}

// Whether a record's link of the walk answers a name that is no array
// index from its table alone: no table still to be made, and none of the
// exotic ways with such names (a proxy, a typed array, a String wrapper, an
// arguments object; an array answers its length itself).
[[gnu::always_inline]] inline bool answers_name_from_table(const ObjectRecord& rec, bool length) {
  if (rec.table_waits || (rec.array && length)) return false;
  if (!rec.data) return true;
  const ObjectData& d = *rec.data;
  return !std::holds_alternative<slot::Proxy>(d) && !std::holds_alternative<TypedArrayData>(d) &&
         !std::holds_alternative<slot::PrimitiveWrapper>(d) && !std::holds_alternative<slot::Arguments>(d);
}

// A plain data entry of `rec`'s table for the key, found from `position`.
const JsValue* table_data(const ObjectRecord& rec, KeyId key, uint32_t& position) {
  if (!rec.props) return nullptr;
  const Property* p = rec.props->string_props.find_hinted(key, position);
  // A data entry whose setter slot holds an object is a function's
  // prototype waiting to be made: the walk makes it.
  if (!p || !p->is_data() || p->setter.is_object()) return nullptr;
  return &p->value;
}

// A plain data entry of `rec`'s table for `m`'s name, looked for from the
// position the node's hint keeps for an own entry or, with `inherited_entry`,
// for a prototype's entry; the hint then keeps where it was found. Null when
// the name is no key of the run or `rec` holds no plain data entry for it.
[[gnu::always_inline]] inline const JsValue* hinted_table_data(ObjectHeap& heap, const MemberExpr& m,
                                                               const ObjectRecord& rec, bool inherited_entry) {
  KeyId key;
  uint32_t own, inherited;
  ReadHint* hint = site_hint(heap.interner, m, key, own, inherited);
  if (!hint) return nullptr;
  uint32_t& position = inherited_entry ? inherited : own;
  const JsValue* v = table_data(rec, key, position);
  if (!v) return nullptr;
  (inherited_entry ? hint->inherited : hint->own) = position;
  return v;
}

// quick_value_read of an object whose one own key, "lastIndex", still
// waits to be made (a fresh RegExp object), when another name is read: the
// walk finds the name absent from the object without making its table (see
// needs_table_for), so a plain data property of the prototype answers it.
[[gnu::noinline]] bool waiting_last_index_read(ObjectHeap& heap, const MemberExpr& m, const ObjectRecord& rec,
                                               bool length, JsValue& out) {
  // Compared as a view: sizes first, so another name costs no text compare.
  if (rec.seed != kLastIndexSeed || std::string_view(m.property.name) == "lastIndex" || !rec.prototype) return false;
  const ObjectRecord& proto = heap.at(*rec.prototype);
  if (!answers_name_from_table(proto, length)) return false;
  const JsValue* v = hinted_table_data(heap, m, proto, true);
  if (!v) return false;
  out = *v;
  return true;
}

// Whether a read's name may be an array index, which the quick reads leave
// to the walk.
[[gnu::always_inline]] inline bool index_like_name(const std::string& name) {
  return name.empty() || (name[0] >= '0' && name[0] <= '9');
}

// Whether a read's name is "length": its six bytes compared as two words,
// so that no caller makes a call for the compare.
[[gnu::always_inline]] inline bool length_name(const std::string& name) {
  if (name.size() != 6) return false;
  uint32_t head, want_head;
  uint16_t tail, want_tail;
  std::memcpy(&head, name.data(), 4);
  std::memcpy(&tail, name.data() + 4, 2);
  std::memcpy(&want_head, "leng", 4);
  std::memcpy(&want_tail, "th", 2);
  return head == want_head && tail == want_tail;
}

// A string's length as a read of it gives it, left in `scratch`.
[[gnu::always_inline]] inline const JsValue* string_length_read(const JsString& s, JsValue& scratch) {
  scratch = JsValue::number(static_cast<double>(s.length()));
  return &scratch;
}

// A plain data entry of String.prototype's record `rec` that a string's
// read finds by its key when the node's hint does not place it; the
// position it is found at is kept in the hint. Out of line, so that a read
// the hint answers holds no frame.
[[gnu::noinline]] const JsValue* string_prototype_entry(ObjectHeap& heap, const MemberExpr& m,
                                                        const ObjectRecord& rec) {
  return hinted_table_data(heap, m, rec, false);
}

// A named read of a string primitive answered at once, as the walk does
// from its first links: the string's length (string_length_read), or a
// plain data property of String.prototype where it lies (a method, mostly).
// Null when the read goes the general way, which then gives the same value.
// Out of line, for the same reason as quick_value_read.
[[gnu::noinline]] const JsValue* string_value_read(Interp& interp, const MemberExpr& m, const JsString& s,
                                                   JsValue& scratch) {
  const std::string& name = m.property.name;
  if (index_like_name(name)) return nullptr;
  if (length_name(name)) return string_length_read(s, scratch);
  std::optional<ObjId> proto = interp.intrinsics[Intrinsic::StringPrototype];
  if (!proto) return nullptr;
  ObjectHeap& heap = interp.heap;
  const ObjectRecord& rec = heap.at(*proto);
  if (rec.array || rec.table_waits) return nullptr;
  // Most reads find the entry where the node's hint says.
  ReadHint* tried;
  if (const JsValue* v = hinted_own_read(heap, rec, m, tried)) return v;
  return string_prototype_entry(heap, m, rec);
}

// A named read that quick_named_read leaves and an array or an object with
// ordinary internal slots answers at once, as the walk does from its first
// links: an array's length, or a plain data property of the object or its
// prototype. False when the read goes the general way, which then gives the
// same value. A string's read is string_value_read's, which callers try
// first. Out of line: it is what a read falls back on, and its callers stay
// small.
[[gnu::noinline]] bool quick_value_read(Interp& interp, const MemberExpr& m, const JsValue& base, JsValue& out) {
  const std::string& name = m.property.name;
  if (index_like_name(name)) return false;
  const bool length = length_name(name);
  ObjectHeap& heap = interp.heap;
  if (!base.is_object()) return false;
  const ObjectRecord* rec = &heap.at(base.as_object());
  if (length && rec->array && !rec->data) {
    out = JsValue::number(static_cast<double>(rec->array->elements.size()));
    return true;
  }
  // (A plain object's read is quick_named_read's, which has failed.)
  if (!rec->data && !rec->array) return false;
  if (!answers_name_from_table(*rec, length))
    return rec->table_waits && waiting_last_index_read(heap, m, *rec, length, out);
  KeyId key;
  uint32_t own, inherited;
  ReadHint* hint = site_hint(heap.interner, m, key, own, inherited);
  if (!hint) return false;
  const JsValue* v = table_data(*rec, key, own);
  if (!v) {
    // Not a key of the object's own (a found accessor goes the general way).
    if (rec->props && rec->props->string_props.find_hinted(key, own)) return false;
    if (!rec->prototype) return false;
    rec = &heap.at(*rec->prototype);
    if (!answers_name_from_table(*rec, length)) return false;
    v = table_data(*rec, key, inherited);
    if (!v) return false;
  }
  hint->own = own;
  hint->inherited = inherited;
  out = *v;
  return true;
}

// What a named write that added a key last found above the object, by its
// node: the chain of records (no longer than kChainHintLinks) that lacked
// the key, found in the heap of interner `run` at key epoch `epoch`. Each of
// those records was marked keys_watched when it was remembered, so while the
// epoch stands none of them has gained a key; the links themselves (and
// their kinds) are checked again at every use.
constexpr uint32_t kChainHintLinks = 4;
struct ChainHint {
  const MemberExpr* site = nullptr;
  uint64_t run = 0;
  uint64_t epoch = 0;
  KeyId key = 0;
  uint32_t links = 0;
  uint32_t count = 0;
  std::array<ObjId, kChainHintLinks> chain{};
};
thread_local std::array<ChainHint, kReadHints> chain_hints;

// plain_chain_lacks for a write at `m`, answered from the node's chain hint
// when the chain above `id` is the one remembered and no remembered record
// has gained a key since; the answer found by the walk is remembered.
bool chain_lacks(ObjectHeap& heap, const MemberExpr& m, ObjId id, KeyId key, uint32_t& links) {
  ChainHint& hint = chain_hints[(reinterpret_cast<uintptr_t>(&m) >> 4) % kReadHints];
  if (hint.site == &m && hint.run == heap.interner.serial() && hint.epoch == heap.key_epoch && hint.key == key) {
    std::optional<ObjId> cur = heap.at(id).prototype;
    uint32_t i = 0;
    for (; i < hint.count && cur == hint.chain[i]; ++i) {
      const ObjectRecord& link = heap.at(*cur);
      if (link.data || link.array || link.table_waits) break;
      cur = link.prototype;
    }
    if (i == hint.count && !cur) {
#ifndef NDEBUG
      uint32_t walked = 0;
      if (!plain_chain_lacks(heap, id, key, walked) || walked != hint.links) std::abort();
#endif
      links = hint.links;
      return true;
    }
  }
  if (!plain_chain_lacks(heap, id, key, links)) return false;
  ChainHint made{&m, heap.interner.serial(), 0, key, links, 0, {}};
  for (std::optional<ObjId> cur = heap.at(id).prototype; cur; cur = heap.at(*cur).prototype) {
    if (made.count == kChainHintLinks) return true;
    made.chain[made.count++] = *cur;
  }
  for (uint32_t i = 0; i < made.count; ++i) heap.at(made.chain[i]).keys_watched = 1;
  made.epoch = heap.key_epoch;
  hint = made;
  return true;
}

// A named write of a key new to an extensible object that answers from its
// table and whose chain is plain and lacks the key (what a constructor's
// `this.x = x` meets): added as set_value adds it, charged as set_v and
// set_or_throw charge it. False, with nothing charged, when the chain may
// have a say. Out of line: quick_named_write's store in place stays small.
[[gnu::noinline]] Result<bool> quick_named_add(Interp& interp, const MemberExpr& m, ObjId id, KeyId key,
                                               ReadHint& hint, const JsValue& v) {
  ObjectHeap& heap = interp.heap;
  const ObjectRecord& rec = heap.at(id);
  uint32_t links = 0;
  if (rec.non_extensible || !chain_lacks(heap, m, id, key, links)) return false;
  JS_CHECK(charge_named_access(interp, m));
  // The new entry goes last: the next object of the same layout has it at
  // the same position.
  hint.own = rec.props ? static_cast<uint32_t>(rec.props->string_props.size()) : 0;
  JS_CHECK(detail::add_key_on_plain_chain(interp, id, key, m.property.name, v, links));
  return true;
}

// A named write to an own writable data property of an object that answers
// from its table, found by the node's hint: charged as set_v and
// set_or_throw charge it (a step, then the key's text) and stored in place
// as set_value stores it; a new key is quick_named_add's. False, with
// nothing charged, when the write needs the general way (an accessor, a
// read-only or exotic object, a chain that may have a say).
Result<bool> quick_named_write(Interp& interp, const MemberExpr& m, const JsValue& base, const JsValue& v) {
  if (!base.is_object()) return false;
  ObjectHeap& heap = interp.heap;
  ObjectRecord& rec = heap.at(base.as_object());
  if (!answers_from_table(rec)) return false;
  KeyId key;
  uint32_t own, inherited;
  ReadHint* hint = site_hint(heap.interner, m, key, own, inherited);
  if (!hint) return false;
  Property* p = rec.props ? rec.props->string_props.find_hinted(key, own) : nullptr;
  if (!p) [[unlikely]] return quick_named_add(interp, m, base.as_object(), key, *hint, v);
  if (!p->is_data() || !p->writable) return false;
  hint->own = own;
  // Neither charge touches a table, so the entry stays where it was found.
  JS_CHECK(charge_named_access(interp, m));
  p->value = v;
  // (A data entry's setter slot is undefined unless its value waits.)
  if (!p->setter.is_undefined()) p->setter = JsValue::undefined();
  return true;
}

// quick_read_of of an object that answers from its table past
// hinted_own_read: out of line, so that a read the hint answers makes no
// call and holds no frame of its own.
[[gnu::noinline]] const JsValue* quick_table_read(Interp& interp, const MemberExpr& m, const JsValue& base,
                                                  ReadHint* tried, JsValue& scratch) {
  if (const JsValue* v = quick_named_read_general(interp.heap, m, interp.heap.at(base.as_object()), tried)) return v;
  return quick_value_read(interp, m, base, scratch) ? &scratch : nullptr;
}

// A named read of `base` answered at once: an object's own or inherited
// entry in place (quick_named_read), else what string_value_read answers
// for a string or quick_value_read for anything else (left in `scratch`);
// null when the read goes the general way.
[[gnu::always_inline]] inline const JsValue* quick_read_of(Interp& interp, const MemberExpr& m, const JsValue& base,
                                                           JsValue& scratch) {
  if (base.is_object()) {
    const ObjectRecord& rec = interp.heap.at(base.as_object());
    if (answers_from_table(rec)) {
      ReadHint* tried;
      if (const JsValue* v = hinted_own_read(interp.heap, rec, m, tried)) return v;
      return quick_table_read(interp, m, base, tried, scratch);
    }
  }
  if (base.is_string()) {
    // The read most made of a string, its length, makes no call.
    if (length_name(m.property.name)) return string_length_read(base.as_string(), scratch);
    return string_value_read(interp, m, base.as_string(), scratch);
  }
  return quick_value_read(interp, m, base, scratch) ? &scratch : nullptr;
}

// The getter of an accessor that a named read off an object that answers
// from its table and lacks the key finds on its prototype (a class's
// `get len()` read off an instance), where the node's hint last found it
// or else by a look-up in the prototype's table, whose position the hint
// then keeps: what the walk finds at its second link. None for any other
// read.
std::optional<FunctionId> inherited_getter(ObjectHeap& heap, const MemberExpr& m, const ObjectRecord& rec) {
  ReadHint* hint = node_hint(heap.interner, m);
  if (!hint || !answers_from_table(rec) || !rec.prototype || (rec.props && rec.props->string_props.contains(hint->key)))
    return std::nullopt;
  const ObjectRecord& proto = heap.at(*rec.prototype);
  if (!answers_from_table(proto) || !proto.props) return std::nullopt;
  const Property* p = proto.props->string_props.find_hinted(hint->key, hint->inherited);
  if (!p || !p->is_accessor() || !p->getter().is_function()) return std::nullopt;
  return p->getter().as_function();
}

// The rest of a named read whose base holds no entry found in place: a
// getter inherited_getter finds called with the base, a value
// string_value_read or quick_value_read answers, each charged as every
// read by a key text is, else the read by its key; left in `out`.
[[gnu::always_inline]] inline Result<void> named_value_past_entry(Interp& interp, const MemberExpr& m,
                                                                 const JsValue& base, JsValue& out) {
  if (base.is_object())
    if (std::optional<FunctionId> getter = inherited_getter(interp.heap, m, interp.heap.at(base.as_object()))) {
      JS_CHECK(charge_named_access(interp, m));
      out = JS_TRY(call_value(interp, *getter, base, {}));
      return {};
    }
  if (base.is_string()) {
    if (const JsValue* v = string_value_read(interp, m, base.as_string(), out)) {
      if (v != &out) out = *v;
      return charge_named_access(interp, m);
    }
  } else if (quick_value_read(interp, m, base, out)) {
    return charge_named_access(interp, m);
  }
  out = JS_TRY(get_by_key(interp, base, PropertyKey::borrowed(m.property.name)));
  return {};
}

// A named read of a base that is neither null nor undefined, left in
// `out`: an entry found in place, charged as every read by a key text is,
// else named_value_past_entry's read.
[[gnu::always_inline]] inline Result<void> named_value_into(Interp& interp, const MemberExpr& m, const JsValue& base,
                                                           JsValue& out) {
  if (const JsValue* v = base.is_object() ? quick_named_read(interp.heap, m, base.as_object()) : nullptr) {
    out = *v;
    return charge_named_access(interp, m);
  }
  return named_value_past_entry(interp, m, base, out);
}

// Whether a read of `name` off `rec`, which does not answer from its table
// alone, finds no own key and goes on to the prototype: `rec` answers names
// from its table and holds no string key, or its one key, a waiting
// lastIndex (a fresh RegExp object), is not the name.
[[gnu::always_inline]] inline bool lacks_own_name(const ObjectRecord& rec, const std::string& name, bool length) {
  if (rec.table_waits) return last_index_waits(rec) && std::string_view(name) != "lastIndex";
  return answers_name_from_table(rec, length) && (!rec.props || rec.props->string_props.empty());
}

// A method's read off an object with internal slots or elements (a Map, an
// array, a fresh RegExp object; `rec`, which does not answer from its table
// alone) that holds no key of the name (lacks_own_name), from its
// prototype's entry where the node's hint last found the name: what
// quick_value_read answers, with no look-up in either table. Null when that
// entry is not the name's plain data entry, or the object or its prototype
// may answer otherwise.
[[gnu::always_inline]] inline const JsValue* inherited_method_read(ObjectHeap& heap, const MemberExpr& m,
                                                                 const ObjectRecord& rec) {
  if (!rec.prototype) return nullptr;
  const ReadHint* hint = node_hint(heap.interner, m);
  const std::string& name = m.property.name;
  if (!hint || index_like_name(name)) return nullptr;
  const bool length = length_name(name);
  const ObjectRecord& proto = heap.at(*rec.prototype);
  if (!lacks_own_name(rec, name, length) || !answers_name_from_table(proto, length) || !proto.props)
    return nullptr;
  const Property* p = proto.props->string_props.at_position(hint->key, hint->inherited);
  // (A data entry whose setter slot holds an object waits to be made.)
  return p && p->is_data() && !p->setter.is_object() ? &p->value : nullptr;
}

// A method's read off an object that answers from its table and holds no
// key of the name (an instance whose class's prototype holds the method),
// from its prototype's entry where the node's hint last found the name:
// what quick_named_read answers then, with no look-up in the prototype's
// table. Null when that entry is not the name's plain data entry, or the
// object holds the key or its prototype may answer otherwise.
[[gnu::always_inline]] inline const JsValue* hinted_inherited_read(ObjectHeap& heap, const MemberExpr& m,
                                                                  const ObjectRecord& rec) {
  const ReadHint* hint = node_hint(heap.interner, m);
  if (!hint || !rec.prototype || (rec.props && rec.props->string_props.contains(hint->key))) return nullptr;
  const ObjectRecord& proto = heap.at(*rec.prototype);
  if (!answers_from_table(proto) || !proto.props) return nullptr;
  const Property* p = proto.props->string_props.at_position(hint->key, hint->inherited);
  // (A data entry whose setter slot holds an object waits to be made.)
  return p && p->is_data() && !p->setter.is_object() ? &p->value : nullptr;
}

// named_value_into for a call's callee: a method hinted_inherited_read or
// inherited_method_read finds (`inherited` is then set for the latter),
// charged as every read by a key text is, else named_value_into's read.
[[gnu::always_inline]] inline Result<void> method_value_into(Interp& interp, const MemberExpr& m, const JsValue& base,
                                                            JsValue& out, bool& inherited) {
  if (base.is_object()) {
    const ObjectRecord& rec = interp.heap.at(base.as_object());
    const bool table = answers_from_table(rec);
    if (const JsValue* v = table ? hinted_inherited_read(interp.heap, m, rec) : inherited_method_read(interp.heap, m, rec)) {
      out = *v;
      inherited = !table;
      return charge_named_access(interp, m);
    }
  }
  return named_value_into(interp, m, base, out);
}

// named_value_into's read as a completion; an entry found in place is
// copied straight into it. (Neither charge touches a table.)
Completion named_value(Interp& interp, const MemberExpr& m, const JsValue& base) {
  if (const JsValue* v = base.is_object() ? quick_named_read(interp.heap, m, base.as_object()) : nullptr) {
    JS_CHECK(charge_named_access(interp, m));
    return *v;
  }
  JsValue found;
  JS_CHECK(named_value_past_entry(interp, m, base, found));
  return found;
}

// The value a named read of a near or global name or of `this` finds at
// once (see quick_read_of; a value made for the read is left in
// `scratch`), its base read as eval reads it; null when
// the read goes through eval_chain, which then reads the base again (a read
// of either has no effect). `base_step` is set when the base's read costs
// the step of a global property's read, which the caller charges.
[[gnu::always_inline]] inline const JsValue* quick_base_read(Evaluator& ev, const MemberExpr& m, uint32_t env,
                                                            bool& base_step, JsValue& scratch) {
  if (m.property.kind != MemberProp::Kind::Name) return nullptr;
  const Expr& base = *m.object;
  if (base.kind == ExprKind::Identifier) {
    const auto& id = base.as<IdentifierExpr>();
    const Binding* b = near_binding(ev, env, id);
    if (!b) {
      const JsValue* g = quick_global(ev, env, id, false, base_step);
      const JsValue* v = g ? quick_read_of(ev.interp, m, *g, scratch) : nullptr;
      if (v) ++ev.name_lookups;
      return v;
    }
    const JsValue* v = b->initialized ? quick_read_of(ev.interp, m, b->value, scratch) : nullptr;
    if (v) ++ev.slot_hits;
    return v;
  }
  if (base.kind == ExprKind::This) {
    // Most reads find `this` in the record they run in, without a copy.
    if (const JsValue* here = ev.this_in_place(env))
      return here->is_object() ? quick_named_read(ev.interp.heap, m, here->as_object()) : nullptr;
    Completion self = ev.this_value_outward(env);
    if (!self || !self->is_object()) return nullptr;
    return quick_named_read(ev.interp.heap, m, self->as_object());
  }
  return nullptr;
}

// quick_base_read out of line, for eval, whose frame stays free of the read's.
[[gnu::noinline]] const JsValue* quick_base_read_outlined(Evaluator& ev, const MemberExpr& m, uint32_t env,
                                                          bool& base_step, JsValue& scratch) {
  return quick_base_read(ev, m, env, base_step, scratch);
}

Completion element_by_chain(Evaluator& ev, const MemberExpr& m, uint32_t env);
bool element_operand_into(Evaluator& ev, const MemberExpr& m, uint32_t env, JsValue& out);

// A member expression read through eval_chain, an empty value given as
// undefined; an element read is element_by_chain's.
[[gnu::always_inline]] inline Completion member_by_chain(Evaluator& ev, const MemberExpr& m, uint32_t env) {
  Completion v = m.property.kind == MemberProp::Kind::Computed ? element_by_chain(ev, m, env)
                                                                : ev.eval_chain(m, env, nullptr);
  if (v && v->is_empty()) *v = JsValue::undefined();
  return v;
}

// The base of a named read of a near name or of `this` (in the record it
// runs in) when it is an object, read without effect or charge; null for
// any other base. (A read of hinted_base_kind's: a name's slot is known to
// lie outside the global names.)
[[gnu::always_inline]] inline const JsValue* hinted_base_object(Evaluator& ev, const MemberExpr& m, uint32_t env) {
  const Expr& base = *m.object;
  const JsValue* held = nullptr;
  if (base.kind == ExprKind::Identifier) {
    const auto& id = base.as<IdentifierExpr>();
    const Binding* b = near_local_binding(ev, env, id, *id.slot);
    if (b && b->initialized) held = &b->value;
  } else {
    held = ev.this_in_place(env);
  }
  return held && held->is_object() ? held : nullptr;
}

// The own entry a named read of a near name or of `this` (in the record it
// runs in) finds where its node's hint says, in an object that answers from
// its table: found without effect or charge. Null for any other read of
// hinted_base_kind's (the reads it is asked for).
[[gnu::always_inline]] inline const JsValue* hinted_base_read(Evaluator& ev, const MemberExpr& m, uint32_t env) {
  const JsValue* held = hinted_base_object(ev, m, env);
  if (!held) return nullptr;
  const ObjectRecord& rec = ev.interp.heap.at(held->as_object());
  ReadHint* tried;
  return answers_from_table(rec) ? hinted_own_read(ev.interp.heap, rec, m, tried) : nullptr;
}

// A member operand read by name off a name the resolver did not place
// among the global names, or off `this`: the reads hinted_base_read may
// answer.
[[gnu::always_inline]] inline bool hinted_base_kind(const MemberExpr& m) {
  if (m.property.kind != MemberProp::Kind::Name) return false;
  const Expr& base = *m.object;
  if (base.kind == ExprKind::This) return true;
  if (base.kind != ExprKind::Identifier) return false;
  const auto& id = base.as<IdentifierExpr>();
  return id.slot && id.slot->scope != &prepass::kGlobalScope;
}

// A link of a member chain below the last, as eval_chain gives it: its
// checkpoint, then the read. A read hinted_base_read answers has both steps
// charged at once when neither meets a ceiling test (else it goes on as any
// other), its value copied once. Else the checkpoint, then a named read off
// a near or global name or `this` that quick_base_read answers, charged as
// named_value charges it, else the chain's read, which stays out of
// eval_chain's frame.
[[gnu::always_inline]] inline Completion chain_link_value(Evaluator& ev, const Expr& link, uint32_t env) {
  const MemberExpr* named = link.kind == ExprKind::Member ? &link.as<MemberExpr>() : nullptr;
  if (named && hinted_base_kind(*named)) {
    // (The read has no effect, so it may come before the checkpoint.)
    if (const JsValue* v = hinted_base_read(ev, *named, env); v && ev.two_steps_clear(named->property.name.size())) {
      if (named->object->kind == ExprKind::Identifier) ++ev.slot_hits;
      return *v;
    }
  }
  JS_CHECK(ev.checkpoint());
  if (named && named->property.kind == MemberProp::Kind::Name &&
      (named->object->kind == ExprKind::Identifier || named->object->kind == ExprKind::This)) {
    const MemberExpr& m = *named;
    bool base_step = false;
    JsValue scratch;
    if (const JsValue* v = quick_base_read_outlined(ev, m, env, base_step, scratch)) {
      if (base_step) JS_CHECK(charge_step(ev.interp));
      JS_CHECK(charge_named_access(ev.interp, m));
      // (No charge touches a table.)
      if (v == &scratch) return scratch;
      return *v;
    }
  }
  if (named && named->property.kind == MemberProp::Kind::Computed) return element_by_chain(ev, *named, env);
  return ev.eval_chain(link, env, nullptr);
}

// A named read off a named read of hinted_base_kind's (`this.pos.x`,
// `p.vel.y`): the reads nested_hinted_read may answer.
[[gnu::always_inline]] inline bool nested_hinted_kind(const MemberExpr& m) {
  return m.property.kind == MemberProp::Kind::Name && m.object->kind == ExprKind::Member &&
         hinted_base_kind(m.object->as<MemberExpr>());
}

// A read of nested_hinted_kind's whose base hinted_base_read answers: the
// outer read's own entry where its node's hint says, in an object that
// answers from its table, found without effect or charge. Null for any
// other read.
[[gnu::always_inline]] inline const JsValue* nested_hinted_read(Evaluator& ev, const MemberExpr& m, uint32_t env) {
  const MemberExpr& inner = m.object->as<MemberExpr>();
  const JsValue* base = hinted_base_read(ev, inner, env);
  if (!base || !base->is_object()) return nullptr;
  const ObjectRecord& rec = ev.interp.heap.at(base->as_object());
  ReadHint* tried;
  return answers_from_table(rec) ? hinted_own_read(ev.interp.heap, rec, m, tried) : nullptr;
}

// A read nested_hinted_read answers with `found`, its three steps charged
// one by one, each with its tests, as eval_chain charges them: the base's
// checkpoint and access, then its own access. (No charge touches a table,
// so the entry stays where it was found.)
[[gnu::noinline]] Completion nested_read_charged(Evaluator& ev, const MemberExpr& m, const JsValue& found) {
  const MemberExpr& inner = m.object->as<MemberExpr>();
  JS_CHECK(ev.checkpoint());
  JS_CHECK(charge_named_access(ev.interp, inner));
  JS_CHECK(charge_named_access(ev.interp, m));
  if (inner.object->kind == ExprKind::Identifier) ++ev.slot_hits;
  if (found.is_empty()) return JsValue::undefined();
  return found;
}

// A member expression of nested_hinted_kind's, once its node's step is
// charged: a read nested_hinted_read answers, its three steps charged at
// once when none meets a ceiling test (else one by one); else the chain.
// Out of line, so that eval's frame holds neither read.
[[gnu::noinline]] Completion nested_member_value(Evaluator& ev, const MemberExpr& m, uint32_t env) {
  if (const JsValue* v = nested_hinted_read(ev, m, env)) {
    const MemberExpr& inner = m.object->as<MemberExpr>();
    if (!ev.steps_clear(3, std::max(inner.property.name.size(), m.property.name.size()))) [[unlikely]]
      return nested_read_charged(ev, m, *v);
    if (inner.object->kind == ExprKind::Identifier) ++ev.slot_hits;
    if (v->is_empty()) return JsValue::undefined();
    return *v;
  }
  return member_by_chain(ev, m, env);
}

// A member expression's value once its node's step is charged: a read
// quick_base_read answers, charged as eval_chain charges it, a read
// nested_member_value answers, or the chain. `outlined` keeps the read out
// of the caller's frame.
template <bool outlined>
[[gnu::always_inline]] inline Completion member_value(Evaluator& ev, const MemberExpr& m, uint32_t env) {
  // (An element read is no read quick_base_read answers.)
  if (m.property.kind == MemberProp::Kind::Name) {
    bool base_step = false;
    JsValue scratch;
    if (const JsValue* v = outlined ? quick_base_read_outlined(ev, m, env, base_step, scratch)
                                    : quick_base_read(ev, m, env, base_step, scratch)) {
      if (base_step) JS_CHECK(charge_step(ev.interp));
      JS_CHECK(charge_named_access(ev.interp, m));
      // Neither charge touches a table, so the value is still where it was
      // found, and is copied once, into the completion.
      if (v->is_empty()) return JsValue::undefined();
      if (v == &scratch) return scratch;
      return *v;
    }
  }
  if (nested_hinted_kind(m)) return nested_member_value(ev, m, env);
  return member_by_chain(ev, m, env);
}

// The object a named read off a global name reads, when the name's place
// holds one: found without effect or charge, as quick_base_read finds it.
// `property` tells whether the name's read costs a global property's step.
[[gnu::always_inline]] inline const ObjectRecord* global_base_record(Evaluator& ev, const MemberExpr& m, uint32_t env,
                                                                    bool& property) {
  const JsValue* g = quick_global(ev, env, m.object->as<IdentifierExpr>(), false, property);
  return g && g->is_object() ? &ev.interp.heap.at(g->as_object()) : nullptr;
}

// A member operand's value: its node's checkpoint, then the read, as eval
// gives them, each charge made and tested on its own (a read off any base
// but a global name, and one global_member_operand leaves).
[[gnu::noinline]] Completion member_operand_charged(Evaluator& ev, const MemberExpr& m, uint32_t env) {
  JS_CHECK(ev.checkpoint());
  return member_value<false>(ev, m, env);
}

// The part of `n` steps that charge_tested_steps charges at once: when
// one 16th step is among them and the step ceiling is past them, the steps
// up to it, the object ceiling's test there, then the rest (the test
// charged no steps of its own, so no other 16th step comes). The steps
// still to charge one by one, with `stop` the text of a ceiling the test
// met.
[[gnu::always_inline]] inline uint64_t charge_through_test(Interp& interp, uint64_t n, const std::string_view*& stop) {
  const uint64_t to_test = kCeilingCheckEvery - (interp.steps & (kCeilingCheckEvery - 1));
  if (n < to_test || n - to_test >= kCeilingCheckEvery || interp.steps >= interp.max_steps ||
      interp.max_steps - interp.steps < n)
    return n;
  const uint64_t rest = n - to_test, tested = interp.steps += to_test;
  stop = ceiling_met(interp);
  if (stop || interp.steps != tested) return rest;
  interp.steps = tested + rest;
  return 0;
}

// `n` steps of checkpoints and accesses that steps_clear did not charge,
// with the stack's room and free key texts, as n calls of charge_step
// charge them: at once as charge_through_test charges them, else one by
// one.
[[gnu::noinline]] Result<void> charge_tested_steps(Interp& interp, uint64_t n) {
  const std::string_view* stop = nullptr;
  n = charge_through_test(interp, n, stop);
  if (stop) [[unlikely]] return ceiling_stop(*stop);
  for (; n > 0; --n) JS_CHECK(charge_step(interp));
  return {};
}

// A read off a global name whose value `found` was found without effect or
// charge, as member_value gives it: the checkpoint, the name's step when it
// is a global property's, then the access, each charged with its tests.
// (No charge touches a table, so the entry stays where it was found.)
[[gnu::noinline]] Completion global_read_charged(Evaluator& ev, const MemberExpr& m, const JsValue& found,
                                                 bool property) {
  JS_CHECK(ev.checkpoint());
  ++ev.name_lookups;
  if (property) JS_CHECK(charge_step(ev.interp));
  JS_CHECK(charge_named_access(ev.interp, m));
  if (found.is_empty()) return JsValue::undefined();
  return found;
}

// A member operand read by name off a name the resolver placed among the
// global names.
[[gnu::always_inline]] inline bool global_base_kind(const MemberExpr& m) {
  if (m.property.kind != MemberProp::Kind::Name || m.object->kind != ExprKind::Identifier) return false;
  const auto& id = m.object->as<IdentifierExpr>();
  return id.slot && id.slot->scope == &prepass::kGlobalScope;
}

// A member operand of global_base_kind's: its node's checkpoint, then the
// read, as eval gives them. A read off a name holding an object whose own
// entry its node's hint names, or an array's length, has its steps charged
// at once when none meets a ceiling test (else global_read_charged's); any
// other is member_operand_charged's.
[[gnu::noinline]] Completion global_member_operand(Evaluator& ev, const MemberExpr& m, uint32_t env) {
  bool property = false;
  if (const ObjectRecord* rec = global_base_record(ev, m, env, property)) {
    if (answers_from_table(*rec)) {
      ReadHint* tried;
      if (const JsValue* v = hinted_own_read(ev.interp.heap, *rec, m, tried)) {
        if (!ev.two_steps_clear(m.property.name.size(), property)) [[unlikely]]
          return global_read_charged(ev, m, *v, property);
        ++ev.name_lookups;
        if (v->is_empty()) return JsValue::undefined();
        return *v;
      }
    } else if (rec->array && !rec->data && length_name(m.property.name)) {
      JsValue length = JsValue::number(static_cast<double>(rec->array->elements.size()));
      if (!ev.two_steps_clear(m.property.name.size(), property)) [[unlikely]]
        return global_read_charged(ev, m, length, property);
      ++ev.name_lookups;
      return length;
    }
  }
  return member_operand_charged(ev, m, env);
}

// What a global name's read made in place (see number_in_place,
// hinted_operand_entry) still owes: none (not a global name), a count, or
// a count and a step.
enum class GlobalRead : uint8_t { None, Binding, Property };

// A member operand's value: global_member_operand's, else
// member_operand_charged's.
[[gnu::always_inline]] inline Completion member_operand_general(Evaluator& ev, const MemberExpr& m, uint32_t env) {
  return global_base_kind(m) ? global_member_operand(ev, m, env) : member_operand_charged(ev, m, env);
}

// A call operand's value: its node's checkpoint, then the call, as eval
// gives them. Out of line, for the same reason, and so that eval's frame is
// not stacked under the call's (defined with the calls below).
[[gnu::noinline]] Completion call_operand(Evaluator& ev, const CallExpr& c, uint32_t env);

// A read hinted_base_read answers with `found`, its two steps charged one
// by one, each with its tests. (Neither charge touches a table, so the
// entry stays where it was found.)
[[gnu::noinline]] Completion hinted_read_charged(Evaluator& ev, const MemberExpr& m, const JsValue& found) {
  JS_CHECK(ev.checkpoint());
  JS_CHECK(charge_named_access(ev.interp, m));
  if (m.object->kind == ExprKind::Identifier) ++ev.slot_hits;
  if (found.is_empty()) return JsValue::undefined();
  return found;
}

// The value of a member operand of hinted_base_kind's whose entry `v` was
// found without effect or charge, as eval gives it: both steps charged at
// once when neither meets a ceiling test (else one by one), and the value
// copied once.
[[gnu::always_inline]] inline Completion found_member_operand(Evaluator& ev, const MemberExpr& m, const JsValue& v) {
  if (!ev.two_steps_clear(m.property.name.size())) [[unlikely]] return hinted_read_charged(ev, m, v);
  if (m.object->kind == ExprKind::Identifier) ++ev.slot_hits;
  if (v.is_empty()) return JsValue::undefined();
  return v;
}

// A member operand of hinted_base_kind's that its node's hint does not
// answer: an entry quick_named_read finds off the same base (an inherited
// method or value, an own entry elsewhere in the table) as
// found_member_operand gives it. An object that answers from its table
// but not so (an accessor, a key further up) is read as
// member_operand_general reads it once its quick reads fail: the
// checkpoint, then the chain. Any other base is member_operand_general's.
// Out of line, so that hinted_member_operand keeps no frame of its own.
[[gnu::noinline]] Completion unhinted_member_operand(Evaluator& ev, const MemberExpr& m, uint32_t env) {
  const JsValue* held = hinted_base_object(ev, m, env);
  if (!held || !answers_from_table(ev.interp.heap.at(held->as_object()))) return member_operand_general(ev, m, env);
  if (const JsValue* v = quick_named_read(ev.interp.heap, m, held->as_object())) return found_member_operand(ev, m, *v);
  JS_CHECK(ev.checkpoint());
  return member_by_chain(ev, m, env);
}

// A member operand of hinted_base_kind's: its node's checkpoint, then the
// read, as eval gives them. A read hinted_base_read answers is
// found_member_operand's; any other goes to unhinted_member_operand.
[[gnu::noinline]] Completion hinted_member_operand(Evaluator& ev, const MemberExpr& m, uint32_t env) {
  const JsValue* v = hinted_base_read(ev, m, env);
  if (!v) return unhinted_member_operand(ev, m, env);
  return found_member_operand(ev, m, *v);
}

// Whether `op` over two strings only reads them: a relation, which runs no
// code and makes no string.
[[gnu::always_inline]] inline bool string_reading_op(BinaryOp op) {
  return op == BinaryOp::Lt || op == BinaryOp::Gt || op == BinaryOp::LtEq || op == BinaryOp::GtEq;
}

// A member operand's own entry that its node's hint names, found without
// effect or charge: hinted_base_read's for a near name or `this`; with
// `globals`, for a global name too: the entry in the object the name's place
// holds, as global_member_operand finds it, `base` then telling what the
// name's read owes. Null for any other read. (operand_value's inlined
// copies, which every nested evaluation stacks, leave global names to the
// readers out of line, so that eval's frame grows by no more than a near
// name's read.)
template <bool globals>
[[gnu::always_inline]] inline const JsValue* hinted_operand_entry(Evaluator& ev, const MemberExpr& m, uint32_t env,
                                                                  GlobalRead& base) {
  base = GlobalRead::None;
  if (hinted_base_kind(m)) return hinted_base_read(ev, m, env);
  if (!globals || !global_base_kind(m)) return nullptr;
  bool property = false;
  const ObjectRecord* rec = global_base_record(ev, m, env, property);
  if (!rec || !answers_from_table(*rec)) return nullptr;
  base = property ? GlobalRead::Property : GlobalRead::Binding;
  ReadHint* tried;
  return hinted_own_read(ev.interp.heap, *rec, m, tried);
}

// Whether both operands of a binary operator are member reads.
[[gnu::always_inline]] inline bool member_pair(const BinaryExpr& b) {
  return b.left->kind == ExprKind::Member && b.right->kind == ExprKind::Member;
}

// The operands of a binary operator when both are member operands whose
// entries hinted_operand_entry finds, two numbers or (for a relation) two
// strings: `x` and `y` are then the entries found in place, as
// member_operand would give them once charged (see hinted_binary), and
// `left` and `right` what their bases' reads owe. False otherwise. (The
// reads have no effect, and neither the charges nor the operator over such
// values touch a table, so the entries stay where they were found.)
template <bool globals = false>
[[gnu::always_inline]] inline bool hinted_operands(Evaluator& ev, const BinaryExpr& b, uint32_t env, const JsValue*& x,
                                                   const JsValue*& y, GlobalRead& left, GlobalRead& right) {
  if (!member_pair(b)) return false;
  x = hinted_operand_entry<globals>(ev, b.left->as<MemberExpr>(), env, left);
  y = x ? hinted_operand_entry<globals>(ev, b.right->as<MemberExpr>(), env, right) : nullptr;
  if (!y) return false;
  if (x->is_number() && y->is_number()) return true;
  return x->is_string() && y->is_string() && string_reading_op(b.op);
}

// The steps of a member operand read off a base whose read owes `base`:
// its checkpoint, a global property's read, then the access.
[[gnu::always_inline]] inline uint64_t member_read_steps(GlobalRead base) {
  return base == GlobalRead::Property ? 3 : 2;
}

// The charges of hinted_binary's operator, made one by one, each with its
// tests: its node's checkpoint, then each operand's checkpoint, its base's
// step when that is a global property's read, and its access. With the
// stack's room and free key texts, each of them charges and tests its step
// as charge_step does (see charge_tested_steps).
[[gnu::noinline]] Result<void> charge_hinted_binary_one_by_one(Evaluator& ev, const BinaryExpr& b, size_t text_bytes,
                                                               GlobalRead left, GlobalRead right) {
  if (text_bytes <= kFreeTextBytes && !ev.stack_exhausted()) {
    JS_CHECK(charge_tested_steps(ev.interp, 1 + member_read_steps(left) + member_read_steps(right)));
  } else {
    JS_CHECK(ev.checkpoint());
    for (auto [operand, base] : {std::pair{b.left, left}, std::pair{b.right, right}}) {
      JS_CHECK(ev.checkpoint());
      if (base == GlobalRead::Property) JS_CHECK(charge_step(ev.interp));
      JS_CHECK(charge_named_access(ev.interp, operand->as<MemberExpr>()));
    }
  }
  return {};
}

// The count a member operand's read makes: a near name's slot hit, a
// global name's look-up, none for `this`.
[[gnu::always_inline]] inline void count_member_read(Evaluator& ev, const MemberExpr& m, GlobalRead base) {
  if (base != GlobalRead::None) ++ev.name_lookups;
  else if (m.object->kind == ExprKind::Identifier) ++ev.slot_hits;
}

// The charges of a binary operator over hinted_operands' entries, as eval
// makes them: its node's checkpoint and its operands' steps, all charged at
// once when none meets a ceiling test (else one by one), then the reads'
// counts.
[[gnu::always_inline]] inline Result<void> charge_hinted_binary(Evaluator& ev, const BinaryExpr& b, GlobalRead left,
                                                                GlobalRead right) {
  const MemberExpr& l = b.left->as<MemberExpr>();
  const MemberExpr& r = b.right->as<MemberExpr>();
  const size_t text_bytes = std::max(l.property.name.size(), r.property.name.size());
  if (!ev.steps_clear(1 + member_read_steps(left) + member_read_steps(right), text_bytes)) [[unlikely]]
    JS_CHECK(charge_hinted_binary_one_by_one(ev, b, text_bytes, left, right));
  count_member_read(ev, l, left);
  count_member_read(ev, r, right);
  return {};
}

// A binary operator over hinted_operands' entries `x` and `y`, as eval
// gives it: charge_hinted_binary's charges, then the operator over the
// entries in place: two strings related as apply_binary relates them, two
// numbers worked out as it works them out.
[[gnu::always_inline]] inline Completion hinted_binary(Evaluator& ev, const BinaryExpr& b, const JsValue& x,
                                                      const JsValue& y, GlobalRead left, GlobalRead right) {
  JS_CHECK(charge_hinted_binary(ev, b, left, right));
  if (!x.is_number()) return string_relation(ev.interp, b.op, x.as_string(), y.as_string());
  if (JsValue v; number_binary(b.op, x.as_number(), y.as_number(), v)) return v;
  return apply_binary(ev.interp, b.op, x, y, JsString::LeftHandle::Kept);
}

// hinted_binary's value left in `out` (false with the failure in `fault`),
// as eval_into leaves values.
[[gnu::always_inline]] inline bool hinted_binary_into(Evaluator& ev, const BinaryExpr& b, const JsValue& x,
                                                      const JsValue& y, GlobalRead left, GlobalRead right,
                                                      JsValue& out) {
  // (Two strings are related as hinted_binary relates them.)
  if (!x.is_number()) return ev.take(HeldCompletion{hinted_binary(ev, b, x, y, left, right)}, out);
  if (!ev.take(charge_hinted_binary(ev, b, left, right))) return false;
  if (number_binary(b.op, x.as_number(), y.as_number(), out)) return true;
  return ev.take(HeldCompletion{apply_binary(ev.interp, b.op, x, y, JsString::LeftHandle::Kept)}, out);
}

// hinted_binary's value of an operator over two member reads, their bases
// global names too, left in `out`; false when hinted_operands does not
// answer it. Out of line: what eval takes for its own operators, and
// operand_value under the address sanitizer (see there).
[[gnu::noinline]] bool hinted_binary_operand(Evaluator& ev, const BinaryExpr& b, uint32_t env, Completion& out) {
  const JsValue *x, *y;
  GlobalRead left, right;
  if (!hinted_operands<true>(ev, b, env, x, y, left, right)) return false;
  out = hinted_binary(ev, b, *x, *y, left, right);
  return true;
}


// A member operand's value: hinted_member_operand's, else
// member_operand_general's. Both are out of line: eval takes operands at
// several places, and its frame (which every nested call stacks again)
// stays free of the read's.
[[gnu::always_inline]] inline Completion member_operand(Evaluator& ev, const MemberExpr& m, uint32_t env) {
  return hinted_base_kind(m) ? hinted_member_operand(ev, m, env) : member_operand_general(ev, m, env);
}

// The literal of a negated number literal such as `-1`, else null.
[[gnu::always_inline]] inline const NumberExpr* negated_literal(const Expr& e) {
  if (e.kind != ExprKind::Unary) return nullptr;
  const auto& u = e.as<UnaryExpr>();
  return u.op == UnaryOp::Neg && u.operand->kind == ExprKind::Number ? &u.operand->as<NumberExpr>() : nullptr;
}

// An operand's value: a literal, a name, a member read or a call without
// eval's dispatch, a binary operator over hinted_operands' entries and a
// negated number literal (its node's checkpoint, then the negation, as eval
// gives it) without eval's frame, anything else through eval.
[[gnu::always_inline]] inline Completion operand_value(Evaluator& ev, const Expr& e, uint32_t env) {
  if (e.kind == ExprKind::Number) return JsValue::number(e.as<NumberExpr>().value);
  if (e.kind == ExprKind::Identifier) return identifier_value(ev, env, e.as<IdentifierExpr>());
  if (e.kind == ExprKind::Member) return member_operand(ev, e.as<MemberExpr>(), env);
  if (e.kind == ExprKind::Call) return call_operand(ev, e.as<CallExpr>(), env);
#if defined(__SANITIZE_ADDRESS__)
  // Under the address sanitizer each inlined copy of the reads adds guarded
  // slots of its own to eval's frame, which every nested evaluation stacks
  // again: a few hundred nested operators would outgrow a thread's stack.
  if (e.kind == ExprKind::Binary)
    if (Completion c = JsValue::undefined(); hinted_binary_operand(ev, e.as<BinaryExpr>(), env, c)) return c;
#else
  if (e.kind == ExprKind::Binary) {
    const JsValue *x, *y;
    GlobalRead left, right;
    if (hinted_operands(ev, e.as<BinaryExpr>(), env, x, y, left, right))
      return hinted_binary(ev, e.as<BinaryExpr>(), *x, *y, left, right);
  }
#endif
  if (const NumberExpr* n = negated_literal(e)) {
    JS_CHECK(ev.checkpoint());
    return JsValue::number(-n->value);
  }
  return ev.eval(e, env);
}

// Whether `+` has a string literal for an operand.
bool adds_literal(const BinaryExpr& b) {
  return b.op == BinaryOp::Add && (b.left->kind == ExprKind::String || b.right->kind == ExprKind::String);
}

// Such a `+` once its own step is charged: the literal stands for its
// string (see LiteralOperand) from where eval would make it, after its
// step, until the operator is done; the other operand is read as eval
// reads it.
Completion add_literal(Evaluator& ev, const BinaryExpr& b, uint32_t env) {
  if (b.left->kind == ExprKind::String) {
    JS_CHECK(ev.checkpoint());
    LiteralOperand lit(ev.interp, b.left->as<StringExpr>());
    JsValue r = JS_TRY_HELD(operand_value(ev, *b.right, env));
    return lit.add(r, true, JsString::LeftHandle::Dropped);
  }
  JsValue l = JS_TRY_HELD(operand_value(ev, *b.left, env));
  JS_CHECK(ev.checkpoint());
  LiteralOperand lit(ev.interp, b.right->as<StringExpr>());
  return lit.add(l, false, JsString::LeftHandle::Dropped);
}

// A regular expression literal's evaluation past its step: a fresh object
// over its compiled form (or its texts, when the parse left it uncompiled).
[[gnu::always_inline]] inline Completion regexp_literal(Interp& interp, const RegExpExpr& r) {
  if (r.compiled) return regexp_create_compiled(interp, r.compiled);
  return regexp_create(interp, r.pattern, r.flags);
}

// A literal's object as eval makes it (its step, then regexp_literal's),
// straight into `out`: what a method called off a literal is called on.
[[gnu::always_inline]] inline bool regexp_literal_into(Evaluator& ev, const RegExpExpr& r, JsValue& out) {
  return ev.checkpoint_into() && ev.take(regexp_literal(ev.interp, r), out);
}

// Whether an operand whose value an operator gives as its own (a
// conditional's branch taken, a logical operator's right) is worked out in
// eval's frame: an operator, whose value operand_value would give through
// eval anyway, then has no frame stacked for it (a call in a function's
// returned conditional passes through one frame the fewer).
[[gnu::always_inline]] inline bool evaluated_here(const Expr& e) {
  return e.kind == ExprKind::Binary || e.kind == ExprKind::Conditional;
}

}  // namespace

bool binary_argument_into(Evaluator& ev, const BinaryExpr& b, uint32_t env, JsValue& out) {
  const JsValue *x, *y;
  GlobalRead left, right;
  if (hinted_operands(ev, b, env, x, y, left, right)) return hinted_binary_into(ev, b, *x, *y, left, right, out);
  return ev.eval_into(b, env, out);
}

Completion Evaluator::eval(const Expr& node, uint32_t env) {
  // The expression evaluated: `node`, or the operand whose value a
  // conditional or logical operator gives as its own, when that is an
  // operator (see evaluated_here).
  const Expr* at = &node;
evaluate:
  const Expr& e = *at;
  // A number, a boolean, null, a name or `this` is read in constant work
  // (a walk no longer than the code's nesting) and is charged with the
  // expression or statement that reads it.
  switch (e.kind) {
    case ExprKind::Number: return JsValue::number(e.as<NumberExpr>().value);
    case ExprKind::Boolean: return JsValue::boolean(e.as<BooleanExpr>().value);
    case ExprKind::Null: return JsValue::null();
    case ExprKind::Identifier: return identifier_value(*this, env, e.as<IdentifierExpr>());
    case ExprKind::This: return this_value(env);
    case ExprKind::Binary: {
      // An operator over two such operands is constant work too (a long
      // string it builds or compares charges its own steps; a conversion
      // that calls script code charges the call).
      const auto& b = e.as<BinaryExpr>();
      // (Out of line, so that eval's frame holds none of the reads.)
      if (member_pair(b))
        if (Completion c = JsValue::undefined(); hinted_binary_operand(*this, b, env, c)) return c;
      if (is_leaf_operand(*b.left) && is_leaf_operand(*b.right)) {
        if (JsValue v; quick_binary(*this, b, env, v)) return v;
        JsValue l = JS_TRY_HELD(operand_value(*this, *b.left, env));
        JsValue r = JS_TRY_HELD(operand_value(*this, *b.right, env));
        if (l.is_number() && r.is_number())
          if (JsValue v; number_binary(b.op, l.as_number(), r.as_number(), v)) return v;
        return apply_binary(interp, b.op, l, r, JsString::LeftHandle::Dropped);
      }
      break;
    }
    default: break;
  }
  JS_CHECK(checkpoint());
  switch (e.kind) {
    case ExprKind::Number: case ExprKind::Boolean: case ExprKind::Null: case ExprKind::Identifier:
    case ExprKind::This: break;  // read above
    // Each evaluation makes the literal's text a string the run holds.
    case ExprKind::String: {
      const auto& lit = e.as<StringExpr>();
      return JsValue::string(JsString(lit.value, lit.shape, interp.strings));
    }
    case ExprKind::Template: {
      const auto& t = e.as<TemplateExpr>();
      std::string out;
      for (size_t i = 0; i < t.quasis.size(); ++i) {
        if (out.size() + t.quasis[i].size() > kMaxStringBytes) return range_error("Invalid string length");
        out += t.quasis[i];
        if (i < t.exprs.size()) {
          JsValue v = JS_TRY(eval(*t.exprs[i], env));
          JsString s = JS_TRY(to_js_string(interp, v));
          if (out.size() + s.byte_size() > kMaxStringBytes) return range_error("Invalid string length");
          out += s.view();
        }
      }
      JS_CHECK(charge_steps(interp, out.size() / kStringBytesPerStep));
      return JsValue::string(JsString(out, interp.strings));
    }
    case ExprKind::Member: case ExprKind::Call: {
      if (e.kind == ExprKind::Member) return member_value<true>(*this, e.as<MemberExpr>(), env);
      return eval_call(e.as<CallExpr>(), env);
    }
    case ExprKind::Object: return eval_object_literal(e.as<ObjectExpr>(), env);
    case ExprKind::Array: return eval_array_literal(e.as<ArrayExpr>(), env);
    case ExprKind::Unary: return eval_unary(e.as<UnaryExpr>(), env);
    case ExprKind::Update: return eval_update(e.as<UpdateExpr>(), env);
    case ExprKind::Binary: {
      const auto& b = e.as<BinaryExpr>();
      if (adds_literal(b)) return add_literal(*this, b, env);
      JsValue l = JS_TRY_HELD(operand_value(*this, *b.left, env));
      JsValue r = JS_TRY_HELD(operand_value(*this, *b.right, env));
      if (l.is_number() && r.is_number())
        if (JsValue v; number_binary(b.op, l.as_number(), r.as_number(), v)) return v;
      return apply_binary(interp, b.op, l, r, JsString::LeftHandle::Dropped);
    }
    case ExprKind::Logical: {
      const auto& l = e.as<LogicalExpr>();
      JsValue left = JS_TRY_HELD(operand_value(*this, *l.left, env));
      bool take_left = l.op == LogicalOp::And ? !truthy(left)
                       : l.op == LogicalOp::Or ? truthy(left)
                                               : !left.is_nullish();
      if (take_left) return left;
      if (evaluated_here(*l.right)) {
        at = l.right;
        goto evaluate;
      }
      return operand_value(*this, *l.right, env);
    }
    case ExprKind::Assign: return eval_assign(e.as<AssignExpr>(), env);
    case ExprKind::Conditional: {
      const auto& c = e.as<ConditionalExpr>();
      JsValue t;
      if (!quick_operand(*this, *c.test, env, t)) t = JS_TRY_HELD(operand_value(*this, *c.test, env));
      const Expr& taken = truthy(t) ? *c.consequent : *c.alternate;
      if (JsValue v; quick_operand(*this, taken, env, v)) return v;
      if (evaluated_here(taken)) {
        at = &taken;
        goto evaluate;
      }
      return operand_value(*this, taken, env);
    }
    case ExprKind::Sequence: {
      JsValue last;
      for (const Expr* x : e.as<SequenceExpr>().exprs) last = JS_TRY(eval(*x, env));
      return last;
    }
    case ExprKind::BigInt: {
      const std::string& digits = e.as<BigIntExpr>().digits;
      JS_CHECK(charge_bigint_work(interp, bigint_parse_work(digits.size(), 10)));
      auto b = bigint_from_string(digits);
      if (!b) return range_error(bigint_text::kLiteralTooLarge);
      return JsValue::bigint(std::move(*b));
    }
    case ExprKind::RegExp: return regexp_literal(interp, e.as<RegExpExpr>());
    case ExprKind::TaggedTemplate: return eval_tagged_template(e.as<TaggedTemplateExpr>(), env);
    case ExprKind::Function: return eval_function(e.as<FunctionExpr>(), env);
    case ExprKind::New: return eval_new(e.as<NewExpr>(), env);
    case ExprKind::NewTarget: return new_target_value(env);
    case ExprKind::Spread: return malformed_tree();
    case ExprKind::Class: {
      const auto& c = e.as<ClassExpr>().class_def;
      return eval_class(c, env, c.name ? std::string_view(*c.name) : std::string_view());
    }
    case ExprKind::Super: return syntax_error("'super' keyword unexpected here");
    case ExprKind::Yield: return syntax_error("'yield' is only evaluable inside a generator");
    case ExprKind::Await: return malformed_tree();
    case ExprKind::PrivateIn: return private_in(e.as<PrivateInExpr>(), env);
  }
  return malformed_tree();
}

namespace {

// The stop of a run at a ceiling with the ceiling's text, taken as the
// evaluator's fault: out of line, so that step_checks needs no frame.
[[gnu::noinline, gnu::cold]] bool stop_at_ceiling(Evaluator& ev, std::string_view text) {
  return ev.take(ceiling_stop(text));
}

// The tests of a step charged by step_into once it may meet a ceiling, as
// charge_step makes them.
[[gnu::noinline]] bool step_checks(Evaluator& ev) {
  Interp& interp = ev.interp;
  if (interp.steps > interp.max_steps) [[unlikely]] return stop_at_ceiling(ev, kStepLimitText);
  const std::string_view* stop = ceiling_met(interp);
  return !stop || stop_at_ceiling(ev, *stop);
}

// One step, charged as charge_step charges it.
[[gnu::always_inline]] inline bool step_into(Evaluator& ev) {
  uint64_t steps = ++ev.interp.steps;
  if (steps > ev.interp.max_steps || (steps & (kCeilingCheckEvery - 1)) == 0) [[unlikely]] return step_checks(ev);
  return true;
}

// Whether the resolver placed a reference among the global names: never a
// near binding, so its access goes to quick_global at once.
[[gnu::always_inline]] inline bool global_reference(const IdentifierExpr& id) {
  return id.slot && id.slot->scope == &prepass::kGlobalScope;
}

// Where a name's value is found at once, without count or charge: a global
// that quick_global places (`property` tells whether its read costs the
// step a global property's read costs), or an initialized near binding
// holding a value; null when the name is read by get_identifier.
[[gnu::always_inline]] inline const JsValue* name_place(Evaluator& ev, uint32_t env, const IdentifierExpr& id,
                                                        bool& property) {
  if (global_reference(id)) return quick_global(ev, env, id, false, property);
  const Binding* b = near_binding(ev, env, id);
  return b && b->initialized && !b->value.is_empty() ? &b->value : nullptr;
}

// The count and charge of a read name_place answered.
[[gnu::always_inline]] inline bool charge_name_read(Evaluator& ev, const IdentifierExpr& id, bool property) {
  if (global_reference(id)) ++ev.name_lookups;
  else ++ev.slot_hits;
  return !property || step_into(ev);
}

// A name's value as identifier_value gives it.
[[gnu::always_inline]] inline bool name_into(Evaluator& ev, uint32_t env, const IdentifierExpr& id, JsValue& out) {
  bool property = false;
  if (const JsValue* v = name_place(ev, env, id, property)) {
    out = *v;
    return charge_name_read(ev, id, property);
  }
  return ev.take(ev.get_identifier(env, id, false), out);
}

// A write of a name as eval_assign makes it once the value is known: a
// near mutable binding in place, a global that quick_global places, else
// through set_identifier.
[[gnu::always_inline]] inline bool name_write(Evaluator& ev, uint32_t env, const IdentifierExpr& id, const JsValue& v) {
  if (global_reference(id)) {
    bool property = false;
    if (JsValue* place = quick_global(ev, env, id, true, property)) {
      ++ev.name_lookups;
      if (property && !step_into(ev)) return false;
      *place = v;
      return true;
    }
  } else if (Binding* b = near_binding(ev, env, id); b && b->initialized && b->is_mutable) {
    ++ev.slot_hits;
    b->value = v;
    return true;
  }
  return ev.take(ev.set_identifier(env, id, v));
}

// The base of a member target as expression_into gives it: a name
// straight through name_into, without eval_into's dispatch, and `this`
// bound in the record it runs in (a read eval charges nothing for) copied
// from there, without eval's.
[[gnu::always_inline]] inline bool target_base_into(Evaluator& ev, const Expr& base, uint32_t env, JsValue& out) {
  if (base.kind == ExprKind::Identifier) return name_into(ev, env, base.as<IdentifierExpr>(), out);
  if (base.kind == ExprKind::This)
    if (const JsValue* self = ev.this_in_place(env)) {
      out = *self;
      return true;
    }
  return expression_into(ev, base, env, out);
}

// A leaf operand's value as operand_value gives it.
[[gnu::always_inline]] inline bool leaf_into(Evaluator& ev, const Expr& e, uint32_t env, JsValue& out) {
  if (e.kind == ExprKind::Number) {
    out = JsValue::number(e.as<NumberExpr>().value);
    return true;
  }
  if (e.kind == ExprKind::Identifier) return name_into(ev, env, e.as<IdentifierExpr>(), out);
  return ev.take(HeldCompletion{ev.eval(e, env)}, out);
}

// `x op y` over two numbers, as apply_binary works it out.
[[gnu::always_inline]] inline bool numbers_into(Evaluator& ev, BinaryOp op, double x, double y, JsValue& out) {
  if (compact_number_operator(op, x, y, out)) return true;
  return ev.take(HeldCompletion{apply_binary(ev.interp, op, JsValue::number(x), JsValue::number(y))}, out);
}

// An operand of an operator over numbers, read in place without effect or
// charge: its number, the steps its read charges, and the count it adds
// one to (none for a literal or a read off `this`).
struct NumberInPlace {
  double value = 0;
  uint64_t steps = 0;
  uint64_t* count = nullptr;
};

// A member operand's number read in place: the entry hinted_operand_entry
// finds, or the length of an array or a string a name holds (as
// quick_value_read, string_length_read and global_member_operand read it).
// False for any other read.
[[gnu::always_inline]] inline bool member_number_in_place(Evaluator& ev, const MemberExpr& m, uint32_t env,
                                                          NumberInPlace& out) {
  GlobalRead base;
  const JsValue* v = hinted_operand_entry<true>(ev, m, env, base);
  if (v) {
    if (!v->is_number()) return false;
    out.value = v->as_number();
  } else {
    if (m.property.kind != MemberProp::Kind::Name || m.object->kind != ExprKind::Identifier ||
        !length_name(m.property.name))
      return false;
    const auto& id = m.object->as<IdentifierExpr>();
    bool property = false;
    const JsValue* held = name_place(ev, env, id, property);
    if (!held) return false;
    if (held->is_string()) {
      out.value = static_cast<double>(held->as_string().length());
    } else {
      if (!held->is_object()) return false;
      const ObjectRecord& rec = ev.interp.heap.at(held->as_object());
      if (!rec.array || rec.data) return false;
      out.value = static_cast<double>(rec.array->elements.size());
    }
    base = !global_reference(id) ? GlobalRead::None : property ? GlobalRead::Property : GlobalRead::Binding;
  }
  out.steps = member_read_steps(base);
  out.count = base != GlobalRead::None                ? &ev.name_lookups
              : m.object->kind == ExprKind::Identifier ? &ev.slot_hits
                                                       : nullptr;
  return true;
}

// An operand's number read in place: a literal's, a name's where
// name_place finds it (as name_into reads it), or member_number_in_place's.
// False for any other operand or value.
[[gnu::always_inline]] inline bool operand_number_in_place(Evaluator& ev, const Expr& e, uint32_t env,
                                                           NumberInPlace& out) {
  if (e.kind == ExprKind::Number) {
    out = {e.as<NumberExpr>().value, 0, nullptr};
    return true;
  }
  if (e.kind == ExprKind::Member) return member_number_in_place(ev, e.as<MemberExpr>(), env, out);
  if (e.kind != ExprKind::Identifier) return false;
  const auto& id = e.as<IdentifierExpr>();
  bool property = false;
  const JsValue* v = name_place(ev, env, id, property);
  if (!v || !v->is_number()) return false;
  out = {v->as_number(), property ? 1u : 0u, global_reference(id) ? &ev.name_lookups : &ev.slot_hits};
  return true;
}

// An operator with a member operand, worked out on its operands in place
// for eval_into: two members as hinted_binary_into works them out, else two
// numbers operand_number_in_place reads, their steps (the operator's
// checkpoint, then each read's) charged at once when none meets a ceiling
// test, else as charge_tested_steps charges them where the stack has room
// and the key text is free, then their counts made and the operator worked
// out as numbers_into works it. `answered` false when neither answers it
// (nothing done). Out of line, so that eval_into's frame holds none of the
// reads.
[[gnu::noinline]] bool operator_in_place_into(Evaluator& ev, const BinaryExpr& b, uint32_t env, JsValue& out,
                                              bool& answered) {
  if (member_pair(b)) {
    const JsValue *x, *y;
    GlobalRead left, right;
    answered = hinted_operands<true>(ev, b, env, x, y, left, right);
    return answered && hinted_binary_into(ev, b, *x, *y, left, right, out);
  }
  NumberInPlace x, y;
  answered = operand_number_in_place(ev, *b.left, env, x) && operand_number_in_place(ev, *b.right, env, y);
  if (!answered) return false;
  const uint64_t steps = 1 + x.steps + y.steps;
  const Expr& member = b.left->kind == ExprKind::Member ? *b.left : *b.right;
  const size_t text_bytes = member.as<MemberExpr>().property.name.size();
  if (!ev.steps_clear(steps, text_bytes)) [[unlikely]] {
    answered = text_bytes <= kFreeTextBytes && !ev.stack_exhausted();
    if (!answered || !ev.take(charge_tested_steps(ev.interp, steps))) return false;
  }
  if (x.count) ++*x.count;
  if (y.count) ++*y.count;
  return numbers_into(ev, b.op, x.value, y.value, out);
}

// `l op r` once both operands are read; `left` says what the caller does
// with l then (see JsString::concat).
[[gnu::always_inline]] inline bool binary_into(Evaluator& ev, BinaryOp op, const JsValue& l, const JsValue& r,
                                               JsValue& out, JsString::LeftHandle left) {
  if (l.is_number() && r.is_number()) [[likely]] {
    if (compact_number_operator(op, l.as_number(), r.as_number(), out)) return true;
  }
  return ev.take(HeldCompletion{apply_binary(ev.interp, op, l, r, left)}, out);
}

// A leaf operand's number read where it is held, as leaf_into would read
// it: a literal or a near binding as leaf_number reads them, or the number
// a global place holds, whose count and step are left to
// count_global_read once the read is used. False when the operand holds
// another value or goes the general way.
[[gnu::always_inline]] inline bool number_in_place(Evaluator& ev, const Expr& e, uint32_t env, double& out,
                                                   GlobalRead& read) {
  read = GlobalRead::None;
  if (e.kind != ExprKind::Identifier || !global_reference(e.as<IdentifierExpr>())) return leaf_number(ev, e, env, out);
  bool property = false;
  const JsValue* v = quick_global(ev, env, e.as<IdentifierExpr>(), false, property);
  if (!v || !v->is_number()) return false;
  read = property ? GlobalRead::Property : GlobalRead::Binding;
  out = v->as_number();
  return true;
}

// The count and the step of a global name's read made in place, as
// name_into makes them.
[[gnu::always_inline]] inline bool count_global_read(Evaluator& ev, GlobalRead read) {
  if (read == GlobalRead::None) return true;
  ++ev.name_lookups;
  return read == GlobalRead::Binding || step_into(ev);
}

// Whether an expression is an operator over two leaf operands.
[[gnu::always_inline]] inline bool leaf_binary(const Expr& e) {
  if (e.kind != ExprKind::Binary) return false;
  const auto& b = e.as<BinaryExpr>();
  return is_leaf_operand(*b.left) && is_leaf_operand(*b.right);
}

// Such an operator, as eval_into works it out: leaf operands are read free
// of steps, as eval reads them (a global property's read charges its own).
// Two numbers are read where they are held: neither read has an effect, so
// both are made before the first one's step is charged.
[[gnu::always_inline]] inline bool leaf_binary_into(Evaluator& ev, const BinaryExpr& b, uint32_t env, JsValue& out) {
  double x, y;
  GlobalRead left, right;
  if (number_in_place(ev, *b.left, env, x, left) && number_in_place(ev, *b.right, env, y, right)) [[likely]]
    return count_global_read(ev, left) && count_global_read(ev, right) && numbers_into(ev, b.op, x, y, out);
  JsValue l, r;
  return leaf_into(ev, *b.left, env, l) && leaf_into(ev, *b.right, env, r) &&
         binary_into(ev, b.op, l, r, out, JsString::LeftHandle::Dropped);
}

// What a value worked out in place (see value_in_place) owes once it is
// used: the steps of its nodes' checkpoints and of its reads of global
// properties, and the count of the global names it read.
struct InPlaceOwed {
  uint32_t steps = 0;
  uint32_t names = 0;
  [[gnu::always_inline]] void read(GlobalRead r) {
    steps += r == GlobalRead::Property;
    names += r != GlobalRead::None;
  }
};

// Operators nested deeper than this in an operand go the general way.
inline constexpr int kInPlaceDepth = 8;

bool operator_number_in_place(Evaluator& ev, const BinaryExpr& b, uint32_t env, double& out, InPlaceOwed& owed,
                              int depth);

// An operand's number worked out in place: a leaf operand's (see
// number_in_place), or an operator's (see operator_number_in_place),
// `depth` more operators deep at most.
[[gnu::always_inline]] inline bool number_tree_in_place(Evaluator& ev, const Expr& e, uint32_t env, double& out,
                                                        InPlaceOwed& owed, int depth) {
  if (e.kind != ExprKind::Binary) {
    GlobalRead read;
    if (!number_in_place(ev, e, env, out, read)) return false;
    owed.read(read);
    return true;
  }
  return depth > 0 && operator_number_in_place(ev, e.as<BinaryExpr>(), env, out, owed, depth - 1);
}

// The operands of an operator worked out without effect where they are
// held, as operand_into works them out: their numbers worked out in place.
// An operator over another operator owes its checkpoint; one over two leaf
// operands owes none, as leaf_binary_into charges none. False when an
// operand goes the general way (the operands may have been read in part).
[[gnu::always_inline]] inline bool operands_in_place(Evaluator& ev, const BinaryExpr& b, uint32_t env, double& x,
                                                     double& y, InPlaceOwed& owed, int depth) {
  owed.steps += b.left->kind == ExprKind::Binary || b.right->kind == ExprKind::Binary;
  return number_tree_in_place(ev, *b.left, env, x, owed, depth) &&
         number_tree_in_place(ev, *b.right, env, y, owed, depth);
}

// An operator worked out in place: its operands (see operands_in_place),
// then the operator over them if number_operator works it out. False when
// the operator goes the general way.
[[gnu::always_inline]] inline bool operator_in_place(Evaluator& ev, const BinaryExpr& b, uint32_t env, JsValue& out,
                                                     InPlaceOwed& owed, int depth) {
  double x, y;
  return operands_in_place(ev, b, env, x, y, owed, depth) && number_operator(b.op, x, y, out);
}

// Such an operator that gives a number (see number_arithmetic).
bool operator_number_in_place(Evaluator& ev, const BinaryExpr& b, uint32_t env, double& out, InPlaceOwed& owed,
                              int depth) {
  double x, y;
  return operands_in_place(ev, b, env, x, y, owed, depth) && number_arithmetic(b.op, x, y, out);
}

// Whether an operand may be worked out in place: a number, a name, or an
// operator (over such operands, which operator_in_place finds out).
[[gnu::always_inline]] inline bool tree_operand(const Expr& e) {
  return e.kind == ExprKind::Number || e.kind == ExprKind::Identifier || e.kind == ExprKind::Binary;
}

// An operator over another operator tried in place (see
// operator_in_place); a miss is counted in the node's `general` entry.
[[gnu::noinline]] bool try_operator_tree(Evaluator& ev, const BinaryExpr& b, uint32_t env, JsValue& out,
                                         InPlaceOwed& owed, Evaluator::GeneralOperator& general) {
  if (operator_in_place(ev, b, env, out, owed, kInPlaceDepth)) [[likely]] return true;
  if (general.node != &b) general = {&b, 0};
  ++general.misses;
  return false;
}

// Such an operator worked out in place unless its node went the general
// way kOperatorTries times (its names' first reads always do, as they find
// the places their sites then hold), so that it goes there at once.
[[gnu::always_inline]] inline bool operator_tree_in_place(Evaluator& ev, const BinaryExpr& b, uint32_t env,
                                                          JsValue& out, InPlaceOwed& owed) {
  auto& general = ev.general_operators[(reinterpret_cast<uintptr_t>(&b) >> 4) & (Evaluator::kGeneralOperators - 1)];
  if (general.node == &b && general.misses == Evaluator::kOperatorTries) return false;
  return try_operator_tree(ev, b, env, out, owed, general);
}

// A value worked out without effect where its operands are held: a leaf
// operand's number, or an operator's value (see operator_in_place and
// operator_tree_in_place).
[[gnu::always_inline]] inline bool value_in_place(Evaluator& ev, const Expr& e, uint32_t env, JsValue& out,
                                                  InPlaceOwed& owed) {
  double x;
  if (e.kind != ExprKind::Binary) {
    if (!number_tree_in_place(ev, e, env, x, owed, 0)) return false;
    out = JsValue::number(x);
    return true;
  }
  const auto& b = e.as<BinaryExpr>();
  if (leaf_binary(b)) return operator_in_place(ev, b, env, out, owed, 0);
  return tree_operand(*b.left) && tree_operand(*b.right) && operator_tree_in_place(ev, b, env, out, owed);
}

// The steps a node worked out in place owes, its own checkpoint first, as
// checkpoint_into and then step_into charge them one by one. With the
// stack's room they are that many steps of charge_step: those
// charge_through_test charges at once here, the others through
// charge_tested_steps. Without it the checkpoint stops the run (at a
// ceiling it meets first, else with the RangeError).
[[gnu::noinline]] bool charge_in_turn(Evaluator& ev, uint32_t steps) {
  if (ev.stack_exhausted()) [[unlikely]] return ev.checkpoint_into();
  const std::string_view* stop = nullptr;
  const uint64_t left = charge_through_test(ev.interp, steps, stop);
  if (stop) [[unlikely]] return stop_at_ceiling(ev, *stop);
  return left == 0 || ev.take(charge_tested_steps(ev.interp, left));
}

// What a node worked out in place owes, its own checkpoint first among its
// steps: charged at once when none meets a ceiling test (else one by one),
// and counted.
[[gnu::always_inline]] inline bool charge_owed(Evaluator& ev, const InPlaceOwed& owed) {
  if (!ev.steps_clear(owed.steps, 0) && !charge_in_turn(ev, owed.steps)) [[unlikely]]
    return false;
  ev.name_lookups += owed.names;
  return true;
}

// `name = value` or `name op= value` of a global name, as eval_assign makes
// it, when quick_global places the name for the write and every read it
// makes is made in place (see value_in_place; the old value a number, the
// operator one that number_operator works out): nothing has an effect till
// the write, so the write's place is the one it would find in its turn.
// The value goes to `v`, and `owed` gets the charges: the node's
// checkpoint, the old value's read, the value's, and the write's. False,
// with nothing charged, when the assignment goes the general way (`v` may
// hold a part of the value then).
[[gnu::always_inline]] inline bool plan_global_assign(Evaluator& ev, const AssignExpr& a, uint32_t env, JsValue*& place,
                                                      JsValue& v, InPlaceOwed& owed) {
  // (The value first: it is the part most likely to go the general way.)
  if (!value_in_place(ev, *a.value, env, v, owed)) return false;
  bool property = false;
  place = quick_global(ev, env, a.target->as<IdentifierExpr>(), true, property);
  if (!place) return false;
  owed.steps += 1 + property;
  owed.names += 1;
  if (a.op == AssignOp::Assign) return true;
  // The old value is read where the write goes: a number there is what the
  // read finds.
  if (!v.is_number() || !place->is_number()) return false;
  owed.read(property ? GlobalRead::Property : GlobalRead::Binding);
  BinaryOp op = BinaryOp::Add;
  binary_for(a.op, op);
  double old = place->as_number(), rhs = v.as_number();
  return number_operator(op, old, rhs, v);
}

// An operand's value as operand_value gives it: a number or a name read
// here as eval_into reads them (without another frame of it), eval_into for
// its other cases, a member read as operand_value reads it, eval (without
// eval_into's frame) for the others.
[[gnu::always_inline]] inline bool operand_into(Evaluator& ev, const Expr& e, uint32_t env, JsValue& out) {
  if (e.kind == ExprKind::Number || e.kind == ExprKind::Identifier) return leaf_into(ev, e, env, out);
  if (leaf_binary(e)) return leaf_binary_into(ev, e.as<BinaryExpr>(), env, out);
  // (An element read goes to its reader without eval_into's frame.)
  if (e.kind == ExprKind::Member && e.as<MemberExpr>().property.kind == MemberProp::Kind::Computed)
    return element_operand_into(ev, e.as<MemberExpr>(), env, out);
  if (plain_kind(e)) return ev.eval_into(e, env, out);
  if (e.kind == ExprKind::Member) return ev.take(HeldCompletion{member_operand(ev, e.as<MemberExpr>(), env)}, out);
  return ev.take(HeldCompletion{ev.eval(e, env)}, out);
}

// A number held in `place` updated there, and the update's value.
[[gnu::always_inline]] inline void update_number(const UpdateExpr& u, JsValue& place, JsValue& out) {
  double d = place.as_number();
  double n = u.op == UpdateOp::Increment ? d + 1 : d - 1;
  place = JsValue::number(n);
  out = JsValue::number(u.prefix ? n : d);
}

// An update of a global name, as eval_update works it out: a number in a
// place quick_global gives updated there, with what it owes (its node's
// checkpoint, and a property's read and write) charged as charge_owed
// charges it; any other after its checkpoint through eval_update_general.
[[gnu::always_inline]] inline bool global_update_into(Evaluator& ev, const UpdateExpr& u, uint32_t env, JsValue& out) {
  bool property = false;
  JsValue* place = quick_global(ev, env, u.operand->as<IdentifierExpr>(), true, property);
  if (!place || !place->is_number()) [[unlikely]]
    return ev.checkpoint_into() && ev.take(ev.eval_update_general(u, env), out);
  if (!charge_owed(ev, {property ? 3u : 1u, 2})) return false;
  update_number(u, *place, out);
  return true;
}

// An update of a name, as eval_update works it out: a number in a near
// binding or a global place updated there, any other through
// eval_update_general.
[[gnu::always_inline]] inline bool name_update_into(Evaluator& ev, const UpdateExpr& u, uint32_t env, JsValue& out) {
  const auto& id = u.operand->as<IdentifierExpr>();
  if (global_reference(id)) return global_update_into(ev, u, env, out);
  if (!ev.checkpoint_into()) return false;
  // eval_update's in-place case.
  Binding* b = near_binding(ev, env, id);
  if (!b || !b->initialized || !b->is_mutable || !b->value.is_number())
    return ev.take(ev.eval_update_general(u, env), out);
  ev.slot_hits += 2;
  update_number(u, b->value, out);
  return true;
}

// eval_into's paths, one function for each kind it works out, so each
// has a frame as large as its own work needs, and a loop that runs an
// expression on every turn picks its path once (see into_path).

// Any kind eval_into does not work out itself, through eval.
[[gnu::noinline]] bool general_path(Evaluator& ev, const Expr& e, uint32_t env, JsValue& out) {
  return ev.take(HeldCompletion{ev.eval(e, env)}, out);
}

[[gnu::noinline]] bool number_path(Evaluator&, const Expr& e, uint32_t, JsValue& out) {
  out = JsValue::number(e.as<NumberExpr>().value);
  return true;
}

[[gnu::noinline]] bool name_path(Evaluator& ev, const Expr& e, uint32_t env, JsValue& out) {
  return name_into(ev, env, e.as<IdentifierExpr>(), out);
}

// An operator over two leaf operands.
[[gnu::noinline]] bool leaf_binary_path(Evaluator& ev, const Expr& e, uint32_t env, JsValue& out) {
  return leaf_binary_into(ev, e.as<BinaryExpr>(), env, out);
}

// Any other operator.
[[gnu::noinline]] bool binary_path(Evaluator& ev, const Expr& e, uint32_t env, JsValue& out) {
  const auto& b = e.as<BinaryExpr>();
  if (b.left->kind == ExprKind::Member || b.right->kind == ExprKind::Member)
    if (bool answered, done = operator_in_place_into(ev, b, env, out, answered); answered) return done;
  if (!ev.checkpoint_into()) return false;
  if (adds_literal(b)) return ev.take(HeldCompletion{add_literal(ev, b, env)}, out);
  // operand_value reads an operand as eval does.
  JsValue l, r;
  return operand_into(ev, *b.left, env, l) && operand_into(ev, *b.right, env, r) &&
         binary_into(ev, b.op, l, r, out, JsString::LeftHandle::Dropped);
}

// An assignment to a name.
[[gnu::noinline]] bool name_assign_path(Evaluator& ev, const Expr& e, uint32_t env, JsValue& out) {
  const auto& a = e.as<AssignExpr>();
  // The plain `name = value` and `name op= value` of eval_assign.
  if (!outside_with(ev, env) || a.op == AssignOp::And || a.op == AssignOp::Or || a.op == AssignOp::Coalesce)
    return general_path(ev, e, env, out);
  const auto& id = a.target->as<IdentifierExpr>();
  if (global_reference(id)) {
    JsValue* place;
    InPlaceOwed owed;
    if (plan_global_assign(ev, a, env, place, out, owed)) {
      if (!charge_owed(ev, owed)) return false;
      *place = out;
      return true;
    }
  }
  if (!ev.checkpoint_into()) return false;
  JsValue v;
  if (a.op == AssignOp::Assign) {
    bool named = a.bare_identifier && (a.value->kind == ExprKind::Function || a.value->kind == ExprKind::Class);
    if (named ? !ev.take(ev.eval_named(*a.value, env, id.name), v) : !operand_into(ev, *a.value, env, v)) return false;
  } else {
    JsValue old, rhs;
    BinaryOp op = BinaryOp::Add;
    binary_for(a.op, op);
    // An old value that is a number is read where it is held (a copy
    // of the number: the right side may change the place).
    double x;
    GlobalRead read;
    if (number_in_place(ev, *a.target, env, x, read)) {
      if (!count_global_read(ev, read) || !operand_into(ev, *a.value, env, rhs)) return false;
      if (!binary_into(ev, op, JsValue::number(x), rhs, v, JsString::LeftHandle::Kept)) return false;
    } else if (!name_into(ev, env, id, old) || !operand_into(ev, *a.value, env, rhs) ||
               !binary_into(ev, op, old, rhs, v, JsString::LeftHandle::Kept)) {
      return false;
    }
  }
  if (!name_write(ev, env, id, v)) return false;
  out = std::move(v);
  return true;
}

// An update of a name.
[[gnu::noinline]] bool name_update_path(Evaluator& ev, const Expr& e, uint32_t env, JsValue& out) {
  return name_update_into(ev, e.as<UpdateExpr>(), env, out);
}

// An element read.
[[gnu::noinline]] bool element_path(Evaluator& ev, const Expr& e, uint32_t env, JsValue& out) {
  return element_operand_into(ev, e.as<MemberExpr>(), env, out);
}

// Numbers, names, operators, assignments and updates of names, and element
// reads, as eval works them out; any other case goes to eval.
[[gnu::always_inline]] inline Evaluator::IntoPath path_of(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Number: return number_path;
    case ExprKind::Identifier: return name_path;
    case ExprKind::Binary: return leaf_binary(e) ? leaf_binary_path : binary_path;
    case ExprKind::Assign: return e.as<AssignExpr>().target->kind == ExprKind::Identifier ? name_assign_path : general_path;
    case ExprKind::Update: return e.as<UpdateExpr>().operand->kind == ExprKind::Identifier ? name_update_path : general_path;
    case ExprKind::Member:
      return e.as<MemberExpr>().property.kind == MemberProp::Kind::Computed ? element_path : general_path;
    default: return general_path;
  }
}

}  // namespace

Evaluator::IntoPath Evaluator::into_path(const Expr& e) { return path_of(e); }

Evaluator::IntoPath Evaluator::loop_path(const Expr& e) { return quick_paths ? into_path(e) : general_path; }

bool Evaluator::eval_into(const Expr& e, uint32_t env, JsValue& out) { return path_of(e)(*this, e, env, out); }

namespace {

// Whether a member or call chain has an optional link anywhere.
bool in_optional_chain(const Expr& e) {
  const Expr* cur = &e;
  for (;;) {
    if (cur->kind == ExprKind::Member) {
      if (cur->as<MemberExpr>().optional) return true;
      cur = cur->as<MemberExpr>().object;
    } else if (cur->kind == ExprKind::Call) {
      if (cur->as<CallExpr>().optional) return true;
      cur = cur->as<CallExpr>().callee;
    } else {
      return false;
    }
  }
}

}  // namespace

Completion Evaluator::eval_unary(const UnaryExpr& e, uint32_t env) {
  switch (e.op) {
    case UnaryOp::Typeof: {
      JsValue v;
      if (e.operand->kind == ExprKind::Identifier) v = JS_TRY(get_identifier(env, e.operand->as<IdentifierExpr>(), true));
      else v = JS_TRY(eval(*e.operand, env));
      return JsValue::string(typeof_name(interp, v));
    }
    case UnaryOp::Delete: {
      if (e.operand->kind == ExprKind::Identifier)
        return JsValue::boolean(JS_TRY(delete_identifier(env, e.operand->as<IdentifierExpr>().name)));
      if (e.operand->kind != ExprKind::Member) {
        JS_TRY(eval(*e.operand, env));
        return JsValue::boolean(true);
      }
      if (e.operand->as<MemberExpr>().object->kind == ExprKind::Super) {
        // The this value is still checked before the refusal.
        JS_TRY(this_value(env));
        return reference_error("Unsupported reference to 'super'");
      }
      Reference r;
      const auto& m = e.operand->as<MemberExpr>();
      if (m.optional || in_optional_chain(*m.object)) {
        // `delete a?.b` is true when the chain stops early.
        JsValue base = JS_TRY(eval_chain(*m.object, env, nullptr));
        if (base.is_empty() || (m.optional && base.is_nullish())) return JsValue::boolean(true);
        r.kind = Reference::Kind::Property;
        r.base = std::move(base);
        if (m.property.kind == MemberProp::Kind::Name) {
          r.key = PropertyKey(std::string_view(m.property.name));
        } else {
          JsValue k = JS_TRY(eval(*m.property.computed, env));
          r.key = JS_TRY(to_property_key(interp, k));
        }
      } else {
        r = JS_TRY(eval_reference(*e.operand, env));
      }
      if (r.base.is_nullish())
        return type_error(fmt::format("Cannot delete property of {}", display_value(r.base)));
      // A primitive base is deleted from through its wrapper object, whose
      // own properties (a string's length and characters) stay.
      JsValue wrapped = JS_TRY(to_object_value(interp, r.base));
      JS_CHECK(convert_reference_key(r));
      auto obj = object_of(interp, wrapped);
      if (!obj) return JsValue::boolean(true);
      bool done = JS_TRY(object_delete(interp, *obj, r.key));
      if (!done && strict) return type_error("Cannot delete property in strict mode");
      return JsValue::boolean(done);
    }
    default: break;
  }
  JsValue v = JS_TRY(eval(*e.operand, env));
  // A number negated needs no conversion.
  if (e.op == UnaryOp::Neg && v.is_number()) return JsValue::number(-v.as_number());
  switch (e.op) {
    case UnaryOp::Not: return JsValue::boolean(!to_boolean(v));
    case UnaryOp::Void: return JsValue::undefined();
    case UnaryOp::Plus: return JsValue::number(JS_TRY(to_number(interp, v)));
    case UnaryOp::Neg: case UnaryOp::BitNot: {
      JsValue p = JS_TRY(to_primitive(interp, v, PrimitiveHint::Number));
      if (p.is_bigint()) {
        const BigInt& x = p.as_bigint();
        if (e.op == UnaryOp::Neg) return JsValue::bigint(bigint_neg(x));
        // ~x is -(x + 1).
        auto plus_one = bigint_add(x, bigint_from_i64(1));
        if (!plus_one) return range_error(bigint_text::kTooLarge);
        return JsValue::bigint(bigint_neg(*plus_one));
      }
      double d = JS_TRY(to_number(interp, p));
      return JsValue::number(e.op == UnaryOp::Neg ? -d : static_cast<double>(~to_int32(d)));
    }
    default: break;
  }
  return malformed_tree();
}

Completion Evaluator::eval_update(const UpdateExpr& e, uint32_t env) {
  // A number held by a near binding or a global name that quick_global
  // places is read and written in place, with the charges of the read and
  // the write by name.
  if (e.operand->kind == ExprKind::Identifier) {
    const auto& id = e.operand->as<IdentifierExpr>();
    Binding* b = near_binding(*this, env, id);
    JsValue* place = nullptr;
    bool property = false;
    if (b && b->initialized && b->is_mutable) {
      place = &b->value;
    } else if (!b) {
      place = quick_global(*this, env, id, true, property);
      // A read of a binding that holds no value yet goes the general way.
      if (place && !property && place->is_empty()) place = nullptr;
    }
    if (place && place->is_number()) {
      double d = place->as_number();
      double n = e.op == UpdateOp::Increment ? d + 1 : d - 1;
      if (b) {
        slot_hits += 2;
      } else {
        name_lookups += 2;
        // The read's step, then the write's.
        if (property) {
          JS_CHECK(charge_step(interp));
          JS_CHECK(charge_step(interp));
        }
      }
      *place = JsValue::number(n);
      return JsValue::number(e.prefix ? n : d);
    }
  }
  return eval_update_general(e, env);
}

Completion Evaluator::eval_update_general(const UpdateExpr& e, uint32_t env) {
  // A name outside any `with` body is read and written through the name
  // itself, as its reference would be, without building one.
  bool bare = e.operand->kind == ExprKind::Identifier && !envs[env].in_with;
  std::optional<Reference> r;
  JsValue old;
  if (bare) {
    old = JS_TRY(get_identifier(env, e.operand->as<IdentifierExpr>(), false));
  } else {
    r = JS_TRY(eval_reference(*e.operand, env));
    old = JS_TRY(get_reference(*r));
  }
  auto put = [&](JsValue v) -> Result<void> {
    return bare ? set_identifier(env, e.operand->as<IdentifierExpr>(), std::move(v)) : put_reference(*r, std::move(v));
  };
  if (old.is_number()) {
    double d = old.as_number();
    double n = e.op == UpdateOp::Increment ? d + 1 : d - 1;
    JS_CHECK(put(JsValue::number(n)));
    return JsValue::number(e.prefix ? n : d);
  }
  JsValue p = JS_TRY(to_primitive(interp, old, PrimitiveHint::Number));
  if (p.is_bigint()) {
    BigInt one = bigint_from_i64(1);
    auto n = e.op == UpdateOp::Increment ? bigint_add(p.as_bigint(), one) : bigint_sub(p.as_bigint(), one);
    if (!n) return range_error(bigint_text::kTooLarge);
    JsValue next = JsValue::bigint(std::move(*n));
    JS_CHECK(put(next));
    return e.prefix ? next : p;
  }
  double d = JS_TRY(to_number(interp, p));
  double n = e.op == UpdateOp::Increment ? d + 1 : d - 1;
  JS_CHECK(put(JsValue::number(n)));
  return JsValue::number(e.prefix ? n : d);
}

Completion Evaluator::eval_assign(const AssignExpr& e, uint32_t env) {
  // An array or object literal on the left of `=` is a destructuring pattern.
  if (e.op == AssignOp::Assign && (e.target->kind == ExprKind::Array || e.target->kind == ExprKind::Object)) {
    JsValue v = JS_TRY(eval(*e.value, env));
    JS_CHECK(assign_pattern(*this, *e.target, v, env));
    return v;
  }
  if (e.target->kind != ExprKind::Identifier && e.target->kind != ExprKind::Member)
    return malformed_tree();
  // `name = value` and `name op= value` outside any `with` body go through
  // the name itself, as its reference would.
  if (e.target->kind == ExprKind::Identifier && !envs[env].in_with && e.op != AssignOp::And &&
      e.op != AssignOp::Or && e.op != AssignOp::Coalesce) {
    const auto& id = e.target->as<IdentifierExpr>();
    JsValue v;
    if (e.op == AssignOp::Assign) {
      // Only a function or class expression takes the name.
      bool named = e.bare_identifier && (e.value->kind == ExprKind::Function || e.value->kind == ExprKind::Class);
      if (named) v = JS_TRY(eval_named(*e.value, env, id.name));
      else if (!expression_into(*this, *e.value, env, v)) return std::unexpected(std::move(fault));
    } else {
      JsValue old = JS_TRY(identifier_value(*this, env, id));
      BinaryOp op = BinaryOp::Add;
      binary_for(e.op, op);
      JsValue rhs;
      if (!expression_into(*this, *e.value, env, rhs)) return std::unexpected(std::move(fault));
      if (!old.is_number() || !rhs.is_number() || !number_binary(op, old.as_number(), rhs.as_number(), v))
        v = JS_TRY(apply_binary(interp, op, old, rhs));
    }
    // A near mutable binding is written in place, as set_identifier would.
    if (Binding* b = near_binding(*this, env, id); b && b->initialized && b->is_mutable) {
      ++slot_hits;
      b->value = v;
      return v;
    }
    if (JS_TRY(quick_global_write(*this, env, id, v))) return v;
    JS_CHECK(set_identifier(env, id, v));
    return v;
  }
  // `base.name = value` and `base.name op= value`: the steps of the
  // property reference, without building one.
  if (e.target->kind == ExprKind::Member && e.op != AssignOp::And && e.op != AssignOp::Or &&
      e.op != AssignOp::Coalesce) {
    const auto& m = e.target->as<MemberExpr>();
    if (m.object->kind != ExprKind::Super && m.property.kind == MemberProp::Kind::Name) {
      JsValue base;
      if (!target_base_into(*this, *m.object, env, base)) return std::unexpected(std::move(fault));
      const std::string& name = m.property.name;
      JsValue v;
      if (e.op == AssignOp::Assign) {
        if (!expression_into(*this, *e.value, env, v)) return std::unexpected(std::move(fault));
      } else {
        if (base.is_nullish())
          return type_error(nullish_access_text(true, base, name));
        JsValue old = JS_TRY(named_value(interp, m, base));
        BinaryOp op = BinaryOp::Add;
        binary_for(e.op, op);
        JsValue rhs;
        if (!expression_into(*this, *e.value, env, rhs)) return std::unexpected(std::move(fault));
        v = JS_TRY(apply_binary(interp, op, old, rhs));
      }
      if (base.is_nullish())
        return type_error(fmt::format("Cannot set properties of {} (setting '{}')", display_value(base), name));
      if (JS_TRY(quick_named_write(interp, m, base, v))) return v;
      if (strict) JS_CHECK(set_or_throw(interp, base, name, v));
      else JS_CHECK(set_v(interp, base, name, v));
      return v;
    }
  }
  // `base[key] = value`: once the three are evaluated, an element of a plain
  // or typed array under a Number key is stored without building the
  // reference; any other write goes through the reference made from them.
  if (e.target->kind == ExprKind::Member && e.op == AssignOp::Assign) {
    const auto& m = e.target->as<MemberExpr>();
    if (m.object->kind != ExprKind::Super && m.property.kind == MemberProp::Kind::Computed) {
      JsValue base, k, v;
      if (!expression_into(*this, *m.object, env, base) || !expression_into(*this, *m.property.computed, env, k) ||
          !expression_into(*this, *e.value, env, v))
        return std::unexpected(std::move(fault));
      if (k.is_number() && JS_TRY(element_set_by_number(interp, base, k.as_number(), v))) return v;
      Reference r;
      r.kind = Reference::Kind::Property;
      r.base = std::move(base);
      if (r.base.is_nullish()) r.key = k.is_symbol() ? PropertyKey::symbol(k.as_symbol()) : PropertyKey(JsString(display_value(k)));
      else r.unconverted_key = std::move(k);
      JS_CHECK(put_reference(r, v));
      return v;
    }
  }
  Reference r = JS_TRY(eval_reference(*e.target, env));
  if (e.op == AssignOp::Assign) {
    // `(f) = function () {}` does not name the function.
    bool named = r.kind == Reference::Kind::Binding && e.bare_identifier;
    JsValue v = named ? JS_TRY(eval_named(*e.value, env, r.name)) : JS_TRY(eval(*e.value, env));
    JS_CHECK(put_reference(r, v));
    return v;
  }
  JsValue old = JS_TRY(get_reference(r));
  if (e.op == AssignOp::And || e.op == AssignOp::Or || e.op == AssignOp::Coalesce) {
    bool keep = e.op == AssignOp::And ? !to_boolean(old) : e.op == AssignOp::Or ? to_boolean(old) : !old.is_nullish();
    if (keep) return old;
    JsValue v = r.kind == Reference::Kind::Binding ? JS_TRY(eval_named(*e.value, env, r.name)) : JS_TRY(eval(*e.value, env));
    JS_CHECK(put_reference(r, v));
    return v;
  }
  BinaryOp op = BinaryOp::Add;
  binary_for(e.op, op);
  JsValue rhs = JS_TRY(eval(*e.value, env));
  JsValue v = JS_TRY(apply_binary(interp, op, old, rhs));
  JS_CHECK(put_reference(r, v));
  return v;
}

std::string callee_display_name(const Expr& callee) {
  if (callee.kind == ExprKind::Identifier) return callee.as<IdentifierExpr>().name;
  if (callee.kind == ExprKind::Member) {
    const auto& m = callee.as<MemberExpr>();
    if (m.property.kind == MemberProp::Kind::Name) return m.property.name;
  }
  return "expression";
}

// The error for a call whose callee is not a function, naming the callee.
[[gnu::noinline, gnu::cold]] Completion not_a_function(Interp& interp, const CallExpr& c, const JsValue& callee) {
  const Expr& ce = *c.callee;
  if (ce.kind == ExprKind::Member && ce.as<MemberExpr>().object->kind == ExprKind::Super &&
      ce.as<MemberExpr>().property.kind == MemberProp::Kind::Name)
    return type_error(fmt::format("super.{} is not a function", ce.as<MemberExpr>().property.name));
  return type_error(fmt::format("{} is not a function (got {})", callee_display_name(ce), typeof_name(interp, callee)));
}

[[gnu::always_inline]] inline Completion Evaluator::eval_call(const CallExpr& e, uint32_t env) {
  // One answer, built in place by the chain (a short-circuited chain is
  // undefined): no layer moves it on its way out.
  Completion v = eval_chain(e, env, nullptr);
  if (v && v->is_empty()) *v = JsValue::undefined();
  return v;
}

namespace {

bool is_chain_link(const Expr& e) { return e.kind == ExprKind::Member || e.kind == ExprKind::Call; }

// The function a callee's name holds where name_place finds it: null when
// the name holds no function there, and is then read by name_into.
[[gnu::always_inline]] inline const JsValue* named_function(Evaluator& ev, uint32_t env, const IdentifierExpr& id,
                                                            bool& property) {
  const JsValue* v = name_place(ev, env, id, property);
  return v && v->is_function() ? v : nullptr;
}

// An element read `base[key]` off a name, by a name or a number literal,
// where name_place finds both and the base holds an array whose plain
// elements have a present slot at the key's Number: the slot's value left
// in `out`, counted and charged as eval_chain counts and charges it (the
// base's read, the key's, then the element's step). False, with nothing
// counted or charged, when the read goes the general way.
[[gnu::always_inline]] inline Result<bool> quick_element_read(Evaluator& ev, const MemberExpr& m, uint32_t env,
                                                             JsValue& out) {
  if (m.object->kind != ExprKind::Identifier) return false;
  const IdentifierExpr& base_id = m.object->as<IdentifierExpr>();
  bool base_property = false, key_property = false;
  const JsValue* base = name_place(ev, env, base_id, base_property);
  if (!base || !base->is_object()) return false;
  const Expr& k = *m.property.computed;
  const IdentifierExpr* key_id = k.kind == ExprKind::Identifier ? &k.as<IdentifierExpr>() : nullptr;
  double key;
  if (key_id) {
    const JsValue* held = name_place(ev, env, *key_id, key_property);
    if (!held || !held->is_number()) return false;
    key = held->as_number();
  } else if (k.kind == ExprKind::Number) {
    key = k.as<NumberExpr>().value;
  } else {
    return false;
  }
  const ArrayStore* a = plain_elements(ev.interp.heap, base->as_object());
  const JsValue* slot = a ? present_slot(*a, key) : nullptr;
  if (!slot) return false;
  // (No charge touches the elements.)
  out = *slot;
  if (!charge_name_read(ev, base_id, base_property) || (key_id && !charge_name_read(ev, *key_id, key_property)) ||
      !step_into(ev))
    return std::unexpected(std::move(ev.fault));
  return true;
}

// An element read `base[key]` as eval_chain gives it: quick_element_read's
// answer, else the chain's read. Out of line, so that a reader's frame holds
// neither.
[[gnu::noinline]] Completion element_by_chain(Evaluator& ev, const MemberExpr& m, uint32_t env) {
  JsValue element;
  if (JS_TRY(quick_element_read(ev, m, env, element))) return element;
  return ev.eval_chain(m, env, nullptr);
}

// A member operand read by a computed key, left in `out` as member_operand
// gives it: its node's checkpoint, then element_by_chain's read (a chain cut
// short gives undefined), without a completion of its own.
[[gnu::noinline]] bool element_operand_into(Evaluator& ev, const MemberExpr& m, uint32_t env, JsValue& out) {
  if (!ev.checkpoint_into()) return false;
  Result<bool> quick = quick_element_read(ev, m, env, out);
  if (!quick) {
    ev.fault = std::move(quick.error());
    return false;
  }
  if (*quick) return true;
  if (!ev.take(HeldCompletion{ev.eval_chain(m, env, nullptr)}, out)) return false;
  if (out.is_empty()) out = JsValue::undefined();
  return true;
}

}  // namespace

namespace {

// The native of built-in function `f`, or null for any other function.
[[gnu::always_inline]] inline NativeFn native_of(const Interp& interp, FunctionId f) {
  const auto* b = std::get_if<fn::Builtin>(&interp.functions[f]);
  return b && b->native != script_function_marker ? b->native : nullptr;
}

// A native's call with a short list of arguments (no more than
// kFreeArguments), made as call_function makes it: the depth, then the
// arguments held while it runs.
[[gnu::always_inline]] inline Completion call_short_native(Interp& interp, NativeFn native, JsValue&& this_value,
                                                          std::span<const JsValue> args) {
  DepthGuard guard(interp);
  JS_CHECK(guard.enter());
  HeldArguments held(interp, args.size());
  Completion result = JsValue::undefined();
  native(result, interp, std::move(this_value), args.data(), args.size());
  return result;
}

// The call `c` of `function` with `this_value`, its callee read: the
// arguments worked out, left to right, then the call made (a short list's
// in this frame when `here`: see call_function_here).
template <bool here = false>
[[gnu::always_inline]] inline Completion call_with_arguments(Evaluator& ev, const CallExpr& c, uint32_t env,
                                                            FunctionId function, JsValue&& this_value,
                                                            bool builtin_method) {
  // A short list without spread is held on the stack: most calls pass a
  // few arguments, and the list lives only as long as the call.
  constexpr size_t kInlineArguments = 4;
  // (A short list needs no ceiling test of its own: see call_short_native.)
  static_assert(kInlineArguments <= kFreeArguments);
  size_t count = c.args.size();
  if (count <= kInlineArguments) {
    bool spread = false;
    if (!c.spread_free)
      for (const Expr* a : c.args) spread = spread || a->kind == ExprKind::Spread;
    if (!spread) {
      ArgumentSlots<kInlineArguments> inline_args;
      for (const Expr* a : c.args) {
        JsValue& slot = inline_args.next();
        if (!quick_operand(ev, *a, env, slot)) slot = JS_TRY(ev.eval(*a, env));
      }
      // (A built-in object's method is most often a native.)
      if (NativeFn native = builtin_method ? native_of(ev.interp, function) : nullptr)
        return call_short_native(ev.interp, native, std::move(this_value), inline_args.made());
      if constexpr (here) return ev.call_function_here(function, std::move(this_value), inline_args.made());
      return ev.call_function(function, std::move(this_value), inline_args.made());
    }
  }
  std::vector<JsValue> args = JS_TRY(ev.eval_arguments(c.args, env));
  return ev.call_function(function, std::move(this_value), args);
}

// The function a call's callee holds when it is a plain name outside
// `with` bodies that name_place finds holding one (see named_function);
// null when the call goes the general way.
[[gnu::always_inline]] inline const JsValue* plain_callee(Evaluator& ev, const CallExpr& c, uint32_t env,
                                                          bool& property) {
  if (ev.with_used || c.callee->kind != ExprKind::Identifier) return nullptr;
  return named_function(ev, env, c.callee->as<IdentifierExpr>(), property);
}

// A call of plain_callee's `callee`, as eval_chain makes it: the name's
// read counted and charged as name_into's would be (with no copy of the
// value), then the call (see call_with_arguments for `here`).
template <bool here = false>
[[gnu::always_inline]] inline Completion plain_call(Evaluator& ev, const CallExpr& c, uint32_t env,
                                                    const JsValue& callee, bool property) {
  FunctionId function = callee.as_function();
  if (!charge_name_read(ev, c.callee->as<IdentifierExpr>(), property)) return std::unexpected(std::move(ev.fault));
  return call_with_arguments<here>(ev, c, env, function, JsValue(), false);
}

// (See its declaration.) A plain name's call is made in this frame, with
// no pass through eval_chain's or call_function's.
[[gnu::noinline]] Completion call_operand(Evaluator& ev, const CallExpr& c, uint32_t env) {
  JS_CHECK(ev.checkpoint());
  bool property = false;
  if (const JsValue* plain = plain_callee(ev, c, env, property)) {
    Completion v = plain_call<true>(ev, c, env, *plain, property);
    if (v && v->is_empty()) *v = JsValue::undefined();
    return v;
  }
  return ev.eval_call(c, env);
}

}  // namespace

Completion Evaluator::eval_chain(const Expr& e, uint32_t env, JsValue* this_out) {
  if (e.kind == ExprKind::Member) {
    const auto& m = e.as<MemberExpr>();
    if (m.object->kind == ExprKind::Super) {
      Reference r = JS_TRY(super_reference(m, env));
      if (this_out) *this_out = r.receiver;
      return get_reference(r);
    }
    JsValue base;
    if (is_chain_link(*m.object)) {
      base = JS_TRY(chain_link_value(*this, *m.object, env));
      if (base.is_empty()) return base;
    } else if (!expression_into(*this, *m.object, env, base)) {
      return std::unexpected(std::move(fault));
    }
    if (m.optional && base.is_nullish()) return JsValue::empty();
    if (this_out) *this_out = base;
    if (m.property.kind == MemberProp::Kind::Private) return private_get(base, m.property.name);
    if (m.property.kind == MemberProp::Kind::Name) {
      // The key refers to the tree's text, so the read copies no name.
      if (base.is_nullish())
        return type_error(nullish_access_text(true, base, m.property.name));
      return named_value(interp, m, base);
    }
    PropertyKey key{""};
    {
      JsValue k;
      if (!expression_into(*this, *m.property.computed, env, k)) return std::unexpected(std::move(fault));
      if (base.is_nullish())
        return type_error(nullish_access_text(true, base, k.is_symbol() ? std::nullopt
                                                                         : std::optional<std::string>(display_value(k))));
      if (k.is_number())
        if (auto element = JS_TRY(element_get_by_number(interp, base, k.as_number()))) return std::move(*element);
      key = JS_TRY(to_property_key(interp, k));
    }
    if (base.is_nullish()) return type_error(nullish_access_text(true, base, shown_key(key)));
    return get_by_key(interp, base, key);
  }
  if (e.kind != ExprKind::Call) return eval(e, env);
  const auto& c = e.as<CallExpr>();
  if (c.callee->kind == ExprKind::Super) return eval_super_call(c, env);
  bool property = false;
  if (const JsValue* plain = plain_callee(*this, c, env, property)) return plain_call(*this, c, env, *plain, property);
  JsValue callee, this_value;
  bool builtin_method = false;
  const MemberExpr* named = c.callee->kind == ExprKind::Member ? &c.callee->as<MemberExpr>() : nullptr;
  if (named && (named->property.kind != MemberProp::Kind::Name || named->object->kind == ExprKind::Super))
    named = nullptr;
  if (named) {
    // A method's callee by name: read as the chain reads it (the base, a
    // link of its own or a plain expression, then the key, with the same
    // charges and messages), straight into the callee and its `this`.
    const MemberExpr& m = *named;
    JS_CHECK(checkpoint());
    if (is_chain_link(*m.object)) {
      this_value = JS_TRY(chain_link_value(*this, *m.object, env));
      if (this_value.is_empty()) return this_value;
    } else if (m.object->kind == ExprKind::RegExp) {
      if (!regexp_literal_into(*this, m.object->as<RegExpExpr>(), this_value)) return std::unexpected(std::move(fault));
    } else if (!expression_into(*this, *m.object, env, this_value)) {
      return std::unexpected(std::move(fault));
    }
    if (m.optional && this_value.is_nullish()) return JsValue::empty();
    if (this_value.is_nullish())
      return type_error(nullish_access_text(true, this_value, m.property.name));
    JS_CHECK(method_value_into(interp, m, this_value, callee, builtin_method));
    if (callee.is_empty()) return callee;
  } else if (is_chain_link(*c.callee)) {
    JS_CHECK(checkpoint());
    callee = JS_TRY(eval_chain(*c.callee, env, c.callee->kind == ExprKind::Member ? &this_value : nullptr));
    if (callee.is_empty()) return callee;
  } else if (with_used && c.callee->kind == ExprKind::Identifier) {
    JS_CHECK(checkpoint());
    callee = JS_TRY(identifier_for_call(*this, env, c.callee->as<IdentifierExpr>().name, &this_value));
  } else if (c.callee->kind == ExprKind::Identifier) {
    // Read as identifier_value reads it, straight into the callee.
    if (!name_into(*this, env, c.callee->as<IdentifierExpr>(), callee)) return std::unexpected(std::move(fault));
  } else {
    callee = JS_TRY(eval(*c.callee, env));
  }
  if (c.optional && callee.is_nullish()) return JsValue::empty();
  // A callee that is not a function is reported before the arguments run.
  if (!callee.is_function()) return not_a_function(interp, c, callee);
  return call_with_arguments(*this, c, env, callee.as_function(), std::move(this_value), builtin_method);
}

namespace {

// The key ids of an object literal's members, by its node, when every member
// is a name or string key (no index) with a value that names no function
// and no two keys are the same: each member then adds a key the new object
// lacks, in order. Taken only while the site and the interner's serial are
// the ones remembered, as a named read's hint is; filled once a literal has
// been made the general way, when all its keys are interned.
constexpr size_t kLiteralHints = 256;
struct LiteralHint {
  uint64_t site = 0;
  uint64_t run = 0;
  std::array<KeyId, PropertyMap<KeyId>::kLinearLimit> keys{};
};
thread_local std::array<LiteralHint, kLiteralHints> literal_hints;

LiteralHint& literal_hint(const ObjectExpr& o) {
  return literal_hints[(reinterpret_cast<uintptr_t>(&o) >> 4) % kLiteralHints];
}

// Whether the literal's members are such named values, as many as the hint
// holds.
bool named_values_only(const ObjectExpr& o) {
  if (o.props.empty() || o.props.size() > PropertyMap<KeyId>::kLinearLimit) return false;
  for (size_t i = 0; i < o.props.size(); ++i) {
    const ObjectProp& p = o.props[i];
    if (p.kind != ObjectProp::Kind::KeyValue || p.is_proto_setter) return false;
    if (p.key.kind != PropName::Kind::Identifier && p.key.kind != PropName::Kind::String) return false;
    if (p.value->kind == ExprKind::Function || p.value->kind == ExprKind::Class) return false;
    if (is_array_index(p.key.text)) return false;
    for (size_t j = 0; j < i; ++j)
      if (o.props[j].key.text == p.key.text) return false;
  }
  return true;
}

// Remembers the key ids of a literal just made, if its members allow.
void remember_literal_keys(const Interner& interner, const ObjectExpr& o) {
  if (!named_values_only(o)) return;
  LiteralHint made{o.site, interner.serial(), {}};
  for (size_t i = 0; i < o.props.size(); ++i) {
    std::optional<KeyId> key = interner.find(o.props[i].key.text);
    if (!key) return;
    made.keys[i] = *key;
  }
  literal_hint(o) = made;
}

}  // namespace

// A literal whose keys its hint holds: each member charged as the general
// way charges it, its value made, and its entry added last to the table made
// for all of them. That table has a slot for every member and stays a plain
// list, so no entry changes what it holds; the keys are distinct and none is
// an index, and no script has seen the record (none watches its keys): each
// entry goes straight to its slot.
Completion Evaluator::eval_named_values_literal(const ObjectExpr& o, uint32_t env,
                                                const std::array<KeyId, PropertyMap<KeyId>::kLinearLimit>& keys) {
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
  reserve_str_properties(interp.heap, obj, o.props.size());
  // (Records and their tables never move while others are made.)
  PropertyMap<KeyId>& table = interp.heap.at(obj).props->string_props;
  for (size_t i = 0; i < o.props.size(); ++i) {
    const ObjectProp& p = o.props[i];
    JS_CHECK(charge_text_work(interp, p.key.text.size()));
    JsValue v;
    if (!expression_into(*this, *p.value, env, v)) return std::unexpected(std::move(fault));
    table.insert_in_room(keys[i], std::move(v));
    if (interp.heap.key_limit_reached) return abort_completion(kKeyLimitText);
  }
  return JsValue::object(obj);
}

Completion Evaluator::eval_object_literal(const ObjectExpr& o, uint32_t env) {
  if (const LiteralHint& hint = literal_hint(o); hint.site == o.site && hint.run == interp.heap.interner.serial()) {
    // (A copy: the members' values may make literals that take the slot.)
    std::array<KeyId, PropertyMap<KeyId>::kLinearLimit> keys = hint.keys;
    return eval_named_values_literal(o, env, keys);
  }
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
  JsValue target = JsValue::object(obj);
  // One table of the size the members with known keys need, made at once.
  size_t known = 0;
  for (const ObjectProp& p : o.props)
    known += p.kind != ObjectProp::Kind::Spread && !p.is_proto_setter && p.key.kind != PropName::Kind::Computed;
  if (known) reserve_str_properties(interp.heap, obj, known);
  for (const ObjectProp& p : o.props) {
    switch (p.kind) {
      case ObjectProp::Kind::KeyValue: {
        if (p.is_proto_setter) {
          // `__proto__: v` sets the prototype to an object or null; any
          // other value is ignored.
          JsValue v = JS_TRY(eval(*p.value, env));
          if (v.is_null()) interp.heap.at(obj).prototype = std::nullopt;
          else if (v.is_object_like()) interp.heap.at(obj).prototype = object_of(interp, v);
          break;
        }
        // A name or string key with a value that names no function: the new
        // object is a plain record no script has seen, so the entry goes
        // straight to its table (a later member replaces an earlier one in
        // its place), its key read from the tree's text.
        if ((p.key.kind == PropName::Kind::Identifier || p.key.kind == PropName::Kind::String) &&
            p.value->kind != ExprKind::Function && p.value->kind != ExprKind::Class && !interp.heap.at(obj).data) {
          JS_CHECK(charge_text_work(interp, p.key.text.size()));
          JsValue v;
          if (!expression_into(*this, *p.value, env, v)) return std::unexpected(std::move(fault));
          define_str_value(interp.heap, obj, p.key.text, std::move(v));
          if (interp.heap.key_limit_reached) return abort_completion(kKeyLimitText);
          break;
        }
        PropertyKey key = JS_TRY(eval_prop_name(p.key, env));
        std::string fname = property_key_function_name(interp, key);
        JsValue v;
        if (p.value->kind == ExprKind::Function && p.value->as<FunctionExpr>().fkind == FunctionKind::Method) {
          const auto& f = p.value->as<FunctionExpr>();
          v = f.is_async && f.is_generator
                  ? JS_TRY(make_async_generator_function(*this, f.params, f.body, env, f.is_strict, fname))
              : f.is_async     ? JS_TRY(make_async_function(*this, f.params, f.body, env, false, f.is_strict, fname))
              : f.is_generator ? JS_TRY(make_generator_function(*this, f.params, f.body, env, f.is_strict, fname))
                             : JS_TRY(make_function(f.params, f.body, env, FunctionKind::Method, f.is_strict, fname));
          if (auto index = script_index_of(interp, v.as_function())) scripts[*index].home_object = obj;
        } else {
          v = JS_TRY(eval_named(*p.value, env, fname));
        }
        // A later data member replaces whatever an earlier member made.
        JS_TRY(create_data_property(interp, target, key, std::move(v)));
        break;
      }
      case ObjectProp::Kind::Accessor: {
        PropertyKey key = JS_TRY(eval_prop_name(p.key, env));
        if (!p.value || p.value->kind != ExprKind::Function) return syntax_error("invalid accessor");
        const auto& f = p.value->as<FunctionExpr>();
        std::string fname = (p.is_getter ? "get " : "set ") + property_key_function_name(interp, key);
        JsValue fv = JS_TRY(make_function(f.params, f.body, env, FunctionKind::Method, f.is_strict, fname));
        if (auto index = script_index_of(interp, fv.as_function())) scripts[*index].home_object = obj;
        PropertyDescriptor desc;
        if (p.is_getter) desc.get = fv;
        else desc.set = fv;
        desc.enumerable = 1;
        desc.configurable = 1;
        JS_TRY(object_define_own_property(interp, obj, key, desc));
        break;
      }
      case ObjectProp::Kind::Spread: {
        JsValue v = JS_TRY(eval(*p.value, env));
        auto pairs = JS_TRY(copy_data_properties(interp, v));
        for (auto& [k, val] : pairs) JS_TRY(create_data_property(interp, target, k, std::move(val)));
        break;
      }
    }
  }
  remember_literal_keys(interp.heap.interner, o);
  return target;
}

Completion Evaluator::eval_array_literal(const ArrayExpr& a, uint32_t env) {
  std::vector<JsValue> values;
  values.reserve(a.elements.size());
  for (const Expr* el : a.elements) {
    if (!el) {
      values.push_back(JsValue::empty());
    } else if (el->kind == ExprKind::Spread) {
      JsValue v = JS_TRY(eval(*el->as<SpreadExpr>().operand, env));
      JS_CHECK(iterable_to_list(interp, std::move(v), values));
    } else if (!expression_into(*this, *el, env, values.emplace_back())) {
      return std::unexpected(std::move(fault));
    }
    if (values.size() > kMaxArrayLength) return range_error("Invalid array length");
  }
  return JsValue::object(alloc_array(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], std::move(values)));
}

Completion Evaluator::eval_tagged_template(const TaggedTemplateExpr& t, uint32_t env) {
  JsValue tag, this_value;
  if (is_chain_link(*t.tag)) {
    tag = JS_TRY(eval_chain(*t.tag, env, t.tag->kind == ExprKind::Member ? &this_value : nullptr));
    if (tag.is_empty()) tag = JsValue::undefined();
  } else {
    tag = JS_TRY(eval(*t.tag, env));
  }
  if (!tag.is_function())
    return type_error(fmt::format("tagged template tag is not a function (got {})", typeof_name(interp, tag)));
  // One frozen template object per site, with its frozen raw strings.
  ObjId strings;
  auto cached = template_objects.find(&t);
  if (cached != template_objects.end()) {
    strings = cached->second;
  } else {
    std::vector<JsValue> raw, cooked;
    for (const auto& r : t.raw) raw.push_back(JsValue::string(r));
    for (const auto& c : t.cooked) cooked.push_back(c ? JsValue::string(*c) : JsValue::undefined());
    ObjId raw_obj = create_array_from_values(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], raw);
    freeze_object(interp.heap, raw_obj);
    strings = create_array_from_values(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], cooked);
    define_str_property(interp.heap, strings, "raw", Property::data(JsValue::object(raw_obj), false, false, false));
    freeze_object(interp.heap, strings);
    template_objects.emplace(&t, strings);
  }
  std::vector<JsValue> args{JsValue::object(strings)};
  for (const Expr* x : t.exprs) args.push_back(JS_TRY(eval(*x, env)));
  return call_value(interp, tag.as_function(), std::move(this_value), args);
}

}  // namespace js
