// Binary data: the element codec's vectors, buffers (fixed, resizable,
// transferred, detached) under the buffer ceiling, typed-array views and
// their bounds after resizes, overlapping copies, DataView byte order, and
// the step charges of the O(n) natives.
#include "../script_table.hpp"

#include <cmath>

#include "js/element_codec.hpp"

namespace js::test {
namespace {

// Checks binary data mainly from the script side: tables of source text and expected outcome text
// go to check_scripts, so wrapping, bounds and error messages are compared as strings. Two routes
// bypass those tables. The half-float conversions are called directly, bit pattern against bit
// pattern, and the buffer ceiling test builds its own interpreter, because it must lower a limit
// before the run and inspect the heap afterwards. The two texts below are compared whole with the
// outcome of a run that a resource limit ended.
const char* const kStepAbort = "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)";
// The outcome when the buffer ceiling stops a run. It differs from the RangeError "Invalid
// ArrayBuffer length", which a script can catch and which 0x40000001 bytes already draws by size
// alone.
const char* const kBufferAbort =
    "Fatal: ArrayBuffer allocation limit exceeded \u2014 execution aborted (excessive buffer memory)";

// Tests both directions of the half-float conversion: chosen doubles to bits, chosen bits to
// doubles, then a round trip over the 16-bit patterns.
TEST(ElementCodec, Float16Vectors) {
  struct Row {
    double in;
    uint16_t bits;
  };
  // The rows sit on the edges of the format. 65504 is the largest finite half and the next step
  // would be 65536, so 65520 is the midpoint: 65519.99 falls back to 0x7BFF while 65520 becomes
  // infinity. At the bottom, 2^-24 is the smallest subnormal; 2^-25 is half of it and goes to
  // zero, and 3 * 2^-26 is three quarters of it and goes up to 0x0001. 2^-14 is the smallest
  // normal value.
  const Row rows[] = {
      {1.0, 0x3C00},     {-2.0, 0xC000},    {65504, 0x7BFF},   {65519.99, 0x7BFF}, {65520, 0x7C00},
      {INFINITY, 0x7C00}, {-INFINITY, 0xFC00}, {std::ldexp(1.0, -24), 0x0001}, {std::ldexp(1.0, -25), 0x0000},
      {std::ldexp(3.0, -26), 0x0001}, {std::ldexp(1.0, -14), 0x0400}, {-0.0, 0x8000}, {0.1, 0x2E66},
      {1.0 + std::ldexp(1.0, -11), 0x3C00},                       // a tie rounds to even
      {1.0 + 3 * std::ldexp(1.0, -11), 0x3C02},                   // and up to even
      {std::nan(""), 0x7E00},
  };
  // Comparing bits rather than doubles lets the -0.0 and NaN rows count: -0.0 equals 0.0 as a
  // double, and NaN equals nothing.
  for (const Row& r : rows) EXPECT_EQ(f64_to_f16(r.in), r.bits) << r.in;
  // An all-ones exponent with a nonzero fraction is a NaN. 0x7C01 is one bit away from infinity,
  // 0x7C00, so a decoder that looked at the exponent alone would fail here.
  EXPECT_TRUE(std::isnan(f16_to_f64(0x7C01)));
  EXPECT_TRUE(std::isnan(f16_to_f64(0xFE00)));
  EXPECT_EQ(f16_to_f64(0x0001), std::ldexp(1.0, -24));
  // Sign set, largest finite exponent and full fraction: -(1 + 1023/1024) * 2^15 = -65504.
  EXPECT_EQ(f16_to_f64(0xFBFF), -65504);
  // Every pattern that is no NaN round-trips.
  for (uint32_t h = 0; h < 0x10000; ++h) {
    // The counter is wider than the pattern because a uint16_t would wrap from 0xFFFF to 0 and
    // never reach the loop's end; the cast narrows it for the call.
    double d = f16_to_f64(static_cast<uint16_t>(h));
    // NaN patterns are left out because many of them stand for the same value, so the way back
    // need not give the same bits. That skips 2 * 1023 of the 65536 patterns.
    if (!std::isnan(d)) {
      EXPECT_EQ(f64_to_f16(d), h);
    }
  }
}

TEST(ElementCodec, IntegerWrapClampAndByteOrder) {
  // A row's outcome is the value of its last statement. In the DataView row, big-endian is the
  // default, so 0x0102 is stored as 1,2 and, with the true flag, as 2,1; reading the first pair
  // back as little-endian gives 0x0201, printed as 201.
  check_scripts({
      {"Array.from(new Uint8ClampedArray([1.5, 2.5, 254.5, 254.6, 300, -1, NaN, -0.5])).join()", "2,2,254,255,255,0,0,0"},
      {"Array.from(new Int8Array([128, -129, 255.9, -0.5, Infinity])).join()", "-128,127,-1,0,0"},
      {"Array.from(new Uint32Array([-1, 2 ** 32 + 5, Infinity])).join()", "4294967295,5,0"},
      {"var b = new BigInt64Array([2n ** 64n + 1n, -1n, -(2n ** 63n)]); [b[0], b[1], b[2],"
       " new BigUint64Array(b.buffer)[1]].join()",
       "1,-1,-9223372036854775808,18446744073709551615"},
      {"var d = new DataView(new ArrayBuffer(4)); d.setInt16(0, 0x0102); d.setInt16(2, 0x0102, true);"
       " [...new Uint8Array(d.buffer)].join() + '|' + d.getUint16(0, true).toString(16)",
       "1,2,2,1|201"},
      {"var f = new Float16Array([1, 65520, 0.1, NaN]); [...f].join() + '|' + [...new Uint16Array(f.buffer)].join()",
       "1,Infinity,0.0999755859375,NaN|15360,31744,11878,32256"},
      {"Math.f16round(65519) + ',' + new Float16Array([65519])[0]", "65504,65504"},
  });
}

// The first row contrasts a view that follows the buffer's length with one of fixed length. At 7
// bytes, t holds floor((7 - 2) / 2) = 2 elements, while f needs 8 bytes and reports 0. At 16 bytes
// t grows to 7 and f is back at 2: going out of bounds is not permanent, unlike detaching.
TEST(ArrayBuffers, ResizeTransferDetach) {
  // A transfer without arguments keeps the source's maxByteLength, and transferToFixedLength drops
  // it. The detached source still reports resizable as true. The trailing comma in
  // "0,0,0,TypeError," is u[0] read as undefined, which join prints as nothing.
  check_scripts({
      {"var b = new ArrayBuffer(8, {maxByteLength: 16}); var t = new Uint16Array(b, 2); var f = new Int32Array(b, 0, 2);"
       " b.resize(7); var a = [t.length, f.length]; b.resize(2); a.push(t.length); b.resize(1);"
       " a.push(t.length, f.length, f.byteLength); b.resize(16); a.push(t.length, f.length); a.join()",
       "2,0,0,0,0,0,7,2"},
      {"var b = new ArrayBuffer(8); new Uint8Array(b).set([1, 2, 3, 4, 5, 6, 7, 8]); var c = b.transfer(4);"
       " [b.detached, b.byteLength, b.maxByteLength, c.byteLength, [...new Uint8Array(c)]].join('|')",
       "true|0|0|4|1,2,3,4"},
      {"var b = new ArrayBuffer(2, {maxByteLength: 8}); var c = b.transfer(); var m = c.maxByteLength;"
       " var d = c.transferToFixedLength(4); [b.resizable, c.resizable, m, d.resizable, d.byteLength].join()",
       "true,true,8,false,4"},
      {"var b = new ArrayBuffer(4); b.transfer(); try { b.transfer() } catch (e) { e.message }",
       "ArrayBuffer.prototype.transfer called on a detached ArrayBuffer"},
      {"var b = new ArrayBuffer(4, {maxByteLength: 4}); try { b.resize(5) } catch (e) { e.message }",
       "resize newLength exceeds the ArrayBuffer's maxByteLength"},
      {"var u = new Uint8Array(new ArrayBuffer(8)); u.buffer.transfer(); var r = [u.length, u.byteLength, u.byteOffset];"
       " try { u.fill(1) } catch (e) { r.push(e.constructor.name) } r.push(u[0]); r.join()",
       "0,0,0,TypeError,"},
      // Detached buffers are refused on construction.
      {"var b = new ArrayBuffer(8); b.transfer(); var r = [];"
       " for (var f of [() => new Int8Array(b), () => new DataView(b), () => new Int8Array(new Int8Array(b.transfer ? 0 : 0))])"
       " try { f(); r.push('made') } catch (e) { r.push(e.constructor.name) } r.join()",
       "TypeError,TypeError,made"},
      // slice converts its arguments and consults the species constructor.
      {"var b = new ArrayBuffer(8); var n = 0; var s = b.slice({valueOf() { n++; return 2 }}); [s.byteLength, n].join()",
       "6,1"},
      {"class B extends ArrayBuffer {} var s = new B(8).slice(1); [s instanceof B, s.byteLength].join()", "true,7"},
      {"new ArrayBuffer(0x40000001)", "Uncaught RangeError: Invalid ArrayBuffer length"},
      {"new ArrayBuffer(8, {maxByteLength: 4})", "Uncaught RangeError: Invalid ArrayBuffer length"},
      {"new ArrayBuffer(-1)", "Uncaught RangeError: Invalid index"},
      {"new ArrayBuffer(8, 16).resizable", "false"},
  });
}

TEST(ArrayBuffers, CeilingIsCheckedBeforeAllocating) {
  // The ceiling refuses the buffer before a byte of it exists.
  auto program = parse_program("var keep = new ArrayBuffer(1024); new ArrayBuffer(0x40000000)");
  // An ASSERT rather than an EXPECT, because the program is dereferenced below and that is
  // undefined when parsing failed.
  ASSERT_TRUE(program.has_value());
  Interp interp = new_interpreter();
  // Must be set before the run. The ceiling is 1048576 bytes, so the 1024 of keep fit and
  // 0x40000000 do not; that length is still one the constructor accepts, which leaves the refusal
  // to the ceiling.
  interp.max_buffer_bytes = 1 << 20;
  Completion done = run_program(interp, *program);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(display_outcome(interp, done.error()), kBufferAbort);
  // Adds up the bytes that buffers on the heap really hold, instead of relying on the
  // interpreter's own accounting. Objects with other data give a null pointer and are skipped.
  uint64_t held = 0;
  for (size_t i = 0; i < interp.heap.size(); ++i)
    if (const auto* d = interp.heap.at(static_cast<ObjId>(i)).data_as<ArrayBufferData>()) held += d->bytes.size();
  // Just the bytes of keep: had the refused buffer been allocated first and checked later, its
  // storage could show up here.
  EXPECT_EQ(held, 1024u);
  // Growth and transfer count too.
  for (const char* source : {"var b = new ArrayBuffer(0, {maxByteLength: 0x40000000}); b.resize(0x40000000)",
                             "var b = new ArrayBuffer(600000); b.transfer(); new ArrayBuffer(600000).transfer()",
                             "new Float64Array(0x8000000)"}) {
    auto p = parse_program(source);
    ASSERT_TRUE(p.has_value());
    // A new interpreter for each source keeps one source's allocations out of the next one's
    // total.
    Interp in = new_interpreter();
    // The ceiling is 2097152 bytes. The second source makes four buffers of 600000, 2400000 in
    // all, though three would fit; it aborts only if a transfer is charged in full and the
    // detached source gives nothing back. The third asks for 0x8000000 elements of 8 bytes, which
    // is 2^30 bytes, so the charge must go by bytes and not by elements.
    in.max_buffer_bytes = 1 << 21;
    Completion r = run_program(in, *p);
    ASSERT_FALSE(r.has_value()) << source;
    EXPECT_EQ(display_outcome(in, r.error()), kBufferAbort) << source;
  }
}

// Over an 8-byte buffer, Int16Array refuses offset 3 as misaligned, offset 10 as past the end, and
// offset 2 with 4 elements because 2 + 8 = 10; 3 elements end exactly at 8 and pass.
TEST(TypedArrays, ConstructionPaths) {
  // The iterator getter must be read once: the same read both decides that the object is iterable
  // and supplies the iterator. Uint8Array.from maps before it converts, so 200 at index 1 becomes
  // 401 and wraps to 145. A null mapfn throws even for an empty source, so it is checked up front
  // and not at the first element.
  check_scripts({
      {"var b = new ArrayBuffer(8); var r = [];"
       " for (var a of [[3], [10], [2, 4], [2, 3]]) try { r.push(new Int16Array(b, ...a).length) }"
       " catch (e) { r.push(e.message) } r.join('|')",
       "start offset must be a multiple of the element size|start offset is outside the buffer|"
       "Invalid typed array length|3"},
      {"try { new Int16Array(new ArrayBuffer(7)) } catch (e) { e.message }",
       "byte length must be a multiple of the element size"},
      {"Array.from(new Uint8Array(new Float64Array([256.7, -1, NaN]))).join()", "0,255,0"},
      {"try { new Uint8Array(new BigInt64Array(1)) } catch (e) { e.message }",
       "cannot construct a BigInt typed array from a non-BigInt one (or vice versa)"},
      {"new BigUint64Array(new BigInt64Array([-1n]))[0]", "18446744073709551615"},
      {"Array.from(new Uint8Array(new Set([1, 2, 3]))).join()", "1,2,3"},
      {"Array.from(new Int8Array({length: 2.9, 0: '7', 1: '8'})).join()", "7,8"},
      {"new Int8Array({}).length", "0"},
      {"try { new Int8Array({length: Infinity}) } catch (e) { e.message }", "Invalid ArrayBuffer length"},
      {"class T extends Uint8Array {} var t = new T(4); [Object.getPrototypeOf(t) === T.prototype, t.length].join()",
       "true,4"},
      {"var reads = 0; var o = {get [Symbol.iterator]() { reads++; return [][Symbol.iterator].bind([1, 2]) }};"
       " [new Uint8Array(o).join(), reads].join('|')",
       "1,2|1"},
      {"class V extends DataView {} Object.getPrototypeOf(new V(new ArrayBuffer(1))) === V.prototype", "true"},
      {"Int8Array.of(1, 2, 300).join()", "1,2,44"},
      {"Uint8Array.from([1, 200], (v, i) => v * 2 + i).join()", "2,145"},
      {"try { Uint8Array.from([], null) } catch (e) { e.message }", "TypedArray.from mapfn is not a function"},
      {"try { Int8Array(1) } catch (e) { e.message }", "a TypedArray constructor requires 'new'"},
      {"try { new (Object.getPrototypeOf(Int8Array))() } catch (e) { e.message }",
       "Abstract class TypedArray not directly constructable"},
  });
}

// In the first overlapping set, a plain forward copy would read elements it had already
// overwritten and give 1,2,1,2,1,2,7,8. The second reads the first four bytes as 0x0201 and 0x0403
// in little-endian order, and storing them as bytes keeps 1 and 3.
TEST(TypedArrays, CopyingSearchAndSorting) {
  // Default sorting is numeric, with -0 before 0 and NaN last; the row maps through Object.is
  // because join prints -0 as 0. indexOf uses strict equality and cannot find NaN, whereas
  // includes can. In the species row, 300 has already wrapped to 44 in the Uint8 source before
  // slice makes the Uint16Array.
  check_scripts({
      // Overlapping set through two views of one buffer, same and different types.
      {"var u = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]); u.set(u.subarray(0, 4), 2); u.join()", "1,2,1,2,3,4,7,8"},
      {"var u = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]); u.set(new Uint16Array(u.buffer, 0, 2), 1); u.join()",
       "1,1,3,4,5,6,7,8"},
      {"try { new Uint8Array(2).set([1, 2, 3]) } catch (e) { e.message }",
       "TypedArray.prototype.set source is too long for the target"},
      {"try { new Uint8Array(2).set([1], -1) } catch (e) { e.message }", "TypedArray.prototype.set offset is out of bounds"},
      {"var u = new Uint8Array(4); try { u.fill({valueOf() { u.buffer.transfer(); return 1 }}) } catch (e) { e.message }",
       "TypedArray.prototype.fill called on a TypedArray with a detached buffer"},
      {"var u = new Uint8Array([1, 2, 3, 4, 5]); u.copyWithin(1, 0, 3).join()", "1,1,2,3,5"},
      {"new Int8Array(5).fill(7, 1, -1).join()", "0,7,7,7,0"},
      {"var f = new Float64Array([3, NaN, 1, -0, 0, NaN]); f.sort(); Array.from(f, x => Object.is(x, -0) ? '-0' : x).join()",
       "-0,0,1,3,NaN,NaN"},
      {"new BigInt64Array([5n, -1n, 0n, -(2n ** 40n)]).sort().join()", "-1099511627776,-1,0,5"},
      {"var calls = []; new Int8Array([1, 2, 3]).sort((a, b) => { calls.push(a + '' + b); return a - b }); calls.length <= 3",
       "true"},
      {"new Int8Array([3, 1, 2]).toSorted((a, b) => b - a).join()", "3,2,1"},
      {"try { new Int8Array(2).sort(null) } catch (e) { e.message }",
       "TypedArray.prototype.sort comparator must be a function"},
      {"var f = new Float32Array([1, NaN, -0]); [f.indexOf(NaN), f.includes(NaN), f.indexOf(0), f.lastIndexOf(1)].join()",
       "-1,true,2,0"},
      {"var f = new Float64Array([1, -0, NaN, 1e21]); f.join() + '|' + f.join(null)", "1,0,NaN,1e+21|1null0nullNaNnull1e+21"},
      {"Uint8Array.prototype.toString === Array.prototype.toString", "true"},
      {"var u = new Uint8Array(3); u.buffer.transfer(); try { u.toString() } catch (e) { e.constructor.name }", "TypeError"},
      {"var i = new Int8Array([1, 2, 3]); [i.with(-1, 9).join(), i.toReversed().join(), i.at(-1)].join('|')",
       "1,2,9|3,2,1|3"},
      {"try { new Int8Array(2).with(2, 1) } catch (e) { e.message }", "TypedArray.prototype.with index is out of range"},
      {"var s = new Uint8Array([1, 2, 3, 4]).subarray(1, 3); [s.length, s.byteOffset, s.join()].join('|')", "2|1|2,3"},
      {"class S extends Uint8Array { static get [Symbol.species]() { return Uint16Array } }"
       " var r = new S([1, 2, 300]).slice(1); [r.constructor.name, r.join()].join()",
       "Uint16Array,2,44"},
      {"var r = new Float64Array([1, 2, 3]).map(x => x / 2); [r.constructor.name, r.join()].join()", "Float64Array,0.5,1,1.5"},
  });
}

// Argument conversion, separators and comparators can run script that shrinks or detaches the
// buffer in mid-call, so a length read earlier cannot be used to touch memory afterwards.
TEST(TypedArrays, BoundsRecheckedAfterScriptCode) {
  // The two setInt32 rows differ in the view. With a fixed length of 8, the shrink to 6 puts the
  // whole view out of bounds; the length-following view stays valid, but 4 + 4 exceeds 6. The join
  // row yields "--" because the count of 3 is taken before the separator's toString detaches the
  // buffer, and the lost elements print as nothing. A store whose valueOf detaches the buffer is
  // dropped without an error.
  check_scripts({
      // A valueOf that shrinks the buffer: fill writes only what still fits.
      {"var b = new ArrayBuffer(8, {maxByteLength: 8}); var u = new Uint8Array(b);"
       " u.fill(1, 0, {valueOf() { b.resize(3); return 8 }}); [u.length, u.join()].join('|')",
       "3|1,1,1"},
      {"var b = new ArrayBuffer(8, {maxByteLength: 8}); var d = new DataView(b, 0, 8);"
       " try { d.setInt32(4, {valueOf() { b.resize(6); return 1 }}) } catch (e) { e.message }",
       "DataView access on an out-of-bounds or detached buffer"},
      {"var b = new ArrayBuffer(8, {maxByteLength: 8}); var d = new DataView(b);"
       " try { d.setInt32(4, {valueOf() { b.resize(6); return 1 }}) } catch (e) { e.message }",
       "DataView access is out of bounds"},
      {"var u = new Uint8Array([1, 2, 3]); u.join({toString() { u.buffer.transfer(); return '-' }})", "--"},
      {"var u = new Uint8Array([3, 2, 1]); u.sort((a, b) => { if (u.length) u.buffer.transfer(); return a - b }); u.length", "0"},
      {"var u = new Uint8Array([5, 6]); u[0] = {valueOf() { u.buffer.transfer(); return 1 }}; [u[0], u.length].join()", ",0"},
      {"var d = new DataView(new ArrayBuffer(8)); var r = [];"
       " for (var f of [() => d.getInt32(5), () => d.getInt32(-1), () => d.getInt32(4)])"
       " try { r.push(f()) } catch (e) { r.push(e.message) } r.join('|')",
       "DataView access is out of bounds|Invalid index|0"},
      {"var d = new DataView(new ArrayBuffer(2)); var r = [];"
       " for (var t of [5, {}]) try { d.getInt8.call(t) } catch (e) { r.push(e.message) } r.join('|')",
       "DataView.prototype.get<Type> called on a non-DataView|DataView.prototype.get called on a non-DataView"},
  });
}

TEST(TypedArrays, LinearNativesChargeSteps) {
  // Each call over 2^28 elements costs a step per 64 of them, so the loop
  // ends at the step ceiling after a few calls.
  check_scripts({{"var a = new Uint8Array(2 ** 28); for (;;) a.fill(1)", kStepAbort}});
  // The charge comes before the work: one call over more elements than
  // the ceiling allows ends at once.
  const char* once[] = {
      "new Uint8Array(2 ** 24).fill(1)",         "new Uint8Array(2 ** 24).indexOf(1)",
      "new Uint8Array(2 ** 24).includes(1)",     "new Uint8Array(2 ** 24).sort()",
      "new Uint8Array(2 ** 24).slice()",         "new Uint8Array(2 ** 24).reverse()",
      "new Uint8Array(2 ** 24).join()",          "new Uint8Array(2 ** 24).copyWithin(1, 0)",
      "var a = new Uint8Array(2 ** 24); a.set(a)", "new Uint8Array(new Uint8Array(2 ** 24))",
      "new Uint8Array(2 ** 24).toSorted()",      "new Uint8Array(2 ** 24).with(0, 1)",
  };
  // At a step per 64 elements, 2^24 elements cost 262144 steps, above the 100000 allowed here. A
  // native added to this list needs an array large enough to pass the limit in a single call.
  for (const char* source : once) EXPECT_EQ(run_script(source, 100'000).outcome, kStepAbort) << source;
  // A key list the storage ceiling could not hold is refused before it is made.
  EXPECT_EQ(run_script("Object.getOwnPropertyNames(new Float64Array(2 ** 25)).length").outcome,
            "Fatal: heap limit exceeded \u2014 execution aborted (excessive property storage)");
  // The counterpart of the refusal above: a list of 1000 keys is still built, so the limit goes by
  // the size of the list and not by the kind of object.
  EXPECT_EQ(run_script("Object.keys(new Uint8Array(1000)).length").outcome, "1000");
}

}  // namespace
}  // namespace js::test
