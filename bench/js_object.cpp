// Object-model costs: memory per empty object and per added property, and
// property reads and writes per second on an own property and along a
// 10-deep prototype chain.
#include <malloc.h>

#include <chrono>
#include <cstdio>

#include "js/heap.hpp"
#include "js/interp.hpp"
#include "js/object.hpp"

using namespace js;

namespace {

// Adds the bytes in use in malloc's arena and the bytes in blocks it mapped directly. glibc serves
// large requests by mapping, so without the second figure a big, growing table would drop out of
// the count.
size_t heap_in_use() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Each section starts from its own interpreter. The step and object limits are raised to the
// maximum so that millions of operations don't run into them, and the prototype object has no
// prototype itself.
Interp fresh() {
  Interp in = new_interpreter();
  in.intrinsics[Intrinsic::ObjectPrototype] = alloc_object(in.heap, std::nullopt);
  in.max_steps = UINT64_MAX;
  in.max_objects = UINT64_MAX;
  return in;
}

// Calls f with 0 to n - 1 and divides n by the wall time, loop and call overhead included:
// 5,000,000 calls in 0.25 s give 20,000,000 per second.
template <class F>
double ops_per_second(uint64_t n, F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  for (uint64_t i = 0; i < n; ++i) f(i);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return static_cast<double>(n) / s;
}

}  // namespace

int main() {
  constexpr size_t kObjects = 1'000'000;
  {
    Interp in = fresh();
    size_t before = heap_in_use();
    for (size_t i = 0; i < kObjects; ++i) alloc_object(in.heap, 0);
    size_t after = heap_in_use();
    std::printf("empty object: %zu bytes record, %.1f bytes per object in the arena (including growth slack)\n",
                sizeof(ObjectRecord), double(after - before) / kObjects);
  }
  for (int props : {1, 4, 16}) {
    Interp in = fresh();
    std::vector<ObjId> ids;
    for (size_t i = 0; i < kObjects / 10; ++i) ids.push_back(alloc_object(in.heap, 0));
    static const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"};
    // Interning the names before the first reading keeps the key text out of the cost per
    // property.
    for (int k = 0; k < props; ++k) (void)in.heap.interner.intern_key(names[k]);
    size_t before = heap_in_use();
    for (ObjId id : ids)
      for (int k = 0; k < props; ++k) (void)set_own_str_value(in.heap, id, names[k], JsValue::number(k));
    size_t after = heap_in_use();
    std::printf("added properties: %.1f bytes per property with %d per object\n",
                double(after - before) / (double(ids.size()) * props), props);
  }
  {
    Interp in = fresh();
    JsValue o = JsValue::object(alloc_object(in.heap, 0));
    (void)set_v(in, o, "x", JsValue::number(1));
    // Collects what the reads return, so the compiler can't drop them as unused; the test at the
    // end uses the sum.
    double sink = 0;
    double get_own = ops_per_second(5'000'000, [&](uint64_t) { sink += get_v(in, o, "x")->as_number(); });
    double set_own = ops_per_second(5'000'000, [&](uint64_t i) { (void)set_v(in, o, "x", JsValue::number(double(i))); });
    std::optional<ObjId> proto;
    ObjId last = alloc_object(in.heap, std::nullopt);
    (void)set_own_str_value(in.heap, last, "deep", JsValue::number(2));
    proto = last;
    // Nine empty objects above the holder of "deep" make ten prototypes, so a read from the leaf
    // finds the property only at the last.
    for (int i = 0; i < 9; ++i) proto = alloc_object(in.heap, proto);
    ObjId leaf = alloc_object(in.heap, proto);
    JsValue chain = JsValue::object(leaf);
    double get_chain = ops_per_second(5'000'000, [&](uint64_t) { sink += get_v(in, chain, "deep")->as_number(); });
    // A write of an inherited writable data property creates an own one, so
    // each write goes to a fresh object with the same 10-deep chain.
    std::vector<ObjId> leaves;
    // Allocated before the clock starts, so only the writes are timed.
    for (int i = 0; i < 1'000'000; ++i) leaves.push_back(alloc_object(in.heap, proto));
    double set_chain = ops_per_second(leaves.size(), [&](uint64_t i) {
      (void)set_v(in, JsValue::object(leaves[i]), "deep", JsValue::number(double(i)));
    });
    std::printf("get own property: %.0f ops/s\n", get_own);
    std::printf("set own property: %.0f ops/s\n", set_own);
    std::printf("get along a 10-deep prototype chain: %.0f ops/s\n", get_chain);
    std::printf("set along a 10-deep prototype chain (creates the own property): %.0f ops/s\n", set_chain);
    if (sink == 0.5) std::printf("\n");
  }
  return 0;
}
