// Log levels, the setLevel params and a session's threshold on pushes.
#include <gtest/gtest.h>

#include "mcp/logging.hpp"
#include "mcp/session_table.hpp"

namespace {

using mcp::LogLevel;

// The array index doubles as the expected enumerator value, so inserting or reordering a level in
// LogLevel fails here even when every name still parses.
TEST(LogLevels, NamesInSeverityOrder) {
  const char* names[] = {"debug", "info", "notice", "warning", "error", "critical", "alert", "emergency"};
  for (int i = 0; i < 8; ++i) {
    auto level = mcp::parse_log_level(names[i]);
    ASSERT_TRUE(level) << names[i];
    EXPECT_EQ(static_cast<int>(*level), i);
    EXPECT_EQ(mcp::log_level_name(*level), names[i]);
  }
  // Parsing is an exact match: wrong case, a trailing space, the empty string and the short form
  // "warn" each give no level.
  for (const char* bad : {"Info", "info ", "", "warn", "fatal"}) EXPECT_FALSE(mcp::parse_log_level(bad)) << bad;
}

TEST(LogLevels, SetLevelParams) {
  EXPECT_EQ(mcp::set_level_params_from_value({{"level", "notice"}}), LogLevel::Notice);
  struct Case {
    nlohmann::json params;
    const char* reason;
  };
  // The cases fail one step further each time: params that are no object, an object without the
  // field, a field of the wrong type, then a string that is no known level.
  const Case cases[] = {
      {nullptr, "params must be an object with a \"level\""},
      {nlohmann::json::object(), "missing field `level`"},
      {{{"level", 3}}, "`level` must be a string"},
      {{{"level", "WARNING"}},
       "unknown level `WARNING`, expected one of debug, info, notice, warning, error, critical, alert, emergency"},
  };
  for (const auto& c : cases) {
    auto r = mcp::set_level_params_from_value(c.params);
    ASSERT_FALSE(r) << c.params.dump();
    EXPECT_EQ(r.error(), mcp::McpWireError::invalid_params("logging/setLevel", c.reason));
  }
}

TEST(LogLevels, ASessionsLevelDropsLogMessagesBelowIt) {
  auto t = mcp::new_session_table();
  t->insert("s1", "");
  auto push = [&](const char* level) {
    return mcp::push_to_session(*t, "s1", mcp::McpMethod::NotificationsMessage,
                                {{"level", level}, {"logger", "vorn.gateway"}});
  };
  // Until the client sets a level, every message goes out.
  EXPECT_TRUE(push("debug"));
  // The threshold belongs to the session's hub and acts when a message is pushed, so the "debug"
  // event stored before this line stays in the ring.
  t->hub_of("s1")->log_threshold().set(LogLevel::Warning);
  // The return value can't tell a stored message from a filtered one, which is why the ring is
  // read back below.
  EXPECT_TRUE(push("info"));  // the session exists; the message is dropped
  EXPECT_TRUE(push("warning"));
  EXPECT_TRUE(push("emergency"));
  // Other notifications, and messages without a readable level, are not filtered.
  EXPECT_TRUE(mcp::push_to_session(*t, "s1", mcp::McpMethod::NotificationsToolsListChanged, nullptr));
  EXPECT_TRUE(mcp::push_to_session(*t, "s1", mcp::McpMethod::NotificationsMessage, {{"level", "shout"}}));
  std::vector<std::string> seen;
  for (const auto& e : t->hub_of("s1")->replay_after(0)) seen.push_back(e.data);
  // Six pushes returned true but five events are stored: "info" is the one that fell below
  // Warning.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_NE(seen[0].find("\"level\":\"debug\""), std::string::npos);
  EXPECT_NE(seen[1].find("\"level\":\"warning\""), std::string::npos);
  EXPECT_NE(seen[2].find("\"level\":\"emergency\""), std::string::npos);
  EXPECT_NE(seen[3].find("notifications/tools/list_changed"), std::string::npos);
  EXPECT_NE(seen[4].find("\"level\":\"shout\""), std::string::npos);
}

}  // namespace
