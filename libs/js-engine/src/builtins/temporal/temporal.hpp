// The Temporal namespace: its installation in a fresh realm and the
// construction of its eight classes.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "builtins/native.hpp"
#include "js/completion.hpp"
#include "js/interp.hpp"

namespace js::temporal {

// The natives of one class, in the order its properties are defined.
struct ClassRows {
  NativeFn call;  // the constructor called without new
  std::span<const MethodRow> statics;
  std::span<const AccessorRow> getters;
  std::span<const MethodRow> methods;
};

const ClassRows& duration_rows();
const ClassRows& plain_time_rows();
const ClassRows& plain_date_rows();
// PlainDate's toPlainDateTime and toZonedDateTime, installed after PlainDateTime.
std::span<const MethodRow> plain_date_late_rows();
const ClassRows& plain_date_time_rows();
const ClassRows& plain_year_month_rows();
const ClassRows& plain_month_day_rows();
const ClassRows& instant_rows();
const ClassRows& zoned_date_time_rows();
std::span<const MethodRow> now_rows();

// Creates the eight classes, Temporal.Now and the Temporal namespace, and
// binds the global `Temporal`. Runs once, from the realm installer.
void init_temporal(Interp& interp);

// `new` of a Temporal constructor; none when `f` is none of them.
std::optional<Completion> construct_temporal(Interp& interp, FunctionId f, const std::vector<JsValue>& args,
                                             FunctionId new_target);
Completion construct_duration(Interp& interp, const std::vector<JsValue>& args, ObjId proto);
Completion construct_plain_time(Interp& interp, const std::vector<JsValue>& args, ObjId proto);
Completion construct_plain_date(Interp& interp, const std::vector<JsValue>& args, ObjId proto);
Completion construct_plain_date_time(Interp& interp, const std::vector<JsValue>& args, ObjId proto);
Completion construct_plain_year_month(Interp& interp, const std::vector<JsValue>& args, ObjId proto);
Completion construct_plain_month_day(Interp& interp, const std::vector<JsValue>& args, ObjId proto);
Completion construct_instant(Interp& interp, const std::vector<JsValue>& args, ObjId proto);
Completion construct_zoned_date_time(Interp& interp, const std::vector<JsValue>& args, ObjId proto);

}  // namespace js::temporal
