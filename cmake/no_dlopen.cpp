// The program's stand-in for dlopen (linked with --wrap=dlopen): it loads
// no shared library, so every load fails as one of a missing file does, and
// dlerror has nothing to add.
extern "C" void* __wrap_dlopen(const char*, int) { return nullptr; }
