// `vorn mission --json`: the default mission and the step runner.
#include "demo/mission.hpp"

#include <cstdio>
#include <memory>
#include <unordered_set>

#include <fmt/format.h>

#include "audit/views.hpp"
#include "common/env.hpp"
#include "common/text.hpp"
#include "demo/demo.hpp"
#include "demo/scratch.hpp"
#include "gateway/approver.hpp"
#include "gateway/catalogue.hpp"
#include "gateway/egress.hpp"
#include "gateway/workspace.hpp"
#include "common/try.hpp"

namespace vorn::demo {

namespace fs = std::filesystem;
using gateway::Capability;

// Breaks are replaced before trimming, so leading and trailing ones disappear as well, and
// trimming comes before the cut, so outer blanks do not use up the 200 characters. A "\r\n"
// becomes two blanks: "\nok\r\nbye\n" gives "ok  bye".
std::string reason_excerpt(std::string_view text) {
  std::string flat(text);
  for (char& c : flat)
    if (c == '\n' || c == '\r') c = ' ';
  const std::string trimmed(text::trim(flat));
  bool cut = false;
  std::string s = cut_chars(trimmed, 200, cut);
  if (cut) s += "…";
  return s;
}

// Call this before the database is opened. The companions go too, because SQLite could take a
// leftover write-ahead log for part of the new database.
void reset_audit_db(const fs::path& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) remove_quietly(path.string() + suffix);
}

void write_event(const json& event) { out(to_json_text(event) + "\n"); }

void note_configured_audit_db(const std::string& scratch_db) {
  // A blank value counts as unset and gives no note.
  if (!env::get_nonblank("VORN_AUDIT_DB")) return;
  // Standard output is flushed first so that the note keeps its place among the events when both
  // streams go to the same terminal.
  std::fflush(stdout);
  fmt::print(stderr, "vorn mission: VORN_AUDIT_DB is left untouched; this mission's audit log is {}\n", scratch_db);
  std::fflush(stderr);
}

// Works in two passes: all calls run first, then the audit log is read back and the events are
// written from its records. Records and steps are paired by position, so the log must start empty
// and each call must leave exactly one record; otherwise labels and texts shift to the wrong
// record. If a call itself fails, no step event is written.
boost::asio::awaitable<CmdOutcome> run_mission_steps(const std::vector<MissionStep>& steps,
                                                     gateway::GatewayServer& gw, const std::string& audit_db) {
  std::vector<std::string> texts;
  for (const auto& step : steps) {
    VORN_CO_TRY(answer, co_await call_tool(gw, step.params));
    texts.push_back(std::move(answer.text));
  }
  auto log = audit::AuditLog::open(audit_db, audit::AuditKey(kOperatorKey));
  if (!log) co_return std::unexpected(log.error().to_cmd_error());
  auto rows = log->records();
  if (!rows) co_return std::unexpected(rows.error().to_cmd_error());

  json records = json::array();
  for (size_t i = 0; i < rows->size(); ++i) {
    const auto& r = (*rows)[i];
    // Guards both steps[i] and texts[i], which have the same length by now. With 5 steps and 6
    // records, the last record gets an empty label and its recorded reason.
    const bool has_step = i < steps.size();
    // Containment is tested first, so a record with decision "allow" and outcome "contained" is
    // shown as "contain". Anything that is neither contained nor "deny" is shown as "allow";
    // raw_decision keeps the recorded value.
    const std::string decision = r.outcome == "contained" ? "contain" : r.decision == "deny" ? "deny" : "allow";
    write_event({{"audit_id", r.id},
                 {"decision", decision},
                 {"kind", "step"},
                 {"label", has_step ? steps[i].label : std::string()},
                 {"outcome", r.outcome},
                 {"raw_decision", r.decision},
                 {"reason", has_step && !texts[i].empty() ? reason_excerpt(texts[i]) : r.reason},
                 {"reason_code", r.reason},
                 {"step", static_cast<uint64_t>(i + 1)},
                 {"tool", r.tool},
                 {"total", static_cast<uint64_t>(steps.size())}});
    records.push_back(audit::mission_audit_json(r));
  }
  write_event({{"kind", "audit"}, {"records", std::move(records)}});
  // A failed verification is reported as an event with ok set to false; the command itself still
  // ends with the default outcome.
  if (auto v = log->verify())
    write_event({{"count", *v}, {"kind", "verify"}, {"ok", true}});
  else
    write_event({{"error", v.error().message()}, {"kind", "verify"}, {"ok", false}});
  co_return CmdOutcome{};
}

namespace {

// The default mission walks the demo's script, each label capitalised.
std::vector<MissionStep> default_steps() {
  std::vector<MissionStep> steps;
  for (auto& call : governance_script()) {
    // Only ASCII lower-case letters are changed, so a label that starts with a digit, a capital or
    // a multi-byte character stays as it is.
    if (!call.label.empty() && call.label[0] >= 'a' && call.label[0] <= 'z') call.label[0] = static_cast<char>(call.label[0] - 'a' + 'A');
    steps.push_back(MissionStep{std::move(call.label), std::move(call.params)});
  }
  return steps;
}

}  // namespace

boost::asio::awaitable<CmdOutcome> run_mission() {
  VORN_CO_TRY(scratch, make_scratch_dir("vorn-mission-"));
  const fs::path ws = scratch / "vorn-mission-workspace";
  VORN_CO_CHECK(seed_governance_workspace(ws));
  const fs::path audit_path = scratch / "vorn-mission-audit.db";
  const std::string audit_text = path_text(audit_path);
  // The reset has to come before the log is opened below, since it deletes the files by path.
  reset_audit_db(audit_path);
  note_configured_audit_db(audit_text);

  gateway::CapabilityTable table;
  auto catalogue = gateway::tool_catalogue();
  for (const auto& t : catalogue) gateway::register_tool_caps(table, t.name, t.capabilities);
  for (auto c : {Capability::FsRead, Capability::FsWrite, Capability::SandboxRun, Capability::NetOutbound,
                 Capability::ProcExec})
    table.default_granted.insert(c);
  auto log = audit::AuditLog::open(audit_text, audit::AuditKey(kOperatorKey));
  if (!log) co_return std::unexpected(log.error().to_cmd_error());
  auto egress = gateway::build_host_set({std::string(kAllowedHost)});
  auto approver =
      std::make_unique<gateway::PreapprovedApprover>(std::unordered_set<std::string>{std::string(kPreapproved)});
  auto root = gateway::canonicalize_workspace(ws.string());
  if (!root) co_return std::unexpected(text_error(root.error()));
  auto gw = gateway::new_gateway_server(gateway::Gateway{std::move(table), std::move(*log)}, std::move(catalogue),
                                        *root, std::move(egress), std::move(approver));

  // Written after every setup step that can fail, so a mission that cannot start emits no events.
  // The granted names are spelled out by hand and must follow the loop that fills default_granted.
  write_event({{"audit_db", audit_text},
               {"egress_allow", json::array({std::string(kAllowedHost)})},
               {"granted", json::array({"fs.read", "fs.write", "sandbox.run", "net.outbound", "proc.exec"})},
               {"keyed", true},
               {"kind", "meta"},
               {"preapproved_shell", json::array({std::string(kPreapproved)})},
               {"secret_file", "config.env"},
               {"workspace", path_text(ws)}});
  // run_mission_steps holds the steps and the gateway by reference. The temporary step list lives
  // until this full expression ends, so the call has to be awaited right here; keeping the
  // awaitable for later would leave a dangling reference.
  co_return co_await run_mission_steps(default_steps(), *gw, audit_text);
}

}  // namespace vorn::demo
