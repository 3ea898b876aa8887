// The XML event stream that the SCXML reader walks: expat runs over the
// text once and the events it reports are kept with their exact byte
// offsets, so that inline markup can be cut out of the source verbatim.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace statecharts::xml {

struct Event {
  // Unclosed: the input ended while elements were still open; `text` holds
  // the parser's message, which is the error wherever no capture is open.
  enum class Kind : unsigned char { Start, End, Empty, Text, Eof, Unclosed, Error };
  Kind kind = Kind::Eof;
  std::string name;                                        // tags: raw element name
  std::vector<std::pair<std::string, std::string>> attrs;  // tags: raw name, unescaped value
  std::string text;                                        // Text: trimmed piece; Error: message
  size_t begin = 0;  // byte offset of the event's first byte
  size_t end = 0;    // byte offset just past it
};

// Reads the whole text. The list always ends with one Eof, Unclosed or
// Error event; the events before an Error are those the parser reported
// before failing.
// DTD internal subsets may not declare entities, parameter entities are
// never parsed and no external entity is ever loaded.
std::vector<Event> read_events(std::string_view text, unsigned max_depth);

// The local part of a name: everything after the first ':'.
std::string_view local_name(std::string_view name);

}  // namespace statecharts::xml
