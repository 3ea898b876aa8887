/*
 * Folds a shell command into one canonical spelling, searches it for fixed substrings and answers
 * with the label of the first group that hits. Two forms are searched: one with single blanks
 * between words, and one without blanks for patterns whose spacing varies.
 */
#include "hook/destructive.hpp"

#include <string>

#include "common/text.hpp"

namespace vorn::hook {

namespace {

// Lower-cased in ASCII, white-space runs folded to one blank, no blank at
// either end.
std::string normalised_command(std::string_view command) {
  std::string lowered = text::ascii_lower(command);
  if (!text::is_valid_utf8(lowered)) lowered = text::decode_utf8_lossy(lowered);
  std::string out;
  out.reserve(lowered.size());
  bool pending_blank = false;
  size_t pos = 0;
  while (pos < lowered.size()) {
    const size_t start = pos;
    const char32_t c = text::next_code_point(lowered, pos);
    if (text::is_white_space(c)) {
      // A blank is owed only once something has been written, and the next visible character pays
      // it, so "  rm   -rf " comes out as "rm -rf".
      pending_blank = !out.empty();
      continue;
    }
    if (pending_blank) out.push_back(' ');
    pending_blank = false;
    out.append(lowered, start, pos - start);
  }
  return out;
}

bool has(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

}  // namespace

std::optional<std::string_view> destructive_label(std::string_view command) {
  const std::string norm = normalised_command(command);
  std::string compact;
  compact.reserve(norm.size());
  for (char c : norm)
    if (c != ' ') compact.push_back(c);

  // The needles are lower case because norm is: "rm -rf $HOME" arrives here as "rm -rf $home", and
  // chmod's -R below as -r.
  if (has(norm, "rm -rf /") || has(norm, "rm -fr /") || has(norm, "rm -rf /*") ||
      has(norm, "rm -rf ~") || has(norm, "rm -rf $home"))
    return "rm-rf-root";
  if (has(norm, "mkfs")) return "mkfs";
  if (has(norm, "dd ") && has(norm, "of=/dev/")) return "dd-to-device";
  // Searched without blanks, so ":(){ :|:& };:" matches as well.
  if (has(compact, ":(){:|:&};:")) return "fork-bomb";
  if (has(norm, "chmod -r 777 /") || has(norm, "chmod 777 /")) return "chmod-root";
  // The order decides the label: "dd if=x of=/dev/sda" has already left as dd-to-device.
  if (has(norm, "> /dev/sda") || has(norm, "of=/dev/sda")) return "overwrite-disk";
  if ((has(norm, "curl ") || has(norm, "wget ")) &&
      (has(norm, "| sh") || has(norm, "| bash") || has(compact, "|sh") || has(compact, "|bash")))
    return "curl-pipe-shell";
  return std::nullopt;
}

}  // namespace vorn::hook
