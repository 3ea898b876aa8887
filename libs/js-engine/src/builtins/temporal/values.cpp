// Temporal objects and their records.
#include "builtins/temporal/values.hpp"

#include "builtins/temporal/checks.hpp"
#include "builtins/temporal/duration.hpp"
#include "builtins/temporal/iso_calendar.hpp"
#include "js/heap.hpp"

namespace js {
// Keeps the data of Temporal objects in one table per interpreter, while the script object carries
// only an index into it. The create functions build a TemporalValue and pass it through create to
// create_temporal_object, which appends the record and allocates the object. The this_ functions
// go the other way, from a JsValue through record_of to a copy of the record's data. The table
// comes into being with the first object, and records are only ever appended here, so an index
// stays valid as the table grows.
void TemporalTableDelete::operator()(TemporalTable* table) const noexcept { delete table; }
}  // namespace js

namespace js::temporal {
namespace {

// Indexed by the numeric value of TemporalKind, so the order must follow that enum; a mismatch
// would give new objects the prototype of another class.
constexpr Intrinsic kPrototypes[8] = {
    Intrinsic::PlainDatePrototype,      Intrinsic::PlainTimePrototype,    Intrinsic::PlainDateTimePrototype,
    Intrinsic::PlainYearMonthPrototype, Intrinsic::PlainMonthDayPrototype, Intrinsic::DurationPrototype,
    Intrinsic::InstantPrototype,        Intrinsic::ZonedDateTimePrototype,
};

// Gives null for a non-object, before the first Temporal object exists, for an object without a
// Temporal slot and for an index past the end. The pointer leads into the table, so callers copy
// what they need and do not hold it across a later push_back.
const TemporalValue* record_of(const Interp& interp, const JsValue& v) {
  if (!v.is_object() || !interp.temporal) return nullptr;
  const auto* slot = interp.heap.at(v.as_object()).data_as<slot::Temporal>();
  if (!slot || slot->index >= interp.temporal->values.size()) return nullptr;
  return &interp.temporal->values[slot->index];
}

// The kind check stops a PlainDate from serving as the receiver of a PlainTime method, although
// both live in the same table.
const TemporalValue* record_of_kind(const Interp& interp, const JsValue& v, TemporalKind kind) {
  const TemporalValue* r = record_of(interp, v);
  return r && r->kind == kind ? r : nullptr;
}

// For results of methods and static functions, which get the built-in prototype. Constructors call
// create_temporal_object directly with a prototype of their own.
Completion create(Interp& interp, const TemporalValue& value) {
  return create_temporal_object(interp, value, *interp.intrinsics[kPrototypes[static_cast<int>(value.kind)]]);
}

}  // namespace

std::optional<TemporalValue> temporal_value_of(const Interp& interp, const JsValue& v) {
  if (const TemporalValue* r = record_of(interp, v)) return *r;
  return std::nullopt;
}

std::optional<TemporalKind> temporal_kind_of(const Interp& interp, const JsValue& v) {
  if (const TemporalValue* r = record_of(interp, v)) return r->kind;
  return std::nullopt;
}

constexpr uint64_t kStepsPerTemporalObject = 32;

// The step charge comes first, so a refused charge returns before the table or the heap has
// changed.
Completion create_temporal_object(Interp& interp, const TemporalValue& value, ObjId proto) {
  // The calendar and field work that made the record (a property bag's
  // fields read one by one, the calendar's arithmetic, balancing and range
  // checks), and the object.
  JS_CHECK(charge_steps(interp, kStepsPerTemporalObject));
  if (!interp.temporal) interp.temporal.reset(new TemporalTable);
  auto& values = interp.temporal->values;
  // The size before push_back is the position the new record will take: the first object gets
  // index 0.
  uint32_t index = static_cast<uint32_t>(values.size());
  // The table's room is storage: counted as it grows.
  uint64_t room = values.held_bytes();
  values.push_back(value);
  interp.heap.restate_storage(room, values.held_bytes());
  ObjId obj = alloc_object(interp.heap, proto);
  set_object_data(interp.heap, obj, slot::Temporal{index});
  return JsValue::object(obj);
}

constexpr uint64_t kTemporalTextSteps = 16;

// The cost grows with the length of the text: the 8 characters of 10:30:00 cost 16 + 8 = 24 steps.
Completion temporal_text(Interp& interp, std::string text) {
  JS_CHECK(charge_steps(interp, kTemporalTextSteps + text.size()));
  return JsValue::string(std::move(text));
}

Completion create_plain_date(Interp& interp, const IsoDate& date) {
  if (!iso_date_within_limits(date)) return range_error("date is outside the representable Temporal range");
  TemporalValue v{.kind = TemporalKind::PlainDate, .date_time = {date, {}}};
  return create(interp, v);
}

// There is no range check here, so callers must pass fields that are already regulated, rounded or
// derived from a nanosecond count within one day.
Completion create_plain_time(Interp& interp, const IsoTime& time) {
  TemporalValue v{.kind = TemporalKind::PlainTime, .date_time = {{}, time}};
  return create(interp, v);
}

// The limit test takes the time of day along with the date, so it can tell apart two times on the
// same boundary day.
Completion create_plain_date_time(Interp& interp, const IsoDateTime& dt) {
  if (!iso_date_within_limits(dt)) return range_error("date-time is outside the representable Temporal range");
  TemporalValue v{.kind = TemporalKind::PlainDateTime, .date_time = dt};
  return create(interp, v);
}

// Only year and month are tested; the reference day goes into the record as given.
Completion create_plain_year_month(Interp& interp, const IsoDate& date) {
  if (!iso_year_month_within_limits(date.year, date.month))
    return range_error("year-month is outside the representable Temporal range");
  TemporalValue v{.kind = TemporalKind::PlainYearMonth, .date_time = {date, {}}};
  return create(interp, v);
}

Completion create_plain_month_day(Interp& interp, const IsoDate& date) {
  if (!iso_date_within_limits(date)) return range_error("month-day is outside the representable Temporal range");
  TemporalValue v{.kind = TemporalKind::PlainMonthDay, .date_time = {date, {}}};
  return create(interp, v);
}

// Validity is checked here for every duration made through this function, so callers can hand over
// computed fields and pass the error on.
Completion create_duration(Interp& interp, const DurationRecord& d) {
  if (!is_valid_duration(d)) return range_error("invalid Temporal.Duration");
  TemporalValue v{.kind = TemporalKind::Duration, .duration = d};
  return create(interp, v);
}

// The count is stored unchecked, unlike the dates above, so the caller must already have kept it
// within kMaxEpochNs.
Completion create_instant(Interp& interp, i128 epoch_ns) {
  TemporalValue v{.kind = TemporalKind::Instant, .zoned = {epoch_ns, {}}};
  return create(interp, v);
}

Completion create_zoned_date_time(Interp& interp, i128 epoch_ns, const TimeZone& zone) {
  TemporalValue v{.kind = TemporalKind::ZonedDateTime, .zoned = {epoch_ns, zone}};
  return create(interp, v);
}

// This and the functions below test the stored record, not the prototype chain. An instance of a
// subclass passes, while an ordinary object that merely inherits from the prototype gets a
// TypeError. The data is returned by value, so it stays usable when the table grows.
Result<IsoDate> this_plain_date(const Interp& interp, const JsValue& v) {
  if (const auto* r = record_of_kind(interp, v, TemporalKind::PlainDate)) return r->date_time.date;
  return type_error("receiver is not a Temporal.PlainDate");
}
Result<IsoTime> this_plain_time(const Interp& interp, const JsValue& v) {
  if (const auto* r = record_of_kind(interp, v, TemporalKind::PlainTime)) return r->date_time.time;
  return type_error("receiver is not a Temporal.PlainTime");
}
Result<IsoDateTime> this_plain_date_time(const Interp& interp, const JsValue& v) {
  if (const auto* r = record_of_kind(interp, v, TemporalKind::PlainDateTime)) return r->date_time;
  return type_error("receiver is not a Temporal.PlainDateTime");
}
Result<IsoDate> this_plain_year_month(const Interp& interp, const JsValue& v) {
  if (const auto* r = record_of_kind(interp, v, TemporalKind::PlainYearMonth)) return r->date_time.date;
  return type_error("receiver is not a Temporal.PlainYearMonth");
}
Result<IsoDate> this_plain_month_day(const Interp& interp, const JsValue& v) {
  if (const auto* r = record_of_kind(interp, v, TemporalKind::PlainMonthDay)) return r->date_time.date;
  return type_error("receiver is not a Temporal.PlainMonthDay");
}
Result<DurationRecord> this_duration(const Interp& interp, const JsValue& v) {
  if (const auto* r = record_of_kind(interp, v, TemporalKind::Duration)) return r->duration;
  return type_error("receiver is not a Temporal.Duration");
}
Result<i128> this_instant(const Interp& interp, const JsValue& v) {
  if (const auto* r = record_of_kind(interp, v, TemporalKind::Instant)) return r->zoned.epoch_ns;
  return type_error("receiver is not a Temporal.Instant");
}
Result<ZonedValue> this_zoned_date_time(const Interp& interp, const JsValue& v) {
  if (const auto* r = record_of_kind(interp, v, TemporalKind::ZonedDateTime)) return r->zoned;
  return type_error("receiver is not a Temporal.ZonedDateTime");
}

}  // namespace js::temporal
