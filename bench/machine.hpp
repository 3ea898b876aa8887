// What a benchmark measured under, for its report: the machine's load, the
// file system a database lives on, the build; and the scratch places the
// benchmarks that write to disk share: the disk and /dev/shm.
#pragma once

#include <sched.h>
#include <stdlib.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace vorn::bench {

// The three load averages, as /proc/loadavg gives them ("?" without it).
inline std::string load_average() {
  FILE* f = std::fopen("/proc/loadavg", "r");
  if (!f) return "?";
  char one[16] = {0}, five[16] = {0}, fifteen[16] = {0};
  const int got = std::fscanf(f, "%15s %15s %15s", one, five, fifteen);
  std::fclose(f);
  return got == 3 ? fmt::format("{} {} {}", one, five, fifteen) : "?";
}

inline bool on_tmpfs(const std::filesystem::path& p) {
  struct statfs sf {};
  return ::statfs(p.c_str(), &sf) == 0 && sf.f_type == 0x01021994;  // TMPFS_MAGIC
}

// The file system that holds `p`: its type and device from the mount table
// (the longest mount point above the path), e.g. "ext4 on /dev/vda".
inline std::string file_system_of(const std::filesystem::path& p) {
  std::error_code ec;
  const std::string where = std::filesystem::weakly_canonical(p, ec).string();
  FILE* f = std::fopen("/proc/self/mounts", "r");
  if (!f) return on_tmpfs(p) ? "tmpfs" : "?";
  char dev[512], dir[512], type[64];
  std::string best_dir, best = "?";
  while (std::fscanf(f, "%511s %511s %63s %*[^\n]", dev, dir, type) == 3) {
    const std::string d = dir;
    const bool above = d == "/" || where == d || where.starts_with(d + "/");
    if (above && d.size() >= best_dir.size()) {
      best_dir = d;
      best = fmt::format("{} on {}", type, dev);
    }
  }
  std::fclose(f);
  return best;
}

// A scratch directory under `base` named `stem`-XXXXXX; empty when none can
// be made.
inline std::filesystem::path scratch_under(const std::filesystem::path& base, const std::string& stem) {
  std::string tmpl = (base / (stem + "-XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) return {};
  return tmpl;
}

struct Place {
  const char* label;
  std::filesystem::path base;
};

// Where a benchmark puts its databases: on the disk ($TMPDIR when it is not
// a tmpfs, else the directory of the benchmark program, in the build tree),
// and on /dev/shm when there is one.
inline std::vector<Place> disk_and_memory_places() {
  std::filesystem::path disk;
  if (const char* t = std::getenv("TMPDIR"); t && *t && !on_tmpfs(t)) disk = t;
  else disk = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  std::vector<Place> places = {{"disk", disk}};
  if (std::filesystem::exists("/dev/shm")) places.push_back({"/dev/shm", "/dev/shm"});
  return places;
}

// The machine in one line: the CPUs this process may run on, of how many,
// and the processor's name.
inline std::string machine_line() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int usable = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
  std::string model = "?";
  if (FILE* f = std::fopen("/proc/cpuinfo", "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
      std::string l = line;
      if (!l.starts_with("model name")) continue;
      if (const auto colon = l.find(':'); colon != std::string::npos) model = l.substr(colon + 2);
      while (!model.empty() && (model.back() == '\n' || model.back() == ' ')) model.pop_back();
      break;
    }
    std::fclose(f);
  }
  return fmt::format("{} of {} CPUs usable, {}", usable, ::sysconf(_SC_NPROCESSORS_ONLN), model);
}

}  // namespace vorn::bench
