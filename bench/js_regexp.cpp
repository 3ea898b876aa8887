// Regular-expression speed over a ~1 MB text (English words, accented
// letters and emoji): /FOX/gi, /\p{L}+/gu and /\p{RGI_Emoji}/gv, each
// counting its matches with an exec loop, beside `node --jitless` in the
// same run as a ratio. Building the text is part of every row.
#include <iterator>

#include "node_peer.hpp"

namespace {

using vorn::bench::Script;

#define VORN_REGEXP_TEXT                                                                              \
  "var unit = 'The quick brown fox jumps over the lazy dog; caf\\u00e9 na\\u00efve \\u{1F600} ok \\u{1F1EB}\\u{1F1F7} FOX. ';" \
  " var text = unit.repeat(14000);"

const Script kScripts[] = {
    {"fox_gi_1mb",
     VORN_REGEXP_TEXT " var r = /FOX/gi; var n = 0; while (r.exec(text) !== null) n++;"
     " if (n !== 28000) throw new Error('wrong count ' + n);",
     3},
    {"letters_gu_1mb",
     VORN_REGEXP_TEXT " var r = /\\p{L}+/gu; var n = 0; while (r.exec(text) !== null) n++;"
     " if (n !== 182000) throw new Error('wrong count ' + n);",
     3},
    {"rgi_emoji_gv_1mb",
     VORN_REGEXP_TEXT " var r = /\\p{RGI_Emoji}/gv; var n = 0; while (r.exec(text) !== null) n++;"
     " if (n !== 28000) throw new Error('wrong count ' + n);",
     3},
};

}  // namespace

int main() { return vorn::bench::run_beside_node("js-regexp", kScripts, std::size(kScripts)); }
