// What a benchmark measured under, for its report: the machine's load, the
// file system a database lives on, the build; and the scratch places the
// benchmarks that write to disk share: the disk and /dev/shm.
#pragma once

#include <elf.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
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

// How the program at `path` was linked, read from its own ELF headers (so
// that a program given by VORN_EXE is described as it is): static (a PIE or
// not) without an interpreter, else the shared libraries it names; "?" for
// a file that is not a 64-bit ELF executable.
inline std::string program_linkage(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf64_Ehdr eh;
  if (elf.size() < sizeof eh) return "?";
  std::memcpy(&eh, elf.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phoff > elf.size() ||
      eh.e_phnum > (elf.size() - eh.e_phoff) / sizeof(Elf64_Phdr))
    return "?";
  std::vector<Elf64_Phdr> ph(eh.e_phnum);
  std::memcpy(ph.data(), elf.data() + eh.e_phoff, ph.size() * sizeof(Elf64_Phdr));
  bool interp = false;
  const Elf64_Phdr* dynamic = nullptr;
  for (const Elf64_Phdr& p : ph) {
    if (p.p_type == PT_INTERP) interp = true;
    if (p.p_type == PT_DYNAMIC) dynamic = &p;
  }
  const bool pie = eh.e_type == ET_DYN;
  if (!interp) return pie ? "static PIE, no shared library" : "static, no shared library";
  // The names of DT_NEEDED are offsets into the string table, which is
  // given by its address: found in the file through the segment holding it.
  const auto file_offset = [&](Elf64_Addr addr) -> std::optional<size_t> {
    for (const Elf64_Phdr& p : ph)
      if (p.p_type == PT_LOAD && addr >= p.p_vaddr && addr - p.p_vaddr < p.p_filesz)
        return static_cast<size_t>(p.p_offset + (addr - p.p_vaddr));
    return std::nullopt;
  };
  std::vector<Elf64_Xword> needed;
  std::optional<size_t> strtab;
  if (dynamic && dynamic->p_offset <= elf.size() && dynamic->p_filesz <= elf.size() - dynamic->p_offset) {
    for (size_t at = dynamic->p_offset; at + sizeof(Elf64_Dyn) <= dynamic->p_offset + dynamic->p_filesz;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn d;
      std::memcpy(&d, elf.data() + at, sizeof d);
      if (d.d_tag == DT_NULL) break;
      if (d.d_tag == DT_NEEDED) needed.push_back(d.d_un.d_val);
      if (d.d_tag == DT_STRTAB) strtab = file_offset(d.d_un.d_ptr);
    }
  }
  std::string names;
  for (Elf64_Xword n : needed) {
    if (!strtab || *strtab + n >= elf.size()) return "?";
    names += names.empty() ? "" : ", ";
    names += elf.c_str() + *strtab + n;
  }
  return fmt::format("{}dynamically linked, shared libraries: {}", pie ? "PIE, " : "", names.empty() ? "none" : names);
}

// How much of the program file's mapping in process `pid` the kernel maps
// in 2 MiB pages, and how much is resident, in KiB (from /proc/PID/smaps:
// the mappings of `program` only); nothing where smaps cannot be read.
struct LargePages {
  long pmd_kib = 0, resident_kib = 0;
};
inline std::optional<LargePages> program_large_pages(long pid, const std::filesystem::path& program) {
  std::ifstream in(fmt::format("/proc/{}/smaps", pid));
  if (!in) return std::nullopt;
  std::error_code ec;
  const std::string want = std::filesystem::weakly_canonical(program, ec).string();
  LargePages out;
  bool ours = false;
  std::string line;
  while (std::getline(in, line)) {
    // A mapping's first line: "start-end perms offset dev inode [path]".
    const size_t dash = line.find('-');
    if (dash != std::string::npos && dash > 0 && line.find(' ') > dash &&
        std::isxdigit(static_cast<unsigned char>(line[0]))) {
      const size_t slash = line.find('/');
      ours = slash != std::string::npos && line.substr(slash) == want;
      continue;
    }
    if (!ours) continue;
    if (line.rfind("FilePmdMapped:", 0) == 0) out.pmd_kib += std::atol(line.c_str() + 14);
    if (line.rfind("Rss:", 0) == 0) out.resident_kib += std::atol(line.c_str() + 4);
  }
  return out;
}

}  // namespace vorn::bench
