#include "hook/hook_cmd.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include <fmt/format.h>

#include "audit/audit_config.hpp"
#include "common/env.hpp"
#include "common/heap.hpp"
#include "common/json_text.hpp"
#include "common/text.hpp"
#include "config/config_file.hpp"
#include "config/hook_config.hpp"
#include "hook/hook_audit.hpp"
#include "hook/hookd_client.hpp"

namespace vorn::hook {

namespace {

// The heap a call uses before it opens the log or asks the daemon.
constexpr size_t kStartHeapBytes = 16 * 1024;

// Read by the fatal-fault handler: whether an internal fault lets the call
// through (ride-along, post-tool) or blocks it.
std::atomic<bool> g_fail_open{false};
std::terminate_handler g_previous_terminate = nullptr;

[[noreturn]] void hook_fatal_exit() {
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "vorn hook: internal fault: %s\n", ex.what());
    } catch (...) {
      std::fputs("vorn hook: internal fault\n", stderr);
    }
  } else {
    std::fputs("vorn hook: internal fault\n", stderr);
  }
  std::fflush(stderr);
  std::_Exit(g_fail_open.load() ? 0 : 2);
}

[[noreturn]] void finish(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

void put(FILE* f, std::string_view s) { std::fwrite(s.data(), 1, s.size(), f); }

[[noreturn]] void emit_hook_verdict(Harness h, GuardMode mode, std::string_view text) {
  const VerdictOutput v = block_output(h, mode, text);
  put(stdout, v.stdout_text);
  put(stderr, v.stderr_text);
  finish(v.status);
}

std::expected<std::string, std::string> read_stdin();

// The event text once standard input has been read (or tried).
std::optional<std::string> g_event_text;
bool g_stdin_consumed = false;

std::expected<std::string, std::string> take_event_text() {
  g_stdin_consumed = true;
  auto input = read_stdin();
  if (input) g_event_text = *input;
  return input;
}

// The tool a call that was never normalised is recorded under: the
// harness's own name field when the event carries one, else "unknown".
std::string unjudged_tool(std::optional<Harness> h) {
  if (!g_stdin_consumed) (void)take_event_text();
  if (!g_event_text) return "unknown";
  const json ev = json::parse(*g_event_text, nullptr, false);
  if (ev.is_discarded()) return "unknown";
  if (h) return raw_tool_name(*h, ev).value_or("unknown");
  for (Harness each : {Harness::ClaudeCode, Harness::Cursor, Harness::Windsurf, Harness::OpenCode, Harness::OpenClaw})
    if (auto t = raw_tool_name(each, ev)) return *t;
  return "unknown";
}

// How the store of a record ends: closed, or left to the exit of a process
// that ends as soon as it has recorded (every path of the command).
enum class StoreEnd { Close, WithProcess };

std::optional<Unrecorded> append_record(std::string_view tool, const GuardDecision& d, StoreEnd end) {
  // The process opens the log this once, appends and ends.
  audit::prefer_one_shot_connections();
  auto store = open_hook_audit_store();
  if (!store) return Unrecorded{store.error(), true};
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  audit::AuditRecord rec{std::string(tool), d.decision, d.outcome, d.reason, "", ms < 0 ? 0 : ms};
  auto appended = store->append(std::move(rec));
  if (end == StoreEnd::WithProcess) store->end_with_process();
  if (!appended) return Unrecorded{appended.error().message(), false};
  return std::nullopt;
}

// A decision that stands although it was not recorded: said on standard
// error, since the log cannot say it; ride-along adds that nothing was kept.
void report_unrecorded(const Unrecorded& missed, bool ride_along) {
  put(stderr, missed.still_applied_line());
  if (ride_along) put(stderr, "vorn hook: nothing was recorded for this call (ride-along: not blocking)\n");
}

// Every call gets its record, also one the gate could not judge: a block
// as fail_closed, a ride-along pass as fail_open.
void record_unjudged(std::optional<Harness> h, bool blocks, std::string_view failure) {
  GuardDecision d = blocks ? GuardDecision::block(fmt::format("fail_closed:{}", failure))
                           : GuardDecision::allow(fmt::format("fail_open:{}", failure));
  if (auto missed = append_record(unjudged_tool(h), d, StoreEnd::WithProcess)) report_unrecorded(*missed, !blocks);
}

[[noreturn]] void hook_fail(Harness h, GuardMode mode, std::string_view failure) {
  record_unjudged(h, mode != GuardMode::RideAlong, failure);
  if (mode == GuardMode::RideAlong) {
    put(stderr, fmt::format("vorn hook: {} (ride-along: not blocking)\n", failure));
    finish(0);
  }
  emit_hook_verdict(h, mode, fmt::format("{} (fail-closed)", failure));
}

[[noreturn]] void finish_hook(Harness h, GuardMode mode, const GuardDecision& d) {
  if (!d.allowed) emit_hook_verdict(h, mode, d.message);
  finish(0);
}

// Records the hook's own decision and gives its verdict. In a guard mode a
// call that cannot be recorded does not go through: the allow becomes a
// block that names the log and the failure (on standard error or in the
// harness's verdict, since the log cannot hold it).
[[noreturn]] void record_and_finish(Harness h, GuardMode mode, std::string_view tool, const GuardDecision& d) {
  auto missed = append_record(tool, d, StoreEnd::WithProcess);
  if (missed && d.allowed && mode != GuardMode::RideAlong)
    emit_hook_verdict(h, mode, unrecordable_text(audit::resolved_audit_db_path(), missed->failure));
  if (missed) report_unrecorded(*missed, mode == GuardMode::RideAlong);
  finish_hook(h, mode, d);
}

// The value after the first occurrence of `name`; none when absent or last.
std::optional<std::string> option_value(const std::vector<std::string>& args, std::string_view name) {
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == name) return i + 1 < args.size() ? std::optional<std::string>(args[i + 1]) : std::nullopt;
  return std::nullopt;
}

bool has_flag(const std::vector<std::string>& args, std::string_view name) {
  for (const auto& a : args)
    if (a == name) return true;
  return false;
}

// Read straight into the text, which grows as it fills: no buffer of its
// own on the stack, whose far end would be one more page touched a call.
std::expected<std::string, std::string> read_stdin() {
  std::string out(1024, '\0');
  size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(2 * out.size());
    const ssize_t n = ::read(STDIN_FILENO, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    if (n == 0) {
      out.resize(used);
      return out;
    }
    used += static_cast<size_t>(n);
  }
}

[[noreturn]] void post_tool_path(Harness h) {
  g_fail_open = true;
  std::string input = read_stdin().value_or(std::string());
  const json ev = json::parse(input, nullptr, false);
  if (ev.is_discarded()) finish(0);
  auto report = report_post_tool(h, ev);
  if (!report) finish(0);
  (void)hookd_post(hookd_socket_path(), report->tool, report->result);
  finish(0);
}

}  // namespace

bool hookd_required() {
  auto v = env::get("VORN_HOOKD");
  if (!v) return false;
  const std::string w = text::ascii_lower(text::trim(*v));
  return w == "1" || w == "true" || w == "required";
}

std::string hook_user_text(GuardMode mode, std::string_view text) {
  return fmt::format("Vorn blocked this call ({}): {}", mode_name(mode), text);
}

VerdictOutput block_output(Harness h, GuardMode mode, std::string_view text) {
  const std::string user = hook_user_text(mode, text);
  VerdictOutput v;
  switch (h) {
    case Harness::Cursor: {
      json j = json::object();
      j["permission"] = "deny";
      j["agent_message"] = user;
      j["user_message"] = user;
      v.stdout_text = to_json_text(j) + "\n";
      v.status = 0;
      break;
    }
    case Harness::Hermes: {
      json j = json::object();
      j["decision"] = "block";
      j["reason"] = user;
      v.stdout_text = to_json_text(j) + "\n";
      v.status = 0;
      break;
    }
    default:
      v.stderr_text = user + "\n";
      v.status = 2;
  }
  return v;
}

std::string Unrecorded::still_applied_line() const {
  return at_open ? fmt::format("vorn hook: could not open the audit log: {} (decision still applied)\n", failure)
                 : fmt::format("vorn hook: audit append failed: {} (decision still applied)\n", failure);
}

std::optional<Unrecorded> hook_audit_append(std::string_view tool, const GuardDecision& d) {
  return append_record(tool, d, StoreEnd::Close);
}

void cmd_hook(const std::vector<std::string>& args) {
  g_previous_terminate = std::set_terminate(hook_fatal_exit);
  // The hook runs on one thread from start to exit.
  audit::prefer_one_thread();
  // What reading the configuration and the event allocate, on every path.
  heap::prefault(kStartHeapBytes);

  std::optional<GuardMode> requested;
  std::optional<std::string> mode_text = option_value(args, "--mode");
  if (!mode_text) mode_text = env::get("VORN_HOOK_MODE");
  if (mode_text) {
    requested = parse_hook_mode(*mode_text);
    if (!requested) {
      const std::string failure =
          fmt::format("unknown mode '{}' (use ride-along|guardrails|containment)", *mode_text);
      if (!has_flag(args, "--post"))
        record_unjudged(parse_harness(option_value(args, "--harness").value_or("claude-code")), true, failure);
      put(stderr, fmt::format("vorn hook: {} — failing closed\n", failure));
      finish(2);
    }
  }

  // The floor that `vorn init` wrote into the hook command: no file the
  // agent can reach lowers the mode below it.
  std::optional<GuardMode> floor;
  if (auto floor_text = option_value(args, "--floor")) {
    floor = parse_hook_mode(*floor_text);
    if (!floor) {
      const std::string failure =
          fmt::format("unknown --floor '{}' (use ride-along|guardrails|containment)", *floor_text);
      if (!has_flag(args, "--post"))
        record_unjudged(parse_harness(option_value(args, "--harness").value_or("claude-code")), true, failure);
      put(stderr, fmt::format("vorn hook: {} — failing closed\n", failure));
      finish(2);
    }
  }

  const std::string harness_text = option_value(args, "--harness").value_or("claude-code");
  const auto harness = parse_harness(harness_text);
  if (!harness) {
    const std::string failure = fmt::format(
        "unsupported --harness '{}' (claude-code | cursor | windsurf | opencode | pi | openclaw | hermes)",
        harness_text);
    if (!has_flag(args, "--post")) record_unjudged(std::nullopt, true, failure);
    put(stderr, fmt::format("vorn hook: {} — failing closed\n", failure));
    finish(2);
  }

  if (has_flag(args, "--post")) post_tool_path(*harness);

  auto cfg = config::load_hook_config(requested, floor);
  if (!cfg)
    hook_fail(*harness, stricter(requested.value_or(GuardMode::RideAlong), floor.value_or(GuardMode::RideAlong)),
              "building the gate: " + cfg.error());
  const GuardMode mode = cfg->mode;
  g_fail_open = mode == GuardMode::RideAlong;
  // A configuration file that is there but cannot be used may have asked
  // for anything: every call is refused until it is mended.
  if (!cfg->broken.empty())
    hook_fail(*harness, mode,
              fmt::format("the gate's configuration file {} cannot be used — {}", cfg->broken.front().path.string(),
                          cfg->broken.front().error));

  auto input = take_event_text();
  if (!input) hook_fail(*harness, mode, "reading the hook event from stdin: " + input.error());
  if (!text::is_valid_utf8(*input))
    hook_fail(*harness, mode, "reading the hook event from stdin: stream did not contain valid UTF-8");
  auto ev = config::parse_json_reporting(*input);
  if (!ev) hook_fail(*harness, mode, "the hook event is not valid JSON: " + ev.error());
  auto event = normalize_hook_event(*harness, *ev);
  if (!event) hook_fail(*harness, mode, event.error());

  // Only a genuine daemon's answer counts (hookd_ask): any other listener
  // on the socket path is as good as none, and the hook records the call.
  const AskContext ctx{mode, cfg->workspace.string(), audit::resolved_audit_db_path()};
  auto reply = hookd_ask(hookd_socket_path(), *event, ctx);
  if (reply && reply->kind == HookdVerdict::Kind::Allow) {
    // The daemon has recorded its allow; a stricter local decision still
    // blocks, and then the hook records that block itself.
    const GuardDecision local = decide_for_mode(*cfg, *event);
    if (local.allowed) finish(0);
    record_and_finish(*harness, mode, event->tool, local);
  }
  if (reply && reply->kind == HookdVerdict::Kind::Deny)
    finish_hook(*harness, mode, GuardDecision::block(reply->reason));

  if (hookd_required() && mode == GuardMode::Containment)
    hook_fail(*harness, GuardMode::Containment, "the Vorn governor (vorn hookd) is required but unreachable");

  const GuardDecision d = decide_for_mode(*cfg, *event);
  record_and_finish(*harness, mode, event->tool, d);
}

}  // namespace vorn::hook
