/*
 * Turns XML text into a flat list of events by letting expat call back into one Collector on the
 * stack of read_events. Character data gathers there until a tag, comment, processing instruction
 * or CDATA section, or the end of a good parse, flushes it, so a Text event stands ahead of the
 * markup that ended it. Too deep nesting and entity declarations abort the parse from inside a
 * callback, and their reason replaces expat's message. Afterwards read_events works out how the
 * run ended and appends the closing event.
 */
#include "xml_events.hpp"

#include <climits>

#include <expat.h>
#include <fmt/core.h>

namespace statecharts::xml {
namespace {

struct Collector {
  XML_Parser parser = nullptr;
  std::string_view text;
  std::vector<Event> events;
  std::string pending_text;
  bool in_cdata = false;
  unsigned depth = 0;
  unsigned max_depth = 0;
  std::string stop_reason;

  // A run of nothing but whitespace gives no event, yet it is still cleared, or it would leak into
  // the next piece. Text events keep begin and end at 0, so the source cannot be cut by them.
  void flush_text() {
    if (pending_text.empty()) return;
    std::string_view t = pending_text;
    size_t a = t.find_first_not_of(" \t\r\n");
    if (a != std::string_view::npos) {
      size_t b = t.find_last_not_of(" \t\r\n");
      Event e;
      e.kind = Event::Kind::Text;
      e.text = std::string(t.substr(a, b - a + 1));
      events.push_back(std::move(e));
    }
    pending_text.clear();
  }

  // The first reason wins. XML_FALSE makes the stop final, so XML_Parse returns an error rather
  // than a suspended state.
  void stop(std::string reason) {
    if (stop_reason.empty()) stop_reason = std::move(reason);
    XML_StopParser(parser, XML_FALSE);
  }

  std::pair<size_t, size_t> span() const {
    auto at = XML_GetCurrentByteIndex(parser);
    auto count = XML_GetCurrentByteCount(parser);
    size_t begin = at < 0 ? 0 : static_cast<size_t>(at);
    return {begin, begin + static_cast<size_t>(count < 0 ? 0 : count)};
  }
};

void on_start(void* ud, const XML_Char* name, const XML_Char** attrs) {
  auto* c = static_cast<Collector*>(ud);
  c->flush_text();
  // With a limit of 1024, the 1025th open element stops the parse and gets no event.
  if (++c->depth > c->max_depth) {
    c->stop(fmt::format("element nesting exceeds the {}-level limit", c->max_depth));
    return;
  }
  auto [begin, end] = c->span();
  Event e;
  e.name = name;
  for (size_t i = 0; attrs[i]; i += 2) e.attrs.emplace_back(attrs[i], attrs[i + 1]);
  e.begin = begin;
  e.end = end;
  // Expat reports both tag forms alike, so the source decides: a four-byte empty tag at offset 0
  // has the span 0 to 4, and bytes 2 and 3 are the slash and bracket.
  bool empty = end >= begin + 2 && end <= c->text.size() && c->text.substr(end - 2, 2) == "/>";
  e.kind = empty ? Event::Kind::Empty : Event::Kind::Start;
  c->events.push_back(std::move(e));
}

void on_end(void* ud, const XML_Char* name) {
  auto* c = static_cast<Collector*>(ud);
  c->flush_text();
  // Must come before the return below, because on_start counted the empty tag too.
  if (c->depth > 0) --c->depth;
  auto [begin, end] = c->span();
  if (end == begin) return;  // the end of an empty-element tag, already reported
  Event e;
  e.kind = Event::Kind::End;
  e.name = name;
  e.begin = begin;
  e.end = end;
  c->events.push_back(std::move(e));
}

void on_chars(void* ud, const XML_Char* s, int len) {
  auto* c = static_cast<Collector*>(ud);
  if (c->in_cdata) return;  // CDATA sections contribute nothing
  // Expat may split one run over several calls; trimming waits for flush_text so that spaces at
  // the joins survive.
  c->pending_text.append(s, static_cast<size_t>(len));
}

void on_cdata_start(void* ud) {
  auto* c = static_cast<Collector*>(ud);
  c->flush_text();
  c->in_cdata = true;
}

void on_cdata_end(void* ud) { static_cast<Collector*>(ud)->in_cdata = false; }

void on_comment(void* ud, const XML_Char*) { static_cast<Collector*>(ud)->flush_text(); }

void on_pi(void* ud, const XML_Char*, const XML_Char*) { static_cast<Collector*>(ud)->flush_text(); }

void on_entity_decl(void* ud, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                    const XML_Char*, const XML_Char*, const XML_Char*) {
  static_cast<Collector*>(ud)->stop("entity declarations are not allowed");
}

}  // namespace

std::string_view local_name(std::string_view name) {
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::vector<Event> read_events(std::string_view text, unsigned max_depth) {
  Collector c;
  c.text = text;
  c.max_depth = max_depth;
  // The text is UTF-8 whatever its declaration says.
  XML_Parser p = XML_ParserCreate("UTF-8");
  if (!p) {
    Event e;
    e.kind = Event::Kind::Error;
    e.text = "out of memory";
    return {e};
  }
  c.parser = p;
  XML_SetUserData(p, &c);
  XML_SetElementHandler(p, on_start, on_end);
  XML_SetCharacterDataHandler(p, on_chars);
  XML_SetCdataSectionHandler(p, on_cdata_start, on_cdata_end);
  XML_SetCommentHandler(p, on_comment);
  XML_SetProcessingInstructionHandler(p, on_pi);
  XML_SetEntityDeclHandler(p, on_entity_decl);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);

  bool failed = false;
  size_t pos = 0;
  do {
    // XML_Parse takes an int length, so 2.5 GiB goes in as 1, 1 and 0.5 GiB. Empty text still
    // makes one final call with length 0.
    size_t chunk = std::min<size_t>(text.size() - pos, size_t{1} << 30);
    bool last = pos + chunk == text.size();
    if (XML_Parse(p, text.data() + pos, static_cast<int>(chunk), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      failed = true;
      break;
    }
    pos += chunk;
  } while (pos < text.size());

  Event last;
  bool any_tag = false;
  for (const auto& e : c.events)
    if (e.kind == Event::Kind::Start || e.kind == Event::Kind::Empty) { any_tag = true; break; }
  // A text without any element is no XML error of its own: the reader
  // reports the missing root.
  if (failed && c.stop_reason.empty() && !any_tag && XML_GetErrorCode(p) == XML_ERROR_NO_ELEMENTS) failed = false;
  // Every tag was read and the text ran out with elements still open: the
  // reader decides whether that is an end of input inside a capture.
  bool unclosed = failed && c.stop_reason.empty() && any_tag && XML_GetErrorCode(p) == XML_ERROR_NO_ELEMENTS;
  if (failed) {
    last.kind = unclosed ? Event::Kind::Unclosed : Event::Kind::Error;
    last.begin = last.end = text.size();
    if (!c.stop_reason.empty()) {
      last.text = c.stop_reason;
    } else {
      last.text = fmt::format("{} at line {}, column {}", XML_ErrorString(XML_GetErrorCode(p)),
                              XML_GetCurrentLineNumber(p), XML_GetCurrentColumnNumber(p));
    }
  } else {
    // Text still pending when a parse fails is dropped.
    c.flush_text();
    last.kind = Event::Kind::Eof;
    last.begin = last.end = text.size();
  }
  // The error code, line and column above are read from the parser, so it is freed only here.
  XML_ParserFree(p);
  std::vector<Event> out = std::move(c.events);
  out.push_back(std::move(last));
  return out;
}

}  // namespace statecharts::xml
