// A file system that fills up on demand, for tests: an SQLite VFS over the
// default one whose writes and growths fail with SQLITE_FULL ("database or
// disk is full") while `full` is set, as on a full disk. Registered as the
// default VFS, so that every database the test process opens uses it.
//
//   vorn::test::FullDisk disk;   // registered for the test's life
//   disk.fill();  ... appends fail ...  disk.clear();
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace vorn::test {

class FullDisk {
 public:
  FullDisk() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "vorn-test-full";
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = &open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FullDisk() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  void fill() { full_ = true; }
  void clear() { full_ = false; }

 private:
  struct File {
    sqlite3_file base;
    FullDisk* disk;
    sqlite3_file* real;  // follows this struct
  };
  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  static bool is_full(sqlite3_file* f) { return reinterpret_cast<File*>(f)->disk->full_.load(); }

  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* out) {
    auto* self = static_cast<FullDisk*>(vfs->pAppData);
    auto* file = reinterpret_cast<File*>(f);
    std::memset(file, 0, sizeof(File));
    file->disk = self;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int rc = self->real_->xOpen(self->real_, name, file->real, flags, out);
    if (file->real->pMethods == nullptr) return rc;
    self->methods_ = *file->real->pMethods;
    self->methods_.xClose = [](sqlite3_file* f) {
      const int rc = real(f)->pMethods->xClose(real(f));
      f->pMethods = nullptr;
      return rc;
    };
    self->methods_.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
      return real(f)->pMethods->xRead(real(f), p, n, o);
    };
    self->methods_.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
      if (is_full(f)) return SQLITE_FULL;
      return real(f)->pMethods->xWrite(real(f), p, n, o);
    };
    self->methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
      return real(f)->pMethods->xTruncate(real(f), n);
    };
    self->methods_.xSync = [](sqlite3_file* f, int fl) { return real(f)->pMethods->xSync(real(f), fl); };
    self->methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) {
      return real(f)->pMethods->xFileSize(real(f), n);
    };
    self->methods_.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
    self->methods_.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
    self->methods_.xCheckReservedLock = [](sqlite3_file* f, int* r) {
      return real(f)->pMethods->xCheckReservedLock(real(f), r);
    };
    self->methods_.xFileControl = [](sqlite3_file* f, int op, void* a) {
      // Growing the file ahead of time is a write too.
      if (op == SQLITE_FCNTL_SIZE_HINT && is_full(f)) return SQLITE_FULL;
      return real(f)->pMethods->xFileControl(real(f), op, a);
    };
    self->methods_.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
    self->methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
      return real(f)->pMethods->xDeviceCharacteristics(real(f));
    };
    self->methods_.xShmMap = [](sqlite3_file* f, int pg, int sz, int ext, void volatile** p) {
      return real(f)->pMethods->xShmMap(real(f), pg, sz, ext, p);
    };
    self->methods_.xShmLock = [](sqlite3_file* f, int o, int n, int fl) {
      return real(f)->pMethods->xShmLock(real(f), o, n, fl);
    };
    self->methods_.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
    self->methods_.xShmUnmap = [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); };
    self->methods_.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
      return real(f)->pMethods->xFetch(real(f), o, n, p);
    };
    self->methods_.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
      return real(f)->pMethods->xUnfetch(real(f), o, p);
    };
    file->base.pMethods = &self->methods_;
    return rc;
  }

  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  sqlite3_io_methods methods_{};  // the default VFS gives every file the same ones
  std::atomic<bool> full_{false};
};

}  // namespace vorn::test
