// RegExp objects and the pattern methods: the receiver checks' messages,
// the string length limit, and work that grows with the subject, not with
// its square.
#include <gtest/gtest.h>

#include <string>

#include "../script_table.hpp"

namespace js {
namespace {

// Each row pairs a script with the text its run must end in, and a throw that nothing catches
// shows as "Uncaught " plus the error. The rows borrow a method or getter and call it on a wrong
// receiver. Where the message says "non-object" the receiver is a primitive such as 1 or 'x'.
// Where it says "non-RegExp object" an ordinary object or array is enough to fail, since those
// members need a real RegExp. The last row shows that a string handed to match is compiled as a
// pattern, so its syntax error surfaces at run time.
TEST(RegExpMethods, ReceiverChecksAndTheirMessages) {
  test::check_scripts({
      {"Object.getOwnPropertyDescriptor(RegExp.prototype, 'global').get.call({})",
       "Uncaught TypeError: RegExp.prototype accessor called on a non-RegExp object"},
      {"Object.getOwnPropertyDescriptor(RegExp.prototype, 'source').get.call([])",
       "Uncaught TypeError: RegExp.prototype.source getter called on a non-RegExp object"},
      {"Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags').get.call(1)",
       "Uncaught TypeError: RegExp.prototype.flags called on a non-object"},
      {"RegExp.prototype.toString.call('x')", "Uncaught TypeError: RegExp.prototype.toString called on a non-object"},
      {"RegExp.prototype.test.call(1, 'a')", "Uncaught TypeError: RegExp.prototype.test called on a non-object"},
      {"RegExp.prototype.compile.call({})", "Uncaught TypeError: RegExp.prototype.compile called on a non-RegExp object"},
      {"class S extends RegExp {} new S('a').compile('b')",
       "Uncaught TypeError: RegExp.prototype.compile is not available on a RegExp subclass instance"},
      {"/a/.compile(/b/, 'g')",
       "Uncaught TypeError: RegExp.prototype.compile: a flags argument is not allowed when the pattern is a RegExp"},
      {"RegExp.escape(1)", "Uncaught TypeError: RegExp.escape requires a string argument"},
      {"RegExp.prototype[Symbol.match].call(1, 'a')",
       "Uncaught TypeError: RegExp.prototype[Symbol.match] called on a non-object"},
      {"RegExp.prototype[Symbol.search].call(1, 'a')",
       "Uncaught TypeError: RegExp.prototype[Symbol.search] called on a non-object"},
      {"RegExp.prototype[Symbol.split].call(1, 'a')",
       "Uncaught TypeError: RegExp.prototype[Symbol.split] called on a non-object"},
      {"RegExp.prototype[Symbol.matchAll].call(1, 'a')",
       "Uncaught TypeError: RegExp.prototype[Symbol.matchAll] called on a non-object"},
      {"RegExp.prototype[Symbol.replace].call(1, 'a')",
       "Uncaught TypeError: RegExp.prototype[Symbol.replace] called on a non-object"},
      {"'a'.matchAll(/a/)",
       "Uncaught TypeError: String.prototype.matchAll called with a non-global RegExp"},
      {"'a'.matchAll(/a/g).next.call({})",
       "Uncaught TypeError: RegExp String Iterator next called on an incompatible receiver"},
      {"'a'.replaceAll(/a/, 'b')", "Uncaught TypeError: String.prototype.replaceAll called with a non-global RegExp"},
      {"'a'.match({ [Symbol.match]: 42 })", "Uncaught TypeError: RegExp protocol property is not callable"},
      {"String.prototype.replace.call(null, /a/, 'b')",
       "Uncaught TypeError: String.prototype.replace called on null or undefined"},
      {"'a'.match('(')", "Uncaught SyntaxError: unterminated group in regular expression"},
  });
}

// The source text must be readable again between slashes, so a bare '/' gains a backslash and a
// newline becomes \n, while a '/' inside a class stays as it is. RegExp.escape writes a leading
// digit or letter as a hex escape ('1' is \x31, 'a' is \x61), so it cannot join an escape that
// stands before it. With two groups named x, groups.x takes the one that took part in the match;
// the other is undefined, which JSON prints as null.
TEST(RegExpMethods, EscapingAndIndices) {
  test::check_scripts({
      {"String(new RegExp('/')) + ' ' + new RegExp('\\n').source + ' ' + new RegExp('[/]').source", "/\\// \\n [/]"},
      {"RegExp.escape('1a.b') + ' ' + RegExp.escape('a b') + ' ' + RegExp.escape('\\u2028')",
       "\\x31a\\.b \\x61\\x20b \\u2028"},
      {"JSON.stringify(/(?<x>a)|(?<x>b)/d.exec('b').indices)", "[[0,1],null,[0,1]]"},
      {"JSON.stringify(/(?<x>a)|(?<x>b)/d.exec('b').indices.groups)", "{\"x\":[0,1]}"},
      {"class S extends RegExp {} var s = new S('a'); s.compile === RegExp.prototype.compile && s.test('ba')", "true"},
  });
}

// In the first row the text before the match at index i is i characters long, so 100,000 matches
// would add up to 4,999,950,000 characters. The callback row asks for 100,000 times 200, and those
// 20,000,000 are already too many. The split row uses a 200,000 character subject, but its limit
// of 3 keeps the result at three pieces.
TEST(RegExpMethods, ResultsStopAtTheStringLimit) {
  test::check_scripts({
      {"'a'.repeat(1e5).replace(/a/g, '$`')", "Uncaught RangeError: Invalid string length"},
      {"'a'.repeat(1e5).replace(/a/g, () => 'x'.repeat(200))", "Uncaught RangeError: Invalid string length"},
      {"'a'.repeat(1e5).replaceAll('a', '$`')", "Uncaught RangeError: Invalid string length"},
      {"'a,'.repeat(1e5).split(/,/, 3).length", "3"},
  });
}

// Split and global replace over a subject twice as long take about twice
// the steps, built-in or imitated exec alike; a tight step ceiling stops a
// long split.
TEST(RegExpMethods, WorkGrowsWithTheSubject) {
  // A new interpreter for each call starts the step count afresh, so two sizes can be compared.
  // The count covers the whole program, including the building of s.
  auto steps_for = [](const std::string& body, int n) {
    auto program = parse_program("var s = 'ab,'.repeat(" + std::to_string(n) + "); " + body);
    Interp interp = new_interpreter();
    EXPECT_TRUE(run_program(interp, *program));
    return interp.steps;
  };
  // s has 3n characters, so s.length / 3 is n again and the 'é,' subject has as many separators as
  // s, but is not ASCII. The subclass R takes split through a RegExp that is not a plain one.
  for (std::string body : {"s.split(/,/);", "s.replace(/,/g, ';');", "s.match(/b/g);", "'é,'.repeat(s.length / 3).split(/,/);",
                           "class R extends RegExp {} s.split(new R(','));", "[...s.matchAll(/,/g)];"}) {
    uint64_t small = steps_for(body, 5000), large = steps_for(body, 10000);
    // Doubling a linear job gives a ratio near 2 and doubling a quadratic one a ratio near 4. For
    // small = 100,000 the accepted window is above 170,000 and below 230,000. The lower bound also
    // fails if the search stops being charged for its subject.
    EXPECT_GT(large, small * 17 / 10) << body;
    EXPECT_LT(large, small * 23 / 10) << body;
  }
  // The subject holds 600,000 characters and 200,000 separators, far more work than 20,000 steps
  // allow, so the run has to end inside the split.
  auto r = test::run_script("'ab,'.repeat(200000).split(/,/).length", 20000);
  // Whichever runs out first, the script's steps or the search's share of them.
  EXPECT_TRUE(r.outcome.starts_with("Fatal: step limit exceeded") ||
              r.outcome.starts_with("Fatal: regular expression step limit exceeded"))
      << r.outcome;
}

}  // namespace
}  // namespace js
