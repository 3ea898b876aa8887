// The program's entry point (linked with -e vorn_entry), ahead of the C
// library's _start. A position-independent program relocates itself before
// anything else runs: it reads, then writes, every pointer in its writable
// segment, so each of that segment's pages is first mapped read-only from
// the file and then copied on its first write, two faults and a flush of
// the old mapping a page. Asking the kernel for private copies of the
// segment's file-backed pages in one call first makes each page one copy
// instead, and the zero-filled pages after them come in the same call (the
// first pages of the stack below the entry's in one more); the load address
// stays random and RELRO is applied as before.
//
// The code and the read-only data are asked for in 2 MiB pages first.
// Under a hypervisor the first touch of each 4 KiB page costs a process some
// microseconds even when the page is in the page cache, and a hook call runs
// code on some 230 of them and reads data on 40 more; where the page cache
// holds them in 2 MiB blocks (the kernel builds them on a read into a range
// so marked, on file systems that keep large blocks) one fault maps a block
// whole. The program is linked with its segments and its read-only data at
// 2 MiB boundaries (apart from the ELF headers, which the kernel reads in
// small pages as it starts the program) and the calls most of its commands
// make at the front of its code; this entry sits in a section of its own
// after the code, so that the read its own first fault starts (the file's
// read-ahead, around the fault) lands behind the code that follows, not on
// it.
//
// This runs before the relocation and before thread-local storage is set
// up: it reads only the program's own headers (reached relative to the
// instruction pointer), makes its system calls directly, so that a
// kernel without the requests sets no errno, and ignores the answers.
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#ifndef MADV_HUGEPAGE
#define MADV_HUGEPAGE 14
#endif

// The section the entry's code sits in, apart from the program's code.
#define VORN_START_SECTION __attribute__((section("vorn_start")))

// After the relocation the C library makes the relocated read-only part
// (RELRO) read-only in one mprotect, and the kernel then drops its pages
// from the processor's TLB: page by page for a range of up to 33 pages, at
// once for a longer one. Under a hypervisor that traps every single-page
// flush, 30 pages dropped one by one cost more than the rest of the start;
// these pages, copied with the rest of the segment, keep the range longer
// than that ceiling. Nothing reads or writes them, so they are left out of
// the copying below: the range made read-only spans them all the same.
alignas(4096) __attribute__((section(".data.rel.ro.vorn_flush_span"), used)) const char vorn_relro_span[8 * 4096] = {};

namespace {

// One madvise of [from, to); the answer is ignored.
__attribute__((always_inline, no_stack_protector)) inline void advise(std::uintptr_t from, std::uintptr_t to, long advice) {
  if (to <= from) return;
  long ret;
  asm volatile("syscall"
               : "=a"(ret)
               : "0"(static_cast<long>(SYS_madvise)), "D"(from), "S"(to - from), "d"(advice)
               : "rcx", "r11", "memory");
  (void)ret;
}

// Asks the kernel for private copies of the pages of [from, to).
__attribute__((always_inline, no_stack_protector)) inline void populate_write(std::uintptr_t from, std::uintptr_t to) {
  advise(from, to, MADV_POPULATE_WRITE);
}

}  // namespace

extern "C" {

// The ELF header, as mapped; defined by the linker.
extern const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));
void _start();

VORN_START_SECTION __attribute__((used, no_stack_protector)) void vorn_prefault_writable() {
  constexpr std::uintptr_t kPage = 4096;
  // The stack's next pages below this frame, which the C library's start
  // and any command's first calls write: anonymous too, a fault each.
  constexpr std::uintptr_t kStackAhead = 16 * 1024;
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) & ~(kPage - 1);
  populate_write(frame - kStackAhead, frame);
  const auto* image = reinterpret_cast<const char*>(&__ehdr_start);
  const auto* ph = reinterpret_cast<const ElfW(Phdr)*>(image + __ehdr_start.e_phoff);
  // The load bias: the header sits at the start of the segment that maps
  // the file from its first byte.
  std::uintptr_t bias = 0;
  bool found = false;
  for (unsigned i = 0; i < __ehdr_start.e_phnum; ++i)
    if (ph[i].p_type == PT_LOAD && ph[i].p_offset == 0) {
      bias = reinterpret_cast<std::uintptr_t>(image) - ph[i].p_vaddr;
      found = true;
      break;
    }
  if (!found) return;
  // The pages a loaded segment spans, its zero-filled tail (.bss) included.
  const auto first_page = [&](const ElfW(Phdr)& p) { return (bias + p.p_vaddr) & ~(kPage - 1); };
  const auto end_page = [&](const ElfW(Phdr)& p) { return (bias + p.p_vaddr + p.p_memsz + kPage - 1) & ~(kPage - 1); };
  // The code and the read-only data first, before the writable segment's
  // pages are read in (their read-ahead may reach into the code's last
  // blocks).
  for (unsigned i = 0; i < __ehdr_start.e_phnum; ++i)
    if (ph[i].p_type == PT_LOAD && (ph[i].p_flags & PF_W) == 0 && ph[i].p_memsz != 0)
      advise(first_page(ph[i]), end_page(ph[i]), MADV_HUGEPAGE);
  for (unsigned i = 0; i < __ehdr_start.e_phnum; ++i) {
    if (ph[i].p_type != PT_LOAD || (ph[i].p_flags & PF_W) == 0 || ph[i].p_memsz == 0) continue;
    // The zero-filled tail too: its pages are anonymous, and a first write
    // to one costs a fault of its own, more than asking for them all.
    const std::uintptr_t from = first_page(ph[i]);
    const std::uintptr_t to = end_page(ph[i]);
    // The span's own address needs no relocation: it is reached relative to
    // the instruction pointer.
    const auto span_from = reinterpret_cast<std::uintptr_t>(vorn_relro_span);
    const std::uintptr_t span_to = span_from + sizeof vorn_relro_span;
    if (span_from >= from && span_to <= to) {
      populate_write(from, span_from);
      populate_write(span_to, to);
    } else {
      populate_write(from, to);
    }
  }
}

// The kernel starts the program here with the stack as _start expects it;
// %rdx (the loader's finaliser, none for this program) is kept in a
// register the call preserves, and the stack is left as it was.
VORN_START_SECTION __attribute__((naked, noreturn)) void vorn_entry() {
  asm("mov %rdx, %r12\n\t"
      "call vorn_prefault_writable\n\t"
      "mov %r12, %rdx\n\t"
      "jmp _start\n\t");
}
}
