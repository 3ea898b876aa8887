// Read-only presentations of audit rows: the JSON-lines export, the compact
// row summaries of `vorn audit --json` and of the mission event stream, and
// the self-contained HTML report with its verification banner.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "audit/audit_log.hpp"
#include "common/json_text.hpp"

namespace vorn::audit {

// The export line's object (ten keys, "ts" derived from "at_ms").
json record_to_json(const AuditRow& row);
// at_ms, decision, hash (first 16 characters), id, outcome, principal, reason, tool.
json audit_row_json(const AuditRow& row);
// decision, hash (first 16 characters), id, outcome, reason, tool.
json mission_audit_json(const AuditRow& row);

// "YYYY-MM-DD HH:MM:SSZ" in UTC; the milliseconds are dropped.
std::string format_utc_ms(int64_t ms);

std::string html_escape(std::string_view s);

// The first `n` characters (code points) of a text, all of it when shorter.
std::string first_chars(std::string_view s, size_t n);

// The verification outcome shown by the report: the verified row count, or
// the verification error's text.
using ReportVerdict = std::variant<uint64_t, std::string>;

// Which chain the report describes, and the row where verification failed
// (0: none).
struct ReportChain {
  bool keyed = false;
  int64_t failed_id = 0;
};

// "HMAC-SHA-256 (keyed)" or "SHA-256 (unkeyed)".
std::string_view chain_name(bool keyed);

// The row id a verification error points at (a broken link or a tampered
// record), 0 for any other error.
int64_t failed_row_id(const AuditError& e);

std::string render_html_report(std::string_view source, std::span<const AuditRow> rows,
                               const ReportVerdict& verdict, const ReportChain& chain);

// The same page in three pieces, for writing a large log row by row:
// head (up to and including the table head), one piece per row, foot.
std::string html_report_head(std::string_view source, uint64_t row_count, const ReportVerdict& verdict,
                             const ReportChain& chain);
std::string html_report_row(const AuditRow& row, const ReportChain& chain);
std::string html_report_foot(const ReportChain& chain);

}  // namespace vorn::audit
