#include "reasons.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <string_view>

#include <fmt/format.h>

namespace test262 {

namespace {

// The reasons, one text each, so the file stays uniform.
constexpr std::string_view kNoEval = "declared limit: no eval or Function";
constexpr std::string_view kHarnessEval = "declared limit: no eval or Function (a harness file calls Function)";
constexpr std::string_view kEvalScript = "declared limit: no eval or Function ($262.evalScript)";
constexpr std::string_view kCallDepth = "declared limit: the call-depth ceiling (512 nested calls)";
constexpr std::string_view kCodePoints = "declared limit: code-point strings";
constexpr std::string_view kHtmlComments = "declared limit: no HTML-like comments";
constexpr std::string_view kHashbang = "declared limit: no hashbang line";
constexpr std::string_view kArrayLength = "declared limit: arrays hold at most 1,048,576 elements";
constexpr std::string_view kNoBigIntKeys = "declared limit: a BigInt literal is no property name";
constexpr std::string_view kNoRandom = "declared limit: no Math.random (every run gives the same result)";
constexpr std::string_view kArrayCeiling = "declared limit: the array-length ceiling (1,048,576 elements)";
constexpr std::string_view kFunctionPrototype =
    "declared limit: Function.prototype is an ordinary object (not callable, no length or name)";
constexpr std::string_view kCallerNull = "declared limit: a sloppy function's caller property holds null";
constexpr std::string_view kCalleeFirst = "declared limit: a callee is checked before its arguments are evaluated";
constexpr std::string_view kReturnAnywhere = "declared limit: 'return' is accepted outside functions";
constexpr std::string_view kCallTarget =
    "declared limit: a call as an assignment target is a SyntaxError, and the call is not made";
constexpr std::string_view kLateResolution =
    "declared limit: an assigned name is resolved when it is written, after the value";
constexpr std::string_view k29 = "not built yet (issue 29: promises, the job queue and the Iterator family)";
constexpr std::string_view k30 = "not built yet (issue 30: generators)";
constexpr std::string_view k31 = "not built yet (issue 31: async functions, async generators, disposable stacks)";
constexpr std::string_view k32 = "not built yet (issue 32: ArrayBuffer, typed arrays and DataView)";
constexpr std::string_view kImmutableBuffer =
    "outside the engine's scope: immutable ArrayBuffers (a proposal the engine does not build)";
constexpr std::string_view k33 = "not built yet (issue 33: regular expression literals and patterns)";
constexpr std::string_view k35 = "not built yet (issue 35: Date)";
constexpr std::string_view k36 = "not built yet (issue 36: Temporal types)";
constexpr std::string_view kBase64 = "outside the engine's scope: Uint8Array base64 and hex";
constexpr std::string_view kAnnexBDate =
    "outside the engine's scope: Annex B Date methods (getYear, setYear, toGMTString)";
constexpr std::string_view kAnnexBEscape = "outside the engine's scope: Annex B escape and unescape";
constexpr std::string_view kAwaitDictionary = "outside the engine's scope: Promise.allKeyed and allSettledKeyed";
constexpr std::string_view kIteratorIncludesJoin = "outside the engine's scope: Iterator.prototype.includes and join";
constexpr std::string_view kIteratorChunks = "outside the engine's scope: Iterator chunks and windows";
constexpr std::string_view kHtmlDda = "outside the engine's scope: the host's IsHTMLDDA object";
constexpr std::string_view kNormalize = "outside the engine's scope: Unicode normalization (String.prototype.normalize)";
constexpr std::string_view kWellFormed =
    "outside the engine's scope: String.prototype.isWellFormed and toWellFormed";
constexpr std::string_view kDecorators = "outside the engine's scope: decorators";
constexpr std::string_view kArrayToLocaleString = "outside the engine's scope: Array.prototype.toLocaleString";
constexpr std::string_view kSumPrecise = "outside the engine's scope: Math.sumPrecise";
constexpr std::string_view kPrivateNonExtensible =
    "outside the engine's scope: private fields refused on non-extensible objects";
constexpr std::string_view kOneFunctionRecord =
    "declared limit: a function's parameters and body share one environment record";
constexpr std::string_view kBlockFunctions =
    "outside the engine's scope: Annex B function declarations in blocks (sloppy-mode hoisting)";

constexpr std::string_view kUsingInCase =
    "outside the engine's scope: `using` directly in a switch case clause is accepted";

struct Rule {
  std::string_view key;
  std::string_view reason;
};

// Whole directories of features not built yet: one line each.
constexpr std::array kDirectories{
    Rule{"test/annexB/built-ins/Date/", kAnnexBDate},
    Rule{"test/built-ins/Uint8Array/", kBase64},
    Rule{"test/annexB/built-ins/escape/", kAnnexBEscape}, Rule{"test/annexB/built-ins/unescape/", kAnnexBEscape},
    Rule{"test/language/eval-code/", kNoEval}, Rule{"test/annexB/language/eval-code/", kNoEval},
};

// Single tests (or directories) whose failure the text alone does not
// explain: exact path or directory prefix, one block per family.
constexpr std::array kTests{
    // Strings hold code points: a lone surrogate has no code unit of its own.
    Rule{"test/language/expressions/less-than/S11.8.1_A4.12_T1.js", kCodePoints},
    // Error, Object, Reflect, Proxy, Symbol, Boolean.
    // Lengths above the element ceiling.
    Rule{"test/built-ins/Object/defineProperties/15.2.3.7-6-a-150.js", kArrayLength},
    Rule{"test/built-ins/Object/defineProperties/15.2.3.7-6-a-151.js", kArrayLength},
    Rule{"test/built-ins/Object/defineProperties/15.2.3.7-6-a-179.js", kArrayLength},
    Rule{"test/built-ins/Object/defineProperty/15.2.3.6-4-116.js", kArrayLength},
    // The harness checks that an array's length is writable by writing 2^32 - 1.
    Rule{"test/built-ins/Iterator/zip/basic-longest.js", kArrayLength},
    Rule{"test/built-ins/Iterator/zip/basic-strict.js", kArrayLength},
    // Descriptors of methods other families install.
    Rule{"test/built-ins/Object/getOwnPropertyDescriptor/15.2.3.3-4-51.js", kArrayToLocaleString},
    // The array iterator's prototype chain ends in Iterator.prototype's tag.
    Rule{"test/built-ins/Object/prototype/toString/symbol-tag-array-builtin.js", k29},
    // Strings: lone surrogates and surrogate halves (a pair made by
    // fromCharCode is two U+FFFD, never one astral character).
    Rule{"test/built-ins/String/prototype/codePointAt/return-code-unit-coerced-position.js", kCodePoints},
    Rule{"test/built-ins/String/prototype/padEnd/normal-operation.js", kCodePoints},
    Rule{"test/built-ins/String/prototype/padStart/normal-operation.js", kCodePoints},
    Rule{"test/built-ins/encodeURI/S15.1.3.3_A1.2_T2.js", kCodePoints},
    Rule{"test/built-ins/encodeURIComponent/S15.1.3.4_A1.1_T1.js", kCodePoints},
    Rule{"test/built-ins/encodeURIComponent/S15.1.3.4_A1.1_T2.js", kCodePoints},
    Rule{"test/built-ins/encodeURIComponent/S15.1.3.4_A1.2_T2.js", kCodePoints},
    Rule{"test/built-ins/encodeURIComponent/S15.1.3.4_A1.3_T1.js", kCodePoints},
    Rule{"test/built-ins/encodeURIComponent/S15.1.3.4_A2.4_T1.js", kCodePoints},
    // These two compare every decoded four-byte sequence with a surrogate
    // pair from fromCharCode (and pass the step ceiling on the way).
    Rule{"test/built-ins/decodeURI/S15.1.3.1_A2.5_T1.js", kCodePoints},
    Rule{"test/built-ins/decodeURIComponent/S15.1.3.2_A2.5_T1.js", kCodePoints},
    // String methods no Part asks for; localeCompare's canonical
    // equivalence needs normalization.
    Rule{"test/built-ins/String/prototype/normalize/", kNormalize},
    Rule{"test/built-ins/String/prototype/localeCompare/15.5.4.9_CE.js", kNormalize},
    Rule{"test/built-ins/String/prototype/isWellFormed/", kWellFormed},
    Rule{"test/built-ins/String/prototype/toWellFormed/", kWellFormed},
    // Numbers, Math and BigInt: Math.random is left out; the parser takes
    // no BigInt literal as a property name; Math.sumPrecise is not asked for.
    Rule{"test/built-ins/Math/random/", kNoRandom},
    Rule{"test/language/expressions/object/literal-property-name-bigint.js", kNoBigIntKeys},
    Rule{"test/built-ins/Math/sumPrecise/", kSumPrecise},
    // JSON: a lone surrogate is U+FFFD in a code-point string, so it is
    // written as that character, never as a \u escape.
    Rule{"test/built-ins/JSON/stringify/value-string-escape-unicode.js", kCodePoints},
    // Array: indices and lengths beyond the array ceiling.
    Rule{"test/built-ins/Array/S15.4.5.2_A1_T1.js", kArrayCeiling},
    Rule{"test/built-ins/Array/S15.4.5.2_A3_T3.js", kArrayCeiling},
    Rule{"test/built-ins/Array/S15.4_A1.1_T10.js", kArrayCeiling},
    Rule{"test/built-ins/Array/length/15.4.5.1-3.d-3.js", kArrayCeiling},
    Rule{"test/built-ins/Array/length/S15.4.2.2_A2.1_T1.js", kArrayCeiling},
    Rule{"test/built-ins/Array/prototype/indexOf/15.4.4.14-5-16.js", kArrayCeiling},
    // Function: the constructor is the refusal of dynamic code;
    // Function.prototype is not a function.
    Rule{"test/built-ins/Function/S15.3.2.1_A2_T3.js", kNoEval},
    Rule{"test/built-ins/Function/S15.3.2.1_A2_T4.js", kNoEval},
    Rule{"test/built-ins/Function/S15.3.2.1_A2_T6.js", kNoEval},
    Rule{"test/built-ins/Function/S15.3_A2_T1.js", kNoEval},
    Rule{"test/built-ins/Function/prototype/call/S15.3.4.4_A7_T6.js", kNoEval},
    Rule{"test/language/comments/S7.4_A5.js", kNoEval},
    Rule{"test/built-ins/Function/prototype/S15.3.3.1_A1.js", kFunctionPrototype},
    Rule{"test/built-ins/eval/length-non-configurable.js", kFunctionPrototype},
    Rule{"test/language/expressions/instanceof/primitive-prototype-with-primitive.js", kFunctionPrototype},
    Rule{"test/language/expressions/instanceof/prototype-getter-with-object-throws.js", kFunctionPrototype},
    Rule{"test/language/expressions/instanceof/prototype-getter-with-object.js", kFunctionPrototype},
    Rule{"test/language/arguments-object/10.6-13-a-2.js", kCallerNull},
    Rule{"test/language/arguments-object/10.6-13-a-3.js", kCallerNull},
    // The evaluator: calls and new, return, assignment targets.
    Rule{"test/language/expressions/call/11.2.3-3_2.js", kCalleeFirst},
    Rule{"test/language/expressions/call/11.2.3-3_4.js", kCalleeFirst},
    Rule{"test/language/expressions/call/11.2.3-3_7.js", kCalleeFirst},
    Rule{"test/language/expressions/call/11.2.3-3_8.js", kCalleeFirst},
    Rule{"test/language/expressions/new/ctorExpr-isCtor-after-args-eval-fn-wrapup.js", kCalleeFirst},
    Rule{"test/language/expressions/new/ctorExpr-isCtor-after-args-eval.js", kCalleeFirst},
    Rule{"test/language/statements/return/S12.9_A1_T1.js", kReturnAnywhere},
    Rule{"test/language/statements/return/S12.9_A1_T10.js", kReturnAnywhere},
    Rule{"test/language/statements/return/S12.9_A1_T2.js", kReturnAnywhere},
    Rule{"test/language/statements/return/S12.9_A1_T5.js", kReturnAnywhere},
    Rule{"test/language/statements/return/S12.9_A1_T7.js", kReturnAnywhere},
    Rule{"test/language/statements/return/S12.9_A1_T8.js", kReturnAnywhere},
    Rule{"test/annexB/language/expressions/assignmenttargettype/callexpression-in-postfix-update.js", kCallTarget},
    Rule{"test/annexB/language/expressions/assignmenttargettype/cover-callexpression-and-asyncarrowhead.js",
         kCallTarget},
    Rule{"test/language/identifier-resolution/assign-to-global-undefined.js", kLateResolution},
    Rule{"test/annexB/language/global-code/script-decl-lex-collision.js", kEvalScript},
    Rule{"test/language/statements/class/elements/private-class-field-on-nonextensible-objects.js",
         kPrivateNonExtensible},
    // Async functions in otherwise built features.
    Rule{"test/language/expressions/class/heritage-async-arrow-function.js", k31},
    // Members of the unbuilt families.
    // A function's parameters and body share one record, so a closure in a
    // default sees the body's var of the same name.
    Rule{"test/language/expressions/class/scope-meth-paramsbody-var-open.js", kOneFunctionRecord},
    Rule{"test/language/expressions/function/scope-paramsbody-var-open.js", kOneFunctionRecord},
    Rule{"test/language/expressions/object/scope-setter-paramsbody-var-open.js", kOneFunctionRecord},
    Rule{"test/language/statements/class/scope-meth-paramsbody-var-open.js", kOneFunctionRecord},
    Rule{"test/language/statements/class/scope-setter-paramsbody-var-open.js", kOneFunctionRecord},
    Rule{"test/language/statements/function/scope-paramsbody-var-open.js", kOneFunctionRecord},
    // Names resolved when written: the binding is looked up after the value.
    Rule{"test/language/destructuring/binding/keyed-destructuring-property-reference-target-evaluation-order-with-bindings.js",
         kLateResolution},
    // Function.prototype is an ordinary object, so its tag is "Object".
    Rule{"test/built-ins/Function/prototype/S15.3.4_A1.js", kFunctionPrototype},
    // Tags of built-ins not built yet (Date, RegExp).
    Rule{"test/built-ins/Array/prototype/toLocaleString/primitive_this_value", kArrayToLocaleString},
    // Annex B function declarations in blocks of sloppy functions and scripts.
    Rule{"test/annexB/language/function-code/", kBlockFunctions},
    Rule{"test/annexB/language/global-code/", kBlockFunctions},
    // Generator methods: parameters and body share one record, as for
    // every function.
    Rule{"test/language/expressions/object/scope-gen-meth-paramsbody-var-open.js", kOneFunctionRecord},
    Rule{"test/language/statements/class/scope-gen-meth-paramsbody-var-open.js", kOneFunctionRecord},
    // Regular-expression literals: what still fails counts a
    // supplementary code point as two units.
    Rule{"test/language/literals/regexp/named-groups/invalid-lone-surrogate-groupname.js", kNoEval},
    Rule{"test/built-ins/RegExp/dotall/with-dotall.js", kCodePoints},
    Rule{"test/built-ins/RegExp/dotall/without-dotall.js", kCodePoints},
    Rule{"test/built-ins/RegExp/regexp-modifiers/add-dotAll.js", kCodePoints},
    Rule{"test/built-ins/RegExp/regexp-modifiers/nesting-remove-dotAll-within-add-dotAll.js", kCodePoints},
    // Async functions: a parameter default that calls eval (the refusal arrives as a rejection).
    Rule{"test/language/statements/async-function/eval-var-scope-syntax-err.js", kNoEval},
    Rule{"test/language/expressions/object/method-definition/async-meth-eval-var-scope-syntax-err.js", kNoEval},
    // The front end accepts `using` directly in a case clause (its switch body counts as a block).
    Rule{"test/language/statements/using/syntax/with-initializer-case-expression-statement-list.js", kUsingInCase},
    Rule{"test/language/statements/await-using/syntax/with-initializer-case-expression-statement-list.js", kUsingInCase},
    Rule{"test/language/statements/await-using/syntax/await-using-invalid-switchstatement-caseclause.js", kUsingInCase},
    // RegExp objects and the String pattern methods: positions count code
    // points (a supplementary character is one, a lone surrogate cannot be
    // held), and the legacy static accessors are not built.
    Rule{"test/annexB/built-ins/RegExp/legacy-accessors/",
         "outside the engine's scope: Annex B legacy RegExp statics (RegExp.$1-$9, input, lastMatch, leftContext, ...)"},
    Rule{"test/built-ins/RegExp/escape/escaped-surrogates.js", kCodePoints},
    Rule{"test/built-ins/RegExp/match-indices/indices-array-unicode-match.js", kCodePoints},
    Rule{"test/built-ins/RegExp/prototype/Symbol.match/builtin-infer-unicode.js", kCodePoints},
    Rule{"test/built-ins/RegExp/prototype/exec/u-captured-value.js", kCodePoints},
    Rule{"test/built-ins/RegExp/prototype/exec/u-lastindex-value.js", kCodePoints},
    Rule{"test/built-ins/String/prototype/replace/regexp-prototype-replace-v-u-flag.js", kCodePoints},
    Rule{"test/built-ins/String/prototype/search/regexp-prototype-search-v-u-flag.js", kCodePoints},
    // Their strings hold lone surrogates, which become U+FFFD here.
    Rule{"test/built-ins/RegExp/property-escapes/generated/General_Category_-_Other.js", kCodePoints},
    Rule{"test/built-ins/RegExp/property-escapes/generated/Script_-_Common.js", kCodePoints},
    // No part of the engine builds Date's bridge to Temporal.
    Rule{"test/built-ins/Date/prototype/toTemporalInstant/",
         "outside the engine's scope: Date.prototype.toTemporalInstant"},
};

// Harness files that call Function when they load.
constexpr std::array<std::string_view, 4> kFunctionHarness{
    "fnGlobalObject.js", "resizableArrayBufferUtils.js", "wellKnownIntrinsicObjects.js", "nativeFunctionMatcher.js"};

// Failure texts that say what is missing.
constexpr std::array kMessages{
    Rule{"dynamic code generation (eval / Function)", kNoEval},
    Rule{"async functions are not supported", k31},
    Rule{"yield in this statement position is not yet supported (a later increment)",
         "declared limit: yield positions the generator stepper refuses (a with statement, a do-while test, a for "
         "loop's initializer, test or update)"},
    Rule{"yield in a `switch` case test is not yet supported (a later increment)",
         "declared limit: yield positions the generator stepper refuses (a switch case test)"},
    Rule{"yield in a `switch` discriminant is not yet supported (a later increment)",
         "declared limit: yield positions the generator stepper refuses (a labelled switch's discriminant)"},
    Rule{"yield in a loop test is not yet supported (a later increment)",
         "declared limit: yield positions the generator stepper refuses (a labelled while loop's test)"},
    Rule{"yield in a `for…in` object is not yet supported (a later increment)",
         "declared limit: yield positions the generator stepper refuses (a labelled for-in loop's object)"},
    Rule{"yield in a `for…of` iterable is not yet supported (a later increment)",
         "declared limit: yield positions the generator stepper refuses (a labelled for-of loop's iterable)"},
    Rule{"yield in this expression position is not yet supported",
         "declared limit: yield positions the generator stepper refuses (a tagged template, `#x in`, and the other "
         "expressions it does not take apart)"},
    Rule{"yield in the right-hand side of a logical assignment is not yet supported (a later increment)",
         "declared limit: yield positions the generator stepper refuses (the right-hand side of a logical "
         "assignment)"},
    Rule{"Temporal is not defined", k36},
    Rule{"evalScript", kEvalScript},
    Rule{"Maximum call stack size exceeded", kCallDepth},
};

// "X is not yet supported": the constructor or global function X.
constexpr std::array<Rule, 0> kConstructors{};

// "m is not a function (got undefined)": the missing method m.
constexpr std::array kMethods{
    // JSON
    // String methods no Part asks for
    Rule{"normalize", kNormalize},
    Rule{"isWellFormed", kWellFormed},
    Rule{"toWellFormed", kWellFormed},
};

// Feature tags, when the failure text names nothing.
constexpr std::array kFeatures{
    Rule{"Array.fromAsync", "outside the engine's scope: Array.fromAsync (no part of the engine builds it)"},
    Rule{"Temporal", k36}, Rule{"immutable-arraybuffer", kImmutableBuffer},
    Rule{"uint8array-base64", kBase64}, Rule{"iterator-chunking", kIteratorChunks},
    Rule{"await-dictionary", kAwaitDictionary}, Rule{"iterator-includes", kIteratorIncludesJoin},
    Rule{"Iterator.prototype.join", kIteratorIncludesJoin},
    Rule{"IsHTMLDDA", kHtmlDda}, Rule{"decorators", kDecorators}, Rule{"hashbang", kHashbang}, Rule{"tail-call-optimization", kCallDepth},
};

std::string_view directory_reason(std::string_view path) {
  for (const auto& r : kDirectories)
    if (path.starts_with(r.key)) return r.reason;
  return {};
}

// The name in front of a suffix in the failure text: "pow" of "pow is not a
// function (got undefined)".
std::string_view name_before(std::string_view text, std::string_view suffix) {
  size_t at = text.find(suffix);
  if (at == std::string_view::npos) return {};
  size_t start = text.rfind(' ', at == 0 ? 0 : at - 1);
  start = start == std::string_view::npos ? 0 : start + 1;
  return text.substr(start, at - start);
}

std::string_view lookup(std::string_view name, auto const& table) {
  for (const auto& r : table)
    if (name == r.key) return r.reason;
  return {};
}

}  // namespace

std::string reason_for(const TestOutcome& failed) {
  const std::string& text = failed.detail;
  for (const auto& r : kTests)
    if (failed.path.starts_with(r.key)) return std::string(r.reason);
  for (const auto& inc : failed.metadata.includes)
    if (std::ranges::find(kFunctionHarness, inc) != kFunctionHarness.end()) return std::string(kHarnessEval);
  for (const auto& r : kMessages)
    if (text.find(r.key) != std::string::npos) return std::string(r.reason);
  if (auto r = lookup(name_before(text, " is not yet supported"), kConstructors); !r.empty()) return std::string(r);
  if (auto r = lookup(name_before(text, " is not a function (got undefined)"), kMethods); !r.empty())
    return std::string(r);
  if (text.find("Cannot read properties of undefined (reading '") != std::string::npos) {
    std::string_view rest = std::string_view(text).substr(text.find("(reading '") + 10);
    std::string_view name = rest.substr(0, rest.find('\''));
    if (auto r = lookup(name, kMethods); !r.empty()) return std::string(r);
  }
  for (const auto& f : failed.metadata.features)
    if (auto r = lookup(f, kFeatures); !r.empty()) return std::string(r);
  // An expected error that did not come: the refusal of eval or Function
  // came instead.
  if (failed.uses_dynamic_code && (text.find("but got a TypeError") != std::string::npos ||
                                   text.find("instanceof SyntaxError") != std::string::npos ||
                                   text.find("Expected a SyntaxError") != std::string::npos))
    return std::string(kNoEval);
  if (failed.path.find("/comments/") != std::string::npos && failed.path.find("html") != std::string::npos)
    return std::string(kHtmlComments);
  if (failed.path.starts_with("test/annexB/language/") && text.find(" is not defined") != std::string::npos)
    return std::string(kBlockFunctions);
  return {};
}

bool write_expectations(const std::vector<TestOutcome>& results, const std::string& file) {
  // Per directory: its tests that ran, and the reasons of those that failed.
  struct Dir {
    size_t ran = 0, failed = 0;
    std::set<std::string> reasons;
  };
  std::map<std::string, std::string> reason_of;  // failing test -> reason
  std::map<std::string, Dir> dirs;
  for (const auto& r : results) {
    if (r.state == TestOutcome::State::Skipped) continue;
    std::string reason;
    if (r.state == TestOutcome::State::Failed) {
      reason = reason_for(r);
      if (reason.empty()) reason = "open defect: " + r.detail;
      reason_of[r.path] = reason;
    }
    for (size_t slash = r.path.find('/'); slash != std::string::npos; slash = r.path.find('/', slash + 1)) {
      Dir& d = dirs[r.path.substr(0, slash + 1)];
      ++d.ran;
      if (r.state == TestOutcome::State::Failed) {
        ++d.failed;
        d.reasons.insert(reason);
      }
    }
  }
  std::map<std::string, std::string> lines;
  std::vector<std::string> covered;  // directory lines, shortest first
  auto under_line = [&](const std::string& path) {
    return std::ranges::any_of(covered, [&](const std::string& d) { return path.starts_with(d); });
  };
  for (const auto& [path, d] : dirs) {
    if (under_line(path) || d.failed == 0) continue;
    std::string_view known = directory_reason(path);
    bool is_rule = !known.empty() && std::ranges::any_of(kDirectories, [&](const Rule& r) { return r.key == path; });
    if (is_rule) {
      lines[path] = std::string(known);
      covered.push_back(path);
    } else if (d.failed == d.ran && d.ran > 1 && d.reasons.size() == 1 && std::ranges::count(path, '/') >= 3 &&
               !d.reasons.begin()->starts_with("open defect")) {
      lines[path] = *d.reasons.begin();
      covered.push_back(path);
    }
  }
  for (const auto& [path, reason] : reason_of)
    if (!under_line(path)) lines[path] = reason;

  std::ofstream out(file, std::ios::binary);
  if (!out) return false;
  out << "# Conformance tests of ../shared/test262 that do not pass, each with its reason.\n"
         "# A line is a path, two spaces and the reason; a path ending in \"/\" covers its directory.\n"
         "# js-test262 fails on a failing test not listed here and on a line no failing test needs.\n";
  size_t width = 0;
  for (const auto& [path, reason] : lines) width = std::max(width, path.size());
  width = std::min<size_t>(width, 80);
  for (const auto& [path, reason] : lines) out << fmt::format("{:<{}}  {}\n", path, width, reason);
  return static_cast<bool>(out);
}

}  // namespace test262
