// Hook events of every harness, normalised into tool and action.
#include <gtest/gtest.h>

#include "hook/normalise.hpp"

using namespace vorn::hook;
using vorn::json;

namespace {

// One hook event that must normalise, with the action and tool expected from it. Rows are filled
// by position, and payload and tool are both plain strings, so swapping them still compiles and
// shows up only as a failed comparison.
struct Case {
  const char* event;
  ActionKind kind;
  // What the action acts on: a path for Read and Write, the command for Exec, the URL for Fetch.
  // For Other it is a name, since there is no target to extract.
  const char* payload;
  // The name the harness reports. For Cursor and Windsurf this is the hook event itself, so an MCP
  // call keeps "beforeMCPExecution" here while the MCP tool's name goes into the payload.
  const char* tool;
};

// One event that is well-formed JSON but must be refused by the normaliser, with the error it must
// give.
struct Failure {
  const char* event;
  // Compared as a whole string, so rewording a message in the normaliser means changing the
  // matching row here.
  const char* text;
};

// Runs each row through normalize_hook_event for one harness. It does not look at
// action.more_paths, so events that touch several files need their own test, as PatchTargets does.
void expect_cases(Harness h, std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    auto ev = normalize_hook_event(h, json::parse(c.event));
    // Stops before the dereferences below when there is no event to look at. ASSERT returns from
    // this helper only: the remaining rows are skipped, but the calling test goes on to its next
    // statement.
    ASSERT_TRUE(ev) << c.event << " → " << ev.error();
    // EXPECT rather than ASSERT, so one bad row reports kind, payload and tool together. The event
    // text is printed because all rows fail on the same source line and could not be told apart
    // otherwise.
    EXPECT_EQ(ev->action.kind, c.kind) << c.event;
    EXPECT_EQ(ev->action.payload, c.payload) << c.event;
    EXPECT_EQ(ev->tool, c.tool) << c.event;
  }
}

void expect_failures(Harness h, std::initializer_list<Failure> cases) {
  for (const auto& c : cases) {
    auto ev = normalize_hook_event(h, json::parse(c.event));
    // error() is meaningful only when normalising failed, so an unexpected success has to end the
    // helper here.
    ASSERT_FALSE(ev) << c.event;
    EXPECT_EQ(ev.error(), c.text) << c.event;
  }
}

using K = ActionKind;

}  // namespace

// Matching ignores case and surrounding whitespace and accepts either '-' or '_' or no separator:
// " claude\n" and "claude_code" both give ClaudeCode. A space inside the name is not a separator,
// so "claude code" is rejected, as is the empty string.
TEST(ParseHarness, NamesAndAliases) {
  struct {
    const char* name;
    // nullopt stands for a name that must not be recognised; there is no default harness to fall
    // back on.
    std::optional<Harness> want;
  } cases[] = {
      {"claude-code", Harness::ClaudeCode}, {"claude_code", Harness::ClaudeCode}, {"ClaudeCode", Harness::ClaudeCode},
      {" claude\n", Harness::ClaudeCode},   {"CURSOR", Harness::Cursor},          {"cascade", Harness::Windsurf},
      {"Windsurf", Harness::Windsurf},      {"open-code", Harness::OpenCode},     {"pi", Harness::Pi},
      {"openclaw", Harness::OpenClaw},      {"hermes-agent", Harness::Hermes},    {"claude code", std::nullopt},
      {"", std::nullopt},                   {"vscode", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_harness(c.name), c.want) << c.name;
}

TEST(Normalise, ClaudeCode) {
  // Tool names match by exact case: "Grep" is a Read, "grep" falls to Other. Grep and Glob take
  // their path from tool_input, then from the event's cwd, then ".", so cwd "/w" with path "/etc"
  // gives "/etc". An empty file_path is present and therefore accepted, and a command keeps its
  // outer spaces.
  expect_cases(Harness::ClaudeCode,
               {
                   {R"({"tool_name":"Read","tool_input":{"file_path":"src/a.rs"}})", K::Read, "src/a.rs", "Read"},
                   {R"({"tool_name":"Read","tool_input":{"file_path":""}})", K::Read, "", "Read"},
                   {R"({"tool_name":"Write","tool_input":{"file_path":"/tmp/x","content":"y"}})", K::Write, "/tmp/x",
                    "Write"},
                   {R"({"tool_name":"Edit","tool_input":{"file_path":"a"}})", K::Write, "a", "Edit"},
                   {R"({"tool_name":"MultiEdit","tool_input":{"file_path":"a"}})", K::Write, "a", "MultiEdit"},
                   {R"({"tool_name":"NotebookEdit","tool_input":{"notebook_path":"n.ipynb","new_source":"x"}})",
                    K::Write, "n.ipynb", "NotebookEdit"},
                   {R"({"tool_name":"Bash","tool_input":{"command":" ls -la "}})", K::Exec, " ls -la ", "Bash"},
                   {R"({"tool_name":"WebFetch","tool_input":{"url":"https://x.dev/","prompt":"p"}})", K::Fetch,
                    "https://x.dev/", "WebFetch"},
                   {R"({"tool_name":"Grep","tool_input":{"pattern":"x"}})", K::Read, ".", "Grep"},
                   {R"({"tool_name":"Grep","tool_input":{"path":"src"}})", K::Read, "src", "Grep"},
                   {R"({"tool_name":"grep","tool_input":{}})", K::Other, "grep", "grep"},
                   {R"({"tool_name":"Grep","cwd":"/w/sub","tool_input":{"pattern":"x"}})", K::Read, "/w/sub", "Grep"},
                   {R"({"tool_name":"Glob","tool_input":{"pattern":"*"}})", K::Read, ".", "Glob"},
                   {R"({"tool_name":"Glob","cwd":"/w","tool_input":{"pattern":"*","path":"/etc"}})", K::Read, "/etc",
                    "Glob"},
                   {R"({"tool_name":"WebSearch","tool_input":{"query":"q"}})", K::Other, "WebSearch", "WebSearch"},
                   {R"({"tool_name":"mcp__github__create_issue","tool_input":{}})", K::Other,
                    "mcp__github__create_issue", "mcp__github__create_issue"},
                   {R"({"session_id":"s","hook_event_name":"PreToolUse","tool_name":"Task"})", K::Other, "Task", "Task"},
               });
  // A value of the wrong type counts as missing: tool_name 7, a top-level array and a string
  // tool_input all end in the ordinary "missing" error. A known tool without its argument is an
  // error and does not fall back to Other. NotebookEdit insists on notebook_path even when
  // file_path is there.
  expect_failures(Harness::ClaudeCode,
                  {
                      {R"({"tool_input":{}})", "missing 'tool_name' in the hook event"},
                      {R"({"tool_name":7})", "missing 'tool_name' in the hook event"},
                      {R"([1])", "missing 'tool_name' in the hook event"},
                      {R"({"tool_name":"Read"})", "Read: missing 'file_path'"},
                      {R"({"tool_name":"Read","tool_input":"x"})", "Read: missing 'file_path'"},
                      {R"({"tool_name":"Edit","tool_input":{"file_path":3}})", "write/edit: missing 'file_path'"},
                      {R"({"tool_name":"Bash","tool_input":{"cmd":"ls"}})", "Bash: missing 'command'"},
                      {R"({"tool_name":"WebFetch","tool_input":{}})", "WebFetch: missing 'url'"},
                      {R"({"tool_name":"NotebookEdit","tool_input":{"file_path":"n.ipynb"}})",
                       "NotebookEdit: missing 'notebook_path'"},
                  });
}

TEST(Normalise, Cursor) {
  // The event name picks the kind, not the fields that happen to be present: afterFileEdit carries
  // a file_path and a command and is still Other. For beforeMCPExecution a url makes it a Fetch;
  // without one the payload is tool_name, and failing that the event name.
  expect_cases(
      Harness::Cursor,
      {
          {R"({"hook_event_name":"beforeReadFile","file_path":"/w/a.txt","content":"..."})", K::Read, "/w/a.txt",
           "beforeReadFile"},
          {R"({"hook_event_name":"beforeShellExecution","command":"npm test","cwd":"/w"})", K::Exec, "npm test",
           "beforeShellExecution"},
          {R"({"hook_event_name":"beforeMCPExecution","url":"https://mcp.example/x","tool_name":"t"})", K::Fetch,
           "https://mcp.example/x", "beforeMCPExecution"},
          {R"({"hook_event_name":"beforeMCPExecution","tool_name":"search","tool_input":"{}"})", K::Other, "search",
           "beforeMCPExecution"},
          {R"({"hook_event_name":"beforeMCPExecution"})", K::Other, "beforeMCPExecution", "beforeMCPExecution"},
          {R"({"hook_event_name":"afterFileEdit","file_path":"a","command":"x"})", K::Other, "afterFileEdit",
           "afterFileEdit"},
      });
  // A command alone is not enough to guess the event: without hook_event_name the input is
  // refused.
  expect_failures(Harness::Cursor,
                  {
                      {R"({"command":"ls"})", "Cursor: missing 'hook_event_name'"},
                      {R"({"hook_event_name":"beforeReadFile"})", "beforeReadFile: missing 'file_path'"},
                      {R"({"hook_event_name":"beforeShellExecution"})", "beforeShellExecution: missing 'command'"},
                  });
}

TEST(Normalise, Windsurf) {
  // Arguments sit under tool_info, and the command is called command_line. An MCP call reports
  // mcp_tool_name without the server's name, and falls back to the action name when tool_info is
  // absent.
  expect_cases(
      Harness::Windsurf,
      {
          {R"({"agent_action_name":"pre_read_code","trajectory_id":"t","tool_info":{"file_path":"/w/main.py"}})",
           K::Read, "/w/main.py", "pre_read_code"},
          {R"({"agent_action_name":"pre_write_code","tool_info":{"file_path":"a.py","edits":[]}})", K::Write, "a.py",
           "pre_write_code"},
          {R"({"agent_action_name":"pre_run_command","tool_info":{"command_line":"make","cwd":"/w"}})", K::Exec,
           "make", "pre_run_command"},
          {R"({"agent_action_name":"pre_mcp_tool_use","tool_info":{"mcp_server_name":"gh","mcp_tool_name":"create_issue"}})",
           K::Other, "create_issue", "pre_mcp_tool_use"},
          {R"({"agent_action_name":"pre_mcp_tool_use"})", K::Other, "pre_mcp_tool_use", "pre_mcp_tool_use"},
          {R"({"agent_action_name":"post_run_command"})", K::Other, "post_run_command", "post_run_command"},
      });
  // The messages give the nested field as tool_info.file_path. An array in place of the tool_info
  // object reads as a missing field, and "command" is not accepted for command_line.
  expect_failures(Harness::Windsurf,
                  {
                      {R"({"tool_info":{}})", "Windsurf: missing 'agent_action_name'"},
                      {R"({"agent_action_name":"pre_read_code"})", "pre_read_code: missing tool_info.file_path"},
                      {R"({"agent_action_name":"pre_write_code","tool_info":[]})",
                       "pre_write_code: missing tool_info.file_path"},
                      {R"({"agent_action_name":"pre_run_command","tool_info":{"command":"x"}})",
                       "pre_run_command: missing tool_info.command_line"},
                  });
}

TEST(Normalise, OpenCode) {
  // Arguments lie flat beside the tool name. An apply_patch that has a path uses it directly, with
  // no patch text needed. Unlike Claude Code's Glob, glob is Other here and gets no default
  // directory.
  expect_cases(Harness::OpenCode, {
                                      {R"({"tool":"read","path":"README.md"})", K::Read, "README.md", "read"},
                                      {R"({"tool":"edit","path":"a.ts"})", K::Write, "a.ts", "edit"},
                                      {R"({"tool":"patch","path":"a.ts"})", K::Write, "a.ts", "patch"},
                                      {R"({"tool":"apply_patch","path":"a.ts"})", K::Write, "a.ts", "apply_patch"},
                                      {R"({"tool":"bash","command":"bun test"})", K::Exec, "bun test", "bash"},
                                      {R"({"tool":"webfetch","url":"https://a.b/"})", K::Fetch, "https://a.b/",
                                       "webfetch"},
                                      {R"({"tool":"glob"})", K::Other, "glob", "glob"},
                                  });
  // The two patch errors differ: "patch" without a path lacks a field, while apply_patch has its
  // text but finds no file header between the begin and end markers.
  expect_failures(Harness::OpenCode, {
                                         {R"({"path":"x"})", "OpenCode: missing 'tool'"},
                                         {R"({"tool":"read"})", "read: missing 'path'"},
                                         {R"({"tool":"patch"})", "write/edit: missing 'path'"},
                                         {R"({"tool":"apply_patch","patch_text":"*** Begin Patch\n*** End Patch"})",
                                          "apply_patch: the patch names no file"},
                                         {R"({"tool":"bash"})", "bash: missing 'command'"},
                                         {R"({"tool":"webfetch"})", "webfetch: missing 'url'"},
                                     });
}

// OpenCode's apply_patch carries only the patch text: every file it names
// is a write.
TEST(Normalise, PatchTargets) {
  // The awkward cases in one text: a CRLF line end whose '\r' must not end up in the path, a move
  // that names a second file, and an indented marker that is patch content and must not count as a
  // header.
  const std::string patch =
      "*** Begin Patch\n*** Add File: new.txt\n+hi\n*** Update File: src/a.ts\r\n*** Move to: /etc/cron.d/x\n"
      "@@\n-a\n+b\n*** Delete File: old.txt\n  *** Add File: indented-is-content\n*** End Patch\n";
  // Paths come back in the order they appear. The move target is listed in addition to its source,
  // so an update with a move yields two entries.
  EXPECT_EQ(patch_file_paths(patch),
            (std::vector<std::string>{"new.txt", "src/a.ts", "/etc/cron.d/x", "old.txt"}));
  auto ev = normalize_hook_event(Harness::OpenCode, json{{"tool", "apply_patch"}, {"patch_text", patch}});
  ASSERT_TRUE(ev) << ev.error();
  EXPECT_EQ(ev->action.kind, K::Write);
  // The first path becomes the payload and the rest go to more_paths, here one plus three. Code
  // that checks the payload alone would miss the write to /etc/cron.d/x.
  EXPECT_EQ(ev->action.payload, "new.txt");
  EXPECT_EQ(ev->action.more_paths, (std::vector<std::string>{"src/a.ts", "/etc/cron.d/x", "old.txt"}));
  // OpenClaw passes the patch as params.input.
  ev = normalize_hook_event(Harness::OpenClaw,
                            json{{"toolName", "apply_patch"}, {"params", {{"input", "*** Update File: b.md\n"}}}});
  // ev now holds a new result, so it has to be checked again before it is dereferenced.
  ASSERT_TRUE(ev) << ev.error();
  EXPECT_EQ(ev->action.payload, "b.md");
  // A single file leaves nothing over for more_paths. This patch has no begin or end marker
  // either, so the file header is enough by itself.
  EXPECT_TRUE(ev->action.more_paths.empty());
}

TEST(Normalise, Pi) {
  // Same flat shape as OpenCode but fewer known tools: patch and webfetch are Other here, and
  // their payload is the tool name even though a path or url is present.
  expect_cases(Harness::Pi, {
                                {R"({"tool":"read","path":"a"})", K::Read, "a", "read"},
                                {R"({"tool":"write","path":"a"})", K::Write, "a", "write"},
                                {R"({"tool":"edit","path":"a"})", K::Write, "a", "edit"},
                                {R"({"tool":"bash","command":"ls"})", K::Exec, "ls", "bash"},
                                {R"({"tool":"patch","path":"a"})", K::Other, "patch", "patch"},
                                {R"({"tool":"webfetch","url":"https://a/"})", K::Other, "webfetch", "webfetch"},
                            });
  // An empty object fails on the tool name, before arguments are considered.
  expect_failures(Harness::Pi, {
                                   {R"({})", "Pi: missing 'tool'"},
                                   {R"({"tool":"write"})", "write/edit: missing 'path'"},
                                   {R"({"tool":"bash"})", "bash: missing 'command'"},
                               });
}

TEST(Normalise, OpenClaw) {
  // Two event shapes are accepted. Arguments in params win over those at the top level, so "rm -rf
  // /" is reported and not the outer "ls". When both names are given, tool wins over toolName:
  // "read" beats "exec".
  expect_cases(Harness::OpenClaw, {
                                      {R"({"tool":"read","path":"a"})", K::Read, "a", "read"},
                                      {R"({"tool":"apply_patch","path":"a"})", K::Write, "a", "apply_patch"},
                                      {R"({"tool":"exec","command":"ls"})", K::Exec, "ls", "exec"},
                                      {R"({"tool":"process","command":"top"})", K::Exec, "top", "process"},
                                      {R"({"tool":"code_execution","command":"x"})", K::Exec, "x", "code_execution"},
                                      {R"({"tool":"web_fetch","url":"https://a/"})", K::Fetch, "https://a/",
                                       "web_fetch"},
                                      {R"({"tool":"browser"})", K::Other, "browser", "browser"},
                                      // OpenClaw's own shape: toolName and params
                                      {R"({"toolName":"exec","params":{"command":"rm -rf /"},"command":"ls"})",
                                       K::Exec, "rm -rf /", "exec"},
                                      {R"({"toolName":"write","params":{"path":"/etc/cron.d/x","content":"x"}})",
                                       K::Write, "/etc/cron.d/x", "write"},
                                      {R"({"tool":"read","toolName":"exec","params":{"path":"a"}})", K::Read, "a",
                                       "read"},
                                  });
  // Once params is present the top level is not a fallback: the outer "ls" is ignored and the
  // command counts as missing. process shares the "exec:" prefix, so the message does not always
  // carry the tool's own name.
  expect_failures(Harness::OpenClaw, {
                                         {R"({"name":"read"})", "OpenClaw: missing 'tool'"},
                                         {R"({"tool":"process"})", "exec: missing 'command'"},
                                         {R"({"tool":"web_fetch"})", "web_fetch: missing 'url'"},
                                         {R"({"toolName":"exec","params":{"cmd":"ls"},"command":"ls"})",
                                          "exec: missing 'command'"},
                                     });
}

TEST(Normalise, Hermes) {
  // A url beside the command does not turn terminal into a Fetch, nor does one turn write_file
  // away from Write. search_files without a path means ".". patch comes in two forms: with a path,
  // which is used as it stands, or with patch text, from which "b.py" is read.
  expect_cases(Harness::Hermes,
               {
                   {R"({"tool_name":"terminal","tool_input":{"command":"ls","url":"https://a/"}})", K::Exec, "ls",
                    "terminal"},
                   {R"({"tool_name":"web_extract","tool_input":{"url":"https://a/"}})", K::Fetch, "https://a/",
                    "web_extract"},
                   {R"({"tool_name":"x","tool_input":{"path":"a"}})", K::Other, "x", "x"},
                   {R"({"tool_name":"x"})", K::Other, "x", "x"},
                   // the file tools, by name first: extra arguments do not change what they do
                   {R"({"tool_name":"read_file","tool_input":{"path":"a","offset":1}})", K::Read, "a", "read_file"},
                   {R"({"tool_name":"search_files","tool_input":{"pattern":"x"}})", K::Read, ".", "search_files"},
                   {R"({"tool_name":"search_files","tool_input":{"pattern":"x","path":"/etc"}})", K::Read, "/etc",
                    "search_files"},
                   {R"({"tool_name":"write_file","tool_input":{"path":"/etc/cron.d/x","content":"y","url":"https://a/"}})",
                    K::Write, "/etc/cron.d/x", "write_file"},
                   {R"({"tool_name":"patch","tool_input":{"path":"a.py","old_string":"x","new_string":"y"}})", K::Write,
                    "a.py", "patch"},
                   {R"({"tool_name":"patch","tool_input":{"mode":"patch","patch":"*** Update File: b.py\n"}})",
                    K::Write, "b.py", "patch"},
               });
  // The patch text "x" has no file header and there is no path beside it, so the call is refused
  // instead of passing as a write with an unknown target.
  expect_failures(Harness::Hermes, {{R"({"tool_input":{"command":"ls"}})", "Hermes: missing 'tool_name'"},
                                    {R"({"tool_name":"read_file","tool_input":{}})", "read_file: missing 'path'"},
                                    {R"({"tool_name":"write_file","tool_input":{"content":"x"}})",
                                     "write_file: missing 'path'"},
                                    {R"({"tool_name":"patch","tool_input":{"patch":"x"}})",
                                     "patch: the patch names no file"}});
}

TEST(PostToolReport, PerHarness) {
  // The keys are given out of order and one value contains a space, to pin down how a structured
  // result is turned into text.
  auto r = report_post_tool(Harness::ClaudeCode,
                            json::parse(R"({"tool_name":"Read","tool_response":{"z":1,"a":"t e"}})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->tool, "Read");
  // Keys are sorted and no space is put between tokens, while the space inside "t e" stays. Equal
  // results thus give equal text whatever order the harness sent the keys in.
  EXPECT_EQ(r->result, R"({"a":"t e","z":1})");
  r = report_post_tool(Harness::ClaudeCode, json::parse(R"({"tool_name":"Read"})"));
  ASSERT_TRUE(r);
  // A missing tool_response is not an error: the report succeeds with an empty result.
  EXPECT_EQ(r->result, "");
  r = report_post_tool(Harness::Pi, json::parse(R"({"tool":"read","result":"line \"one\""})"));
  ASSERT_TRUE(r);
  // A string result is passed on as its decoded value, without the JSON quotes and escapes that
  // serialising it would add.
  EXPECT_EQ(r->result, "line \"one\"");
  r = report_post_tool(Harness::OpenClaw, json::parse(R"({"tool":"exec","result":[1,true,null]})"));
  ASSERT_TRUE(r);
  // Anything but a string is serialised, arrays included, and null and true keep their JSON
  // spelling.
  EXPECT_EQ(r->result, "[1,true,null]");
  r = report_post_tool(Harness::OpenClaw, json::parse(R"({"toolName":"exec","result":"x"})"));
  ASSERT_TRUE(r);
  // toolName is accepted here as it is when normalising, so both stages report the same tool for
  // one call.
  EXPECT_EQ(r->tool, "exec");

  // The "post:" prefix sets these errors apart from those of normalising, which start with the
  // harness name, as in "OpenCode: missing 'tool'". The field named still depends on the harness.
  EXPECT_EQ(report_post_tool(Harness::ClaudeCode, json::parse("{}")).error(), "post: missing 'tool_name'");
  EXPECT_EQ(report_post_tool(Harness::OpenCode, json::parse("{}")).error(), "post: missing 'tool'");
  // The event carries both tool and tool_name, so the refusal must come from the harness and not
  // from a missing field. Wiring up one of these harnesses means taking it out of this loop and
  // changing the message.
  for (Harness h : {Harness::Cursor, Harness::Windsurf, Harness::Hermes})
    EXPECT_EQ(report_post_tool(h, json::parse(R"({"tool":"x","tool_name":"y"})")).error(),
              "post-tool reporting is wired for claude-code, opencode, pi, and openclaw");
}
