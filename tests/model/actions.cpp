/*
 * Gives each action a one-line text form, reads such lines back, and makes random actions that
 * suit a given situation. Printing and parsing share one table of names and one order of
 * arguments, so a change to either side must be made to the other. For random actions, `next`
 * draws a number, finds the band it falls in and hands over to a helper for that kind of action.
 * All draws go through `Source`, which takes them from a random engine or from supplied bytes and
 * keeps its state in the generator. The order and number of draws therefore decide what a seed or
 * a byte string produces.
 */
#include "tests/model/actions.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

namespace penlark::model {

// ---- Text form -----------------------------------------------------------------------------------

namespace {

using Kind = Action::Kind;

// Read in both directions: `to_string` looks a name up by kind, `parse_action` a kind by name.
// Each name must therefore be unique and a single word without spaces. A kind left out here would
// print without a name, and no line could be parsed into it.
const std::vector<std::pair<Kind, std::string_view>> &kind_names() {
  static const std::vector<std::pair<Kind, std::string_view>> names = {
      {Kind::Type, "type"},
      {Kind::Commit, "commit"},
      {Kind::Commit_range, "commit_range"},
      {Kind::Key, "key"},
      {Kind::Down, "down"},
      {Kind::Drag, "drag"},
      {Kind::Up, "up"},
      {Kind::Scroll, "scroll"},
      {Kind::Resize, "resize"},
      {Kind::Close, "close"},
      {Kind::Reopen, "reopen"},
      {Kind::Restart, "restart"},
      {Kind::Restart_with, "restart_with"},
      {Kind::Undo, "undo"},
      {Kind::Redo, "redo"},
      {Kind::Cut, "cut"},
      {Kind::Copy, "copy"},
      {Kind::Paste, "paste"},
      {Kind::Offer, "offer"},
      {Kind::Pause, "pause"},
      {Kind::Add_next, "add_next"},
      {Kind::Add_all, "add_all"},
      {Kind::Add_carets, "add_carets"},
  };
  return names;
}

// `to_chars` without a precision writes the shortest digits that read back as the same double, so
// a coordinate survives the trip through text unchanged: 30.0 becomes "30" and 2.5 becomes "2.5".
// The longest such form is far shorter than the buffer.
std::string number(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

// Decodes one UTF-8 sequence at s[i]; -1 for a byte that does not start one.
std::pair<std::int32_t, std::size_t> decode(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte,
  // or 0xF8 and above, matches no pattern and gets 0.
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // Failures report a length of 1, so the caller steps over just this byte and tries again at the
  // next one. A sequence cut off by the end of the text is handled the same way, byte by byte.
  if (len == 0 || i + len > s.size()) return {-1, 1};
  std::int32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return {-1, 1};
    // Each continuation byte adds six bits. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 is
    // 0xE9.
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are bytes, not characters.
  const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  // C0 AF, for example, computes to 0x2F with a length of 2. Accepted as a character it would be
  // written as a plain slash and read back as one byte instead of two.
  if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {-1, 1};
  return {cp, len};
}

// The reverse of `decode`: the lead byte holds the length mark and the highest bits, each later
// byte six more. 0x20AC becomes E2 82 AC.
void encode(std::string &out, std::int32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    auto [cp, len] = decode(s, i);
    char buf[16];
    if (cp < 0) {
      // The cast to unsigned char keeps a byte such as 0xFF from being sign-extended and printed
      // as FFFFFFFF.
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(s[i]));
      out += buf;
    } else if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp >= 0x20 && cp < 0x7F) {
      out += static_cast<char>(cp);
    } else {
      std::snprintf(buf, sizeof buf, "\\u{%X}", static_cast<unsigned>(cp));
      out += buf;
    }
    i += len;
  }
  return out + "\"";
}

// Words separated by spaces; a quoted string is one word (unquoted, escapes decoded).
std::optional<std::vector<std::string>> words(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    // Runs of spaces produce no empty words. An empty word can only come from a pair of quotes
    // with nothing between them, which is how empty text is kept as an argument.
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    std::string w;
    // Quotes matter only at the start of a word; further in, they and backslashes are ordinary
    // characters.
    if (line[i] != '"') {
      while (i < line.size() && line[i] != ' ') w += line[i++];
      out.push_back(std::move(w));
      continue;
    }
    ++i;
    for (;;) {
      // The line ended before the closing quote, so the whole line is refused rather than returned
      // in part.
      if (i >= line.size()) return std::nullopt;
      char c = line[i++];
      if (c == '"') break;
      if (c != '\\') {
        w += c;
        continue;
      }
      if (i >= line.size()) return std::nullopt;
      char e = line[i++];
      if (e == 'n') {
        w += '\n';
      } else if (e == 'x') {
        if (i + 2 > line.size()) return std::nullopt;
        w += static_cast<char>(std::stoi(std::string(line.substr(i, 2)), nullptr, 16));
        i += 2;
      } else if (e == 'u') {
        auto close = line.find('}', i);
        if (i >= line.size() || line[i] != '{' || close == std::string_view::npos) return std::nullopt;
        encode(w, static_cast<std::int32_t>(std::stol(std::string(line.substr(i + 1, close - i - 1)), nullptr, 16)));
        i = close + 1;
      } else {
        w += e;
      }
    }
    out.push_back(std::move(w));
  }
  return out;
}

// The whole string must be a number: `from_chars` stops at the first character it cannot use, so
// the end pointer is compared too. "12x" and the empty string give nullopt, and the locale has no
// influence.
std::optional<double> to_double(const std::string &s) {
  double x = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), x);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return x;
}

// As strict as `to_double`: "1.5" stops at the point and is refused, and a value beyond 64 bits
// sets an error code instead of wrapping.
std::optional<std::int64_t> to_int(const std::string &s) {
  std::int64_t x = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), x);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return x;
}

}  // namespace

// Writes the name, then the arguments in the order `parse_action` expects them. Free text is
// quoted; key selectors and the words for redo and carets are not, so they must contain no spaces.
std::string to_string(const Action &a) {
  std::string out;
  for (const auto &[k, name] : kind_names())
    if (k == a.kind) out = name;
  switch (a.kind) {
    case Kind::Type:
    case Kind::Commit:
    case Kind::Offer:
      out += " " + quoted(a.text);
      break;
    case Kind::Redo:
    case Kind::Add_carets:
      out += " " + a.text;
      break;
    case Kind::Pause:
      out += " " + std::to_string(a.ms);
      break;
    case Kind::Undo:
    case Kind::Cut:
    case Kind::Copy:
    case Kind::Paste:
    case Kind::Add_next:
    case Kind::Add_all:
      break;
    case Kind::Commit_range:
      out += " " + std::to_string(a.start) + " " + std::to_string(a.stop) + " " + quoted(a.text);
      break;
    case Kind::Key:
      out += " " + a.text;
      break;
    case Kind::Down:
      out += " " + number(a.point.x) + " " + number(a.point.y);
      // Optional parts are written only when they differ from a plain single click. The parser
      // leaves them alone when they are absent, so reading the line back relies on a new Action
      // starting with one click and no modifiers.
      if (a.clicks != 1) out += " clicks:" + std::to_string(a.clicks);
      if (a.shift) out += " shift";
      if (a.ctrl) out += " ctrl";
      break;
    case Kind::Drag:
    case Kind::Up:
      out += " " + number(a.point.x) + " " + number(a.point.y);
      break;
    case Kind::Scroll:
      out +=
          " " + number(a.point.x) + " " + number(a.point.y) + " " + number(a.dy) + (a.precise ? " points" : " lines");
      break;
    case Kind::Resize:
      out += " " + number(a.size.width) + " " + number(a.size.height);
      break;
    case Kind::Restart_with:
      // One anchor:extent word per selection, for example "restart_with 3:7 10:10". With no
      // selections the name stands alone, which the parser accepts.
      for (const auto &s : a.stored) out += " " + std::to_string(s.anchor) + ":" + std::to_string(s.extent);
      break;
    case Kind::Close:
    case Kind::Reopen:
    case Kind::Restart:
      break;
  }
  if (!a.draw) out += " nodraw";
  return out;
}

// Accepts a line only if its name is known and its arguments have the right number and form;
// anything left over or malformed gives nullopt instead of a half-filled action.
std::optional<Action> parse_action(std::string_view line) {
  auto ws = words(line);
  if (!ws || ws->empty()) return std::nullopt;
  std::vector<std::string> w = std::move(*ws);
  Action a;
  if (w.back() == "nodraw") {
    a.draw = false;
    w.pop_back();
  }
  auto it = std::find_if(kind_names().begin(), kind_names().end(), [&](const auto &e) { return e.second == w[0]; });
  if (it == kind_names().end()) return std::nullopt;
  a.kind = it->first;
  // Counts the arguments after the name, hence the extra one for w[0].
  auto need = [&](std::size_t n) { return w.size() == n + 1; };
  // Reads w[i] and w[i + 1] without checking that they exist. Callers must test the word count
  // first, and do so to the left of || so that this call is skipped when words are missing.
  auto point_at = [&](std::size_t i) -> bool {
    auto x = to_double(w[i]);
    auto y = to_double(w[i + 1]);
    if (!x || !y) return false;
    a.point = {*x, *y};
    return true;
  };
  switch (a.kind) {
    case Kind::Type:
    case Kind::Commit:
    case Kind::Key:
    case Kind::Offer:
      if (!need(1)) return std::nullopt;
      a.text = w[1];
      return a;
    case Kind::Redo:
      // Both shortcuts mean redo, and the text records which of them is pressed; no other spelling
      // is accepted.
      if (!need(1) || (w[1] != "ctrl+y" && w[1] != "ctrl+shift+z")) return std::nullopt;
      a.text = w[1];
      return a;
    case Kind::Add_carets:
      if (!need(1) || (w[1] != "up" && w[1] != "down")) return std::nullopt;
      a.text = w[1];
      return a;
    case Kind::Pause: {
      // A missing or extra argument and a malformed number both end up as nullopt here, so the
      // next line needs a single test for them and for negative times.
      auto ms = need(1) ? to_int(w[1]) : std::nullopt;
      if (!ms || *ms < 0) return std::nullopt;
      a.ms = *ms;
      return a;
    }
    case Kind::Commit_range: {
      if (!need(3)) return std::nullopt;
      auto s = to_int(w[1]);
      auto e = to_int(w[2]);
      if (!s || !e) return std::nullopt;
      a.start = *s;
      a.stop = *e;
      a.text = w[3];
      return a;
    }
    case Kind::Down:
      if (w.size() < 3 || !point_at(1)) return std::nullopt;
      for (std::size_t i = 3; i < w.size(); ++i) {
        // The !a.shift test makes a repeated "shift" fall through to the final else and be
        // refused; "ctrl" works likewise. Modifiers and the click count may come in any order.
        if (w[i] == "shift" && !a.shift) {
          a.shift = true;
        } else if (w[i] == "ctrl" && !a.ctrl) {
          a.ctrl = true;
        } else if (w[i].rfind("clicks:", 0) == 0) {
          // 7 is the length of "clicks:", so "clicks:2" leaves "2" to be parsed.
          auto n = to_int(w[i].substr(7));
          if (!n || *n < 1 || *n > 3) return std::nullopt;
          a.clicks = static_cast<int>(*n);
        } else {
          return std::nullopt;
        }
      }
      return a;
    case Kind::Drag:
    case Kind::Up:
      if (!need(2) || !point_at(1)) return std::nullopt;
      return a;
    case Kind::Scroll: {
      if (!need(4) || !point_at(1)) return std::nullopt;
      auto dy = to_double(w[3]);
      if (!dy || (w[4] != "points" && w[4] != "lines")) return std::nullopt;
      a.dy = *dy;
      a.precise = w[4] == "points";
      return a;
    }
    case Kind::Resize: {
      if (!need(2)) return std::nullopt;
      auto wd = to_double(w[1]);
      auto ht = to_double(w[2]);
      if (!wd || !ht) return std::nullopt;
      a.size = {*wd, *ht};
      return a;
    }
    case Kind::Restart_with:
      // Any number of pairs is accepted, none included. Values are not compared with each other or
      // with a text, so "-1:4" and "9:2" are valid: out-of-range and backward selections are among
      // what `restart_with` generates.
      for (std::size_t i = 1; i < w.size(); ++i) {
        auto colon = w[i].find(':');
        if (colon == std::string::npos) return std::nullopt;
        auto an = to_int(w[i].substr(0, colon));
        auto ex = to_int(w[i].substr(colon + 1));
        if (!an || !ex) return std::nullopt;
        a.stored.push_back({*an, *ex});
      }
      return a;
    case Kind::Close:
    case Kind::Reopen:
    case Kind::Restart:
    case Kind::Undo:
    case Kind::Cut:
    case Kind::Copy:
    case Kind::Paste:
    case Kind::Add_next:
    case Kind::Add_all:
      if (!need(0)) return std::nullopt;
      return a;
  }
  // Every kind in the name table returns from its own case above. A kind added to the table
  // without a case would arrive here, and its lines would be refused.
  return std::nullopt;
}

// ---- Random actions ------------------------------------------------------------------------------

namespace {

// Pieces of text to type: ASCII (words and spaces make soft wraps), characters of two, three
// and four bytes, and user-perceived characters of several code points, some of them split so
// that typing builds a cluster out of separate keys.
const std::vector<std::string> &non_ascii() {
  // `some_text` picks entries with equal probability, so adding pieces of one sort makes the
  // others rarer.
  static const std::vector<std::string> pieces = {
      "\xC3\xA9",                                                                  // é
      "\xC3\x9F",                                                                  // ß
      "\xE2\x82\xAC",                                                              // €
      "\xE6\x97\xA5",                                                              // 日
      "\xE6\x9C\xAC",                                                              // 本
      "\xE8\xAA\x9E",                                                              // 語
      "e\xCC\x81",                                                                 // e + combining acute
      "a\xCC\x81\xCC\xA3",                                                         // a + two combining marks
      "\xCC\x81",                                                                  // a combining acute alone
      "\xF0\x9F\x98\x80",                                                          // 😀
      "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",                                          // 👍🏽
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",  // family, ZWJ
      "\xE2\x9D\xA4\xEF\xB8\x8F",                                                  // ❤️
      "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88",                  // rainbow flag
      "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",                                          // 🇫🇷
      "\xF0\x9F\x87\xBA",                                                          // one regional indicator
      "1\xEF\xB8\x8F\xE2\x83\xA3",                                                 // keycap 1
      "\xED\x95\x9C",                                                              // 한
      "\xE1\x84\x92",
      "\xE1\x85\xA1",
      "\xE1\x86\xAB",  // Hangul jamo L, V, T
      "\xE0\xA4\x95",
      "\xE0\xA5\x8D",
      "\xE0\xA4\xB7",
      "\xE0\xA4\xBF",  // क ् ष ि
      "\xE2\x80\x8D",  // ZWJ alone
      "\xEF\xB8\x8F",  // VS16 alone
  };
  return pieces;
}

// Weights are relative, not percentages; `Generator::key` adds them up on each call. Changing a
// weight or the order of the table changes which keys an existing seed yields.
struct Weighted {
  const char *selector;
  double weight;
};

const std::vector<Weighted> &keys() {
  static const std::vector<Weighted> table = {
      {"insertNewline:", 5},
      {"insertParagraphSeparator:", 0.3},
      {"insertNewlineIgnoringFieldEditor:", 0.2},
      {"deleteBackward:", 8},
      {"deleteForward:", 4},
      {"moveLeft:", 5},
      {"moveRight:", 5},
      {"moveBackward:", 1},
      {"moveForward:", 1},
      {"moveLeftAndModifySelection:", 3},
      {"moveRightAndModifySelection:", 3},
      {"moveBackwardAndModifySelection:", 0.7},
      {"moveForwardAndModifySelection:", 0.7},
      {"moveUp:", 3},
      {"moveDown:", 3},
      {"moveUpAndModifySelection:", 1.5},
      {"moveDownAndModifySelection:", 1.5},
      {"moveToBeginningOfDocument:", 0.8},
      {"moveToEndOfDocument:", 0.8},
      {"moveToBeginningOfDocumentAndModifySelection:", 0.5},
      {"moveToEndOfDocumentAndModifySelection:", 0.5},
      {"selectAll:", 1},
      // Moves by word, line end, paragraph and page, and deletions by them.
      {"moveWordLeft:", 1},
      {"moveWordRight:", 1},
      {"moveWordLeftAndModifySelection:", 0.5},
      {"moveWordRightAndModifySelection:", 0.5},
      {"moveToBeginningOfLine:", 0.7},
      {"moveToEndOfLine:", 0.7},
      {"moveToEndOfLineAndModifySelection:", 0.3},
      {"moveToBeginningOfParagraph:", 0.5},
      {"moveToEndOfParagraph:", 0.5},
      {"moveToEndOfParagraphAndModifySelection:", 0.3},
      {"pageDown:", 0.5},
      {"pageUp:", 0.5},
      {"pageUpAndModifySelection:", 0.2},
      {"deleteWordBackward:", 0.6},
      {"deleteWordForward:", 0.4},
      {"deleteToEndOfLine:", 0.3},
      {"deleteToBeginningOfParagraph:", 0.3},
      {"insertTab:", 0.5},
      {"cancelOperation:", 0.6},
      // Commands not acted upon.
      {"uppercaseWord:", 0.1},
      {"scrollPageDown:", 0.1},
      {"selectWord:", 0.1},
      {"noop:", 0.1},
      {"frobnicate:", 0.05},
  };
  return table;
}

}  // namespace

Generator::Source::result_type Generator::Source::operator()() {
  // With an engine as the source each draw is simply its next number; the bytes are used only in
  // the other mode.
  if (!g.from_bytes_) return g.rng_();
  if (g.bytes_.empty()) {
    // The action being made is dropped; the fixed stream only lets the distribution finish
    // (some reject values and draw again).
    g.exhausted_ = true;
    return g.rng_();
  }
  // One byte spread over the whole range: the distributions read it as a fraction of 256.
  const auto b = static_cast<unsigned char>(g.bytes_.front());
  g.bytes_.remove_prefix(1);
  // The multiplication copies the byte into all eight positions: 0x80 becomes 0x8080808080808080,
  // near the middle of the 64-bit range, while 0x00 and 0xFF reach its two ends.
  return static_cast<result_type>(b) * 0x0101010101010101ULL;
}

double Generator::uniform(double lo, double hi) {
  // The source is a short-lived handle on this generator: the engine and the remaining bytes live
  // in the generator, so the next draw continues where this one stopped.
  Source source{*this};
  return std::uniform_real_distribution<double>(lo, hi)(source);
}
// Returns 0 to n - 1, so it can index a container of size n directly. n must not be 0, because n -
// 1 would wrap to the largest value.
std::size_t Generator::below(std::size_t n) {
  Source source{*this};
  return std::uniform_int_distribution<std::size_t>(0, n - 1)(source);
}
bool Generator::chance(double p) { return uniform(0, 1) < p; }

// `max_items` counts pieces, not bytes or characters: one item may be a whole emoji sequence of
// many bytes. It must be at least 1, and the result is never empty.
std::string Generator::some_text(std::size_t max_items, bool breaks) {
  std::string out;
  const std::size_t n = 1 + below(max_items);
  for (std::size_t i = 0; i < n; ++i) {
    const double r = uniform(0, 1);
    // The bands are cumulative: half letters, 15% spaces, 5% digits and punctuation, 2% tab or
    // carriage return, then 5% newlines if `breaks` is set, and the rest non-ASCII. At r = 0.74
    // the item is a newline with `breaks`, but a non-ASCII piece without it. A carriage return can
    // occur either way.
    if (r < 0.5)
      out += static_cast<char>('a' + below(26));
    else if (r < 0.65)
      out += ' ';
    else if (r < 0.7)
      out += "0123456789.,;!?-'\"()"[below(20)];
    else if (r < 0.72)
      out += chance(0.7) ? '\t' : '\r';
    else if (breaks && r < 0.77)
      out += '\n';
    else
      out += non_ascii()[below(non_ascii().size())];
  }
  return out;
}

Action Generator::key(const Situation &s) {
  double total = 0;
  for (const auto &k : keys()) total += k.weight;
  // A long text is more often cut down.
  const bool large = s.text_bytes > 3000;
  // The extra 12 lies beyond the table's own range, and a draw landing there becomes select-all or
  // delete. The weights add up to about 59.85, so for a large text that is about one key in six.
  double r = uniform(0, total + (large ? 12 : 0));
  Action a;
  a.kind = Action::Kind::Key;
  if (r >= total) {
    a.text = chance(0.5) ? "selectAll:" : "deleteBackward:";
    return a;
  }
  // Walks the table, taking off each weight until the rest falls inside an entry. With r = 5.4,
  // the first entry leaves 0.4, the second 0.1, and 0.1 < 0.2 selects the third.
  for (const auto &k : keys()) {
    if (r < k.weight) {
      a.text = k.selector;
      return a;
    }
    r -= k.weight;
  }
  // Rounding in the repeated subtractions can leave r just above the last weight, so the loop
  // needs a fallback.
  a.text = "moveLeft:";
  return a;
}

// With `inside`, the point is kept within the window, as a press needs; otherwise it may lie
// outside, as when a drag leaves the window.
Action Generator::mouse(Action::Kind kind, const Situation &s, bool inside) {
  Action a;
  a.kind = kind;
  const double w = s.window_size.width;
  const double h = s.window_size.height;
  if (chance(0.3)) {
    // On the grid of the fixed typesetter: glyph edges and middles, line tops and middles.
    a.point = {30 + 10 * static_cast<double>(below(70)) + 2.5 * static_cast<double>(below(4)),
               30 + 11.5 * static_cast<double>(below(40))};
    // Grid points reach x = 727.5 and y = 478.5 whatever the window's size. In a window 300 wide,
    // an x of 727.5 is pulled back to 299.5.
    if (inside) a.point = {std::min(a.point.x, w - 0.5), std::min(a.point.y, h - 0.5)};
  } else if (inside) {
    // Braces evaluate their elements from left to right, so x is always drawn before y; the
    // arguments of a function call would give no such promise.
    a.point = {uniform(0, w), uniform(0, h)};
  } else {
    a.point = {uniform(-60, w + 60), uniform(-60, h + 60)};
  }
  return a;
}

Action Generator::restart_with(const Situation &s) {
  Action a;
  a.kind = Action::Kind::Restart_with;
  const auto n = static_cast<std::int64_t>(s.text_bytes);
  // Gives one end of a selection. About one in ten lies up to five positions before the start or
  // past the end of the text; the others are in 0 to n, with n itself, the end of the text,
  // included.
  auto index = [&]() -> std::int64_t {
    if (chance(0.1))
      return chance(0.5) ? -1 - static_cast<std::int64_t>(below(5)) : n + 1 + static_cast<std::int64_t>(below(5));
    if (chance(0.2) && !s.contents.empty()) {
      // Inside a character, when there is one.
      for (int tries = 0; tries < 8; ++tries) {
        std::size_t i = below(s.contents.size());
        // A byte of the form 10xxxxxx continues a character, so an index there falls within it. In
        // pure ASCII text all eight tries fail, and the ordinary draw below is used.
        if ((static_cast<unsigned char>(s.contents[i]) & 0xC0) == 0x80) return static_cast<std::int64_t>(i);
      }
    }
    return static_cast<std::int64_t>(below(static_cast<std::size_t>(n) + 1));
  };
  const std::size_t count = chance(0.08) ? 0 : 1 + below(4);
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t an = index();
    std::int64_t ex = chance(0.4) ? an : index();
    // `i > 0` guarantees an earlier selection to copy from, since `below` cannot take 0. Only the
    // anchor is replaced, so a caret can become a range here. Selections may overlap and come in
    // any order.
    if (i > 0 && chance(0.2)) an = a.stored[below(a.stored.size())].anchor;  // sharing an end
    a.stored.push_back({an, ex});
  }
  return a;
}

// Undo, redo, the clipboard's commands, text another program offers (now and then with bytes
// that are not UTF-8, NUL and other line ends), and a pause in typing.
Action Generator::edit_command() {
  Action a;
  const double c = uniform(0, 1);
  if (c < 0.25) {
    a.kind = Action::Kind::Undo;
  } else if (c < 0.4) {
    a.kind = Action::Kind::Redo;
    // These must be the exact words `parse_action` accepts for a redo, or the printed action could
    // not be read back.
    a.text = chance(0.5) ? "ctrl+y" : "ctrl+shift+z";
  } else if (c < 0.5) {
    a.kind = Action::Kind::Cut;
  } else if (c < 0.6) {
    a.kind = Action::Kind::Copy;
  } else if (c < 0.74) {
    a.kind = Action::Kind::Paste;
  } else if (c < 0.82) {
    a.kind = Action::Kind::Offer;
    a.text = some_text(chance(0.1) ? 200 : 10, true);
    // The last entry gives its length explicitly: built from a plain literal, the view would stop
    // at the NUL and be empty.
    static const std::string_view odd[] = {"\r\n",         "\r",       "\xFF", "\xE2\x82",
                                           "\xED\xA0\x80", "\xC0\xAF", "\x80", {"\0", 1}};
    // The position is a byte offset from 0 to the size, both included, so the insertion can also
    // split a multi-byte character of the surrounding text.
    if (chance(0.4)) a.text.insert(below(a.text.size() + 1), odd[below(std::size(odd))]);
  } else {
    // Around the second that ends a step of typing, and exactly at it.
    a.kind = Action::Kind::Pause;
    static const std::int64_t edges[] = {999, 1000, 1001, 2000};
    a.ms = chance(0.5) ? edges[below(std::size(edges))] : static_cast<std::int64_t>(below(1500));
  }
  return a;
}

// Several selections: the next occurrence, every occurrence, a caret above or below.
Action Generator::caret_command() {
  Action a;
  const double c = uniform(0, 1);
  if (c < 0.45) {
    a.kind = Action::Kind::Add_next;
  } else if (c < 0.6) {
    a.kind = Action::Kind::Add_all;
  } else {
    a.kind = Action::Kind::Add_carets;
    a.text = chance(0.5) ? "up" : "down";
  }
  return a;
}

Action Generator::next(const Situation &s) {
  Action a;
  // Drawn before anything else, and put into the result on each path below, because the helpers
  // return fresh actions that know nothing of it.
  a.draw = !chance(0.1);
  if (!s.window_open) {
    const double r = uniform(0, 1);
    // Closing ended the application: it starts again (a reopen opens nothing).
    a.kind = r < 0.1 ? Action::Kind::Reopen : r < 0.7 ? Action::Kind::Restart : Action::Kind::Restart_with;
    if (a.kind == Action::Kind::Restart_with) {
      // The assignment on the next line replaces the whole action, so the draw flag is saved first
      // and put back afterwards.
      bool draw = a.draw;
      a = restart_with(s);
      a.draw = draw;
    }
    return a;
  }
  const bool draw = a.draw;
  auto done = [&](Action x) {
    x.draw = draw;
    return x;
  };
  // A drag under way mostly continues (45%) or ends (30%). The remaining quarter falls through to
  // the ordinary choice, so keys, scrolling, resizing or closing also happen in the middle of a
  // drag.
  if (s.dragging) {
    const double r = uniform(0, 1);
    if (r < 0.45) return done(mouse(Action::Kind::Drag, s, false));
    if (r < 0.75) return done(mouse(Action::Kind::Up, s, false));
  }
  // The limits below are cumulative percentages: 22 to 28 is a commit, for instance, so 6% of
  // these draws. Moving one limit changes both bands that touch it.
  const double r = uniform(0, 100);
  if (r < 22) {
    a.kind = Action::Kind::Type;
    a.text = some_text(3, false);
  } else if (r < 28) {
    a.kind = Action::Kind::Commit;
    a.text = some_text(chance(0.15) ? 120 : 12, true);
  } else if (r < 29) {
    a.kind = Action::Kind::Commit_range;
    a.text = some_text(4, true);
    const auto n = static_cast<std::int64_t>(s.text_bytes);
    // `below` gives 0 to n + 4, so the start lies between -2 and n + 2, slightly outside the text
    // at either end. The stop is drawn separately and may come before the start; three times in
    // ten it equals it, an empty range.
    a.start = static_cast<std::int64_t>(below(static_cast<std::size_t>(n) + 5)) - 2;
    a.stop = chance(0.3) ? a.start : static_cast<std::int64_t>(below(static_cast<std::size_t>(n) + 5)) - 2;
  } else if (r < 81) {
    const double k = uniform(0, 1);
    // This band is 52 wide and is split again: about 7.8 of every 100 draws are edit commands, 3.6
    // caret commands and the other 40.6 keys.
    a = k < 0.15 ? edit_command() : k < 0.22 ? caret_command() : key(s);
  } else if (r < 87) {
    a = mouse(Action::Kind::Down, s, true);
    const double c = uniform(0, 1);
    a.clicks = c < 0.15 ? 2 : c < 0.22 ? 3 : 1;
    a.shift = chance(0.1);
    a.ctrl = chance(0.15);
  } else if (r < 87.5) {
    a = mouse(chance(0.5) ? Action::Kind::Up : Action::Kind::Drag, s, false);  // no press before
  } else if (r < 92) {
    a.kind = Action::Kind::Scroll;
    a.point = {uniform(0, s.window_size.width), uniform(0, s.window_size.height)};
    a.precise = chance(0.5);
    // Precise scrolling is mostly within 300 points, with one in ten up to 5000. Otherwise it is a
    // whole number of lines from -5 to 5, zero included; the cast to int precedes the subtraction
    // because the unsigned result of `below` would wrap under zero.
    a.dy = a.precise ? (chance(0.1) ? uniform(-5000, 5000) : uniform(-300, 300))
                     : static_cast<double>(static_cast<int>(below(11)) - 5);
  } else if (r < 94) {
    a.kind = Action::Kind::Resize;
    static const double widths[] = {600, 800, 1000, 300, 150, 95, 70, 61, 60, 40, 1};
    // Three in five sizes combine a listed width with a whole height from 50 to 699. The rest are
    // fractional and can be as small as 1 by 1, but never zero.
    a.size = chance(0.6) ? Size{widths[below(std::size(widths))], static_cast<double>(50 + below(650))}
                         : Size{uniform(1, 1200), uniform(1, 900)};
  } else if (r < 94.7) {
    a.kind = Action::Kind::Close;
  } else if (r < 95.2) {
    a.kind = Action::Kind::Reopen;  // with the window open: nothing happens
  } else if (r < 96) {
    a.kind = Action::Kind::Restart;
  } else if (r < 96.8) {
    a = restart_with(s);
  } else {
    // Typing with a larger text in view: a word run long enough to wrap.
    a.kind = Action::Kind::Type;
    a.text = some_text(8, false);
  }
  return done(a);
}

}  // namespace penlark::model
