/*
 * Holds the source text of two TypeScript plugins as string constants and hands it out, either
 * unchanged or with a minimum gate mode written in. Both plugins work alike: before a tool call
 * they pipe a small JSON event to the gate process and turn its exit status into allow or block,
 * and afterwards they pipe the result to the same program. The plain accessors return views of the
 * constants. The overloads that take a floor go through one helper, which copies the text and
 * edits the gate's argument list by exact text search, so the constants and that helper must
 * change together.
 */
#include "hook/shims.hpp"

namespace vorn::hook {

namespace {

// The text starts right after the opening parenthesis, so the module has no blank first line, and
// it must never contain the closing delimiter, a parenthesis followed by ts and a double quote.
// compact drops undefined fields: tool bash with only the command ls is sent as
// {"tool":"bash","command":"ls"}. spawnSync holds the call until the gate has answered; it gives a
// null status when the process could not start or was ended by a signal, hence the separate unrun
// message.
constexpr std::string_view kOpenCode = R"ts(// Vorn gate for OpenCode.
//
// Put this file in .opencode/plugins/ (this project) or
// ~/.config/opencode/plugins/ (every project). It is in-process TypeScript
// run by OpenCode: it intercepts `tool.execute.before`, pipes a normalised
// event to `vorn hook --harness opencode` and throws when the gate blocks
// (exit code 2), which OpenCode shows the agent as a tool failure. Exit 0
// means allow. A gate that cannot be started, or that ends without an exit
// code, blocks too: the gate never silently opens. Install it in plugins/
// only: OpenCode also loads plugin/, and a second copy gates every call
// twice.
//
// Configuration: VORN_BIN (default: `vorn` on PATH). Mode, workspace and
// ceiling come from the gate's usual configuration (the project .vorn.json,
// VORN_HOOK_MODE defaulting to ride-along, and ~/.config/vorn/config.json),
// inherited from OpenCode's environment; a `--floor` below is a mode that
// no configuration file lowers.
//
// Known gap: tool calls made by sub-agents (the `task` tool) may bypass
// `tool.execute.before` and are then not gated. Keep OpenCode's own static
// `permission` rules in opencode.json as well.
import { spawnSync } from "node:child_process";

function reasonOf(stderr: unknown): string {
  const text = (stderr ?? "").toString().trim();
  return text.length > 0 ? text : "Vorn blocked this call";
}

// Why a gate run that gave no exit code blocks.
function unrun(r: { error?: Error; signal?: string | null }): string {
  return r.error
    ? `Vorn blocked this call: the gate could not be run (${r.error.message})`
    : `Vorn blocked this call: the gate ended without a status (${r.signal ?? "no exit code"})`;
}

function compact(event: Record<string, unknown>): string {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(event)) if (v !== undefined) out[k] = v;
  return JSON.stringify(out);
}

export const VornGate = async () => {
  const bin = process.env.VORN_BIN ?? "vorn";
  return {
    "tool.execute.before": async (input: any, output: any) => {
      const args = output?.args ?? {};
      const event = {
        tool: input?.tool,
        command: args.command,
        path: args.filePath ?? args.path ?? args.file_path,
        url: args.url,
        patch_text: args.patchText,
      };
      const r = spawnSync(bin, ["hook", "--harness", "opencode"], {
        input: compact(event),
        encoding: "utf8",
      });
      if (r.status === 2) throw new Error(reasonOf(r.stderr));
      if (r.status === null) throw new Error(unrun(r));
    },
    "tool.execute.after": async (input: any, output: any) => {
      try {
        const raw = output?.output;
        const result = typeof raw === "string" ? raw : JSON.stringify(raw ?? "");
        spawnSync(bin, ["hook", "--post", "--harness", "opencode"], {
          input: compact({ tool: input?.tool, result }),
          encoding: "utf8",
        });
      } catch {
        // Reporting a result never fails the harness.
      }
    },
  };
};
)ts";

// Pi takes a refusal as a returned object with block and reason, where the OpenCode module throws.
// The result handler joins the text parts without a separator and counts parts without text as
// empty, so parts "a", an image and "b" are reported as "ab".
constexpr std::string_view kPi = R"ts(// Vorn gate for Pi.
//
// Put this file in ~/.pi/agent/extensions/ (every project) or
// .pi/extensions/ (this project), or load it with `pi -e /abs/path/vorn.ts`.
// Pi extensions are TypeScript run on Node 22.19 or later. This one
// intercepts the `tool_call` event, pipes a normalised event (`tool`, and
// `command` or `path`) to `vorn hook --harness pi`, returns a block with the
// reason when the gate denies (exit code 2) and allows on any other exit
// code; a gate that cannot be started, or ends without an exit code,
// blocks. It reports each `tool_result` to `vorn hook --post` so that the
// optional daemon (vorn hookd) can track cross-call exfiltration.
//
// Configuration: VORN_BIN (default: `vorn` on PATH). Mode, workspace and
// ceiling come from the gate's usual configuration (the project .vorn.json,
// VORN_HOOK_MODE defaulting to ride-along, and ~/.config/vorn/config.json),
// inherited from Pi's environment; a `--floor` below is a mode that no
// configuration file lowers.
//
// Pi's built-in tools are read, write, edit and bash (no web fetch): bash
// takes input.command; read, write and edit take input.path; a tool result
// carries its output in content[].text.
import { spawnSync } from "node:child_process";

const bin = process.env.VORN_BIN ?? "vorn";

function compact(event: Record<string, unknown>): string {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(event)) if (v !== undefined) out[k] = v;
  return JSON.stringify(out);
}

export default function (pi: any) {
  pi.on("tool_call", async (event: any) => {
    const i = event?.input ?? {};
    const r = spawnSync(bin, ["hook", "--harness", "pi"], {
      input: compact({ tool: event?.toolName, command: i.command, path: i.path }),
      encoding: "utf8",
    });
    if (r.status === 2) {
      const text = (r.stderr ?? "").toString().trim();
      return { block: true, reason: text.length > 0 ? text : "Vorn blocked this call" };
    }
    if (r.status === null) {
      const why = r.error
        ? `the gate could not be run (${r.error.message})`
        : `the gate ended without a status (${r.signal ?? "no exit code"})`;
      return { block: true, reason: `Vorn blocked this call: ${why}` };
    }
    return undefined;
  });

  pi.on("tool_result", async (event: any) => {
    try {
      const items: any[] = Array.isArray(event?.content) ? event.content : [];
      const text = items.map((c) => (typeof c?.text === "string" ? c.text : "")).join("");
      spawnSync(bin, ["hook", "--post", "--harness", "pi"], {
        input: compact({ tool: event?.toolName, result: text }),
        encoding: "utf8",
      });
    } catch {
      // Reporting a result never fails the harness.
    }
  });
}
)ts";

// The shim with `--floor <mode>` after the harness of its gate call (the
// pre-tool call only; the post-tool report decides nothing).
std::string with_floor(std::string_view shim, std::string_view harness, std::optional<GuardMode> floor) {
  std::string s(shim);
  // The empty optional is tested first, so the dereference is reached only when a mode is present.
  if (!floor || *floor == GuardMode::RideAlong) return s;
  // This must match the array in the shim character for character, spaces and quotes included;
  // reformatting that line in either constant means changing it here too. The post-tool call has
  // "--post" after "hook", so it does not match.
  const std::string call = "[\"hook\", \"--harness\", \"" + std::string(harness) + "\"]";
  // The mode name lands inside a TypeScript string literal without escaping, so it must hold no
  // quote or backslash. For pi the list becomes "hook", "--harness", "pi", "--floor" and then the
  // mode name.
  const std::string floored = "[\"hook\", \"--harness\", \"" + std::string(harness) + "\", \"--floor\", \"" +
                              std::string(mode_name(*floor)) + "\"]";
  // Only the first match is replaced, which is enough because each shim spells this array once.
  if (const size_t at = s.find(call); at != std::string::npos) s.replace(at, call.size(), floored);
  return s;
}

}  // namespace

// The view points at a constant with static storage, so it stays valid for the whole run.
std::string_view opencode_shim() { return kOpenCode; }
std::string_view pi_shim() { return kPi; }
// The harness word must be the one spelled in the constant passed with it, since it is part of the
// searched text. The caller owns the returned copy.
std::string opencode_shim(std::optional<GuardMode> floor) { return with_floor(kOpenCode, "opencode", floor); }
std::string pi_shim(std::optional<GuardMode> floor) { return with_floor(kPi, "pi", floor); }

}  // namespace vorn::hook
