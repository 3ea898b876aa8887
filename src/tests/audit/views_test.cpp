/*
 * Pins down the exact text that the audit views produce: UTC times, escaped HTML, three JSON
 * shapes of a row and the full HTML report. Rows are built in memory by one helper with a fixed
 * time, so no database is involved and the expected strings stay constant. The report tests search
 * the page for fragments, and also check that certain fragments are absent. The verdict and the
 * chain description are passed to the renderer separately, so the tests choose each combination by
 * hand.
 */
#include "audit/views.hpp"

#include <gtest/gtest.h>

namespace vorn::audit {
namespace {

// The default hash has the 64 characters of a hex SHA-256, long enough to show whether a view
// prints it whole or shortened. The values need not form a valid chain, as the tests here do not
// verify one.
AuditRow row(int64_t id, std::string tool, std::string decision, std::string outcome, std::string reason,
             std::string principal, std::string hash = std::string(64, 'a')) {
  AuditRow r;
  r.id = id;
  r.prev_hash = "p";
  r.tool = std::move(tool);
  r.decision = std::move(decision);
  r.outcome = std::move(outcome);
  r.reason = std::move(reason);
  r.principal = std::move(principal);
  r.at_ms = 951782400000;  // 2000-02-29 00:00:00Z
  r.hash = std::move(hash);
  return r;
}

// Times before 1970 need division that rounds down: -1 ms belongs to the last second of 1969,
// while rounding toward zero would give 1970-01-01 00:00:00. Milliseconds are dropped, so
// 951782400999 prints the same second as 951782400000.
TEST(FormatUtc, DaysToCivil) {
  struct Case {
    int64_t ms;
    const char* text;
  };
  // The table crosses a leap day and both ends of the four-digit years. Year 0 exists and comes
  // before year 1; the year before it prints as -001, the sign taking one of the four places.
  const Case cases[] = {
      {0, "1970-01-01 00:00:00Z"},
      {-1, "1969-12-31 23:59:59Z"},
      {951782400000, "2000-02-29 00:00:00Z"},
      {951782400999, "2000-02-29 00:00:00Z"},
      {1700000000123, "2023-11-14 22:13:20Z"},
      {-62135596800000, "0001-01-01 00:00:00Z"},
      {-62135596800001, "0000-12-31 23:59:59Z"},
      {-62198755200000, "-001-01-01 00:00:00Z"},
      {253402300799999, "9999-12-31 23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_utc_ms(c.ms), c.text) << c.ms;
  // The extremes do not overflow.
  EXPECT_FALSE(format_utc_ms(INT64_MIN).empty());
  // Only a non-empty result is asked for here, since the exact text at the limits is not fixed by
  // this test.
  EXPECT_FALSE(format_utc_ms(INT64_MAX).empty());
}

TEST(HtmlEscape, FiveCharactersAndNoDoubleSkip) {
  // The input contains all five escaped characters, including an ampersand between two quotes, so
  // neighbouring replacements must not swallow each other.
  EXPECT_EQ(html_escape("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  // Text that already looks like an entity is escaped again, so the reader sees what was stored.
  // The ampersands that escaping itself inserts must not be escaped a second time.
  EXPECT_EQ(html_escape("&lt;"), "&amp;lt;");
  EXPECT_EQ(html_escape("plain é"), "plain é");
}

TEST(JsonViews, KeysAndShortHashes) {
  // The empty reason shows that the JSON views keep an empty field as "", unlike the HTML report,
  // which puts a dash there.
  const AuditRow r = row(7, "read_file", "allow", "executed", "", "alice");
  // Comparing the serialized text also fixes the alphabetical key order. This view has the whole
  // hash, the previous hash and the formatted time.
  EXPECT_EQ(to_json_text(record_to_json(r)),
            "{\"at_ms\":951782400000,\"decision\":\"allow\",\"hash\":\"" + std::string(64, 'a') +
                "\",\"id\":7,\"outcome\":\"executed\",\"prev_hash\":\"p\",\"principal\":\"alice\",\"reason\":\"\","
                "\"tool\":\"read_file\",\"ts\":\"2000-02-29 00:00:00Z\"}");
  EXPECT_EQ(record_to_json(r).size(), 10u);
  // This shape leaves out prev_hash and ts and cuts the hash to 16 characters.
  EXPECT_EQ(to_json_text(audit_row_json(r)),
            "{\"at_ms\":951782400000,\"decision\":\"allow\",\"hash\":\"aaaaaaaaaaaaaaaa\",\"id\":7,"
            "\"outcome\":\"executed\",\"principal\":\"alice\",\"reason\":\"\",\"tool\":\"read_file\"}");
  // The smallest shape also drops at_ms and principal.
  EXPECT_EQ(to_json_text(mission_audit_json(r)),
            "{\"decision\":\"allow\",\"hash\":\"aaaaaaaaaaaaaaaa\",\"id\":7,\"outcome\":\"executed\",\"reason\":\"\","
            "\"tool\":\"read_file\"}");
  // Short and non-ASCII hashes: characters, not bytes.
  EXPECT_EQ(audit_row_json(row(1, "t", "d", "o", "", "", "abc"))["hash"], "abc");
  // Each é takes two bytes in UTF-8, so cutting at 16 bytes would leave only eight of them.
  EXPECT_EQ(audit_row_json(row(1, "t", "d", "o", "", "", "ééééééééééééééééé"))["hash"], "éééééééééééééééé");
  // Non-ASCII and '/' are written as they are.
  EXPECT_EQ(to_json_text(json("a/é")), "\"a/é\"");
}

TEST(HtmlReport, EmptyLogPage) {
  // The verdict holds either a count of verified records or an error text, and this choice selects
  // the banner. The explicit uint64_t makes 0 a count. The markup in the path shows that the
  // source name is escaped too.
  const std::string page = render_html_report("db/a<b>.db", {}, ReportVerdict(uint64_t{0}), ReportChain{});
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"));
  EXPECT_NE(page.find("<title>Vorn — audit report</title><style>\n:root{--ink:#15181d;"), std::string::npos);
  EXPECT_NE(page.find("\n.foot{margin-top:22px;color:var(--soft);font-size:.85rem;line-height:1.6}\n</style></head>"
                      "<body><main>\n<h1>Vorn — audit report</h1><p class=\"src\">source: <code>db/a&lt;b&gt;.db"
                      "</code> · 0 record(s) · chain: SHA-256 (unkeyed)</p><div class=\"banner ok\">✓ Chain intact — 0 record(s) verified; "
                      "nothing was altered.</div><table><thead><tr><th>#</th>"),
            std::string::npos);
  EXPECT_NE(page.find("<th>hash</th></tr></thead><tbody></tbody></table>\n<p class=\"foot\">"), std::string::npos);
  EXPECT_TRUE(page.ends_with("</p>\n</main></body></html>"));
  // The header row uses th cells, so this pattern could only come from a data row.
  EXPECT_EQ(page.find("<tr><td"), std::string::npos);
}

TEST(HtmlReport, RowsAreEscapedAndClassed) {
  // Row 1 combines markup in the tool with an empty principal and reason, which appear as
  // "anonymous" and a dash. Row 2 puts markup in the principal, row 3 has an unknown decision and
  // outcome, and row 4 covers the contained outcome.
  const std::vector<AuditRow> rows = {
      row(1, "<script>x</script>", "allow", "executed", "", ""),
      row(2, "write_file", "deny", "denied", "missing_capability:fs.write", "<b>eve</b>"),
      row(3, "t", "maybe", "weird", "r", "bob"),
      row(4, "t", "allow", "contained", "r", "bob"),
  };
  // The error text is escaped like any stored field, because it reaches the page as well.
  const std::string page = render_html_report("a.db", rows, ReportVerdict(std::string("audit record 2 <b>")), ReportChain{});
  EXPECT_NE(page.find("<div class=\"banner bad\">✕ Tampering detected — audit record 2 &lt;b&gt;</div>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><td class=\"n\">1</td><td class=\"t\">2000-02-29 00:00:00Z</td><td class=\"who\">"
                      "anonymous</td><td class=\"tool\">&lt;script&gt;x&lt;/script&gt;</td><td><span class=\"tag "
                      "allow\">allow</span></td><td><span class=\"tag ex\">executed</span></td><td class=\"rsn\">—"
                      "</td><td class=\"hash\">" + std::string(64, 'a') + "</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<td class=\"who\">&lt;b&gt;eve&lt;/b&gt;</td><td class=\"tool\">write_file</td><td><span "
                      "class=\"tag deny\">deny</span></td><td><span class=\"tag de\">denied</span></td>"),
            std::string::npos);
  // An unknown decision is styled as allow and an unknown outcome gets an empty class; in both
  // cases the stored word itself is still shown.
  EXPECT_NE(page.find("<span class=\"tag allow\">maybe</span></td><td><span class=\"tag \">weird</span>"),
            std::string::npos);
  EXPECT_NE(page.find("<span class=\"tag co\">contained</span>"), std::string::npos);
  // These two search the whole page, so a raw tag in any place fails the test, not just in the
  // cells checked above.
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
}

TEST(HtmlReport, NamesTheChainAndMarksTheFailingRow) {
  const std::vector<AuditRow> rows = {row(1, "a", "allow", "executed", "", ""), row(2, "b", "allow", "executed", "r", ""),
                                      row(3, "c", "allow", "executed", "", "")};
  // ReportChain carries the keyed flag and the id of the failing row. The mark on the row comes
  // from that id, 2, not from the number in the error text.
  const std::string keyed = render_html_report("a.db", rows, ReportVerdict(std::string("audit record 2 tampered")),
                                               ReportChain{true, 2});
  EXPECT_NE(keyed.find("· 3 record(s) · chain: HMAC-SHA-256 (keyed)</p>"), std::string::npos);
  EXPECT_NE(keyed.find("hash is HMAC-SHA-256 under the audit key over"), std::string::npos);
  EXPECT_NE(keyed.find("<tr class=\"fail\"><td class=\"n\">2</td>"), std::string::npos);
  // The marker follows the stored reason instead of replacing it.
  EXPECT_NE(keyed.find("<td class=\"rsn\">r <span class=\"tag fail\">verification failed here</span></td>"),
            std::string::npos);
  // The neighbours of the failing row must stay unmarked.
  EXPECT_EQ(keyed.find("<tr class=\"fail\"><td class=\"n\">1</td>"), std::string::npos);
  EXPECT_EQ(keyed.find("<tr class=\"fail\"><td class=\"n\">3</td>"), std::string::npos);
  // Hashes are shown whole and wrap inside their cell.
  EXPECT_NE(keyed.find("td.hash,td.rsn,td.tool{overflow-wrap:anywhere;word-break:break-all}"), std::string::npos);

  // The same rows with a count and a default chain must carry no mark, and the footer must not
  // mention HMAC either.
  const std::string plain = render_html_report("a.db", rows, ReportVerdict(uint64_t{3}), ReportChain{});
  EXPECT_NE(plain.find("chain: SHA-256 (unkeyed)"), std::string::npos);
  EXPECT_EQ(plain.find("class=\"fail\""), std::string::npos);
  EXPECT_EQ(plain.find("HMAC"), std::string::npos);
}

// Only errors tied to a particular row give its id. WrongKey yields 0 even though the error
// carries 9, because a wrong key says nothing about one row.
TEST(HtmlReport, FailedRowIdComesFromChainErrors) {
  EXPECT_EQ(failed_row_id(AuditError{AuditErrorKind::RecordTampered, "", 4, 0}), 4);
  EXPECT_EQ(failed_row_id(AuditError{AuditErrorKind::ChainBroken, "", 7, 0}), 7);
  EXPECT_EQ(failed_row_id(AuditError{AuditErrorKind::WrongKey, "", 9, 0}), 0);
}

}  // namespace
}  // namespace vorn::audit
