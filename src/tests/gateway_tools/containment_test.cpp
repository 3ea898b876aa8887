/*
 * Runs the file tools against a real scratch directory tree and checks that reads and writes do
 * not reach past the workspace root. A test first lays out files and links with put and
 * create_symlink, then makes its calls and compares the answer text, and the write test also looks
 * at the disk afterwards. The path helpers and the fallback directory walk are called directly as
 * well, because their rules differ from the tools': an absolute path inside the root suits a hook
 * but not read_file. One test changes the tree from a second thread while calls run.
 */
#include <atomic>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tool_fixture.hpp"

namespace vorn::gateway::testing {
namespace {

using Containment = ToolFixture;

// Two kinds of refusal are told apart. A path that climbs out by its text alone is refused as
// escaping even though nothing exists there: 'a/../../x' goes to depth 1, 0, then -1. A path that
// leaves through a link can only be caught by asking the file system, and gets the symlink text.
TEST_F(Containment, LexicalAndFileSystemTable) {
  put(root_ / "b.txt", "bee");
  put(root_ / "a" / "in.txt", "inside");
  put(outside_ / "secret.txt", "outside secret");
  fs::create_symlink(outside_ / "secret.txt", root_ / "out-link");
  fs::create_symlink(outside_, root_ / "out-dir");
  // The target is absolute but lies inside the root, so the read must succeed. The fallback walk
  // tested further down answers EXDEV to the same kind of link.
  fs::create_symlink(root_ / "a" / "in.txt", root_ / "in-link");
  fs::create_symlink("a", root_ / "rel-dir-link");
  // A link can be created without its target. Reading it must give the containment refusal, not
  // the plain "No such file" error that 'nope.txt' gets.
  fs::create_symlink(root_ / "missing-target", root_ / "dangling");
  // A sibling whose name merely starts with the root's name is outside.
  fs::create_directories(base_ / "ws-evil");
  put(base_ / "ws-evil" / "x.txt", "evil");
  fs::create_symlink(base_ / "ws-evil" / "x.txt", root_ / "sibling-link");

  struct Case {
    const char* path;
    const char* want;  // exact text of the result
    bool error;
  } cases[] = {
      {"a/../b.txt", "bee", false},
      {"./a//in.txt", "inside", false},
      {"in-link", "inside", false},
      {"rel-dir-link/in.txt", "inside", false},
      {"../x", "read_file '../x': denied (workspace containment): path escapes the workspace: ../x", true},
      {"a/../../x", "read_file 'a/../../x': denied (workspace containment): path escapes the workspace: a/../../x",
       true},
      {"/etc/passwd", "read_file '/etc/passwd': denied (workspace containment): absolute paths are not allowed: /etc/passwd",
       true},
      {"out-link",
       "read_file 'out-link': denied (workspace containment): path resolves outside the workspace (symlink): out-link",
       true},
      {"out-dir/secret.txt",
       "read_file 'out-dir/secret.txt': denied (workspace containment): path resolves outside the workspace "
       "(symlink): out-dir/secret.txt",
       true},
      {"sibling-link",
       "read_file 'sibling-link': denied (workspace containment): path resolves outside the workspace (symlink): "
       "sibling-link",
       true},
      {"dangling",
       "read_file 'dangling': denied (workspace containment): cannot verify path stays within the workspace "
       "(broken symlink?): dangling",
       true},
      {"nope.txt", "read_file 'nope.txt': io error: No such file or directory (os error 2)", true},
      {"a", "read_file 'a': io error: Is a directory (os error 21)", true},
  };
  for (const auto& c : cases) {
    auto r = call("read_file", {{"path", c.path}});
    EXPECT_EQ(r.text, c.want) << c.path;
    EXPECT_EQ(r.is_error, c.error) << c.path;
    EXPECT_EQ(r.reason, "");
  }
}

TEST_F(Containment, WritesStayInside) {
  put(outside_ / "victim.txt", "untouched");
  fs::create_symlink(outside_ / "victim.txt", root_ / "out-link");
  fs::create_symlink(outside_ / "none.txt", root_ / "dangling-out");
  fs::create_symlink(outside_, root_ / "out-dir");
  // Neither new nor new/dir exists yet, so the tool has to create the missing parents. The count
  // in the answer is the content size, 5 for "hello".
  auto r = call("write_file", {{"path", "new/dir/f.txt"}, {"content", "hello"}});
  EXPECT_EQ(r.text, "wrote 5 bytes to 'new/dir/f.txt'");
  EXPECT_FALSE(r.is_error);
  std::ifstream in(root_ / "new" / "dir" / "f.txt");
  std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, "hello");

  r = call("write_file", {{"path", "out-link"}, {"content", "x"}});
  EXPECT_EQ(r.text,
            "write_file 'out-link': denied (workspace containment): path resolves outside the workspace (symlink): "
            "out-link");
  // Here the parent 'new' is missing on the far side of the link. Creating parents before checking
  // containment would leave a directory outside, which the later check on outside_ / "new" would
  // catch.
  r = call("write_file", {{"path", "out-dir/new/f.txt"}, {"content", "x"}});
  EXPECT_TRUE(r.is_error);
  EXPECT_NE(r.text.find("path resolves outside the workspace (symlink)"), std::string::npos) << r.text;
  // An ordinary open with O_CREAT follows a dangling link and creates its target. The file must
  // therefore still be absent outside after the refusal.
  r = call("write_file", {{"path", "dangling-out"}, {"content", "x"}});
  EXPECT_EQ(r.text,
            "write_file 'dangling-out': denied (workspace containment): cannot verify path stays within the "
            "workspace (broken symlink?): dangling-out");
  EXPECT_FALSE(fs::exists(outside_ / "none.txt"));
  std::ifstream victim(outside_ / "victim.txt");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(victim)), {}), "untouched");
  fs::create_symlink(root_ / "inside-target.txt", root_ / "abs-in-link");
  // The target has to exist before the write, because a link with a missing target is refused even
  // when it points inside.
  put(root_ / "inside-target.txt", "old");
  r = call("write_file", {{"path", "abs-in-link"}, {"content", "new"}});
  EXPECT_EQ(r.text, "wrote 3 bytes to 'abs-in-link'");
  // Reading the target by its own name shows that the write went through the link and did not only
  // replace the link with a new file.
  std::ifstream target(root_ / "inside-target.txt");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(target)), {}), "new");
  EXPECT_FALSE(fs::exists(outside_ / "new"));

  r = call("write_file", {{"path", "../escape.txt"}, {"content", "x"}});
  EXPECT_EQ(r.text, "write_file '../escape.txt': denied (workspace containment): path escapes the workspace: ../escape.txt");
  // The longer text goes first so that missing truncation would show: writing 3 bytes over these
  // 13 would leave "2ndst, longer".
  r = call("write_file", {{"path", "b.txt"}, {"content", "first, longer"}});
  r = call("write_file", {{"path", "b.txt"}, {"content", "2nd"}});
  std::ifstream in2(root_ / "b.txt");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in2)), {}), "2nd");
}

// Opening a FIFO normally waits for the other end, and nothing here ever opens it. A tool that
// used a plain blocking open would hang this test instead of failing it.
TEST_F(Containment, FifoIsRefusedWithoutBlocking) {
  ASSERT_EQ(mkfifo((root_ / "pipe").c_str(), 0600), 0);
  auto r = call("read_file", {{"path", "pipe"}});
  EXPECT_EQ(r.text, "read_file 'pipe': io error: not a regular file");
  r = call("write_file", {{"path", "pipe"}, {"content", "x"}});
  // Only the failure is checked for the write, so its exact text is free to change.
  EXPECT_TRUE(r.is_error) << r.text;
}

TEST_F(Containment, SizeCapAndUtf8) {
  // The cap is inclusive: a file of exactly kReadFileCap bytes is returned whole, and one more
  // byte turns the answer into an error that names the real size, 1048577.
  put(root_ / "exact.txt", std::string(kReadFileCap, 'a'));
  put(root_ / "over.txt", std::string(kReadFileCap + 1, 'a'));
  // The bytes 0xff and 0xfe cannot occur in UTF-8, so the valid "ok " in front must not be
  // returned as a partial result.
  put(root_ / "bad.txt", "ok \xff\xfe");
  auto r = call("read_file", {{"path", "exact.txt"}});
  EXPECT_FALSE(r.is_error);
  EXPECT_EQ(r.text.size(), kReadFileCap);
  r = call("read_file", {{"path", "over.txt"}});
  EXPECT_EQ(r.text, "read_file 'over.txt': file too large: 1048577 bytes (max 1048576)");
  r = call("read_file", {{"path", "bad.txt"}});
  EXPECT_EQ(r.text, "read_file 'bad.txt': file is not valid UTF-8");
}

// A directory swapped for a link to the outside while calls run: whatever
// the interleaving, the outside content never comes back.
TEST_F(Containment, LinkSwappedBetweenCheckAndUseIsRefused) {
  put(root_ / "d" / "secret.txt", "inside");
  put(outside_ / "secret.txt", "OUTSIDE");
  // Both names exist before the thread starts, as RENAME_EXCHANGE needs, and both keep existing
  // after each swap. A call therefore finds something at "d" at any moment.
  fs::create_symlink(outside_, root_ / "d-link");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // RENAME_EXCHANGE swaps atomically: "d" is the real directory or the link out.
    while (!stop) ::renameat2(AT_FDCWD, (root_ / "d").c_str(), AT_FDCWD, (root_ / "d-link").c_str(), RENAME_EXCHANGE);
  });
  // Timing decides which state a call meets, so a single pass proves little and the loop repeats
  // it. Both outcomes are acceptable: the inside text, or a refusal.
  for (int i = 0; i < 3000; ++i) {
    auto r = call("read_file", {{"path", "d/secret.txt"}});
    ASSERT_EQ(r.text.find("OUTSIDE"), std::string::npos) << "leaked on iteration " << i;
    // An error has to be a containment refusal. A different error, such as a missing file, would
    // mean the swap was noticed in some other way than by the containment rules.
    if (r.is_error) {
      EXPECT_NE(r.text.find("denied (workspace containment)"), std::string::npos) << r.text;
    }
  }
  // The flag must be set before the join, since the swapper loops until it sees it.
  stop = true;
  swapper.join();
}

TEST_F(Containment, HookPathAndHelpers) {
  put(root_ / "a.txt", "a");
  // Unlike read_file, the hook helper takes an absolute path as long as it lies inside the root.
  EXPECT_TRUE(resolve_hook_path(root_, (root_ / "a.txt").string()));
  // There is no 'sub' directory. The pair 'sub/..' cancels out before the disk is consulted, where
  // the kernel would report a missing directory.
  EXPECT_TRUE(resolve_hook_path(root_, "sub/../a.txt"));
  auto out = resolve_hook_path(root_, "/etc/passwd");
  ASSERT_FALSE(out);
  // The helper uses the symlink wording for anything that ends up outside, even for a direct
  // absolute path.
  EXPECT_EQ(file_error_text(out.error()),
            "denied (workspace containment): path resolves outside the workspace (symlink): /etc/passwd");
  EXPECT_FALSE(resolve_hook_path(root_, "../outside"));
  EXPECT_EQ(*check_relative_path(root_, ""), root_);
  // The result comes from the text alone, as neither directory exists: 'a' is kept, '.' dropped,
  // 'b' added and taken back by '..', then 'c' appended.
  EXPECT_EQ(*check_relative_path(root_, "a/./b/../c"), root_ / "a" / "c");
  EXPECT_FALSE(canonicalize_workspace((base_ / "missing").string()));
}

}  // namespace
}  // namespace vorn::gateway::testing

namespace vorn::gateway::testing {
namespace {

// The walk used on kernels without openat2 keeps the same rules.
TEST_F(Containment, WalkWithoutOpenat2) {
  put(root_ / "a" / "f.txt", "inside");
  put(outside_ / "s.txt", "outside");
  fs::create_symlink("a/f.txt", root_ / "rel-link");
  // Seen from the root, this relative target climbs to the parent and down into the outside
  // directory, so following it has to fail although the file exists.
  fs::create_symlink("../outside/s.txt", root_ / "up-link");
  fs::create_symlink(root_ / "a" / "f.txt", root_ / "abs-link");
  fs::create_symlink("loop", root_ / "loop");
  // O_PATH gives a handle that only marks a place in the tree. The walk resolves every relative
  // path in the table from it.
  const int rootfd = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(rootfd, 0);
  // The errno tells the reason for a refusal. EXDEV means the path left the root at some point,
  // even if it comes back: '../ws/a/f.txt' names an inside file and is still refused. ELOOP covers
  // both a link that refers to itself and a final link when follow is false.
  struct Case {
    const char* rel;
    bool follow;
    int err;  // 0: opens
  } cases[] = {{"a/f.txt", true, 0},       {"a/../a/f.txt", true, 0}, {"rel-link", true, 0},
               {"rel-link", false, ELOOP}, {"up-link", true, EXDEV},  {"abs-link", true, EXDEV},
               {"../ws/a/f.txt", true, EXDEV}, {"loop", true, ELOOP}, {"a/none", true, ENOENT},
               {"a/f.txt/x", true, ENOTDIR}};
  for (const auto& c : cases) {
    errno = 0;
    const int fd = detail::open_beneath_walk(rootfd, c.rel, O_RDONLY, 0, c.follow);
    if (c.err == 0) {
      EXPECT_GE(fd, 0) << c.rel << ": " << std::strerror(errno);
      // The zeroed buffer is longer than the 6 bytes expected, so the text stays terminated for
      // the string comparison.
      char buf[16] = {};
      EXPECT_EQ(::read(fd, buf, sizeof buf), 6) << c.rel;
      EXPECT_STREQ(buf, "inside");
    } else {
      EXPECT_EQ(fd, -1) << c.rel;
      EXPECT_EQ(errno, c.err) << c.rel << ": " << std::strerror(errno);
    }
    if (fd >= 0) ::close(fd);
  }
  // With O_CREAT a missing last component is created, whereas the read-only open of 'a/none' above
  // gives ENOENT.
  const int created = detail::open_beneath_walk(rootfd, "a/new.txt", O_WRONLY | O_CREAT, 0644, true);
  EXPECT_GE(created, 0);
  if (created >= 0) ::close(created);
  EXPECT_TRUE(fs::exists(root_ / "a" / "new.txt"));
  ::close(rootfd);
}

}  // namespace
}  // namespace vorn::gateway::testing
