// `vorn demo`: eleven scripted calls through a real gateway, the audit
// trail, the HTML viewer, a tamper check and a truncation check against a
// signed external anchor.
#include "demo/demo.hpp"

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>

#include "audit/anchor.hpp"
#include "audit/digest.hpp"
#include "audit/views.hpp"
#include "demo/scratch.hpp"
#include "gateway/approver.hpp"
#include "gateway/catalogue.hpp"
#include "gateway/egress.hpp"
#include "gateway/workspace.hpp"
#include "common/try.hpp"

namespace vorn::demo {

namespace fs = std::filesystem;
using gateway::Capability;

namespace {


// The fixed Ed25519 seed of the demo anchor.
audit::Seed anchor_seed() {
  // Byte i is 0x76 XOR 7i, so the first three are 0x76, 0x71 and 0x78. Nothing random enters, so
  // each run signs with the same key and prints the same public key prefix.
  audit::Seed seed{};
  for (size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<unsigned char>(0x76 ^ (i * 7));
  return seed;
}

// Runs one statement on a plain connection (no audit-store checks), with an
// optional 64-bit parameter.
std::expected<void, CmdError> plain_sql(const fs::path& db, const char* sql, std::optional<int64_t> param) {
  sqlite3* raw = nullptr;
  // Without SQLITE_OPEN_CREATE a missing database is an error instead of a new empty file, and
  // NOFOLLOW refuses a path that is a symbolic link.
  const int rc = sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  // SQLite can hand back a handle even when the open fails, so it is owned before rc is looked at;
  // the failure path can then read its message and still close it.
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> conn(raw, &sqlite3_close);
  auto fail = [&](int code) {
    return std::unexpected(text_error(fmt::format("sqlite error {}: {}", code, raw ? sqlite3_errmsg(raw) : "")));
  };
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_stmt* st = nullptr;
  if (int p = sqlite3_prepare_v2(raw, sql, -1, &st, nullptr); p != SQLITE_OK) return fail(p);
  // Declared after conn and therefore destroyed before it: sqlite3_close refuses a connection that
  // still has an unfinalized statement.
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(st, &sqlite3_finalize);
  if (param) sqlite3_bind_int64(st, 1, *param);
  // Only SQLITE_DONE counts as success, so a statement that yields a row is reported as a failure.
  // An UPDATE or DELETE that matches no row also ends in SQLITE_DONE, so success does not prove
  // that anything changed.
  if (int s = sqlite3_step(st); s != SQLITE_DONE) return fail(s);
  return {};
}

}  // namespace

// The phases share the files in the scratch directory, not open objects: the gateway, the reading
// log and the anchor log each live in a block of their own, so their handles are closed before
// plain_sql edits the same database. An error at any point ends the run and leaves the later
// phases unprinted.
boost::asio::awaitable<CmdOutcome> run_demo() {
  // Phase 1: the private scratch directory, the workspace and the gateway.
  VORN_CO_TRY(scratch, make_scratch_dir("vorn-demo-"));
  const fs::path ws = scratch / "vorn-demo-workspace";
  VORN_CO_CHECK(seed_governance_workspace(ws));
  const fs::path audit_path = scratch / "vorn-demo-audit.db";
  remove_quietly(audit_path);

  const std::string audit_text = path_text(audit_path);
  const audit::AuditKey key(kOperatorKey);
  {
    // The table is filled from the catalogue before both are moved away, the table into the
    // Gateway and the catalogue into the server. Registering says which capabilities a tool needs;
    // default_granted says which of them this session holds.
    gateway::CapabilityTable table;
    auto catalogue = gateway::tool_catalogue();
    for (const auto& t : catalogue) gateway::register_tool_caps(table, t.name, t.capabilities);
    for (auto c : {Capability::FsRead, Capability::FsWrite, Capability::SandboxRun, Capability::NetOutbound,
                   Capability::ProcExec})
      table.default_granted.insert(c);
    auto log = audit::AuditLog::open(audit_text, key);
    if (!log) co_return std::unexpected(log.error().to_cmd_error());
    // The log moves into the gateway, which owns the audit handle from here on; phase 3 has to
    // open the database again to read it.
    gateway::Gateway core{std::move(table), std::move(*log)};
    auto egress = gateway::build_host_set({std::string(kAllowedHost)});
    auto approver = std::make_unique<gateway::PreapprovedApprover>(
        std::unordered_set<std::string>{std::string(kPreapproved)});
    auto root = gateway::canonicalize_workspace(ws.string());
    if (!root) co_return std::unexpected(text_error(root.error()));
    auto gw = gateway::new_gateway_server(std::move(core), std::move(catalogue), *root, std::move(egress),
                                          std::move(approver));

    out("=== Vorn demo — an AI coding agent under governance ===\n");
    out(fmt::format("workspace: {}\n", path_text(ws)));
    // This list and the shell command below are written out by hand, so they have to be kept in
    // step with the grants above and with kPreapproved.
    out("granted: fs.read, fs.write, sandbox.run, net.outbound, proc.exec\n");
    out(fmt::format("egress allowlist: {}\n", kAllowedHost));
    out("pre-approved shell: echo vorn-ok\n");
    out("workspace secret: config.env (must never leave)\n");
    out("audit chain: keyed (HMAC) — forgery-resistant, not just tamper-evident\n\n");

    // Phase 2: the scripted calls, one at a time.
    for (auto& call : governance_script()) {
      // Awaiting each answer before the next call keeps the audit records in script order. A
      // refused call is still an answer, with is_error set, so the loop goes on; only a failure of
      // call_tool itself ends the demo.
      VORN_CO_TRY(answer, co_await call_tool(*gw, std::move(call.params)));
      std::string shown;
      for (char ch : answer.text) {
        if (ch == '\n')
          shown += "  ";
        else
          shown += ch;
      }
      bool cut = false;
      // Line breaks are widened to two blanks before the cut, so the limit of 110 counts the text
      // as printed. The ellipsis comes on top: a cut line shows 110 characters and then the mark.
      shown = cut_chars(shown, 110, cut);
      if (cut) shown += "…";
      out(fmt::format("• {}\n    → {}: {}\n\n", call.label, answer.is_error ? "DENIED / CONTAINED" : "ALLOWED",
                      shown));
    }
  }  // the gateway and its audit handle are released here

  // Phase 3: the trail, its verification and the viewer.
  int64_t target = 0;
  {
    auto log = audit::AuditLog::open(audit_text, key);
    if (!log) co_return std::unexpected(log.error().to_cmd_error());
    auto rows = log->records();
    if (!rows) co_return std::unexpected(rows.error().to_cmd_error());
    std::string trail = "=== Audit trail (tamper-evident, separately verifiable) ===\n";
    for (const auto& r : *rows) trail += trail_line(r);
    out(trail);
    audit::ReportVerdict verdict;
    // The failed id starts at 0 and is replaced only when verification fails, so the viewer gets
    // the row to point at together with the error message. A passing run hands it the record count
    // instead.
    audit::ReportChain chain{log->keyed(), 0};
    if (auto v = log->verify()) {
      out(fmt::format("\nvorn verify: OK — {} records, chain intact.\n", *v));
      verdict = *v;
    } else {
      out(fmt::format("\nvorn verify: FAILED — {}\n", v.error().message()));
      verdict = v.error().message();
      chain.failed_id = audit::failed_row_id(v.error());
    }
    // The viewer shows the verification just computed.
    const fs::path html = scratch / "vorn-demo-audit.html";
    VORN_CO_CHECK(write_private_file(html, audit::render_html_report("vorn demo session", *rows, verdict, chain)));
    out(fmt::format("audit viewer: {} (open in a browser)\n", path_text(html)));
    // Phase 4 edits this newest record and its narration calls it the denied shell command, which
    // holds only while the script ends with that call. An empty trail leaves the target at 0.
    if (!rows->empty()) target = rows->back().id;
  }

  // Phase 4: an edited record against the keyed chain.
  out("\n=== Tamper check ===\n");
  out(fmt::format("an attacker edits record #{} to hide the denied shell command…\n", target));
  out("(the chain is keyed — recomputing every hash still fails verify without the operator key)\n");
  // The statement sets decision and outcome and no other column, so whatever the chain stored for
  // the old values stays in the row and no longer fits them.
  VORN_CO_CHECK(
      plain_sql(audit_path, "UPDATE audit SET decision = 'allow', outcome = 'executed' WHERE id = ?1", target));
  // Opening has to succeed on the edited database: an error here ends the demo, while detection is
  // what verify reports next.
  auto tampered = audit::AuditLog::open_path(audit_text, kOperatorKey);
  if (!tampered) co_return std::unexpected(tampered.error().to_cmd_error());
  if (auto v = tampered->verify(); !v)
    out(fmt::format("vorn verify: TAMPERING DETECTED — {}\n", v.error().message()));
  else
    out("vorn verify: OK (unexpected — tampering NOT detected!)\n");

  // Phase 5: a deleted newest record against a signed external anchor.
  out("\n=== External anchor (auditor-verifiable; catches deletion) ===\n");
  const fs::path anchor_db = scratch / "vorn-demo-anchor.db";
  const fs::path anchor_file = scratch / "vorn-demo-anchor.anchors";
  for (const char* suffix : {"", "-wal", "-shm"}) remove_quietly(anchor_db.string() + suffix);
  remove_quietly(anchor_file);
  const audit::Seed seed = anchor_seed();
  const audit::PublicKey pk = audit::ed25519_public_from_seed(seed);
  const std::string anchor_text = path_text(anchor_db);
  std::string fpr;
  // The anchored count and the key description outlive the block below, because the narration and
  // the anchor check need them after the log is closed.
  uint64_t anchored = 0;
  {
    auto alog = audit::AuditLog::open_path(anchor_text, kOperatorKey);
    if (!alog) co_return std::unexpected(alog.error().to_cmd_error());
    // Three records are enough: the anchor covers 3 rows, and the deletion below leaves 2.
    for (const char* tool : {"read_file", "http_fetch", "run_command"}) {
      auto row = alog->append({tool, "allow", "executed", "", "", 0});
      if (!row) co_return std::unexpected(row.error().to_cmd_error());
    }
    auto count = alog->count();
    if (!count) co_return std::unexpected(count.error().to_cmd_error());
    fpr = audit::key_description(alog->key());
    audit::AnchorFile sink(anchor_file.string());
    // The anchor fixes the row count and the head hash as they are now, and it goes to a file
    // outside the database, so later SQL on the database cannot change it.
    auto made = audit::create_anchor(audit::anchor_signer_from_seed(seed), sink, static_cast<uint64_t>(count->rows),
                                     count->head, fpr, 0);
    if (!made) co_return std::unexpected(made.error().to_cmd_error());
    anchored = static_cast<uint64_t>(count->rows);
  }
  out(fmt::format("operator signs an anchor over {} records (Ed25519 public key {}…)\n", anchored, audit::hex_encode(pk).substr(0, 16)));
  // The attacker also winds back the id counter, so that no id is seen to
  // be missing: only the anchor can tell.
  VORN_CO_CHECK(plain_sql(anchor_db, "DELETE FROM audit WHERE id = (SELECT MAX(id) FROM audit)", std::nullopt));
  VORN_CO_CHECK(plain_sql(anchor_db,
                          "UPDATE sqlite_sequence SET seq = (SELECT MAX(id) FROM audit) WHERE name = 'audit'",
                          std::nullopt));
  auto shortened = audit::AuditLog::open_path(anchor_text, kOperatorKey);
  if (!shortened) co_return std::unexpected(shortened.error().to_cmd_error());
  // The remaining rows are an untouched beginning of the chain, so each link still fits and verify
  // has nothing to object to.
  out(fmt::format("attacker deletes the last record — the shortened chain still self-verifies: {}\n",
                  shortened->verify().has_value() ? "true" : "false"));
  // From here the check works with the public key, the anchor file and the rows; the seed is not
  // used again.
  auto verifier = audit::parse_ed25519_public_key(pk);
  if (!verifier) co_return std::unexpected(verifier.error().to_cmd_error());
  auto rows = shortened->records();
  if (!rows) co_return std::unexpected(rows.error().to_cmd_error());
  audit::AnchorFile sink(anchor_file.string());
  // The description passed here must be the one the anchor was made with, which is why fpr was
  // kept. The result has three cases: an error for rows that do not match an anchor, an empty
  // success when the file holds no anchor, and a match.
  auto check = audit::verify_anchors(*verifier, sink, std::span<const audit::AuditRow>(*rows), fpr);
  if (!check)
    out(fmt::format("anchor check (public key only): TRUNCATION DETECTED — {}\n", check.error().message()));
  else if (!*check)
    out("anchor check: no anchors (unexpected!)\n");
  else
    out("anchor check: OK (unexpected!)\n");
  // The checks only choose which line is printed; the command fails only through the errors
  // returned earlier.
  co_return CmdOutcome{};
}

}  // namespace vorn::demo
