/*
 * Turns audit rows into JSON objects and into a self-contained HTML report. The report comes in
 * three pieces, head, rows and foot, which must be written in that order because the head opens
 * the table and the foot closes it. Text from rows, the source name and failure messages goes
 * through html_escape on its way into the page, while CSS class names come from fixed strings. The
 * functions keep no state between calls; the chain settings and the verdict are passed in by the
 * caller.
 */
#include "audit/views.hpp"

#include <fmt/format.h>

#include "common/text.hpp"

namespace vorn::audit {

// Counts code points, not bytes, so a multi-byte character is not cut in half. The loop relies on
// next_code_point moving pos forward; a string shorter than n comes back whole.
std::string first_chars(std::string_view s, size_t n) {
  size_t pos = 0;
  for (size_t i = 0; i < n && pos < s.size(); ++i) text::next_code_point(s, pos);
  return std::string(s.substr(0, pos));
}

// The full form: both hashes are uncut, so a reader can match prev_hash with the hash of the row
// before. ts is derived from at_ms and drops the milliseconds.
json record_to_json(const AuditRow& row) {
  json j = json::object();
  j["at_ms"] = row.at_ms;
  j["decision"] = row.decision;
  j["hash"] = row.hash;
  j["id"] = row.id;
  j["outcome"] = row.outcome;
  j["prev_hash"] = row.prev_hash;
  j["principal"] = row.principal;
  j["reason"] = row.reason;
  j["tool"] = row.tool;
  j["ts"] = format_utc_ms(row.at_ms);
  return j;
}

// A display form: with the hash cut to 16 characters and prev_hash left out, the chain cannot be
// checked from it.
json audit_row_json(const AuditRow& row) {
  json j = json::object();
  j["at_ms"] = row.at_ms;
  j["decision"] = row.decision;
  j["hash"] = first_chars(row.hash, 16);
  j["id"] = row.id;
  j["outcome"] = row.outcome;
  j["principal"] = row.principal;
  j["reason"] = row.reason;
  j["tool"] = row.tool;
  return j;
}

// Shorter still than audit_row_json: the time and the principal are left out too.
json mission_audit_json(const AuditRow& row) {
  json j = json::object();
  j["decision"] = row.decision;
  j["hash"] = first_chars(row.hash, 16);
  j["id"] = row.id;
  j["outcome"] = row.outcome;
  j["reason"] = row.reason;
  j["tool"] = row.tool;
  return j;
}

namespace {
// C++ division rounds toward zero, which would put times before 1970 in the wrong second or day.
// For a = -1 and b = 1000 the quotient is 0 with a remainder and differing signs, so the result
// becomes -1.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
}  // namespace

// Computes the date by arithmetic alone, with no time zone or C library call. For ms = -1, secs
// and days are both -1 and sod is 86399, which prints 1969-12-31 23:59:59Z.
std::string format_utc_ms(int64_t ms) {
  const int64_t secs = floor_div(ms, 1000);
  const int64_t days = floor_div(secs, 86400);
  const int64_t sod = secs - days * 86400;
  // Moves day zero from 1970-01-01 to 0000-03-01. With years starting in March, the leap day is
  // the last day of a year and does not shift the months before it. For days = 0, z is 719468.
  const int64_t z = days + 719468;
  // The Gregorian calendar repeats every 400 years, or 146097 days. 719468 falls in era 4 with doe
  // = 135080.
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365: (135080 - 92 + 3 - 0) / 365 gives year 369 of
  // the era, and the next line gives doy = 306.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March = 0, and (153 * mp + 2) / 5 is the number of days before month mp.
  // For doy = 306, mp is 10 and day is 306 - 306 + 1 = 1.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  // Day 306 is 1 January, so from there on the month wraps to 1 or 2 and the calendar year is one
  // higher than the March-based one: 369 + 1600 + 1 = 1970.
  const int64_t month = doy < 306 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}Z", year, month, day, sod / 3600, (sod / 60) % 60,
                     sod % 60);
}

// Covers both quote characters, so the result fits quoted attributes as well as element text.
// Other bytes pass unchanged, which keeps UTF-8 intact. Escaping twice would show the entities
// themselves, so apply it once per value.
std::string html_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// Pairs of selector and declarations; html_report_head adds the braces. The class names must match
// those written by html_report_row and outcome_class.
constexpr std::pair<const char*, const char*> kStyle[] = {
    {":root",
     "--ink:#15181d;--soft:#5b6370;--line:#e4e7ec;--bg:#fbfbfa;--green:#15803d;--amber:#b45309;--red:#b91c1c;"
     "--indigo:#4f46e5"},
    {"*", "box-sizing:border-box"},
    {"body",
     "margin:0;background:var(--bg);color:var(--ink);font:15px/1.5 -apple-system,BlinkMacSystemFont,\"Segoe UI\","
     "Roboto,Helvetica,Arial,sans-serif"},
    {"main", "max-width:940px;margin:0 auto;padding:32px 24px 64px"},
    {"h1", "font-size:1.5rem;margin:0 0 .2em"},
    {".src", "color:var(--soft);margin:0 0 18px;font-size:.9rem"},
    {"code",
     "background:#f1f3f5;padding:1px 5px;border-radius:4px;font-family:ui-monospace,Menlo,Consolas,monospace;"
     "font-size:.92em"},
    {".banner", "padding:12px 16px;border-radius:10px;font-weight:700;margin:0 0 20px"},
    {".banner.ok", "background:#dcfce7;color:var(--green)"},
    {".banner.bad", "background:#fee2e2;color:var(--red)"},
    {"table", "width:100%;border-collapse:collapse;font-size:.9rem"},
    {"th,td", "text-align:left;padding:8px 10px;border-bottom:1px solid var(--line);vertical-align:top"},
    {"th", "color:var(--soft);font-size:.78rem;text-transform:uppercase;letter-spacing:.04em"},
    {"td.n,td.rsn,td.who", "color:var(--soft)"},
    {"td.t,td.hash", "color:var(--soft);font-family:ui-monospace,Menlo,Consolas,monospace;font-size:.82rem"},
    {"td.hash,td.rsn,td.tool", "overflow-wrap:anywhere;word-break:break-all"},
    {"tr.fail td", "background:#fee2e2"},
    {".tag.fail", "background:var(--red);color:#fff"},
    {"td.tool", "font-weight:600"},
    {".tag", "display:inline-block;padding:2px 8px;border-radius:999px;font-size:.78rem;font-weight:700"},
    {".tag.allow", "background:#eef2ff;color:var(--indigo)"},
    {".tag.deny", "background:#fee2e2;color:var(--red)"},
    {".tag.ex", "background:#dcfce7;color:var(--green)"},
    {".tag.co", "background:#fef3c7;color:var(--amber)"},
    {".tag.de", "background:#fee2e2;color:var(--red)"},
    {".foot", "margin-top:22px;color:var(--soft);font-size:.85rem;line-height:1.6"},
};

// An unknown outcome gets no colour class, but its text is still shown in a plain tag.
const char* outcome_class(std::string_view outcome) {
  if (outcome == "denied") return "de";
  if (outcome == "executed") return "ex";
  if (outcome == "contained") return "co";
  return "";
}

}  // namespace

std::string_view chain_name(bool keyed) { return keyed ? "HMAC-SHA-256 (keyed)" : "SHA-256 (unkeyed)"; }

// Only these two kinds point at a row to mark; 0 stands for no row, which is how html_report_row
// reads it.
int64_t failed_row_id(const AuditError& e) {
  return e.kind == AuditErrorKind::ChainBroken || e.kind == AuditErrorKind::RecordTampered ? e.id : 0;
}

std::string html_report_head(std::string_view source, uint64_t row_count, const ReportVerdict& verdict,
                             const ReportChain& chain) {
  std::string out =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n"
      "<title>Vorn — audit report</title><style>\n";
  // Doubled braces in the format string print as single ones, so a pair becomes
  // selector{declarations}.
  for (const auto& [sel, decl] : kStyle) out += fmt::format("{}{{{}}}\n", sel, decl);
  out += "</style></head><body><main>\n<h1>Vorn — audit report</h1>";
  // The verdict holds either the number of verified records or the text of the failure. The number
  // needs no escaping, the text does.
  const bool ok = std::holds_alternative<uint64_t>(verdict);
  const std::string banner =
      ok ? fmt::format("✓ Chain intact — {} record(s) verified; nothing was altered.", std::get<uint64_t>(verdict))
         : fmt::format("✕ Tampering detected — {}", html_escape(std::get<std::string>(verdict)));
  out += fmt::format(
      "<p class=\"src\">source: <code>{}</code> · {} record(s) · chain: {}</p><div class=\"banner {}\">{}</div>",
      html_escape(source), row_count, chain_name(chain.keyed), ok ? "ok" : "bad", banner);
  out +=
      "<table><thead><tr><th>#</th><th>time (UTC)</th><th>principal</th><th>tool</th><th>decision</th>"
      "<th>outcome</th><th>reason</th><th>hash</th></tr></thead><tbody>";
  return out;
}

std::string html_report_row(const AuditRow& row, const ReportChain& chain) {
  // The zero check keeps a row from being marked when no failed row is known.
  const bool failed = chain.failed_id != 0 && row.id == chain.failed_id;
  return fmt::format(
      "<tr{}><td class=\"n\">{}</td><td class=\"t\">{}</td><td class=\"who\">{}</td><td class=\"tool\">{}</td>"
      "<td><span class=\"tag {}\">{}</span></td><td><span class=\"tag {}\">{}</span></td>"
      "<td class=\"rsn\">{}{}</td><td class=\"hash\">{}</td></tr>",
      failed ? " class=\"fail\"" : "", row.id, format_utc_ms(row.at_ms), row.principal.empty() ? std::string("anonymous") : html_escape(row.principal),
      html_escape(row.tool), row.decision == "deny" ? "deny" : "allow", html_escape(row.decision),
      outcome_class(row.outcome), html_escape(row.outcome),
      row.reason.empty() ? std::string("—") : html_escape(row.reason),
      failed ? " <span class=\"tag fail\">verification failed here</span>" : "", html_escape(row.hash));
}

std::string html_report_foot(const ReportChain& chain) {
  return fmt::format(
      "</tbody></table>\n"
      "<p class=\"foot\">Each record's hash is {} over its contents and the previous record's hash, "
      "forming a chain: altering or removing any record breaks every later hash, which "
      "<code>vorn verify</code> detects. This file is a static, self-contained snapshot; re-run "
      "<code>vorn verify</code> against the database to check the live chain.</p>\n"
      "</main></body></html>",
      chain.keyed ? "HMAC-SHA-256 under the audit key" : "SHA-256 (no key: anyone able to write the database can "
                                                         "recompute it)");
}

std::string render_html_report(std::string_view source, std::span<const AuditRow> rows,
                               const ReportVerdict& verdict, const ReportChain& chain) {
  std::string out = html_report_head(source, rows.size(), verdict, chain);
  for (const auto& row : rows) out += html_report_row(row, chain);
  out += html_report_foot(chain);
  return out;
}

}  // namespace vorn::audit
