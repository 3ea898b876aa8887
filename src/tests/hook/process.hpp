// Running the built vorn binary (or another program) in tests: arguments,
// a replaced environment, standard input; captured output and status.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vorn::test {

struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

// The environment of the test process with the VORN_ variables, HOME and
// XDG_* removed, then `set` applied.
inline std::vector<std::string> clean_env(const std::map<std::string, std::string>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv(*e);
    std::string k = kv.substr(0, kv.find('='));
    if (k.rfind("VORN_", 0) == 0 || k == "HOME" || k.rfind("XDG_", 0) == 0 || set.count(k)) continue;
    env.push_back(kv);
  }
  for (auto& [k, v] : set) env.push_back(k + "=" + v);
  return env;
}

inline pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const std::filesystem::path& cwd, int in_fd, int out_fd, int err_fd) {
  std::vector<std::string> envs = clean_env(env);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (auto& s : envs) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    ::execve(a[0], a.data(), e.data());
    ::_exit(127);
  }
  return pid;
}

// Runs to completion, feeding `input` and collecting both outputs.
inline Run run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& input = "", const std::filesystem::path& cwd = {}) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return {};
  pid_t pid = spawn(argv, env, cwd, in[0], out[1], err[1]);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  if (input.empty()) {
    ::close(in[1]);
    in[1] = -1;
  }
  Run r;
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    pollfd p[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    if (!out_open) p[0].fd = -1;
    if (!err_open) p[1].fd = -1;
    ::poll(p, 3, 1000);
    char buf[4096];
    if (p[0].revents) {
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) out_open = false; else r.out.append(buf, n);
    }
    if (p[1].revents) {
      ssize_t n = ::read(err[0], buf, sizeof buf);
      if (n <= 0) err_open = false; else r.err.append(buf, n);
    }
    if (in[1] >= 0 && p[2].revents) {
      ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += n;
      if (n < 0 || written == input.size()) {
        ::close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) ::close(in[1]);
  ::close(out[0]);
  ::close(err[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

inline std::filesystem::path make_temp_dir(const char* tag) {
  std::string t = std::string("/tmp/vorn-") + tag + "-XXXXXX";
  if (::mkdtemp(t.data()) == nullptr) std::abort();
  return std::filesystem::canonical(t);
}

}  // namespace vorn::test
