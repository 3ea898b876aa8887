/*
 * Judges from its text whether a shell command line could write, remove or replace a protected
 * file, or read a secret one. shell_reach drives one Analysis, whose run tokenises the line with
 * the Lexer, expands words into candidate patterns, checks redirects and calls simple; that
 * unwraps assignments, wrappers and inline code until command applies the program's own rule.
 * Directories and variables learnt on the way sit in cwds_ and vars_, so commands must be taken in
 * line order. What the text leaves open becomes a wildcard or a further possibility. The first
 * protected file matched is kept and ends the search.
 */
#include "hook/shell_analysis.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fnmatch.h>

#include "common/env.hpp"
#include "common/text.hpp"
#include "config/config_file.hpp"

extern char** environ;

namespace vorn::hook {

namespace fs = std::filesystem;
using config::ProtectedFile;
using config::ProtectedFiles;

namespace {

// Ceilings: a command line is a few hundred characters; these keep a hostile
// one from costing more than a glance.
constexpr size_t kMaxCandidates = 64;  // expansions of one word
// One cd can add two paths (as written and with links resolved) for each pairing of a candidate
// with a current directory, so a chain of them would multiply; cd stops adding at this size.
constexpr size_t kMaxCwds = 16;        // directories `cd` may have led to
// The line itself is depth 0 and run turns back when depth exceeds this, so nesting is followed
// down to depth 6. It also ends the recursion of an eval whose text keeps yielding another eval.
constexpr int kMaxDepth = 6;           // nested -c / eval / $( )
// 4 MiB (4,194,304 bytes), shared by read_bounded and run_listing. Going over it gives no text at
// all rather than a cut one, because callers treat missing text as "could be anything", while a
// cut list would look complete.
constexpr size_t kMaxReadBytes = 4u << 20;
// Covers the whole listing, not a single wait: run_listing fixes its deadline once, so a program
// that trickles output cannot extend it.
constexpr auto kListTime = std::chrono::seconds(2);

// ---------------------------------------------------------------------------
// Words. A word is kept as its parts until it is expanded against the state
// of the line at that point (variables, directory).

struct Part {
  // Unknown is a value the text does not tell, such as $(cmd), $1 or ${X:-y}; Analysis::expand
  // turns it into the pattern "*". Var is looked up at expansion time, because an earlier command
  // on the line may have set it.
  enum class Kind { Literal, Var, Unknown, Tilde } kind = Kind::Literal;
  std::string text;     // literal text, variable name, or tilde suffix ("", "+", "-", user)
  bool quoted = false;  // literal from quotes: no globbing, no brace expansion
};

// Neighbouring literals with the same quoting are merged by Lexer::lit, so abc is one part while
// a"b"c is three. The parts stay in written order, since expand joins them from left to right.
struct RawWord {
  std::vector<Part> parts;
  // Also set by a backslash and by empty quotes. It keeps a quoted number before > from being
  // taken as a descriptor, and a quoted NAME= from getting its tilde expanded.
  bool any_quote = false;
  // The word's text after quote removal, with every expansion left as it was
  // written: what inline code is searched in.
  std::string plain;
};

// Out stands for >, >>, >| and &> alike, since each of them changes the file. InOut is <>, which
// run checks both as a write and as a read.
struct Redirect {
  enum class Kind { Out, In, InOut } kind = Kind::Out;
  RawWord target;
};

// One command between separators, before expansion. A command made of redirects alone, such as ">
// f", is kept with no words, because the redirect by itself already empties the file.
struct Simple {
  std::vector<RawWord> words;
  std::vector<Redirect> redirects;
  bool piped = false;      // standard input comes from the command before
  std::string stdin_text;  // here-documents and here-strings
  bool and_then = false;   // followed by && : what follows runs only if it succeeded
};

// A pattern for fnmatch: literal characters that glob would read are
// escaped; `glob` when some unescaped wildcard is in it.
struct Cand {
  // Kept in escaped form even when glob is false, so a file really named a*b is held as a\*b. Pass
  // it through unescape_glob before using it as a path; joining two patterns needs both sides
  // escaped.
  std::string pat;
  bool glob = false;
};

// The backslash belongs to the set because it is the escape character itself: without it, a name
// holding a backslash would not survive escape_glob followed by unescape_glob.
bool is_glob_char(char c) { return c == '*' || c == '?' || c == '[' || c == ']' || c == '\\'; }

std::string escape_glob(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (is_glob_char(c)) out += '\\';
    out += c;
  }
  return out;
}

// Undoes escape_glob: a\*b gives a*b. A lone backslash at the end has nothing to escape and is
// kept. Wildcards that were not escaped pass through unchanged, so on a real pattern the result is
// just its text.
std::string unescape_glob(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

// ASCII letters, digits and underscore, whatever the locale. A digit is refused in first place,
// which is why callers pass whether they stand at the start of the name.
bool is_name_char(char c, bool first) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (!first && c >= '0' && c <= '9');
}

// ---------------------------------------------------------------------------
// The tokeniser.

class Lexer {
 public:
  // Holds a view, so the command text must outlive the Lexer. One object serves one run: run moves
  // the result away and leaves i_ at the end.
  explicit Lexer(std::string_view s) : s_(s) {}

  // Simple commands in order; the texts of $( ), ` ` and <( ) go to `inner`.
  std::vector<Simple> run(std::vector<std::string>& inner) {
    inner_ = &inner;
    // end_word and new_command write to out_.back(), so there has to be a command in the list
    // before the first step.
    out_.emplace_back();
    while (i_ < s_.size()) step();
    // The last word usually has no separator after it; without this call, "rm x" would lose its x.
    end_word();
    // A separator opens the next command at once, so "ls;" ends with an empty one, which is
    // dropped here.
    if (out_.back().words.empty() && out_.back().redirects.empty()) out_.pop_back();
    return std::move(out_);
  }

 private:
  std::string_view s_;
  // May pass the end of s_ after an unclosed quote or parenthesis. Loops therefore test it with <,
  // and code that cuts text up to it first limits it to s_.size().
  size_t i_ = 0;
  std::vector<Simple> out_;
  std::vector<std::string>* inner_ = nullptr;
  RawWord cur_;
  bool in_word_ = false;
  // Says what the next finished word is for: an ordinary argument (None), the target of a
  // redirect, a here-document's delimiter, or something to discard. The operator sets it and
  // end_word uses it up, so blanks between > and the file name do no harm.
  enum class Pending { None, Out, In, InOut, Skip, HereDoc, HereDocTabs, HereString } pending_ = Pending::None;
  struct HereDoc {
    // An index into out_ rather than a pointer, because out_ may grow and move its elements
    // between the << and the body on the following lines.
    size_t command;
    std::string delimiter;
    bool strip_tabs;
  };
  // Several here-documents can be announced on one line; their bodies follow the next newline in
  // the same order, so they wait here until step reaches it.
  std::vector<HereDoc> heredocs_;
  bool next_piped_ = false;

  void lit(std::string_view t, bool quoted) {
    in_word_ = true;
    cur_.plain.append(t);
    // step adds unquoted text one character at a time. Merging gives brace_expand the whole of
    // {a,b} at once and lets cur_all_digits see a number such as 12 as a single part.
    if (!cur_.parts.empty() && cur_.parts.back().kind == Part::Kind::Literal && cur_.parts.back().quoted == quoted)
      cur_.parts.back().text.append(t);
    else
      cur_.parts.push_back({Part::Kind::Literal, std::string(t), quoted});
  }
  void part(Part::Kind k, std::string text, std::string_view plain) {
    in_word_ = true;
    cur_.plain.append(plain);
    cur_.parts.push_back({k, std::move(text), false});
  }

  // Does nothing when no word is open, so separators can call it freely. In that case pending_ is
  // left as it is, which is what lets "> file" keep its redirect across the blank.
  void end_word() {
    if (!in_word_) return;
    Simple& seg = out_.back();
    switch (pending_) {
      case Pending::None: seg.words.push_back(std::move(cur_)); break;
      case Pending::Out: seg.redirects.push_back({Redirect::Kind::Out, std::move(cur_)}); break;
      case Pending::In: seg.redirects.push_back({Redirect::Kind::In, std::move(cur_)}); break;
      case Pending::InOut: seg.redirects.push_back({Redirect::Kind::InOut, std::move(cur_)}); break;
      case Pending::Skip: break;
      case Pending::HereDoc:
      case Pending::HereDocTabs:
        // The delimiter is compared without its quotes, so <<'EOF' ends at a line EOF. The index
        // names the command that is open now, even if a pipe starts another one before the body
        // arrives.
        heredocs_.push_back({out_.size() - 1, cur_.plain, pending_ == Pending::HereDocTabs});
        break;
      case Pending::HereString: seg.stdin_text += cur_.plain + "\n"; break;
    }
    pending_ = Pending::None;
    cur_ = RawWord{};
    in_word_ = false;
  }

  // Finishes the open command and starts the next. An empty command is reused instead of adding
  // another, so runs of separators leave no gaps. and_then describes the command just ended, while
  // piped describes the one that begins.
  void new_command(bool piped, bool and_then = false) {
    end_word();
    pending_ = Pending::None;
    if (!out_.back().words.empty()) out_.back().and_then = and_then;
    if (!out_.back().words.empty() || !out_.back().redirects.empty()) out_.emplace_back();
    out_.back().piped = piped;
  }

  // The end of a $( … ) or <( … ) that opens at `from` (just after the
  // parenthesis), quotes and nesting respected.
  size_t close_paren(size_t from) const {
    // Starts at 1 because the caller has already passed the opening parenthesis. In $(a (b) c) the
    // inner pair takes it to 2 and back to 1, and the last one brings it to 0. A parenthesis
    // inside quotes or after a backslash is skipped.
    int depth = 1;
    for (size_t j = from; j < s_.size(); ++j) {
      const char c = s_[j];
      if (c == '\\') {
        ++j;
      } else if (c == '\'') {
        const size_t e = s_.find('\'', j + 1);
        j = e == std::string_view::npos ? s_.size() : e;
      } else if (c == '"') {
        for (++j; j < s_.size() && s_[j] != '"'; ++j)
          if (s_[j] == '\\') ++j;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (--depth == 0) return j;
      }
    }
    // Without a closing parenthesis the body runs to the end of the text, so its commands are
    // still looked at.
    return s_.size();
  }

  // Queues the body for a later run and moves past the closing parenthesis. For $(ls) with the
  // dollar at 0, open_at is 1 and close is 4, so the body is two characters from 2, "ls". When
  // nothing closes it, i_ ends one past the text.
  void substitution(size_t open_at) {  // s_[open_at] == '('
    const size_t close = close_paren(open_at + 1);
    inner_->emplace_back(s_.substr(open_at + 1, close - open_at - 1));
    i_ = close + 1;
  }

  // $…: a variable, ${…}, $( ), $(( )), $'…' or $"…".
  void dollar(bool quoted) {
    const size_t start = i_;
    ++i_;
    if (i_ >= s_.size()) {
      lit("$", quoted);
      return;
    }
    const char c = s_[i_];
    if (c == '(') {
      if (i_ + 1 < s_.size() && s_[i_ + 1] == '(') {  // arithmetic: a number
        const size_t close = close_paren(i_ + 1);
        i_ = std::min(s_.size(), close + 2);
        part(Part::Kind::Unknown, "", s_.substr(start, i_ - start));
        return;
      }
      substitution(i_);
      const std::string_view text = s_.substr(start, std::min(i_, s_.size()) - start);
      // These three texts have a known answer, the directories in cwds_, so they become the
      // variable PWD instead of a wildcard. The body was queued as a command all the same.
      if (text == "$(pwd)" || text == "$(pwd -P)" || text == "$(pwd -L)") part(Part::Kind::Var, "PWD", text);
      else part(Part::Kind::Unknown, "", text);
      return;
    }
    if (c == '{') {
      const size_t close = s_.find('}', i_);
      const size_t end = close == std::string_view::npos ? s_.size() : close;
      std::string body(s_.substr(i_ + 1, end - i_ - 1));
      i_ = std::min(s_.size(), end + 1);
      size_t n = 0;
      while (n < body.size() && is_name_char(body[n], n == 0)) ++n;
      // A bare name such as ${HOME} is a variable. In ${HOME%/x} the scan stops at n = 4, short of
      // the body's length, so the value counts as unknown, and the same goes for the empty ${}.
      if (n > 0 && n == body.size()) part(Part::Kind::Var, body.substr(0, n), s_.substr(start, i_ - start));
      else part(Part::Kind::Unknown, "", s_.substr(start, i_ - start));
      return;
    }
    if (c == '\'' && !quoted) {
      ansi_c();
      return;
    }
    if (c == '"' && !quoted) {
      double_quoted();
      return;
    }
    if (is_name_char(c, true)) {
      size_t j = i_;
      while (j < s_.size() && is_name_char(s_[j], j == i_)) ++j;
      part(Part::Kind::Var, std::string(s_.substr(i_, j - i_)), s_.substr(start, j - start));
      i_ = j;
      return;
    }
    // Special and positional parameters are one character long, so $10 is $1 followed by a literal
    // 0. Their values are not in the text, hence Unknown.
    if (std::strchr("@*#?-$!0123456789", c) != nullptr) {
      ++i_;
      part(Part::Kind::Unknown, "", s_.substr(start, 2));
      return;
    }
    lit("$", quoted);
  }

  // $'…': backslash escapes as bash reads them.
  void ansi_c() {
    std::string t;
    for (++i_; i_ < s_.size() && s_[i_] != '\''; ++i_) {
      char c = s_[i_];
      if (c != '\\' || i_ + 1 >= s_.size()) {
        t += c;
        continue;
      }
      c = s_[++i_];
      // Reads digits that come after i_ and leaves i_ on the last one taken, because the loop's
      // own ++i_ then moves on. Gives nothing when no digit follows. For \x41 it takes 4, then 4 *
      // 16 + 1 = 65, the letter A.
      auto digits = [&](int base, size_t max) {
        unsigned v = 0;
        size_t n = 0;
        while (n < max && i_ + 1 < s_.size()) {
          const char d = s_[i_ + 1];
          int dv = -1;
          if (d >= '0' && d <= '9') dv = d - '0';
          else if (base == 16 && d >= 'a' && d <= 'f') dv = d - 'a' + 10;
          else if (base == 16 && d >= 'A' && d <= 'F') dv = d - 'A' + 10;
          if (dv < 0 || dv >= base) break;
          v = v * base + static_cast<unsigned>(dv);
          ++i_;
          ++n;
        }
        return n == 0 ? std::optional<unsigned>{} : std::optional<unsigned>{v};
      };
      switch (c) {
        case 'n': t += '\n'; break;
        case 't': t += '\t'; break;
        case 'r': t += '\r'; break;
        case 'a': t += '\a'; break;
        case 'b': t += '\b'; break;
        case 'f': t += '\f'; break;
        case 'v': t += '\v'; break;
        case 'e':
        case 'E': t += '\x1b'; break;
        case 'x': {
          if (auto v = digits(16, 2)) t += static_cast<char>(*v);
          else t += "\\x";
          break;
        }
        case 'u':
        case 'U': {
          // A code point: encoded as UTF-8.
          if (auto v = digits(16, c == 'u' ? 4 : 8)) text::append_utf8(t, static_cast<char32_t>(*v));
          break;
        }
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
          // The first octal digit is already under i_, but digits looks one place ahead; stepping
          // back lets it be counted. \101 then gives 1, 8, 65, the letter A.
          --i_;
          if (auto v = digits(8, 3)) t += static_cast<char>(*v);
          break;
        }
        default: t += c;  // \\ \' \" \? and any other
      }
    }
    ++i_;
    // Marked before lit so that an empty $'' still makes a word. The text goes in as quoted, so a
    // * or { in it is an ordinary character.
    any_quote();
    lit(t, true);
  }

  // Opens a word even when nothing is between the quotes: rm "" has one empty argument, and
  // leaving it out would shift the words that follow.
  void any_quote() {
    cur_.any_quote = true;
    in_word_ = true;
  }

  void double_quoted() {
    any_quote();
    for (++i_; i_ < s_.size() && s_[i_] != '"';) {
      const char c = s_[i_];
      if (c == '\\' && i_ + 1 < s_.size()) {
        const char n = s_[i_ + 1];
        // A backslash before a newline joins the two lines, inside double quotes too, so both
        // characters vanish.
        if (n == '\n') {
        } else if (std::strchr("\"\\$`", n) != nullptr) {
          lit(std::string(1, n), true);
        } else {
          // Before other characters a backslash in double quotes stands for itself, so "a\d" keeps
          // both the backslash and the d.
          lit(std::string{c, n}, true);
        }
        i_ += 2;
      } else if (c == '$') {
        dollar(true);
      } else if (c == '`') {
        backtick();
      } else {
        lit(std::string(1, c), true);
        ++i_;
      }
    }
    ++i_;
  }

  void backtick() {
    const size_t start = i_;
    std::string body;
    for (++i_; i_ < s_.size() && s_[i_] != '`'; ++i_) {
      // One level of backslashes is removed, so the escaped backquotes of a nested substitution
      // are plain ones when run tokenises the body.
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) ++i_;
      body += s_[i_];
    }
    ++i_;
    // Worked out before the body is moved into inner_, since the string cannot be relied on
    // afterwards.
    const bool pwd = body == "pwd";
    inner_->push_back(std::move(body));
    part(pwd ? Part::Kind::Var : Part::Kind::Unknown, pwd ? "PWD" : "", s_.substr(start, std::min(i_, s_.size()) - start));
  }

  // Tells whether the open word is a descriptor number stuck to a redirect. In 2>err the 2 is one;
  // in "2 >err" the blank has already closed the word, and in a2>err or "2">err it is part of an
  // argument.
  bool cur_all_digits() const {
    if (!in_word_ || cur_.any_quote || cur_.parts.size() != 1) return false;
    const Part& p = cur_.parts[0];
    if (p.kind != Part::Kind::Literal || p.text.empty()) return false;
    return std::all_of(p.text.begin(), p.text.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  // Handles what stands at i_ and moves at least one character on, or run would not end. Escapes,
  // quotes and expansions are tested before operators, so that the later branches see unquoted
  // characters.
  void step() {
    const char c = s_[i_];
    if (c == '\\') {
      // A backslash before a newline is a line continuation: both are dropped and the open word
      // goes on. Otherwise the next character is taken as quoted, so \* is a plain star and not a
      // pattern.
      if (i_ + 1 < s_.size() && s_[i_ + 1] != '\n') {
        any_quote();
        lit(std::string(1, s_[i_ + 1]), true);
      }
      i_ += 2;
      return;
    }
    if (c == '\'') {
      any_quote();
      const size_t close = s_.find('\'', i_ + 1);
      // An unclosed quote takes the rest of the text as its content.
      const size_t stop = close == std::string_view::npos ? s_.size() : close;
      lit(s_.substr(i_ + 1, stop - i_ - 1), true);
      i_ = stop + 1;
      return;
    }
    if (c == '"') {
      double_quoted();
      return;
    }
    if (c == '$') {
      dollar(false);
      return;
    }
    if (c == '`') {
      backtick();
      return;
    }
    // Inside a word the character is ordinary, as in a#b; where no word is open it starts a
    // comment, which stops before the newline so that the command still ends there.
    if (c == '#' && !in_word_) {  // a comment to the end of the line
      const size_t nl = s_.find('\n', i_);
      i_ = nl == std::string_view::npos ? s_.size() : nl;
      return;
    }
    if (c == ' ' || c == '\t') {
      end_word();
      ++i_;
      return;
    }
    // The commands inside are queued for analysis like those of $( ), and no word is added to the
    // outer command for them.
    if ((c == '<' || c == '>') && i_ + 1 < s_.size() && s_[i_ + 1] == '(') {  // process substitution
      end_word();
      substitution(i_ + 1);
      return;
    }
    // Has to come before the test of heredocs_: in "cat <<EOF" the delimiter is still an open word
    // at the newline, and end_word is what enters it in the list.
    if (c == '\n') end_word();  // the delimiter of a here-document ends here
    if (c == '\n' && !heredocs_.empty()) {  // the bodies of the here-documents begin
      ++i_;
      for (const HereDoc& h : heredocs_) {
        std::string body;
        while (i_ < s_.size()) {
          size_t nl = s_.find('\n', i_);
          if (nl == std::string_view::npos) nl = s_.size();
          std::string_view line = s_.substr(i_, nl - i_);
          i_ = std::min(s_.size(), nl + 1);
          if (h.strip_tabs)
            while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
          // The delimiter must be the whole line, after tabs are taken off for <<-. An unfinished
          // body runs to the end of the text and still goes to its command.
          if (line == h.delimiter) break;
          body.append(line);
          body += '\n';
        }
        out_[h.command].stdin_text += body;
      }
      heredocs_.clear();
      new_command(false);
      return;
    }
    if (c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')') {
      if (c == '&' && i_ + 1 < s_.size() && s_[i_ + 1] == '>') {  // &> and &>>: both streams to a file
        end_word();
        i_ += 2;
        if (i_ < s_.size() && s_[i_] == '>') ++i_;
        pending_ = Pending::Out;
        return;
      }
      // A pipe is | or |&, but not ||. Both two-character forms are stepped over as one operator,
      // and the command after a pipe is flagged so that xargs can look at the words before it.
      const bool pipe = c == '|' && !(i_ + 1 < s_.size() && s_[i_ + 1] == '|');
      // True for && alone, not for a single & that sends a command to the background. cd relies on
      // it to drop the directory it left.
      const bool and_then = c == '&' && i_ + 1 < s_.size() && s_[i_ + 1] == '&';
      if (c == '|' && i_ + 1 < s_.size() && (s_[i_ + 1] == '|' || s_[i_ + 1] == '&')) ++i_;
      else if (c == '&' && i_ + 1 < s_.size() && s_[i_ + 1] == '&') ++i_;
      else if (c == ';' && i_ + 1 < s_.size() && s_[i_ + 1] == ';') ++i_;
      ++i_;
      new_command(pipe, and_then);
      return;
    }
    if (c == '>') {
      if (cur_all_digits()) {  // a descriptor number
        // The number is thrown away rather than ended as a word; otherwise "rm x 2>err" would seem
        // to remove a file called 2.
        cur_ = RawWord{};
        in_word_ = false;
      }
      end_word();
      ++i_;
      pending_ = Pending::Out;
      if (i_ < s_.size() && (s_[i_] == '>' || s_[i_] == '|')) ++i_;
      if (i_ < s_.size() && s_[i_] == '&') {  // >&N is a descriptor, >&file a file
        ++i_;
        // In 2>&1 the scan passes the 1 and meets the end or a separator, so no file is involved
        // and pending_ is cleared. In >&out no digit is passed, and in >&1x the x follows
        // directly; there the next word is a file to write.
        size_t j = i_;
        while (j < s_.size() && ((s_[j] >= '0' && s_[j] <= '9') || s_[j] == '-')) ++j;
        if (j > i_ && (j == s_.size() || std::strchr(" \t\n;&|)", s_[j]) != nullptr)) {
          i_ = j;
          pending_ = Pending::None;
        }
      }
      return;
    }
    if (c == '<') {
      if (cur_all_digits()) {
        cur_ = RawWord{};
        in_word_ = false;
      }
      end_word();
      ++i_;
      pending_ = Pending::In;
      if (i_ < s_.size() && s_[i_] == '<') {  // << heredoc, <<< here-string: no file
        ++i_;
        // After << a third < makes a here-string and a - asks for leading tabs to be stripped;
        // each is one more character to step over. A plain << has no such character.
        pending_ = Pending::HereDoc;
        if (i_ < s_.size() && s_[i_] == '<') pending_ = Pending::HereString;
        if (i_ < s_.size() && s_[i_] == '-') pending_ = Pending::HereDocTabs;
        if (pending_ != Pending::HereDoc) ++i_;
      } else if (i_ < s_.size() && s_[i_] == '>') {
        ++i_;
        pending_ = Pending::InOut;
      } else if (i_ < s_.size() && s_[i_] == '&') {
        ++i_;
        // The word after <& is a descriptor, as in <&3, so it is read and discarded instead of
        // being checked as a file.
        pending_ = Pending::Skip;
      }
      return;
    }
    // Takes the text up to the first slash as the suffix: ~/x has an empty one and ~+/x has "+". A
    // tilde in the middle of a word stays literal, as in a~b.
    if (c == '~' && !in_word_) {  // ~, ~+, ~-, ~user at the start of a word
      size_t j = i_ + 1;
      while (j < s_.size() && s_[j] != '/' && std::strchr(" \t\n;&|()<>\"'`$", s_[j]) == nullptr) ++j;
      part(Part::Kind::Tilde, std::string(s_.substr(i_ + 1, j - i_ - 1)), s_.substr(i_, j - i_));
      i_ = j;
      return;
    }
    if (c == '=' && in_word_ && !cur_.any_quote && cur_.parts.size() == 1 && i_ + 1 < s_.size() &&
        s_[i_ + 1] == '~') {  // NAME=~/x: the tilde after an assignment expands too
      // The equals sign goes in first, so that the expanded word still reads NAME=value. OUT=~/x
      // becomes the literal "OUT=", a tilde part and the literal "/x", and simple later cuts it at
      // the sign.
      lit("=", false);
      ++i_;
      size_t j = i_ + 1;
      while (j < s_.size() && s_[j] != '/' && std::strchr(" \t\n;&|()<>\"'`$", s_[j]) == nullptr) ++j;
      part(Part::Kind::Tilde, std::string(s_.substr(i_ + 1, j - i_ - 1)), s_.substr(i_, j - i_));
      i_ = j;
      return;
    }
    lit(std::string(1, c), false);
    ++i_;
  }
};

// Brace expansion of one unquoted text: {a,b} and {1..3} (also nested);
// anything else stays as written.
void brace_expand(const std::string& s, std::vector<std::string>& out, size_t limit) {
  // Works on the first brace group and calls itself on each result, which expands the groups after
  // it and within it. a{b,c{1,2}} splits into ab and ac{1,2}, and the latter into ac1 and ac2.
  // Text without a group is added as it stands.
  if (out.size() >= limit) return;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '{') continue;
    int depth = 0;
    bool comma = false;
    size_t close = std::string::npos;
    for (size_t j = i; j < s.size(); ++j) {
      if (s[j] == '{') ++depth;
      else if (s[j] == '}' && --depth == 0) {
        close = j;
        break;
      } else if (s[j] == ',' && depth == 1) comma = true;
    }
    // An opening brace that is not closed is ordinary text.
    if (close == std::string::npos) break;
    const std::string body = s.substr(i + 1, close - i - 1);
    const std::string pre = s.substr(0, i), post = s.substr(close + 1);
    if (comma) {
      std::vector<std::string> alts;
      int d = 0;
      size_t from = 0;
      for (size_t j = 0; j <= body.size(); ++j) {
        // Cuts at commas outside nested braces; reaching the end of the body closes the last
        // alternative. An empty alternative is kept, so x{,.bak} gives x and x.bak.
        if (j == body.size() || (body[j] == ',' && d == 0)) {
          alts.push_back(body.substr(from, j - from));
          from = j + 1;
        } else if (body[j] == '{') ++d;
        else if (body[j] == '}') --d;
      }
      for (const auto& a : alts) brace_expand(pre + a + post, out, limit);
      return;
    }
    const size_t dots = body.find("..");
    if (dots != std::string::npos) {
      const std::string a = body.substr(0, dots), b = body.substr(dots + 2);
      auto num = [](const std::string& t, long& v) {
        // At most six characters, so std::stol cannot overflow, and a minus sign alone is refused.
        // Text that fails here may still be a range of single characters.
        if (t.empty() || t.size() > 6) return false;
        size_t k = t[0] == '-' ? 1 : 0;
        if (k == t.size()) return false;
        for (size_t m = k; m < t.size(); ++m)
          if (t[m] < '0' || t[m] > '9') return false;
        v = std::stol(t);
        return true;
      };
      long x = 0, y = 0;
      if (num(a, x) && num(b, y)) {
        const long step = x <= y ? 1 : -1;
        // Counts up or down and tests for the end after adding, so {3..1} gives 3, 2 and 1 with
        // both ends included. The limit stops a range like {1..999999} after a few steps.
        for (long v = x;; v += step) {
          brace_expand(pre + std::to_string(v) + post, out, limit);
          if (v == y || out.size() >= limit) break;
        }
        return;
      }
      // Ranges of single characters, such as {a..c}. Two digits do not come this far, as they were
      // handled as numbers above.
      if (a.size() == 1 && b.size() == 1) {
        const int step = a[0] <= b[0] ? 1 : -1;
        for (int v = a[0];; v += step) {
          brace_expand(pre + std::string(1, static_cast<char>(v)) + post, out, limit);
          if (v == b[0] || out.size() >= limit) break;
        }
        return;
      }
    }
    break;
  }
  out.push_back(s);
}

// ---------------------------------------------------------------------------
// Bounded look-ups.

// Runs a program (never a shell), standard input from /dev/null, and gives
// its standard output when it ends with status 0 within the time bound.
std::optional<std::string> run_listing(const std::vector<std::string>& argv, const fs::path& dir) {
  int pipefd[2];
  // Close-on-exec keeps the pipe's own descriptors out of the program; the copy that dup2 makes as
  // its standard output stays open.
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  // Error messages are discarded, since a failure shows in the exit status. The change of
  // directory after this makes a relative archive name mean what it would mean in the command.
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  std::vector<char*> args;
  // posix_spawnp wants pointers to non-const characters but does not write through them. They
  // point into argv, which must stay unchanged until the program has been started.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // A plain environment: no options slipped in through TAR_OPTIONS and the like.
  std::string path = "PATH=" + env::get("PATH").value_or("/usr/bin:/bin");
  char lc[] = "LC_ALL=C";
  char* envp[] = {path.data(), lc, nullptr};
  pid_t pid = -1;
  // Gives the error number as its result, so rc is tested and not errno. The arguments go straight
  // to the program: an archive named "a; b" stays one argument, with no shell to split it.
  const int rc = ::posix_spawnp(&pid, argv[0].c_str(), &fa, nullptr, args.data(), envp);
  // The parent's own write end is closed right after this. While it stayed open, read would not
  // report the end of the output even after the program had gone.
  posix_spawn_file_actions_destroy(&fa);
  ::close(pipefd[1]);
  if (rc != 0) {
    ::close(pipefd[0]);
    return std::nullopt;
  }
  std::string out;
  bool ok = true;
  // Fixed once before the loop; each wait below gets what is left of it, also after an interrupted
  // poll.
  const auto deadline = std::chrono::steady_clock::now() + kListTime;
  char buf[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ok = false;
      break;
    }
    pollfd p{pipefd[0], POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    // Zero means the time ran out and a negative value a real error, since interruptions were
    // dealt with above. Either way the output so far is not used.
    if (r <= 0) {
      ok = false;
      break;
    }
    const ssize_t n = ::read(pipefd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > kMaxReadBytes) {
      ok = false;
      break;
    }
  }
  ::close(pipefd[0]);
  // A program that was given up on may still be running and writing, so it is killed before the
  // wait, which could otherwise block. The wait itself is needed in both cases to collect the
  // exited process.
  if (!ok) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Output with a failure status is thrown away as well, because a listing that broke off halfway
  // could lack the very member that matters.
  if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::optional<std::string> read_bounded(const fs::path& p) {
  struct stat st {};
  // Looks at the file before opening it: opening a named pipe could block, and a device has no
  // useful size. stat follows links, so a link to a regular file is accepted.
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxReadBytes)
    return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return std::move(ss).str();
}

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) {
    // Takes off the carriage return of a CRLF ending, which would otherwise become part of a file
    // name. Empty lines are kept, and callers skip them where they need to.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(std::move(l));
  }
  return out;
}

// The file names a patch names ("---", "+++", "***" headers, git's
// rename/copy lines), without their time stamps.
std::vector<std::string> patch_names(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& l : lines_of(text)) {
    std::string name;
    if (l.starts_with("+++ ") || l.starts_with("--- ") || l.starts_with("*** ")) name = l.substr(4);
    else if (l.starts_with("Index: ")) name = l.substr(7);
    else if (l.starts_with("rename to ") || l.starts_with("copy to ")) name = l.substr(l.find(" to ") + 4);
    else if (l.starts_with("diff --git ")) {
      const std::string rest = l.substr(11);
      // For "diff --git a/x b/x" the rest is "a/x b/x"; the blank is found at 3 and the name
      // becomes "b/x". The prefix is left on, since the callers deal with leading components
      // themselves.
      const size_t sp = rest.find(" b/");
      if (sp != std::string::npos) name = rest.substr(sp + 1);
    } else continue;
    if (const size_t tab = name.find('\t'); tab != std::string::npos) name.resize(tab);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    // /dev/null stands for the missing side of a file that is created or deleted; the other header
    // line carries the real name. Repeats are kept, as checking a name twice changes nothing.
    if (!name.empty() && name != "/dev/null") out.push_back(name);
  }
  return out;
}

// Git's view of a work tree, from its index file (read, never run: a
// repository's configuration can name programs that git runs).
struct GitIndex {
  struct Entry {
    uint32_t mtime = 0;  // seconds
    uint32_t size = 0;   // truncated to 32 bits, as git keeps it
  };
  // Empty when the directory is in no repository, which callers must tell apart from a repository
  // whose paths map is empty.
  fs::path top;                            // the work tree
  std::map<std::string, Entry> paths;  // tracked, relative to `top`
};

// Has three outcomes: nothing when the state cannot be told (damaged or oversized index, unknown
// version), an index with an empty top when there is no repository, and otherwise the work tree
// with its tracked files. Callers take the first as "anything may happen".
std::optional<GitIndex> read_git_index(const fs::path& from) {
  fs::path dir = from;
  fs::path gitdir;
  for (int up = 0; up < 64; ++up) {
    const fs::path dot = dir / ".git";
    struct stat st {};
    if (::stat(dot.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        gitdir = dot;
      } else {
        // In a linked work tree or a submodule .git is a small file that says "gitdir: PATH". A
        // relative PATH counts from the directory that holds the file.
        auto text = read_bounded(dot);
        if (!text || !text->starts_with("gitdir: ")) return std::nullopt;
        std::string g = text->substr(8);
        while (!g.empty() && (g.back() == '\n' || g.back() == '\r')) g.pop_back();
        gitdir = fs::path(g).is_absolute() ? fs::path(g) : dir / g;
      }
      break;
    }
    if (!dir.has_relative_path()) return GitIndex{};  // not in a repository: nothing is tracked
    dir = dir.parent_path();
  }
  if (gitdir.empty()) return std::nullopt;
  GitIndex g;
  g.top = dir;
  const fs::path index = gitdir / "index";
  struct stat st {};
  if (::stat(index.c_str(), &st) != 0) return g;  // a fresh repository
  auto data = read_bounded(index);
  // The header is 12 bytes: the signature DIRC, a version and the number of entries, the numbers
  // in big-endian order. The length is checked before be32 reads any of them, since be32 has no
  // bounds check of its own.
  if (!data || data->size() < 12 || data->compare(0, 4, "DIRC") != 0) return std::nullopt;
  const auto* b = reinterpret_cast<const unsigned char*>(data->data());
  auto be32 = [&](size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | uint32_t{b[at + 3]};
  };
  const uint32_t version = be32(4), count = be32(8);
  if (version < 2 || version > 4) return std::nullopt;
  size_t at = 12;
  std::string prev;
  for (uint32_t e = 0; e < count; ++e) {
    const size_t entry = at;
    // An entry starts with 62 fixed bytes: 40 of file data, a 20-byte object name and 2 of flags.
    // The check covers the later reads at entry + 8 (modification time) and entry + 36 (size).
    if (at + 62 > data->size()) return std::nullopt;
    const unsigned flags = (unsigned{b[at + 60]} << 8) | b[at + 61];
    at += 62;
    // The extended bit announces two more flag bytes before the name, in version 3 and later.
    // Missing them would shift the name and the entries after it.
    if (version >= 3 && (flags & 0x4000)) at += 2;
    if (at > data->size()) return std::nullopt;
    std::string name;
    if (version == 4) {
      // Prefix compression: a varint of bytes to drop from the previous name.
      uint64_t drop = 0;
      unsigned char c = 0;
      size_t n = 0;
      do {
        if (at >= data->size() || ++n > 9) return std::nullopt;
        c = b[at++];
        // Each continuation adds one before shifting, so longer forms start where shorter ones
        // end: the bytes 0x80 0x00 give ((0 + 1) << 7) | 0 = 128. The bound of nine bytes keeps
        // the value within 63 bits.
        drop = (n == 1) ? (c & 0x7f) : (((drop + 1) << 7) | (c & 0x7f));
      } while (c & 0x80);
      if (drop > prev.size()) return std::nullopt;
      const size_t nul = data->find('\0', at);
      if (nul == std::string::npos) return std::nullopt;
      // With "src/a.cpp" before it, a drop of 5 and the suffix "b.cpp", the name is "src/b.cpp".
      // This is why prev is kept and why the drop may not exceed its length.
      name = prev.substr(0, prev.size() - drop) + data->substr(at, nul - at);
      at = nul + 1;
    } else {
      const size_t nul = data->find('\0', at);
      if (nul == std::string::npos) return std::nullopt;
      name = data->substr(at, nul - at);
      at = nul + 1;
      const size_t len = at - entry;
      // Entries of versions 2 and 3 are padded with NULs to a multiple of eight. A ten-byte name
      // ends at 62 + 10 + 1 = 73, which rounds up to 80. Version 4 has no padding.
      at = entry + ((len + 7) / 8) * 8;
    }
    // Copied before the name is moved into the map, because the next entry of a version 4 index
    // builds on it.
    prev = name;
    g.paths[std::move(name)] = GitIndex::Entry{be32(entry + 8), be32(entry + 36)};
  }
  return g;
}

// ---------------------------------------------------------------------------
// The analysis.

std::string base_name(const std::string& w) {
  // /usr/bin/rm gives rm, so a program is recognised however it is called. A trailing slash gives
  // an empty name, which is why placed takes the slash off first.
  const size_t slash = w.rfind('/');
  return slash == std::string::npos ? w : w.substr(slash + 1);
}

// Needs a valid variable name before the first equals sign: A= and A=b=c pass, while =x, 1a=x and
// --a=x do not.
bool is_assignment_text(const std::string& w) {
  const size_t eq = w.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  for (size_t i = 0; i < eq; ++i)
    if (!is_name_char(w[i], i == 0)) return false;
  return true;
}

bool one_of(std::string_view s, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), s) != words.end();
}

// An expanded word: its candidates, and the text as a literal (the first
// candidate, unescaped) for options and inline code.
struct Word {
  std::vector<Cand> cands;
  // One reading of the word, good enough for recognising programs and options. Checks against
  // protected files go through cands, since a brace list or a variable may stand for several
  // paths.
  std::string text;   // first candidate, unescaped
  std::string plain;  // as written, quotes removed
  // False as soon as there is doubt. parse_options then treats the word as an operand, and file
  // contents or listings are not fetched for it.
  bool exact = true;  // a single candidate without wildcards
};

// Options of a command: which take a value (short letters and long names).
struct OptSpec {
  // Letters are written without dashes and run together; the long names lack their dashes too. A
  // missing entry makes the option's value look like an operand, and a surplus one swallows a real
  // operand.
  std::string_view short_with_arg;
  std::initializer_list<std::string_view> long_with_arg;
};

struct Parsed {
  std::set<std::string> flags;                      // "-x" for each short letter, "--name" for long ones
  // A multimap, because options such as sed's -e can be repeated and each value matters; callers
  // walk them with equal_range.
  std::multimap<std::string, const Word*> values;  // option → value word
  std::vector<const Word*> operands;
  // Values like the /tmp in -C/tmp are no words of the line, so they are made and stored here.
  // unique_ptr keeps their addresses fixed while the vector grows. The other pointers refer to the
  // parsed words, which must outlive this object.
  std::vector<std::unique_ptr<Word>> owned;        // values cut from a bundle or after '='

  bool has(std::string_view f) const { return flags.count(std::string(f)) != 0; }
  // Null when the option is absent and also when it stands last with no value, so has and value
  // can disagree.
  const Word* value(std::string_view f) const {
    auto it = values.find(std::string(f));
    return it == values.end() ? nullptr : it->second;
  }
};

// For text that is already known. Characters that look like wildcards are escaped, so the word
// matches as a plain path.
Word literal_word(std::string t) {
  Word w;
  w.cands.push_back({escape_glob(t), false});
  w.text = t;
  w.plain = t;
  return w;
}

// With stop_at_operand, words after the first operand are left alone: in "sudo -u root rm -f x"
// the -u takes root, rm is the first operand, and -f belongs to rm and not to sudo.
Parsed parse_options(const std::vector<Word>& words, size_t from, const OptSpec& spec, bool stop_at_operand = false) {
  Parsed p;
  bool done = false;
  for (size_t i = from; i < words.size(); ++i) {
    const Word& w = words[i];
    const std::string& t = w.text;
    // A lone dash is an operand, usually meaning standard input. So is a word that is not exact,
    // even if its first reading starts with a dash, because it may turn out to be a path.
    if (done || t.size() < 2 || t[0] != '-' || !w.exact) {
      p.operands.push_back(&w);
      if (stop_at_operand) done = true;
      continue;
    }
    if (t == "--") {
      done = true;
      continue;
    }
    if (t.starts_with("--")) {
      const size_t eq = t.find('=');
      const std::string name = t.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      p.flags.insert("--" + name);
      if (eq != std::string::npos) {
        p.owned.push_back(std::make_unique<Word>(literal_word(t.substr(eq + 1))));
        p.values.emplace("--" + name, p.owned.back().get());
      } else if (std::find(spec.long_with_arg.begin(), spec.long_with_arg.end(), name) != spec.long_with_arg.end() &&
                 i + 1 < words.size()) {
        p.values.emplace("--" + name, &words[++i]);
      }
      continue;
    }
    // Reads a bundle letter by letter. In "-xvf a.tar" with f taking a value, x, v and f become
    // flags and the next word is the value. In -C/tmp the remainder is the value, so the loop must
    // stop there and not read it as letters.
    for (size_t k = 1; k < t.size(); ++k) {
      const std::string f = std::string("-") + t[k];
      p.flags.insert(f);
      if (spec.short_with_arg.find(t[k]) != std::string_view::npos) {
        if (k + 1 < t.size()) {
          p.owned.push_back(std::make_unique<Word>(literal_word(t.substr(k + 1))));
          p.values.emplace(f, p.owned.back().get());
        } else if (i + 1 < words.size()) {
          p.values.emplace(f, &words[++i]);
        }
        break;
      }
    }
  }
  return p;
}

class Analysis {
 public:
  // Starts in a single directory, normalised because matching compares path text. The set is held
  // by reference and hit_ points into it, so it must outlive the object.
  Analysis(const ProtectedFiles& set, const fs::path& base) : set_(set) {
    cwds_.push_back(base.lexically_normal());
    home_ = env::get("HOME").value_or("");
  }

  const ProtectedFile* hit() const { return hit_; }

  // Analyses one piece of shell text; nested code comes back here one level deeper. cwds_ and
  // vars_ are not reset, so what nested code learns remains for the rest of the outer line.
  void run(std::string_view command, int depth) {
    if (hit_ || depth > kMaxDepth) return;
    std::vector<std::string> inner;
    std::vector<Simple> cmds = Lexer(command).run(inner);
    // Commands inside substitutions are examined before the ones that use them, starting from the
    // directories known before this text is processed.
    for (const auto& text : inner) run(text, depth + 1);
    std::vector<Word> prev;
    for (const Simple& s : cmds) {
      if (hit_) return;
      std::vector<Word> words;
      for (const RawWord& w : s.words) words.push_back(expand(w));
      std::optional<Word> input;
      for (const Redirect& r : s.redirects) {
        Word t = expand(r.target);
        // Checked here, before the command is looked at, so "echo x > f" counts as a write
        // although echo itself touches no file. The checks come before t is moved into input.
        if (r.kind != Redirect::Kind::In) write(t, false);
        if (r.kind != Redirect::Kind::Out) read(t, false);
        if (r.kind == Redirect::Kind::In) input = std::move(t);
      }
      // These point at values that live for one turn of the loop, so they are cleared again right
      // after simple returns.
      pending_input_ = input ? &*input : nullptr;
      pending_stdin_ = &s.stdin_text;
      and_then_ = s.and_then;
      simple(words, 0, s.piped ? &prev : nullptr, depth);
      pending_input_ = nullptr;
      pending_stdin_ = nullptr;
      // Kept for the next command, which sees them if it is piped: in "find … | xargs rm" the
      // words of find tell what rm receives.
      prev = std::move(words);
    }
  }

 private:
  const ProtectedFiles& set_;
  // The directories the line may be in at this point. A relative word is tried against each of
  // them, and the value of $PWD is this list.
  std::vector<fs::path> cwds_;
  std::map<std::string, std::vector<std::string>> vars_;
  std::string home_;
  const ProtectedFile* hit_ = nullptr;

  // --- expansion -----------------------------------------------------------

  std::vector<std::string> var_values(const std::string& name) const {
    if (name == "PWD") {
      std::vector<std::string> out;
      for (const auto& c : cwds_) out.push_back(c.string());
      return out;
    }
    // A value set on this line goes before the environment's. An unset name gives an empty list,
    // to which expand adds a wildcard.
    if (auto it = vars_.find(name); it != vars_.end()) return it->second;
    std::vector<std::string> out;
    if (auto v = env::get(name.c_str())) out.push_back(*v);
    return out;
  }

  // Builds the combinations of the parts' possible texts. If the line set X to 1 and later to 2,
  // /srv/{a,b}/$X gives /srv/a/1, /srv/a/2, /srv/b/1 and /srv/b/2. The list is held to
  // kMaxCandidates.
  Word expand(const RawWord& raw) const {
    std::vector<Cand> acc{{"", false}};
    auto append_all = [&](const std::vector<Cand>& alts) {
      std::vector<Cand> next;
      for (const auto& a : acc)
        for (const auto& b : alts) {
          if (next.size() >= kMaxCandidates) break;
          next.push_back({a.pat + b.pat, a.glob || b.glob});
        }
      acc = std::move(next);
    };
    for (size_t i = 0; i < raw.parts.size(); ++i) {
      const Part& p = raw.parts[i];
      std::vector<Cand> alts;
      switch (p.kind) {
        case Part::Kind::Literal:
          if (p.quoted) {
            alts.push_back({escape_glob(p.text), false});
          } else {
            std::vector<std::string> forms;
            brace_expand(p.text, forms, kMaxCandidates);
            for (const auto& f : forms) {
              // A form with a wildcard keeps its characters as they are, so the pattern works; one
              // without is escaped, so that a stray ] or backslash stays literal.
              const bool g = f.find_first_of("*?[") != std::string::npos;
              alts.push_back({g ? f : escape_glob(f), g});
            }
          }
          break;
        case Part::Kind::Var: {
          // Besides what this line set and the environment holds, a
          // variable may hold what an earlier call exported: anything.
          for (const auto& v : var_values(p.text)) alts.push_back({escape_glob(v), false});
          if (!vars_.count(p.text) && p.text != "PWD") alts.push_back({"*", true});
          break;
        }
        case Part::Kind::Unknown: alts.push_back({"*", true}); break;
        case Part::Kind::Tilde:
          if (p.text.empty()) alts.push_back({escape_glob(home_), false});
          else if (p.text == "+")
            for (const auto& c : cwds_) alts.push_back({escape_glob(c.string()), false});
          else if (p.text == "-") alts.push_back({"*", true});
          else alts.push_back({escape_glob("~" + p.text), false});
          break;
      }
      // A part without alternatives would empty the whole product, and the call to front() below
      // needs at least one candidate. An empty text keeps the rest of the word.
      if (alts.empty()) alts.push_back({"", false});
      append_all(alts);
    }
    Word w;
    w.cands = std::move(acc);
    w.plain = raw.plain;
    w.text = unescape_glob(w.cands.front().pat);
    w.exact = w.cands.size() == 1 && !w.cands.front().glob;
    return w;
  }

  // --- matching --------------------------------------------------------------

  void note(const ProtectedFile* f) {
    // Takes null, so a result of match can be handed over directly. The first file found stays,
    // and it is the one shell_reach reports.
    if (f && !hit_) hit_ = f;
  }

  // Every absolute form of a candidate, one per directory the line may be in.
  template <typename F>
  void each_path(const Cand& c, F&& f) const {
    // An empty word names no path; joined to a directory it would wrongly stand for that
    // directory.
    if (c.pat.empty()) return;
    const std::string lit = unescape_glob(c.pat);
    // An absolute path does not depend on the current directory, so it is passed on once instead
    // of once per entry of cwds_.
    if (!c.glob && lit.starts_with("/")) {
      f(fs::path(lit).lexically_normal(), false);
      return;
    }
    if (c.glob && c.pat.starts_with("/")) {
      f(fs::path(c.pat).lexically_normal(), true);
      return;
    }
    for (const auto& cwd : cwds_) {
      // The directory is escaped before the pattern is added, or a directory called a[b] would be
      // read as a wildcard. Normalising resolves .. in the text alone, which is why cd also keeps
      // the real directory.
      if (c.glob) f((fs::path(escape_glob(cwd.string())) / c.pat).lexically_normal(), true);
      else f((cwd / lit).lexically_normal(), false);
    }
  }

  const ProtectedFile* match(const Cand& c, bool tree, bool secrets_only) const {
    const ProtectedFile* found = nullptr;
    each_path(c, [&](const fs::path& p, bool glob) {
      if (found) return;
      std::string s = p.string();
      // "dir/" and "dir" must compare alike; the root keeps its slash.
      if (s.size() > 1 && s.ends_with("/")) s.pop_back();
      found = glob ? config::match_protected_glob(set_, s, tree, secrets_only)
                   : config::match_protected(set_, fs::path(s), tree, secrets_only);
    });
    // A word that begins with what the text does not tell ($X/…, $(…)/…)
    // may begin with any directory.
    if (!found && c.glob && c.pat.starts_with("*/"))
      found = config::match_protected_glob(set_, c.pat, tree, secrets_only, true);
    return found;
  }

  // The tree flag says that the command acts on everything beneath the path, as rm -r does, so
  // naming a directory above a protected file counts too. read differs in asking for secret files
  // alone.
  void write(const Word& w, bool tree) {
    for (const auto& c : w.cands) note(match(c, tree, false));
  }
  void read(const Word& w, bool tree) {
    for (const auto& c : w.cands) note(match(c, tree, true));
  }
  void write_all(const std::vector<const Word*>& ws, bool tree) {
    for (const Word* w : ws) write(*w, tree);
  }
  void read_all(const std::vector<const Word*>& ws, bool tree) {
    for (const Word* w : ws) read(*w, tree);
  }

  // Protected files beneath (or at) a word's paths.
  std::vector<const ProtectedFile*> under(const Word& w) const {
    std::vector<const ProtectedFile*> out;
    for (const auto& c : w.cands)
      each_path(c, [&](const fs::path& p, bool glob) {
        for (const auto& f : set_.files) {
          bool in = false;
          // Tests the pattern against a set of one file, because the matcher returns a single
          // result and here the full list is wanted.
          if (glob) {
            in = config::match_protected_glob(ProtectedFiles{{f}}, p.string(), true, false) != nullptr;
          } else {
            // For /srv/a/k, seen from /srv the relative path is a/k and the file is beneath; seen
            // from /srv/b it is ../a/k and it is not. The same path gives ".", which counts as
            // being at it.
            const fs::path rel = f.path.lexically_relative(p);
            in = !rel.empty() && *rel.begin() != "..";
          }
          if (in && std::find(out.begin(), out.end(), &f) == out.end()) out.push_back(&f);
        }
      });
    return out;
  }

  // Inline code (a shell's -c, an interpreter's -e, eval): refused when its
  // text names a protected file, whatever it does with it.
  void names_in_code(const std::string& code) {
    std::string tok;
    auto flush = [&] {
      if (tok.empty()) return;
      std::string t = tok;
      tok.clear();
      // Code is searched as written, so a home path still carries its tilde here and has to be
      // written out before comparing.
      if (t.starts_with("~/") && !home_.empty()) t = home_ + t.substr(1);
      for (const auto& f : set_.files) {
        if (hit_) return;
        const std::string full = f.path.string();
        // A path that ends the protected one at a component boundary, of at
        // least two components or with the file's own distinctive name.
        const bool two = t.find('/') != std::string::npos;
        const std::string name = f.path.filename().string();
        // With /srv/app/.env protected, the bare word .env is telling enough because of its
        // leading dot. A plain name such as config is an everyday word in code, so it needs a
        // directory in front, as in app/config.
        const bool distinctive = name.find('.') != std::string::npos &&
                                 (name.starts_with(".") || name.find("vorn") != std::string::npos || f.secret);
        const std::string bare = t.starts_with("./") ? t.substr(2) : t;
        if ((two || distinctive) && !bare.empty() &&
            (full == bare || (full.ends_with(bare) && full[full.size() - bare.size() - 1] == '/')))
          note(&f);
      }
      // The tail comparison misses paths like ../app/key, so the token is also tried as a path
      // from the current directories.
      Word w = literal_word(t);
      write(w, false);
    };
    for (char c : code) {
      // Characters that do not occur in ordinary paths end a token: open("/srv/key") yields open
      // and /srv/key. The flush after the loop handles a token that ends with the text.
      const bool path_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             std::strchr("._-/~+@%", c) != nullptr;
      if (path_char) tok += c;
      else flush();
      if (hit_) return;
    }
    flush();
  }

  // A change of directory. The directory before stays possible (the cd may
  // fail, or sit in a subshell) unless what follows runs only when it
  // succeeded; the new one is kept both as written and with its links
  // resolved (`..` in a later path goes up from the real directory).
  void cd(const Word& dir) {
    std::vector<fs::path> next;
    bool any = false;
    for (const auto& c : dir.cands) any = any || !c.glob;
    // From /srv, "cd a; rm x" leaves both /srv and /srv/a possible, while "cd a && rm x" leaves
    // /srv/a, since rm does not run if cd fails. If the target is known only as a pattern, the old
    // directories stay in either case.
    if (!and_then_ || !any) next = cwds_;
    for (const auto& c : dir.cands) {
      if (c.glob) continue;
      const std::string lit = unescape_glob(c.pat);
      for (const auto& cwd : cwds_) {
        const fs::path p = (lit.starts_with("/") ? fs::path(lit) : cwd / lit).lexically_normal();
        std::error_code ec;
        // Works for a path whose end does not exist yet. On an error the path as written is used
        // twice, and the duplicate test drops the second.
        fs::path real = fs::weakly_canonical(p, ec);
        for (const fs::path& q : {p, ec ? p : real})
          if (next.size() < kMaxCwds && std::find(next.begin(), next.end(), q) == next.end()) next.push_back(q);
      }
    }
    cwds_ = std::move(next);
  }

  void assign(const std::string& name, std::vector<std::string> values) {
    // The entry is created even for an empty list of values, which marks the name as set by this
    // line and keeps expand from adding its wildcard.
    auto& slot = vars_[name];
    // Earlier values stay possible: the line may branch.
    for (auto& v : values)
      if (slot.size() < kMaxCandidates && std::find(slot.begin(), slot.end(), v) == slot.end())
        slot.push_back(std::move(v));
  }

  static std::vector<std::string> texts(const Word& w) {
    std::vector<std::string> out;
    for (const auto& c : w.cands) out.push_back(c.glob ? "*" : unescape_glob(c.pat));
    return out;
  }

  // --- commands --------------------------------------------------------------

  // The words `xargs` adds: what the command before in the pipe printed,
  // when that was echo or printf, else anything.
  std::vector<Word> xargs_input(const std::vector<Word>* prev) const {
    std::vector<Word> out;
    if (prev && !prev->empty() && base_name((*prev)[0].text) == "find") {
      // What find prints: the protected files its expression selects.
      Word w;
      // If find selects no protected file, the empty result adds no operand and nothing more is
      // checked for it.
      for (const ProtectedFile* f : find_selection(*prev, 0).first) w.cands.push_back({escape_glob(f->path.string()), false});
      if (w.cands.empty()) return out;
      w.text = unescape_glob(w.cands.front().pat);
      w.exact = w.cands.size() == 1;
      out.push_back(std::move(w));
      return out;
    }
    if (prev && !prev->empty() && one_of(base_name((*prev)[0].text), {"echo", "printf"})) {
      for (size_t i = 1; i < prev->size(); ++i)
        if (!(*prev)[i].text.starts_with("-")) {
          // echo "a b" hands xargs two words
          std::istringstream in((*prev)[i].text);
          for (std::string piece; in >> piece;) out.push_back(literal_word(piece));
        }
      return out;
    }
    Word any;
    any.cands.push_back({"*", true});
    // A leading * does not match a name that begins with a dot in shell globbing, so such names
    // get a pattern of their own.
    any.cands.push_back({".*", true});
    any.text = "*";
    any.exact = false;
    out.push_back(any);
    return out;
  }

  void simple(std::vector<Word>& words, size_t i, const std::vector<Word>* prev, int depth) {
    // Assignments before a command (also alone: they last for the line).
    while (i < words.size() && words[i].exact && is_assignment_text(words[i].text)) {
      const std::string& t = words[i].text;
      // Several assignments may stand in a row: "A=1 B=2 rm x" passes two words and goes on with
      // rm. When nothing follows, the values still hold for later commands.
      const size_t eq = t.find('=');
      Word value = words[i];
      std::vector<std::string> vals;
      for (const auto& c : value.cands) {
        const std::string lit = unescape_glob(c.pat);
        vals.push_back(c.glob ? "*" : lit.substr(eq + 1));
      }
      assign(t.substr(0, eq), std::move(vals));
      ++i;
    }
    while (i < words.size() && words[i].exact &&
           one_of(words[i].text, {"{", "}", "!", "do", "done", "then", "else", "elif", "if", "fi", "while", "until",
                                  "esac", "coproc"}))
      ++i;
    if (i >= words.size()) return;
    // Dispatch goes by the last path component, so /bin/rm and rm are treated alike.
    const std::string prog = base_name(words[i].text);

    // Shell words and builtins that change what follows.
    if (prog == "cd" || prog == "pushd") {
      // cd without a target goes home. "cd -" falls through both tests and leaves the list of
      // directories unchanged.
      if (i + 1 >= words.size() || words[i + 1].text == "~") {
        if (!home_.empty()) cd(literal_word(home_));
      } else if (words[i + 1].text != "-") {
        cd(words[i + 1]);
      }
      return;
    }
    // In "for f in a b; do rm $f; done" this command gives f the values a and b. The next one
    // begins with do, which was skipped above, and its $f then expands to both files.
    if (prog == "for" && i + 2 < words.size() && words[i + 2].text == "in") {
      std::vector<std::string> vals;
      for (size_t k = i + 3; k < words.size(); ++k)
        for (auto& v : texts(words[k])) vals.push_back(std::move(v));
      assign(words[i + 1].text, std::move(vals));
      return;
    }
    if (one_of(prog, {"export", "local", "declare", "typeset", "readonly"})) {
      // The words after the builtin are ordinary assignments once its options are gone, so they go
      // through simple again on a copy.
      std::vector<Word> rest(words.begin() + static_cast<long>(i) + 1, words.end());
      std::erase_if(rest, [](const Word& w) { return w.text.starts_with("-"); });
      simple(rest, 0, nullptr, depth);
      return;
    }
    if (prog == "read" || prog == "mapfile" || prog == "readarray") {
      for (size_t k = i + 1; k < words.size(); ++k)
        if (!words[k].text.starts_with("-")) assign(words[k].text, {"*"});
      return;
    }

    // Wrappers: the command after them is what runs.
    if (one_of(prog, {"sudo", "doas"})) {
      Parsed p = parse_options(words, i + 1, {"ugCDhpUrtTg", {"user", "group", "chdir", "prompt", "host"}}, true);
      if (const Word* d = p.value("-D")) cd(*d);
      if (const Word* d = p.value("--chdir")) cd(*d);
      return rest_from(words, p, prev, depth);
    }
    if (one_of(prog, {"nohup", "builtin", "nocorrect", "time", "command", "exec", "busybox"})) {
      Parsed p = parse_options(words, i + 1, {prog == "exec" ? "a" : "", {}}, true);
      // With -v or -V, command tells what the name stands for and does not run it.
      if (prog == "command" && (p.has("-v") || p.has("-V"))) return;
      return rest_from(words, p, prev, depth);
    }
    if (prog == "nice" || prog == "ionice" || prog == "chrt") {
      Parsed p = parse_options(words, i + 1, {"nc", {"adjustment", "class", "classdata"}}, true);
      if (prog == "chrt" && !p.operands.empty()) p.operands.erase(p.operands.begin());  // priority
      return rest_from(words, p, prev, depth);
    }
    if (prog == "stdbuf") {
      Parsed p = parse_options(words, i + 1, {"ioe", {"input", "output", "error"}}, true);
      return rest_from(words, p, prev, depth);
    }
    if (prog == "timeout") {
      Parsed p = parse_options(words, i + 1, {"sk", {"signal", "kill-after"}}, true);
      // Takes 5 out of "timeout 5 rm x". rest_from starts at the first remaining operand, so
      // without this the duration would be taken for the program.
      if (!p.operands.empty()) p.operands.erase(p.operands.begin());  // the duration
      return rest_from(words, p, prev, depth);
    }
    if (prog == "env") {
      Parsed p = parse_options(words, i + 1, {"uCS", {"unset", "chdir", "split-string"}}, true);
      if (const Word* d = p.value("-C")) cd(*d);
      if (const Word* d = p.value("--chdir")) cd(*d);
      for (const char* s : {"-S", "--split-string"})
        if (const Word* w = p.value(s)) {
          std::string line = w->text;
          // env -S splits its value into words and puts the remaining operands after them. The
          // joined text is a command line of its own, so it is tokenised afresh. Without -S,
          // NAME=value operands are handled by simple through rest_from.
          for (const Word* o : p.operands) line += " " + o->plain;
          names_in_code(line);
          run(line, depth + 1);
          return;
        }
      return rest_from(words, p, prev, depth);
    }
    if (prog == "xargs") {
      Parsed p = parse_options(words, i + 1,
                               {"IidEeLlnPsa", {"replace", "delimiter", "eof", "max-lines", "max-args", "max-procs",
                                                "max-chars", "arg-file", "process-slot-var"}},
                               true);
      std::vector<Word> cmd;
      for (const Word* w : p.operands) cmd.push_back(*w);
      // xargs runs echo when it is given no command. The words from the pipe go after the
      // command's own, so "echo a b | xargs rm -f" is analysed as rm -f a b.
      if (cmd.empty()) cmd.push_back(literal_word("echo"));
      for (auto& w : xargs_input(prev)) cmd.push_back(std::move(w));
      simple(cmd, 0, nullptr, depth);
      return;
    }

    // Shells and interpreters running inline code.
    if (one_of(prog, {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "fish", "rbash"})) {
      for (size_t k = i + 1; k < words.size(); ++k) {
        const std::string& t = words[k].text;
        // Accepts bundles as well: in bash -lc CODE the word -lc holds a c and the next word is
        // the code. The name search gets the code as written; the nested run gets it expanded.
        if (t.starts_with("-") && !t.starts_with("--") && t.find('c') != std::string::npos && k + 1 < words.size()) {
          names_in_code(words[k + 1].plain);
          run(words[k + 1].text, depth + 1);
          return;
        }
        if (!t.starts_with("-") && !t.starts_with("+")) return;  // a script file: out of reach
      }
      stdin_code(true, depth);
      return;
    }
    if (prog == "eval") {
      std::string line, plain;
      for (size_t k = i + 1; k < words.size(); ++k) {
        line += (k > i + 1 ? " " : "") + words[k].text;
        plain += " " + words[k].plain;
      }
      names_in_code(plain);
      run(line, depth + 1);
      return;
    }
    if (prog.starts_with("python") || prog.starts_with("perl") || prog.starts_with("ruby") || prog == "node" ||
        prog == "nodejs" || prog == "deno" || prog == "bun" || prog.starts_with("php") || prog.starts_with("lua") ||
        prog == "Rscript" || prog == "tclsh" || prog == "osascript") {
      bool in_place = false;
      // The letters that take a value differ between interpreters, and -c or -e has to be among
      // them for its code to be found. The default serves Python; the tests below replace it for
      // the others.
      std::string_view with_arg = "cmWXQ";  // python
      if (prog.starts_with("perl")) with_arg = "eEIMm";
      else if (prog.starts_with("ruby")) with_arg = "eIrCE";
      else if (prog == "node" || prog == "nodejs" || prog == "deno" || prog == "bun") with_arg = "epr";
      else if (prog.starts_with("php")) with_arg = "rRBEfdc";
      else if (prog.starts_with("lua")) with_arg = "el";
      else if (prog == "Rscript" || prog == "osascript" || prog == "tclsh") with_arg = "e";
      Parsed p = parse_options(words, i + 1, {with_arg, {"eval", "print", "require", "import", "command"}});
      for (const char* f : {"-c", "-e", "-E", "-r", "-R", "-B", "-p", "--eval", "--print", "--command"})
        for (auto [it, end] = p.values.equal_range(f); it != end; ++it) names_in_code(it->second->plain);
      for (const auto& f : p.flags)
        if (f == "-i" || f.starts_with("--in")) in_place = true;
      // The code may also come from a here-document. It is not shell text, so it is searched for
      // names but not run through the tokeniser.
      stdin_code(false, depth);
      if (prog.starts_with("perl") || prog.starts_with("ruby")) {
        // With -i, perl and ruby rewrite the files they are given; otherwise the operands are
        // merely read.
        if (in_place) write_all(p.operands, false);
        else read_all(p.operands, false);
      } else {
        read_all(p.operands, false);
      }
      return;
    }
    if (one_of(prog, {"awk", "gawk", "mawk", "nawk", "busybox-awk"})) {
      Parsed p = parse_options(words, i + 1, {"fvFi", {"file", "assign", "field-separator", "include"}});
      std::vector<const Word*> files = p.operands;
      // Unless -f names a program file, awk's first operand is the program. It is searched as code
      // and taken out, so that it is not checked as a file.
      if (!p.value("-f") && !p.value("--file") && !files.empty()) {
        names_in_code(files.front()->plain);
        files.erase(files.begin());
      }
      const Word* inc = p.value("-i");
      if (inc && inc->text == "inplace") write_all(files, false);
      else read_all(files, false);
      return;
    }

    command(prog, words, i, depth);
  }

  void rest_from(std::vector<Word>& words, const Parsed& p, const std::vector<Word>* prev, int depth) {
    if (p.operands.empty()) return;
    std::vector<Word> rest;
    // Copies from the first operand to the end of the line, with the options of the wrapped
    // command, which Parsed.operands alone could not give in order of origin. This needs the
    // operand to point into words, so p must come from parsing that same vector.
    for (const Word* w = p.operands.front(); w != words.data() + words.size(); ++w) rest.push_back(*w);
    simple(rest, 0, prev, depth);
  }

  // A copy, link, move or install: the destination of each source (the
  // source's own name inside a directory, or what a trailing "/." copies).
  void placed(const std::vector<const Word*>& sources, const Word& dest, bool recursive) {
    // Whether the destination is a file or a directory is not looked up; it is checked here as the
    // file itself and further down with the source's name added.
    write(dest, false);
    // The user ceiling file's directory is the gate's own: nothing is put
    // into it (a file there can be what the ceiling goes on to extend).
    if (auto user = config::user_config_path()) {
      const fs::path dir = user->parent_path().lexically_normal();
      for (const auto& dc : dest.cands)
        each_path(dc, [&](const fs::path& d, bool glob) {
          std::string t = d.string();
          if (t.size() > 1 && t.ends_with("/")) t.pop_back();
          const bool same = glob ? ::fnmatch(t.c_str(), dir.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0
                                 : fs::path(t) == dir;
          if (same)
            for (const auto& f : set_.files)
              if (f.path == user->lexically_normal()) note(&f);
        });
    }
    for (const Word* s : sources) {
      for (const auto& c : s->cands) {
        const std::string src = unescape_glob(c.pat);
        // Forms such as "src/." copy what is in the directory and not the directory itself, so no
        // source name is added at the destination.
        const bool contents = src == "." || src.ends_with("/.") || src.ends_with("/./");
        std::string name = base_name(src.ends_with("/") ? src.substr(0, src.size() - 1) : src);
        if (contents || name.empty() || name == "." || name == "..") {
          // What lands in the destination is the source tree's content: a
          // protected file under the destination is replaced when the
          // source holds the same relative path.
          for (const ProtectedFile* f : under(dest)) {
            for (const auto& dc : dest.cands)
              each_path(dc, [&](const fs::path& droot, bool) {
                // With /srv/a/k protected and "cp -r new/. /srv", rel is a/k and the copy replaces
                // the file if new/a/k exists.
                const fs::path rel = f->path.lexically_relative(droot);
                if (rel.empty() || *rel.begin() == "..") return;
                each_path(c, [&](const fs::path& sroot, bool glob) {
                  std::error_code ec;
                  // A source known only as a pattern cannot be looked up, so it counts.
                  // symlink_status does not follow links, so a dangling link in the source is
                  // found too.
                  if (glob || fs::symlink_status(sroot / rel, ec).type() != fs::file_type::not_found) note(f);
                });
              });
          }
          continue;
        }
        Word joined;
        // "cp /tmp/k /srv/app" may write /srv/app/k: the last component of the source is joined to
        // each reading of the destination. Both sides are patterns already, so no further escaping
        // is needed.
        for (const auto& dc : dest.cands) {
          std::string d = dc.pat;
          if (!d.ends_with("/")) d += "/";
          // The source's last component, as a pattern when it is one.
          std::string last = c.pat;
          while (last.size() > 1 && last.ends_with("/")) last.pop_back();
          if (const size_t slash = last.rfind('/'); slash != std::string::npos) last = last.substr(slash + 1);
          const bool last_glob = c.glob && last.find_first_of("*?[") != std::string::npos;
          joined.cands.push_back({d + last, dc.glob || last_glob});
        }
        // A directory copied (or moved) into place brings its whole tree.
        for (const auto& jc : joined.cands) {
          note(match(jc, false, false));
          if (recursive) {
            // For "cp -r new/app /srv" the joined path is /srv/app. A protected /srv/app/etc/k
            // gives rel etc/k, and the copy reaches it if new/app/etc/k exists.
            for (const ProtectedFile* f : under(Word{{jc}, "", "", false})) {
              each_path(jc, [&](const fs::path& droot, bool) {
                const fs::path rel = f->path.lexically_relative(droot);
                if (rel.empty() || *rel.begin() == "..") return;
                each_path(c, [&](const fs::path& sroot, bool glob) {
                  std::error_code ec;
                  if (glob || fs::symlink_status(sroot / rel, ec).type() != fs::file_type::not_found) note(f);
                });
              });
            }
          }
        }
      }
    }
  }

  // cp, mv, ln, install: sources and destination, with -t / -T.
  void transfer(const std::string& prog, const std::vector<Word>& words, size_t i) {
    const OptSpec spec = prog == "install" ? OptSpec{"tSmogb", {"target-directory", "suffix", "mode", "owner", "group"}}
                                           : OptSpec{"tS", {"target-directory", "suffix", "backup", "reflink"}};
    Parsed p = parse_options(words, i + 1, spec);
    // With -d, install creates directories and copies no file.
    if (prog == "install" && (p.has("-d") || p.has("--directory"))) return;
    const Word* target = p.value("-t");
    if (!target) target = p.value("--target-directory");
    std::vector<const Word*> sources = p.operands;
    const Word* dest = nullptr;
    if (target) {
      // With -t the destination is the option's value and the operands are sources; without it the
      // last operand is the destination.
      dest = target;
    } else if (!sources.empty()) {
      dest = sources.back();
      sources.pop_back();
    }
    if (!dest) return;
    const bool recursive = prog == "mv" || p.has("-r") || p.has("-R") || p.has("-a") || p.has("--recursive") ||
                           p.has("--archive");
    // ln is left out of the reads because making a link does not read the source.
    if (prog == "mv") write_all(sources, true);  // the sources go away
    else if (prog != "ln") read_all(sources, recursive);
    placed(sources, *dest, recursive);
  }

  // The protected files a find expression may select (beneath a start, with
  // a name that every -name / -iname pattern matches), and where the
  // expression begins.
  std::pair<std::vector<const ProtectedFile*>, size_t> find_selection(const std::vector<Word>& words, size_t i) const {
    std::vector<const Word*> starts;
    size_t k = i + 1;
    while (k < words.size() && (words[k].text == "-H" || words[k].text == "-L" || words[k].text == "-P")) ++k;
    for (; k < words.size(); ++k) {
      const std::string& t = words[k].text;
      // Starting points end at the first word that belongs to the expression. With none given,
      // find starts in the current directory.
      if (t.starts_with("-") || t == "(" || t == "!" || t == ",") break;
      starts.push_back(&words[k]);
    }
    Word dot = literal_word(".");
    if (starts.empty()) starts.push_back(&dot);
    std::vector<std::pair<std::string, bool>> names;
    for (size_t j = k; j + 1 < words.size(); ++j)
      if (words[j].text == "-name" || words[j].text == "-iname")
        names.emplace_back(words[j + 1].text, words[j].text == "-iname");
    std::vector<const ProtectedFile*> selected;
    for (const Word* s : starts)
      for (const ProtectedFile* f : under(*s)) {
        bool ok = true;
        for (const auto& [pat, fold] : names)
          ok = ok && ::fnmatch(pat.c_str(), f->path.filename().c_str(), fold ? FNM_CASEFOLD : 0) == 0;
        if (ok) selected.push_back(f);
      }
    return {selected, k};
  }

  void find(const std::vector<Word>& words, size_t i, int depth) {
    auto [selected, k] = find_selection(words, i);
    for (size_t j = k; j < words.size(); ++j) {
      const std::string& t = words[j].text;
      if (t == "-delete") {
        // One file is enough to report, as note keeps the first.
        if (!selected.empty()) note(selected.front());
      } else if (one_of(t, {"-fprint", "-fprint0", "-fprintf", "-fls"}) && j + 1 < words.size()) {
        write(words[j + 1], false);
      } else if (one_of(t, {"-exec", "-execdir", "-ok", "-okdir"})) {
        std::vector<Word> cmd;
        size_t e = j + 1;
        for (; e < words.size() && words[e].text != ";" && words[e].text != "+"; ++e) {
          if (words[e].text.find("{}") == std::string::npos) {
            cmd.push_back(words[e]);
            continue;
          }
          // {} stands for each selected file (and, inline, names it).
          Word w;
          for (const ProtectedFile* f : selected) w.cands.push_back({escape_glob(f->path.string()), false});
          // Reached when nothing was selected; the list must not be empty, because its front gives
          // the word's text on the next line.
          if (w.cands.empty()) w.cands.push_back({escape_glob("/nonexistent/{}"), false});
          w.text = unescape_glob(w.cands.front().pat);
          w.plain = words[e].plain;
          w.exact = w.cands.size() == 1;
          cmd.push_back(std::move(w));
        }
        if (!cmd.empty() && !selected.empty()) {
          const std::string p = base_name(cmd.front().text);
          // A shell or eval whose code works on {} reaches the selected files.
          if (one_of(p, {"sh", "bash", "dash", "zsh", "ksh", "eval"})) {
            for (const auto& w : cmd)
              if (w.plain.find("{}") != std::string::npos || w.plain.find("$1") != std::string::npos ||
                  w.plain.find("$@") != std::string::npos)
                note(selected.front());
          }
        }
        // "find /srv -name k -exec rm {} ;" with /srv/k protected is analysed as "rm /srv/k", by
        // the same rules as if it had been typed.
        simple(cmd, 0, nullptr, depth);
        j = e;
      }
    }
  }

  void tar(const std::vector<Word>& words, size_t i) {
    std::vector<Word> norm(words.begin() + static_cast<long>(i) + 1, words.end());
    // The old form: a first word of bundled letters without a dash.
    if (!norm.empty() && !norm[0].text.starts_with("-") && norm[0].exact) norm[0] = literal_word("-" + norm[0].text);
    // Done after the first word was given its dash: "tar xzf a.tar" now reads -xzf a.tar, with the
    // flags x, z and f and a.tar as the value of f. The result points into norm, so norm must not
    // change from here on.
    Parsed p = parse_options(norm, 0, {"fCTXbHKNgLV", {"file", "directory", "files-from", "exclude-from", "to-command"}});
    const bool extract = p.has("-x") || p.has("--extract") || p.has("--get");
    const Word* archive = p.value("-f");
    if (!archive) archive = p.value("--file");
    Word here = literal_word(".");
    const Word* dir = p.value("-C");
    if (!dir) dir = p.value("--directory");
    if (!dir) dir = &here;
    if (!extract) {
      if (p.has("-c") || p.has("-r") || p.has("-u") || p.has("--create") || p.has("--append")) {
        // Making an archive overwrites the archive file and reads the members, with their whole
        // trees. Listing one falls through to the return.
        if (archive) write(*archive, false);
        read_all(p.operands, true);
        if (p.has("--remove-files")) write_all(p.operands, true);
      }
      return;
    }
    // Extraction: the members land under the directory.
    std::optional<std::string> listing;
    if (archive && archive->exact && archive->text != "-")
      for (const auto& cwd : cwds_) {
        listing = run_listing({"tar", "-tf", archive->text}, cwd);
        // A failure leaves the listing empty, and extracted then counts every protected file
        // beneath the target.
        if (!listing) break;
      }
    extracted(*dir, listing);
  }

  // Members (one per line) extracted under `dir`; without a listing, every
  // protected file beneath it counts.
  void extracted(const Word& dir, const std::optional<std::string>& listing) {
    if (!listing) {
      for (const ProtectedFile* f : under(dir)) note(f);
      return;
    }
    for (auto m : lines_of(*listing)) {
      if (m.empty()) continue;
      for (const auto& dc : dir.cands) {
        std::string d = dc.pat;
        if (!d.ends_with("/")) d += "/";
        // The member a/k under /srv becomes /srv/a/k. Member names are plain text, so they are
        // escaped, while the directory may be a pattern; match resolves ./ and ../ in the joined
        // path.
        note(match({d + escape_glob(m), dc.glob}, false, false));
      }
    }
  }

  void patch(const std::vector<Word>& words, size_t i) {
    Parsed p = parse_options(words, i + 1, {"pidorBDFVxYz", {"input", "directory", "output", "reject-file", "strip"}});
    Word here = literal_word(".");
    const Word* dir = p.value("-d");
    if (!dir) dir = p.value("--directory");
    if (!dir) dir = &here;
    if (const Word* o = p.value("-o")) write(*o, false);
    const Word* input = p.value("-i");
    if (!input) input = p.value("--input");
    std::vector<const Word*> ops = p.operands;
    if (!ops.empty()) {  // patch FILE [PATCH]
      write(*ops.front(), false);
      if (ops.size() > 1 && !input) input = ops[1];
    }
    // The patch may come by "patch < file"; run has kept that word. A patch from a pipe or a
    // here-document leaves input null, so the text counts as unknown.
    if (!input) input = pending_input_;
    std::optional<std::string> text;
    if (input && input->exact)
      for (const auto& cwd : cwds_) {
        const fs::path f = input->text.starts_with("/") ? fs::path(input->text) : cwd / input->text;
        text = read_bounded(f);
        if (!text) break;
      }
    if (!text) {
      for (const ProtectedFile* f : under(*dir)) note(f);
      return;
    }
    // Any strip count: the file a name reaches with some -p.
    for (const auto& name : patch_names(*text)) {
      fs::path rest(name);
      // For the name b/src/x the loop tries b/src/x, src/x and x under the directory, dropping the
      // first component each time.
      for (int strip = 0; strip < 16 && !rest.empty(); ++strip) {
        for (const auto& dc : dir->cands) {
          std::string d = dc.pat;
          if (!d.ends_with("/")) d += "/";
          note(match({d + escape_glob(rest.string()), dc.glob}, false, false));
        }
        auto it = rest.begin();
        if (it == rest.end()) break;
        fs::path next;
        for (++it; it != rest.end(); ++it) next /= *it;
        rest = next;
      }
    }
  }

  void git(const std::vector<Word>& words, size_t i) {
    // git -C changes the directory for this one command, so the list is put back on the way out,
    // on the early return as well.
    std::vector<fs::path> saved = cwds_;
    size_t k = i + 1;
    for (; k < words.size(); ++k) {
      const std::string& t = words[k].text;
      if (t == "-C" && k + 1 < words.size()) {
        cwds_.clear();
        for (const auto& c : saved) {
          const std::string d = words[k + 1].text;
          cwds_.push_back((d.starts_with("/") ? fs::path(d) : c / d).lexically_normal());
        }
        ++k;
      } else if ((t == "-c" || t == "--git-dir" || t == "--work-tree" || t == "--namespace") && k + 1 < words.size()) {
        ++k;
      } else if (!t.starts_with("-")) {
        break;
      }
    }
    if (k >= words.size()) {
      cwds_ = saved;
      return;
    }
    const std::string sub = words[k].text;
    Parsed p = parse_options(words, k + 1, {"meCSsO", {"message", "source", "pathspec-from-file"}});
    // The protected files under `root` that git would remove or put back:
    // untracked ones, tracked ones that changed, or any tracked one.
    enum class Want { Untracked, Changed, Tracked };
    // Notes the protected files under root that exist and fit want. A file outside the work tree
    // or missing from the index counts as untracked.
    auto git_reaches = [&](const fs::path& root, Want want) {
      auto idx = read_git_index(root);
      if (idx && idx->top.empty()) return;  // not a repository: git refuses
      for (const auto& f : set_.files) {
        const fs::path rel_root = f.path.lexically_relative(root);
        if (rel_root.empty() || *rel_root.begin() == ".." || !f.exists) continue;
        if (!idx) {  // the index could not be read: anything may happen
          note(&f);
          continue;
        }
        const fs::path rel = f.path.lexically_relative(idx->top);
        auto it = rel.empty() || *rel.begin() == ".." ? idx->paths.end() : idx->paths.find(rel.generic_string());
        const bool tracked = it != idx->paths.end();
        bool changed = false;
        if (tracked) {
          struct stat st {};
          // Compares the seconds of the modification time and the low 32 bits of the size with the
          // index, without reading the content. A file that can no longer be examined counts as
          // changed.
          changed = ::lstat(f.path.c_str(), &st) != 0 || static_cast<uint32_t>(st.st_mtim.tv_sec) != it->second.mtime ||
                    static_cast<uint32_t>(st.st_size) != it->second.size;
        }
        if ((want == Want::Untracked && !tracked) || (want == Want::Changed && changed) ||
            (want == Want::Tracked && tracked))
          note(&f);
      }
    };
    // With tracked_wanted true this looks for tracked files, in spite of its name.
    auto untracked_under = [&](const fs::path& root, bool tracked_wanted) {
      git_reaches(root, tracked_wanted ? Want::Tracked : Want::Untracked);
    };
    // An operand that names no existing path is a commit: what it puts back
    // may differ from a file that has not changed.
    auto names_commit = [&](const std::vector<const Word*>& ops) {
      for (const Word* w : ops) {
        bool exists = false;
        for (const auto& c : w->cands)
          each_path(c, [&](const fs::path& q, bool glob) {
            std::error_code ec;
            exists = exists || glob || fs::symlink_status(q, ec).type() != fs::file_type::not_found;
          });
        // In "git checkout HEAD~1 -- src" no file is called HEAD~1, so it is taken as a commit and
        // tracked files under src count even when unchanged.
        if (!exists) return true;
      }
      return false;
    };
    auto worktree_top = [&](const fs::path& cwd) {
      auto idx = read_git_index(cwd);
      // When the index cannot be read or there is no repository, the directory itself is used, and
      // git_reaches then decides from there.
      return idx && !idx->top.empty() ? idx->top : cwd;
    };
    if (sub == "clean") {
      if (!p.has("-n") && !p.has("--dry-run"))
        for (const auto& cwd : cwds_) untracked_under(cwd, false);
    } else if (sub == "stash") {
      std::string action = p.operands.empty() ? "push" : p.operands.front()->text;
      if (action == "push" || action == "save" || action == "-u" || action.starts_with("-")) {
        for (const auto& cwd : cwds_) {
          const fs::path top = worktree_top(cwd);
          if (p.has("-u") || p.has("-a") || p.has("--include-untracked") || p.has("--all")) untracked_under(top, false);
          git_reaches(top, Want::Changed);  // a changed tracked file is put back as committed
        }
      } else if (action == "pop" || action == "apply") {
        for (const auto& cwd : cwds_) untracked_under(worktree_top(cwd), true);
      }
    } else if (sub == "checkout" || sub == "restore") {
      // A protected file named is refused outright; one in a tree named
      // when it has changed, or when a commit is named to take it from.
      const Want want = names_commit(p.operands) || p.value("--source") || p.value("-s") ? Want::Tracked : Want::Changed;
      for (const Word* w : p.operands) {
        write(*w, false);
        if (!under(*w).empty())
          for (const auto& c : w->cands)
            each_path(c, [&](const fs::path& root, bool) { git_reaches(root, want); });
      }
    } else if (sub == "reset") {
      if (p.has("--hard") || p.has("--merge") || p.has("--keep"))
        for (const auto& cwd : cwds_)
          git_reaches(worktree_top(cwd), p.operands.empty() ? Want::Changed : Want::Tracked);
    } else if (sub == "rm") {
      // With --cached the file leaves the index but stays in the work tree.
      if (!p.has("--cached")) write_all(p.operands, true);
    } else if (sub == "mv") {
      write_all(p.operands, true);
    } else if (sub == "apply" || sub == "am") {
      for (const Word* w : p.operands) {
        std::optional<std::string> text;
        if (w->exact)
          for (const auto& cwd : cwds_) text = read_bounded(w->text.starts_with("/") ? fs::path(w->text) : cwd / w->text);
        if (!text) {
          for (const auto& cwd : cwds_) {
            // An unreadable patch may change tracked files and create new ones, so both kinds are
            // noted.
            untracked_under(worktree_top(cwd), true);
            untracked_under(worktree_top(cwd), false);
          }
          continue;
        }
        for (const auto& name : patch_names(*text)) {
          std::string n = name;
          // One a/ or b/ prefix is removed, as git adds it to its diffs; the rest is taken from
          // the top of the work tree.
          if (n.starts_with("a/") || n.starts_with("b/")) n = n.substr(2);
          for (const auto& cwd : cwds_) note(match({escape_glob((worktree_top(cwd) / n).string()), false}, false, false));
        }
      }
    }
    cwds_ = saved;
  }

  // The command table: which operands each command writes, removes or reads.
  void command(const std::string& prog, std::vector<Word>& words, size_t i, int depth) {
    // The tree flag is set even without -r, so naming a directory above a protected file is
    // enough.
    if (one_of(prog, {"rm", "rmdir", "unlink", "shred", "srm", "trash", "trash-put", "gio"})) {
      Parsed p = parse_options(words, i + 1, {prog == "shred" ? "nsu" : "", {"iterations", "size", "random-source"}});
      return write_all(p.operands, true);
    }
    if (prog == "truncate") {
      Parsed p = parse_options(words, i + 1, {"sr", {"size", "reference"}});
      return write_all(p.operands, false);
    }
    if (prog == "tee") {
      Parsed p = parse_options(words, i + 1, {"", {"output-error"}});
      return write_all(p.operands, false);
    }
    if (one_of(prog, {"vi", "vim", "nvim", "nano", "emacs", "ed", "ex", "pico", "micro", "joe"})) {
      Parsed p = parse_options(words, i + 1, {"cSsuUTiwW", {}});
      // An editor can save the file it opens, so its operands count as written.
      return write_all(p.operands, false);
    }
    if (prog == "sed") {
      Parsed p = parse_options(words, i + 1, {"efl", {"expression", "file", "line-length"}});
      std::vector<const Word*> files = p.operands;
      std::vector<std::string> scripts;
      for (const char* f : {"-e", "--expression"})
        for (auto [it, end] = p.values.equal_range(f); it != end; ++it) scripts.push_back(it->second->text);
      for (const char* f : {"-f", "--file"})
        for (auto [it, end] = p.values.equal_range(f); it != end; ++it) {
          // The script file is itself read by sed, and its text is then examined like a script
          // given on the command line.
          read(*it->second, false);
          for (const auto& cwd : cwds_) {
            const std::string t = it->second->text;
            if (auto s = read_bounded(t.starts_with("/") ? fs::path(t) : cwd / t)) scripts.push_back(*s);
          }
        }
      if (scripts.empty() && !files.empty()) {
        // With no script gathered from options, the first operand is the script and the remaining
        // ones are the files.
        scripts.push_back(files.front()->text);
        files.erase(files.begin());
      }
      for (const auto& s : scripts) {
        names_in_code(s);
        sed_writes(s);
      }
      bool in_place = false;
      for (const auto& f : p.flags) in_place = in_place || f == "-i" || f == "--in-place";
      if (in_place) write_all(files, false);
      else read_all(files, false);
      return;
    }
    if (one_of(prog, {"chmod", "chown", "chgrp", "chattr", "setfacl", "chflags", "lchown"})) {
      // The first operand is the mode or owner (chmod's mode may look like
      // an option: -w), unless --reference gives it.
      std::vector<const Word*> ops;
      bool recursive = false, mode_given = false, done = false;
      for (size_t k = i + 1; k < words.size(); ++k) {
        const std::string& t = words[k].text;
        if (!done && t == "--") {
          done = true;
          continue;
        }
        if (!done && t.starts_with("--")) {
          mode_given = mode_given || t.starts_with("--reference");
          recursive = recursive || t == "--recursive";
          continue;
        }
        if (!done && t.size() > 1 && t[0] == '-') {
          // In "chmod -w f" the -w is a mode, so f must not be dropped as if it were one. -R is
          // not made of mode letters alone and goes on to the recursive test.
          if (prog == "chmod" && t.find_first_not_of("-rwxXst,ugoa+=") == std::string::npos) {
            mode_given = true;
            continue;
          }
          if (prog == "chattr" && t.find_first_not_of("-aAcCdDeEFijmPsStTux") == std::string::npos) {
            mode_given = true;
            continue;
          }
          recursive = recursive || t.find('R') != std::string::npos;
          continue;
        }
        ops.push_back(&words[k]);
      }
      // Drops the mode or owner, as in "chmod 600 f", where 600 is no file. setfacl takes its
      // entries through options, so its operands are kept.
      if (!mode_given && !ops.empty() && prog != "setfacl") ops.erase(ops.begin());
      return write_all(ops, recursive);
    }
    if (one_of(prog, {"cp", "mv", "ln", "install"})) return transfer(prog, words, i);
    if (prog == "rsync") {
      Parsed p = parse_options(words, i + 1, {"efT", {"rsh", "filter", "exclude", "include", "temp-dir", "files-from"}});
      std::vector<const Word*> ops = p.operands;
      if (ops.empty()) return;
      const Word* dest = ops.back();
      ops.pop_back();
      write(*dest, true);  // into a tree that holds a protected file
      read_all(ops, true);
      if (p.has("--remove-source-files")) write_all(ops, true);
      return;
    }
    if (prog == "dd") {
      for (size_t k = i + 1; k < words.size(); ++k) {
        const std::string& t = words[k].text;
        // dd writes its operands as name=value; the three characters "of=" or "if=" are cut off to
        // get the path.
        if (t.starts_with("of=")) write(literal_word(t.substr(3)), false);
        if (t.starts_with("if=")) read(literal_word(t.substr(3)), false);
      }
      return;
    }
    if (prog == "sqlite3" || prog == "sqlite") {
      // Options of sqlite3 take one dash and some a value.
      std::vector<const Word*> ops;
      for (size_t k = i + 1; k < words.size(); ++k) {
        const std::string& t = words[k].text;
        if (one_of(t, {"-cmd", "-init", "-separator", "-newline", "-nullvalue", "-vfs", "-maxsize", "-mmap",
                       "-pagecache", "-lookaside", "-heap", "-A", "--cmd", "--init"})) {
          if (t == "-cmd" || t == "--cmd") names_in_code(k + 1 < words.size() ? words[k + 1].plain : "");
          ++k;
          continue;
        }
        if (t.starts_with("-")) continue;
        ops.push_back(&words[k]);
      }
      if (!ops.empty()) {
        // The first operand is the database, which the statements after it may change. Those
        // statements are searched as code, since SQL can name other files.
        write(*ops.front(), false);
        for (size_t k = 1; k < ops.size(); ++k) names_in_code(ops[k]->plain);
      }
      return;
    }
    if (prog == "find") return find(words, i, depth);
    if (one_of(prog, {"tar", "bsdtar", "gtar"})) return tar(words, i);
    if (prog == "unzip") {
      Parsed p = parse_options(words, i + 1, {"dxP", {}});
      Word here = literal_word(".");
      const Word* dir = p.value("-d");
      if (!dir) dir = &here;
      // These options list, test or print to standard output and create no files.
      if (p.has("-l") || p.has("-t") || p.has("-Z") || p.has("-p")) return;
      std::optional<std::string> listing;
      if (!p.operands.empty() && p.operands.front()->exact)
        for (const auto& cwd : cwds_) {
          // -Z1 prints one member name per line, the form that extracted expects.
          listing = run_listing({"unzip", "-Z1", p.operands.front()->text}, cwd);
          if (!listing) break;
        }
      return extracted(*dir, listing);
    }
    if (one_of(prog, {"cpio", "7z", "7za", "bsdcpio", "ar", "pax"})) {
      Word here = literal_word(".");
      for (const ProtectedFile* f : under(here)) {
        // Extraction without a member list we can read: refused when the
        // tree it lands in holds a protected file.
        bool extracting = prog == "cpio" || prog == "bsdcpio" || prog == "pax";
        for (size_t k = i + 1; k < words.size(); ++k)
          extracting = extracting || one_of(words[k].text, {"x", "e", "-x", "-i", "--extract"});
        if (extracting) note(f);
      }
      return;
    }
    if (prog == "patch") return patch(words, i);
    if (prog == "git") return git(words, i);
    // No operand of these is checked. Redirects were dealt with in run, so "echo x > f" is still
    // seen as a write to f.
    if (one_of(prog, {"echo", "printf", "ls", "stat", "test", "[", "[[", "true", "false", "type", "which", "mkdir",
                      "touch", "realpath", "readlink", "dirname", "basename", "pwd", "du", "df", "wc"}))
      return;
    // Every other command: its operands and option values may be read.
    const bool recursive =
        one_of(prog, {"rg", "ag", "ack", "zip", "scp", "tar", "grep", "egrep", "fgrep", "cp", "diff"}) &&
        (prog == "rg" || prog == "ag" || prog == "ack" || std::any_of(words.begin() + static_cast<long>(i) + 1, words.end(), [](const Word& w) {
           return w.text == "-r" || w.text == "-R" || w.text == "--recursive" ||
                  (w.text.starts_with("-") && !w.text.starts_with("--") && w.text.find_first_of("rR") != std::string::npos);
         }));
    for (size_t k = i + 1; k < words.size(); ++k) {
      const Word& w = words[k];
      if (w.text.starts_with("-")) {
        // --file=key, -T@key, -d @key and the like
        const size_t eq = w.text.find('=');
        // The value after the sign may be a file, as in --file=key. Other options are passed over,
        // and a value given as the next word is checked in its own turn.
        if (eq != std::string::npos) read(literal_word(w.text.substr(eq + 1)), recursive);
        continue;
      }
      if (w.text.starts_with("@")) read(literal_word(w.text.substr(1)), false);
      // In f=@key the "=@" stands at 1, so the path starts at 3 and is key. The entire word is
      // checked as a path as well.
      if (const size_t at = w.text.find("=@"); at != std::string::npos) read(literal_word(w.text.substr(at + 2)), false);
      read(w, recursive);
    }
    // rg, ag and ack search the current directory when given no path.
    if (one_of(prog, {"rg", "ag", "ack"}) || (recursive && words.size() <= i + 2)) {
      Word here = literal_word(".");
      read(here, true);
    }
  }

  // sed's w and W commands, and the w flag of s, write a file.
  void sed_writes(const std::string& script) {
    std::vector<std::string> pieces;
    std::string cur;
    for (char c : script) {
      if (c == '\n' || c == ';') {
        pieces.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    pieces.push_back(cur);
    for (std::string piece : pieces) {
      size_t k = 0;
      auto skip_blank = [&] {
        while (k < piece.size() && (piece[k] == ' ' || piece[k] == '\t' || piece[k] == '{' || piece[k] == '}')) ++k;
      };
      skip_blank();
      // An address: numbers, $, /re/, \cREc, ranges, ~step, !
      while (k < piece.size()) {
        const char c = piece[k];
        // Addresses come before the command letter and have to be passed to reach it: in "1,3w
        // out" the scan stops at w.
        if ((c >= '0' && c <= '9') || c == '$' || c == ',' || c == '~' || c == '!' || c == '+' || c == ' ') {
          ++k;
        } else if (c == '/' || c == '\\') {
          // An address like \%re% picks its own delimiter, the character after the backslash; one
          // that starts with a slash ends at the next unescaped slash.
          const char d = c == '\\' && k + 1 < piece.size() ? piece[++k] : '/';
          for (++k; k < piece.size() && piece[k] != d; ++k)
            if (piece[k] == '\\') ++k;
          ++k;
        } else {
          break;
        }
      }
      skip_blank();
      if (k >= piece.size()) continue;
      const char cmd = piece[k];
      auto file_after = [&](size_t from) {
        // Limited to the length because substr throws when the start lies past the end.
        std::string f = piece.substr(std::min(from, piece.size()));
        while (!f.empty() && (f.front() == ' ' || f.front() == '\t')) f.erase(f.begin());
        while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.pop_back();
        if (!f.empty() && f != "/dev/stdout" && f != "/dev/stderr") write(literal_word(f), false);
      };
      if (cmd == 'w' || cmd == 'W') {
        file_after(k + 1);
      } else if (cmd == 's' && k + 1 < piece.size()) {
        const char d = piece[k + 1];
        size_t m = k + 2;
        // Passes the pattern and the replacement by counting two delimiters. In "s/a/b/w out" m
        // stops at 6, on the w, and the file is "out". An escaped delimiter inside either field is
        // not counted.
        for (int field = 0; field < 2 && m < piece.size(); ++m) {
          if (piece[m] == '\\') ++m;
          else if (piece[m] == d) ++field;
        }
        // The flags: the w flag takes the rest as a file name.
        for (; m < piece.size(); ++m)
          if (piece[m] == 'w') {
            file_after(m + 1);
            break;
          }
      }
    }
  }

  // Set by run around each call of simple and null otherwise; it is the word after <, for a
  // command that takes its input as a file to examine.
  const Word* pending_input_ = nullptr;
  const std::string* pending_stdin_ = nullptr;  // a here-document for the command
  bool and_then_ = false;                       // the command is followed by &&

  // A script given on standard input in the command's own text.
  void stdin_code(bool shell, int depth) {
    if (!pending_stdin_ || pending_stdin_->empty()) return;
    // Copied first, because the nested run sets pending_stdin_ for its own commands and clears it.
    const std::string code = *pending_stdin_;
    names_in_code(code);
    if (shell) run(code, depth + 1);
  }
};

}  // namespace

// The base is the directory the line would start in. Gives the path of the first protected file
// found, as a copy independent of the set, or nothing when the rules above find no reach.
std::optional<fs::path> shell_reach(const ProtectedFiles& set, const fs::path& base, std::string_view command) {
  Analysis a(set, base);
  a.run(command, 0);
  if (const ProtectedFile* f = a.hit()) return f->path;
  return std::nullopt;
}

}  // namespace vorn::hook
