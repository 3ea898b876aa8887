// The SCXML reader: one forward pass over the XML events with explicit
// stacks; only inline child charts recurse, bounded by the depth limit.
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include <fmt/core.h>

#include "common/text.hpp"
#include "statecharts/scxml.hpp"
#include "xml_events.hpp"

namespace statecharts {
namespace {

using vorn::text::trim;
using xml::local_name;
using EvKind = xml::Event::Kind;

// Decodes one code point at a time so that Unicode white space also separates tokens, while the
// token bytes are copied unchanged. Runs of white space never produce empty tokens, and blank
// input gives an empty list.
std::vector<std::string> split_ws(std::string_view s) {
  std::vector<std::string> out;
  size_t pos = 0;
  std::string cur;
  while (pos < s.size()) {
    size_t start = pos;
    char32_t c = vorn::text::next_code_point(s, pos);
    if (vorn::text::is_white_space(c)) {
      // The clear is needed because a moved-from string has an unspecified value, and cur is
      // reused for the next token.
      if (!cur.empty()) out.push_back(std::move(cur)), cur.clear();
    } else {
      cur.append(s.substr(start, pos - start));
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::string join(const std::vector<std::string>& v, const char* sep) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += sep;
    out += v[i];
  }
  return out;
}

// Trims both ends as well, since split_ws drops empty tokens: "  a \n b " becomes "a b".
std::string collapse_ws(std::string_view s) { return join(split_ws(s), " "); }

// Letters and digits of the typed location grammar. Non-ASCII characters
// count as letters unless they are white space or general punctuation.
bool location_char(char32_t c) {
  // The test against 0x80 comes first because std::isalnum is defined only for values that fit an
  // unsigned char. So "a.b_1" passes in full, while the hyphen in "a-b" fails.
  if (c < 0x80) return std::isalnum(static_cast<int>(c)) || c == '$' || c == '.' || c == '_';
  if (vorn::text::is_white_space(c)) return false;
  if ((c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE4F)) return false;
  return true;
}

enum class FrameKind { State, Parallel, Final, History };
// Tells push_action where an action belongs when no if or foreach is open. Start tags set it and
// the matching end tags return it to None.
enum class Context { OnEntry, OnExit, Transition, Finalize, None };

// A transition as written. Targets stay text because they may name states that come later in the
// document; finish resolves them once all ids are known and parses cond at the same time.
struct PendingTransition {
  std::vector<std::string> targets;
  Actions actions;
  std::optional<std::string> event;
  std::optional<std::string> cond;
  bool internal = false;
};

// What is gathered about one state-like element while it is open. Children and initial states are
// held as id text, and finish turns each frame into a StateNode, so a frame outlives its end tag.
struct StateFrame {
  std::string id;
  bool id_written = false;  // false when `id` was made up
  FrameKind kind = FrameKind::State;
  std::optional<std::string> initial;
  std::vector<std::string> children;
  std::vector<PendingTransition> transitions;
  Actions onentry, onexit;
  // Index into onentry or onexit at which each such element began. split_action_blocks uses these
  // to rebuild the separate handlers from the flat list.
  std::vector<size_t> onentry_starts, onexit_starts;
  Actions initial_actions;
  std::vector<DataDecl> data;
  std::vector<Invoke> invokes;
  std::vector<Param> donedata_params;
  std::optional<std::string> donedata_expr;
  std::optional<Value> donedata_content;
  bool deep = false;
};

// A send between its start and end tags. If both kinds of content were captured, finish_send takes
// the markup.
struct PendingSend {
  SendAction send;
  std::optional<std::string> content_text;
  std::optional<std::string> content_markup;
};

struct PendingAssign {
  std::string location;
  std::optional<std::string> expr;
  std::optional<std::string> content;
};

// An open if or foreach. is_if tells which of the two remaining members is in use, and an if block
// has at least one branch from the moment it is opened.
struct Block {
  bool is_if = true;
  std::vector<Branch> branches;
  ForeachAction foreach;
};

using Err = std::optional<ScxmlError>;

// Wraps each handler in its own BlockAction, but returns the list untouched when there were fewer
// than two. With actions [a, b, c] and starts {0, 2} the result is the blocks [a, b] and [c].
Actions split_action_blocks(Actions list, const std::vector<size_t>& starts) {
  if (starts.size() < 2) return list;
  std::vector<Actions> blocks;
  // Cutting from the back keeps the earlier start offsets valid, since each cut removes only the
  // tail. The blocks therefore arrive in reverse, and the loop below restores the order.
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    size_t at = std::min(*it, list.size());
    Actions tail(std::make_move_iterator(list.begin() + static_cast<ptrdiff_t>(at)),
                 std::make_move_iterator(list.end()));
    list.erase(list.begin() + static_cast<ptrdiff_t>(at), list.end());
    blocks.push_back(std::move(tail));
  }
  Actions out;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) out.push_back(Action{BlockAction{std::move(*it)}});
  return out;
}

// Turns one chart's XML into a Document in two stages. The event handlers collect frames, pending
// elements and flags; finish then resolves ids, builds the nodes and hands them to
// DocumentBuilder, whose checks have the last word. Nested elements are tracked by the stacks
// open_frames_, blocks_ and invokes_, while a transition, send or assign has a single pending
// slot. A reader serves one document: handlers move data out of the members, and the first error
// ends the read.
class ScxmlReader {
 public:
  // The reader keeps only a view of the text and later cuts raw markup out of it, so the caller's
  // buffer must outlive the reader. The depth counts how many inline charts enclose this one.
  ScxmlReader(std::string_view text, unsigned depth) : text_(text), depth_(depth) {
    events_ = xml::read_events(text, kElementDepthLimit);
  }

  std::expected<Document, ScxmlError> read_document() {
    for (;;) {
      // pos_ moves on before the handler runs, so a handler that captures a whole subtree goes on
      // from the next event, and this loop resumes after the part it consumed. The event list must
      // end in an Eof, Unclosed or Error event, as nothing else stops the loop.
      xml::Event& ev = events_[pos_++];
      Err err;
      switch (ev.kind) {
        case EvKind::Error:
        case EvKind::Unclosed: return std::unexpected(ScxmlError::xml(ev.text));
        case EvKind::Eof: return finish();
        case EvKind::Start: err = on_start(ev); break;
        case EvKind::Empty: err = on_empty(ev); break;
        case EvKind::End: err = on_end(ev); break;
        case EvKind::Text: on_text(ev); break;
      }
      if (err) return std::unexpected(std::move(*err));
    }
  }

 private:
  // ---- attribute access ----
  static std::optional<std::string> get_attr(const xml::Event& ev, std::string_view name) {
    // The first matching attribute wins here, in contrast to last_attr and to the loops that
    // assign as they go.
    for (const auto& [k, v] : ev.attrs)
      if (local_name(k) == name) return v;
    return std::nullopt;
  }
  // Loop reading: a later attribute of the same local name wins.
  static std::optional<std::string> last_attr(const xml::Event& ev, std::string_view name) {
    std::optional<std::string> out;
    for (const auto& [k, v] : ev.attrs)
      if (local_name(k) == name) out = v;
    return out;
  }

  // Depends on the root start tag having been read, since that is what fills root_datamodel_;
  // without a datamodel attribute the typed rules apply.
  bool is_ecmascript() const { return root_datamodel_ && *root_datamodel_ == "ecmascript"; }
  // The pointer goes stale when frames_ grows, so fetch it anew after a frame has been opened.
  // Null means that no state element is open.
  StateFrame* top_frame() { return open_frames_.empty() ? nullptr : &frames_[open_frames_.back()]; }

  // ---- dispatch ----
  Err on_start(xml::Event& ev) {
    std::string_view name = local_name(ev.name);
    // Elements inside data or captured content are payload, not chart structure, so this test must
    // precede all name checks. Otherwise a payload element called state would open a frame.
    if (in_data_ || in_content_) return capture_inline_xml(ev);
    if (name == "scxml") {
      // Inside an open invoke or assign, an scxml element is a child chart and goes to a reader of
      // its own; only otherwise is it the root whose attributes are stored.
      if (!invokes_.empty() || pending_assign_) return inline_chart(ev);
      for (const auto& [k, v] : ev.attrs) {
        auto ln = local_name(k);
        if (ln == "name") doc_name_ = v;
        else if (ln == "datamodel") root_datamodel_ = v;
        else if (ln == "initial") root_initial_ = v;
        else if (ln == "binding") root_binding_ = v;
      }
      root_seen_ = true;
      return {};
    }
    if (name == "state") return open_state_frame(ev, FrameKind::State);
    if (name == "parallel") return open_state_frame(ev, FrameKind::Parallel);
    if (name == "final") return open_state_frame(ev, FrameKind::Final);
    if (name == "history") return open_history(ev);
    // While this flag is set, a transition supplies the parent's initial target instead of joining
    // its transitions.
    if (name == "initial") { in_initial_ = true; return {}; }
    if (name == "transition") return read_transition(ev, true);
    if (name == "onentry") {
      context_ = Context::OnEntry;
      // Records where this handler's actions will begin, so that a second onentry in the same
      // state can be told apart from the first.
      if (auto* f = top_frame()) f->onentry_starts.push_back(f->onentry.size());
      return {};
    }
    if (name == "onexit") {
      context_ = Context::OnExit;
      if (auto* f = top_frame()) f->onexit_starts.push_back(f->onexit.size());
      return {};
    }
    if (name == "datamodel") { in_datamodel_ = true; return {}; }
    if (name == "data") {
      if (!in_datamodel_) return ScxmlError::misplaced("data", "scxml");
      data_id_ = get_attr(ev, "id").value_or("");
      data_text_.clear();
      in_data_ = true;
      return {};
    }
    if (name == "donedata") { in_donedata_ = true; return {}; }
    if (name == "content") {
      // Content of a send or donedata is captured as text or markup. For an invoke, in_content_
      // stays false, so a nested scxml element passes through on_start and reaches inline_chart.
      if (pending_send_ || in_donedata_) {
        in_content_ = true;
        content_text_.clear();
        return {};
      }
      if (invokes_.empty()) return ScxmlError::misplaced("content", "non-invoke");
      if (auto e = get_attr(ev, "expr")) invokes_.back().content_expr = *e;
      return {};
    }
    if (name == "param") return read_param(ev);
    if (name == "invoke") return read_invoke(ev);
    if (name == "finalize") { context_ = Context::Finalize; return {}; }
    if (name == "send") return read_send(ev);
    if (name == "assign") { read_assign(ev); return {}; }
    if (name == "cancel") return read_cancel(ev);
    if (name == "if") {
      // Unlike a transition's guard, this one is parsed at once. An absent cond yields the default
      // Condition rather than an error.
      auto cond = parse_condition(get_attr(ev, "cond"), is_ecmascript());
      if (!cond) return cond.error();
      Block b;
      b.is_if = true;
      // The first branch must exist before any child is read, because push_action appends to
      // branches.back().
      b.branches.push_back(Branch{std::move(*cond), {}});
      blocks_.push_back(std::move(b));
      return {};
    }
    if (name == "elseif") return read_elseif(ev);
    if (name == "else") return read_else();
    if (name == "foreach") { read_foreach(ev); return {}; }
    if (name == "script") {
      if (!is_ecmascript()) return ScxmlError::unknown_element("script");
      in_script_ = true;
      script_text_.clear();
      return {};
    }
    return ScxmlError::unknown_element(std::string(name));
  }

  Err on_empty(xml::Event& ev) {
    std::string_view name = local_name(ev.name);
    if (in_data_ || in_content_) {
      // Only the first child element is kept; later siblings leave inline_xml_ as it is.
      if (!inline_xml_) inline_xml_ = std::string(trim(text_.substr(ev.begin, ev.end - ev.begin)));
      return {};
    }
    if (name == "state" || name == "parallel" || name == "final") {
      auto k = name == "state" ? FrameKind::State : name == "parallel" ? FrameKind::Parallel : FrameKind::Final;
      if (auto e = open_state_frame(ev, k)) return e;
      // An empty element has no end event, so its frame is closed here. Only the open index goes
      // away; the frame itself stays in frames_ for finish.
      open_frames_.pop_back();
      return {};
    }
    if (name == "history") {
      if (auto e = open_history(ev)) return e;
      open_frames_.pop_back();
      return {};
    }
    if (name == "transition") return read_transition(ev, false);
    if (name == "raise") return push_action(Action{RaiseAction{last_attr(ev, "event").value_or("")}});
    if (name == "log") return push_action(Action{LogAction{log_text(ev)}});
    if (name == "datamodel") { in_datamodel_ = false; return {}; }
    if (name == "data") {
      if (!in_datamodel_) return ScxmlError::misplaced("data", "scxml");
      return read_data(last_attr(ev, "id").value_or(""), last_attr(ev, "expr"), last_attr(ev, "src"));
    }
    if (name == "content") {
      auto e = get_attr(ev, "expr");
      if (!e) return {};
      if (in_donedata_) {
        if (auto* f = top_frame()) f->donedata_expr = *e;
      } else if (!invokes_.empty()) {
        invokes_.back().content_expr = *e;
      }
      return {};
    }
    if (name == "param") return read_param(ev);
    if (name == "invoke") {
      // With no end event to follow, opening and closing happen together; the send, assign and
      // foreach cases below work the same way.
      if (auto e = read_invoke(ev)) return e;
      close_invoke();
      return {};
    }
    if (name == "send") {
      if (auto e = read_send(ev)) return e;
      return finish_send();
    }
    if (name == "assign") {
      read_assign(ev);
      return finish_assign();
    }
    if (name == "cancel") return read_cancel(ev);
    if (name == "elseif") return read_elseif(ev);
    if (name == "else") return read_else();
    if (name == "foreach") {
      read_foreach(ev);
      return close_foreach();
    }
    if (name == "script") {
      if (!is_ecmascript()) return ScxmlError::unknown_element("script");
      return {};
    }
    if (name == "initial" || name == "finalize" || name == "donedata") return {};
    return ScxmlError::unknown_element(std::string(name));
  }

  Err on_end(xml::Event& ev) {
    std::string_view name = local_name(ev.name);
    if (name == "state" || name == "parallel" || name == "final" || name == "history") {
      if (!open_frames_.empty()) open_frames_.pop_back();
    } else if (name == "onentry" || name == "onexit" || name == "finalize") {
      context_ = Context::None;
    } else if (name == "datamodel") {
      in_datamodel_ = false;
    } else if (name == "donedata") {
      in_donedata_ = false;
    } else if (name == "transition") {
      close_transition();
      context_ = Context::None;
    } else if (name == "initial") {
      auto from = std::move(initial_from_element_);
      // Moving from an optional leaves it engaged, so without the reset a later initial element
      // with no target would reuse the old value.
      initial_from_element_.reset();
      if (from) {
        // The child element is read after the state's own tag, so its target replaces an initial
        // attribute.
        if (auto* f = top_frame()) f->initial = std::move(*from);
      }
      in_initial_ = false;
    } else if (name == "data") {
      if (in_data_) return close_data();
    } else if (name == "content") {
      // The flag is off for an invoke's content, whose end tag therefore needs no work.
      if (in_content_) close_content();
    } else if (name == "script") {
      in_script_ = false;
      std::string t = std::move(script_text_);
      script_text_.clear();
      // Inside a state or an action context a script is an executable action; only one outside
      // both is kept as a script of the document.
      if (context_ != Context::None || !open_frames_.empty()) return push_action(Action{ScriptAction{std::move(t)}});
      doc_scripts_.push_back(std::move(t));
    } else if (name == "if") {
      if (blocks_.empty()) return ScxmlError::misplaced("if", "no-compound-context");
      Block b = std::move(blocks_.back());
      // The block is popped before the finished action is pushed, so that the action lands in the
      // enclosing block or context and not in itself.
      blocks_.pop_back();
      if (!b.is_if) return ScxmlError::misplaced("if", "non-if-compound");
      return push_action(Action{IfAction{std::move(b.branches)}});
    } else if (name == "foreach") {
      return close_foreach();
    } else if (name == "invoke") {
      close_invoke();
    } else if (name == "send") {
      return finish_send();
    } else if (name == "assign") {
      // finish_assign dereferences the pending slot without a test, so a stray end tag has to be
      // stopped here.
      if (pending_assign_) return finish_assign();
    }
    return {};
  }

  void on_text(const xml::Event& ev) {
    // Text anywhere else, such as the indentation between elements, is dropped. Pieces are
    // appended because an element's text can arrive in several events.
    if (in_script_) script_text_ += ev.text;
    else if (in_data_) data_text_ += ev.text;
    else if (in_content_) content_text_ += ev.text;
  }

  // ---- captures ----
  Err capture_inline_xml(const xml::Event& first) {
    size_t begin = first.begin;
    // Starts at 1 because the opening tag was already taken by the main loop. For <a><b/></a> the
    // empty element changes nothing, and the end of a brings the count to 0.
    int count = 1;
    for (;;) {
      const xml::Event& ev = events_[pos_++];
      switch (ev.kind) {
        case EvKind::Error: return ScxmlError::xml(ev.text);
        case EvKind::Eof:
        case EvKind::Unclosed: --pos_; return ScxmlError::xml("unexpected EOF inside inline <data> XML");
        case EvKind::Start: ++count; break;
        case EvKind::End: --count; break;
        default: break;
      }
      if (count == 0) {
        // Cut from the source text rather than rebuilt from events, so prefixes, quoting and inner
        // spacing survive exactly as written.
        if (!inline_xml_) inline_xml_ = std::string(trim(text_.substr(begin, ev.end - begin)));
        return {};
      }
    }
  }

  Err inline_chart(const xml::Event& first) {
    size_t begin = first.begin;
    int count = 1;
    size_t end = begin;
    for (;;) {
      const xml::Event& ev = events_[pos_++];
      if (ev.kind == EvKind::Error) return ScxmlError::xml(ev.text);
      if (ev.kind == EvKind::Eof || ev.kind == EvKind::Unclosed) {
        --pos_;
        return ScxmlError::xml("unexpected EOF inside inline <scxml> child");
      }
      // Only scxml tags are counted, since a nested chart may contain further charts; other
      // elements are left for the child reader to judge.
      if (local_name(ev.name) == "scxml") {
        if (ev.kind == EvKind::Start) ++count;
        else if (ev.kind == EvKind::End) --count;
      }
      if (count == 0) {
        end = ev.end;
        break;
      }
    }
    std::string captured(trim(text_.substr(begin, end - begin)));
    // Runs a full parse one level deeper and passes any failure on, so a broken child chart fails
    // the outer document too.
    auto doc = check_inline_depth(depth_, captured);
    if (!doc) return doc.error();
    if (!invokes_.empty()) {
      invokes_.back().content_document = std::make_shared<const Document>(std::move(*doc));
    } else {
      // For an assign the parse above serves as validation only: the parsed Document is dropped
      // and the chart's source text becomes the value.
      pending_assign_->content = std::move(captured);
    }
    return {};
  }

  // ---- element readers ----
  Err open_state_frame(const xml::Event& ev, FrameKind kind) {
    std::optional<std::string> id, initial;
    for (const auto& [k, v] : ev.attrs) {
      auto ln = local_name(k);
      if (ln == "id") id = v;
      else if (ln == "initial") initial = v;
    }
    // Numbers start at 1 and follow document order, so a frame's number is its index in frames_
    // plus 1.
    uint32_t number = static_cast<uint32_t>(frames_.size() + 1);
    std::string text = id.value_or("");
    if (text.empty()) {
      // A third state element without an id becomes __gen_state_3. Underscores are added while
      // that name is already in use, and id_written stays false so that made-up names can be
      // recognised.
      text = fmt::format("__gen_state_{}", number);
      while (ids_.contains(text)) text += "_";
    }
    // A repeated id overwrites the earlier number. If elements 1 and 3 are both called a, finish
    // gives both nodes StateId 3, insert_state records the clash, and build fails with
    // DuplicateId.
    ids_[text] = StateId{number};
    // This must come before frames_.push_back, which may move the frames and leave f dangling.
    if (auto* f = top_frame()) f->children.push_back(text);
    StateFrame frame;
    frame.id = std::move(text);
    frame.id_written = id && !id->empty();
    frame.kind = kind;
    frame.initial = std::move(initial);
    frames_.push_back(std::move(frame));
    open_frames_.push_back(frames_.size() - 1);
    return {};
  }

  Err open_history(const xml::Event& ev) {
    // The history frame is the last one added at this point, which is why the type can be set
    // through frames_.back(). Without a type it stays shallow.
    if (auto e = open_state_frame(ev, FrameKind::History)) return e;
    if (auto t = last_attr(ev, "type")) {
      if (*t == "deep") frames_.back().deep = true;
      else if (*t == "shallow") frames_.back().deep = false;
      else return ScxmlError::unsupported_history_type(*t);
    }
    return {};
  }

  Err read_transition(const xml::Event& ev, bool has_body) {
    PendingTransition t;
    std::optional<std::string> type;
    for (const auto& [k, v] : ev.attrs) {
      auto ln = local_name(k);
      if (ln == "event") t.event = v;
      else if (ln == "cond") t.cond = v;
      else if (ln == "target") t.targets = split_ws(v);
      else if (ln == "type") type = v;
    }
    if (type) {
      if (*type == "internal") t.internal = true;
      else if (*type != "external") return ScxmlError::unsupported_transition_type(*type);
    }
    // The transition waits in pending_transition_ so that push_action can add its body;
    // close_transition files it at the end tag.
    if (has_body) {
      pending_transition_ = std::move(t);
      context_ = Context::Transition;
      return {};
    }
    if (in_initial_) {
      // Joined back into text because a state's initial is stored as a space-separated string,
      // whichever of its two sources it came from.
      if (!t.targets.empty()) initial_from_element_ = join(t.targets, " ");
      return {};
    }
    auto* f = top_frame();
    if (!f) return ScxmlError::misplaced("transition", "scxml");
    f->transitions.push_back(std::move(t));
    return {};
  }

  void close_transition() {
    if (!pending_transition_) return;
    PendingTransition t = std::move(*pending_transition_);
    pending_transition_.reset();
    auto* f = top_frame();
    if (in_initial_) {
      if (!t.targets.empty()) initial_from_element_ = join(t.targets, " ");
      // Actions in the body of an initial transition belong to the default entry, so they are kept
      // apart from the state's ordinary transitions.
      if (f) f->initial_actions = std::move(t.actions);
      return;
    }
    if (f) f->transitions.push_back(std::move(t));
  }

  Err read_invoke(const xml::Event& ev) {
    Invoke inv;
    inv.id = get_attr(ev, "id").value_or("");
    inv.type = get_attr(ev, "type").value_or("scxml");
    inv.autoforward = vorn::text::ascii_lower(get_attr(ev, "autoforward").value_or("")) == "true";
    inv.idlocation = get_attr(ev, "idlocation").value_or("");
    inv.src = get_attr(ev, "src").value_or("");
    inv.srcexpr = get_attr(ev, "srcexpr").value_or("");
    // Each listed name is shorthand for a param whose name and expression are the same, so "a b"
    // adds the pairs a, a and b, b ahead of any param children.
    for (auto& tok : split_ws(get_attr(ev, "namelist").value_or(""))) inv.params.push_back(Param{tok, tok});
    invokes_.push_back(std::move(inv));
    return {};
  }

  void close_invoke() {
    // The invoke leaves the stack even when no state is open to receive it, in which case it is
    // discarded.
    if (invokes_.empty()) return;
    Invoke inv = std::move(invokes_.back());
    invokes_.pop_back();
    if (auto* f = top_frame()) f->invokes.push_back(std::move(inv));
  }

  Err read_data(std::string id, std::optional<std::string> expr, std::optional<std::string> src) {
    // With ecmascript the expression stays text and remains attached to its state or to the
    // document. The typed model parses it as a literal right away and stores it in one map for the
    // whole chart, whichever state declared it.
    if (is_ecmascript()) {
      DataDecl d{std::move(id), std::move(expr), std::move(src), std::nullopt};
      if (auto* f = top_frame()) f->data.push_back(std::move(d));
      else doc_data_.push_back(std::move(d));
      return {};
    }
    // A declaration without an expression gives null, and a second one with the same id replaces
    // the first.
    Value v;
    if (expr) {
      auto lit = parse_literal(*expr);
      if (!lit) return ScxmlError::unsupported_expression("data", *expr);
      v = std::move(*lit);
    }
    data_values_[id] = std::move(v);
    return {};
  }

  Err close_data() {
    // All capture state is moved out and reset before any return, so the next data element starts
    // clean.
    std::string text = std::move(data_text_);
    std::string id = std::move(data_id_);
    data_text_.clear();
    data_id_.clear();
    in_data_ = false;
    auto inline_xml = std::move(inline_xml_);
    inline_xml_.reset();
    if (inline_xml) {
      if (is_ecmascript()) {
        DataDecl d{std::move(id), std::nullopt, std::nullopt, std::move(*inline_xml)};
        if (auto* f = top_frame()) f->data.push_back(std::move(d));
        else doc_data_.push_back(std::move(d));
      } else {
        data_values_[id] = Value::string(std::move(*inline_xml));
      }
      return {};
    }
    std::string_view t = trim(text);
    std::optional<std::string> expr;
    // The two models read plain text differently: a body of 5 is the number 5 under typed rules,
    // but content_expr_text turns it into the quoted string "5" for ecmascript.
    if (!t.empty()) expr = is_ecmascript() ? content_expr_text(t) : std::string(t);
    return read_data(std::move(id), std::move(expr), std::nullopt);
  }

  void close_content() {
    in_content_ = false;
    auto inline_xml = std::move(inline_xml_);
    inline_xml_.reset();
    auto* f = top_frame();
    if (inline_xml) {
      // A pending send takes precedence over donedata, for markup here and for text below. Markup
      // in turn wins over any text around it.
      if (pending_send_) pending_send_->content_markup = std::move(*inline_xml);
      else if (in_donedata_ && f) f->donedata_content = Value::markup(std::move(*inline_xml));
      return;
    }
    std::string text = std::move(content_text_);
    content_text_.clear();
    std::string_view t = trim(text);
    // Blank content leaves the target's content unset, which is different from an empty string.
    if (t.empty()) return;
    if (pending_send_) pending_send_->content_text = std::string(t);
    else if (in_donedata_ && f) f->donedata_content = parse_content_value(t);
  }

  void read_foreach(const xml::Event& ev) {
    Block b;
    b.is_if = false;
    b.foreach.array = get_attr(ev, "array").value_or("");
    b.foreach.item = get_attr(ev, "item").value_or("");
    b.foreach.index = get_attr(ev, "index");
    blocks_.push_back(std::move(b));
  }

  Err close_foreach() {
    if (blocks_.empty()) return ScxmlError::misplaced("foreach", "no-compound-context");
    // Popped first for the same reason as an if: the finished foreach belongs to whatever encloses
    // it.
    Block b = std::move(blocks_.back());
    blocks_.pop_back();
    if (b.is_if) return ScxmlError::misplaced("foreach", "non-foreach-compound");
    return push_action(Action{std::move(b.foreach)});
  }

  Err read_elseif(const xml::Event& ev) {
    auto cond = parse_condition(get_attr(ev, "cond"), is_ecmascript());
    if (!cond) return cond.error();
    if (blocks_.empty() || !blocks_.back().is_if) return ScxmlError::misplaced("elseif", "non-if-context");
    // Opening a new branch is enough to redirect what follows, because push_action writes to the
    // last branch.
    blocks_.back().branches.push_back(Branch{std::move(*cond), {}});
    return {};
  }

  Err read_else() {
    if (blocks_.empty() || !blocks_.back().is_if) return ScxmlError::misplaced("else", "non-if-context");
    // The default Condition is also what parse_condition returns for a missing guard, so an else
    // is stored as a branch without a guard.
    blocks_.back().branches.push_back(Branch{Condition{}, {}});
    return {};
  }

  Err read_cancel(const xml::Event& ev) {
    CancelAction c;
    for (const auto& [k, v] : ev.attrs) {
      auto ln = local_name(k);
      // Three spellings fill the same field; if several are present, the last one in the tag wins.
      if (ln == "sendid" || ln == "id" || ln == "send_id") c.sendid = v;
      else if (ln == "sendidexpr") c.sendidexpr = v;
    }
    return push_action(Action{std::move(c)});
  }

  void read_assign(const xml::Event& ev) {
    PendingAssign a;
    for (const auto& [k, v] : ev.attrs) {
      auto ln = local_name(k);
      if (ln == "location") a.location = v;
      else if (ln == "expr") a.expr = v;
    }
    pending_assign_ = std::move(a);
  }

  Err finish_assign() {
    // Requires a pending assign, which both callers make sure of. The slot is emptied before any
    // error can return.
    PendingAssign a = std::move(*pending_assign_);
    pending_assign_.reset();
    if (is_ecmascript()) {
      // Captured chart text must become a JSON string literal here, because the action holds an
      // expression to be evaluated and not a value. Content wins over expr.
      std::string expr = a.content ? json_quote(*a.content) : a.expr.value_or("");
      return push_action(Action{ScriptAssignAction{std::move(a.location), std::move(expr)}});
    }
    // With neither content nor expr, the location is assigned null.
    Value v;
    if (a.content) {
      v = Value::string(std::move(*a.content));
    } else if (a.expr) {
      auto lit = parse_literal(*a.expr);
      if (!lit) return ScxmlError::unsupported_expression("assign", *a.expr);
      v = std::move(*lit);
    }
    return push_action(Action{AssignAction{std::move(a.location), std::move(v)}});
  }

  Err read_send(const xml::Event& ev) {
    PendingSend p;
    SendAction& s = p.send;
    std::string delay, namelist;
    for (const auto& [k, v] : ev.attrs) {
      auto ln = local_name(k);
      if (ln == "id") s.id = v;
      else if (ln == "type") s.type = v;
      else if (ln == "event") s.event = v;
      else if (ln == "delay") delay = v;
      else if (ln == "target") s.target = v;
      else if (ln == "namelist") namelist = v;
      else if (ln == "eventexpr") s.eventexpr = v;
      else if (ln == "delayexpr") s.delayexpr = v;
      else if (ln == "idlocation") s.idlocation = v;
      else if (ln == "targetexpr") s.targetexpr = v;
    }
    if (!delay.empty()) {
      // A malformed delay is an error, whereas a blank one counts as 0; "1.5s" gives 1500.
      auto ms = parse_delay(delay);
      if (!ms) return ScxmlError::unsupported_expression("send.delay", delay);
      s.delay_ms = *ms;
    }
    // A delayexpr that is just a quoted string needs no evaluation: '2s' becomes delay_ms 2000,
    // replacing any delay attribute, and the expression is cleared. Everything else stays in
    // delayexpr.
    if (!s.delayexpr.empty()) {
      if (auto lit = parse_literal(s.delayexpr); lit && lit->is_string()) {
        if (auto ms = parse_delay(std::get<std::string>(lit->v))) {
          s.delay_ms = *ms;
          s.delayexpr.clear();
        }
      }
    }
    for (auto& tok : split_ws(namelist)) s.params.push_back(Param{tok, tok});
    pending_send_ = std::move(p);
    return {};
  }

  Err finish_send() {
    if (!pending_send_) return {};
    PendingSend p = std::move(*pending_send_);
    pending_send_.reset();
    // Markup and text yield different kinds of Value, so a receiver can tell captured XML from a
    // string that merely looks like it.
    if (p.content_markup) p.send.content = Value::markup(std::move(*p.content_markup));
    else if (p.content_text) p.send.content = parse_content_value(*p.content_text);
    return push_action(Action{std::move(p.send)});
  }

  Err read_param(const xml::Event& ev) {
    // A param with no owner is ignored rather than reported.
    if (!in_donedata_ && !pending_send_ && invokes_.empty()) return {};
    std::string name;
    std::optional<std::string> expr, location;
    for (const auto& [k, v] : ev.attrs) {
      auto ln = local_name(k);
      if (ln == "name") name = v;
      else if (ln == "expr") expr = v;
      else if (ln == "location") location = v;
    }
    Param p;
    // expr is preferred to location, and a missing name falls back to the location: location="x.y"
    // alone gives both name and expression x.y.
    p.expr = expr ? *expr : location.value_or("");
    p.name = (name.empty() && location) ? *location : name;
    // The order matters when owners nest: an open donedata takes the param first, then a pending
    // send, then the innermost invoke.
    if (in_donedata_) {
      if (auto* f = top_frame()) f->donedata_params.push_back(std::move(p));
    } else if (pending_send_) {
      pending_send_->send.params.push_back(std::move(p));
    } else {
      invokes_.back().params.push_back(std::move(p));
    }
    return {};
  }

  std::string log_text(const xml::Event& ev) {
    std::string text;
    for (const auto& [k, v] : ev.attrs) {
      auto ln = local_name(k);
      if (ln == "expr") {
        auto lit = Value::deserialize(v);
        if (lit && lit->is_string()) {
          text = std::get<std::string>(lit->v);
        } else {
          // An expression that isn't a JSON string is used as text with the quotes stripped from
          // both ends, so 'hello' gives hello and a bare name stays as it is.
          size_t a = v.find_first_not_of("'\"");
          size_t b = v.find_last_not_of("'\"");
          text = a == std::string::npos ? std::string() : v.substr(a, b - a + 1);
        }
      } else if (ln == "label") {
        // A label counts only while the text is still empty; an expr that comes later in the tag
        // overwrites it.
        if (text.empty()) text = v;
      }
    }
    return text;
  }

  Err push_action(Action a) {
    // An open if or foreach always takes the action, ahead of the context, so nested blocks fill
    // from the inside out. The context is consulted only for the outermost action.
    if (!blocks_.empty()) {
      Block& b = blocks_.back();
      if (b.is_if) b.branches.back().actions.push_back(std::move(a));
      else b.foreach.body.push_back(std::move(a));
      return {};
    }
    switch (context_) {
      case Context::OnEntry:
      case Context::OnExit: {
        auto* f = top_frame();
        if (!f) return ScxmlError::misplaced("executable", "non-state-context");
        (context_ == Context::OnEntry ? f->onentry : f->onexit).push_back(std::move(a));
        return {};
      }
      case Context::Transition:
        if (!pending_transition_) return ScxmlError::misplaced("executable", "transition-context-without-pending");
        pending_transition_->actions.push_back(std::move(a));
        return {};
      case Context::Finalize:
        if (invokes_.empty()) return ScxmlError::misplaced("executable", "finalize-context-without-invoke");
        invokes_.back().finalize.push_back(std::move(a));
        return {};
      case Context::None: break;
    }
    return ScxmlError::misplaced("executable", "non-action-context");
  }

  // ---- end of document ----
  std::expected<Document, ScxmlError> finish() {
    if (!root_seen_) return std::unexpected(ScxmlError::missing_root());
    if (root_datamodel_ && *root_datamodel_ != "null" && *root_datamodel_ != "tarn-typed" &&
        *root_datamodel_ != "ecmascript")
      return std::unexpected(ScxmlError::unsupported_datamodel(*root_datamodel_));
    bool ecma = is_ecmascript();

    // Knowing every id that has a parent lets the default initial be the first top-level state in
    // document order when the root names none.
    std::set<std::string> child_ids;
    for (const auto& f : frames_)
      for (const auto& c : f.children) child_ids.insert(c);
    std::optional<std::string> initial_text = root_initial_;
    if (!initial_text) {
      for (const auto& f : frames_)
        if (!child_ids.contains(f.id)) { initial_text = f.id; break; }
    }
    if (!initial_text) return std::unexpected(ScxmlError::missing_root());
    auto tokens = split_ws(*initial_text);
    // A blank initial attribute ends here as an error; the fallback above is used only when the
    // attribute is absent.
    if (tokens.empty()) return std::unexpected(ScxmlError::missing_root());
    auto lookup = [&](const std::string& t) -> std::optional<StateId> {
      auto it = ids_.find(t);
      if (it == ids_.end()) return std::nullopt;
      return it->second;
    };
    DocumentBuilder builder(doc_name_);
    std::vector<StateId> extra;
    for (size_t i = 0; i < tokens.size(); ++i) {
      auto id = lookup(tokens[i]);
      if (!id) return std::unexpected(ScxmlError::unknown_target(tokens[i]));
      // With initial="a b", a becomes the document's initial and b goes to the extra initials.
      if (i == 0) builder.set_initial(*id);
      else extra.push_back(*id);
    }
    builder.set_extra_initials(std::move(extra));
    builder.set_datamodel(root_datamodel_.value_or("tarn-typed"));

    std::map<StateId, Actions> initial_actions;
    std::map<StateId, std::vector<StateId>> initial_sets;
    std::map<StateId, std::vector<DataDecl>> state_data;
    for (auto& f : frames_) {
      // This lookup can't fail, since open_state_frame registered an id for every frame.
      StateId sid = ids_.at(f.id);
      if (!f.initial_actions.empty()) initial_actions[sid] = std::move(f.initial_actions);
      if (!f.data.empty()) state_data[sid] = std::move(f.data);
      StateNode node;
      node.id = sid;
      node.name = f.id;
      node.id_written = f.id_written;
      node.onentry = split_action_blocks(std::move(f.onentry), f.onentry_starts);
      node.onexit = split_action_blocks(std::move(f.onexit), f.onexit_starts);
      std::vector<Transition> transitions;
      // Transitions are converted for every kind of frame, so an unknown target or bad guard is
      // reported even where the result isn't used below.
      for (auto& pt : f.transitions) {
        Transition t;
        for (const auto& tok : pt.targets) {
          auto id = lookup(tok);
          if (!id) return std::unexpected(ScxmlError::unknown_target(tok));
          t.targets.push_back(*id);
        }
        auto cond = parse_condition(pt.cond, ecma);
        if (!cond) return std::unexpected(cond.error());
        t.cond = std::move(*cond);
        t.event = std::move(pt.event);
        t.internal = pt.internal;
        t.actions = std::move(pt.actions);
        transitions.push_back(std::move(t));
      }
      node.invokes = std::move(f.invokes);
      switch (f.kind) {
        // Whether a state is atomic or compound is known only now, when all of its children have
        // been seen. An initial on a childless state is therefore ignored.
        case FrameKind::State: node.kind = f.children.empty() ? StateKind::Atomic : StateKind::Compound; break;
        case FrameKind::Parallel: node.kind = StateKind::Parallel; break;
        case FrameKind::Final: node.kind = StateKind::Final; break;
        case FrameKind::History: node.kind = StateKind::History; break;
      }
      if (node.kind == StateKind::Compound || node.kind == StateKind::Parallel)
        for (const auto& c : f.children) node.children.push_back(ids_.at(c));
      if (node.kind == StateKind::Compound) {
        if (f.initial) {
          auto toks = split_ws(*f.initial);
          if (toks.empty()) return std::unexpected(ScxmlError::unknown_initial(f.id, *f.initial));
          std::vector<StateId> set;
          for (const auto& tok : toks) {
            auto id = lookup(tok);
            if (!id) return std::unexpected(ScxmlError::unknown_initial(f.id, tok));
            set.push_back(*id);
          }
          node.initial = set.front();
          // For initial="a b" the node's own initial is a and the stored set is {a, b}. A single
          // token needs no set.
          if (set.size() >= 2) initial_sets[sid] = std::move(set);
        } else {
          // Compound was chosen because there are children, so front() has an element to return.
          node.initial = node.children.front();
        }
      }
      if (node.kind == StateKind::History) {
        if (!f.transitions.empty()) {
          // A history state uses its first transition only, as the default to enter, and just the
          // first target of that one.
          const auto& first = f.transitions.front();
          if (!first.targets.empty()) {
            auto id = lookup(first.targets.front());
            if (!id) return std::unexpected(ScxmlError::unknown_target(first.targets.front()));
            node.default_target = *id;
          }
          // The actions come from the converted list because the loop above has already moved them
          // out of f.transitions.
          node.default_actions = std::move(transitions.front().actions);
        }
        node.deep = f.deep;
        node.onentry.clear();
        node.onexit.clear();
        node.invokes.clear();
      } else if (node.kind == StateKind::Final) {
        node.donedata_params = std::move(f.donedata_params);
        node.donedata_expr = std::move(f.donedata_expr);
        node.donedata_content = std::move(f.donedata_content);
        node.invokes.clear();
      } else {
        node.transitions = std::move(transitions);
      }
      builder.insert_state(std::move(node));
    }
    builder.set_data_model_values(std::move(data_values_), {});
    builder.set_data(std::move(doc_data_));
    builder.set_scripts(std::move(doc_scripts_));
    builder.set_initial_actions(std::move(initial_actions));
    builder.set_initial_sets(std::move(initial_sets));
    builder.set_state_data(std::move(state_data));
    // An empty string makes build choose its default binding.
    builder.set_binding(root_binding_.value_or(""));
    auto doc = std::move(builder).build();
    // Errors from the builder are wrapped as Xml errors, so callers see a single error type and
    // the rule that was broken appears in the reason text.
    if (!doc) return std::unexpected(ScxmlError::xml(display_text(doc.error())));
    return std::move(*doc);
  }

  std::string_view text_;
  unsigned depth_;
  std::vector<xml::Event> events_;
  size_t pos_ = 0;

  // Every state element ever opened, in document order; nothing is removed before finish.
  std::vector<StateFrame> frames_;
  // Indices of the frames still open, innermost last. Pointers wouldn't do, because frames_ moves
  // its elements as it grows.
  std::vector<size_t> open_frames_;
  // Invokes whose end tag hasn't come yet. Being non-empty is what tells other handlers that they
  // are inside an invoke.
  std::vector<Invoke> invokes_;
  std::string doc_name_ = "scxml";
  std::vector<Block> blocks_;
  std::vector<DataDecl> doc_data_;
  std::vector<std::string> doc_scripts_;
  std::string script_text_, data_text_, data_id_, content_text_;
  // Target text of a transition inside an initial element, held until that element closes.
  std::optional<std::string> initial_from_element_;
  std::optional<std::string> root_initial_, root_datamodel_, root_binding_;
  std::optional<PendingTransition> pending_transition_;
  std::optional<PendingSend> pending_send_;
  // The first element captured inside the current data or content; close_data and close_content
  // take it and reset it.
  std::optional<std::string> inline_xml_;
  std::optional<PendingAssign> pending_assign_;
  std::map<std::string, StateId> ids_;
  // Filled by the typed models only; ecmascript declarations go to doc_data_ or to a frame's data.
  std::map<std::string, Value> data_values_;
  bool in_initial_ = false, in_datamodel_ = false, in_script_ = false, in_data_ = false,
       in_donedata_ = false, in_content_ = false;
  Context context_ = Context::None;
  bool root_seen_ = false;
};

}  // namespace

std::expected<Document, ScxmlError> parse_scxml(std::string_view text) {
  ScxmlReader reader(text, 0);
  return reader.read_document();
}

// Despite its name this parses the child chart as well as checking the limit, and it recurses
// through inline_chart. The outermost reader has depth 0, so a limit of 3 would allow the depths
// 0, 1 and 2.
std::expected<Document, ScxmlError> check_inline_depth(unsigned depth, std::string_view text) {
  if (depth + 1 >= kInlineChartDepthLimit)
    return std::unexpected(ScxmlError::xml(
        fmt::format("inline <scxml> nesting exceeds the {}-level parse-depth limit", kInlineChartDepthLimit)));
  ScxmlReader reader(text, depth + 1);
  return reader.read_document();
}

// ---- text grammars ----------------------------------------------------------

std::expected<Condition, ScxmlError> parse_condition(const std::optional<std::string>& guard, bool ecmascript) {
  // A missing or blank guard returns this default under every datamodel.
  Condition c;
  if (!guard) return c;
  std::string_view t = trim(*guard);
  if (t.empty()) return c;
  if (ecmascript) {
    c.kind = Condition::Kind::Script;
    // A script guard isn't checked here, and it keeps its original text including outer white
    // space.
    c.text = *guard;
    return c;
  }
  // In('s1') gives the kind In with the text s1, with or without the quotes. In() has no name
  // left, falls through to the checks below, and is rejected because a parenthesis is no location
  // character.
  if (t.size() >= 4 && t.starts_with("In(") && t.ends_with(")")) {
    std::string_view inner = trim(t.substr(3, t.size() - 4));
    size_t a = inner.find_first_not_of("'\"");
    if (a != std::string_view::npos) {
      size_t b = inner.find_last_not_of("'\"");
      c.kind = Condition::Kind::In;
      c.text = std::string(inner.substr(a, b - a + 1));
      return c;
    }
  }
  static constexpr std::pair<std::string_view, Condition::Kind> ops[] = {
      {"==", Condition::Kind::Eq}, {"!=", Condition::Kind::Ne}, {"<", Condition::Kind::Lt}, {">", Condition::Kind::Gt}};
  // Operators are tried in table order, not by position in the text. "count == 3" gives the text
  // count and the value 3, while "x<=3" matches < and fails because "=3" is no literal.
  for (const auto& [op, kind] : ops) {
    size_t at = t.find(op);
    if (at == std::string_view::npos) continue;
    auto lit = parse_literal(t.substr(at + op.size()));
    if (!lit) return std::unexpected(ScxmlError::unsupported_expression("cond", std::string(t)));
    c.kind = kind;
    c.text = std::string(trim(t.substr(0, at)));
    c.value = std::move(*lit);
    return c;
  }
  size_t pos = 0;
  // Without an operator the whole guard must be a single location, to be tested for truthiness, so
  // a space or a call is an error.
  while (pos < t.size()) {
    if (!location_char(vorn::text::next_code_point(t, pos)))
      return std::unexpected(ScxmlError::unsupported_expression("cond", std::string(t)));
  }
  c.kind = Condition::Kind::Truthy;
  c.text = std::string(t);
  return c;
}

std::optional<Value> parse_literal(std::string_view text) {
  std::string_view t = trim(text);
  // A single-quoted string is taken literally, without escape handling. The size test keeps a lone
  // quote from counting as both the opening and the closing one.
  if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') return Value::string(std::string(t.substr(1, t.size() - 2)));
  if (t.empty()) return std::nullopt;
  auto v = Value::deserialize(t);
  if (!v) return std::nullopt;
  return std::move(*v);
}

Value parse_content_value(std::string_view text) {
  std::string_view t = trim(text);
  // Only arrays and objects are read as JSON. The text 42 stays a string, and a malformed object
  // falls back to a string with its white space collapsed instead of failing.
  if (!t.empty() && (t.front() == '[' || t.front() == '{')) {
    if (auto v = Value::deserialize(t); v && (v->is_array() || v->is_object())) return std::move(*v);
  }
  return Value::string(collapse_ws(t));
}

// Makes the same choice as parse_content_value but returns expression text: the original JSON for
// an array or object, otherwise a quoted string literal.
std::string content_expr_text(std::string_view text) {
  std::string_view t = trim(text);
  if (!t.empty() && (t.front() == '[' || t.front() == '{')) {
    if (auto v = Value::deserialize(t); v && (v->is_array() || v->is_object())) return std::string(t);
  }
  return json_quote(collapse_ws(t));
}

std::optional<uint64_t> parse_delay(std::string_view text) {
  std::string_view t = trim(text);
  if (t.empty()) return 0;
  double scale = 1;
  std::string_view num = t;
  // The ms suffix must be tested before s, because it ends in s too; otherwise "5ms" would leave
  // "5m" as the number. Without a unit the number counts as milliseconds.
  if (t.size() > 1 && t.ends_with("ms")) {
    num = trim(t.substr(0, t.size() - 2));
  } else if (t.ends_with("s")) {
    num = trim(t.substr(0, t.size() - 1));
    scale = 1000;
  }
  // std::from_chars doesn't accept a leading plus sign, so it is removed first.
  if (!num.empty() && num.front() == '+') num.remove_prefix(1);
  if (num.empty()) return std::nullopt;
  double d = 0;
  auto r = std::from_chars(num.data(), num.data() + num.size(), d);
  // The whole number must be consumed, so "5x" is rejected instead of being read as 5.
  if (r.ec != std::errc() || r.ptr != num.data() + num.size()) {
    // Out-of-range magnitudes still saturate.
    if (r.ec == std::errc::result_out_of_range && r.ptr == num.data() + num.size()) {
      return num.front() == '-' ? 0 : std::numeric_limits<uint64_t>::max();
    }
    return std::nullopt;
  }
  d *= scale;
  // Negative delays and NaN become 0, because from_chars accepts words such as nan and inf as
  // numbers.
  if (std::isnan(d) || d <= 0) return 0;
  // As a double this constant rounds to 2 to the power of 64, so anything that passes fits in
  // uint64_t. Casting a larger value would be undefined behaviour.
  if (d >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  // The cast drops fractions of a millisecond, so "0.5ms" gives 0.
  return static_cast<uint64_t>(d);
}

}  // namespace statecharts
