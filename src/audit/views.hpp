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

std::string render_html_report(std::string_view source, std::span<const AuditRow> rows,
                               const ReportVerdict& verdict);

// The same page in three pieces, for writing a large log row by row:
// head (up to and including the table head), one piece per row, foot.
std::string html_report_head(std::string_view source, uint64_t row_count, const ReportVerdict& verdict);
std::string html_report_row(const AuditRow& row);
std::string html_report_foot();

}  // namespace vorn::audit
