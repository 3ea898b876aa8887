// Environment records and identifier resolution, reading and writing.
#include <unordered_set>

#include <fmt/format.h>

#include "interp/eval_internal.hpp"
#include "front/prepass.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js {

namespace {
// Walks this long or longer are remembered by the record they start from;
// shorter ones are cheaper than the check, and leave the entry to a deep one.
constexpr uint32_t kRememberedWalk = kNearHops;
// A record's rare part, with its allocation's header.
constexpr uint64_t kRarePartBytes = sizeof(EnvRarePart) + 16;
// A name longer than the string's inline buffer is a copy of its own.
uint64_t long_name_bytes(std::string_view name) { return name.size() > 15 ? name.size() : 0; }
// A text in the pool of binding names: its node (string, link, hash).
constexpr uint64_t kPooledNameBytes = sizeof(std::string) + 16;

// The global object's own data property `name`, when that object is a plain
// one (no internal slots, not an array): HasProperty, then Get or Set, end at
// it without walking the chain, so a global name is looked up once.
// The name's key comes from the interner (which remembers recent look-ups
// by the text's address); the evaluator's hints remember where a key sat in
// the global object's properties, checked before use, so a stale hint only
// costs the full look-up.
inline Property* own_global_data(Evaluator& ev, std::string_view name) {
  Interp& interp = ev.interp;
  ObjectRecord& rec = interp.heap.at(*interp.global_object);
  if (rec.data || rec.array || !rec.props) return nullptr;
  auto key = interp.heap.interner.find(name);
  if (!key) return nullptr;
  uint32_t& position = ev.global_hints[*key & (Evaluator::kGlobalHints - 1)];
  Property* p = rec.props->string_props.find_hinted(*key, position);
  return p && p->is_data() ? p : nullptr;
}

// A global name found as an own data property: one look-up, so one step,
// and the name's text hashed for HasProperty and then for Get or Set.
[[gnu::always_inline]] inline Result<void> charge_global_access(Interp& interp, std::string_view name) {
  if (name.size() <= kFreeTextBytes) [[likely]] return charge_step(interp);
  JS_CHECK(charge_step(interp));
  JS_CHECK(charge_long_text_work(interp, name.size()));
  return charge_long_text_work(interp, name.size());
}

// A declarative binding read by name.
Completion read_binding(Evaluator& ev, uint32_t env, const Binding& b, const std::string& name) {
  if (!b.initialized) return reference_error(fmt::format("Cannot access '{}' before initialization", name));
  if (b.value.is_empty() && ev.envs[env].function_env) return ev.materialize_arguments(env);
  return b.value;
}

// A declarative binding written by name.
Result<void> write_binding(Evaluator& ev, Binding& b, const std::string& name, JsValue v) {
  if (!b.initialized) return reference_error(fmt::format("Cannot access '{}' before initialization", name));
  if (!b.is_mutable) {
    if (b.sloppy_assignment_ignored && !ev.strict) return {};
    return type_error(fmt::format("Assignment to constant variable '{}'", name));
  }
  b.value = std::move(v);
  return {};
}

// A name the global record does not bind, read from the global object.
Completion read_global_object(Evaluator& ev, const std::string& name, bool for_typeof) {
  if (const Property* p = own_global_data(ev, name)) {
    JsValue v = p->value;
    JS_CHECK(charge_global_access(ev.interp, name));
    return v;
  }
  JsValue g = JsValue::object(*ev.interp.global_object);
  bool found = JS_TRY(has_property(ev.interp, g, name));
  if (found) return get_v(ev.interp, g, name);
  if (for_typeof) return JsValue::undefined();
  return reference_error(fmt::format("{} is not defined", name));
}

// A name the global record does not bind, written to the global object.
Result<void> write_global_object(Evaluator& ev, const std::string& name, JsValue v) {
  Interp& interp = ev.interp;
  if (Property* p = own_global_data(ev, name); p && p->writable) {
    // A strict set reaches the global object, never a proxy, so both
    // forms charge the same steps.
    JS_CHECK(charge_global_access(interp, name));
    p->value = std::move(v);
    return {};
  }
  JsValue g = JsValue::object(*interp.global_object);
  bool found = JS_TRY(has_property(interp, g, name));
  if (!found && ev.strict) return reference_error(fmt::format("{} is not defined", name));
  if (ev.strict) return set_or_throw(interp, g, name, std::move(v));
  return set_v(interp, g, name, std::move(v));
}

// Whether a reference's site may hold the place its name is found at: a
// name short enough to be compared free of steps (quick_global counts on
// it). A longer one is looked up again at every access.
template <class Ref>
[[gnu::always_inline]] inline bool sited(const Ref& id) {
  return id.name.size() <= kFreeTextBytes;
}

// The global object's own data property of a reference whose name the
// global record does not bind, looked up by the key its site holds (where
// the key sat last time is tried first); the site is given the place found,
// or none.
template <class Ref>
Property* global_data(Evaluator& ev, const Ref& id) {
  Evaluator::GlobalSite unsited;
  Evaluator::GlobalSite& site = sited(id) ? global_site(ev, id) : unsited;
  // (A site that held a binding holds no key.)
  if (site.site != &id || site.binding) {
    auto key = ev.interp.heap.interner.find(id.name);
    if (!key) return nullptr;
    site = {&id, 0, &Evaluator::GlobalSite::none, nullptr, *key, 0};
  }
  site.property = &Evaluator::GlobalSite::none;
  ObjectRecord& rec = ev.global_record();
  if (rec.data || rec.array || !rec.props) return nullptr;
  Property* p = rec.props->string_props.find_hinted(site.key, site.position);
  if (!p || !p->is_data()) return nullptr;
  // From now on every key the global object gains or loses moves the epoch on.
  rec.keys_watched = 1;
  site.epoch = ev.interp.heap.key_epoch;
  site.property = p;
  return p;
}

// The global record's binding of the name: the one the site holds, else
// looked up and given to the site.
template <class Ref>
inline BindingTable::Entry* global_binding(Evaluator& ev, const Ref& id) {
  if (BindingTable::Entry* e = site_global_binding(ev, id)) [[likely]] return e;
  BindingTable& bindings = ev.envs[0].bindings;
  if (bindings.size() == 0) return nullptr;
  int64_t at = bindings.position(id.name);
  if (at < 0) return nullptr;
  BindingTable::Entry* e = &bindings.entry(static_cast<size_t>(at));
  if (sited(id)) global_site(ev, id) = {&id, ev.interp.heap.key_epoch, &Evaluator::GlobalSite::none, e};
  return e;
}

[[gnu::noinline]] Completion read_global(Evaluator& ev, const IdentifierExpr& id, bool for_typeof) {
  if (const auto* it = global_binding(ev, id)) {
    if (it->second.initialized && !it->second.value.is_empty()) [[likely]] return it->second.value;
    return read_binding(ev, 0, it->second, id.name);
  }
  if (const Property* p = global_data(ev, id)) {
    JS_CHECK(charge_global_access(ev.interp, id.name));
    return p->value;
  }
  return read_global_object(ev, id.name, for_typeof);
}

template <class Ref>
[[gnu::noinline]] Result<void> write_global(Evaluator& ev, const Ref& id, JsValue v) {
  if (auto* it = global_binding(ev, id)) {
    if (it->second.initialized && it->second.is_mutable) [[likely]] {
      it->second.value = std::move(v);
      return {};
    }
    return write_binding(ev, it->second, id.name, std::move(v));
  }
  if (Property* p = global_data(ev, id); p && p->writable) {
    JS_CHECK(charge_global_access(ev.interp, id.name));
    p->value = std::move(v);
    return {};
  }
  return write_global_object(ev, id.name, std::move(v));
}
}  // namespace

int64_t BindingTable::position(std::string_view name) const {
  if (index_) {
    auto it = index_->find(name);
    return it == index_->end() ? -1 : static_cast<int64_t>(it->second);
  }
  for (size_t i = 0; i < entries_.size(); ++i)
    if (same_name(entries_[i].first, name)) return static_cast<int64_t>(i);
  return -1;
}

void BindingTable::rebuild_index() {
  if (!index_) index_ = std::make_unique<std::unordered_map<std::string_view, uint32_t>>();
  index_->clear();
  index_->reserve(entries_.capacity());
  for (size_t i = 0; i < entries_.size(); ++i) index_->emplace(entries_[i].first, static_cast<uint32_t>(i));
}

std::pair<bool, uint64_t> BindingTable::insert_or_assign(std::string_view name, Binding b) {
  if (Entry* e = find(name)) {
    e->second = std::move(b);
    return {false, 0};
  }
  return {true, append(name, std::move(b))};
}

uint64_t BindingTable::index_last() {
  uint64_t bytes = kEntryBytes;
  if (index_) {
    bytes += kIndexEntryBytes;
    index_->emplace(entries_.back().first, static_cast<uint32_t>(entries_.size() - 1));
  } else if (entries_.size() > kLinearLimit) {
    rebuild_index();
    bytes += kIndexEntryBytes * entries_.size();
  }
  return bytes;
}

std::pair<size_t, size_t> BindingTable::arrange(const std::vector<std::string>& names) {
  if (names.empty()) return {0, 0};
  int64_t start = position(names[0]);
  if (start < 0) return {0, 0};
  size_t base = static_cast<size_t>(start), k = 1;
  while (k < names.size() && base + k < entries_.size() && same_name(entries_[base + k].first, names[k])) ++k;
  if (k == names.size() || !contains(names[k])) return {base, k};
  return {0, arrange_at_front(names)};
}

size_t BindingTable::arrange_at_front(const std::vector<std::string>& names) {
  size_t n = 0;
  while (n < names.size() && n < entries_.size() && entries_[n].first == names[n]) ++n;
  if (n == names.size() || n == entries_.size()) return n;
  if (!index_) {
    // A short table: swapped into place, each name found among the rest.
    for (; n < names.size(); ++n) {
      size_t at = n;
      while (at < entries_.size() && entries_[at].first != names[n]) ++at;
      if (at == entries_.size()) break;
      if (at != n) std::swap(entries_[n], entries_[at]);
    }
    return n;
  }
  // An indexed table: the new order is worked out through the index, then
  // the entries are moved into it and the index rebuilt.
  std::vector<uint32_t> order;
  std::vector<bool> placed(entries_.size(), false);
  for (const auto& name : names) {
    int64_t at = position(name);
    if (at < 0) break;
    order.push_back(static_cast<uint32_t>(at));
    placed[static_cast<size_t>(at)] = true;
  }
  n = order.size();
  for (size_t i = 0; i < entries_.size(); ++i)
    if (!placed[i]) order.push_back(static_cast<uint32_t>(i));
  decltype(entries_) arranged;
  arranged.reserve(entries_.capacity());
  for (uint32_t i : order) arranged.push_back(std::move(entries_[i]));
  entries_ = std::move(arranged);
  rebuild_index();
  return n;
}

uint64_t BindingTable::held_bytes() const {
  uint64_t per = kEntryBytes + (index_ ? kIndexEntryBytes : 0);
  return per * entries_.size();
}

std::string_view NamePool::keep(std::string_view name, uint64_t& added) {
  added = 0;
  Recent& r = recent_[(reinterpret_cast<uintptr_t>(name.data()) >> 3) & (kRecent - 1)];
  if (r.text == name.data() && r.kept == name) return r.kept;
  auto it = texts_.find(name);
  if (it == texts_.end()) {
    it = texts_.emplace(name).first;
    added = kPooledNameBytes + long_name_bytes(name);
  }
  r.text = name.data();
  r.kept = *it;
  return r.kept;
}

EnvRarePart& Evaluator::rare_part(uint32_t env) {
  EnvRecord& rec = envs[env];
  if (!rec.rare) {
    rec.rare = envs.take_rare_part();
    charge_env_bytes(env, kRarePartBytes);
  }
  return *rec.rare;
}

std::optional<ObjId> Evaluator::home_object_of(uint32_t fenv) const {
  const EnvRecord& rec = envs[fenv];
  if (rec.rare && rec.rare->home_object) return rec.rare->home_object;
  if (rec.script) return scripts[*rec.script].home_object;
  return std::nullopt;
}

JsValue Evaluator::new_target_of(uint32_t fenv) const {
  const EnvRecord& rec = envs[fenv];
  if (rec.rare && !rec.rare->new_target.is_undefined()) return rec.rare->new_target;
  if (rec.constructed && rec.script) return JsValue::function(scripts[*rec.script].id);
  return JsValue::undefined();
}

void Evaluator::charge_copied_bindings(uint32_t env) {
  charge_env_bytes(env, envs[env].bindings.held_bytes());
}

Result<void> Evaluator::put_binding(uint32_t env, const std::string& name, Binding b) {
  // The record keeps a view of the name: a name made while running (a
  // pattern's names, a rewritten generator's temporaries) is kept by the
  // pool, whose texts live as long as the run and are counted once.
  EnvRecord& rec = envs[env];
  if (auto* e = rec.bindings.find(name)) {
    e->second = std::move(b);
    return {};
  }
  uint64_t pooled = 0;
  std::string_view kept = binding_names.keep(name, pooled);
  interp.heap.grow_storage(pooled);
  charge_env_bytes(env, rec.bindings.append(kept, std::move(b)));
  // The global sites' places may have moved, or be hidden (see GlobalSite).
  if (rec.is_global) ++interp.heap.key_epoch;
  return charge_text_work(interp, name.size());
}

Result<void> Evaluator::declare_lexical(uint32_t env, const std::string& name, bool is_const) {
  return put_binding(env, name, Binding{JsValue::undefined(), !is_const, false});
}

Result<void> Evaluator::declare_var(uint32_t env, const std::string& name) {
  EnvRecord& rec = envs[env];
  if (rec.is_global) {
    ObjId g = *interp.global_object;
    if (!has_own_str_property(interp.heap, g, name))
      define_str_property(interp.heap, g, name, Property::data(JsValue::undefined(), true, true, false));
    return {};
  }
  if (rec.bindings.contains(name)) return {};
  return put_binding(env, name, Binding{JsValue::undefined(), true, true});
}

Result<void> Evaluator::initialize_binding(uint32_t env, const std::string& name, JsValue v) {
  auto* it = envs[env].bindings.find(name);
  if (!it) return set_identifier(env, name, std::move(v));
  it->second.value = std::move(v);
  it->second.initialized = true;
  return {};
}

Completion Evaluator::get_identifier(uint32_t env, const std::string& name, bool for_typeof) {
  std::optional<uint32_t> cur = env;
  while (cur) {
    EnvRecord& rec = envs[*cur];
    auto* it = rec.bindings.find(name);
    if (it) return read_binding(*this, *cur, it->second, name);
    if (rec.with_object()) {
      JsValue o = *rec.with_object();
      if (JS_TRY(with_has_binding(*this, o, name))) return with_get_binding(*this, o, name);
      cur = envs[*cur].outer;
      continue;
    }
    if (rec.is_global) return read_global_object(*this, name, for_typeof);
    cur = rec.outer;
  }
  if (for_typeof) return JsValue::undefined();
  return reference_error(fmt::format("{} is not defined", name));
}

Result<void> Evaluator::set_identifier(uint32_t env, const std::string& name, JsValue v) {
  std::optional<uint32_t> cur = env;
  while (cur) {
    EnvRecord& rec = envs[*cur];
    auto* it = rec.bindings.find(name);
    if (it) return write_binding(*this, it->second, name, std::move(v));
    if (rec.with_object()) {
      JsValue o = *rec.with_object();
      if (JS_TRY(with_has_binding(*this, o, name))) return with_set_binding(*this, o, name, std::move(v));
      cur = envs[*cur].outer;
      continue;
    }
    if (rec.is_global) return write_global_object(*this, name, std::move(v));
    cur = rec.outer;
  }
  return reference_error(fmt::format("{} is not defined", name));
}

Result<bool> Evaluator::delete_identifier(uint32_t env, const std::string& name) {
  std::optional<uint32_t> cur = env;
  while (cur) {
    EnvRecord& rec = envs[*cur];
    if (rec.bindings.count(name)) return false;
    if (rec.with_object()) {
      JsValue o = *rec.with_object();
      if (JS_TRY(with_has_binding(*this, o, name)))
        return object_delete(interp, *object_of(interp, o), PropertyKey(std::string_view(name)));
      cur = envs[*cur].outer;
      continue;
    }
    if (rec.is_global) {
      ObjId g = *interp.global_object;
      return object_delete(interp, g, PropertyKey(std::string_view(name)));
    }
    cur = rec.outer;
  }
  return true;
}

namespace {

// The names in first-occurrence order.
std::vector<std::string> first_occurrences(const prepass::NameList& names) {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  for (std::string_view n : names)
    if (seen.insert(n).second) out.emplace_back(n);
  return out;
}

}  // namespace

void Evaluator::number_bindings(uint32_t env, const void* scope, const std::vector<std::string>& names) {
  EnvRecord& rec = envs[env];
  rec.scope = scope;
  auto [first, count] = rec.bindings.arrange(names);
  rec.numbered.first = static_cast<uint32_t>(first);
  rec.numbered.count = static_cast<uint32_t>(count);
}

void Evaluator::copy_numbering(uint32_t from, uint32_t to) {
  // The copy holds the same entries in the same order.
  envs[to].scope = envs[from].scope;
  const NumberedBindings& src = envs[from].numbered;
  bool fits = size_t{src.first} + src.count <= envs[to].bindings.size();
  envs[to].numbered.first = fits ? src.first : 0;
  envs[to].numbered.count = fits ? src.count : 0;
}

const std::vector<std::string>& Evaluator::call_record_names(const ScriptFunction& f) {
  auto it = record_names.find(f.body);
  if (it != record_names.end()) return it->second;
  prepass::NameList names;
  prepass::function_record_names(*f.params, *f.body, f.arrow, names);
  return record_names.emplace(f.body, first_occurrences(names)).first->second;
}

const std::vector<std::string>& Evaluator::catch_record_names(const Pattern& param) {
  auto it = record_names.find(&param);
  if (it != record_names.end()) return it->second;
  std::vector<std::string> names;
  bound_names(param, names);
  return record_names.emplace(&param, std::move(names)).first->second;
}

const std::vector<std::string>& Evaluator::block_record_names(const std::vector<Stmt*>& body) {
  auto it = record_names.find(&body);
  if (it != record_names.end()) return it->second;
  prepass::NameList names;
  prepass::lexically_declared_names(body, names);
  return record_names.emplace(&body, first_occurrences(names)).first->second;
}

const std::vector<std::string>& Evaluator::switch_record_names(const SwitchStmt& s) {
  auto it = record_names.find(&s);
  if (it != record_names.end()) return it->second;
  prepass::NameList names;
  for (const auto& c : s.cases) prepass::lexically_declared_names(c.body, names);
  return record_names.emplace(&s, first_occurrences(names)).first->second;
}

std::optional<uint32_t> Evaluator::walk_out(uint32_t env, uint32_t hops) {
  bool remembered = hops >= kRememberedWalk;
  EnvRarePart* memo = remembered ? envs[env].rare.get() : nullptr;
  if (memo && memo->walk_hops == hops && memo->walk_target < envs.size() &&
      envs[memo->walk_target].serial == memo->walk_serial)
    return memo->walk_target;
  uint32_t cur = env;
  for (uint32_t h = 0; h < hops; ++h) {
    const auto& outer = envs[cur].outer;
    if (!outer) return std::nullopt;
    cur = *outer;
  }
  // A record that walks far once may never again (a call that reads an
  // outer name once): the walk is remembered from the second one on.
  if (remembered && (memo || ++envs[env].deep_walks >= 2)) {
    if (!memo) memo = &rare_part(env);
    memo->walk_hops = hops;
    memo->walk_target = cur;
    memo->walk_serial = envs[cur].serial;
  }
  return cur;
}

Binding* Evaluator::slot_binding(uint32_t env, const Slot& slot, uint32_t& at) {
  if (envs[env].in_with) return nullptr;
  uint32_t cur = env;
  if (slot.hops >= kRememberedWalk) {
    auto reached = walk_out(env, slot.hops);
    if (!reached) return nullptr;
    cur = *reached;
  } else {
    for (uint32_t h = 0; h < slot.hops; ++h) {
      const auto& outer = envs[cur].outer;
      if (!outer) return nullptr;
      cur = *outer;
    }
  }
  Binding* b = numbered_binding(envs[cur], slot);
  if (b) at = cur;
  return b;
}

Completion Evaluator::get_identifier(uint32_t env, const IdentifierExpr& id, bool for_typeof) {
  // The name is compared or hashed whole.
  JS_CHECK(charge_text_work(interp, id.name.size()));
  if (id.slot && global_slot(*this, env, id)) {
    ++name_lookups;
    if (const Property* p = site_global_data(*this, id)) {
      JS_CHECK(charge_global_access(interp, id.name));
      return p->value;
    }
    return read_global(*this, id, for_typeof);
  }
  uint32_t at = 0;
  if (Binding* b = resolved_binding(env, id, at)) {
    ++slot_hits;
    if (!b->initialized) return reference_error(fmt::format("Cannot access '{}' before initialization", id.name));
    if (b->value.is_empty() && envs[at].function_env) return materialize_arguments(at);
    return b->value;
  }
  ++name_lookups;
  return get_identifier(env, id.name, for_typeof);
}

Result<void> Evaluator::set_identifier(uint32_t env, const IdentifierExpr& id, JsValue v) {
  JS_CHECK(charge_text_work(interp, id.name.size()));
  if (id.slot && global_slot(*this, env, id)) {
    ++name_lookups;
    if (Property* p = site_global_data(*this, id); p && p->writable) {
      JS_CHECK(charge_global_access(interp, id.name));
      p->value = std::move(v);
      return {};
    }
    return write_global(*this, id, std::move(v));
  }
  uint32_t at = 0;
  if (Binding* b = resolved_binding(env, id, at)) {
    ++slot_hits;
    if (!b->initialized) return reference_error(fmt::format("Cannot access '{}' before initialization", id.name));
    if (!b->is_mutable) {
      if (b->sloppy_assignment_ignored && !strict) return {};
      return type_error(fmt::format("Assignment to constant variable '{}'", id.name));
    }
    b->value = std::move(v);
    return {};
  }
  ++name_lookups;
  return set_identifier(env, id.name, std::move(v));
}

Result<void> Evaluator::set_identifier(uint32_t env, const Pattern& target, JsValue v) {
  if (target.slot) {
    if (Binding* b = target_binding(env, target)) [[likely]] {
      ++target_hits;
      if (b->initialized && b->is_mutable) [[likely]] {
        b->value = std::move(v);
        return {};
      }
      return write_binding(*this, *b, target.name, std::move(v));
    }
    return set_identifier(env, target.name, std::move(v));
  }
  if (target.global_ref == Pattern::kNotGlobal || envs[env].in_with || !envs[0].is_global)
    return set_identifier(env, target.name, std::move(v));
  if (Property* p = site_global_data(*this, target); p && p->writable) {
    JS_CHECK(charge_global_access(interp, target.name));
    p->value = std::move(v);
    return {};
  }
  return write_global(*this, target, std::move(v));
}

}  // namespace js
