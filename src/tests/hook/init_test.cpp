// `vorn init` on a temporary home and project: the files it writes, merging
// into existing settings, --dry-run, --force and --global.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "common/json_text.hpp"
#include "hook/init.hpp"
#include "hook/shims.hpp"
#include "process.hpp"

namespace fs = std::filesystem;
using vorn::json;
using vorn::test::run;

namespace {

class Init : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vorn::test::make_temp_dir("init");
    proj_ = dir_ / "proj";
    home_ = dir_ / "home";
    fs::create_directories(proj_);
    fs::create_directories(home_);
    env_ = {{"HOME", home_.string()}};
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  vorn::test::Run init(std::vector<std::string> args) {
    args.insert(args.begin(), {VORN_EXE, "init"});
    return run(args, env_, "", proj_);
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static size_t file_count(const fs::path& d) {
    size_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(d)) n += e.is_regular_file() || e.is_directory();
    return n;
  }
  std::string gate() const { return vorn::hook::gate_command(fs::canonical(VORN_EXE).string()); }

  fs::path dir_, proj_, home_;
  std::map<std::string, std::string> env_;
};

const std::string kProtectedNote =
    "\nVorn refuses writes to its own files (.vorn.json and what it extends, the hook settings or\n"
    "  shim, the audit log and its keys). Matching shell commands by file name is best-effort — an\n"
    "  interpreter one-liner can still reach a file — so keep the audit log outside the project:\n"
    "  set VORN_AUDIT_DB=/abs/path/outside/the/project/vorn-audit.db in the agent's environment.\n";

const std::string kKeyNote =
    "\nA key given as VORN_AUDIT_KEY in the agent's environment is readable by the agent's shell.\n"
    "  Keep the key in a file outside the project (VORN_AUDIT_KEY_FILE) that only `vorn hookd` is\n"
    "  given, and leave it out of the agent's environment. The cost: a keyed log cannot be written\n"
    "  when the hook decides alone, and a call that cannot be recorded is blocked, so every call is\n"
    "  blocked while the daemon is down.\n";

const std::string kMatcher = "Bash|Read|Edit|Write|MultiEdit|NotebookRead|NotebookEdit|Grep|Glob|WebFetch|WebSearch|mcp__.*";

const std::string kTightenNote =
    "\nThe project `.vorn.json` can be edited by the agent, so it may only TIGHTEN. For a\n"
    "  ceiling it can't loosen, run `vorn init claude-code --global` (writes ~/.config/vorn/config.json).\n";

}  // namespace

TEST_F(Init, UsageErrors) {
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, "vorn init: which harness?\n  vorn init <claude-code|opencode|pi> [--global] [--mode <m>] [--force] "
           "[--dry-run]\n"},
      {{"--mode", "strict", "claude-code"}, "vorn init: unknown --mode 'strict' (ride-along | guardrails | containment)\n"},
      {{"cursor"}, "vorn init: unsupported harness 'cursor' (claude-code | opencode | pi)\n"},
      // the value after --mode is not skipped when looking for the harness
      {{"--mode", "guardrails", "claude-code"},
       "vorn init: unsupported harness 'guardrails' (claude-code | opencode | pi)\n"},
  };
  for (const auto& c : cases) {
    auto r = init(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(file_count(proj_), 0u);
}

TEST_F(Init, DryRunWritesNothing) {
  auto r = init({"claude", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Setting up Vorn for Claude Code — this project:\n\n"
            "  would create  .claude/settings.json  (Vorn PreToolUse hook)\n"
            "  would create  .vorn.json\n"
            "\n(dry run — nothing written.)\n");
  EXPECT_EQ(file_count(proj_), 0u);
  r = init({"pi", "--print"});
  EXPECT_EQ(r.out,
            "Setting up Vorn for Pi — this project:\n\n"
            "  would create  .pi/extensions/vorn.ts\n"
            "  would create  .vorn.json\n"
            "\n(dry run — nothing written.)\n");
  EXPECT_EQ(file_count(proj_), 0u);
}

TEST_F(Init, ClaudeCodeTwice) {
  auto r = init({"claude-code"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Setting up Vorn for Claude Code — this project:\n\n"
            "  created       .claude/settings.json  (Vorn PreToolUse hook)\n"
            "  created       .vorn.json\n"
            "\n✓ Vorn is wired into Claude Code for this project.\n"
            "\nNext:\n"
            "  • Start Claude Code in this directory — its tool calls now route through Vorn.\n"
            "  • Prove it: `vorn audit` lists every decision; `vorn verify` proves the log is intact.\n"
            "\nMode is ride-along (logs everything, blocks nothing — the safe on-ramp).\n"
            "  To watch Vorn stop something, re-run `vorn init claude-code --mode guardrails` (the mode goes into\n"
            "  the hook itself as a floor: .vorn.json can tighten it, and deleting or breaking that file\n"
            "  cannot lower it) and ask the agent to write to an absolute path outside the project\n"
            "  (e.g. /tmp/x.txt) — Vorn denies it.\n" +
                kProtectedNote + kKeyNote + kTightenNote);
  EXPECT_EQ(read(proj_ / ".vorn.json"), "{\n  \"mode\": \"ride-along\",\n  \"profile\": \"builder\"\n}\n");
  EXPECT_EQ(read(proj_ / ".claude/settings.json"),
            "{\n  \"hooks\": {\n    \"PreToolUse\": [\n      {\n        \"hooks\": [\n          {\n"
            "            \"command\": " + vorn::to_json_text(gate()) +
                ",\n            \"timeout\": 10,\n            \"type\": \"command\"\n          }\n        ],\n"
                "        \"matcher\": \"" + kMatcher + "\"\n      }\n    ]\n  }\n}\n");
  r = init({"claude-code"});
  EXPECT_EQ(r.out.substr(0, r.out.find("\nNext:")),
            "Setting up Vorn for Claude Code — this project:\n\n"
            "  exists        .claude/settings.json  (Vorn PreToolUse hook already present)\n"
            "  exists        .vorn.json  (left as-is)\n"
            "\n✓ Already set up for Claude Code — nothing to change.\n");
}

// A gate hook written by an earlier version (narrow matcher, a command that
// opens the gate when vorn is gone) is brought up to date in place.
TEST_F(Init, EarlierGateHookIsUpgraded) {
  fs::create_directories(proj_ / ".claude");
  std::ofstream(proj_ / ".claude/settings.json")
      << R"({"hooks":{"PreToolUse":[{"matcher":"Bash|Read|Edit|Write|MultiEdit|WebFetch","hooks":[{"type":"command","command":"/old/vorn hook","timeout":10}]}]}})";
  auto r = init({"claude-code"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  updated       .claude/settings.json  (Vorn PreToolUse hook)\n"), std::string::npos) << r.out;
  json s = json::parse(read(proj_ / ".claude/settings.json"));
  ASSERT_EQ(s["hooks"]["PreToolUse"].size(), 1u);
  EXPECT_EQ(s["hooks"]["PreToolUse"][0]["matcher"], kMatcher);
  EXPECT_EQ(s["hooks"]["PreToolUse"][0]["hooks"][0]["command"], "/old/vorn hook || exit 2");
  r = init({"claude-code"});
  EXPECT_NE(r.out.find("(Vorn PreToolUse hook already present)"), std::string::npos);
}

// The command Claude Code runs blocks (status 2) when the gate's executable
// is gone, instead of the shell's non-blocking 127.
TEST_F(Init, GateCommandBlocksWhenVornIsMissing) {
  const fs::path gone = dir_ / "moved away" / "vorn";
  const std::string cmd = vorn::hook::gate_command(gone.string());
  auto r = run({"/bin/sh", "-c", cmd}, env_, R"({"tool_name":"Bash","tool_input":{"command":"ls"}})", proj_);
  EXPECT_EQ(r.status, 2) << r.err;
  // The installed hook with the real executable still allows.
  r = run({"/bin/sh", "-c", gate()}, env_, R"({"tool_name":"Bash","tool_input":{"command":"ls"}})", proj_);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Init, MergesIntoExistingSettingsWithoutLosingAKey) {
  fs::create_directories(proj_ / ".claude");
  std::ofstream(proj_ / ".claude/settings.json")
      << R"x({"permissions":{"allow":["Bash(ls)"]},"model":"x","hooks":{"PostToolUse":[{"matcher":"*","hooks":[]}],"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"lint"}]}]},"env":{}})x";
  ::chmod((proj_ / ".claude/settings.json").c_str(), 0640);
  auto r = init({"claude-code", "--mode", "guard"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  updated       .claude/settings.json  (Vorn PreToolUse hook)\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Mode is ride-along"), std::string::npos);
  const std::string text = read(proj_ / ".claude/settings.json");
  json s = json::parse(text);
  EXPECT_EQ(s["model"], "x");
  EXPECT_EQ(s["env"], json::object());
  EXPECT_EQ(s["permissions"]["allow"][0], "Bash(ls)");
  EXPECT_EQ(s["hooks"]["PostToolUse"].size(), 1u);
  ASSERT_EQ(s["hooks"]["PreToolUse"].size(), 2u);
  EXPECT_EQ(s["hooks"]["PreToolUse"][0]["hooks"][0]["command"], "lint");
  // A mode other than ride-along goes into the hook as a floor.
  EXPECT_EQ(s["hooks"]["PreToolUse"][1]["hooks"][0]["command"],
            vorn::hook::gate_command(fs::canonical(VORN_EXE).string(), vorn::hook::GuardMode::Guardrails));
  EXPECT_EQ(text.substr(0, 14), "{\n  \"env\": {},");
  EXPECT_NE(text.find("\"hooks\": []"), std::string::npos);
  struct stat st {};
  ::stat((proj_ / ".claude/settings.json").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the user's permission bits are kept
  EXPECT_EQ(read(proj_ / ".vorn.json"), "{\n  \"mode\": \"guard\",\n  \"profile\": \"builder\"\n}\n");
  // no temporary file is left behind
  size_t n = 0;
  for (auto& e : fs::directory_iterator(proj_ / ".claude")) n += 1 + 0 * e.is_regular_file();
  EXPECT_EQ(n, 1u);
}

TEST_F(Init, RefusedSettingsAreLeftUnchanged) {
  fs::create_directories(proj_ / ".claude");
  const fs::path p = proj_ / ".claude/settings.json";
  struct {
    std::string text, message;
  } cases[] = {
      {R"({"hooks":[]})", "vorn init: .claude/settings.json: \\\"hooks\\\" is not an object — won't modify it"},
      {R"({"hooks":{"PreToolUse":{}}})",
       "vorn init: .claude/settings.json: \\\"hooks.PreToolUse\\\" is not an array — won't modify it"},
      {"[1]", "vorn init: .claude/settings.json is not a JSON object — won't modify it"},
      {"", "vorn init: .claude/settings.json is not valid JSON ("},
  };
  for (const auto& c : cases) {
    std::ofstream(p) << c.text;
    auto r = init({"claude-code"});
    EXPECT_EQ(r.status, 1) << c.text;
    EXPECT_NE(r.err.find("Error: "), std::string::npos);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(read(p), c.text);
  }
  EXPECT_FALSE(fs::exists(proj_ / ".vorn.json"));
}

TEST_F(Init, ShimsForceAndSkip) {
  auto r = init({"opencode"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n\n  created       .opencode/plugins/vorn.ts\n  created       .vorn.json\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(proj_ / ".opencode/plugin"));
  EXPECT_NE(r.out.find("  • `vorn` must be on the agent's PATH; if the gate doesn't fire, set\n"
                       "    VORN_BIN=/abs/path/to/vorn in the agent's environment.\n"),
            std::string::npos);
  EXPECT_EQ(read(proj_ / ".opencode/plugins/vorn.ts"), std::string(vorn::hook::opencode_shim()));
  r = init({"opencode"});
  EXPECT_NE(r.out.find("  exists        .opencode/plugins/vorn.ts  (identical)\n"), std::string::npos);
  // A copy an earlier init left in plugin/ would gate every call twice: it
  // goes; another file there stays.
  fs::create_directories(proj_ / ".opencode/plugin");
  std::ofstream(proj_ / ".opencode/plugin/vorn.ts") << "// old\nexport const VornGate = async () => ({});\n";
  std::ofstream(proj_ / ".opencode/plugin/other.ts") << "export const Mine = 1;\n";
  r = init({"opencode", "--dry-run"});
  EXPECT_NE(r.out.find("  would remove  .opencode/plugin/vorn.ts  (second copy of the shim: OpenCode would gate every "
                       "call twice)\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(fs::exists(proj_ / ".opencode/plugin/vorn.ts"));
  r = init({"opencode"});
  EXPECT_NE(r.out.find("  removed       .opencode/plugin/vorn.ts  (second copy"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(proj_ / ".opencode/plugin/vorn.ts"));
  EXPECT_TRUE(fs::exists(proj_ / ".opencode/plugin/other.ts"));

  fs::create_directories(proj_ / ".pi/extensions");
  std::ofstream(proj_ / ".pi/extensions/vorn.ts") << "// mine\n";
  r = init({"pi"});
  EXPECT_NE(r.out.find("  skip          .pi/extensions/vorn.ts  (exists & differs — re-run with --force to overwrite)\n"),
            std::string::npos);
  EXPECT_EQ(read(proj_ / ".pi/extensions/vorn.ts"), "// mine\n");
  r = init({"pi-coding-agent", "--force"});
  EXPECT_NE(r.out.find("  updated       .pi/extensions/vorn.ts\n"), std::string::npos) << r.out;
  EXPECT_EQ(read(proj_ / ".pi/extensions/vorn.ts"), std::string(vorn::hook::pi_shim()));
}

TEST_F(Init, GlobalPaths) {
  auto r = init({"claude-code", "--global", "--mode", "containment"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(home_ / ".claude/settings.json"));
  EXPECT_EQ(read(home_ / ".config/vorn/config.json"), "{\n  \"mode\": \"containment\",\n  \"profile\": \"builder\"\n}\n");
  EXPECT_EQ(r.out.find("may only TIGHTEN"), std::string::npos);
  EXPECT_NE(r.out.find("Setting up Vorn for Claude Code — every project (user-level):"), std::string::npos);

  env_["XDG_CONFIG_HOME"] = (dir_ / "xdg").string();
  r = init({"opencode", "--global"});
  EXPECT_FALSE(fs::exists(dir_ / "xdg/opencode/plugin/vorn.ts"));
  EXPECT_TRUE(fs::exists(dir_ / "xdg/opencode/plugins/vorn.ts"));
  EXPECT_TRUE(fs::exists(dir_ / "xdg/vorn/config.json"));
  r = init({"pi", "--global"});
  EXPECT_TRUE(fs::exists(home_ / ".pi/agent/extensions/vorn.ts"));
  EXPECT_EQ(file_count(proj_), 0u);

  env_.clear();
  r = init({"pi", "--global"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Setting up Vorn for Pi — every project (user-level):\n\n");
  EXPECT_NE(r.err.find("vorn init: $HOME is not set — cannot resolve the --global path"), std::string::npos);
}

TEST(GateCommand, QuotedForTheShell) {
  EXPECT_EQ(vorn::hook::gate_command("/usr/local/bin/vorn"), "/usr/local/bin/vorn hook || exit 2");
  EXPECT_EQ(vorn::hook::gate_command("/opt/my tools/vorn"), "'/opt/my tools/vorn' hook || exit 2");
  EXPECT_EQ(vorn::hook::gate_command("/x/it's; rm -rf ~/vorn"), "'/x/it'\\''s; rm -rf ~/vorn' hook || exit 2");
  EXPECT_EQ(vorn::hook::gate_command("/a/$(id)/vorn"), "'/a/$(id)/vorn' hook || exit 2");
}

// A chosen mode goes into the hook command and the shims as a floor; a
// re-run on an earlier install adds it, and raises our own shim.
TEST_F(Init, TheChosenModeIsAFloorInTheHookAndTheShims) {
  auto r = init({"claude-code", "--mode", "guardrails"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string floored = vorn::hook::gate_command(fs::canonical(VORN_EXE).string(), vorn::hook::GuardMode::Guardrails);
  EXPECT_TRUE(floored.ends_with(" hook --floor guardrails || exit 2")) << floored;
  json s = json::parse(read(proj_ / ".claude/settings.json"));
  EXPECT_EQ(s["hooks"]["PreToolUse"][0]["hooks"][0]["command"], floored);
  EXPECT_NE(r.out.find("\nMode guardrails is written into the hook as a floor"), std::string::npos) << r.out;

  // An install without a floor gets one; a stricter floor is kept.
  fs::remove(proj_ / ".claude/settings.json");
  EXPECT_EQ(init({"claude-code"}).status, 0);
  s = json::parse(read(proj_ / ".claude/settings.json"));
  EXPECT_EQ(s["hooks"]["PreToolUse"][0]["hooks"][0]["command"], gate());
  r = init({"claude-code", "--mode", "containment"});
  EXPECT_NE(r.out.find("  updated       .claude/settings.json  (Vorn PreToolUse hook)\n"), std::string::npos) << r.out;
  s = json::parse(read(proj_ / ".claude/settings.json"));
  EXPECT_EQ(s["hooks"]["PreToolUse"][0]["hooks"][0]["command"],
            vorn::hook::gate_command(fs::canonical(VORN_EXE).string(), vorn::hook::GuardMode::Containment));
  r = init({"claude-code", "--mode", "guard"});
  EXPECT_NE(r.out.find("(Vorn PreToolUse hook already present)"), std::string::npos) << r.out;
  EXPECT_EQ(vorn::hook::gate_command("/opt/my tools/vorn", vorn::hook::GuardMode::Guardrails),
            "'/opt/my tools/vorn' hook --floor guardrails || exit 2");

  // The shims: the floor is an argument of the gate call; our own shim of a
  // looser floor is raised without --force.
  EXPECT_EQ(init({"pi"}).status, 0);
  r = init({"pi", "--mode", "containment"});
  EXPECT_NE(r.out.find("  updated       .pi/extensions/vorn.ts\n"), std::string::npos) << r.out;
  const std::string shim = read(proj_ / ".pi/extensions/vorn.ts");
  EXPECT_EQ(shim, vorn::hook::pi_shim(vorn::hook::GuardMode::Containment));
  EXPECT_NE(shim.find(R"(["hook", "--harness", "pi", "--floor", "containment"])"), std::string::npos);
  EXPECT_NE(vorn::hook::opencode_shim(vorn::hook::GuardMode::Guardrails)
                .find(R"(["hook", "--harness", "opencode", "--floor", "guardrails"])"),
            std::string::npos);
  EXPECT_EQ(vorn::hook::opencode_shim(std::nullopt), std::string(vorn::hook::opencode_shim()));
}
