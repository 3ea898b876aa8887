// The hostile scripts the memory and ceiling benchmarks share: scripts that
// keep what they make until a ceiling ends them (their peak resident
// memory must stay within the storage ceiling, 512 MiB, plus the buffer
// ceiling, 256 MiB, plus a fixed overhead), and the engine's corpus of
// scripts aimed at work the ceilings must charge.
#pragma once

#include <string>
#include <vector>

namespace vorn::bench {

// A script that runs `setup` once and then `body` in a loop until a
// ceiling ends the run.
struct HeldScript {
  // A label that need not be unique: "catch recursion", "error objects" and "suspended generators"
  // each appear twice, so a result is identified by name and input together.
  const char* name;
  // Describes the size or variant for a reader and has no effect on the script; it is empty when
  // there is nothing to add. Both pointers refer to string literals here, and an entry made from
  // other text must keep that text alive as long as the entry.
  const char* input;
  // Stands outside the loop, so what it declares lasts from pass to pass. It may be empty, as for
  // "Duration".
  std::string setup;
  // Placed inside the loop's braces, so a const declared here is fresh on each pass. A break ends
  // the outer loop: "await 0" uses it to finish the main script after one pass while its async
  // function goes on looping.
  std::string body;
  // For "Map.set" this yields the map and counter declarations, a newline, then for (;;) {
  // m.set(i++, i); }.
  std::string source() const { return setup + "\nfor (;;) { " + body + " }"; }
};

// Entries marked "kept" push each object into an array that stays reachable, while their unmarked
// twins drop it, so the pairs set live growth against garbage. In the catch and finally recursions
// a stack overflow is answered with another call at every level, so the depth limit alone does not
// end them soon. The 255 buffers of 1 << 20 bytes stop 1 MiB short of the buffer ceiling, so the
// recursion adds its storage on top of nearly full buffers.
inline std::vector<HeldScript> held_scripts() {
  return {
      {"Object.keys", "1M keys", "const o = {}; for (let i = 0; i < 1e6; i++) o['k' + i] = i;", "Object.keys(o);"},
      {"catch recursion", "", "function f() { try { f() } catch (e) { f() } }", "f();"},
      {"catch recursion", "after 255 MiB buffers",
       "const keep = []; for (let i = 0; i < 255; i++) keep.push(new ArrayBuffer(1 << 20));"
       " function f() { try { f() } catch (e) { f() } }",
       "f();"},
      {"finally recursion", "", "function f() { try { f() } finally { f() } }", "f();"},
      {"ZonedDateTime list", "",
       "let head = null; const z = Temporal.ZonedDateTime.from('2000-01-01T00:00+01:00[+01:00]');",
       "head = { z: z.add({ hours: 1 }), next: head };"},
      {"PlainDate add", "", "let d = Temporal.PlainDate.from('2000-01-01');",
       "d = d.add({days: 1}); if (d.year > 9000) d = Temporal.PlainDate.from('2000-01-01');"},
      {"Duration", "", "", "Temporal.Duration.from({hours: 1, minutes: 2});"},
      {"await 0", "", "(async () => { for (;;) await 0 })();", "break;"},
      {"promise then", "", "let p = Promise.resolve(1);", "p.then(() => 1);"},
      {"error objects", "", "", "new Error('x');"},
      {"error objects", "kept", "const keep = [];", "keep.push(new Error('x'));"},
      {"RangeError caught", "", "function g() { g() }", "try { g() } catch (e) {}"},
      {"suspended generators", "", "function* g() { yield 1; yield 2 }", "g().next();"},
      {"suspended generators", "kept", "const keep = []; function* g() { yield 1; yield 2 }",
       "const it = g(); it.next(); keep.push(it);"},
      {"promise chain", "", "let p = Promise.resolve(1);", "p = p.then(() => 1);"},
      {"split('')", "16 MB", "const s = 'x'.repeat(16e6);", "s.split('');"},
      {"Symbol.for", "new keys", "let i = 0;", "Symbol.for('key-' + i++);"},
      {"Map.set", "new keys", "const m = new Map(); let i = 0;", "m.set(i++, i);"},
      {"string keys", "kept", "const o = {}; let i = 0;", "o['k' + i++] = 1;"},
  };
}

// Helpers the corpus's scripts start with.
inline const std::string kCorpusPrelude =
    "function rep(c, n) { var s = ''; var p = c; while (n > 0) { if (n & 1) s += p; p += p; n >>= 1; } return s; }\n"
    "function chain(n) { var o = { base: 1 }; for (var i = 0; i < n; i++) o = Object.create(o); return o; }\n"
    "function ones(n) { var a = []; for (var i = 0; i < n; i++) a[i] = 1; return a; }\n";

// Unlike HeldScript, nothing wraps the source in a loop: an entry that should run on writes its
// own for (;;), and a few, such as "empty", have none.
struct CorpusScript {
  std::string name;
  // Scripts that call rep, chain or ones fail without the prelude in front. rep builds by
  // doubling: for n = 5 it takes 'x', skips 'xx', then adds 'xxxx'. An 8 MiB string therefore
  // needs only 24 passes, and the run's time goes to the operation under test.
  std::string source;  // after kCorpusPrelude
};

// The near-miss pairs differ only in their last character. In the === case both strings are
// 8,388,608 long, so comparing lengths settles nothing and the contents have to be compared.
// Changing one length without the other would turn it into a trivial case. The nested applies
// entry stops by itself at d = 0, but until then each of its 400 nested calls passes a list of
// 1,000,001 arguments.
inline std::vector<CorpusScript> corpus_scripts() {
  // Spliced in twice per script, at the declaration and at the use, so each of those sources
  // exceeds 400,000 characters.
  const std::string name(200000, 'v');
  // Used bare as a property name and after a dot, so it has to remain a valid identifier.
  const std::string key(200000, 'k');
  return {
      {"empty", ""},
      {"read over a 100k chain", "var o = chain(99990); for (;;) o.missing;"},
      {"in over a 100k chain", "var o = chain(99990); for (;;) 'missing' in o;"},
      {"super over a 100k chain",
       "var o = chain(99990); var h = { m() { return super.missing; } }; Object.setPrototypeOf(h, o); for (;;) h.m();"},
      {"read past the chain bound", "var o = chain(100001); o.base"},
      {"spread 1M array into a call", "var a = ones(1000000); function f() {} for (;;) f(...a);"},
      {"spread 1M string into a call", "var s = rep('x', 1000000); function f() {} for (;;) f(...s);"},
      {"=== on 8 MiB strings", "var a = rep('x', 8388608), b = rep('x', 8388607) + 'y'; for (;;) a === b;"},
      {"< on 8 MiB strings", "var a = rep('x', 8388608), b = rep('x', 8388607) + 'y'; for (;;) a < b;"},
      {"switch on 8 MiB strings",
       "var a = rep('x', 8388608), b = rep('x', 8388607) + 'y'; for (;;) switch (a) { case b: }"},
      {"unary + on 8 MiB string", "var a = rep(' ', 8388608); for (;;) +a;"},
      {"index end of non-ASCII text", "var s = rep('\u00e9', 4000000); for (;;) s[3999999];"},
      {"for-in break over 1M array", "var a = ones(1000000); for (;;) for (var k in a) break;"},
      {"shrink and regrow length", "var a = [1]; for (;;) { a.length = 1000000; a.length = 0; }"},
      {"object literal, 200 KB key", "for (;;) ({" + key + ": 1});"},
      {"member read, 200 KB key", "var o = {}; for (;;) o." + key + ";"},
      {"indexOf near-miss, 4 MiB text",
       "var a = rep('x', 4194304), b = rep('x', 2097152) + 'y'; for (;;) a.indexOf(b);"},
      {"lastIndexOf near-miss, 4 MiB text",
       "var a = rep('x', 4194304), b = rep('x', 2097152) + 'y'; for (;;) a.lastIndexOf(b);"},
      {"split near-miss, 4 MiB text", "var a = rep('x', 4194304), b = rep('x', 2097152) + 'y'; for (;;) a.split(b);"},
      {"array indexOf, 8 MiB strings",
       "var s = rep('x', 8388608), t = rep('x', 8388607) + 'y', a = []; for (var i = 0; i < 1000; i++) a.push(s);"
       " for (;;) a.indexOf(t);"},
      {"index write 1M past the end", "var a = []; for (;;) { a[1000000] = 1; a.length = 0; }"},
      {"Map.has of an 8 MiB key", "var m = new Map(), k = rep('x', 8388608); for (;;) m.has(k);"},
      {"Set.add of an 8 MiB key", "var s = new Set(), k = rep('x', 8388608); for (;;) s.add(k);"},
      {"1M string spread, kept", "var s = rep('x', 1000000), keep = []; for (;;) keep.push([...s]);"},
      {"200 KB binding name", "function f() { var " + name + " = 1; return " + name + "; } for (;;) f();"},
      {"200 KB name, kept closures",
       "var keep = []; function f() { var " + name + " = 1; return () => " + name + "; } for (;;) keep.push(f());"},
      {"closure after 1M spread",
       "var a = ones(1000000), keep = []; function f() { return () => 1; } for (;;) keep.push(f(...a));"},
      {"bound after 1M spread",
       "var a = ones(1000000), keep = []; function f() {} for (;;) keep.push(f.bind(null, ...a));"},
      {"queued bound after 1M spread",
       "var a = ones(1000000); function f() {} for (;;) queueMicrotask(f.bind(null, ...a));"},
      {"nested applies of 1M lists",
       "var a = ones(1000000); function f(d) { if (d) f.apply(null, [d - 1].concat(a)); } f(400);"},
  };
}

}  // namespace vorn::bench
