/*
 * Builds the help text from a table of command and description pairs and hands it out as a C
 * string. The text is put together on the first call to usage_text and kept until the process
 * ends.
 */
#include <string>
#include <utility>

#include <fmt/format.h>

#include "cli/commands.hpp"

namespace vorn::cli {

namespace {

std::string build_usage() {
  static constexpr std::pair<const char*, const char*> kCommands[] = {
      {"vorn [serve]", "Run the MCP server (default when no command is given)"},
      {"vorn hook", "PreToolUse gate: allow (exit 0) / block (exit 2)"},
      {"vorn hookd", "Hook daemon - cross-call exfiltration tracking"},
      {"vorn init <harness>", "Wire Vorn in: claude-code | opencode | pi"},
      {"vorn verify", "Recompute + verify the tamper-evident audit chain"},
      {"vorn audit", "Print the audit log"},
      {"vorn report", "Write a verifiable HTML audit report"},
      {"vorn export", "Export the audit log as JSONL"},
      {"vorn profiles", "Print the capability profiles x tools matrix"},
      {"vorn anchor", "Commit the audit head to the external anchor file"},
      {"vorn anchor-keygen", "Mint an Ed25519 keypair for verifiable anchors"},
      {"vorn demo", "Narrated governance demo (offline, ~10s)"},
      {"vorn demo-workflow", "Sanctioned-workflow demo"},
  };
  std::string out = "vorn - self-hosted gate for AI coding agents  (https://vorn.dev)\n\nUsage:\n";
  // The name is padded to 22 columns, so "vorn hook" (9 characters) gets 13 spaces; a longer name
  // would run straight into its description.
  for (const auto& [cmd, desc] : kCommands) out += fmt::format("  {:<22}{}\n", cmd, desc);
  out += "\n";
  out += fmt::format("  {:<22}{}\n", "-h, --help", "Show this help");
  out += fmt::format("  {:<22}{}\n", "-V, --version", "Show version");
  return out;
}

}  // namespace

const char* usage_text() {
  // A function-local static is initialised once, even under concurrent first calls, and keeps the
  // returned pointer valid.
  static const std::string text = build_usage();
  return text.c_str();
}

}  // namespace vorn::cli
