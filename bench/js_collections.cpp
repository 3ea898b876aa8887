// Keyed-collection speed: 300,000 string keys set, read back and half of
// them deleted in a Map, and 300,000 additions (100,003 distinct values) to
// a Set, each beside `node --jitless` in the same run as a ratio.
#include <iterator>

#include "node_peer.hpp"

namespace {

using vorn::bench::Script;

const Script kScripts[] = {
    {"map_set_get_del_300k",
     "var N = 300000; var m = new Map(); for (var i = 0; i < N; i++) m.set('k' + i, i); var s = 0;"
     " for (var i = 0; i < N; i++) s += m.get('k' + i); for (var i = 0; i < N; i += 2) m['delete']('k' + i);"
     " if (m.size !== 150000 || s !== 44999850000) throw new Error('wrong map');",
     3},
    {"set_add_300k",
     "var N = 300000; var st = new Set(); for (var i = 0; i < N; i++) st.add(i * 7 % 100003);"
     " if (st.size !== 100003) throw new Error('wrong set ' + st.size);",
     3},
};

}  // namespace

int main() { return vorn::bench::run_beside_node("js-collections", kScripts, std::size(kScripts)); }
