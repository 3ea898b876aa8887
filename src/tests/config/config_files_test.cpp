// Configuration files (.vorn.json and the user ceiling file): the format,
// `extends` chains, and how environment, project file, user file and
// VORN_MAX_PROFILE combine into the hook's configuration.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "config/config_file.hpp"
#include "config/hook_config.hpp"
#include "config/protected_files.hpp"

namespace fs = std::filesystem;
using namespace vorn::config;
using vorn::gateway::Capability;
using vorn::gateway::CapSet;
using vorn::hook::GuardMode;

namespace {

// SetUp clears these and TearDown restores them. A test that sets a variable missing from this
// list would leak it into the tests that run after it in the same process.
constexpr const char* kVars[] = {"VORN_WORKSPACE", "VORN_PROFILE",       "VORN_MAX_PROFILE", "VORN_EGRESS_ALLOW",
                                 "VORN_EGRESS_SCHEMES", "XDG_CONFIG_HOME", "HOME",             "VORN_HOOK_MODE"};

// Gives each test an empty workspace and home under a new temporary root, with the listed
// variables cleared except VORN_WORKSPACE and HOME, which point into that root. Tests then write
// files, set variables and call load(), which leaves the warnings of that call in `warnings_`.
class ConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto v : kVars) {
      // The value is copied into a std::string before unsetenv, since the pointer from getenv need
      // not stay valid afterwards.
      if (const char* s = std::getenv(v)) saved_.emplace_back(v, s);
      ::unsetenv(v);
    }
    char tmpl[] = "/tmp/vorn-config-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    // The tests compare paths and messages literally, so links in the temporary path, such as a
    // linked /tmp, are resolved before other paths are built from it.
    root_ = fs::canonical(tmpl);
    ws_ = root_ / "ws";
    home_ = root_ / "home";
    fs::create_directories(ws_);
    fs::create_directories(home_);
    ::setenv("VORN_WORKSPACE", ws_.c_str(), 1);
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    // With an error_code, remove_all reports a failure instead of throwing, so the variables are
    // restored in any case.
    std::error_code ec;
    fs::remove_all(root_, ec);
    // All are cleared first and only the saved ones set again, so a variable that was absent
    // before the test is absent after it.
    for (auto v : kVars) ::unsetenv(v);
    for (auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
  }
  // Creates missing parent directories and replaces an existing file. The stream is a temporary,
  // so it is flushed and closed when the statement ends and the text is on disk before the loader
  // runs.
  static void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  // Where user_config_path points while XDG_CONFIG_HOME is unset and HOME is `home_`, the state
  // SetUp leaves.
  fs::path user_file() const { return home_ / ".config" / "vorn" / "config.json"; }
  // Captures stderr around the call and overwrites `warnings_`, so a check of it concerns the
  // latest load only. A failed load is recorded as a test failure and yields a default HookConfig,
  // so the caller can go on; tests that expect failure call load_hook_config directly.
  HookConfig load(std::optional<GuardMode> requested = std::nullopt) {
    testing::internal::CaptureStderr();
    auto cfg = load_hook_config(requested);
    warnings_ = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(cfg.has_value());
    return cfg.value_or(HookConfig{});
  }

  // `ws_` and `home_` are siblings under `root_`, so a file placed directly in `root_` lies
  // outside the workspace.
  fs::path root_, ws_, home_;
  std::string warnings_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// The capability sets expected for the profiles reviewer, builder and ops, written out so that a
// change to a profile shows up as a failure. Each contains the one before: builder adds FsWrite,
// ops adds NetOutbound and ProcExec. Intersecting two of them therefore gives the smaller.
const CapSet kReviewer{Capability::FsRead, Capability::SandboxRun};
const CapSet kBuilder{Capability::FsRead, Capability::FsWrite, Capability::SandboxRun};
const CapSet kOps{Capability::FsRead, Capability::FsWrite, Capability::SandboxRun, Capability::NetOutbound,
                  Capability::ProcExec};

}  // namespace

TEST_F(ConfigFiles, DefaultsWithNoVariableAndNoFile) {
  ::unsetenv("HOME");
  // With HOME and XDG_CONFIG_HOME both unset there is no user file path at all. VORN_WORKSPACE is
  // still set by SetUp. What remains are the built-in defaults: ride-along mode, the reviewer set,
  // no hosts and https only.
  HookConfig c = load();
  EXPECT_EQ(c.workspace, ws_);
  EXPECT_EQ(c.mode, GuardMode::RideAlong);
  EXPECT_EQ(c.granted, kReviewer);
  EXPECT_TRUE(c.egress.hosts.empty());
  EXPECT_EQ(c.egress.schemes, std::set<std::string>{"https"});
  EXPECT_EQ(warnings_, "");
}

TEST_F(ConfigFiles, UnusableWorkspaceIsTheOnlyFailure) {
  ::setenv("VORN_WORKSPACE", (root_ / "missing").c_str(), 1);
  auto cfg = load_hook_config(std::nullopt);
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error(), "No such file or directory");
}

// Each broken project file is ignored with the warning naming the file and
// the problem; the layer it would have given is empty.
TEST_F(ConfigFiles, BrokenProjectFilesAreIgnoredWithTheirMessage) {
  // `message` is the start of the problem text, not all of it: for malformed JSON the parser's
  // detail follows.
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {R"({"mode":"sideways"})", "unknown mode \"sideways\""},
      {R"({"mode":"guardrails","colour":"red"})",
       "unknown config key \"colour\" (known: extends, mode, profile, capabilities, egress)"},
      {R"({"extends":"base.json"})", "\"extends\" must be an array of strings"},
      {R"({"egress":["a",1]})", "\"egress\" entries must be strings"},
      {R"({"mode":3})", "\"mode\" must be a string"},
      {R"({"profile":false})", "\"profile\" must be a string"},
      {R"({"capabilities":["fs.read","FS.WRITE"]})", "unknown capability \"FS.WRITE\""},
      {R"({"profile":"root"})", "unknown profile \"root\""},
      {R"([1,2])", "config must be a JSON object"},
      {R"({"mode":)", "invalid config JSON: "},
  };
  for (const auto& c : cases) {
    write(ws_ / ".vorn.json", c.text);
    HookConfig cfg = load(GuardMode::Guardrails);
    const std::string prefix = "vorn hook: ignoring " + (ws_ / ".vorn.json").string() + " — " + c.message;
    // Only as many characters as the prefix has are compared, which leaves the tail free; the next
    // line still requires the warning to end its line.
    EXPECT_EQ(warnings_.substr(0, prefix.size()), prefix) << c.text;
    EXPECT_EQ(warnings_.back(), '\n');
    // The requested mode and the default grant survive, so a bad file costs only its own layer and
    // does not make the load fail.
    EXPECT_EQ(cfg.mode, GuardMode::Guardrails);
    EXPECT_EQ(cfg.granted, kReviewer);
  }
}

TEST_F(ConfigFiles, JsonErrorsDoNotEchoTheFile) {
  // The unquoted word makes the parser stop right at text that might be sensitive. The warning may
  // give a position but must not quote what stands there.
  write(ws_ / ".vorn.json", R"({"mode": secret-token-value})");
  load();
  EXPECT_NE(warnings_.find("invalid config JSON: parse error at line 1, column"), std::string::npos) << warnings_;
  EXPECT_EQ(warnings_.find("secret"), std::string::npos) << warnings_;
}

TEST_F(ConfigFiles, ModeFromProjectFileIsCaseInsensitive) {
  write(ws_ / ".vorn.json", R"({"mode":"Guard"})");
  // `guard` is accepted as another spelling of guardrails, in whatever case.
  EXPECT_EQ(load().mode, GuardMode::Guardrails);
  EXPECT_EQ(warnings_, "");
}

TEST_F(ConfigFiles, NullMembersCountAsAbsent) {
  // Null differs from a wrong type: `"profile":false` is an error that discards the file, while
  // `"profile":null` leaves the field unset and the defaults apply.
  write(ws_ / ".vorn.json", R"({"mode":null,"profile":null,"capabilities":null,"egress":null,"extends":null})");
  HookConfig c = load();
  EXPECT_EQ(warnings_, "");
  EXPECT_EQ(c.mode, GuardMode::RideAlong);
  EXPECT_EQ(c.granted, kReviewer);
}

// `base.json` is named by conf/mid.json and so means conf/base.json, not a file beside .vorn.json.
// The host list passes through two levels unchanged, while the mode `containment` from the base is
// replaced by mid's `guard`, even though that is the weaker one.
TEST_F(ConfigFiles, ExtendsChainsResolveRelativeToTheNamingFile) {
  write(ws_ / "conf/base.json", R"({"egress":["api.example.com"],"mode":"containment"})");
  write(ws_ / "conf/mid.json", R"({"extends":["base.json"],"mode":"guard"})");
  write(ws_ / ".vorn.json", R"({"extends":["conf/mid.json"],"profile":"builder"})");
  HookConfig c = load();
  EXPECT_EQ(warnings_, "");
  EXPECT_EQ(c.mode, GuardMode::Guardrails);  // mid overrides what it inherits
  EXPECT_EQ(c.granted, kBuilder);
  EXPECT_EQ(c.egress.hosts, std::set<std::string>{"api.example.com"});
}

// Entries are merged in order and field by field: b.json replaces the mode, but it sets no
// profile, so `ops` from a.json stays. The resolved result no longer carries an `extends` list.
TEST_F(ConfigFiles, LaterExtendsEntryOverridesEarlier) {
  write(ws_ / "a.json", R"({"mode":"guard","profile":"ops"})");
  write(ws_ / "b.json", R"({"mode":"containment"})");
  write(ws_ / "main.json", R"({"extends":["a.json","b.json"]})");
  auto c = load_config(ws_ / "main.json");
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->mode, "containment");
  EXPECT_EQ(c->profile, "ops");
  EXPECT_TRUE(c->extends.empty());
}

// The profile is weighed against capabilities only after merging. The merged file holds both
// `fs.read` and `ops`, and the explicit list decides, so naming a wider profile does not undo an
// inherited restriction.
TEST_F(ConfigFiles, InheritedCapabilitiesWinOverOwnProfile) {
  write(ws_ / "base.json", R"({"capabilities":["fs.read"]})");
  write(ws_ / ".vorn.json", R"({"extends":["base.json"],"profile":"ops"})");
  EXPECT_EQ(load().granted, CapSet{Capability::FsRead});
}

// A file may be reached only once in a load. top.json has no real loop, but shared.json is reached
// through left.json and again through right.json, and that second arrival is reported as a cycle
// too.
TEST_F(ConfigFiles, CyclesAndDiamondsFail) {
  write(ws_ / "self.json", R"({"extends":["self.json"]})");
  write(ws_ / "a.json", R"({"extends":["b.json"]})");
  write(ws_ / "b.json", R"({"extends":["a.json"]})");
  write(ws_ / "shared.json", R"({"mode":"guard"})");
  write(ws_ / "left.json", R"({"extends":["shared.json"]})");
  write(ws_ / "right.json", R"({"extends":["shared.json"]})");
  write(ws_ / "top.json", R"({"extends":["left.json","right.json"]})");
  struct Case {
    const char* file;
    std::string message;
  };
  // The message names the file that was met a second time: for a.json the path is a, b, a, so it
  // names a.json.
  const Case cases[] = {
      {"self.json", "`extends` cycle through " + (ws_ / "self.json").string()},
      {"a.json", "`extends` cycle through " + (ws_ / "a.json").string()},
      {"top.json", "`extends` cycle through " + (ws_ / "shared.json").string()},
  };
  for (const auto& c : cases) {
    auto r = load_config(ws_ / c.file);
    ASSERT_FALSE(r) << c.file;
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST_F(ConfigFiles, MissingInheritedFileNamesItsPath) {
  write(ws_ / ".vorn.json", R"({"extends":["nope.json"]})");
  load();
  // Two paths appear: the project file that is ignored as a whole, and the inherited file that
  // could not be read.
  EXPECT_EQ(warnings_, "vorn hook: ignoring " + (ws_ / ".vorn.json").string() + " — reading " +
                           (ws_ / "nope.json").string() + ": No such file or directory\n");
}

// A project file may only inherit from inside the workspace; the user file
// may name any path.
TEST_F(ConfigFiles, ProjectExtendsStayInsideTheWorkspace) {
  // The outside file asks for `ops`, so if any entry below were followed the grant would be wider
  // than reviewer and the check would notice.
  write(root_ / "outside.json", R"({"mode":"ride-along","profile":"ops"})");
  fs::create_symlink(root_ / "outside.json", ws_ / "link.json");
  // Four ways out: an absolute path, a parent step, a parent step hidden behind a directory that
  // does not exist, and a link whose own name lies inside the workspace.
  const std::string entries[] = {(root_ / "outside.json").string(), "../outside.json", "sub/../../outside.json",
                                 "link.json"};
  for (const auto& e : entries) {
    write(ws_ / ".vorn.json", R"({"extends":[")" + e + R"("]})");
    HookConfig c = load();
    EXPECT_NE(warnings_.find("`extends` entry \"" + e + "\""), std::string::npos) << warnings_;
    EXPECT_EQ(c.granted, kReviewer) << e;
  }
  write(user_file(), R"({"extends":[")" + (root_ / "outside.json").string() + R"("]})");
  ::unlink((ws_ / ".vorn.json").c_str());
  // The project file has been removed, so the grant comes from the user file alone, and the
  // outside path that was refused before is followed.
  EXPECT_EQ(load().granted, kOps);
  EXPECT_EQ(warnings_, "");
}

TEST_F(ConfigFiles, AFifoIsNotReadAsAConfigFile) {
  // A blocking open of a FIFO waits until a writer appears. None does here, so a loader that
  // simply opened the file would hang the test.
  ASSERT_EQ(::mkfifo((ws_ / ".vorn.json").c_str(), 0600), 0);
  load();
  EXPECT_EQ(warnings_, "vorn hook: ignoring " + (ws_ / ".vorn.json").string() + " — reading " +
                           (ws_ / ".vorn.json").string() + ": not a regular file\n");
}

TEST_F(ConfigFiles, EnvironmentOverridesProjectFile) {
  write(ws_ / ".vorn.json", R"({"profile":"ops","mode":"containment","egress":["a.example"]})");
  ::setenv("VORN_PROFILE", "builder", 1);
  ::setenv("VORN_EGRESS_ALLOW", " B.example ,, ", 1);
  // The requested mode replaces the file's, even though guardrails is weaker than containment. The
  // host list is replaced, not merged: ` B.example ,, ` is split, trimmed and lowercased to the
  // single host b.example, and a.example is gone.
  HookConfig c = load(GuardMode::Guardrails);
  EXPECT_EQ(c.granted, kBuilder);
  EXPECT_EQ(c.mode, GuardMode::Guardrails);
  EXPECT_EQ(c.egress.hosts, std::set<std::string>{"b.example"});
  ::unsetenv("VORN_PROFILE");
  ::unsetenv("VORN_EGRESS_ALLOW");
  // With the variables gone and no mode requested, the values of the unchanged project file
  // return.
  c = load();
  EXPECT_EQ(c.granted, kOps);
  EXPECT_EQ(c.mode, GuardMode::Containment);
}

TEST_F(ConfigFiles, EgressOnlyCommasIsPresentAndEmpty) {
  write(ws_ / ".vorn.json", R"({"egress":["a.example"]})");
  ::setenv("VORN_EGRESS_ALLOW", ",,,", 1);
  // A value of commas alone still counts as set, so its empty list replaces the project's hosts.
  EXPECT_TRUE(load().egress.hosts.empty());
  ::setenv("VORN_EGRESS_ALLOW", "   ", 1);  // blank: absent, the project list stands
  EXPECT_EQ(load().egress.hosts, std::set<std::string>{"a.example"});
}

TEST_F(ConfigFiles, UnknownProfileInEnvironmentIsSilentlyAbsent) {
  write(ws_ / ".vorn.json", R"({"profile":"builder"})");
  ::setenv("VORN_PROFILE", "wizard", 1);
  // An unknown profile in the environment falls through to the project file without a word,
  // whereas the same mistake in a project file produces a warning and discards that file.
  EXPECT_EQ(load().granted, kBuilder);
  EXPECT_EQ(warnings_, "");
}

// The user file limits each field separately. ops cut by reviewer gives reviewer, the mode becomes
// the stricter of guardrails and containment, and the hosts are intersected without regard to
// case, which leaves b.example.
TEST_F(ConfigFiles, UserFileIsACeiling) {
  write(ws_ / ".vorn.json", R"({"profile":"ops","mode":"ride-along","egress":["a.example","b.example"]})");
  write(user_file(), R"({"profile":"reviewer","mode":"containment","egress":["B.EXAMPLE"]})");
  HookConfig c = load(GuardMode::Guardrails);
  EXPECT_EQ(c.granted, kReviewer);
  EXPECT_EQ(c.mode, GuardMode::Containment);
  EXPECT_EQ(c.egress.hosts, std::set<std::string>{"b.example"});
}

TEST_F(ConfigFiles, UserFileSuppliesWhatNothingElseSets) {
  write(user_file(), R"({"egress":["only.example"]})");
  // A ceiling over a field that no other source sets becomes the value itself.
  EXPECT_EQ(load().egress.hosts, std::set<std::string>{"only.example"});
}

TEST_F(ConfigFiles, MaxProfileNarrowsTheUserCeiling) {
  write(user_file(), R"({"capabilities":["fs.read","net.outbound"]})");
  ::setenv("VORN_MAX_PROFILE", "builder", 1);
  // builder holds fs.read but not net.outbound, so of the user's two capabilities only fs.read is
  // left.
  EXPECT_EQ(load().granted, CapSet{Capability::FsRead});
}

TEST_F(ConfigFiles, MaxProfileAloneCapsTheProject) {
  write(ws_ / ".vorn.json", R"({"profile":"ops"})");
  ::setenv("VORN_MAX_PROFILE", "reviewer", 1);
  EXPECT_EQ(load().granted, kReviewer);
  ::setenv("VORN_MAX_PROFILE", "emperor", 1);
  // An unknown name here removes the ceiling instead of choosing the narrowest one, so the
  // project's ops stands in full; the warning is the only sign of it.
  EXPECT_EQ(load().granted, kOps);
  EXPECT_EQ(warnings_, "vorn: unknown VORN_MAX_PROFILE 'emperor' — ignoring (no ceiling)\n");
}

TEST_F(ConfigFiles, BrokenUserFileIsIgnoredWithWarning) {
  write(user_file(), "{");
  HookConfig c = load();
  // rfind with position 0 tests for a prefix; the parser's detail after it is left open.
  EXPECT_EQ(warnings_.rfind("vorn hook: ignoring " + user_file().string() + " — invalid config JSON: ", 0), 0u);
  EXPECT_EQ(c.granted, kReviewer);
}

// XDG_CONFIG_HOME comes first, and an empty value counts as unset and falls back to HOME. With
// neither variable there is no path, not a relative one.
TEST_F(ConfigFiles, UserConfigPath) {
  ::setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
  EXPECT_EQ(user_config_path(), fs::path("/x/cfg/vorn/config.json"));
  ::setenv("XDG_CONFIG_HOME", "", 1);
  ::setenv("HOME", "/h", 1);
  EXPECT_EQ(user_config_path(), fs::path("/h/.config/vorn/config.json"));
  ::setenv("HOME", " /h ", 1);  // used untrimmed
  EXPECT_EQ(user_config_path(), fs::path(" /h /.config/vorn/config.json"));
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(user_config_path(), std::nullopt);
}

TEST_F(ConfigFiles, ClampAndOverlayFieldByField) {
  ConfigLayer base{kOps, std::vector<std::string>{"a", "B", "c"}, GuardMode::Guardrails};
  ConfigLayer ceiling{kBuilder, std::vector<std::string>{"b", "c"}, GuardMode::RideAlong};
  ConfigLayer r = clamp_layer(base, ceiling);
  EXPECT_EQ(r.granted, kBuilder);
  // Hosts are matched without regard to case but keep the spelling and order of the base: `a` is
  // dropped, `B` matches `b` and stays `B`.
  EXPECT_EQ(r.egress, (std::vector<std::string>{"B", "c"}));
  // The stricter mode wins, so a ride-along ceiling does not weaken guardrails.
  EXPECT_EQ(r.mode, GuardMode::Guardrails);
  ConfigLayer none;
  // Fields absent from the base take the ceiling's value instead of staying absent.
  ConfigLayer one = clamp_layer(none, ceiling);
  EXPECT_EQ(one.granted, kBuilder);
  EXPECT_EQ(one.mode, GuardMode::RideAlong);
  // In an overlay the first layer wins wherever it has a value, and a present but empty host list
  // is a value. It therefore hides the base's three hosts, while the two absent fields come from
  // the base.
  ConfigLayer o = overlay_layers(ConfigLayer{std::nullopt, std::vector<std::string>{}, std::nullopt}, base);
  EXPECT_EQ(o.granted, kOps);
  EXPECT_EQ(o.egress, std::vector<std::string>{});
  EXPECT_EQ(o.mode, GuardMode::Guardrails);
}

TEST_F(ConfigFiles, SchemesComeFromTheEnvironment) {
  ::setenv("VORN_EGRESS_SCHEMES", " HTTP ,https,,", 1);
  EXPECT_EQ(load().egress.schemes, (std::set<std::string>{"http", "https"}));
}

// The floor that the hook command carries holds when the project file is
// gone, and a project file can still tighten it.
TEST_F(ConfigFiles, TheFloorIsTheLeastModeInForce) {
  // Calls the loader directly because load() has no floor parameter. No mode is requested, so only
  // the floor and the project file decide.
  auto with_floor = [&](std::optional<GuardMode> floor) {
    auto cfg = load_hook_config(std::nullopt, floor);
    EXPECT_TRUE(cfg.has_value());
    return cfg ? cfg->mode : GuardMode::RideAlong;
  };
  EXPECT_EQ(with_floor(GuardMode::Guardrails), GuardMode::Guardrails);  // no file at all
  write(ws_ / ".vorn.json", R"({"mode":"ride-along"})");
  // The file's ride-along is raised to the floor; further down, containment is already stricter
  // and stays.
  EXPECT_EQ(with_floor(GuardMode::Guardrails), GuardMode::Guardrails);
  write(ws_ / ".vorn.json", R"({"mode":"containment"})");
  EXPECT_EQ(with_floor(GuardMode::Guardrails), GuardMode::Containment);
  EXPECT_EQ(with_floor(std::nullopt), GuardMode::Containment);
}

// A configuration file that is there but cannot be used is named in the
// configuration, so that the hook can refuse every call; a missing one is
// not.
TEST_F(ConfigFiles, UnusableFilesAreReportedNotSkipped) {
  EXPECT_TRUE(load().broken.empty());
  struct Case {
    const char* project;
    const char* base;  // cfg/base.json, when written
    std::string named;
  };
  // In the last two cases the fault lies in the inherited file, yet the entry names .vorn.json,
  // the file whose layer is lost.
  const Case cases[] = {
      {"{", nullptr, ".vorn.json"},
      {R"({"mode":"strict"})", nullptr, ".vorn.json"},
      {R"({"extends":["cfg/base.json"],"profile":"builder"})", nullptr, ".vorn.json"},  // the base deleted
      {R"({"extends":["cfg/base.json"],"profile":"builder"})", "not json", ".vorn.json"},
  };
  for (const auto& c : cases) {
    // Removes the base written by an earlier case, so that a case without one really tests a
    // missing file.
    fs::remove_all(ws_ / "cfg");
    write(ws_ / ".vorn.json", c.project);
    if (c.base) write(ws_ / "cfg" / "base.json", c.base);
    const HookConfig cfg = load();
    ASSERT_EQ(cfg.broken.size(), 1u) << c.project;
    EXPECT_EQ(cfg.broken[0].path, ws_ / c.named);
    EXPECT_FALSE(cfg.broken[0].error.empty());
  }
  // The project file goes first, so the single entry expected below can only be the user file's.
  fs::remove(ws_ / ".vorn.json");
  write(user_file(), "[1,");
  const HookConfig cfg = load();
  ASSERT_EQ(cfg.broken.size(), 1u);
  EXPECT_EQ(cfg.broken[0].path, user_file());
  // A directory on the way that cannot be searched hides whether the file
  // exists: that is not "absent". (Root searches every directory.)
  if (::geteuid() != 0) {
    fs::remove(user_file());
    write(ws_ / ".vorn.json", R"({"mode":"guardrails"})");
    // Read and write without execute: the directory can be listed, but names in it cannot be
    // looked up.
    fs::permissions(ws_, fs::perms::owner_read | fs::perms::owner_write);
    std::vector<BrokenConfigFile> broken;
    (void)file_layer(ws_ / ".vorn.json", ws_, &broken);
    // Search permission has to be back before the check and before TearDown, which could not empty
    // the directory otherwise.
    fs::permissions(ws_, fs::perms::owner_all);
    EXPECT_EQ(broken.size(), 1u);
  }
}

// An allowlist configured anywhere stays configured when the ceiling
// leaves nothing of it: no destination is then allowed.
TEST_F(ConfigFiles, AnEmptyIntersectionIsConfiguredAndEmpty) {
  // `egress_configured` separates two states that both show an empty host set: no allowlist
  // anywhere, and an allowlist that permits nothing.
  EXPECT_FALSE(load().egress_configured);
  write(user_file(), R"({"egress":["api.example.com"]})");
  write(ws_ / ".vorn.json", R"({"egress":["docs.example.org"],"mode":"guardrails"})");
  HookConfig cfg = load();
  EXPECT_TRUE(cfg.egress_configured);
  EXPECT_TRUE(cfg.egress.hosts.empty());
  ::setenv("VORN_EGRESS_ALLOW", "c.com", 1);
  // c.com takes the place of the project's list but is not in the user's ceiling either, so the
  // intersection is still empty.
  cfg = load();
  EXPECT_TRUE(cfg.egress_configured);
  EXPECT_TRUE(cfg.egress.hosts.empty());
  fs::remove(ws_ / ".vorn.json");
  fs::remove(user_file());
  // Without the ceiling the environment's host comes through, which shows that the ceiling was
  // what removed it.
  cfg = load();
  EXPECT_TRUE(cfg.egress_configured);
  EXPECT_EQ(cfg.egress.hosts, (std::set<std::string>{"c.com"}));
}

// The protected set resolves each file's links one directory at a time and
// reuses what it resolved; every form must come out as weakly_canonical
// would give it: through a link to a directory, a dangling link, a link
// chain, a regular file where a directory would be, and missing parts.
TEST_F(ConfigFiles, TheProtectedSetResolvesLinksAsWeaklyCanonicalDoes) {
  const fs::path elsewhere = root_ / "elsewhere";
  write(elsewhere / "settings.json", "{}");
  fs::create_directory_symlink(elsewhere, ws_ / ".claude");                // to a directory
  fs::create_symlink(root_ / "nowhere", ws_ / ".cursor");                  // dangling
  fs::create_directory_symlink(ws_ / ".claude", ws_ / ".windsurf");        // a link to a link
  write(ws_ / ".opencode", "a file where a directory would be");
  fs::create_directory_symlink(root_, home_ / ".codeium");                 // a component of a user file
  fs::create_symlink(elsewhere / "settings.json", home_ / "hooks.json");
  fs::create_directories(home_ / ".cursor");
  fs::create_symlink(home_ / "hooks.json", home_ / ".cursor" / "hooks.json");  // a file link
  const ProtectedFiles set = gate_files(ws_);
  // An empty set would let the loop below pass without checking a single path.
  ASSERT_FALSE(set.files.empty());
  for (const ProtectedFile& f : set.files) {
    std::error_code ec;
    const fs::path expected = fs::weakly_canonical(f.path, ec);
    ASSERT_FALSE(ec) << f.path;
    // The native strings are compared because path equality works by component and would accept
    // differences such as doubled separators.
    EXPECT_EQ(f.canonical.native(), expected.native()) << f.path;
  }
}
