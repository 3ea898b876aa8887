// Helpers for the audit and command-line tests: scratch directories, files,
// and running the vorn executable as a process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; run_process copies the variables from here.
extern char** environ;

namespace vorn::testing {

// A fresh directory under TMPDIR, removed with its content at the end.
class TempDir {
 public:
  // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated buffer
  // instead of the string itself. If it fails, path_ is empty and the destructor removes nothing.
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, which keeps the directory from landing in the file system
    // root.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vorn-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const char* p = ::mkdtemp(buf.data());
    path_ = p ? p : "";
  }
  // The object owns its directory; a copy would delete it while the other object still refers to
  // it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec, so that cleanup trouble does
    // not throw out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A file that cannot be opened gives the same empty string as an empty file.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// The mask keeps the permission bits with setuid, setgid and sticky, at most 0x0FFF, so 0xFFFF
// cannot be mistaken for a real mode. Symbolic links are followed.
inline unsigned file_mode(const std::string& path) {
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0) return 0xFFFF;
  return sb.st_mode & 07777;
}

struct ProcResult {
  // The value -1 remains when the pipes could not be created and no process was started.
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs `argv` with the current environment changed by `env` (a value of
// nullopt removes the variable), in directory `cwd` when given; feeds
// `input` on standard input.
inline ProcResult run_process(const std::vector<std::string>& argv,
                              const std::map<std::string, std::optional<std::string>>& env = {},
                              const std::string& cwd = "", const std::string& input = "") {
  // The child's environment is built as a map, so an entry in `env` replaces an inherited variable
  // instead of appearing beside it.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv(*e);
    // Only the first '=' separates: "A=b=c" becomes A with the value "b=c".
    const auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v) vars[k] = *v;
    else vars.erase(k);
  }
  // Tests do not leave sanitizer leak reports to chance in children either.
  std::vector<std::string> env_store;
  for (const auto& [k, v] : vars) env_store.push_back(k + "=" + v);
  // Pointers are taken only once env_store is complete, since a later push_back could move the
  // strings and leave them dangling.
  std::vector<char*> envp;
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  // execve wants pointers to non-const char, hence the copy of argv. It has to live until the
  // exec.
  std::vector<std::string> argv_store(argv);
  std::vector<char*> args;
  for (auto& s : argv_store) args.push_back(s.data());
  args.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // The child must drop its copy of the input pipe's write end, or it would never see end of
    // file on its own standard input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
    // Status 126 means the directory could not be entered, 127 that the program could not be
    // executed. execve does not search PATH, so argv[0] has to be a path, and a relative one is
    // resolved after this chdir.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::signal(SIGPIPE, SIG_IGN);  // a child that exits before reading its input must not kill the test
  size_t written = 0;
  if (input.empty()) {
    ::close(in_pipe[1]);
    // The value -1 marks the input pipe as closed, both for the loop condition and for the choice
    // of descriptors to poll.
    in_pipe[1] = -1;
  }
  ProcResult r;
  bool out_open = true, err_open = true;
  char buf[65536];
  // All three pipes are served in one loop. Writing the whole input first could deadlock: the
  // child may block on a full output pipe while the parent blocks on a full input pipe.
  while (out_open || err_open || in_pipe[1] >= 0) {
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out_pipe[0], POLLIN, 0});
    if (err_open) fds.push_back({err_pipe[0], POLLIN, 0});
    if (in_pipe[1] >= 0) fds.push_back({in_pipe[1], POLLOUT, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) break;
    for (const auto& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == in_pipe[1]) {
        const ssize_t n = ::write(in_pipe[1], input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        // Input ends when everything is sent or the write fails, for example because the child has
        // exited; the rest is then dropped.
        if (n <= 0 || written == input.size()) {
          ::close(in_pipe[1]);
          in_pipe[1] = -1;
        }
        continue;
      }
      const ssize_t n = ::read(p.fd, buf, sizeof buf);
      // End of file arrives only when every holder of the write end has closed it, so a background
      // process started by the child keeps this loop running.
      if (n <= 0) {
        ::close(p.fd);
        (p.fd == out_pipe[0] ? out_open : err_open) = false;
      } else {
        (p.fd == out_pipe[0] ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by SIGKILL (9) is reported as 137, the convention shells use.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// The full path of a program found on PATH, or "" when there is none.
inline std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // With "/a:/b" the segments are [0,2) and [3,5); start then becomes 6, past the size of 5, and
  // the loop ends.
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string candidate = dirs.substr(start, colon - start) + "/" + name;
    // Empty PATH entries are skipped, not taken as the current directory.
    if (colon > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return "";
}

// Environment with every audit variable removed, then `extra` applied.
inline std::map<std::string, std::optional<std::string>> clean_audit_env(
    std::map<std::string, std::optional<std::string>> extra = {}) {
  // The nullopt entries are not mere absences: run_process erases a variable for each, so settings
  // in the developer's shell do not reach the child.
  std::map<std::string, std::optional<std::string>> env = {
      {"VORN_AUDIT_DB", std::nullopt},         {"VORN_AUDIT_KEY", std::nullopt},
      {"VORN_AUDIT_KEY_FILE", std::nullopt},   {"VORN_AUDIT_ANCHORS", std::nullopt},
      {"VORN_AUDIT_ANCHOR_URL", std::nullopt}, {"VORN_ANCHOR_KEY", std::nullopt},
      {"VORN_ANCHOR_KEY_FILE", std::nullopt},  {"VORN_ANCHOR_PUBKEY", std::nullopt},
      {"VORN_ANCHOR_PUBKEY_FILE", std::nullopt}};
  // Applied last, so a value given by the test wins over the removal above.
  for (auto& [k, v] : extra) env[k] = v;
  return env;
}

}  // namespace vorn::testing
