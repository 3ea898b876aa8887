/*
 * Drives a real GatewayServer through its request entry points and compares the answer, the audit
 * rows and the pushed notifications of tool calls. The fixture gives each test a temporary
 * workspace and audit database, and servers built by make() push into one shared vector, so
 * entries pile up there even when a test replaces its server. The usual path is call(), then
 * expect_recorded(), which looks at the newest row and the newest push and therefore has to follow
 * directly the call it checks. Further tests cover workflow decisions, threads, coroutines, a full
 * disk and the queue for sandboxed runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include "gateway/gateway.hpp"
#include "gateway/workspace.hpp"
#include "tests/audit/full_vfs.hpp"

namespace vorn::gateway {
namespace {

namespace fs = std::filesystem;

// One push as the server made it, held by value so that it can be compared after the request has
// ended.
struct Pushed {
  std::string session;
  mcp::McpMethod method;
  json params;
};

// The vector is borrowed and has to outlive the server that owns this notifier. push() takes no
// lock; the threaded test calls with anonymous contexts, for which nothing is pushed.
class RecordingNotifier final : public LogNotifier {
 public:
  explicit RecordingNotifier(std::vector<Pushed>* out) : out_(out) {}
  void push(const std::string& s, mcp::McpMethod m, json p) override { out_->push_back({s, m, std::move(p)}); }

 private:
  std::vector<Pushed>* out_;
};

// A small state machine: "submit" advances to "review" from any state, "read_file" advances to
// "reading" from "draft" alone, and the rest is refused with the state unchanged. Offering
// read_file, read_file, submit gives Advanced "reading", Refused "reading", Advanced "review".
class ScriptedChart final : public WorkflowSanction {
 public:
  std::string state = "draft";
  std::vector<std::string> offered;
  ChartStep offer(std::string_view tool) override {
    // Recorded before the decision, so refused offers are in the list too and a test can tell
    // "refused by the chart" from "never offered to it".
    offered.emplace_back(tool);
    if (tool == "submit" || (tool == "read_file" && state == "draft")) {
      state = tool == "submit" ? "review" : "reading";
      return {ChartStep::Kind::Advanced, state};
    }
    return {ChartStep::Kind::Refused, state};
  }
};

class Dispatch : public ::testing::Test {
 protected:
  // The session id is fixed because expect_recorded() compares notifications with this same text.
  // A call made under another id has to be checked by hand.
  static mcp::RequestContext session(std::string principal = "") {
    mcp::RequestContext c;
    c.principal = std::move(principal);
    c.session_id = "0123456789abcdef0123456789abcdef";
    return c;
  }

  void SetUp() override {
    // mkdtemp writes the chosen name into its argument, so this has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/vorn-dispatch-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The resolved path is kept, so that paths built from it still match when the temporary
    // directory is reached through a symbolic link.
    base_ = *canonicalize_workspace(tmpl);
    fs::create_directories(base_ / "ws");
    std::ofstream(base_ / "ws" / "notes.txt") << "hello notes";
    db_ = (base_ / "audit.db").string();
    // Under the reviewer grant read_file passes the capability check and write_file does not.
    // Tests that need writing build another server or send a role.
    gw_ = make(db_, reviewer_profile().caps());
  }
  void TearDown() override {
    // The server goes first, so that its log is closed before the database file under it is
    // deleted.
    gw_.reset();
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  // Builds a server on the given database with the given default grant, sharing the workspace and
  // the notification vector. A log that cannot be opened is reported as a test failure and gives
  // null.
  std::unique_ptr<GatewayServer> make(const std::string& db, CapSet default_granted) {
    auto log = audit::AuditLog::open(db, std::nullopt);
    if (!log) {
      ADD_FAILURE() << db << ": " << log.error().message();
      return nullptr;
    }
    auto cat = tool_catalogue();
    CapabilityTable table;
    // This loop has to come before the catalogue is moved into the server below.
    for (const auto& d : cat) register_tool_caps(table, d.name, d.capabilities);
    // Registered with no required capabilities but absent from the catalogue: it passes the
    // capability check for any caller, yet there is no built-in tool behind it.
    register_tool_caps(table, "submit", {});
    table.default_granted = default_granted;
    auto gw = new_gateway_server(Gateway{std::move(table), std::move(*log)}, std::move(cat), base_ / "ws",
                                 build_host_set({"api.example.com"}), std::make_unique<NoApprover>());
    gw->with_notifier(std::make_unique<RecordingNotifier>(&pushed_));
    return gw;
  }

  mcp::RequestOutcome call(const std::string& tool, json args = json::object(), mcp::RequestContext ctx = session()) {
    // Arguments are wrapped the way a client sends them. The default context is built anew for
    // each call: no principal, but a session, so a notification is expected.
    return gw_->dispatch_request(ctx, mcp::McpMethod::ToolsCall, json{{"name", tool}, {"arguments", args}});
  }

  std::vector<audit::AuditRow> rows() {
    // The records are copied out inside the callback, so the result stays usable after
    // with_audit() returns. Reading is taken to succeed; an error would be dereferenced here.
    return gw_->with_audit([](audit::AuditLog& log) { return *log.records(); });
  }

  // Checks the newest audit row and notification against one path of the table.
  void expect_recorded(const std::string& tool, const char* decision, const char* outcome, const std::string& reason,
                       const char* level, const std::string& principal = "") {
    auto r = rows();
    // An ASSERT leaves this helper and not the calling test, which goes on with its next step.
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back().tool, tool);
    EXPECT_EQ(r.back().decision, decision);
    EXPECT_EQ(r.back().outcome, outcome);
    EXPECT_EQ(r.back().reason, reason);
    EXPECT_EQ(r.back().principal, principal);
    EXPECT_GT(r.back().at_ms, 0);
    ASSERT_FALSE(pushed_.empty());
    const auto& n = pushed_.back();
    EXPECT_EQ(n.session, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(n.method, mcp::McpMethod::NotificationsMessage);
    // The whole object is compared, so an added, missing or renamed field fails just as a wrong
    // value does.
    const json want = {{"level", level},
                       {"logger", "vorn.gateway"},
                       {"data",
                        {{"tool", tool},
                         {"decision", decision},
                         {"outcome", outcome},
                         {"reason", reason},
                         {"principal", principal}}}};
    EXPECT_EQ(n.params, want);
  }

  // The extra pair of braces makes "content" an array holding one object. There is no "isError"
  // key, so comparing with this also proves that the answer does not carry one.
  static json text_result(const std::string& t) { return json{{"content", {{{"type", "text"}, {"text", t}}}}}; }
  static json error_result(const std::string& t) {
    return json{{"content", {{{"type", "text"}, {"text", t}}}}, {"isError", true}};
  }

  // Members are destroyed in reverse order. With gw_ declared last it goes before pushed_, into
  // which its notifier points.
  fs::path base_;
  std::string db_;
  std::vector<Pushed> pushed_;
  std::unique_ptr<GatewayServer> gw_;
};

TEST_F(Dispatch, ToolsListIsTheWholeCatalogueForEveryone) {
  // Params are null here and an empty object below; tools/list has to accept both.
  auto a = gw_->dispatch_request(mcp::RequestContext::anonymous(), mcp::McpMethod::ToolsList, nullptr);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, list_tools_json(tool_catalogue()));
  EXPECT_FALSE(a->contains("nextCursor"));
  // A second server that grants nothing by default must still list the same tools: the list is not
  // filtered by what the caller may do.
  auto nobody = make((base_ / "other.db").string(), CapSet{});
  auto b = nobody->dispatch_request(session("eve"), mcp::McpMethod::ToolsList, json::object());
  ASSERT_TRUE(b);
  EXPECT_EQ(*a, *b);
  // rows() reads the log of gw_ alone, so this covers the first request and not the one sent to
  // the other server.
  EXPECT_TRUE(rows().empty());
}

TEST_F(Dispatch, UnreadableParamsAndOtherMethods) {
  // Without a name there is no tool to decide on, so the answer is a protocol error and not a tool
  // result with "isError", and neither a row nor a notification is left.
  auto r = gw_->dispatch_request(session(), mcp::McpMethod::ToolsCall, json{{"arguments", json::object()}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), mcp::McpWireError::invalid_params("tools/call", "missing field `name`"));
  for (auto m : {mcp::McpMethod::ResourcesList, mcp::McpMethod::PromptsGet}) {
    auto u = gw_->dispatch_request(session(), m, json::object());
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error(), mcp::McpWireError::unknown_method(std::string(mcp::method_name(m))));
  }
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(pushed_.empty());
}

TEST_F(Dispatch, EveryPathLeavesOneRow) {
  // Refused by the capability check.
  auto r = call("write_file", {{"path", "x"}, {"content", "y"}});
  // A denial is an ordinary result marked "isError", so r holds a value. The wire error is kept
  // for requests that could not be handled.
  EXPECT_EQ(*r, error_result("denied: write_file — missing_capability:fs.write"));
  expect_recorded("write_file", "deny", "denied", "missing_capability:fs.write", "warning");
  // A name missing from the table gets a reason of its own, distinct from a known tool whose
  // capability is not granted.
  r = call("delete_everything");
  EXPECT_EQ(*r, error_result("denied: delete_everything — tool_not_allowlisted"));
  expect_recorded("delete_everything", "deny", "denied", "tool_not_allowlisted", "warning");
  // Executed.
  r = call("read_file", {{"path", "notes.txt"}});
  EXPECT_EQ(*r, text_result("hello notes"));
  expect_recorded("read_file", "allow", "executed", "", "info");
  // A tool that reports an error.
  r = call("read_file", {{"path", "../x"}});
  EXPECT_EQ(*r, error_result("read_file '../x': denied (workspace containment): path escapes the workspace: ../x"));
  // The decision stays "allow" because the capability check passed; it was the tool that turned
  // the path down, which shows in the outcome. The reason stays empty.
  expect_recorded("read_file", "allow", "contained", "", "warning");
  // A registered tool that is not built in: executed, isError absent.
  r = call("submit");
  EXPECT_FALSE(r->contains("isError"));
  expect_recorded("submit", "allow", "executed", "", "info");
  // Two denials, one read, one contained read and one submit: five calls, five rows and five
  // notifications, with none doubled.
  EXPECT_EQ(rows().size(), 5u);
  EXPECT_EQ(pushed_.size(), 5u);
}

TEST_F(Dispatch, BudgetContainsWithoutRunning) {
  // The outcomes below rest on this profile granting fs.write but not proc.exec. It gets a
  // database of its own, so its rows start empty.
  gw_ = make((base_ / "b.db").string(), builtin_profiles()[1].caps());
  CallBudget b;
  b.max_calls = 1;
  gw_->set_budget(b);
  auto r = call("write_file", {{"path", "one.txt"}, {"content", "1"}});
  EXPECT_EQ(*r, text_result("wrote 1 bytes to 'one.txt'"));
  // The first write has used the single call allowed, so this one is stopped before the tool runs,
  // as the absent file shows further down.
  r = call("write_file", {{"path", "two.txt"}, {"content", "2"}});
  EXPECT_EQ(*r, error_result("usage budget reached (session) — this call was contained. Vorn caps how many calls an "
                             "agent may make, so a runaway or compromised agent can't hammer your systems or run up "
                             "an unbounded bill."));
  expect_recorded("write_file", "allow", "contained", "budget_exceeded:session", "warning");
  EXPECT_FALSE(fs::exists(base_ / "ws" / "two.txt"));
  // A refused call counts against no budget.
  r = call("run_command", {{"command", "ls"}});
  expect_recorded("run_command", "deny", "denied", "missing_capability:proc.exec", "warning");
  // Of the three calls so far, the first write counts, the contained write and the refused command
  // do not, which leaves 1. The empty key is the counter of callers without a principal.
  EXPECT_EQ(gw_->budget_snapshot().principals[""].total_calls, 1u);
  // Anonymous callers of two sessions share the counters; another principal has its own.
  auto other = session();
  other.session_id = "ffffffffffffffffffffffffffffffff";
  r = call("read_file", {{"path", "notes.txt"}}, other);
  // expect_recorded() cannot be used here, since the notification carries the other session id.
  EXPECT_EQ(rows().back().reason, "budget_exceeded:session");
  r = call("read_file", {{"path", "notes.txt"}}, session("alice"));
  expect_recorded("read_file", "allow", "executed", "", "info", "alice");
}

TEST_F(Dispatch, WorkflowDecidesInsteadOfTheTool) {
  auto chart = std::make_unique<ScriptedChart>();
  // Ownership moves to the server on the next line; the raw pointer stays valid as long as gw_ is
  // not replaced.
  ScriptedChart* c = chart.get();
  gw_->with_workflow(std::move(chart));
  auto r = call("read_file", {{"path", "notes.txt"}});
  // The answer names the new state and not the text of the file: with a workflow set, an advance
  // is the result and read_file itself does not run.
  EXPECT_EQ(*r, text_result("read_file — workflow advanced to 'reading'"));
  expect_recorded("read_file", "allow", "executed", "workflow:reading", "info");
  r = call("read_file", {{"path", "notes.txt"}});
  EXPECT_EQ(*r, error_result("not sanctioned: 'read_file' is not permitted in workflow state 'reading'"));
  expect_recorded("read_file", "allow", "contained", "not_sanctioned:reading", "warning");
  r = call("submit");
  expect_recorded("submit", "allow", "executed", "workflow:review", "info");
  // Refused calls never reach the chart.
  r = call("write_file", {{"path", "x"}, {"content", "y"}});
  // Four calls but three offers: write_file fails the reviewer's capability check first. The
  // second read_file is listed although the chart refused it.
  EXPECT_EQ(c->offered, (std::vector<std::string>{"read_file", "read_file", "submit"}));
}

TEST_F(Dispatch, NoNotificationWithoutASession) {
  auto r = call("read_file", {{"path", "notes.txt"}}, mcp::RequestContext::anonymous());
  ASSERT_TRUE(r);
  // The session decides about the notification alone; the audit row is written either way.
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_TRUE(pushed_.empty());
}

TEST_F(Dispatch, ReadOnlyAuditAnswersAuditWriteFailed) {
  // The first server has to let go of the database before it is opened again, first for writing
  // and then read-only.
  gw_.reset();
  {
    auto log = audit::AuditLog::open(db_, std::nullopt);  // pins the chain mode
    ASSERT_TRUE(log);
  }
  // SQLite reads this as a URI file name, and mode=ro makes each attempt to add a row fail while
  // opening still works.
  gw_ = make("file:" + db_ + "?mode=ro", builtin_profiles()[1].caps());
  ASSERT_NE(gw_, nullptr);
  auto r = call("write_file", {{"path", "made.txt"}, {"content", "x"}});
  ASSERT_FALSE(r);
  const auto* e = std::get_if<mcp::McpWireError::InternalError>(&r.error().kind);
  ASSERT_NE(e, nullptr);
  // rfind with position 0 is a prefix test; the rest of the text comes from the database and is
  // shown if the test fails.
  EXPECT_EQ(e->reason.rfind("audit write failed: ", 0), 0u) << e->reason;
  EXPECT_TRUE(fs::exists(base_ / "ws" / "made.txt"));  // the decision stands: the tool ran
  EXPECT_TRUE(pushed_.empty());
  // Refused calls fail the same way.
  r = call("run_command", {{"command", "ls"}});
  ASSERT_FALSE(r);
}

TEST_F(Dispatch, ConcurrentCallsAreEachCountedAndRecorded) {
  CallBudget b;
  // The limit lies between the 48 reads and the 100 calls in all. If denied writes were counted
  // too, the limit would be reached and rows with a budget reason would appear.
  b.max_calls = 90;
  gw_->set_budget(b);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // For i from 0 to 24 there are 13 even values, which call write_file, and 12 odd ones, which
      // call read_file. Four threads make that 52 writes and 48 reads.
      for (int i = 0; i < 25; ++i) {
        auto ctx = mcp::RequestContext::anonymous();
        auto r = gw_->dispatch_request(ctx, mcp::McpMethod::ToolsCall,
                                       json{{"name", i % 2 ? "read_file" : "write_file"},
                                            {"arguments", {{"path", "notes.txt"}, {"content", "x"}}}});
        // Holds for denied writes as well, because a denial is a result and not a wire error.
        EXPECT_TRUE(r) << t;
      }
    });
  for (auto& th : threads) th.join();
  auto r = rows();
  ASSERT_EQ(r.size(), 100u);
  int denied = 0, contained = 0;
  for (const auto& row : r) {
    denied += row.outcome == "denied";
    contained += row.reason == "budget_exceeded:session";
  }
  EXPECT_EQ(denied, 52);     // write_file under reviewer, never counted
  EXPECT_EQ(contained, 0);   // 48 reads stay within 90
  EXPECT_EQ(gw_->budget_snapshot().principals[""].total_calls, 48u);
  auto verified = gw_->with_audit([](audit::AuditLog& log) { return log.verify(); });
  ASSERT_TRUE(verified);
  // verify() answers with the number of rows it checked, so this shows one unbroken chain over the
  // rows of all four threads.
  EXPECT_EQ(*verified, 100u);
}

TEST_F(Dispatch, HandlerOperationsRunTheDispatch) {
  boost::asio::io_context io;
  auto fut = boost::asio::co_spawn(
      io, gw_->handle_request(mcp::McpMethod::ToolsCall, json{{"name", "read_file"}, {"arguments", {{"path", "notes.txt"}}}}),
      boost::asio::use_future);
  // Runs the coroutine to its end on this thread and returns once no work is left, so the get()
  // below does not block.
  io.run();
  auto r = fut.get();
  EXPECT_EQ(*r, text_result("hello notes"));
  EXPECT_EQ(rows().back().principal, "");
  // run() leaves the context stopped. Without restart() the next run() would return at once and
  // fut2.get() would wait forever.
  io.restart();
  auto ctx = session("bob");
  // The default grant is still the reviewer's, so it is this role that lets the write through.
  ctx.roles = {"vorn:builder"};
  auto fut2 = boost::asio::co_spawn(
      io,
      gw_->handle_request_with_context(ctx, mcp::McpMethod::ToolsCall,
                                       json{{"name", "write_file"}, {"arguments", {{"path", "b.txt"}, {"content", "b"}}}}),
      boost::asio::use_future);
  io.run();
  EXPECT_EQ(*fut2.get(), text_result("wrote 1 bytes to 'b.txt'"));
  expect_recorded("write_file", "allow", "executed", "", "info", "bob");
}

// A full disk under the server (the test's own VFS, failing writes as a full
// file system does): the call in flight when the log first fails has run and
// is answered "audit write failed"; from then on every allowed call first
// records a row of its own, and is refused before its tool runs while that
// fails. Once the log takes rows again, the first call's own row ("started")
// clears the way, it runs and is recorded as usual. No id is lost.
TEST_F(Dispatch, AFailingAuditLogStopsToolsBeforeTheyRun) {
  gw_.reset();
  // The disk has to exist before the log is opened on it and to outlive that server, hence the
  // reset of gw_ before this line and at the end of the test.
  vorn::test::FullDisk disk;
  gw_ = make(db_, builtin_profiles()[1].caps());
  ASSERT_NE(gw_, nullptr);
  const auto write = [&](const std::string& name) {
    return call("write_file", {{"path", name}, {"content", "x"}});
  };
  // Leaves the row with id 1, the one row written before the disk is full.
  ASSERT_TRUE(write("before.txt"));
  disk.fill();
  auto r = write("in-flight.txt");
  ASSERT_FALSE(r);
  EXPECT_EQ(std::get<mcp::McpWireError::InternalError>(r.error().kind).reason,
            "audit write failed: database or disk is full");
  EXPECT_TRUE(fs::exists(base_ / "ws" / "in-flight.txt"));  // it had already run

  const std::string refused =
      "the audit log is unavailable (database or disk is full) — this call was refused before it ran, as it could "
      "not be recorded";
  for (int i = 0; i < 3; ++i) {
    // Each attempt names a different file, so a missing file proves that this very call did not
    // run.
    r = write(fmt::format("refused-{}.txt", i));
    // The refusal is a tool result, unlike the wire error of the call in flight above.
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, error_result(refused));
    EXPECT_FALSE(fs::exists(base_ / "ws" / fmt::format("refused-{}.txt", i)));
  }
  // The same through the path the servers take (the run on a pool).
  boost::asio::io_context io;
  const mcp::RequestContext ctx = session();  // outlives the run
  auto fut = boost::asio::co_spawn(
      io,
      gw_->handle_request_with_pool(ctx, mcp::McpMethod::ToolsCall,
                                    json{{"name", "write_file"}, {"arguments", {{"path", "pooled.txt"}, {"content", "x"}}}},
                                    io.get_executor()),
      boost::asio::use_future);
  // The same context serves as the pool, so this single run() drives both the coroutine and the
  // work it hands over.
  io.run();
  EXPECT_EQ(*fut.get(), error_result(refused));
  EXPECT_FALSE(fs::exists(base_ / "ws" / "pooled.txt"));
  // A refused call is still answered (its row is lost with the log).
  EXPECT_FALSE(call("no_such_tool"));

  disk.clear();
  r = write("after.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, text_result("wrote 1 bytes to 'after.txt'"));
  auto rs = rows();
  // The rows are before.txt, the "started" row and after.txt. The call in flight, the refused
  // writes and the unknown tool left none.
  ASSERT_EQ(rs.size(), 3u);
  EXPECT_EQ(rs[1].outcome, "started");
  EXPECT_EQ(rs[1].reason, "audit_resumed");
  EXPECT_EQ(rs[2].outcome, "executed");
  // The ids have to be 1, 2, 3 without a gap, so failed attempts to write a row use up no number.
  for (std::size_t i = 0; i < rs.size(); ++i) EXPECT_EQ(rs[i].id, static_cast<int64_t>(i + 1));
  ASSERT_TRUE(write("later.txt"));
  EXPECT_EQ(rows().size(), 4u);  // the latch is clear: one row per call again
  EXPECT_TRUE(gw_->with_audit([](audit::AuditLog& log) { return log.verify(); }));
  gw_.reset();  // its log goes before the file system it was opened on
}

// Through the transports' entry: initialize, notifications, tools/list and
// run_code never need a thread of the blocking pool (here one that never
// runs), and a run_code that finds no place in the run queue in time is
// answered busy.
TEST_F(Dispatch, RunCodeWaitsForAPlaceAndNoRequestWaitsForAPoolThread) {
  // One place and a wait of 200 ms; both numbers return in the busy message checked below.
  gw_->with_run_queue(1, std::chrono::milliseconds(200));
  // run() is never called on idle_pool, so work posted to it would stay there and the future
  // waiting for it would run into its timeout.
  boost::asio::io_context io, idle_pool;
  // Keeps io.run() from returning in the moments when no request is pending; without it the runner
  // thread could end before the first one arrives.
  auto work = boost::asio::make_work_guard(io);
  std::thread runner([&] { io.run(); });
  auto ask = [&](const mcp::RequestContext& ctx, mcp::McpMethod m, json p) {
    return boost::asio::co_spawn(io, gw_->handle_request_with_pool(ctx, m, std::move(p), idle_pool.get_executor()),
                                 boost::asio::use_future);
  };
  auto run_code = [](const char* source) {
    return json{{"name", "run_code"}, {"arguments", {{"source", source}}}};
  };
  // The handler's coroutine holds the context by reference: each lives
  // until the end of the test.
  const auto mine = session();
  auto other = session();
  other.session_id = "fedcba9876543210fedcba9876543210";
  mcp::InitializeParams hello;
  hello.protocol_version = std::string(mcp::kProtocolVersion);
  const mcp::ServerInfo info{{}, "vorn", "0", std::nullopt};
  auto init = boost::asio::co_spawn(io, gw_->initialize_with_pool(hello, info, idle_pool.get_executor()),
                                    boost::asio::use_future);
  // The timed wait turns a request stuck on the idle pool into a failed assertion instead of a
  // test that hangs.
  ASSERT_EQ(init.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(init.get()->protocol_version, mcp::kProtocolVersion);
  auto note = boost::asio::co_spawn(io,
                                    gw_->handle_notification_with_pool(mcp::McpMethod::NotificationsCancelled,
                                                                       json{{"requestId", 1}},
                                                                       idle_pool.get_executor()),
                                    boost::asio::use_future);
  ASSERT_EQ(note.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(note.get());
  auto list = ask(mine, mcp::McpMethod::ToolsList, nullptr);
  ASSERT_EQ(list.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(*list.get(), list_tools_json(tool_catalogue()));
  // Shows that a run succeeds while the place is free, and gives the place back before the endless
  // run asks for it.
  auto quick = ask(mine, mcp::McpMethod::ToolsCall, run_code("1 + 1"));
  ASSERT_EQ(quick.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(*quick.get(), text_result("sandboxed run completed.\nresult: 2"));
  // One run holds the only place until its step ceiling ends it.
  auto held = ask(other, mcp::McpMethod::ToolsCall, run_code("for (;;) {}"));
  // Gives the endless run time to take the place. If the next call came first, it would succeed
  // instead of being answered busy.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto busy = ask(mine, mcp::McpMethod::ToolsCall, run_code("1 + 1"));
  ASSERT_EQ(busy.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(*busy.get(), error_result("run_code: the server is busy — all 1 places for runs are taken and this run "
                                      "could not start within 200 ms; it was not run. Try again later."));
  // The endless run has not ended yet, so the newest row and the newest push belong to the busy
  // call.
  expect_recorded("run_code", "allow", "contained", "server_busy", "warning");
  // A wait of zero only asks for the state: the first run is still going, so the busy answer came
  // from the taken place.
  EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // The step ceiling and not a clock ends this run, so the wait is generous for slow machines.
  ASSERT_EQ(held.wait_for(std::chrono::seconds(600)), std::future_status::ready);
  EXPECT_NE(held.get()->dump().find("step limit exceeded"), std::string::npos);
  // Dropping the guard lets io.run() return once its work is done; the join below would otherwise
  // block.
  work.reset();
  runner.join();
}

}  // namespace
}  // namespace vorn::gateway
