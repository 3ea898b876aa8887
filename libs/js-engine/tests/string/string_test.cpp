// The String natives where the engine's own design shows: positions count
// code points, the errors carry the engine's texts, every builder stops at
// the string length limit, and the position index of non-ASCII text is
// charged once. (What matches node is in the corpus, str_*.js.)
#include <string>

#include "../script_table.hpp"

namespace js::test {
namespace {

// A string of 2^n copies of `unit`, then the expression under test.
std::string doubled(const char* unit, int n, const char* tail) {
  return "let s = '" + std::string(unit) + "'; for (let i = 0; i < " + std::to_string(n) + "; i++) s += s; " + tail;
}

TEST(StdString, AstralTextCountsCodePoints) {
  check_scripts({
      {"const s = '\\u{1F600}'; [s.length, s.charCodeAt(0), s.codePointAt(0), s.codePointAt(1), s.at(-1) === s].join()",
       "1,128512,128512,,true"},
      {"const s = 'a\\u{1F600}b\\u{10FFFF}'; [s.length, s.indexOf('b'), s.lastIndexOf('\\u{10FFFF}'), s.slice(1, 3),"
       " s.substring(3, 1), s.substr(-3, 2), s.charAt(2), s[1] === '\\u{1F600}'].join('|')",
       "4|2|3|\U0001F600b|\U0001F600b|\U0001F600b|b|true"},
      {"[...'a\\u{1F600}b'].length + ',' + 'x\\u{1F600}'.split('').length", "3,2"},
      {"'\\u{1F600}\\u{1F601}'.padEnd(5, '\\u{1F602}').length + ',' + 'ab'.padStart(4, '\\u{1F600}').codePointAt(1)",
       "5,128512"},
      {"'a\\u{1F600}'.replaceAll('', '-')", "-a-\U0001F600-"},
      {"'\\u{1F600}x\\u{1F600}'.replace('x', (m, p) => p)", "\U0001F6001\U0001F600"},
      {"'\\u{10428}\\u{10400}'.toUpperCase().codePointAt(0) + ',' + '\\u{10400}'.toLowerCase().codePointAt(0)", "66560,66600"},
      {"[...'\\u{1F600}\\u00e9'].map(c => c.length).join()", "1,1"},
      // A scan reads whole-number positions at once, a receiver in place.
      {"const s = 'a\\u{1F600}b\\u{10FFFF}'; const r = []; for (let i = 0; i < 5; i++) r.push(s.charCodeAt(i),"
       " s.codePointAt(i)); r.push(String.prototype.charCodeAt.call(new String(s), 3.5), s.charCodeAt(-0)); r.join()",
       "97,97,128512,128512,98,98,1114111,1114111,NaN,,1114111,97"},
  });
}

// Text holds no surrogate code points: a surrogate value stores U+FFFD and
// two halves are never paired.
TEST(StdString, SurrogateValuesBecomeReplacementCharacters) {
  check_scripts({
      {"const s = String.fromCharCode(0xD83D, 0xDE00); [s.length, s.codePointAt(0), s.codePointAt(1)].join()",
       "2,65533,65533"},
      {"String.fromCodePoint(0xD800, 0xDFFF).codePointAt(1)", "65533"},
      {"const s = 'x' + String.fromCharCode(0xD800) + 'y'; [s.charCodeAt(1), s.codePointAt(1), s.charCodeAt(1.9),"
       " String.prototype.charCodeAt.call({ toString: () => s }, 1), s.charCodeAt(2)].join()",
       "65533,65533,65533,65533,121"},
      {"'\\uD83D\\uDE00'.length + ',' + '\\uD83D'.codePointAt(0)", "1,65533"},
      {"String.fromCharCode(65 + 65536, -1, Infinity, -Infinity).split('').map(c => c.charCodeAt(0)).join()",
       "65,65535,0,0"},
      {"encodeURIComponent(String.fromCharCode(0xDC00))", "%EF%BF%BD"},
  });
}

TEST(StdString, ErrorsCarryTheFamilysTexts) {
  check_scripts({
      {"try { String.prototype.at.call(undefined) } catch (e) { e.message }", "String.prototype.at called on null or undefined"},
      {"try { String.prototype.padEnd.call(null, 3) } catch (e) { e.message }",
       "String.prototype.padEnd called on null or undefined"},
      {"try { String.prototype.replaceAll.call(null, 'a', 'b') } catch (e) { e.message }",
       "String.prototype.replaceAll called on null or undefined"},
      {"try { String.prototype.toString.call(String.prototype) } catch (e) { e.name }", ""},
      {"try { String.prototype.toString.call({}) } catch (e) { e.message }",
       "String.prototype.toString called on a non-string value"},
      {"try { String.prototype.valueOf.call(1) } catch (e) { e.message }",
       "String.prototype.valueOf called on a non-string value"},
      {"try { String.prototype[Symbol.iterator].call(null) } catch (e) { e.message }",
       "String.prototype[Symbol.iterator] called on null or undefined"},
      {"try { ''[Symbol.iterator]().next.call([]) } catch (e) { e.message }",
       "String Iterator.prototype.next called on incompatible receiver"},
      {"try { String.fromCodePoint(65, 1.5) } catch (e) { e.name + ': ' + e.message }", "RangeError: Invalid code point 1.5"},
      {"try { String.fromCodePoint(-1) } catch (e) { e.message }", "Invalid code point -1"},
      {"try { String.fromCodePoint(NaN) } catch (e) { e.message }", "Invalid code point NaN"},
      {"try { 'a'.repeat(-1) } catch (e) { e.name + ': ' + e.message }", "RangeError: Invalid count value"},
      {"try { ''.repeat(Infinity) } catch (e) { e.message }", "Invalid count value"},
      {"try { 'a'.includes({[Symbol.match]: true}) } catch (e) { e.message }",
       "String.prototype.includes argument must not be a RegExp"},
      {"try { 'a'.endsWith({[Symbol.match]: 1}) } catch (e) { e.message }",
       "String.prototype.endsWith argument must not be a RegExp"},
      {"try { 'a'.matchAll({[Symbol.match]: true, flags: 'i'}) } catch (e) { e.message }",
       "String.prototype.matchAll called with a non-global RegExp"},
      {"try { 'a'.replaceAll({[Symbol.match]: true, flags: ''}, '') } catch (e) { e.message }",
       "String.prototype.replaceAll called with a non-global RegExp"},
      {"try { 'a'.split({[Symbol.split]: 1}) } catch (e) { e.message }", "RegExp protocol property is not callable"},
      {"try { 'a'.trim.call(Symbol()) } catch (e) { e.message }", "Cannot convert a Symbol value to a string"},
      {"try { new String(Symbol('d')) } catch (e) { e.message }", "Cannot convert a Symbol value to a string"},
      {"String(Symbol('d')) + String(Symbol())", "Symbol(d)Symbol()"},
      {"try { decodeURI('%C0%80') } catch (e) { e.name + ': ' + e.message }", "URIError: URI malformed"},
      {"try { decodeURIComponent('%') } catch (e) { e.message }", "URI malformed"},
      // The fallbacks of match, matchAll and search build a RegExp.
      {"'xa'.match('a').index + ',' + 'a.b'.search('.') + ',' + 'ab'.search()", "1,0,0"},
      {"try { 'a'.match('(') } catch (e) { e.name }", "SyntaxError"},
  });
}

// Primitive patterns are never asked for a method of their own; no locale:
// localeCompare is code-point order and the locale case methods are the
// plain ones.
TEST(StdString, PatternDispatchAndLocale) {
  check_scripts({
      {"Number.prototype[Symbol.split] = () => 'asked'; '1a1'.split(1).join('|')", "|a|"},
      {"String.prototype[Symbol.replace] = () => 'asked'; 'ab'.replace('a', 'x')", "xb"},
      {"['b', 'a', 'B', '\\u00e9', 'e', ''].sort((x, y) => x.localeCompare(y)).join()", ",B,a,b,e,\u00e9"},
      {"'\\u0130I'.toLocaleLowerCase('tr').length + 'i'.toLocaleUpperCase('tr')", "3I"},
      {"let got; 'abc'.replace({[Symbol.replace](s, r) { got = [typeof s, r]; return 1 }}, 9); got.join()",
       "string,9"},
  });
}

// Final_Sigma: a capital sigma after a cased letter (case-ignorable ones
// skipped) and before no cased letter lowers to the final form.
TEST(StdString, FinalSigma) {
  check_scripts({
      {"'\\u0391\\u03A3'.toLowerCase().codePointAt(1)", "962"},
      {"'\\u0391\\u03A3\\u0391'.toLowerCase().codePointAt(1)", "963"},
      {"'\\u03A3'.toLowerCase().codePointAt(0)", "963"},
      {"'\\u0391.\\u03A3'.toLowerCase().codePointAt(2)", "962"},
      {"'\\u0391\\u0301\\u03A3 x'.toLowerCase().codePointAt(2)", "962"},
      {"'\\u0391\\u03A3\\u0301b'.toLowerCase().codePointAt(1)", "963"},
      {"'1\\u03A3'.toLowerCase().codePointAt(1)", "963"},
  });
}

// Every builder refuses past 16 MiB of text with "Invalid string length",
// before it holds more than the limit.
TEST(StdString, BuildersStopAtTheStringLength) {
  const char* kLength = "RangeError: Invalid string length";
  struct Case {
    const char* unit;  // s is 2^n copies of it
    int n;
    const char* build;
  } cases[] = {
      {"x", 20, "s.concat(s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s)"},
      {"x", 20, "s.padStart(2 ** 25)"},
      // Pad counts bytes: 2^23 astral characters are 32 MiB.
      {"x", 0, "'\\u{1F600}'.padEnd(2 ** 23, '\\u{1F600}')"},
      {"x", 20, "'ab'.padEnd(2 ** 30, s)"},
      {"x", 20, "s.repeat(17)"},
      {"x", 0, "'\\u{1F600}'.repeat(2 ** 22 + 1)"},
      {"x", 20, "s.replaceAll('x', 'xx').replaceAll('x', 'xx').replaceAll('x', 'xx').replaceAll('x', 'xx')"
                ".replaceAll('x', 'xx')"},
      {"x", 20, "s.replace('x', () => s.repeat(16))"},
      {"x", 20, "s.replaceAll('', 'abcdefghijklmnop')"},
      {"x", 20, "s.replace('x', \"$'$'$'$'$'$'$'$'$'$'$'$'$'$'$'$'$'\")"},
      {"x", 20, "String.raw({raw: [s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, '']})"},
      {"x", 20, "String.raw({raw: ['', ''].concat(Array(16).fill(''))}, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s)"},
      {"x", 0, "String.raw({raw: {length: Infinity}})"},
      {"\\u0390", 22, "s.toUpperCase()"},
      {"\\u0130", 23, "s.toLowerCase()"},
      {"x", 20, "s.repeat(16).anchor('x')"},
      {"x", 20, "'x'.link(s.repeat(16))"},
      {"x", 20, "encodeURIComponent(s.repeat(3).replaceAll('x', '\\u00e9'))"},
      {"x", 20, "encodeURI(s.repeat(6).replaceAll('x', ' '))"},
  };
  for (const Case& c : cases) {
    std::string src =
        "try { " + doubled(c.unit, c.n, "") + c.build + ".length } catch (e) { e.name + ': ' + e.message }";
    EXPECT_EQ(run_script(src, 400'000'000).outcome, kLength) << c.build;
  }
  // Just at the limit is allowed.
  EXPECT_EQ(run_script(doubled("x", 24, "s.length + ',' + 'ab'.padEnd(2 ** 24, 'c').length"), 400'000'000).outcome,
            "16777216,16777216");
}

// Positions of non-ASCII text cost constant time after the one charged
// building of the string's index: a scan of every position is linear.
TEST(StdString, PositionIndexIsChargedOnceAndScansAreLinear) {
  auto steps_of = [](const std::string& src) {
    auto program = parse_program(src);
    EXPECT_TRUE(program);
    Interp interp = new_interpreter();
    Completion done = run_program(interp, *program);
    EXPECT_TRUE(done);
    return interp.steps;
  };
  const char* scans[] = {
      "let n = 0; for (let i = 0; i < s.length; i++) n += s.charCodeAt(i); n",
      "let n = 0; for (let i = 0; i < s.length; i++) n += s[i].length; n",
      "let n = 0; for (let i = 0; i < s.length; i++) n += s.codePointAt(i); n",
  };
  for (const char* scan : scans) {
    uint64_t small = steps_of(doubled("\\u00e9", 14, scan));
    uint64_t large = steps_of(doubled("\\u00e9", 16, scan));
    EXPECT_LT(large, small * 5) << scan;  // four times the text, about four times the steps
    EXPECT_GT(large, small * 3) << scan;
  }
  // Building the index of a 1 MiB text is charged: a one-position read
  // costs bytes / 64 steps the first time and nearly nothing after.
  uint64_t base = steps_of(doubled("\\u00e9", 19, "s.length"));
  uint64_t first = steps_of(doubled("\\u00e9", 19, "s[5]"));
  uint64_t twice = steps_of(doubled("\\u00e9", 19, "s[5]; s.charAt(7)"));
  EXPECT_GE(first, base + (1u << 20) / kStringBytesPerStep);
  EXPECT_LT(twice, first + 100);
}

}  // namespace
}  // namespace js::test
