// Deterministic fuzzing of the engine: random programs built from the
// grammar, mutations of the corpus scripts and a table of hostile scripts.
// Every one must end in a completion — a value, a thrown error, a
// SyntaxError or one of the engine's aborts — without a crash, a sanitizer
// report or runaway memory. The seeds are fixed, so a failure replays.
//
// VORN_FUZZ_CASES=N runs N generated and N mutated cases instead of the
// default; VORN_FUZZ_SEED=S starts at another seed; VORN_FUZZ_STEPS=N
// raises the step ceiling; VORN_FUZZ_LOG=1 prints
// every case before it runs, VORN_FUZZ_LAST=FILE keeps the running case in
// FILE (to find the one that crashed or hangs); `js-run DIR` then runs
// each saved script with its wall time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/regexp/matcher.hpp"
#include "js/engine.hpp"
#include "js/parser.hpp"

namespace js {
namespace {

// splitmix64: small, fast, and the same on every machine.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  // The state moves on by a fixed step and the output is a mix of the new state, so neighbouring
  // seeds such as 1 and 2, which the tests use for successive cases, still give unrelated
  // sequences. Unsigned overflow wraps by definition, and the arithmetic relies on that.
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives a number from 0 to n - 1. For n of 0 it returns 0 without drawing, which avoids a
  // division by zero; a caller that indexes with the result must rule out an empty container
  // itself.
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
  // With 30, the draws 0 to 29 out of 0 to 99 succeed. One number is drawn whatever the
  // percentage, 0 and 100 included.
  bool chance(unsigned percent) { return below(100) < percent; }
  // The array size is deduced from the argument, so a table can grow without a count to update.
  // The result refers into the table, which has to outlive its use.
  template <class T, size_t N>
  const T& pick(const T (&items)[N]) { return items[below(N)]; }

 private:
  // The whole state of the generator: copying an Rng would make both copies give the same numbers
  // from there on.
  uint64_t s_;
};

// An unset variable and an empty one both mean the fallback. Text that does not start with a
// number reads as 0, not as the fallback.
uint64_t env_number(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoull(v, nullptr, 10);
}

// The small ceilings every case runs under.
ResourceLimits fuzz_limits() {
  // Starts from the engine's own defaults and replaces four ceilings, so limits not named here
  // keep their default. The shifts give 16 MiB for buffers and 64 MiB for storage.
  ResourceLimits l;
  l.max_steps = env_number("VORN_FUZZ_STEPS", 200'000);
  l.max_objects = 200'000;
  l.max_buffer_bytes = 16u << 20;
  l.max_storage_bytes = 64u << 20;
  return l;
}

// substr() cuts at the end of s, so a text shorter than the prefix compares unequal instead of
// reading past its end.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Runs one script as the gateway would and gives its outcome text.
std::string run_case(std::string_view source, uint64_t max_steps = 0) {
  // Logging and saving come before the parse, because a crash or hang in the parser or the engine
  // would leave no later chance to tell which script caused it.
  if (env_number("VORN_FUZZ_LOG", 0) != 0) {
    std::fprintf(stderr, "--- case ---\n%.*s\n", static_cast<int>(source.size()), source.data());
    // Flushed at once so that the text is out even if the process dies on this case.
    std::fflush(stderr);
  }
  if (const char* last = std::getenv("VORN_FUZZ_LAST"); last != nullptr && *last != '\0') {
    // The stream is a temporary, destroyed at the end of this statement, so the file is written
    // and closed before the script is parsed. Truncating leaves just the current case in it.
    std::ofstream(last, std::ios::binary | std::ios::trunc) << source;
  }
  auto program = parse_program(source);
  // A refused script is a finished case with its own outcome text, which matters for mutated
  // sources that often no longer parse.
  if (!program) return syntax_error_text(program.error());
  // Every case gets a new interpreter, so globals, changed prototypes and used-up budgets do not
  // carry over to the next one.
  Interp interp = new_interpreter();
  ResourceLimits limits = fuzz_limits();
  // Zero means the ordinary fuzz ceiling. A caller's own number also overrides VORN_FUZZ_STEPS.
  if (max_steps != 0) limits.max_steps = max_steps;
  // The limits have to be in place before the program runs, since they are what ends an endless
  // script.
  interp.set_limits(limits);
  Completion done = run_program(interp, *program);
  if (done) return display_value(*done);
  return display_outcome(done.error());
}

// An abort must be one of the engine's ceilings, never an internal fault.
bool known_fatal(std::string_view text) {
  // The whole text has to match, not just its beginning. A new ceiling in the engine needs its
  // message in this list, or the first case that reaches it fails in expect_sound().
  for (std::string_view m : {kStepLimitText, kAllocationLimitText, kBufferLimitText, kKeyLimitText,
                             kIndexDescriptorLimitText, kHeapLimitText, kMemoryExhaustedText, kEnvironmentLimitText,
                             kConsoleLimitText, kStringHeapLimitText, regexp::kStepLimitMessage}) {
    if (text == m) return true;
  }
  return false;
}

void expect_sound(std::string_view source, const std::string& outcome) {
  // VORN_FUZZ_STATS set to a nonzero number prints one line per case with its kind and up to 80
  // bytes of the outcome, which shows how the cases spread over values, throws, syntax errors and
  // aborts.
  if (env_number("VORN_FUZZ_STATS", 0) != 0) {
    std::string_view kind = starts_with(outcome, "Fatal: ")         ? "fatal"
                            : starts_with(outcome, "SyntaxError")   ? "syntax"
                            : starts_with(outcome, "Uncaught ")     ? "threw"
                                                                    : "value";
    std::fprintf(stderr, "outcome %.*s: %.80s\n", static_cast<int>(kind.size()), kind.data(), outcome.c_str());
  }
  // Values, thrown errors and syntax errors pass without a closer look, because reaching this
  // point already proves that the case completed. An abort has to be a known one; substr(7) drops
  // the seven characters of "Fatal: ".
  if (starts_with(outcome, "Fatal: ")) {
    EXPECT_TRUE(known_fatal(std::string_view(outcome).substr(7))) << outcome << "\nscript:\n" << source;
  }
}

// ---------------------------------------------------------------------------
// Program generator.

class Gen {
 public:
  explicit Gen(uint64_t seed) : r_(seed) {}

  // Builds a script by recursive descent through the grammar, appending text as it goes. The
  // number passed down is a depth budget: the nested constructs hand on a smaller one, and at zero
  // the functions fall back to short forms, so the recursion ends. A program may still be refused
  // as a SyntaxError, which counts as a completion.
  std::string program() {
    std::string out;
    // The other 30 percent run without these declarations, so most of the drawn names are then
    // undeclared and reading them throws.
    if (r_.chance(70)) out += kPrelude;
    size_t n = 1 + r_.below(8);
    for (size_t i = 0; i < n; i++) {
      // Most statements are guarded so that one throw does not end the run.
      if (r_.chance(60)) out += "try { " + stmt(3) + " } catch (e) { console.log(e) }\n";
      else out += stmt(3) + "\n";
    }
    if (r_.chance(50)) out += "console.log(" + expr(2) + ", " + expr(2) + ");\n";
    return out;
  }

 private:
  // Declares the names that ident() and target() draw from. A name added to those tables and not
  // here would mostly produce reference errors. The values are mixed on purpose: an array, an
  // object with accessors, a proxy, a class with a private field, a subclass, and x and k left
  // undefined.
  static constexpr const char* kPrelude =
      "var a = 1, b = 's', c = [3, 1, 2], o = { x: 1, get y() { return this.x }, set y(v) { this.x = v } };\n"
      "var f = function (n) { return n }, g = (...r) => r, x, k, p = new Proxy({}, {}), s = 'q';\n"
      "class C { #h = 1; constructor(v) { this.v = v } m() { return this.#h } static s() { return 1 } "
      "get z() { return 2 } }\n"
      "class D extends C { constructor() { super(3) } m() { return super.m() + 1 } }\n";

  Rng r_;
  // Counts the function bodies being written by function_expr() and by the function declaration in
  // stmt(). stmt() writes a `return` only while it is above zero, since a return at the top level
  // is a syntax error.
  int fn_depth_ = 0;
  // Counts the loops open around the current text, and stmt() writes a bare `break` or `continue`
  // only while it is above zero. The two places that count function bodies set it to zero for the
  // body and put it back after, because a jump cannot leave a function.
  int loop_depth_ = 0;
  // Shared by fresh names, loop variables and labels, and only ever raised, so a number is not
  // used twice within one program.
  int label_counter_ = 0;

  // Includes `this` and the two classes, which may be read anywhere an expression may stand. The
  // array c is listed twice and so comes up twice as often.
  std::string ident() {
    static const char* names[] = {"a", "b", "c", "o", "f", "g", "x", "k", "p", "s", "C", "D", "this", "c"};
    return r_.pick(names);
  }
  // A name a script may assign to.
  std::string target() {
    // Leaves out `this`, because assigning to it would be a syntax error and the whole program
    // would end before running.
    static const char* names[] = {"a", "b", "c", "o", "f", "g", "x", "k", "p", "s"};
    return r_.pick(names);
  }
  std::string prop() {
    // Mixes the prelude's own properties with names that carry meaning for the engine: `length`,
    // `__proto__` and `constructor`, and `then`, which makes an object look like a promise.
    static const char* names[] = {"x",      "y",        "length",      "constructor", "__proto__", "prototype",
                                  "toString",    "valueOf",     "then",      "z",
                                  "v",      "m",        "caller",      "name",        "size",      "done"};
    return r_.pick(names);
  }
  std::string number() {
    // Favours edges: negative zero, NaN, the infinity, the ends of the 32-bit ranges, and 2**53,
    // where doubles stop holding every integer. Some entries are expressions, not single tokens,
    // so primary() puts parentheses around them.
    static const char* nums[] = {"0",   "-0",         "1",        "2",     "-1",   "1.5",  "NaN",  "Infinity",
                                 "1e308", "2**32",    "2**53",    "4294967295", "0x7fffffff", "1e-7", "3", "10",
                                 "-2147483648", "0.1", "1e21",   "255"};
    return r_.pick(nums);
  }
  std::string string_lit() {
    // Holds texts that look like array indexes or numbers but may not be treated as one, such as
    // '-0' and '1e3', and a lone surrogate, which has no valid UTF-8 form.
    static const char* strs[] = {"''",   "'a'",    "'abc'",  "\"\\u{1F600}\"", "'\\0'", "'10'", "'-0'",
                                 "'x'",  "'length'", "'__proto__'", "'\\uD800'", "'1e3'", "' '", "'constructor'"};
    return r_.pick(strs);
  }
  std::string literal() {
    // Of nine equal draws, three give a number and two a string; the other four go to a boolean,
    // null or undefined, a template and an array with a hole.
    switch (r_.below(9)) {
      case 0: case 1: case 2: return number();
      case 3: case 4: return string_lit();
      case 5: return r_.chance(50) ? "true" : "false";
      case 6: return r_.chance(50) ? "null" : "undefined";
      case 7: return "`t${" + number() + "}u`";
      default: return "[1, , 2]";
    }
  }

  std::string args(int d) {
    std::string out;
    // Zero to three arguments. A spread in front of a value that is not iterable throws when the
    // call runs, which is a wanted outcome.
    size_t n = r_.below(4);
    for (size_t i = 0; i < n; i++) {
      if (i) out += ", ";
      if (r_.chance(15)) out += "...";
      out += expr(d);
    }
    return out;
  }

  // A function expression comes out in 20 percent of draws, an arrow with a block in 24 (30
  // percent of the remaining 80) and an arrow with an expression body in the other 56.
  std::string callback(int d) {
    static const char* params[] = {"(v)", "(v, i)", "(v, i, arr)", "(a, b)", "()", "(...r)", "({x})", "([q])"};
    std::string head = r_.pick(params);
    if (r_.chance(20)) return "function " + head + " { return " + expr(d) + " }";
    if (r_.chance(30)) return head + " => { " + stmt(d) + " return " + expr(d) + " }";
    // The parentheses keep the body an expression; a brace right after `=>` would open a block.
    return head + " => " + wrap(expr(d));
  }

  static std::string wrap(const std::string& e) { return "(" + e + ")"; }

  std::string method_call(int d) {
    static const char* with_callback[] = {"map",   "filter", "forEach", "reduce",      "reduceRight",
                                          "some",  "every",  "find",    "findIndex",   "findLast",
                                          "sort",  "flatMap", "toSorted"};
    static const char* plain[] = {"join", "concat", "slice", "splice", "push", "pop", "shift", "unshift",
                                  "indexOf", "includes", "flat", "fill", "reverse", "keys", "entries", "values",
                                  "toString", "valueOf", "at", "copyWithin", "lastIndexOf", "with", "toSpliced",
                                  "repeat", "padStart", "split", "charAt", "codePointAt", "trim", "replace",
                                  "toFixed", "hasOwnProperty", "call", "apply", "bind"};
    // Half of the calls go to the prelude's array, where the array methods do real work. The rest
    // go to an arbitrary value, where the method is often absent and the call throws.
    std::string target = r_.chance(50) ? "c" : primary(d);
    if (r_.chance(45)) {
      std::string cb = callback(d);
      std::string extra = r_.chance(30) ? ", " + expr(d) : "";
      return target + "." + r_.pick(with_callback) + "(" + cb + extra + ")";
    }
    return target + "." + r_.pick(plain) + "(" + args(d) + ")";
  }

  std::string global_call(int d) {
    static const char* fns[] = {"Object.keys",         "Object.entries",        "Object.assign",
                                "Object.freeze",       "Object.getPrototypeOf", "Object.setPrototypeOf",
                                "Object.defineProperty", "Object.create",       "Object.getOwnPropertyNames",
                                "Array.from",          "Array.of",              "Array.isArray",
                                "JSON.stringify",      "JSON.parse",            "String",
                                "Number",              "Boolean",               "Symbol",
                                "Reflect.ownKeys",     "Reflect.apply",         "Reflect.construct",
                                "Reflect.get",         "Reflect.set",           "Reflect.defineProperty",
                                "parseInt",            "parseFloat",            "isNaN",
                                "Math.max",            "Math.min",              "String.fromCharCode",
                                "Promise.resolve",     "Object.fromEntries",    "Object.getOwnPropertyDescriptors",
                                "structuredClone",     "Array",                 "Error"};
    // The arguments are not fitted to the function, so type checks and conversions of wrong
    // arguments are exercised as much as normal use.
    return std::string(r_.pick(fns)) + "(" + args(d) + ")";
  }

  // Returned without parentheses; primary() adds them, since a brace at the start of a statement
  // would be read as a block. Two plain `__proto__` members can be drawn, and the parser then
  // refuses the whole program.
  std::string object_lit(int d) {
    std::string out = "{";
    size_t n = r_.below(5);
    for (size_t i = 0; i < n; i++) {
      if (i) out += ", ";
      switch (r_.below(8)) {
        case 0: out += prop() + ": " + expr(d); break;
        case 1: out += "[" + expr(d) + "]: " + expr(d); break;
        case 2: out += "..." + expr(d); break;
        case 3: out += "get " + prop() + "() { return " + expr(d) + " }"; break;
        case 4: out += "set " + prop() + "(v) { " + stmt(d) + " }"; break;
        case 5: out += prop() + "() { return " + expr(d) + " }"; break;
        case 6: out += "a"; break;
        default: out += "'" + prop() + "': " + expr(d); break;
      }
    }
    return out + "}";
  }

  std::string array_lit(int d) {
    std::string out = "[";
    size_t n = r_.below(5);
    for (size_t i = 0; i < n; i++) {
      if (i) out += ", ";
      // The comma is already written, so skipping the element leaves a hole: three turns with the
      // middle one skipped give "[x, , y]". When the last turn is skipped, its comma is just a
      // trailing one and adds no element.
      if (r_.chance(10)) continue;  // a hole
      if (r_.chance(15)) out += "...";
      out += expr(d);
    }
    return out + "]";
  }

  // derived has to agree with the `extends` clause written by the caller, because it decides
  // whether the constructor calls super().
  std::string class_body(int d, bool derived) {
    std::string out = "{ ";
    size_t n = r_.below(5);
    bool has_ctor = false, has_private = false;
    for (size_t i = 0; i < n; i++) {
      switch (r_.below(8)) {
        case 0:
          // A second constructor, like a second `#q` below, would be a syntax error for the whole
          // program. The break leaves the switch only, so the class simply ends up with one member
          // fewer.
          if (has_ctor) break;
          has_ctor = true;
          // super() comes first because `this` cannot be used in a derived constructor before it,
          // and the statement after it may well use `this`.
          out += "constructor(...r) { " + std::string(derived ? "super(...r); " : "") + stmt(d) + " } ";
          break;
        case 1: out += "m(v) { return " + expr(d) + " } "; break;
        case 2: out += "static s = " + expr(d) + "; "; break;
        case 3:
          if (has_private) break;
          has_private = true;
          out += "#q = " + expr(d) + "; get q() { return this.#q } ";
          break;
        case 4: out += "get " + prop() + "() { return " + expr(d) + " } "; break;
        case 5: out += "static { " + stmt(d) + " } "; break;
        case 6: out += "[" + expr(d) + "]() { return 1 } "; break;
        default: out += "t = " + expr(d) + "; "; break;
      }
    }
    return out + "}";
  }

  std::string function_expr(int d) {
    fn_depth_++;
    // The body starts with no open loop of its own, whatever surrounds the function. The saved
    // count is put back once the text is built, so a loop around the function can still get its
    // jumps.
    int saved_loops = loop_depth_;
    loop_depth_ = 0;
    std::string out;
    switch (r_.below(5)) {
      case 0: out = "function (n, m = " + expr(d) + ") { " + stmt(d) + " return " + expr(d) + " }"; break;
      case 1: out = "(n) => { " + stmt(d) + " }"; break;
      case 2: out = "function* () { yield " + expr(d) + "; yield* [1, 2] }"; break;
      case 3: out = "async function () { await " + expr(d) + " }"; break;
      // Calls itself by its own name until n is no longer above 0. number() can supply Infinity,
      // which stays Infinity when 1 is taken away, so such a call recurses until the engine stops
      // it.
      default: out = "function r(n) { return n > 0 ? r(n - 1) : " + expr(d) + " }"; break;
    }
    loop_depth_ = saved_loops;
    fn_depth_--;
    // Parentheses keep `function` at the start of a statement from being read as a declaration,
    // which would need a name.
    return wrap(out);
  }

  std::string proxy(int d) {
    // The same table names both the trap and the Reflect function called from it, so the two often
    // differ and the trap returns a result of the wrong kind. That exercises the checks the engine
    // makes on trap results. A trap drawn twice is legal; the later one replaces the earlier.
    static const char* traps[] = {"get", "set", "has", "ownKeys", "getOwnPropertyDescriptor", "defineProperty",
                                  "deleteProperty", "getPrototypeOf", "apply", "construct"};
    std::string handler = "{";
    size_t n = 1 + r_.below(3);
    for (size_t i = 0; i < n; i++) {
      if (i) handler += ", ";
      handler += std::string(r_.pick(traps)) + "(t, k, v) { ";
      switch (r_.below(4)) {
        case 0: handler += "throw " + expr(d); break;
        case 1: handler += "return " + expr(d); break;
        case 2: handler += "return Reflect." + std::string(r_.pick(traps)) + "(t, k, v)"; break;
        // Reads from the prelude's p, not from this proxy, so the trap leads on into whatever p
        // holds by then.
        default: handler += "return p[k]"; break;
      }
      handler += " }";
    }
    handler += "}";
    // About 30 percent functions, 21 arrays and 49 plain objects. The `apply` and `construct`
    // traps can only come into play when the target is a function.
    std::string target = r_.chance(30) ? "function () {}" : (r_.chance(30) ? "[]" : "{}");
    return "new Proxy(" + target + ", " + handler + ")";
  }

  std::string primary(int d) {
    // The end of the recursion: a name or a literal, with no further nesting. The parentheses
    // matter because this text is often followed by a dot or a bracket, and `1.x` would not parse
    // where `(1).x` does.
    if (d <= 0) return r_.chance(50) ? ident() : wrap(literal());
    switch (r_.below(10)) {
      case 0: return array_lit(d - 1);
      case 1: return wrap(object_lit(d - 1));
      case 2: return function_expr(d - 1);
      case 3: {
        // Drawn once and used for both the `extends` clause and the body, so super() appears only
        // in a class that has a parent.
        bool derived = r_.chance(40);
        return wrap("class " + std::string(derived ? "extends " + primary(d - 1) + " " : "") +
                    class_body(d - 1, derived));
      }
      case 4: return proxy(d - 1);
      case 5: return wrap(expr(d - 1));
      case 6: return "[" + number() + ", " + string_lit() + "]";
      default: return r_.chance(50) ? ident() : wrap(literal());
    }
  }

  std::string expr(int d) {
    if (d <= 0) return primary(0);
    static const char* binops[] = {"+",  "-",  "*",   "/",   "%",  "**", "==",         "===", "!=", "<",
                                   ">",  "<=", ">=",  "&",   "|",  "^",  "<<",         ">>",  ">>>", "&&",
                                   "||", "??", "in",  "instanceof", ","};
    static const char* unops[] = {"typeof ", "void ", "!", "-", "+", "~", "delete "};
    static const char* assignops[] = {"=", "+=", "-=", "*=", "||=", "&&=", "?\?=", "**=", ">>>=", "|="};
    switch (r_.below(22)) {
      case 0: case 1: return wrap(expr(d - 1) + " " + r_.pick(binops) + " " + expr(d - 1));
      case 2: return wrap(std::string(r_.pick(unops)) + expr(d - 1));
      // Only names from target() may stand here, since the left side has to be a valid assignment
      // target. The member forms that follow accept any primary as their object.
      case 3: return wrap(target() + " " + r_.pick(assignops) + " " + expr(d - 1));
      case 4: return wrap(primary(d - 1) + "." + prop() + " = " + expr(d - 1));
      case 5: return wrap(primary(d - 1) + "[" + expr(d - 1) + "] = " + expr(d - 1));
      case 6: return primary(d - 1) + (r_.chance(30) ? "?." : ".") + prop();
      case 7: return primary(d - 1) + "[" + expr(d - 1) + "]";
      case 8: return primary(d - 1) + "(" + args(d - 1) + ")";
      case 9: case 10: return method_call(d - 1);
      case 11: return global_call(d - 1);
      case 12: return wrap(expr(d - 1) + " ? " + expr(d - 1) + " : " + expr(d - 1));
      case 13: return "new " + primary(d - 1) + "(" + args(d - 1) + ")";
      case 14: return primary(d - 1) + "`a${" + expr(d - 1) + "}b${" + expr(d - 1) + "}`";
      case 15: return "`" + std::string("x${") + expr(d - 1) + "}`";
      case 16: return wrap("[" + target() + ", " + target() + "] = " + array_lit(d - 1));
      case 17: return wrap("({ x: " + target() + ", ...k } = " + primary(d - 1) + ")");
      // Negative and infinite counts make repeat() throw a RangeError, and large ones try to build
      // very long strings.
      case 18: return "String(" + expr(d - 1) + ").repeat(" + number() + ")";
      case 19: return "[..." + primary(d - 1) + "]";
      case 20: return r_.chance(50) ? "++" + target() : target() + "--";
      default: return primary(d);
    }
  }

  // Binds fresh names, apart from the shorthand `y` in the object form, so declarations seldom
  // clash. The forms cover holes, defaults, rest elements and nested patterns; the initializer is
  // often not iterable, and destructuring then throws.
  std::string pattern(int d) {
    switch (r_.below(4)) {
      case 0: return "[" + fresh() + ", , " + fresh() + " = " + expr(d) + ", ..." + fresh() + "]";
      case 1: return "{ x: " + fresh() + ", y = " + expr(d) + ", ..." + fresh() + " }";
      case 2: return "[{ " + fresh() + " } = {}, [" + fresh() + "] = []]";
      default: return fresh();
    }
  }
  std::string fresh() { return "v" + std::to_string(label_counter_++); }

  std::string block(int d) { return "{ " + stmt(d) + " " + stmt(d) + " }"; }

  // The count is raised only while the body is built, so the loop's head and the text after the
  // loop get no stray `break` or `continue`.
  std::string loop_body(int d) {
    loop_depth_++;
    std::string b = block(d);
    loop_depth_--;
    return b;
  }

  std::string stmt(int d) {
    // At zero budget a statement is a small expression, which ends the recursion.
    if (d <= 0) return expr(1) + ";";
    // Taken on every call, needed or not, so the numbers in a program have gaps. ident() and
    // target() do not draw these names, so a loop body does not reassign its own counter.
    std::string bound = "i" + std::to_string(label_counter_++);
    switch (r_.below(24)) {
      case 0: case 1: case 2: return expr(d) + ";";
      case 3: {
        static const char* kinds[] = {"var", "let", "const"};
        return std::string(r_.pick(kinds)) + " " + pattern(d - 1) + " = " + expr(d - 1) + ";";
      }
      case 4: return "if (" + expr(d - 1) + ") " + block(d - 1) + " else " + stmt(d - 1);
      case 5:
        // At most 19 turns, so nested loops stay within the step ceiling more often and other
        // constructs get their share of the run.
        return "for (let " + bound + " = 0; " + bound + " < " + std::to_string(r_.below(20)) + "; " + bound + "++) " +
               loop_body(d - 1);
      case 6: return "for (var " + fresh() + " in " + primary(d - 1) + ") " + loop_body(d - 1);
      case 7: return "for (const " + pattern(d - 1) + " of " + primary(d - 1) + ") " + loop_body(d - 1);
      // The counter moves inside the condition, so a `continue` in the body cannot skip it and the
      // loop ends after five turns.
      case 8: return "var " + bound + " = 0; while (" + bound + "++ < 5) " + loop_body(d - 1);
      // The expression is evaluated for its effects, but `&& false` ends the loop after one turn
      // whatever it gives.
      case 9: return "do " + loop_body(d - 1) + " while (" + expr(d - 1) + " && false);";
      // Builds its body by hand instead of through loop_body(), because the jump to the label has
      // to stand last. `continue` with a label is legal here since the label marks a loop.
      case 10: {
        std::string label = "L" + std::to_string(label_counter_++);
        loop_depth_++;
        std::string body = "{ " + stmt(d - 1) + (r_.chance(50) ? " break " : " continue ") + label + "; }";
        loop_depth_--;
        return label + ": for (let " + bound + " = 0; " + bound + " < 3; " + bound + "++) " + body;
      }
      case 11: return "try " + block(d - 1) + " catch (" + (r_.chance(50) ? "e" : "{ message }") + ") " +
                      block(d - 1) + (r_.chance(50) ? " finally " + block(d - 1) : "");
      case 12: return "try " + block(d - 1) + " finally " + block(d - 1);
      case 13:
        // The first case has no `break` of its own, so a match there can fall through into the
        // second.
        return "switch (" + expr(d - 1) + ") { case " + literal() + ": " + stmt(d - 1) + " case " + literal() +
               ": " + stmt(d - 1) + " break; default: " + stmt(d - 1) + " }";
      case 14: {
        fn_depth_++;
        int saved = loop_depth_;
        loop_depth_ = 0;
        // The name is fresh and outside the tables of ident(), so a later statement does not call
        // it by name; this mainly exercises parsing, scopes and hoisting.
        std::string out = "function " + fresh() + "(" + pattern(d - 1) + ", ...r) { " + stmt(d - 1) + " return " +
                          expr(d - 1) + " }";
        loop_depth_ = saved;
        fn_depth_--;
        return out;
      }
      case 15: {
        bool derived = r_.chance(40);
        return "class " + fresh() + (derived ? " extends " + primary(d - 1) : "") + " " + class_body(d - 1, derived);
      }
      case 16: return "throw " + expr(d - 1) + ";";
      case 17: return "console.log(" + args(d - 1) + ");";
      // Class bodies are strict code, so a `with` drawn inside one makes the whole program a
      // SyntaxError.
      case 18: return "with (" + primary(d - 1) + ") " + block(d - 1);
      case 19:
        // Outside a counted function a plain block takes the place of the return, so the draw
        // still yields a valid statement.
        if (fn_depth_ > 0) return "return " + expr(d - 1) + ";";
        return block(d - 1);
      case 20:
        if (loop_depth_ > 0) return r_.chance(50) ? "break;" : "continue;";
        return ";";
      // configurable: true lets a later statement define the same property again instead of
      // throwing.
      case 21: return std::string(r_.chance(50) ? "Object" : "Reflect") + ".defineProperty(" + primary(d - 1) + ", '" + prop() + "', { get() { return " +
                      expr(d - 1) + " }, configurable: true });";
      // Prints values on their own, inside an array and inside an object, because the console may
      // show a nested value in another way, and proxies and getters can be reached in each
      // position.
      case 22: return "console.log(" + primary(d - 1) + ", [" + primary(d - 1) + "], { k: " + primary(d - 1) + " });";
      default: return block(d - 1);
    }
  }
};

// ---------------------------------------------------------------------------
// Corpus mutations.

std::vector<std::string> load_corpus() {
  std::vector<std::string> out;
  // Every family's corpus, tests/<family>/corpus/*.js.
  std::filesystem::path tests = std::filesystem::path(VORN_SOURCE_DIR) / "libs/js-engine/tests";
  std::vector<std::filesystem::path> files;
  for (const auto& area : std::filesystem::directory_iterator(tests)) {
    // A family without a corpus directory is skipped, since iterating a missing one would throw.
    if (!std::filesystem::is_directory(area.path() / "corpus")) continue;
    for (const auto& e : std::filesystem::directory_iterator(area.path() / "corpus"))
      if (e.path().extension() == ".js") files.push_back(e.path());
  }
  // Directory order differs between machines: by file name.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
  for (const auto& f : files) {
    // Binary mode keeps the bytes as they are on disk, so the same seed edits the same text
    // whatever the platform does with line ends.
    std::ifstream in(f, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    out.push_back(text.str());
  }
  return out;
}

// Takes the script by value and edits the copy, so the loaded corpus stays as it was for later
// cases. Edits work on bytes and may cut a UTF-8 character in two.
std::string mutate(Rng& r, std::string s) {
  // Chosen to upset the structure: unmatched brackets and quotes, openers of comments and
  // templates, half-finished numbers, keywords that are valid only in some places, a line
  // separator, and a lone lead byte that is not valid UTF-8.
  static const char* tokens[] = {"(",     ")",      "{",      "}",        "[",      "]",       ";",
                                 ",",     "...",    "=>",     "`",        "${",     "'",       "\"",
                                 "/",     "\\",     "?.",     "??",       "**",     "new ",    "class ",
                                 "super", "this",   "yield",  "await ",   "async ", "function ", "return ",
                                 "get ",  "set ",   "static ", "#x",      "let ",   "var ",    "const ",
                                 "for (", " of ",   " in ",   "label: ",  "break ", "continue ", "try {",
                                 "finally {", "catch (e) {", "throw ", "with (o) ", "delete ", "typeof ",
                                 "Proxy", "Symbol.iterator", "__proto__", "constructor", "prototype",
                                 "\xF0\x9F\x98\x80", "\xC3", "\n", "\u2028", "0x", "1e", ".5", "-",
                                 "arguments", "eval", "=", "++", "<!--", "-->", "/*", "*/", "//"};
  size_t n = 1 + r.below(4);
  for (size_t i = 0; i < n; i++) {
    // One past the last byte is a legal position, so an insertion can also append.
    size_t pos = r.below(s.size() + 1);
    switch (r.below(6)) {
      case 0: s.insert(pos, r.pick(tokens)); break;
      // Removes 1 to 16 bytes, or fewer near the end, as erase() stops there; at the very end it
      // removes nothing.
      case 1: if (!s.empty()) s.erase(pos, 1 + r.below(16)); break;
      // Any byte value may result, a zero byte or broken UTF-8 included. The position may equal
      // the length, where there is no byte to replace.
      case 2: if (!s.empty() && pos < s.size()) s[pos] = static_cast<char>(r.below(256)); break;
      case 3: {  // duplicate a slice elsewhere
        size_t from = r.below(s.size() + 1);
        std::string piece = s.substr(from, r.below(64));
        s.insert(r.below(s.size() + 1), piece);
        break;
      }
      case 4: {  // swap two slices' order by moving one
        size_t from = r.below(s.size() + 1);
        std::string piece = s.substr(from, r.below(48));
        // Cuts by the length of the piece actually taken, which is shorter than the drawn one near
        // the end. The new position is drawn afterwards, from the shortened text, so it stays in
        // range.
        s.erase(from, piece.size());
        s.insert(r.below(s.size() + 1), piece);
        break;
      }
      default: {  // replace a printable byte with a punctuation byte
        static const char punct[] = "(){}[];,.=+-*/%<>!?:&|^~`'\"\\#@";
        // The 1 taken off leaves out the terminating zero of the literal.
        if (pos < s.size()) s[pos] = punct[r.below(sizeof(punct) - 1)];
        break;
      }
    }
  }
  return s;
}

// ---------------------------------------------------------------------------
// Tests.

TEST(Fuzz, GeneratedProgramsComplete) {
  uint64_t cases = env_number("VORN_FUZZ_CASES", 1500);
  uint64_t seed = env_number("VORN_FUZZ_SEED", 1);
  for (uint64_t i = 0; i < cases; i++) {
    // Each case has a generator seeded with its own number, so it does not depend on the cases
    // before it. If seed 42 is reported, VORN_FUZZ_SEED=42 with VORN_FUZZ_CASES=1 runs just that
    // one.
    Gen gen(seed + i);
    std::string src = gen.program();
    expect_sound(src, run_case(src));
    // Stops at the first failing case, so the seed reported next to it is the one that belongs to
    // the printed script.
    if (HasFailure()) {
      ADD_FAILURE() << "generated case seed " << (seed + i);
      return;
    }
  }
}

TEST(Fuzz, MutatedCorpusCompletes) {
  std::vector<std::string> corpus = load_corpus();
  // Needed before the loop: with an empty corpus below(0) would give 0 and the index would read
  // past the end.
  ASSERT_FALSE(corpus.empty());
  uint64_t cases = env_number("VORN_FUZZ_CASES", 1000);
  uint64_t seed = env_number("VORN_FUZZ_SEED", 1);
  for (uint64_t i = 0; i < cases; i++) {
    // The offset is added again on a replay, so the seed in the failure message goes into
    // VORN_FUZZ_SEED unchanged. One generator picks the script and then edits it, which means that
    // adding or removing corpus files changes what a seed stands for.
    Rng r(0xC0FFEE + seed + i);
    std::string src = mutate(r, corpus[r.below(corpus.size())]);
    expect_sound(src, run_case(src));
    if (HasFailure()) {
      ADD_FAILURE() << "mutation case seed " << (seed + i);
      return;
    }
  }
}

// The outcome text of a script stopped by the step ceiling, with the prefix run_case() reports for
// aborts.
const std::string kStepAbort = "Fatal: " + std::string(kStepLimitText);

// Scripts the fuzzer reduced, each with the outcome it must keep.
TEST(Fuzz, ReducedCasesKeepTheirOutcome) {
  struct Case {
    const char* source;
    std::string outcome;
  };
  // The expected text is the value of the script's last expression, or the step abort. Rough sizes
  // show why the aborts are due: prepending 30000 times copies about 450 million characters,
  // doubling 'abc' 20 times gives 3145728 index keys, and 40 bound layers of 20000 arguments would
  // copy 16.4 million if each layer took the whole list below it.
  const Case cases[] = {
      // Appending to a growing string copied it each time: quadratic work
      // that once ran for minutes under a step ceiling it never reached.
      // Appending is cheap; building a new string (prepending, a
      // template) charges the copy.
      {"var s = ''; for (var i = 0; i < 30000; i++) s += 'x'; s.length", "30000"},
      {"var s = ''; for (var i = 0; i < 30000; i++) s = 'x' + s; s.length", kStepAbort},
      {"var s = ''; for (var i = 0; i < 30000; i++) s = `${s}x`; s.length", kStepAbort},
      {"var s = 'x'; for (var i = 0; i < 20; i++) s += s; var a = [s, s]; for (var i = 0; i < 200; i++) a.join(); i",
       kStepAbort},
      // for-in over a long string built every index key before its first turn.
      {"var s = 'abc'; for (var i = 0; i < 20; i++) s += s; for (var k in s) break; k", kStepAbort},
      // Each layer of a bound chain copied every argument below it for free:
      // gigabytes of lists for a few thousand steps.
      {"var a = []; for (var i = 0; i < 20000; i++) a.push(i); var f = function () { return arguments.length };"
       " for (var j = 0; j < 40; j++) f = f.bind(null, ...a); f()",
       kStepAbort},
      {"var a = []; for (var i = 0; i < 20000; i++) a.push(i); var f = function () {};"
       " for (var j = 0; j < 40; j++) f = f.bind(null, ...a); new f()",
       kStepAbort},
      {"var f = function () { return arguments.length }; for (var j = 0; j < 40; j++) f = f.bind(null, j); f()",
       "40"},
      // Short strings stay cheap: the same loops over short texts complete.
      {"var s = ''; for (var i = 0; i < 1000; i++) s += 'x'; s.length", "1000"},
      {"var s = ''; for (var i = 0; i < 30000; i++) s = 'x' + 'y'; i", "30000"},
      {"var s = ''; for (var i = 0; i < 30000; i++) s = `${'x'}y`; i", "30000"},
      {"var s = 'abc'; for (var i = 0; i < 20; i++) s + 'y'; for (var k in 'abc') break; k", "0"},
  };
  // A ceiling the loops themselves stay well below.
  for (const Case& c : cases) {
    // Ten times the default fuzz ceiling, and given outright so that VORN_FUZZ_STEPS cannot change
    // which rows complete. The exact outcome is compared, so an abort at another ceiling fails
    // too.
    std::string got = run_case(c.source, 2'000'000);
    EXPECT_EQ(got, c.outcome) << c.source;
  }
}

// Reserves the full length first, as the callers ask for up to a million copies.
std::string repeated(std::string_view piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; i++) out += piece;
  return out;
}

// Each label has its own number, because nesting two equal labels is a syntax error and would hide
// the nesting under test: labels(2) gives "l0: l1: ".
std::string labels(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; i++) out += "l" + std::to_string(i) + ": ";
  return out;
}

// The classics: deep nesting of every construct, long chains, runaway
// recursion through natives, traps and accessors, huge and cyclic values
// in the console. Each must end in a completion.
TEST(Fuzz, HostileClassicsComplete) {
  // Far above the parser's ceiling of 512 nested levels, so a construct that recursed without
  // counting its depth would show up here as a stack overflow.
  const size_t n = 50'000;
  // The first rows strain the parser with nesting and long chains; the later ones parse easily and
  // strain the running engine instead. Several of those contain endless loops, so only a thrown
  // error or a ceiling can end them.
  std::vector<std::string> scripts = {
      repeated("[", n) + repeated("]", n),
      "x = " + repeated("{a:", n) + "1" + repeated("}", n),
      repeated("(", n) + "1" + repeated(")", n),
      repeated("`${", n) + "1" + repeated("}`", n),
      "x = " + repeated("(class extends ", n) + "Object" + repeated(")", n),
      "x = " + repeated("() => ", n) + "1",
      "x = " + repeated("1 ? ", n) + "1" + repeated(" : 1", n),
      "var a = {}; a" + repeated(".b", n),
      "var a; a" + repeated("?.b", n),
      "var x; " + repeated("x = ", n) + "1",
      "x = " + repeated("1 + ", n) + "1",
      "x = " + repeated("- ", n) + "1",
      "function f() { return f } f" + repeated("()", n),
      repeated("{", n) + repeated("}", n),
      repeated("if (1) ", n) + ";",
      labels(n) + ";",
      "var o = {}; " + repeated("with (o) ", n) + ";",
      "function f() { " + repeated("try { ", n) + "return 1" + repeated(" } finally { return 2 }", n) + " } f()",
      "var " + repeated("[", n) + "a" + repeated("]", n) + " = 1",
      repeated("new ", n) + "Object",
      "x = [" + repeated("...[", n) + "]" + repeated("]", n),
      "x = '" + repeated("a", 1 << 20) + "'.length",
      "x = " + repeated("9", 100'000),
      "var a = []; a.length = 4294967295; a.push(1)",
      "var a = []; a.length = 4294967295; a.join('x')",
      "var a = []; a.length = 4294967295; a.sort(); a.reverse(); a.map(x => x); a.flat(Infinity)",
      "var o = { length: 2 ** 53 - 1 }; Array.prototype.join.call(o)",
      "var o = { length: 2 ** 53 - 1 }; Array.prototype.reverse.call(o)",
      "var a = []; for (var i = 0; i < 3000; i++) a.push(i % 7); a.sort(() => 1); a.sort((x, y) => { a.length = 0; "
      "return -1 })",
      "var a = []; for (var i = 0; i < 3000; i++) a.push(i); a.sort((x, y) => { a.push(1); return x - y })",
      "var p = new Proxy({}, { get(t, k) { return p[k] } }); p.x",
      "var p = new Proxy({}, { has(t, k) { return k in p } }); 'x' in p",
      "var p = new Proxy(function () {}, { apply() { return p() } }); p()",
      "var p = {}; for (var i = 0; i < 100000; i++) p = new Proxy(p, {}); p.x; for (var k in p); console.log(p)",
      "var p = new Proxy({}, { get() { throw 1 }, ownKeys() { throw 2 } }); console.log(p, [p], { p })",
      "var o = { get x() { return this.x } }; o.x",
      "var o = { toString() { return o + '' } }; `${o}`",
      "var o = { valueOf() { return o * 1 } }; o < 1",
      "var o = { [Symbol.toPrimitive]() { return +o } }; +o",
      "var f = function () {}; for (var i = 0; i < 100000; i++) f = f.bind(null, i); f(); new f()",
      "var o = {}; for (var i = 0; i < 100000; i++) o = { __proto__: o }; o.x; 'x' in o; for (var k in o); "
      "console.log(o)",
      "class A {}; var C = A; for (var i = 0; i < 20000; i++) C = class extends C {}; new C()",
      "var o = {}; for (var i = 0; i < 150000; i++) o['k' + i] = i; for (var k in o);",
      "var p = new Proxy({}, { ownKeys() { var r = []; for (var i = 0; i < 100000; i++) r.push('k' + i); return r }, "
      "getOwnPropertyDescriptor() { return { value: 1, enumerable: true, configurable: true } } }); for (var k in p);",
      "var a = []; for (var i = 0; i < 100000; i++) a = [a]; console.log(a); String(a); a.flat(Infinity)",
      "var a = {}; for (var i = 0; i < 100000; i++) a = { a }; console.log(a)",
      "var a = {}; a.a = a; a.b = [a, a]; console.log(a, [a], new Proxy(a, {}))",
      "var s = 'x'; for (var i = 0; i < 23; i++) s += s; for (;;) console.log(s)",
      "var s = 'x'; for (;;) s += s",
      "var s = 'x'; for (;;) s = `${s}${s}`",
      "function f() { try { return f() } finally { return f() } } f()",
      "function f() { try { f() } catch (e) { f() } } f()",
      "class A { constructor() { new A() } } new A()",
      "class A { x = new A() } new A()",
      "function t(s, ...v) { return t`${t}` } t`x`",
      "var o = { [Symbol.iterator]() { return { next() { return { done: false, value: 1 } } } } }; [...o]",
      "var o = { [Symbol.iterator]() { return this }, next() { return { done: false, value: [...o] } } }; [...o]",
      "var p = new Proxy({}, { getPrototypeOf() { return p } }); p instanceof Object",
      "var p = new Proxy({}, { has(t, k) { with (p) { return z } } }); with (p) { q }",
      "var a = []; for (;;) a.push({})",
      "var o = {}; for (var i = 0;; i++) o['k' + i] = 1",
      "var a = []; for (let i = 0;; i++) a.push(() => i)",
  };
  // No exact outcome is fixed, since whether a row ends in a value, an error or an abort may shift
  // with the limits. It has to complete, and an abort has to be a known one.
  for (const std::string& src : scripts) expect_sound(src, run_case(src));
}

}  // namespace
}  // namespace js
