// Iterator.zip and Iterator.zipKeyed: several iterators advanced together
// in the modes "shortest", "longest" and "strict".
#include <algorithm>

#include "builtins/iterator/iterator_internal.hpp"
#include "js/heap.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// Advances several iterators together and gives one array, or one object with the input's keys,
// per round. iterator_zip and iterator_zip_keyed collect the iterators and hand them to
// create_zip, which prepares the padding and stores a ZipState row. zip_next and zip_return guard
// the row through its state: 0 before the first pull, 1 between pulls, 2 while running, 3 when
// finished. zip_step pulls in order, and the row's open list names the positions that would still
// need closing. Pulls run script, so the row is looked up by index again after them.
constexpr std::string_view kStrictLengths = "Iterator.zip strict mode: iterables have different lengths";

struct ZipOptions {
  ZipMode mode = ZipMode::Shortest;
  // Set only in longest mode, and only when the options supply a value other than undefined.
  std::optional<JsValue> padding;
};

Result<ZipOptions> zip_options(Interp& interp, const JsValue& options) {
  JsValue o = options;
  if (o.is_undefined()) {
    o = JsValue::object(alloc_object(interp.heap, std::nullopt));
  } else if (!o.is_object_like()) {
    return type_error("Iterator.zip options must be undefined or an object");
  }
  ZipOptions out;
  JsValue mode = JS_TRY(get_v(interp, o, "mode"));
  if (!mode.is_undefined()) {
    // A mode that is not a string is not converted. It becomes an empty view, matches none of the
    // names and ends in the type error.
    std::string_view m = mode.is_string() ? mode.as_string().view() : std::string_view();
    if (m == "shortest") out.mode = ZipMode::Shortest;
    else if (m == "longest") out.mode = ZipMode::Longest;
    else if (m == "strict") out.mode = ZipMode::Strict;
    else return type_error("Iterator.zip mode must be \"shortest\", \"longest\", or \"strict\"");
  }
  // The other modes do not read "padding" at all, so a getter on it does not run for them.
  if (out.mode == ZipMode::Longest) {
    JsValue padding = JS_TRY(get_v(interp, o, "padding"));
    if (!padding.is_undefined()) {
      if (!padding.is_object_like()) return type_error("Iterator.zip padding must be undefined or an object");
      out.padding = std::move(padding);
    }
  }
  return out;
}

std::vector<JsValue> iterators_of(const std::vector<IteratorPair>& its) {
  std::vector<JsValue> out;
  out.reserve(its.size());
  for (const auto& p : its) out.push_back(p.iterator);
  return out;
}

// Closes the collected iterators because of an error. The result converts to any Result with this
// error type, so callers return it directly.
std::unexpected<EngineError> close_all(Interp& interp, const std::vector<IteratorPair>& its, EngineError error) {
  std::vector<JsValue> values = iterators_of(its);
  return std::unexpected(close_iterators_after_error(interp, values, std::move(error)));
}

// Builds one padding value per iterator, in the same order, before any iterator is pulled. In
// keyed mode keys[i] belongs to its[i].
Completion create_zip(Interp& interp, std::vector<IteratorPair> its, std::vector<PropertyKey> keys,
                      const ZipOptions& opts, bool keyed) {
  std::vector<JsValue> padding;
  if (opts.mode == ZipMode::Longest) {
    if (!opts.padding) {
      padding.assign(its.size(), JsValue::undefined());
    } else if (keyed) {
      // Keyed padding is read as properties under the same keys, whereas plain zip iterates over
      // the padding.
      for (const PropertyKey& k : keys) {
        JS_CHECK(charge_step(interp));
        Completion v = get_by_key(interp, *opts.padding, k);
        if (!v) return close_all(interp, its, std::move(v.error()));
        padding.push_back(std::move(*v));
      }
    } else {
      auto pad = get_iterator_record(interp, *opts.padding);
      if (!pad) return close_all(interp, its, std::move(pad.error()));
      bool exhausted = false;
      for (size_t i = 0; i < its.size(); ++i) {
        JS_CHECK(charge_step(interp));
        // After the padding ends, the rest is filled without pulling again. With three iterators
        // and the padding [1], the second pull finds the end and the result is 1, undefined,
        // undefined.
        if (exhausted) {
          padding.push_back(JsValue::undefined());
          continue;
        }
        auto v = iterator_record_step(interp, pad->iterator, pad->next_method);
        if (!v) return close_all(interp, its, std::move(v.error()));
        if (!*v) {
          exhausted = true;
          padding.push_back(JsValue::undefined());
        } else {
          padding.push_back(std::move(**v));
        }
      }
      // The loop stops after as many pulls as there are iterators. Two iterators with two padding
      // values leave the end unseen, so the padding iterator has to be closed.
      if (!exhausted) {
        Result<void> closed = iterator_close(interp, pad->iterator, {});
        if (!closed) return close_all(interp, its, std::move(closed.error()));
      }
    }
  }
  ZipState st;
  // At the start every position is open.
  for (size_t i = 0; i < its.size(); ++i) st.open.push_back(i);
  for (auto& p : its) st.iterators.emplace_back(std::move(p));
  st.padding = std::move(padding);
  st.keys = std::move(keys);
  st.mode = opts.mode;
  // Three slots are counted per iterator plus one per padding value and key: two iterators in
  // keyed longest mode make 6 + 2 + 2 = 10.
  interp.heap.grow_storage((st.iterators.size() * 3 + st.padding.size() + st.keys.size()) * kElementSlotBytes);
  uint32_t index = interp.iterator_tables.add(interp.iterator_tables.zips, std::move(st));
  return make_helper_object(interp, slot::IteratorZip{index});
}

Completion iterator_zip(Interp& interp, const JsValue&, Args args) {
  if (!args[0].is_object_like()) return type_error("Iterator.zip called with a non-object");
  // The options are read before anything is opened, so a bad mode leaves nothing to close.
  ZipOptions opts = JS_TRY(zip_options(interp, args[1]));
  IteratorRecord input = JS_TRY(get_iterator_record(interp, args[0]));
  std::vector<IteratorPair> its;
  for (;;) {
    JS_CHECK(charge_step(interp));
    auto v = iterator_record_step(interp, input.iterator, input.next_method);
    // The input iterator itself failed here, so just the iterators collected from it are closed.
    if (!v) return close_all(interp, its, std::move(v.error()));
    if (!*v) break;
    auto rec = get_iterator_flattenable(interp, **v, false);
    if (!rec) {
      std::vector<IteratorPair> all;
      // Here the input iterator still works and one of its elements is at fault, so it joins the
      // list to be closed.
      all.push_back(IteratorPair{input.iterator, input.next_method});
      all.insert(all.end(), its.begin(), its.end());
      return close_all(interp, all, std::move(rec.error()));
    }
    interp.heap.grow_storage(2 * kElementSlotBytes);
    its.push_back(to_pair(std::move(*rec)));
  }
  return create_zip(interp, std::move(its), {}, opts, false);
}

Completion iterator_zip_keyed(Interp& interp, const JsValue&, Args args) {
  if (!args[0].is_object_like()) return type_error("Iterator.zipKeyed called with a non-object");
  ZipOptions opts = JS_TRY(zip_options(interp, args[1]));
  ObjId id = *object_of(interp, args[0]);
  JS_CHECK(charge_own_keys(interp, id));
  std::vector<PropertyKey> all_keys;
  {
    DepthGuard guard(interp);
    JS_CHECK(guard.enter());
    all_keys = JS_TRY(object_own_keys(interp, id));
  }
  std::vector<IteratorPair> its;
  std::vector<PropertyKey> keys;
  for (const PropertyKey& k : all_keys) {
    JS_CHECK(charge_step(interp));
    // The keys were listed beforehand, but a getter run for an earlier key may have removed or
    // hidden this one, so it is looked at again.
    auto desc = object_get_own_property(interp, id, k);
    if (!desc) return close_all(interp, its, std::move(desc.error()));
    if (!*desc || !(*desc)->enumerable) continue;
    Completion v = get_by_key(interp, args[0], k);
    if (!v) return close_all(interp, its, std::move(v.error()));
    // A property holding undefined adds neither a key nor an iterator, which keeps the two lists
    // in step.
    if (v->is_undefined()) continue;
    auto rec = get_iterator_flattenable(interp, *v, false);
    if (!rec) return close_all(interp, its, std::move(rec.error()));
    its.push_back(to_pair(std::move(*rec)));
    keys.push_back(k);
  }
  return create_zip(interp, std::move(its), std::move(keys), opts, true);
}

void remove_open(ZipState& st, uint64_t i) {
  // The search is by value because positions shift as entries go: in an open list of 0 and 2,
  // iterator 2 sits at position 1. A missing entry changes nothing.
  auto it = std::find(st.open.begin(), st.open.end(), i);
  if (it != st.open.end()) st.open.erase(it);
}

// Closes the open iterators, last to first, with `completion`.
Result<void> close_open(Interp& interp, uint32_t index, Result<void> completion) {
  // The iterators are copied out first, since closing runs script that may grow the table.
  std::vector<JsValue> values;
  {
    const ZipState& st = interp.iterator_tables.zips[index];
    for (uint64_t i : st.open)
      if (st.iterators[i]) values.push_back(st.iterators[i]->iterator);
  }
  // The completion is threaded through all the closes, so one that fails does not stop the rest.
  // The loop counts from size - 1 down to 0 without wrapping the unsigned index.
  for (size_t i = values.size(); i-- > 0;) completion = iterator_close(interp, values[i], std::move(completion));
  return completion;
}

using ZipOut = std::optional<JsValue>;

Result<ZipOut> finish_exhausted(Interp& interp, uint32_t index) {
  // An error from closing takes the place of the normal end.
  JS_CHECK(close_open(interp, index, {}));
  return ZipOut();
}

Result<ZipOut> zip_step(Interp& interp, uint32_t index) {
  JS_CHECK(charge_step(interp));
  size_t count = interp.iterator_tables.zips[index].iterators.size();
  if (count == 0) return ZipOut();
  std::vector<JsValue> results;
  for (size_t i = 0; i < count; ++i) {
    JS_CHECK(charge_step(interp));
    std::optional<IteratorPair> it = interp.iterator_tables.zips[index].iterators[i];
    // Only longest mode empties these entries, and in that mode the padding has a value for each
    // position.
    if (!it) {
      results.push_back(interp.iterator_tables.zips[index].padding[i]);
      continue;
    }
    auto v = iterator_record_step(interp, it->iterator, it->next);
    if (!v) {
      // The iterator that failed is taken off the list first, so just the others are closed.
      remove_open(interp.iterator_tables.zips[index], i);
      Result<void> closed = close_open(interp, index, std::unexpected(std::move(v.error())));
      return std::unexpected(std::move(closed.error()));
    }
    if (*v) {
      results.push_back(std::move(**v));
      continue;
    }
    ZipState& st = interp.iterator_tables.zips[index];
    remove_open(st, i);
    switch (st.mode) {
      // Values already pulled in this round are lost. Zipping [1, 2] with [3] pulls 2 in the
      // second round, finds the other at its end and closes the first.
      case ZipMode::Shortest: return finish_exhausted(interp, index);
      case ZipMode::Longest:
        // When the last open iterator ends, no row of pure padding is given. With lengths 2 and 1,
        // the second round is padded and the third ends here.
        if (st.open.empty()) return ZipOut();
        st.iterators[i].reset();
        results.push_back(st.padding[i]);
        break;
      case ZipMode::Strict: {
        // An earlier iterator has already given a value in this round, so the lengths differ.
        if (i != 0) {
          Result<void> closed = close_open(interp, index, type_error(kStrictLengths));
          return std::unexpected(std::move(closed.error()));
        }
        // The first iterator ended, so the others must end in this same round. Just their "done"
        // is read, not their value.
        for (size_t k = 1; k < count; ++k) {
          JS_CHECK(charge_step(interp));
          std::optional<IteratorPair> other = interp.iterator_tables.zips[index].iterators[k];
          if (!other) continue;
          Result<bool> done = [&]() -> Result<bool> {
            if (!other->next.is_function()) return type_error("iterator next method is not callable");
            JsValue r = JS_TRY(call_value(interp, other->next.as_function(), other->iterator, {}));
            if (!r.is_object_like()) return type_error("iterator result is not an object");
            return to_boolean(JS_TRY(get_v(interp, r, "done")));
          }();
          if (!done) {
            remove_open(interp.iterator_tables.zips[index], k);
            Result<void> closed = close_open(interp, index, std::unexpected(std::move(done.error())));
            return std::unexpected(std::move(closed.error()));
          }
          if (!*done) {
            // Iterator k still has values and is still listed as open, so it is closed along with
            // the later ones.
            Result<void> closed = close_open(interp, index, type_error(kStrictLengths));
            return std::unexpected(std::move(closed.error()));
          }
          remove_open(interp.iterator_tables.zips[index], k);
        }
        return ZipOut();
      }
    }
  }
  const ZipState& st = interp.iterator_tables.zips[index];
  // Plain zip stores no keys. A zipKeyed without keys has no iterators either and returned at the
  // top, so it does not reach this test.
  if (st.keys.empty()) {
    if (results.size() > kMaxArrayLength) return heap_error_completion(HeapError::InvalidArrayLength);
    return ZipOut(JsValue::object(
        create_array_from_values(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], results)));
  }
  std::vector<PropertyKey> keys = st.keys;
  // The result object has no prototype, and results[i] goes under keys[i].
  ObjId obj = alloc_object(interp.heap, std::nullopt);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].is_symbol())
      define_symbol_property(interp.heap, obj, keys[i].sym(), Property::data(results[i], true, true, true));
    else
      define_str_property(interp.heap, obj, keys[i].view(), Property::data(results[i], true, true, true));
  }
  return ZipOut(JsValue::object(obj));
}

constexpr MethodRow kStatics[] = {
    {"zip", native<iterator_zip>, 1},
    {"zipKeyed", native<iterator_zip_keyed>, 1},
};

}  // namespace

Completion zip_next(Interp& interp, uint32_t index) {
  {
    ZipState& st = interp.iterator_tables.zips[index];
    if (st.state == 3) return create_iter_result(interp, JsValue::undefined(), true);
    if (st.state == 2) return type_error(kHelperRunning);
    st.state = 2;
  }
  auto out = zip_step(interp, index);
  ZipState& st = interp.iterator_tables.zips[index];
  // Only a value makes the object ready for another pull; an error or the end finishes it.
  st.state = (out && *out) ? 1 : 3;
  if (!out) return std::unexpected(std::move(out.error()));
  return iter_result_from_option(interp, std::move(*out));
}

Completion zip_return(Interp& interp, uint32_t index) {
  ZipState& st = interp.iterator_tables.zips[index];
  if (st.state == 2) return type_error(kHelperRunning);
  if (st.state == 3) return create_iter_result(interp, JsValue::undefined(), true);
  // Before the first pull the object is finished at once, so a next made by script during closing
  // reports done. After a pull it counts as running, and such a call throws.
  st.state = st.state == 0 ? 3 : 2;
  Result<void> closed = close_open(interp, index, {});
  // The row is looked up again after the closes and marked finished before their error can leave.
  interp.iterator_tables.zips[index].state = 3;
  JS_CHECK(std::move(closed));
  return create_iter_result(interp, JsValue::undefined(), true);
}

void install_iterator_zip(Interp& interp) {
  install_methods(interp, function_object_id(interp, *interp.intrinsics[Intrinsic::IteratorCtor]), kStatics);
}

}  // namespace js
