// The MCP frame codec and stdio session loop: decoding and encoding typical
// messages, and a whole scripted session through the stdio transport.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdio>
#include <string>

#include "mcp/frame.hpp"
#include "mcp/stdio.hpp"

namespace {

const std::string kCall =
    R"({"jsonrpc":"2.0","id":42,"method":"tools/call","params":{"name":"read_file","arguments":{"path":"src/main.cpp"}}})";

// The byte rate counts the JSON text of kCall alone, since the literal holds no trailing newline.
void BM_DecodeToolsCall(benchmark::State& state) {
  for (auto _ : state) {
    auto f = mcp::decode_frame(kCall);
    benchmark::DoNotOptimize(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kCall.size()));
}
BENCHMARK(BM_DecodeToolsCall);

void BM_EncodeToolResult(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'a');
  // The frame is built once, outside the loop, so the timed part is the encoding alone. Its
  // content is an array of one text object.
  mcp::Frame f = mcp::Response{std::int64_t{42},
                               mcp::json{{"content", mcp::json::array({{{"type", "text"}, {"text", text}}})}}};
  for (auto _ : state) {
    auto s = mcp::encode_frame(f);
    benchmark::DoNotOptimize(s);
  }
  // Counts the text payload only; at 64 bytes the JSON around it is a large share of the work, at
  // 1 MiB almost none.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeToolResult)->Arg(64)->Arg(64 << 10)->Arg(1 << 20);

// Gives the params straight back from both entry points, so a session measures framing, dispatch
// and transport rather than tool work.
class Echo final : public mcp::McpHandler {
 public:
  boost::asio::awaitable<mcp::RequestOutcome> handle_request(mcp::McpMethod, mcp::json p) override {
    co_return p;
  }
  boost::asio::awaitable<mcp::RequestOutcome> handle_request_with_context(const mcp::RequestContext&,
                                                                          mcp::McpMethod, mcp::json p) override {
    co_return p;
  }
};

// One session of `state.range(0)` tools/call requests read from a file.
void BM_StdioSession(benchmark::State& state) {
  // Must be a writable array: mkstemp replaces the X's in place, and the loop reopens the file by
  // the resulting name.
  char in_path[] = "/tmp/vorn-bench-in-XXXXXX";
  const int fd = ::mkstemp(in_path);
  std::string script =
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"b","version":"1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n";
  // The newline ends each frame. Every request carries the same id, 42.
  for (int i = 0; i < state.range(0); ++i) script += kCall + "\n";
  (void)!::write(fd, script.data(), script.size());
  ::close(fd);
  auto handler = std::make_shared<Echo>();
  for (auto _ : state) {
    // Opened afresh for each iteration so that reading starts again at the first line.
    const int in = ::open(in_path, O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    boost::asio::io_context io;
    auto done = boost::asio::co_spawn(
        io, mcp::run_session(handler, mcp::ServerInfo{}, std::make_unique<mcp::StdioTransport>(in, out)),
        boost::asio::use_future);
    io.run();
    // Rethrows whatever exception ended the session.
    benchmark::DoNotOptimize(done.get());
    ::close(in);
    ::close(out);
  }
  ::unlink(in_path);
  // Counts the calls only, 1000 per iteration here; the two handshake lines are left out.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdioSession)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
