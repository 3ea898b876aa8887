/*
 * Runs one named tool on JSON arguments and turns its result, refusals and failures included, into
 * a ToolOutcome. Control enters at execute_tool, which searches http_fetch and run_command
 * requests for recorded fingerprints before handing over to the tool's own function. Text from
 * successful file reads and fetched bodies goes into the shared taint set, so later outgoing calls
 * are judged against what earlier calls returned. The set's mutex is held only around a search or
 * a record, not while a file is read, a URL fetched or a command run.
 */
#include "gateway/tools.hpp"

#include <fmt/format.h>

#include "config/protected_files.hpp"
#include "gateway/command.hpp"
#include "gateway/js_runner.hpp"
#include "gateway/workspace.hpp"

namespace vorn::gateway {

namespace {

// A string argument, or none when missing, not a string, or when the
// arguments are not an object.
const std::string* string_arg(const json& args, const char* key) {
  // The result points into `args` rather than at a copy, so it may be used only while the
  // arguments live unchanged. An empty string still gives a non-null pointer and counts as
  // present.
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

ToolOutcome text_result(std::string t) { return {std::move(t), false, {}}; }
ToolOutcome error_result(std::string t) { return {std::move(t), true, {}}; }

ToolOutcome read_file(ToolContext& ctx, const json& args) {
  const std::string* path = string_arg(args, "path");
  if (!path) return error_result("read_file: missing 'path' string argument.");
  // Checked before the file is opened. The refusal fills the outcome's reason itself, because
  // error_result would leave it empty.
  if (config::secret_target(config::gate_files(ctx.workspace), ctx.workspace, *path, false))
    return {fmt::format("read_file '{}': refused — this is one of the gate's key files and is protected.", *path), true,
            config::protected_reason(*path)};
  auto content = read_workspace_file(ctx.workspace, *path);
  if (!content) return error_result(fmt::format("read_file '{}': {}", *path, file_error_text(content.error())));
  return text_result(std::move(*content));
}

ToolOutcome write_file(ToolContext& ctx, const json& args) {
  const std::string* path = string_arg(args, "path");
  if (!path) return error_result("write_file: missing 'path' string argument.");
  // Empty content is a valid request: the pointer is non-null, the file is truncated, and the
  // answer reports 0 bytes.
  const std::string* content = string_arg(args, "content");
  if (!content) return error_result("write_file: missing 'content' string argument.");
  if (config::protected_target(config::gate_files(ctx.workspace), ctx.workspace, *path))
    return {fmt::format("write_file '{}': refused — this is one of the gate's own files (policy, hook wiring or "
                        "audit log) and is protected.",
                        *path),
            true, config::protected_reason(*path)};
  auto written = write_workspace_file(ctx.workspace, *path, *content);
  if (!written) return error_result(fmt::format("write_file '{}': {}", *path, file_error_text(written.error())));
  return text_result(fmt::format("wrote {} bytes to '{}'", *written, *path));
}

ToolOutcome http_fetch(ToolContext& ctx, const json& args) {
  const std::string* url = string_arg(args, "url");
  if (!url) return error_result("http_fetch: missing 'url' string argument.");
  auto host = check_egress_url(ctx.egress, *url);
  if (!host) return error_result(fmt::format("egress denied: {}", host.error()));
  FetchOutcome got = ctx.fetcher.fetch(*url);
  switch (got.kind) {
    case FetchOutcome::Kind::NotEnabled:
      return text_result(
          fmt::format("egress allowed: {} — request permitted by the allowlist (retrieval not enabled).", *host));
    case FetchOutcome::Kind::Contained:
      return error_result(fmt::format("fetch contained: {}", got.reason));
    case FetchOutcome::Kind::Fetched: {
      {
        // The body is recorded before it is handed back, so a later http_fetch or run_command that
        // repeats one of its fingerprints is stopped. The inner scope releases the lock before the
        // answer is formatted.
        std::lock_guard lock(ctx.taint.mutex);
        ctx.taint.set.record(got.body);
      }
      return text_result(
          fmt::format("fetched {} (HTTP {}) — {} byte(s):\n{}", *host, got.status, got.body.size(), got.body));
    }
  }
  // The switch returns for each named kind; this line gives a defined error for a value outside
  // the enumeration.
  return error_result("fetch contained: unknown outcome");
}

ToolOutcome run_command(ToolContext& ctx, const json& args) {
  const std::string* command = string_arg(args, "command");
  if (!command) return error_result("run_command: missing 'command' string argument.");
  // `sh` would see the command only up to a NUL byte: what is approved
  // must be what runs, so such a command is refused before approval.
  if (command->find('\0') != std::string::npos)
    return error_result("run_command: the command contains a NUL byte and cannot be run as approved.");
  // Best-effort by file name: a command that writes, moves or removes one of
  // the gate's own files is refused before anyone is asked to approve it.
  if (auto own = config::shell_protected_target(config::gate_files(ctx.workspace), ctx.workspace, *command)) {
    const std::string named = config::protected_display(ctx.workspace, *own);
    return {fmt::format("run_command: refused — the command writes or removes '{}', one of the gate's own files "
                        "(policy, hook wiring or audit log), which are protected.",
                        named),
            true, config::protected_reason(named)};
  }
  const std::string approver = std::string(ctx.approver.name());
  // The text approved is the text executed: the same string goes to `sh`.
  auto ok = ctx.approver.approve(ApprovalRequest{"run_command", *command});
  if (!ok) return {fmt::format("run_command not approved: {}", ok.error()), true, "approval_denied:" + approver};
  // From here on the reason names the approver even if the spawn fails or the command exits
  // non-zero: it records the decision, while is_error tells how the run went.
  const std::string reason = "approved_by:" + approver;
  auto ran = run_shell_command(ctx.workspace, *command);
  if (!ran) return {fmt::format("run_command failed to spawn: {}", ran.error()), true, reason};
  std::string t = fmt::format("approved + executed. exit code: {}", ran->exit_code);
  if (!ran->stdout_blank) t += "\nstdout:\n" + ran->stdout_text;
  if (!ran->stderr_blank) t += "\nstderr:\n" + ran->stderr_text;
  // Exit code 0 is the only success. With any other code the captured output is still returned,
  // marked as an error.
  return {std::move(t), ran->exit_code != 0, reason};
}

ToolOutcome run_code(const json& args) {
  std::string language = "javascript";
  // A language that is missing or not a string leaves the default in place, so `{"language": 5}`
  // runs as JavaScript; only a string naming something else is refused.
  if (const std::string* l = string_arg(args, "language")) language = *l;
  if (language != "javascript" && language != "js")
    return error_result(fmt::format("run_code: unsupported language '{}' — P0 supports javascript.", language));
  const std::string* source = string_arg(args, "source");
  if (!source) return error_result("run_code: missing 'source' string argument.");
  auto run = run_sandbox_snippet(*source, kRunCodeLimits);
  if (!run) return error_result(fmt::format("run_code: {}", run.error().reason));
  // The console lines come back whether the run completed, threw or was
  // aborted, after the outcome's own text; a syntax error ran nothing.
  auto console_part = [&] {
    // With no lines this adds nothing, not even the heading. Lines `a` and `b` give
    // "\nconsole:\na\nb", with no newline at the end, so the result text that follows brings its
    // own.
    std::string c;
    if (run->console_lines.empty()) return c;
    c += "\nconsole:\n";
    for (std::size_t i = 0; i < run->console_lines.size(); ++i) {
      if (i) c += '\n';
      c += run->console_lines[i];
    }
    return c;
  };
  switch (run->kind) {
    case SandboxOutcome::Kind::Aborted:
      return error_result(fmt::format("sandboxed execution aborted (resource ceiling): {}", run->message) +
                          console_part());
    case SandboxOutcome::Kind::Threw:
      return error_result(fmt::format("sandboxed code threw: {}", run->message) + console_part());
    case SandboxOutcome::Kind::BadSyntax:
      return error_result(fmt::format("sandboxed code has a syntax error: {}", run->message));
    case SandboxOutcome::Kind::Completed:
      break;
  }
  std::string t = "sandboxed run completed." + console_part();
  t += "\nresult: " + run->result;
  return text_result(std::move(t));
}

}  // namespace

// Takes no context, since nothing was run: it only words the refusal. The reason code sets it
// apart from run_code's own errors, which leave the reason empty.
ToolOutcome run_code_busy(std::size_t slots, std::chrono::milliseconds waited) {
  return {fmt::format("run_code: the server is busy — all {} places for runs are taken and this run could not "
                      "start within {} ms; it was not run. Try again later.",
                      slots, waited.count()),
          true, "server_busy"};
}

ToolOutcome execute_tool(ToolContext& ctx, std::string_view tool, const json& arguments) {
  if (tool == "http_fetch" || tool == "run_command") {
    // The arguments are searched as one JSON text, so a fingerprint is found under any key and not
    // just in the url or command argument.
    const std::string request = to_json_text(arguments);
    std::size_t hit = 0;
    {
      std::lock_guard lock(ctx.taint.mutex);
      // Only the length is kept, because the view points into the set and must not be used once
      // the lock is released. Zero can stand for no match, since recorded fingerprints have at
      // least 16 bytes.
      if (auto fp = ctx.taint.set.find(request)) hit = fp->size();
    }
    if (hit > 0)
      return {fmt::format("{} blocked by the taint guard: the request carries data previously read from your "
                          "workspace (possible exfiltration). Matched a {}-char fingerprint; the call was not "
                          "executed.",
                          tool, hit),
              true, "taint_block:exfil"};
  }
  if (tool == "read_file") {
    ToolOutcome out = read_file(ctx, arguments);
    // Error texts are the gateway's own words, not workspace data. Recording them would make later
    // requests that quote a refusal look like leaks.
    if (!out.is_error) {
      std::lock_guard lock(ctx.taint.mutex);
      ctx.taint.set.record(out.text);
    }
    return out;
  }
  if (tool == "write_file") return write_file(ctx, arguments);
  if (tool == "http_fetch") return http_fetch(ctx, arguments);
  if (tool == "run_command") return run_command(ctx, arguments);
  if (tool == "run_code") return run_code(arguments);
  // A name that matches no branch does nothing and is still answered as a success with an empty
  // reason, so a new tool needs its own branch above.
  return text_result(
      fmt::format("allowed: {} — recorded in the audit log. (Execution is wired in a later P0 step.)", tool));
}

}  // namespace vorn::gateway
