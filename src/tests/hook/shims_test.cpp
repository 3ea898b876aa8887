// The OpenCode and Pi shims run in Node against a stand-in gate: the event
// they pipe, the arguments, and how they read the gate's exit status. The
// TypeScript is transpiled with the typescript package (installed into the
// test cache).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "hook/shims.hpp"
#include "process.hpp"

namespace fs = std::filesystem;

namespace {

// The pinned TypeScript compiler the driver loads, from the test peers' cache
// (its directory is the first line of the answer).
vorn::test::Run typescript_peer(const fs::path& src) {
  return vorn::test::run({"/bin/bash", (src / "scripts" / "npm-peer").string(), "typescript@5.6.3"},
                         {{"HOME", std::getenv("HOME") ? std::getenv("HOME") : "/root"},
                          {"VORN_TEST_CACHE", std::getenv("VORN_TEST_CACHE") ? std::getenv("VORN_TEST_CACHE") : ""}});
}

constexpr const char* kDriver = R"js(
const fs = require("fs");
const path = require("path");
const ts = require(path.join(process.env.TS_DIR, "node_modules", "typescript"));
const dir = process.env.WORK;
const log = (x) => process.stdout.write(JSON.stringify(x) + "\n");
async function load(name) {
  const src = fs.readFileSync(path.join(dir, name + ".ts"), "utf8");
  const out = ts.transpileModule(src, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } });
  fs.writeFileSync(path.join(dir, name + ".mjs"), out.outputText);
  return import(path.join(dir, name + ".mjs"));
}
function gate(status, err) { process.env.FAKE_STATUS = String(status); process.env.FAKE_ERR = err; }
(async () => {
  gate(0, "");
  const oc = await (await load("opencode")).VornGate();
  const call = async (hook, input, output) => {
    try { await oc[hook](input, output); return "ok"; } catch (e) { return "threw:" + e.message; }
  };
  log(await call("tool.execute.before", { tool: "read" }, { args: { filePath: "a.ts", path: "b" } }));
  log(await call("tool.execute.before", { tool: "read" }, { args: { file_path: "c.ts" } }));
  log(await call("tool.execute.before", { tool: "webfetch" }, { args: { url: "https://x/" } }));
  log(await call("tool.execute.before", { tool: "apply_patch" }, { args: { patchText: "*** Add File: n.txt\n" } }));
  gate(2, "  Vorn blocked this call (guardrails): no \n");
  log(await call("tool.execute.before", { tool: "bash" }, { args: { command: "rm -rf /" } }));
  gate(2, "");
  log(await call("tool.execute.before", { tool: "bash" }, {}));
  gate(1, "oops");
  log(await call("tool.execute.before", { tool: "bash" }, { args: { command: "ls" } }));
  gate("kill", "");
  log(await call("tool.execute.before", { tool: "bash" }, { args: { command: "ls" } }));
  gate(2, "ignored");
  log(await call("tool.execute.after", { tool: "read" }, { output: "file text" }));
  log(await call("tool.execute.after", { tool: "read" }, { output: { a: 1 } }));
  log(await call("tool.execute.after", { tool: "read" }, {}));

  gate(0, "");
  const handlers = {};
  (await load("pi")).default({ on: (ev, fn) => { handlers[ev] = fn; } });
  log(await handlers.tool_call({ toolName: "bash", input: { command: "ls" } }) ?? "allow");
  gate(2, " blocked! ");
  log(await handlers.tool_call({ toolName: "read", input: { path: "/etc/shadow" } }));
  gate(2, "");
  log(await handlers.tool_call({ toolName: "edit" }));
  gate("kill", "");
  log(await handlers.tool_call({ toolName: "bash", input: { command: "ls" } }));
  log(await handlers.tool_result({ toolName: "read", content: [{ type: "text", text: "a" }, { type: "image" }, { text: "b" }] }) ?? "done");
})();
)js";

constexpr const char* kFakeGate =
    "#!/bin/sh\n"
    "printf '%s|' \"$*\" >> \"$WORK/calls\"\n"
    "cat >> \"$WORK/calls\"\n"
    "printf '\\n' >> \"$WORK/calls\"\n"
    "printf '%s' \"$FAKE_ERR\" >&2\n"
    "[ \"$FAKE_STATUS\" = kill ] && kill -9 $$\n"
    "exit \"$FAKE_STATUS\"\n";

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(Shims, RunAgainstAStandInGate) {
  if (!fs::exists("/usr/bin/node")) GTEST_SKIP() << "node is not installed";
  const fs::path src = fs::path(VORN_SOURCE_DIR);
  auto peer = typescript_peer(src);
  if (peer.status != 0) GTEST_SKIP() << "typescript could not be installed: " << peer.err;
  std::string ts_dir = peer.out.substr(0, peer.out.find('\n'));

  const fs::path work = vorn::test::make_temp_dir("shims");
  std::ofstream(work / "opencode.ts") << vorn::hook::opencode_shim();
  std::ofstream(work / "pi.ts") << vorn::hook::pi_shim();
  std::ofstream(work / "driver.cjs") << kDriver;
  std::ofstream(work / "gate.sh") << kFakeGate;
  fs::permissions(work / "gate.sh", fs::perms::owner_all);

  auto r = vorn::test::run({"/usr/bin/node", (work / "driver.cjs").string()},
                           {{"TS_DIR", ts_dir}, {"WORK", work.string()}, {"VORN_BIN", (work / "gate.sh").string()},
                            {"PATH", "/usr/bin:/bin"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "\"ok\"\n\"ok\"\n\"ok\"\n\"ok\"\n"
            "\"threw:Vorn blocked this call (guardrails): no\"\n"
            "\"threw:Vorn blocked this call\"\n"
            "\"ok\"\n"
            "\"threw:Vorn blocked this call: the gate ended without a status (SIGKILL)\"\n"
            "\"ok\"\n\"ok\"\n\"ok\"\n"
            "\"allow\"\n"
            "{\"block\":true,\"reason\":\"blocked!\"}\n"
            "{\"block\":true,\"reason\":\"Vorn blocked this call\"}\n"
            "{\"block\":true,\"reason\":\"Vorn blocked this call: the gate ended without a status (SIGKILL)\"}\n"
            "\"done\"\n");
  EXPECT_EQ(slurp(work / "calls"),
            "hook --harness opencode|{\"tool\":\"read\",\"path\":\"a.ts\"}\n"
            "hook --harness opencode|{\"tool\":\"read\",\"path\":\"c.ts\"}\n"
            "hook --harness opencode|{\"tool\":\"webfetch\",\"url\":\"https://x/\"}\n"
            "hook --harness opencode|{\"tool\":\"apply_patch\",\"patch_text\":\"*** Add File: n.txt\\n\"}\n"
            "hook --harness opencode|{\"tool\":\"bash\",\"command\":\"rm -rf /\"}\n"
            "hook --harness opencode|{\"tool\":\"bash\"}\n"
            "hook --harness opencode|{\"tool\":\"bash\",\"command\":\"ls\"}\n"
            "hook --harness opencode|{\"tool\":\"bash\",\"command\":\"ls\"}\n"
            "hook --post --harness opencode|{\"tool\":\"read\",\"result\":\"file text\"}\n"
            "hook --post --harness opencode|{\"tool\":\"read\",\"result\":\"{\\\"a\\\":1}\"}\n"
            "hook --post --harness opencode|{\"tool\":\"read\",\"result\":\"\\\"\\\"\"}\n"
            "hook --harness pi|{\"tool\":\"bash\",\"command\":\"ls\"}\n"
            "hook --harness pi|{\"tool\":\"read\",\"path\":\"/etc/shadow\"}\n"
            "hook --harness pi|{\"tool\":\"edit\"}\n"
            "hook --harness pi|{\"tool\":\"bash\",\"command\":\"ls\"}\n"
            "hook --post --harness pi|{\"tool\":\"read\",\"result\":\"ab\"}\n");

  // A gate that cannot be started blocks, in both shims.
  r = vorn::test::run({"/usr/bin/node", "-e",
                       "const ts=require(process.env.TS_DIR+'/node_modules/typescript');"
                       "const fs=require('fs');"
                       "const tr=(n)=>{fs.writeFileSync(process.env.WORK+'/'+n+'2.mjs',ts.transpileModule("
                       "fs.readFileSync(process.env.WORK+'/'+n+'.ts','utf8'),"
                       "{compilerOptions:{module:ts.ModuleKind.ESNext}}).outputText);return import(process.env.WORK+'/'+n+'2.mjs');};"
                       "(async()=>{const h={};(await tr('pi')).default({on:(e,f)=>h[e]=f});"
                       "console.log(JSON.stringify(await h.tool_call({toolName:'bash',input:{command:'ls'}})));"
                       "const oc=await (await tr('opencode')).VornGate();"
                       "try{await oc['tool.execute.before']({tool:'bash'},{args:{command:'ls'}});console.log('ok');}"
                       "catch(e){console.log(e.message);}})();"},
                      {{"TS_DIR", ts_dir}, {"WORK", work.string()}, {"VORN_BIN", (work / "missing").string()},
                       {"PATH", "/usr/bin:/bin"}});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string why = "Vorn blocked this call: the gate could not be run (spawnSync " + (work / "missing").string() +
                          " ENOENT)";
  EXPECT_EQ(r.out, "{\"block\":true,\"reason\":\"" + why + "\"}\n" + why + "\n");
  std::error_code ec;
  fs::remove_all(work, ec);
}

TEST(Shims, FindTheGateOnPathOrThroughVornBin) {
  // Neither shim writes the gate's path: with VORN_BIN unset they run `vorn`
  // from the harness's PATH, and where that has none every call is blocked.
  if (!fs::exists("/usr/bin/node")) GTEST_SKIP() << "node is not installed";
  if (fs::exists("/usr/bin/vorn") || fs::exists("/bin/vorn")) GTEST_SKIP() << "vorn is installed in /usr/bin or /bin";
  const fs::path src = fs::path(VORN_SOURCE_DIR);
  auto peer = typescript_peer(src);
  if (peer.status != 0) GTEST_SKIP() << "typescript could not be installed: " << peer.err;
  std::string ts_dir = peer.out.substr(0, peer.out.find('\n'));

  const fs::path work = vorn::test::make_temp_dir("shims-path");
  std::ofstream(work / "opencode.ts") << vorn::hook::opencode_shim();
  std::ofstream(work / "pi.ts") << vorn::hook::pi_shim();
  fs::create_directory(work / "bin");
  std::ofstream(work / "bin" / "vorn") << kFakeGate;
  fs::permissions(work / "bin" / "vorn", fs::perms::owner_all);
  // One bash call through each shim; the stand-in gate denies it.
  const std::string driver =
      "const ts=require(process.env.TS_DIR+'/node_modules/typescript');"
      "const fs=require('fs');"
      "const tr=(n)=>{fs.writeFileSync(process.env.WORK+'/'+n+'.mjs',ts.transpileModule("
      "fs.readFileSync(process.env.WORK+'/'+n+'.ts','utf8'),"
      "{compilerOptions:{module:ts.ModuleKind.ESNext}}).outputText);return import(process.env.WORK+'/'+n+'.mjs');};"
      "(async()=>{const oc=await (await tr('opencode')).VornGate();"
      "try{await oc['tool.execute.before']({tool:'bash'},{args:{command:'ls'}});console.log('ok');}"
      "catch(e){console.log(e.message);}"
      "const h={};(await tr('pi')).default({on:(e,f)=>h[e]=f});"
      "console.log((await h.tool_call({toolName:'bash',input:{command:'ls'}}))?.reason ?? 'allow');})();";
  struct Case {
    const char* label;
    std::map<std::string, std::string> env;
    std::string expected;  // each shim's answer, OpenCode first
    bool gated;
  };
  const std::string unrun = "Vorn blocked this call: the gate could not be run (spawnSync vorn ENOENT)\n";
  const Case cases[] = {
      {"PATH without vorn", {{"PATH", "/usr/bin:/bin"}}, unrun + unrun, false},
      {"vorn on PATH", {{"PATH", (work / "bin").string() + ":/usr/bin:/bin"}}, "denied\ndenied\n", true},
      {"VORN_BIN", {{"PATH", "/usr/bin:/bin"}, {"VORN_BIN", (work / "bin" / "vorn").string()}}, "denied\ndenied\n", true},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove(work / "calls", ec);
    auto env = c.env;
    env["TS_DIR"] = ts_dir;
    env["WORK"] = work.string();
    env["FAKE_STATUS"] = "2";
    env["FAKE_ERR"] = "denied";
    auto r = vorn::test::run({"/usr/bin/node", "-e", driver}, env);
    EXPECT_EQ(r.status, 0) << c.label << ": " << r.err;
    EXPECT_EQ(r.out, c.expected) << c.label;
    EXPECT_EQ(slurp(work / "calls"), c.gated ? "hook --harness opencode|{\"tool\":\"bash\",\"command\":\"ls\"}\n"
                                               "hook --harness pi|{\"tool\":\"bash\",\"command\":\"ls\"}\n"
                                             : "")
        << c.label;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}
