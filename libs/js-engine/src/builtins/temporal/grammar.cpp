// The recogniser of Temporal strings. Each piece reads at the cursor and
// advances it only on success, unless its comment says otherwise.
#include "builtins/temporal/grammar.hpp"

#include <cmath>
#include <vector>

#include "builtins/temporal/iso_calendar.hpp"

namespace js::temporal {
namespace {

// Recognises Temporal date, time, offset and duration strings and turns them into records.
// parse_temporal_date_time tries the requested kinds in order, each from the start of the text; a
// whole-text parser builds a Match from the small piece readers, takes the bracketed annotations
// and insists on the end of the text. settle_annotations then judges the calendar and the critical
// flags of the first kind that matched. Offsets and durations have their own entry points over the
// same Cursor. A text that does not fit gives nullopt.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// A small value that is cheap to copy, and copying is how the readers backtrack: they advance a
// copy and assign it back once the piece is complete.
struct Cursor {
  std::string_view s;
  size_t pos = 0;

  bool done() const { return pos >= s.size(); }
  // The '\0' past the end can also be a real character of the text, so done() is what tells the
  // end.
  char peek(size_t ahead = 0) const { return pos + ahead < s.size() ? s[pos + ahead] : '\0'; }
  bool eat(char c) {
    // Without the done() test, eat('\0') at the end would succeed and step past the text.
    if (peek() != c || done()) return false;
    ++pos;
    return true;
  }
  bool digits_ahead(size_t n) const {
    // The subtraction is unsigned and wraps when pos lies beyond the end; the second test catches
    // that case.
    if (s.size() - pos < n || pos > s.size()) return false;
    for (size_t i = 0; i < n; ++i)
      if (!is_digit(s[pos + i])) return false;
    return true;
  }
  // Exactly n digits, when they are there.
  std::optional<int> digits(size_t n) {
    if (!digits_ahead(n)) return std::nullopt;
    // Callers ask for two, four or six digits, so the value stays far below the limit of int.
    int v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + (s[pos + i] - '0');
    pos += n;
    return v;
  }
};

// One key=value bracket: [!u-ca=iso8601] gives key u-ca, value iso8601 and critical set. The
// time-zone bracket is not stored here.
struct Annotation {
  std::string key, value;
  bool critical;
};

// A sign demands exactly six digits, and its absence exactly four. The fixed widths let 20240501
// split without separators.
std::optional<int32_t> parse_year(Cursor& c) {
  if (c.peek() == '+' || c.peek() == '-') {
    if (c.done()) return std::nullopt;
    bool negative = c.peek() == '-';
    Cursor k = c;
    ++k.pos;
    auto y = k.digits(6);
    // Negative zero is refused: -000000 fails while +000000 is year 0.
    if (!y || (negative && *y == 0)) return std::nullopt;
    c = k;
    return negative ? -*y : *y;
  }
  auto y = c.digits(4);
  if (!y) return std::nullopt;
  return *y;
}

struct DatePart {
  int32_t year;
  uint8_t month, day;
};

std::optional<DatePart> parse_date(Cursor& c) {
  Cursor k = c;
  auto year = parse_year(k);
  if (!year) return std::nullopt;
  std::optional<int> month, day;
  // The first hyphen commits the date to the extended form. 2024-05-01 and 20240501 pass, but the
  // mixed 2024-0501 and 202405-01 fail.
  if (k.eat('-')) {
    month = k.digits(2);
    if (!month || !k.eat('-')) return std::nullopt;
    day = k.digits(2);
  } else {
    month = k.digits(2);
    if (month) day = k.digits(2);
  }
  // The validity check comes before the narrowing casts below, so month and day are known to fit
  // uint8_t.
  if (!month || !day || !is_valid_iso_date(*year, *month, *day)) return std::nullopt;
  c = k;
  return DatePart{*year, static_cast<uint8_t>(*month), static_cast<uint8_t>(*day)};
}

// A fraction of a second after '.' or ',': one to nine digits, in
// nanoseconds. Absent: 0. A separator without a digit fails.
std::optional<int64_t> parse_fraction(Cursor& c) {
  if (c.peek() != '.' && c.peek() != ',') return 0;
  if (c.done()) return 0;
  Cursor k = c;
  ++k.pos;
  int64_t v = 0;
  size_t n = 0;
  // Reading stops after nine digits. A tenth stays unread and makes the caller's end-of-text check
  // fail.
  while (n < 9 && !k.done() && is_digit(k.peek())) {
    v = v * 10 + (k.peek() - '0');
    ++k.pos;
    ++n;
  }
  if (n == 0) return std::nullopt;
  // Scales to nanoseconds by the digits read: .5 holds v = 5 with n = 1, and eight multiplications
  // make it 500000000.
  for (size_t i = n; i < 9; ++i) v *= 10;
  c = k;
  return v;
}

// Accepts HH, HH:MM, HHMM and both longer forms with seconds, the last optionally with a fraction.
std::optional<ParsedTime> parse_time(Cursor& c) {
  Cursor k = c;
  auto hour = k.digits(2);
  if (!hour || *hour > 23) return std::nullopt;
  ParsedTime t;
  t.hour = static_cast<uint8_t>(*hour);
  bool extended;
  // The character after the hour fixes the style for the rest. In 12:3045 the seconds lack their
  // colon, so 45 is left unread for the caller to reject.
  if (k.peek() == ':' && !k.done()) extended = true;
  else if (k.digits_ahead(2)) extended = false;
  else {
    // An hour alone is a complete time; the other fields keep their defaults.
    c = k;
    return t;
  }
  if (extended) ++k.pos;
  auto minute = k.digits(2);
  if (!minute || *minute > 59) return std::nullopt;
  t.minute = static_cast<uint8_t>(*minute);
  bool has_seconds = extended ? (k.peek() == ':' && !k.done()) : k.digits_ahead(2);
  if (has_seconds) {
    if (extended) ++k.pos;
    auto second = k.digits(2);
    if (!second || *second > 60) return std::nullopt;
    // A leap second is read as 59, so 23:59:60 becomes 23:59:59. A fraction after it is kept.
    t.second = static_cast<uint8_t>(*second == 60 ? 59 : *second);
    auto f = parse_fraction(k);
    if (!f) return std::nullopt;
    // Splits the nanoseconds into groups of three digits: 123456789 gives 123, 456 and 789.
    t.millisecond = static_cast<uint16_t>(*f / 1'000'000);
    t.microsecond = static_cast<uint16_t>(*f / 1000 % 1000);
    t.nanosecond = static_cast<uint16_t>(*f % 1000);
  }
  c = k;
  return t;
}

// ±HH[[:]MM[[:]SS[fraction]]]: validates and advances.
bool parse_utc_offset(Cursor& c, bool seconds_allowed) {
  Cursor k = c;
  if (k.peek() != '+' && k.peek() != '-') return false;
  if (k.done()) return false;
  ++k.pos;
  auto hour = k.digits(2);
  if (!hour || *hour > 23) return false;
  bool extended;
  if (k.peek() == ':' && !k.done()) extended = true;
  else if (k.digits_ahead(2)) extended = false;
  else {
    c = k;
    return true;
  }
  if (extended) ++k.pos;
  auto minute = k.digits(2);
  if (!minute || *minute > 59) return false;
  // With seconds_allowed false, reading ends after the minutes. In [+05:30:15] the second colon
  // then meets the check for ']' and fails.
  if (seconds_allowed) {
    bool has_seconds = extended ? (k.peek() == ':' && !k.done()) : k.digits_ahead(2);
    if (has_seconds) {
      if (extended) ++k.pos;
      auto second = k.digits(2);
      if (!second || *second > 59) return false;
      // This tests whether a result exists, not its value: an absent fraction yields 0 and passes.
      if (!parse_fraction(k)) return false;
    }
  }
  c = k;
  return true;
}

bool is_tz_lead(char ch) { return is_alpha(ch) || ch == '_' || ch == '.'; }
// Digits and signs may follow a lead character but not open a name part, so Etc/GMT+1 is accepted.
bool is_tz_char(char ch) { return is_tz_lead(ch) || is_digit(ch) || ch == '+' || ch == '-'; }

// The time-zone annotation "[" "!"? (offset | identifier) "]"; on success
// the text inside goes to `zone`.
bool parse_time_zone_annotation(Cursor& c, std::string& zone) {
  Cursor k = c;
  if (!k.eat('[')) return false;
  // The flag is accepted and dropped; nothing records whether the zone was critical.
  k.eat('!');
  size_t start = k.pos;
  if (k.peek() == '+' || k.peek() == '-') {
    if (!parse_utc_offset(k, false)) return false;
  } else {
    if (k.done() || !is_tz_lead(k.peek())) return false;
    // One round per part of a name split by '/', as in America/New_York. The character at the
    // cursor has already been checked as a lead on entry to a round.
    for (;;) {
      ++k.pos;
      while (!k.done() && is_tz_char(k.peek())) ++k.pos;
      if (k.peek() == '/' && !k.done()) {
        ++k.pos;
        // A slash must be followed by a new part, so Etc/ and Etc//UTC fail.
        if (k.done() || !is_tz_lead(k.peek())) return false;
        continue;
      }
      break;
    }
  }
  size_t end = k.pos;
  // A key annotation such as [u-ca=iso8601] reads like a name up to '=' and fails here. The
  // caller's cursor has not moved, so parse_annotations can read the same bracket again as a key.
  if (!k.eat(']')) return false;
  zone = std::string(k.s.substr(start, end - start));
  c = k;
  return true;
}

// The zone bracket may come only first; a later one fails for want of '='. Unlike the other
// readers this one moves c even when it fails, so on false the caller must give up the whole
// parse.
bool parse_annotations(Cursor& c, bool zone_required, std::optional<std::string>& zone,
                       std::vector<Annotation>& annotations) {
  std::string z;
  if (parse_time_zone_annotation(c, z)) zone = std::move(z);
  else if (zone_required) return false;
  while (c.peek() == '[' && !c.done()) {
    ++c.pos;
    bool critical = c.eat('!');
    size_t start = c.pos;
    if (c.done() || !(is_lower(c.peek()) || c.peek() == '_')) return false;
    ++c.pos;
    while (!c.done() && (is_lower(c.peek()) || is_digit(c.peek()) || c.peek() == '_' || c.peek() == '-')) ++c.pos;
    std::string key(c.s.substr(start, c.pos - start));
    if (!c.eat('=')) return false;
    size_t vstart = c.pos;
    auto alnum_run = [&] {
      size_t b = c.pos;
      while (!c.done() && (is_alpha(c.peek()) || is_digit(c.peek()))) ++c.pos;
      return c.pos > b;
    };
    if (!alnum_run()) return false;
    // A value is a chain of alphanumeric runs joined by single hyphens: islamic-civil passes, a
    // trailing hyphen fails.
    while (c.peek() == '-' && !c.done()) {
      ++c.pos;
      if (!alnum_run()) return false;
    }
    std::string value(c.s.substr(vstart, c.pos - vstart));
    if (!c.eat(']')) return false;
    // Repeated keys are kept in text order, because settle_annotations needs to see the
    // duplicates.
    annotations.push_back({std::move(key), std::move(value), critical});
  }
  return true;
}

struct MonthDayPart {
  uint8_t month, day;
};
std::optional<MonthDayPart> parse_month_day(Cursor& c) {
  Cursor k = c;
  // The leading double hyphen is optional, so --05-01, 05-01 and 0501 are the same month-day.
  if (k.peek() == '-' && k.peek(1) == '-' && k.s.size() - k.pos >= 2) k.pos += 2;
  auto month = k.digits(2);
  if (!month) return std::nullopt;
  k.eat('-');
  auto day = k.digits(2);
  if (!day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  // There is no year to check against, so 02-29 is allowed while 02-30 and 04-31 are not.
  if (*day == 31 && (*month == 2 || *month == 4 || *month == 6 || *month == 9 || *month == 11)) return std::nullopt;
  if (*day == 30 && *month == 2) return std::nullopt;
  c = k;
  return MonthDayPart{static_cast<uint8_t>(*month), static_cast<uint8_t>(*day)};
}

// The annotations stay raw until settle_annotations has run; before that, parsed.calendar is not
// filled in.
struct Match {
  ParsedDateTime parsed;
  std::vector<Annotation> annotations;
};

void set_date(ParsedDateTime& p, const DatePart& d) {
  p.year = d.year;
  p.month = d.month;
  p.day = d.day;
}

// The zoned flag does two things: it makes the zone annotation mandatory and lets Z stand in place
// of an offset. Without it a Z is left unread and the end check rejects the text.
std::optional<Match> parse_date_time(std::string_view text, bool zoned, bool time_required) {
  Cursor c{text};
  Match m;
  auto date = parse_date(c);
  if (!date) return std::nullopt;
  set_date(m.parsed, *date);
  char sep = c.peek();
  if (!c.done() && (sep == ' ' || sep == 'T' || sep == 't')) {
    ++c.pos;
    auto time = parse_time(c);
    if (!time) return std::nullopt;
    m.parsed.time = *time;
    if (!c.done()) {
      if (c.peek() == '+' || c.peek() == '-') {
        size_t start = c.pos;
        if (!parse_utc_offset(c, true)) return std::nullopt;
        // The offset is kept as text, not as a number; parse_offset_nanoseconds can read this same
        // syntax.
        m.parsed.offset = std::string(text.substr(start, c.pos - start));
      } else if (zoned && (c.peek() == 'Z' || c.peek() == 'z')) {
        ++c.pos;
        m.parsed.utc_designator = true;
      }
    }
  } else if (time_required) {
    return std::nullopt;
  }
  // Anything left after the annotations fails the match, which also covers leftovers from the
  // piece readers.
  if (!parse_annotations(c, zoned, m.parsed.time_zone, m.annotations) || !c.done()) return std::nullopt;
  return m;
}

// Stricter than parse_date_time: the time is mandatory, and so is either Z or a numeric offset,
// since the text must fix a point in time. A zone annotation remains optional.
std::optional<Match> parse_instant(std::string_view text) {
  Cursor c{text};
  Match m;
  auto date = parse_date(c);
  if (!date) return std::nullopt;
  set_date(m.parsed, *date);
  char sep = c.peek();
  if (c.done() || !(sep == ' ' || sep == 'T' || sep == 't')) return std::nullopt;
  ++c.pos;
  auto time = parse_time(c);
  if (!time) return std::nullopt;
  m.parsed.time = *time;
  if (!c.done() && (c.peek() == 'Z' || c.peek() == 'z')) {
    ++c.pos;
    m.parsed.utc_designator = true;
  } else {
    size_t start = c.pos;
    if (!parse_utc_offset(c, true)) return std::nullopt;
    m.parsed.offset = std::string(text.substr(start, c.pos - start));
  }
  if (!parse_annotations(c, false, m.parsed.time_zone, m.annotations) || !c.done()) return std::nullopt;
  return m;
}

// Whether the whole text (annotations aside) is also a month-day or a
// year-month, which a time without its 'T' may not be.
bool is_ambiguous_time(std::string_view text) {
  size_t end = text.find('[');
  // Without a bracket, end is npos and substr takes the whole text. An offset stays in the head,
  // which matters for 2024-05: it reads as 20:24 with offset -05, but is also a year-month.
  std::string_view head = text.substr(0, end);
  Cursor md{head};
  // 1214 could be 12:14 or 14 December, so it counts as ambiguous. 1330 does not, because there is
  // no month 13.
  if (parse_month_day(md) && md.done()) return true;
  Cursor ym{head};
  if (!parse_year(ym)) return false;
  ym.eat('-');
  auto month = ym.digits(2);
  return month && *month >= 1 && *month <= 12 && ym.done();
}

std::optional<Match> parse_time_only(std::string_view text) {
  Cursor c{text};
  Match m;
  // A leading T settles that a time is meant, so T1214 skips the ambiguity test at the end.
  bool designated = !c.done() && (c.peek() == 'T' || c.peek() == 't');
  if (designated) ++c.pos;
  auto time = parse_time(c);
  if (!time) return std::nullopt;
  m.parsed.time = *time;
  if (!c.done() && (c.peek() == '+' || c.peek() == '-')) {
    size_t start = c.pos;
    if (!parse_utc_offset(c, true)) return std::nullopt;
    m.parsed.offset = std::string(text.substr(start, c.pos - start));
  }
  if (!parse_annotations(c, false, m.parsed.time_zone, m.annotations) || !c.done()) return std::nullopt;
  if (!designated && is_ambiguous_time(text)) return std::nullopt;
  return m;
}

std::optional<Match> parse_year_month(std::string_view text) {
  Cursor c{text};
  Match m;
  auto year = parse_year(c);
  if (!year) return std::nullopt;
  c.eat('-');
  auto month = c.digits(2);
  if (!month || *month < 1 || *month > 12) return std::nullopt;
  m.parsed.year = *year;
  m.parsed.month = static_cast<uint8_t>(*month);
  // The text names no day, so the first of the month stands in for it.
  m.parsed.day = 1;
  // For a full date such as 2024-05-01 the rest, -01, is still unread here. The match fails and
  // the caller falls back to parse_date_time.
  if (!parse_annotations(c, false, m.parsed.time_zone, m.annotations) || !c.done()) return std::nullopt;
  return m;
}

// The year is left at its default, as the text has none.
std::optional<Match> parse_month_day_form(std::string_view text) {
  Cursor c{text};
  Match m;
  auto md = parse_month_day(c);
  if (!md) return std::nullopt;
  m.parsed.month = md->month;
  m.parsed.day = md->day;
  if (!parse_annotations(c, false, m.parsed.time_zone, m.annotations) || !c.done()) return std::nullopt;
  return m;
}

// The key annotations of a match: the calendar, and the critical flags.
bool settle_annotations(Match& m, bool short_form) {
  bool first_critical = false;
  bool seen = false;
  for (const Annotation& a : m.annotations) {
    if (a.key == "u-ca") {
      // The first calendar wins. Later ones are ignored, unless one of them or the first is
      // critical, which makes the text invalid.
      if (!seen) {
        seen = true;
        first_critical = a.critical;
        m.parsed.calendar = a.value;
      } else if (a.critical || first_critical) {
        return false;
      }
    } else if (a.critical) {
      return false;
    }
  }
  // A short form lacks the full ISO date that another calendar would need, so a calendar that
  // is_iso8601_calendar does not accept is refused.
  if (short_form && m.parsed.calendar && !is_iso8601_calendar(*m.parsed.calendar)) return false;
  return true;
}

}  // namespace

std::optional<ParsedDateTime> parse_temporal_date_time(std::string_view text,
                                                       std::initializer_list<TemporalStringKind> kinds) {
  for (TemporalStringKind kind : kinds) {
    std::optional<Match> m;
    bool short_form = false;
    switch (kind) {
      case TemporalStringKind::DateTime: m = parse_date_time(text, false, false); break;
      case TemporalStringKind::ZonedDateTime: m = parse_date_time(text, true, false); break;
      case TemporalStringKind::Instant: m = parse_instant(text); break;
      case TemporalStringKind::Time:
        m = parse_time_only(text);
        // The fallback takes the time out of a full date-time, which must therefore contain one.
        if (!m) m = parse_date_time(text, false, true);
        break;
      case TemporalStringKind::YearMonth:
        m = parse_year_month(text);
        // Set before the fallback runs, so a full date such as 2024-05-01 is not held to the
        // calendar rule for short forms.
        short_form = m.has_value();
        if (!m) m = parse_date_time(text, false, false);
        break;
      case TemporalStringKind::MonthDay:
        m = parse_month_day_form(text);
        short_form = m.has_value();
        if (!m) m = parse_date_time(text, false, false);
        break;
    }
    if (!m) continue;
    // A syntactic match with bad annotations ends the search; the remaining kinds are not tried.
    if (!settle_annotations(*m, short_form)) return std::nullopt;
    return std::move(m->parsed);
  }
  return std::nullopt;
}

// Reads the whole text as an offset and applies the sign last: -01:30 gives minus 5400000000000
// nanoseconds.
std::optional<i128> parse_offset_nanoseconds(std::string_view text) {
  Cursor c{text};
  if (c.done() || (c.peek() != '+' && c.peek() != '-')) return std::nullopt;
  int sign = c.peek() == '-' ? -1 : 1;
  ++c.pos;
  auto hour = c.digits(2);
  if (!hour || *hour > 23) return std::nullopt;
  int minute = 0, second = 0;
  int64_t fraction = 0;
  if (!c.done()) {
    bool extended = c.peek() == ':';
    if (extended) ++c.pos;
    auto m = c.digits(2);
    if (!m || *m > 59) return std::nullopt;
    minute = *m;
    // eat moves past the colon while digits_ahead only looks, so in both styles the cursor ends up
    // on the first digit of the seconds.
    bool has_seconds = extended ? c.eat(':') : c.digits_ahead(2);
    if (has_seconds) {
      auto s = c.digits(2);
      if (!s || *s > 59) return std::nullopt;
      second = *s;
      auto f = parse_fraction(c);
      if (!f) return std::nullopt;
      fraction = *f;
    }
  }
  if (!c.done()) return std::nullopt;
  return sign * (*hour * kNsPerHour + minute * kNsPerMinute + second * kNsPerSecond + fraction);
}

namespace {
// Digits then the designator (either case); not consumed otherwise.
std::optional<double> duration_part(Cursor& c, char designator, std::optional<int64_t>* fraction, int* digits,
                                    bool* bad) {
  Cursor k = c;
  size_t start = k.pos;
  while (!k.done() && is_digit(k.peek())) ++k.pos;
  if (k.pos == start) return std::nullopt;
  std::string_view whole = k.s.substr(start, k.pos - start);
  // Date fields pass a null fraction, so a point after their digits is taken as a wrong
  // designator.
  if (fraction && (k.peek() == '.' || k.peek() == ',') && !k.done()) {
    ++k.pos;
    size_t fs = k.pos;
    while (!k.done() && is_digit(k.peek()) && k.pos - fs < 9) ++k.pos;
    // A separator with no digit is an error in the whole text. It is flagged through bad because a
    // plain nullopt just means that the field is absent.
    if (k.pos == fs) {
      *bad = true;
      return std::nullopt;
    }
    int64_t f = 0;
    for (size_t i = fs; i < k.pos; ++i) f = f * 10 + (k.s[i] - '0');
    *digits = static_cast<int>(k.pos - fs);
    *fraction = f;
  }
  char d = k.peek();
  if (k.done() || (d != designator && d != designator - 'A' + 'a')) {
    // The number may belong to a later designator: 1.5M is first tried as hours. The fraction is
    // dropped and the caller's cursor stays put, so the next try reads it afresh.
    if (fraction) fraction->reset();
    return std::nullopt;
  }
  ++k.pos;
  c = k;
  // The copy supplies the terminating NUL that strtod needs and a string_view lacks. The whole
  // part has no digit limit, hence a double.
  return std::strtod(std::string(whole).c_str(), nullptr);
}
}  // namespace

std::optional<DurationRecord> parse_iso_duration(std::string_view text) {
  Cursor c{text};
  if (c.done()) return std::nullopt;
  // The sign is applied at the very end, so the fields and the spread fraction are built up as
  // non-negative values.
  double sign = 1;
  if (c.peek() == '+' || c.peek() == '-') {
    sign = c.peek() == '-' ? -1 : 1;
    ++c.pos;
  }
  if (!c.eat('P') && !c.eat('p')) return std::nullopt;
  DurationRecord d;
  bool bad = false, any_date = false;
  double* date_fields[4] = {&d.years, &d.months, &d.weeks, &d.days};
  const char date_designators[4] = {'Y', 'M', 'W', 'D'};
  // Each designator gets one try, in this order. P1D1Y reads the day and leaves 1Y, which the end
  // check rejects.
  for (int i = 0; i < 4; ++i) {
    if (auto v = duration_part(c, date_designators[i], nullptr, nullptr, &bad)) {
      *date_fields[i] = *v;
      any_date = true;
    }
  }
  if (c.eat('T') || c.eat('t')) {
    bool any_time = false, fraction_seen = false;
    double* time_fields[3] = {&d.hours, &d.minutes, &d.seconds};
    const char time_designators[3] = {'H', 'M', 'S'};
    const int64_t unit_seconds[3] = {3600, 60, 1};
    for (int i = 0; i < 3; ++i) {
      std::optional<int64_t> fraction;
      int digits = 0;
      Cursor before = c;
      auto v = duration_part(c, time_designators[i], &fraction, &digits, &bad);
      if (bad) return std::nullopt;
      if (!v) continue;
      if (fraction_seen) {
        c = before;  // nothing may follow a fraction: the end check fails
        break;
      }
      *time_fields[i] = *v;
      any_time = true;
      if (fraction) {
        fraction_seen = true;
        // The fraction in nanoseconds of this unit, spread over the smaller fields.
        i128 ns = static_cast<i128>(*fraction);
        // Worked through for PT1.5H: 5 with one digit scales to 500000000, times 3600 is
        // 1800000000000 ns, and that adds 30 minutes.
        for (int k = digits; k < 9; ++k) ns *= 10;
        ns *= unit_seconds[i];
        // Adding keeps the whole part just stored when the unit is itself minutes or seconds. The
        // three smaller fields have no earlier value and are simply set.
        d.minutes += static_cast<double>(static_cast<int64_t>(ns / kNsPerMinute));
        d.seconds += static_cast<double>(static_cast<int64_t>(ns / kNsPerSecond % 60));
        d.milliseconds = static_cast<double>(static_cast<int64_t>(ns / 1'000'000 % 1000));
        d.microseconds = static_cast<double>(static_cast<int64_t>(ns / 1000 % 1000));
        d.nanoseconds = static_cast<double>(static_cast<int64_t>(ns % 1000));
      }
    }
    // A T must introduce at least one time field, so PT and P1DT both fail.
    if (!any_time) return std::nullopt;
  } else if (!any_date) {
    return std::nullopt;
  }
  // Catches fields out of order, repeated fields and whatever follows a fraction, as in PT1.5H30M.
  if (!c.done()) return std::nullopt;
  // A negative duration negates its given fields; absent ones stay +0.
  if (sign < 0) {
    for (double* f : {&d.years, &d.months, &d.weeks, &d.days, &d.hours, &d.minutes, &d.seconds, &d.milliseconds,
                      &d.microseconds, &d.nanoseconds})
      *f = *f == 0 ? 0 : -*f;
  }
  return d;
}

}  // namespace js::temporal
