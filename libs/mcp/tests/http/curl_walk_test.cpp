// Runs the curl walk over both transports against in-process test servers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "http_fixture.hpp"

namespace {

TEST(CurlWalk, BothTransportsAnswerTheStatusTable) {
  // The shell's own lookup decides: a nonzero exit means no curl, and the test is skipped rather
  // than failed.
  if (std::system("command -v curl >/dev/null 2>&1") != 0) GTEST_SKIP() << "curl not installed";
  auto table = mcp::new_session_table();
  auto auth = std::make_shared<httptest::TestAuth>();
  // This handler gets the session table, so its tools/call can push a log notification into the
  // session; the SSE one below has none and pushes nothing.
  auto streamable = mcp::bind_streamable_http(httptest::loopback0(), std::make_shared<httptest::TestHandler>(table),
                                              httptest::test_info(), table, auth);
  ASSERT_TRUE(streamable);
  auto sse = mcp::bind_sse(httptest::loopback0(), std::make_shared<httptest::TestHandler>(), httptest::test_info(), auth);
  ASSERT_TRUE(sse);
  httptest::RunningServer s1(std::move(*streamable));
  httptest::RunningServer s2(std::move(*sse));
  // The script gets both base addresses through its environment. Its output goes to stderr, and
  // its exit status is the result of the test.
  const std::string cmd = "MCP_BASE=" + s1.base() + " SSE_BASE=" + s2.base() + " bash " VORN_SOURCE_DIR
                          "/libs/mcp/tests/http/curl_walk.sh 1>&2";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(StreamableHttp, BindFailureNamesTheAddress) {
  auto table = mcp::new_session_table();
  auto auth = std::make_shared<httptest::TestAuth>();
  auto first = mcp::bind_streamable_http(httptest::loopback0(), std::make_shared<httptest::TestHandler>(),
                                         httptest::test_info(), table, auth);
  ASSERT_TRUE(first);
  // The first server is never run: being bound is enough to hold the port, as long as it lives
  // until the second bind.
  auto taken = (*first)->local_endpoint();
  auto second = mcp::bind_streamable_http(taken, std::make_shared<httptest::TestHandler>(), httptest::test_info(),
                                          table, auth);
  ASSERT_FALSE(second);
  auto* t = std::get_if<mcp::McpWireError::Transport>(&second.error().kind);
  ASSERT_TRUE(t);
  // rfind with position 0 is a prefix test; the system's own error text after it is left open.
  EXPECT_EQ(t->reason.rfind("bind 127.0.0.1:" + std::to_string(taken.port()) + ": ", 0), 0u) << t->reason;
}

TEST(StreamableHttp, LastEventIdRule) {
  using mcp::parse_last_event_id;
  EXPECT_EQ(parse_last_event_id("7"), 7u);
  // Blanks around the number and one leading plus are accepted.
  EXPECT_EQ(parse_last_event_id(" +7\t"), 7u);
  EXPECT_EQ(parse_last_event_id("18446744073709551615"), UINT64_MAX);
  // The long number is UINT64_MAX + 1: overflow gives no id rather than wrapping to 0.
  for (const char* bad : {"", " ", "+", "-1", "abc", "7a", "18446744073709551616", "1 2"})
    EXPECT_EQ(parse_last_event_id(std::string_view(bad)), std::nullopt) << bad;
  EXPECT_EQ(parse_last_event_id(std::nullopt), std::nullopt);
}

}  // namespace
