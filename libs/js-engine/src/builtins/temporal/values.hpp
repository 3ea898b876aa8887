// The Temporal objects: the record each one holds in the interpreter's
// Temporal table, the creation operations (with their range checks) and
// the receiver checks with which a native turns `this` into its record.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "builtins/temporal/records.hpp"
#include "js/completion.hpp"
#include "js/interp.hpp"

namespace js::temporal {

// The eight types, in the order of their tags.
enum class TemporalKind : uint16_t {
  PlainDate, PlainTime, PlainDateTime, PlainYearMonth, PlainMonthDay, Duration, Instant, ZonedDateTime
};

struct ZonedValue {
  i128 epoch_ns = 0;
  TimeZone zone;
};

// One object's whole state; never changed once stored.
struct TemporalValue {
  TemporalKind kind = TemporalKind::PlainDate;
  IsoDateTime date_time{};  // PlainDate, PlainTime, PlainDateTime, PlainYearMonth, PlainMonthDay
  DurationRecord duration{};
  ZonedValue zoned{};  // Instant (zone unused) and ZonedDateTime
};

}  // namespace js::temporal

namespace js {
struct TemporalTable {
  // In blocks: the table never holds a copy of itself while it grows.
  RecordBlocks<temporal::TemporalValue> values;
};
}  // namespace js

namespace js::temporal {

// The record of a Temporal object, or none for any other value.
std::optional<TemporalValue> temporal_value_of(const Interp& interp, const JsValue& v);
// The kind of a Temporal object, or none.
std::optional<TemporalKind> temporal_kind_of(const Interp& interp, const JsValue& v);

Completion create_plain_date(Interp& interp, const IsoDate& date);
Completion create_plain_time(Interp& interp, const IsoTime& time);
Completion create_plain_date_time(Interp& interp, const IsoDateTime& dt);
Completion create_plain_year_month(Interp& interp, const IsoDate& date);
Completion create_plain_month_day(Interp& interp, const IsoDate& date);
Completion create_duration(Interp& interp, const DurationRecord& d);
Completion create_instant(Interp& interp, i128 epoch_ns);
Completion create_zoned_date_time(Interp& interp, i128 epoch_ns, const TimeZone& zone);
// The same, with the prototype given (a subclass's, from the constructor).
Completion create_temporal_object(Interp& interp, const TemporalValue& value, ObjId proto);
// A value's text (toString, toJSON, toLocaleString) as a string: its fields
// taken apart (an instant's into its zone's date and time) and written
// digit by digit, a few steps and one per byte written.
Completion temporal_text(Interp& interp, std::string text);

Result<IsoDate> this_plain_date(const Interp& interp, const JsValue& v);
Result<IsoTime> this_plain_time(const Interp& interp, const JsValue& v);
Result<IsoDateTime> this_plain_date_time(const Interp& interp, const JsValue& v);
Result<IsoDate> this_plain_year_month(const Interp& interp, const JsValue& v);
Result<IsoDate> this_plain_month_day(const Interp& interp, const JsValue& v);
Result<DurationRecord> this_duration(const Interp& interp, const JsValue& v);
Result<i128> this_instant(const Interp& interp, const JsValue& v);
Result<ZonedValue> this_zoned_date_time(const Interp& interp, const JsValue& v);

}  // namespace js::temporal
