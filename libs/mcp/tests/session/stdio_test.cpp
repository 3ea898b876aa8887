#include "mcp/stdio.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "fixture.hpp"

namespace mcp {
namespace {

// Standard input and output of a session, as two files in a fresh directory;
// every input is also served a second time from a pipe that a writer fills in
// pieces of 1, 3, 17 and 4093 bytes (lines arrive split, several at once, or
// end without a line feed), which must be answered the same.
class StdioFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorn-stdio-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    ::unlink((dir_ + "/in").c_str());
    ::unlink((dir_ + "/out").c_str());
    ::rmdir(dir_.c_str());
  }

  struct Outcome {
    std::expected<void, McpError> result;
    std::string out;
  };

  Outcome serve(const std::string& input) {
    {
      std::ofstream f(dir_ + "/in", std::ios::binary);
      f << input;
    }
    const int in = ::open((dir_ + "/in").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open((dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Outcome o{test::run_to_end(run_session(std::make_shared<test::EchoHandler>(), test::test_server_info(),
                                           std::make_unique<StdioTransport>(in, out, max_line_))),
              {}};
    ::close(in);
    ::close(out);
    std::ifstream f(dir_ + "/out", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    o.out = ss.str();
    const Outcome piped = serve_piped(input);
    EXPECT_EQ(piped.result, o.result);
    EXPECT_EQ(piped.out, o.out);
    return o;
  }

  Outcome serve_piped(const std::string& input) {
    ::signal(SIGPIPE, SIG_IGN);  // the session may end before the writer does
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return {std::unexpected(McpError::protocol("pipe")), {}};
    std::thread writer([&input, fd = in[1]] {
      static constexpr std::size_t kPieces[] = {1, 3, 17, 4093};
      std::size_t done = 0;
      for (std::size_t i = 0; done < input.size(); ++i) {
        const std::size_t n = std::min(kPieces[i % 4], input.size() - done);
        if (::write(fd, input.data() + done, n) != static_cast<ssize_t>(n)) break;
        done += n;
      }
      ::close(fd);
    });
    const int out = ::open((dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Outcome o{test::run_to_end(run_session(std::make_shared<test::EchoHandler>(), test::test_server_info(),
                                           std::make_unique<StdioTransport>(in[0], out, max_line_))),
              {}};
    ::close(in[0]);  // a writer still under way fails and ends
    writer.join();
    ::close(out);
    std::ifstream f(dir_ + "/out", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    o.out = ss.str();
    return o;
  }

  std::string dir_;
  std::size_t max_line_ = kMaxStdioLine;
};

using test::kInit;
using test::kInitAnswer;
using test::kInitialized;
const std::string kList = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
const std::string kListAnswer =
    R"({"id":1,"jsonrpc":"2.0","result":{"tools":[{"description":"Echo","inputSchema":{"type":"object"},"name":"echo"}]}})";

TEST_F(StdioFiles, OneLinePerAnswer) {
  auto o = serve(kInit + "\n" + kInitialized + "\n" + kList + "\n");
  ASSERT_TRUE(o.result) << o.result.error().display();
  EXPECT_EQ(o.out, kInitAnswer + "\n" + kListAnswer + "\n");
}

TEST_F(StdioFiles, CrLfBlankLinesAndAFinalLineWithoutLineFeed) {
  auto o = serve("\n\r\n\r\r\n" + kInit + "\r\n\n\n\n" + kInitialized + "\r\r\n" + kList);
  ASSERT_TRUE(o.result) << o.result.error().display();
  EXPECT_EQ(o.out, kInitAnswer + "\n" + kListAnswer + "\n");
}

TEST_F(StdioFiles, BadLinesEndTheSessionUnanswered) {
  struct Case {
    std::string tail;
    McpError error;
  };
  const Case cases[] = {
      {"   \n", McpError::transport(McpWireError::malformed_frame())},
      {"{not json}\n", McpError::transport(McpWireError::malformed_frame())},
      {"\xff\xfe\n", McpError::transport(McpWireError::transport("read_line: stream did not contain valid UTF-8"))},
      {R"({"jsonrpc":"2.0","id":2,"method":"tools/list"} {"x":1})" "\n",
       McpError::transport(McpWireError::malformed_frame())},
  };
  for (const auto& c : cases) {
    auto o = serve(kInit + "\n" + kInitialized + "\n" + c.tail + kList + "\n");
    ASSERT_FALSE(o.result) << c.tail;
    EXPECT_EQ(o.result.error(), c.error) << o.result.error().display();
    EXPECT_EQ(o.out, kInitAnswer + "\n") << c.tail;
  }
}

TEST_F(StdioFiles, UnknownMethodIsAnsweredAndTheSessionGoesOn) {
  auto o = serve(kInit + "\n" + kInitialized + "\n" +
                 R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})" "\n" +
                 R"({"jsonrpc":"2.0","id":7,"method":"completion/complete","params":{}})" "\n" + kList + "\n");
  ASSERT_TRUE(o.result);
  EXPECT_EQ(o.out, kInitAnswer + "\n" +
                       R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"completion/complete"},"message":"unknown method: \"completion/complete\""},"id":7,"jsonrpc":"2.0"})" +
                       "\n" + kListAnswer + "\n");
}

TEST_F(StdioFiles, EndOfInputBeforeAnything) {
  auto o = serve("");
  ASSERT_FALSE(o.result);
  EXPECT_EQ(o.result.error(), McpError::protocol("peer closed before initialize"));
  EXPECT_EQ(o.out, "");
}

TEST_F(StdioFiles, OverlongLineIsAnsweredAndTheSessionGoesOn) {
  // The bound leaves room for a source of the engine's longest string
  // (16 MiB) JSON-escaped.
  EXPECT_GE(kMaxStdioLine, 6u * 16 * 1024 * 1024);
  max_line_ = 256;
  const std::string refused =
      R"({"error":{"code":-32000,"data":{"kind":"Transport","reason":"read_line: line longer than 256 bytes"},"message":"transport error"},"id":null,"jsonrpc":"2.0"})";
  // A line of exactly the bound still reads (and is then refused as JSON).
  auto a = serve(kInit + "\n" + kInitialized + "\n" + std::string(256, ' ') + "\n");
  ASSERT_FALSE(a.result);
  EXPECT_EQ(a.result.error(), McpError::transport(McpWireError::malformed_frame()));

  // One byte more is dropped unread and answered with a null id; the next
  // line is served, as is an overlong last line without a line feed.
  const std::string over(257, 'x');
  const std::string escaped_call = R"({"jsonrpc":"2.0","id":5,"method":"tools/list","params":{"s":")" +
                                   std::string(300, '\\') + R"("}})";
  auto o = serve(kInit + "\n" + kInitialized + "\n" + over + "\n" + kList + "\n" + escaped_call + "\n" + kList +
                 "\n" + over);
  ASSERT_TRUE(o.result) << o.result.error().display();
  EXPECT_EQ(o.out, kInitAnswer + "\n" + refused + "\n" + kListAnswer + "\n" + refused + "\n" + kListAnswer + "\n" +
                       refused + "\n");
}

// The stop descriptor ends a session that waits for input, and comes first
// when input is ready too; a line already buffered is still answered.
TEST(StdioTransportTest, StopEndsTheWaitForInput) {
  const int stop = ::eventfd(0, EFD_CLOEXEC);
  ASSERT_GE(stop, 0);
  int in[2], out[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const std::string lines = kInit + "\n" + kInitialized + "\n" + kList + "\n";
  ASSERT_EQ(::write(in[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  const uint64_t one = 1;
  ASSERT_EQ(::write(stop, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  // The writer stays open: without the stop the session would wait forever.
  auto stopped = test::run_to_end(run_session(std::make_shared<test::EchoHandler>(), test::test_server_info(),
                                              std::make_unique<StdioTransport>(in[0], out[1], kMaxStdioLine, stop)));
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), McpError::protocol("peer closed before initialize"));

  // Read once the input is buffered: the buffered lines are served, and the
  // wait after them ends.
  StdioTransport t(in[0], out[1], kMaxStdioLine, stop);
  auto first = t.read_frame();
  ASSERT_TRUE(first && *first);
  auto rest = test::run_to_end([](StdioTransport& t) -> asio::awaitable<int> {
    int frames = 0;
    for (;;) {
      auto r = co_await t.recv();
      if (!r || !*r) co_return frames;
      ++frames;
    }
  }(t));
  EXPECT_EQ(rest, 2);
  for (int fd : {in[0], in[1], out[0], out[1], stop}) ::close(fd);
}

TEST(StdioTransportTest, ClosedTransportAnswersEndAndRefusesSends) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  StdioTransport t(fds[0], STDOUT_FILENO);
  auto r = t.read_frame();
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  auto again = t.read_frame();
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  auto sent = t.write_frame(Frame{Notification{McpMethod::NotificationsMessage, nullptr}});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), McpWireError::transport("transport closed"));
  EXPECT_FALSE(t.caller());
  ::close(fds[0]);
}

TEST(StdioTransportTest, WriteFailureNamesTheStep) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);  // nobody reads standard output any more
  ::signal(SIGPIPE, SIG_IGN);
  StdioTransport t(in[0], out[1]);
  auto sent = t.write_frame(Frame{Notification{McpMethod::NotificationsMessage, nullptr}});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), McpWireError::transport("write_all: Broken pipe"));
  for (int fd : {in[0], in[1], out[1]}) ::close(fd);
}

}  // namespace
}  // namespace mcp
