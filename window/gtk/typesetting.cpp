// Typesetting one paragraph with Pango on the embedded font, and drawing it with Cairo.
//
// Layout is device independent: metrics are not hinted and glyph positions are not rounded,
// so a paragraph measures the same whatever the screen. Character indices are byte offsets
// into the paragraph's UTF-8 text, which is how Pango counts them too.
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "os/nearest_line.h"
#include "std/utf8.h"
#include "window/gtk/fast_paragraph.h"
#include "window/gtk/incremental_breaking.h"
#include "window/gtk/shaping_cache.h"
#include "window/gtk/shell_internal.h"

namespace {

// One visual line as the queries need it. The line's frame is relative to the paragraph. Its
// Pango line is its chunk's (pango_line, below), not held here: a copy would outlive it.
struct Typeset_line {
  int start = 0;
  int length = 0;
  pl_rect frame{};
  std::size_t chunk = 0;  // the Pango layout it is in (below)
  double baseline = 0;    // from the line's top
};

// A long paragraph goes to Pango in chunks of about this many bytes (see chunk_cut), each from
// a line start: Pango's 32-bit positions and its cost per layout are then those of a chunk,
// drawing or asking about a line needs only its chunk's layout, and an edit lays out again only
// the chunks it reaches.
std::size_t chunk_bytes = 32 * 1024;

// A chunk's layout among those kept: the paragraph and the chunk's index in it.
struct Kept_layout {
  pl_text *text;
  std::size_t chunk;
};

// One chunk of a paragraph set by Pango: bytes [start, end) of it, laid out on their own. Its
// own lines are those from the one that starts at `first`; the lines before that (a few of the
// chunk before's, laid out again for the shaping of the text that follows them) and, but for
// the last chunk, its last line (the next chunk's first) are laid out and not its own.
struct Chunk {
  int start = 0, end = 0;
  int first = 0;            // the first byte of its first own line
  int seen = 0;             // the end of the bytes the choice of `end` read (chunk_cut)
  std::size_t rest = 0;     // and the length the rest of the text from `first` was known to pass
  int next_start = 0;       // where the next chunk's layout starts
  int next_first = 0;       // where its lines start (the line this one leaves to it, or `end`)
  double next_top = 0;      // and that line's top in the paragraph
  std::size_t skipped = 0;  // layout lines before its own
  std::size_t first_line = 0, line_count = 0;            // the paragraph's lines it holds
  PangoLayout *layout = nullptr;                         // null while dropped
  std::vector<PangoLayoutLine *> lines;                  // those lines in `layout`, while it is kept
  std::optional<std::list<Kept_layout>::iterator> kept;  // its place among the kept layouts
  // The union of its lines' logical boxes, and of their inks (when any line has ink), in the
  // paragraph's coordinates.
  pl_rect logical{}, ink{};
  bool inked = false;
};

double units(int v) { return pango_units_to_double(v); }

pl_rect rect_of(const PangoRectangle &r) { return {units(r.x), units(r.y), units(r.width), units(r.height)}; }

// The first byte of s[from, to) that starts no valid UTF-8 character, or is NUL; `to` when
// there is none. A character starting before `to` may end after it. Runs of ASCII without NUL
// go eight bytes at a time.
size_t first_invalid(std::string_view s, size_t from, size_t to) {
  constexpr std::uint64_t high = 0x8080808080808080u, ones = 0x0101010101010101u;
  size_t pos = from;
  while (pos < to) {
    if (pos + 8 <= s.size()) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + pos, 8);
      if (((w | ((w - ones) & ~w)) & high) == 0) {  // no byte >= 0x80 and none zero
        pos += 8;
        continue;
      }
    }
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b != 0 && b < 0x80) {
      ++pos;
      continue;
    }
    const gunichar c =
        b == 0 ? gunichar(-1) : g_utf8_get_char_validated(s.data() + pos, static_cast<gssize>(s.size() - pos));
    if (c >= 0x110000 || (c >= 0xD800 && c < 0xE000)) return pos;
    pos += static_cast<size_t>(g_utf8_skip[b]);
  }
  return to;
}

// Replaces every byte of s[from, to) that is not part of valid UTF-8 (and every NUL) by '?',
// one byte for one byte, so byte offsets stay those of the caller's text. Whether it replaced
// any.
bool make_valid(std::string &s, size_t from, size_t to) {
  bool replaced = false;
  for (size_t pos = first_invalid(s, from, to); pos < to; pos = first_invalid(s, pos + 1, to)) {
    s[pos] = '?';
    replaced = true;
  }
  return replaced;
}

// The bytes of `text` that are not known valid: from the start of the character the common
// prefix with `known` (valid) ends in, to the start of the first character the common suffix
// holds whole.
std::pair<size_t, size_t> unshared_characters(std::string_view known, std::string_view text,
                                              penlark::gtk::Common_ends ends) {
  size_t prefix = ends.prefix;
  while (prefix > 0 && prefix < known.size() && (static_cast<unsigned char>(known[prefix]) & 0xC0) == 0x80) --prefix;
  size_t from_end = text.size() - ends.suffix;
  while (from_end < text.size() && (static_cast<unsigned char>(text[from_end]) & 0xC0) == 0x80) ++from_end;
  return {prefix, std::max(prefix, from_end)};
}

// Appends n bytes with the library's copy: the compiler's own expansion of a copy of a known
// size (a block below) is several times slower on long texts.
#if defined(__clang__)
[[gnu::noinline]]
#else
[[gnu::noipa]]
#endif
void append_bytes(std::string &s, const char *bytes, size_t n) { s.append(bytes, n); }

// The caller's text as the paragraph holds it: every byte that is not part of valid UTF-8
// (and every NUL) replaced by '?', one byte for one byte, so byte offsets stay those of the
// caller's text. What it shares at its start and end with `known`, a text already valid (the
// previous version of a long paragraph), is not checked again; `ends` is set to that. The
// common start is compared a block at a time while the block is copied, so that a long
// paragraph is read once for both. `verbatim`: whether no byte was replaced.
std::string valid_utf8(const char *text, size_t len, std::string_view known, penlark::gtk::Common_ends &ends,
                       bool &verbatim) {
  std::string s;
  s.reserve(len);
  const size_t shorter = std::min(len, known.size());
  constexpr size_t block = 4096;
  size_t prefix = 0;
  while (prefix + block <= shorter && std::memcmp(text + prefix, known.data() + prefix, block) == 0) {
    append_bytes(s, text + prefix, block);
    prefix += block;
  }
  const size_t copied = prefix;
  while (prefix < shorter && text[prefix] == known[prefix]) ++prefix;
  // The common end lies within the last `most` bytes; they are compared with the end of
  // `known` a block at a time as they are copied, the common end starting after the last
  // difference.
  const size_t most = shorter - prefix;
  const size_t comparable = len - most;
  append_bytes(s, text + copied, comparable - copied);
  size_t suffix_start = comparable;
  for (size_t i = comparable; i < len; i += block) {
    const size_t n = std::min(block, len - i);
    const char *same_place = known.data() + (i + known.size() - len);  // known's bytes that end where text's do
    append_bytes(s, text + i, n);
    if (std::memcmp(text + i, same_place, n) == 0) continue;
    size_t k = n;
    while (text[i + k - 1] == same_place[k - 1]) --k;
    suffix_start = i + k;
  }
  ends = {prefix, len - suffix_start};
  const auto [from, to] = unshared_characters(known, s, ends);
  verbatim = !make_valid(s, from, to);
  return s;
}

pl_rect rect_union(const pl_rect &a, const pl_rect &b) {
  const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const double x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

int clamp_int(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

// A typeset paragraph. Queries read only the line table and the frames; the Pango layouts,
// needed for drawing and for the per-character queries, are kept for the most recently used
// chunks only and made again (the same text, font and width give the same lines) when a
// dropped one is needed: a long document's thousands of layouts, or a long paragraph's, would
// otherwise hold most of the program's memory.
struct pl_text final : penlark::gtk::Object {
  ~pl_text() override;
  std::vector<Chunk> chunks;  // Pango's layouts of the paragraph (one unless it is long)
  std::string_view text;  // the text laid out (a single space for an empty paragraph): `owned`, or lent
  std::string owned;
  pl_lent_bytes lent{};   // given back when the paragraph dies
  bool verbatim = false;  // `text` holds the caller's bytes unchanged (none was invalid)
  bool was_empty = false;
  int spacing_units = 0;
  int width_units = -1;
  std::int32_t size_units = penlark::gtk::default_shaping_size;  // the font's size
  int line_break = 0;
  pl_rect layout_frame{};
  pl_rect render_frame{};
  std::vector<Typeset_line> lines;
  std::shared_ptr<const penlark::gtk::Fast_paragraph> fast;  // set when typeset by the fast path
  // The carets of the line queried last (fast path).
  std::size_t carets_line = SIZE_MAX;
  penlark::gtk::Line_carets carets;
};

struct pl_line final : penlark::gtk::Object {
  explicit pl_line(pl_text *t, size_t i) : text(penlark::gtk::Ref<pl_text>::retain(t)), index(i) {}
  penlark::gtk::Ref<pl_text> text;
  size_t index;
  Typeset_line line() const;
};

namespace penlark::gtk {

PangoContext *typesetting_context() {
  static PangoContext *context = [] {
    PangoFontMap *map = pango_cairo_font_map_new();
    PangoContext *c = pango_font_map_create_context(map);
    g_object_unref(map);
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(c, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(c, FALSE);
    return c;
  }();
  return context;
}

const PangoFontDescription *font_description(std::int32_t size = default_shaping_size);

namespace {

// Layouts kept at most: enough for every paragraph a window shows and those around it.
constexpr std::size_t kept_layouts = 256;

// The chunks whose layouts are kept, the most recently used first.
std::list<Kept_layout> &recent_layouts() {
  static std::list<Kept_layout> recent;
  return recent;
}

void drop_layout(Chunk &c) {
  recent_layouts().erase(*std::exchange(c.kept, std::nullopt));
  g_object_unref(std::exchange(c.layout, nullptr));
  c.lines.clear();
}

// Marks a chunk's layout as just used, dropping the least recently used beyond the limit.
void keep_layout(pl_text *t, std::size_t chunk) {
  std::list<Kept_layout> &recent = recent_layouts();
  Chunk &c = t->chunks[chunk];
  if (c.kept) {
    recent.splice(recent.begin(), recent, *c.kept);
    return;
  }
  recent.push_front({t, chunk});
  c.kept = recent.begin();
  while (recent.size() > kept_layouts) drop_layout(recent.back().text->chunks[recent.back().chunk]);
}

PangoLayout *make_layout(const pl_text &t, int start, int end) {
  PangoLayout *layout = pango_layout_new(typesetting_context());
  pango_layout_set_font_description(layout, font_description(t.size_units));
  pango_layout_set_spacing(layout, t.spacing_units);
  switch (t.line_break) {
    case 1:
      pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
      pango_layout_set_width(layout, t.width_units);
      break;
    case 2:  // clip: one line per paragraph, nothing wrapped
      pango_layout_set_width(layout, -1);
      break;
    case 3:
    case 4:
    case 5:
      pango_layout_set_width(layout, t.width_units);
      pango_layout_set_height(layout, -1);  // one line per paragraph
      pango_layout_set_ellipsize(layout, t.line_break == 3   ? PANGO_ELLIPSIZE_START
                                         : t.line_break == 4 ? PANGO_ELLIPSIZE_MIDDLE
                                                             : PANGO_ELLIPSIZE_END);
      break;
    default:  // words; a word that fits no line breaks between graphemes
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
      pango_layout_set_width(layout, t.width_units);
      break;
  }
  // Tab stops every PL_TAB_WIDTH points, as the seam lays down (one stop: Pango repeats its
  // distance from the edge).
  PangoTabArray *tabs =
      pango_tab_array_new_with_positions(1, FALSE, PANGO_TAB_LEFT, static_cast<int>(PL_TAB_WIDTH * PANGO_SCALE));
  pango_layout_set_tabs(layout, tabs);
  pango_tab_array_free(tabs);
  // A paragraph is one paragraph to Pango too: a carriage return or a line or paragraph
  // separator inside it (a stored file may hold one) is drawn as a glyph on the line rather
  // than breaking it, so that every byte keeps a place on a line.
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_text(layout, t.text.data() + start, end - start);
  // A word broken between graphemes gets no hyphen: it may be a URL or a number.
  PangoAttrList *attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  return layout;
}

// The Pango lines of a chunk's layout that are the chunk's own.
void list_lines(Chunk &c) {
  c.lines.clear();
  PangoLayoutIter *it = pango_layout_get_iter(c.layout);
  for (std::size_t i = 0; c.lines.size() < c.line_count; ++i) {
    if (i >= c.skipped) c.lines.push_back(pango_layout_iter_get_line_readonly(it));
    if (!pango_layout_iter_next_line(it)) break;
  }
  pango_layout_iter_free(it);
}

// The layout of one chunk of the paragraph, made again (the same lines) if it was dropped.
PangoLayout *chunk_layout(pl_text *t, std::size_t chunk) {
  Chunk &c = t->chunks[chunk];
  if (!c.layout) {
    c.layout = make_layout(*t, c.start, c.end);
    list_lines(c);
  }
  keep_layout(t, chunk);
  return c.layout;
}

// Line i of a paragraph Pango set, in its chunk's layout (made again if it was dropped). Valid
// until the next call that may drop layouts (chunk_layout of another chunk).
PangoLayoutLine *pango_line(pl_text *t, std::size_t i) {
  const Typeset_line &l = t->lines[i];
  chunk_layout(t, l.chunk);
  const Chunk &c = t->chunks[l.chunk];
  return c.lines[i - c.first_line];
}

// The layout of a paragraph Pango set (its first chunk's, for a long one).
PangoLayout *layout_of(pl_text *t) {
  if (t->chunks.empty()) {
    Chunk whole;
    whole.end = static_cast<int>(t->text.size());
    whole.line_count = t->lines.size();
    t->chunks.push_back(std::move(whole));
  }
  return chunk_layout(t, 0);
}

}  // namespace

PangoLayout *typesetting_pango_layout(pl_text *text) { return text ? layout_of(text) : nullptr; }

void typesetting_set_chunk_bytes(std::size_t bytes) { chunk_bytes = bytes; }

std::vector<PangoLayout *> typesetting_chunk_layouts(pl_text *text) {
  std::vector<PangoLayout *> out;
  for (std::size_t k = 0; text && !text->fast && k < text->chunks.size(); ++k) out.push_back(chunk_layout(text, k));
  return out;
}

bool typesetting_is_fast(pl_text *text) { return text && text->fast != nullptr; }

namespace {
bool fast_path_on = true;
}  // namespace

void typesetting_set_fast_path(bool on) { fast_path_on = on; }

bool typesetting_fast_path_on() { return fast_path_on; }

const PangoFontDescription *typesetting_font_description(std::int32_t size) { return font_description(size); }

// The embedded font at an absolute size in Pango units, one description per size, kept.
const PangoFontDescription *font_description(std::int32_t size) {
  static std::map<std::int32_t, PangoFontDescription *> descriptions;
  PangoFontDescription *&desc = descriptions[size];
  if (!desc) {
    const Embedded_font &font = embedded_font();
    desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.family.c_str());
    pango_font_description_set_weight(desc, static_cast<PangoWeight>(font.weight));
    pango_font_description_set_absolute_size(desc, size);
  }
  return desc;
}

namespace {

// The font's absolute size in Pango units for a size in points: the default for one that is not
// a positive number (or too large to typeset).
std::int32_t size_units(double points) {
  if (!(points > 0) || points > 1000) return default_shaping_size;
  return static_cast<std::int32_t>(std::lround(points * PANGO_SCALE));
}

// Pango units for a width in points: negative or NaN widths become 0; infinite (or too
// large) widths mean no width at all (-1).
int width_units(double width) {
  if (std::isnan(width) || width <= 0) return 0;
  double u = width * PANGO_SCALE;
  if (!std::isfinite(u) || u >= double(INT_MAX)) return -1;
  return static_cast<int>(u);
}

}  // namespace
}  // namespace penlark::gtk

using namespace penlark::gtk;

namespace {

// Paragraphs this long are typeset again from their previous lines after an edit.
constexpr std::size_t long_paragraph = 16 * 1024;

// The long paragraph the fast path set last, to typeset its next version from. It is held
// (one reference, never given back at exit) rather than copied: it may be megabytes.
pl_text *&recent_long() {
  static pl_text *recent = nullptr;
  return recent;
}

// The fast path's typesetting of the paragraph, or nothing when it needs Pango. `ends`: what
// the text shares with `old`'s at its ends (old may be null).
std::shared_ptr<const Fast_paragraph> fast_paragraph_of(const pl_text &t, const pl_text *old, Common_ends ends) {
  if (!typesetting_fast_path_on() || (t.line_break >= 1 && t.line_break <= 5)) return nullptr;
  const std::int64_t width = t.width_units;
  std::shared_ptr<const Fast_paragraph> fast;
  if (t.text.size() >= long_paragraph && old && old->fast && old->width_units == t.width_units &&
      old->size_units == t.size_units)
    if (auto again = fast_retypeset(*old->fast, old->text, t.text, width, ends))
      fast = std::make_shared<const Fast_paragraph>(std::move(*again));
  if (!fast && fast_path_sets(t.text, t.line_break))
    if (auto from_scratch = fast_typeset(t.text, width))
      fast = std::make_shared<const Fast_paragraph>(std::move(*from_scratch));
  return fast;
}

// The frames of a paragraph the fast path sets. Its lines are read from its line table when
// asked for (line_at), not copied.
void set_fast(pl_text &t, std::shared_ptr<const Fast_paragraph> fast) {
  t.fast = std::move(fast);
  const Line_table &lines = t.fast->lines;
  const Line_sum &all = lines.total();
  // In 64 bits: a paragraph of megabytes is taller than Pango's 32-bit units reach.
  const std::int64_t widest = all.widest;
  const std::int64_t bottom = all.height + static_cast<std::int64_t>(lines.size() - 1) * t.spacing_units;
  t.layout_frame = {0, 0, static_cast<double>(widest) / PANGO_SCALE, static_cast<double>(bottom) / PANGO_SCALE};
  // The ink, bounded without looking at a glyph: every line's pen positions run from its left
  // edge to its width, and no glyph inks further from them than the faces' reach.
  const Ink_reach &r = ink_reach();
  const std::int64_t first_baseline = line_box(lines.front().box).ascent,
                     last_baseline = bottom - line_box(lines.back().box).descent;
  const std::int64_t ink_top = first_baseline - r.above, ink_bottom = last_baseline + r.below;
  t.render_frame = {static_cast<double>(-r.left) / PANGO_SCALE, static_cast<double>(ink_top) / PANGO_SCALE,
                    static_cast<double>(widest + r.left + r.right) / PANGO_SCALE,
                    static_cast<double>(ink_bottom - ink_top) / PANGO_SCALE};
}

// The paragraph's number of lines.
std::size_t line_count(const pl_text &t) { return t.fast ? t.fast->lines.size() : t.lines.size(); }

// Line i's character range [start, end].
std::pair<std::int64_t, std::int64_t> line_range(const pl_text &t, std::size_t i) {
  if (t.fast) {
    const Broken_line l = t.fast->lines[i];
    return {l.start, l.end};
  }
  const Typeset_line &l = t.lines[i];
  return {l.start, static_cast<std::int64_t>(l.start) + l.length};
}

// Line i as the queries need it; a fast paragraph's made from its line table, its top from
// the heights of the lines above it.
Typeset_line line_at(const pl_text &t, std::size_t i) {
  if (!t.fast) return t.lines[i];
  const Line_table &lines = t.fast->lines;
  const Broken_line l = lines[i];
  const Line_box &box = line_box(l.box);
  const std::int64_t top = lines.sum_before(i).height + static_cast<std::int64_t>(i) * t.spacing_units;
  Typeset_line tl;
  tl.start = static_cast<int>(l.start);
  tl.length = static_cast<int>(l.end - l.start);
  tl.frame = {0, static_cast<double>(top) / PANGO_SCALE, static_cast<double>(l.width) / PANGO_SCALE,
              units(box.ascent + box.descent)};
  tl.baseline = units(box.ascent);
  return tl;
}

// The first line whose bottom is at or below y.
std::size_t first_line_reaching(const pl_text &t, double y) {
  std::size_t lo = 0, hi = line_count(t);
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const pl_rect f = line_at(t, mid).frame;
    if (f.y + f.height < y)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The carets of a line of a fast paragraph, made once for a run of queries on that line.
const Line_carets &carets_of(pl_line *line) {
  pl_text &t = *line->text.get();
  if (t.carets_line != line->index) {
    const Shaping_size size(t.size_units);
    t.carets = fast_line_carets(*t.fast, t.text, line->index);
    t.carets_line = line->index;
  }
  return t.carets;
}

}  // namespace

Typeset_line pl_line::line() const { return line_at(*text.get(), index); }

namespace {

// Where the chunk of `text` whose lines start at `first` ends. Where a line break opportunity
// comes in the eighth of a chunk after its first eighth, the chunk is long: it ends at the first
// place from chunk_bytes on (looked for within an eighth of a chunk) that is after a space, or
// failing one, at a line break opportunity of Pango's rules (after a carriage return, between
// emoji or ideographs ...), or failing that, between two grapheme clusters; or it is the rest
// of the text when that is at most twice a chunk. Where none comes there (letters of a script
// written without spaces, one long word), the chunk is short, as Pango takes far longer to break
// lines inside such a stretch, more than in proportion to it: it ends between two grapheme
// clusters an eighth of a chunk on, or it is the rest of the text when that is at most twice
// as long.
//
// The lines are Pango's wherever the cut falls, as a chunk's own lines are those before its last
// one and the next chunk's are those from that one on (see lay_out_chunk). Only a chunk that
// fits on one line (at a width of many thousands of points) ends a line where it ends.
//
// The choice reads text[first, seen) and whether the rest of the text from `first` is longer
// than `rest`, nothing else.
struct Cut {
  int end, seen;
  std::size_t rest = 0;
};

// The first line break opportunity at or after byte `from` of text[from, to) by Pango's rules,
// read with a little of the text before (their context), or failing one the first boundary
// between grapheme clusters there; none for a cluster longer than the piece.
struct Breaks {
  std::optional<int> opportunity, cluster;
};
Breaks breaks_in(std::string_view text, int from, int to) {
  constexpr int context = 64;
  const auto start = static_cast<int>(penlark::utf8::char_start_at_or_before(text, from - context));
  const char *bytes = text.data() + start;
  const int n = static_cast<int>(g_utf8_strlen(bytes, to - start));
  std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(n) + 1);
  pango_get_log_attrs(bytes, to - start, -1, pango_language_get_default(), attrs.data(), n + 1);
  Breaks found;
  const char *p = bytes;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i, p = g_utf8_next_char(p)) {
    const int at = static_cast<int>(p - text.data());
    if (at < from) continue;
    if (attrs[i].is_line_break) {
      found.opportunity = at;
      return found;
    }
    if (!found.cluster && attrs[i].is_cursor_position) found.cluster = at;
  }
  return found;
}

Cut chunk_cut(std::string_view text, int first) {
  const int size = static_cast<int>(text.size());
  const auto rest = static_cast<std::size_t>(size - first);
  const int eighth = static_cast<int>(chunk_bytes / 8);
  if (rest <= 2 * chunk_bytes / 8) return {size, size};
  auto space_in = [&](int from) {
    const void *space = std::memchr(text.data() + from, ' ', static_cast<std::size_t>(eighth));
    return space ? std::optional<int>(static_cast<int>(static_cast<const char *>(space) - text.data()) + 1)
                 : std::nullopt;
  };
  auto piece_end = [&](int from) { return static_cast<int>(penlark::utf8::char_start_at_or_before(text, from + eighth)); };
  auto boundary = [&](const Breaks &b, int from) {
    return b.cluster ? *b.cluster : static_cast<int>(penlark::utf8::char_start_at_or_after(text, from));
  };
  // A stretch with no break opportunity: a short chunk.
  const int near = first + eighth;
  if (!space_in(near)) {
    const Breaks b = breaks_in(text, near, piece_end(near));
    if (!b.opportunity) return {boundary(b, near), piece_end(near), 2 * chunk_bytes / 8};
  }
  if (rest <= 2 * chunk_bytes) return {size, size};
  const int from = first + static_cast<int>(chunk_bytes);
  if (const std::optional<int> after = space_in(from)) return {*after, *after, 2 * chunk_bytes};
  const Breaks b = breaks_in(text, from, piece_end(from));
  return {b.opportunity ? *b.opportunity : boundary(b, from), piece_end(from), 2 * chunk_bytes};
}

// Lines the layout of a chunk lays out again before its first own line: a letter at the
// start of a line shaped alone may take another form than after the line before it (Arabic's
// letters join across a line broken inside a word).
constexpr std::size_t lines_again = 2;

// Lays out t's chunk of bytes [start, cut.end), its own lines those from the one that starts at
// `first` (its top at `top` in the paragraph): all but its last, unless it ends the paragraph
// or has no other. False when no line of the layout starts at `first` (the lines before it
// broke elsewhere): no chunk is made then.
bool lay_out_chunk(pl_text &t, int start, int first, Cut cut, double top) {
  Chunk c;
  c.start = start;
  c.end = cut.end;
  c.first = first;
  c.seen = cut.seen;
  c.rest = cut.rest;
  c.first_line = t.lines.size();
  c.layout = make_layout(t, start, cut.end);
  const bool last = cut.end == static_cast<int>(t.text.size());
  std::vector<Typeset_line> lines;
  std::vector<pl_rect> inks;
  PangoLayoutIter *it = pango_layout_get_iter(c.layout);
  std::optional<double> first_y;  // in the layout
  do {
    PangoLayoutLine *line = pango_layout_iter_get_line_readonly(it);
    if (!first_y) {
      if (start + line->start_index < first) {
        ++c.skipped;
        continue;
      }
      if (start + line->start_index > first) break;
    }
    PangoRectangle line_ink, line_logical;
    pango_layout_iter_get_line_extents(it, &line_ink, &line_logical);
    if (!first_y) first_y = units(line_logical.y);
    Typeset_line tl;
    tl.start = start + line->start_index;
    tl.length = line->length;
    tl.frame = rect_of(line_logical);
    tl.frame.y += top - *first_y;
    tl.chunk = t.chunks.size();
    tl.baseline = units(pango_layout_iter_get_baseline(it) - line_logical.y);
    if (t.was_empty) {
      tl.length = 0;
      tl.frame.width = 0;
    }
    lines.push_back(tl);
    pl_rect ink = rect_of(line_ink);
    ink.y += top - *first_y;
    inks.push_back(ink);
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  if (lines.empty()) {
    g_object_unref(c.layout);
    return false;
  }
  const std::size_t own = last || lines.size() < 2 ? lines.size() : lines.size() - 1;
  for (std::size_t i = 0; i < own; ++i) {
    c.logical = i == 0 ? lines[i].frame : rect_union(c.logical, lines[i].frame);
    if (inks[i].width > 0 && inks[i].height > 0)
      c.ink = std::exchange(c.inked, true) ? rect_union(c.ink, inks[i]) : inks[i];
    t.lines.push_back(lines[i]);
  }
  c.line_count = own;
  if (own == lines.size()) {
    c.next_start = c.next_first = cut.end;
    c.next_top = lines.back().frame.y + lines.back().frame.height + units(t.spacing_units);
  } else {
    c.next_first = lines.back().start;
    c.next_start = lines[own > lines_again ? own - lines_again : 0].start;
    c.next_top = lines.back().frame.y;
  }
  list_lines(c);
  t.chunks.push_back(std::move(c));
  keep_layout(&t, t.chunks.size() - 1);
  return true;
}

// Takes chunk k of `old` (an earlier version of the paragraph, typeset alike) into t, its bytes
// `shift` further on and its lines `dy` further down, sharing its layout.
void take_chunk(pl_text &t, const pl_text &old, std::size_t k, int shift, double dy) {
  const Chunk &from = old.chunks[k];
  auto moved = [dy](pl_rect r) {
    r.y += dy;
    return r;
  };
  Chunk c;
  c.start = from.start + shift;
  c.end = from.end + shift;
  c.first = from.first + shift;
  c.seen = from.seen + shift;
  c.rest = from.rest;
  c.next_start = from.next_start + shift;
  c.next_first = from.next_first + shift;
  c.next_top = from.next_top + dy;
  c.skipped = from.skipped;
  c.first_line = t.lines.size();
  c.line_count = from.line_count;
  if (from.layout) {
    c.layout = PANGO_LAYOUT(g_object_ref(from.layout));
    c.lines = from.lines;
  }
  c.logical = moved(from.logical);
  c.ink = moved(from.ink);
  c.inked = from.inked;
  for (std::size_t i = from.first_line; i < from.first_line + from.line_count; ++i) {
    Typeset_line l = old.lines[i];
    l.start += shift;
    l.frame.y += dy;
    l.chunk = t.chunks.size();
    t.lines.push_back(l);
  }
  t.chunks.push_back(std::move(c));
  if (t.chunks.back().layout) keep_layout(&t, t.chunks.size() - 1);
}

// Whether chunk k of `old` (an earlier version of the paragraph, typeset alike) is laid out as
// t's chunk whose layout starts at `start` and whose lines at `first` would be: its bytes
// `shift` further on are the same as t's (as far as its choice of an end read), and it ends
// t's text where it ended old's. `shared` tells when t's bytes are known to be the same.
bool same_chunk(const pl_text &t, const pl_text &old, std::size_t k, int start, int first,
                const std::function<bool(const Chunk &, int shift)> &shared) {
  const Chunk &c = old.chunks[k];
  const int shift = start - c.start;
  const int size = static_cast<int>(t.text.size()), old_size = static_cast<int>(old.text.size());
  if (c.first + shift != first) return false;
  const bool last = c.end == old_size;
  if (last ? size - start != old_size - c.start : static_cast<std::size_t>(size - first) <= c.rest) return false;
  if (c.seen + shift > size) return false;
  return shared(c, shift) ||
         std::memcmp(t.text.data() + start, old.text.data() + c.start, static_cast<std::size_t>(c.seen - c.start)) == 0;
}

// Lays out t with Pango, a long wrapped paragraph in chunks (chunk_cut) that each own their
// lines but the last, which is the next chunk's (after laying out again a few lines before it,
// for their shaping). From an earlier version `old` typeset alike (`ends`: what their texts
// share at their ends), a chunk whose bytes (as far as its choice of an end read) are the same
// as one of old's at the place the previous chunk leads to is taken from old as it is, moved by
// its change of place: the chunks before the change, those after it, and where the lines after
// the change broke elsewhere for good (a text that repeats itself), those that repeat old's. So
// an edit costs the chunks it reaches, not the paragraph.
void typeset_in_chunks(pl_text &t, const pl_text *old, Common_ends ends) {
  // Old chunks looked at on either side of the place the shared end leads to: in a text that
  // repeats itself, the lines after the change may start at another place in the repeated
  // piece, which chunks a few further on have.
  constexpr std::ptrdiff_t nearby_chunks = 8;
  const int size = static_cast<int>(t.text.size());
  // Unwrapped or ellipsized, a paragraph is one line: one chunk.
  if (t.width_units < 0 || (t.line_break >= 2 && t.line_break <= 5)) {
    lay_out_chunk(t, 0, 0, Cut{size, size}, 0);
    return;
  }
  const bool reuse = old && !old->fast && !old->chunks.empty() && !old->was_empty && !t.was_empty &&
                     old->width_units == t.width_units && old->size_units == t.size_units &&
                     old->spacing_units == t.spacing_units && old->line_break == t.line_break;
  // What the texts share: t's bytes before `from` are old's, and from `to` on old's `end_shift`
  // bytes before them.
  int from = 0, to = size, end_shift = 0;
  if (reuse) {
    const auto [unshared_from, unshared_to] = unshared_characters(old->text, t.text, ends);
    from = static_cast<int>(unshared_from);
    to = static_cast<int>(unshared_to);
    end_shift = size - static_cast<int>(old->text.size());
  }
  auto shared = [&](const Chunk &c, int shift) {
    return (shift == 0 && c.seen <= from) || (shift == end_shift && c.start + shift >= to);
  };
  // The old chunk laid out from old's byte `at`, if any.
  auto old_chunk_at = [&](int at) -> std::optional<std::size_t> {
    const auto k = std::lower_bound(old->chunks.begin(), old->chunks.end(), at,
                                    [](const Chunk &c, int a) { return c.start < a; });
    if (k == old->chunks.end() || k->start != at) return std::nullopt;
    return static_cast<std::size_t>(k - old->chunks.begin());
  };
  int start = 0, first = 0, shift = 0;  // the shift of the chunk taken last
  double top = 0;
  while (true) {
    std::optional<std::size_t> same;
    if (reuse) {
      // Where the chunk taken last leads, where the bytes shared at the end would, and after
      // the change, the nearest of old's chunks there (the text may repeat itself).
      std::vector<std::size_t> candidates;
      for (const int s : {shift, end_shift})
        if (const auto k = old_chunk_at(start - s)) candidates.push_back(*k);
      if (start >= from) {
        const auto k = std::lower_bound(old->chunks.begin(), old->chunks.end(), start - end_shift,
                                        [](const Chunk &c, int a) { return c.start < a; }) -
                       old->chunks.begin();
        for (auto near = k - nearby_chunks; near <= k + nearby_chunks; ++near)
          if (near >= 0 && near < static_cast<std::ptrdiff_t>(old->chunks.size()))
            candidates.push_back(static_cast<std::size_t>(near));
      }
      for (const std::size_t k : candidates)
        if (same_chunk(t, *old, k, start, first, shared)) {
          same = k;
          break;
        }
    }
    if (same) {
      shift = start - old->chunks[*same].start;
      take_chunk(t, *old, *same, shift, top - old->lines[old->chunks[*same].first_line].frame.y);
    } else {
      const Cut cut = chunk_cut(t.text, first);
      // Should the lines laid out again break elsewhere, the chunk is laid out from its first line.
      if (!lay_out_chunk(t, start, first, cut, top)) lay_out_chunk(t, first, first, cut, top);
    }
    const Chunk &c = t.chunks.back();
    if (c.end == size) return;
    start = c.next_start;
    first = c.next_first;
    top = c.next_top;
  }
}

// Typesets `t`, whose text is set; `ends`: what it shares with `old`'s (old may be null).
pl_text *typeset_text(pl_text *t, pl_text_style style, pl_size max_size, int line_break, const pl_text *old,
                      Common_ends ends) {
  const double spacing = style.line_height - style.font_size;
  t->spacing_units = std::isfinite(spacing) ? static_cast<int>(std::lround(spacing * PANGO_SCALE)) : 0;
  t->width_units = width_units(max_size.width);
  t->size_units = size_units(style.font_size);
  t->line_break = line_break;
  const Shaping_size shaping(t->size_units);
  if (auto fast = fast_paragraph_of(*t, old, ends)) {
    set_fast(*t, std::move(fast));
    if (t->text.size() >= long_paragraph) {
      pl_retain(t);
      pl_release(std::exchange(recent_long(), t));
    }
    return t;
  }
  typeset_in_chunks(*t, old, ends);

  if (t->chunks.size() == 1) {
    PangoRectangle ink, logical;
    pango_layout_get_extents(chunk_layout(t, 0), &ink, &logical);
    t->layout_frame = rect_of(logical);
    t->render_frame = rect_of(ink);
  } else {
    bool inked = false;
    for (const Chunk &c : t->chunks) {
      t->layout_frame = &c == &t->chunks.front() ? c.logical : rect_union(t->layout_frame, c.logical);
      if (c.inked) t->render_frame = std::exchange(inked, true) ? rect_union(t->render_frame, c.ink) : c.ink;
    }
  }
  if (t->was_empty) {
    t->layout_frame.width = 0;
    t->render_frame.width = 0;
    t->render_frame.height = 0;
  }
  return t;
}

}  // namespace

extern "C" pl_text *typesetting_create(pl_text_style style, pl_size max_size, int line_break, const char *text,
                                       size_t text_len) {
  font_description();  // registers the font before any layout
  auto *t = new pl_text;
  t->was_empty = text_len == 0 || text == nullptr;
  // A long paragraph is compared with the previous one once: what they share at their ends
  // is neither validated nor typeset again.
  const pl_text *old = text_len >= long_paragraph ? recent_long() : nullptr;
  Common_ends ends;
  t->owned = t->was_empty ? std::string(" ")
                          : valid_utf8(text, text_len, old ? old->text : std::string_view(), ends, t->verbatim);
  t->text = t->owned;
  return typeset_text(t, style, max_size, line_break, old, ends);
}

extern "C" pl_text *typesetting_create_lent(pl_text_style style, pl_size max_size, int line_break, const char *text,
                                            size_t text_len, pl_lent_bytes bytes, pl_text_change change) {
  if (text_len == 0 || text == nullptr) {
    if (bytes.destroy) bytes.destroy(bytes.data);
    return typesetting_create(style, max_size, line_break, text, 0);
  }
  font_description();  // registers the font before any layout
  const std::string_view given(text, text_len);
  // An earlier version whose bytes are valid, and what this one shares with it at its ends:
  // as the caller tells it about a paragraph typeset from its very bytes, or else (a long
  // paragraph) as comparing with the recent one finds. Only the bytes between are checked.
  const pl_text *old = nullptr;
  Common_ends ends;
  const pl_text *previous = change.previous;
  if (previous && previous->verbatim && change.prefix + change.suffix <= std::min(text_len, previous->text.size())) {
    old = previous;
    ends = {change.prefix, change.suffix};
  } else if (text_len >= long_paragraph && recent_long()) {
    old = recent_long();
    ends = common_ends(old->text, given);
  }
  auto *t = new pl_text;
  const auto [from, to] = unshared_characters(old ? old->text : std::string_view(), given, ends);
  if (first_invalid(given, from, to) == to) {
    t->text = given;
    t->lent = bytes;
    t->verbatim = true;
  } else {
    t->owned.assign(given);
    make_valid(t->owned, from, to);
    t->text = t->owned;
    if (bytes.destroy) bytes.destroy(bytes.data);
  }
  return typeset_text(t, style, max_size, line_break, old, ends);
}

extern "C" pl_rect typesetting_layout_frame(pl_text *text) { return text->layout_frame; }

extern "C" pl_rect typesetting_render_frame(pl_text *text) { return text->render_frame; }

extern "C" size_t typesetting_lines(pl_text *text, pl_line **lines, size_t capacity) {
  size_t n = line_count(*text);
  for (size_t i = 0; i < n && i < capacity; ++i) lines[i] = new pl_line(text, i);
  return n;
}

extern "C" pl_line *typesetting_line(pl_text *text, size_t index) {
  return index < line_count(*text) ? new pl_line(text, index) : nullptr;
}

extern "C" int64_t typesetting_line_index_of(pl_text *text, int64_t index, bool last) {
  // Ranges are contiguous and ordered: the lines holding `index` run from the first whose end
  // reaches it to the last whose start does.
  const pl_text &t = *text;
  const std::size_t n = line_count(t);
  auto search = [&](auto before) {  // the first line for which `before` is false
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (before(line_range(t, mid)))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  };
  using Range = std::pair<int64_t, int64_t>;
  if (t.fast) {
    // Sought in the line table by the lines' ends and starts.
    const Line_table &lines = t.fast->lines;
    if (index < 0 || index > static_cast<int64_t>(UINT32_MAX)) return -1;
    const auto at = static_cast<std::uint32_t>(index);
    const std::size_t first = lines.first_ending_from(at);
    if (first == n || lines[first].start > at) return -1;
    if (!last) return static_cast<int64_t>(first);
    return static_cast<int64_t>(lines.upper_bound(at)) - 1;
  }
  const std::size_t first = search([index](const Range &r) { return r.second < index; });
  if (first == n || line_range(t, first).first > index) return -1;
  if (!last) return static_cast<int64_t>(first);
  return static_cast<int64_t>(search([index](const Range &r) { return r.first <= index; })) - 1;
}

extern "C" size_t typesetting_line_nearest(pl_text *text, pl_point point) {
  return penlark::os::nearest_line(line_count(*text), point, text->spacing_units >= 0,
                                   [&](std::size_t i) { return line_at(*text, i).frame; });
}

extern "C" pl_rect typesetting_line_layout_frame(pl_line *line) { return line->line().frame; }

extern "C" pl_range typesetting_line_character_range(pl_line *line) {
  const Typeset_line &l = line->line();
  return {l.start, l.start + l.length};
}

namespace {

// A line Pango set, as its queries need it: the Pango line (in its chunk's layout, made again
// if it was dropped), the chunk's first byte, from which Pango counts, and the line's runs.
struct Pango_line {
  // A run of one direction: bytes [start, end) of the paragraph, x [left, right) from the line's
  // left edge.
  struct Run {
    int start = 0, end = 0;
    bool right_to_left = false;
    int left = 0, right = 0;
    int leading() const { return right_to_left ? right : left; }
    int trailing() const { return right_to_left ? left : right; }
  };
  PangoLayoutLine *line;
  int base;
  std::vector<Run> runs;  // left to right
  bool right_to_left;     // the line's direction

  Pango_line(pl_line *l, const Typeset_line &typeset) {
    line = pango_line(l->text.get(), l->index);
    base = l->text->chunks[typeset.chunk].start;
    right_to_left = line->resolved_dir == PANGO_DIRECTION_RTL;
    int x = 0;
    for (const GSList *r = line->runs; r; r = r->next) {
      const auto *run = static_cast<const PangoLayoutRun *>(r->data);
      const int width = pango_glyph_string_get_width(run->glyphs);
      runs.push_back({base + run->item->offset, base + run->item->offset + run->item->length,
                      run->item->analysis.level % 2 == 1, x, x + width});
      x += width;
    }
  }

  // The run holding byte i of the paragraph; none past the line's characters.
  const Run *run_at(int i) const {
    for (const Run &r : runs)
      if (i >= r.start && i < r.end) return &r;
    return nullptr;
  }
  // Whether the character at byte i runs right to left (the line's direction when it is in no run).
  bool runs_right_to_left(int i) const {
    const Run *r = run_at(i);
    return r ? r->right_to_left : right_to_left;
  }
  // The leading edge of the cluster at byte i (a character's first byte): x from the line's
  // left edge.
  int leading(int i) const {
    int x = 0;
    pango_layout_line_index_to_x(line, i - base, FALSE, &x);
    return x;
  }
  // The edge of the text before byte i where it meets i, in the run of the character before i
  // (which is `before`): i's leading edge inside the run, the run's trailing edge at its end.
  // (Pango's trailing edge of a character is a share of its cluster when the cluster has
  // glyphs of several characters, as a flag does in a face without one: so edges come from
  // leading edges and whole runs.)
  int edge_after(int before, int i) const {
    const Run *r = run_at(before);
    if (!r) return leading(i);
    return i < r->end ? leading(i) : r->trailing();
  }
};

// The line's spans over the bytes [from, to) of the paragraph, in Pango units from the
// paragraph's left edge, left to right, touching ones joined: each run's part of the range.
std::vector<std::pair<int, int>> pango_spans(const Pango_line &p, const Typeset_line &l, int from, int to) {
  const int offset = static_cast<int>(std::lround(l.frame.x * PANGO_SCALE));
  std::vector<std::pair<int, int>> found;
  for (const Pango_line::Run &r : p.runs) {
    const int a = std::max(from, r.start), b = std::min(to, r.end);
    if (a >= b) continue;
    const int x0 = a == r.start ? r.leading() : p.leading(a), x1 = b == r.end ? r.trailing() : p.leading(b);
    found.emplace_back(offset + std::min(x0, x1), offset + std::max(x0, x1));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::pair<int, int>> out;
  for (const auto &span : found) {
    if (!out.empty() && span.first <= out.back().second)
      out.back().second = std::max(out.back().second, span.second);
    else
      out.push_back(span);
  }
  return out;
}

}  // namespace

extern "C" pl_line_location typesetting_line_location(pl_line *line, pl_point point) {
  if (line->text->was_empty) return {0, 0.0};
  const Typeset_line &l = line->line();
  double x = std::isnan(point.x) ? 0.0 : point.x - l.frame.x;
  int x_units = static_cast<int>(std::clamp(x * PANGO_SCALE, double(INT_MIN / 2), double(INT_MAX / 2)));
  if (line->text->fast) {
    // The character whose glyph holds x: clamped to the line's first and last characters. (The
    // fast path sets no cluster of several code points, nor text that runs right to left.)
    const Line_carets &c = carets_of(line);
    const std::size_t chars = c.offsets.size() - 1;
    if (chars == 0) return {l.start, 0.0};
    auto after = std::upper_bound(c.x.begin(), c.x.begin() + static_cast<std::ptrdiff_t>(chars), std::int64_t{x_units});
    std::size_t k = after == c.x.begin() ? 0 : static_cast<std::size_t>(after - c.x.begin()) - 1;
    const std::int64_t leading = c.x[k], trailing = c.x[k + 1];
    double fraction = 0.0;
    if (trailing != leading)
      fraction = static_cast<double>(x_units - leading) / static_cast<double>(trailing - leading);
    else if (x_units > leading)
      fraction = 1.0;
    return {c.offsets[k], std::clamp(fraction, 0.0, 1.0)};
  }
  const Pango_line p(line, l);
  int index = 0, trailing = 0;
  pango_layout_line_x_to_index(p.line, x_units, &index, &trailing);
  index += p.base;
  // The character under the point: keep it on this line and on a character's first byte.
  const std::string_view s = line->text->text;
  const int end = l.start + l.length;
  int last = end;
  if (l.length > 0) {
    const char *last_char = g_utf8_find_prev_char(s.data() + l.start, s.data() + last);
    last = last_char ? static_cast<int>(last_char - s.data()) : l.start;
  }
  index = clamp_int(index, l.start, last);
  if (const char *q = g_utf8_find_prev_char(s.data(), s.data() + index + 1)) index = static_cast<int>(q - s.data());

  // The fraction through the whole cluster (an accented letter, a flag, an emoji sequence is
  // one) from its leading edge, whichever way it runs.
  const int cluster_end = std::clamp<int>(static_cast<int>(penlark::utf8::next_grapheme_boundary(s, index)),
                                          std::min(index + 1, end), end);
  double fraction = 0.0;
  if (cluster_end > index) {
    const char *cluster_last = g_utf8_find_prev_char(s.data() + index, s.data() + cluster_end);
    const int leading = p.leading(index);
    const int trailing_x = p.edge_after(cluster_last ? static_cast<int>(cluster_last - s.data()) : index, cluster_end);
    if (trailing_x != leading)
      fraction = (x_units - leading) / double(trailing_x - leading);
    else if (p.runs_right_to_left(index) ? x_units < leading : x_units > leading)
      fraction = 1.0;  // past a glyph of no width (the trailing space of a wrapped line)
  }
  return {index, std::clamp(fraction, 0.0, 1.0)};
}

extern "C" pl_point typesetting_line_point(pl_line *line, int64_t index) {
  if (line->text->was_empty) return {0, 0};
  const Typeset_line &l = line->line();
  const std::string_view s = line->text->text;
  int end = l.start + l.length;
  int i = static_cast<int>(std::clamp<int64_t>(index, l.start, end));
  if (line->text->fast) {
    // The leading edge of the character holding i; the line's end is its right edge.
    const Line_carets &c = carets_of(line);
    auto after = std::upper_bound(c.offsets.begin(), c.offsets.end(), static_cast<std::uint32_t>(i));
    const auto k = static_cast<std::size_t>(after - c.offsets.begin()) - 1;
    return {l.frame.x + static_cast<double>(c.x[k]) / PANGO_SCALE, 0};
  }
  const Pango_line p(line, l);
  // An index inside a character means that character's first byte.
  if (i < end)
    if (const char *q = g_utf8_find_prev_char(s.data(), s.data() + i + 1)) i = static_cast<int>(q - s.data());
  // The line's edges: where it starts and where it ends in its own direction.
  const int width = p.runs.empty() ? 0 : p.runs.back().right;
  const int start_edge = p.right_to_left ? width : 0, end_edge = p.right_to_left ? 0 : width;
  // The character before i, if any, and whether it runs the line's way; the same of i's.
  int before = -1;
  if (i > l.start)
    if (const char *q = g_utf8_find_prev_char(s.data() + l.start, s.data() + i)) before = static_cast<int>(q - s.data());
  const bool before_with_line = before < 0 || p.runs_right_to_left(before) == p.right_to_left;
  const bool at_with_line = i < end && p.runs_right_to_left(i) == p.right_to_left;
  int x = 0;
  if (at_with_line && before_with_line)
    // Inside a run of the line's direction (or at its start): i's leading edge.
    x = p.leading(i);
  else if (before < 0)
    x = start_edge;
  else if (before_with_line)
    // After a run of the line's direction: where its last character ends.
    x = p.edge_after(before, i);
  else
    // After a run of the other direction: text of the line's goes before the character at i,
    // or past the line's end.
    x = i < end ? p.leading(i) : end_edge;
  return {l.frame.x + units(x), 0};
}

extern "C" size_t typesetting_line_spans(pl_line *line, int64_t start, int64_t end, pl_span *spans,
                                         size_t capacity) {
  if (line->text->was_empty) return 0;
  const Typeset_line &l = line->line();
  const int64_t from = std::clamp<int64_t>(start, l.start, l.start + l.length);
  const int64_t to = std::clamp<int64_t>(end, from, l.start + l.length);
  if (from == to) return 0;
  if (line->text->fast) {
    // Left to right: from one caret to the other.
    const double x0 = typesetting_line_point(line, from).x, x1 = typesetting_line_point(line, to).x;
    if (capacity > 0) spans[0] = {x0, x1 - x0};
    return 1;
  }
  const auto found = pango_spans(Pango_line(line, l), l, static_cast<int>(from), static_cast<int>(to));
  for (std::size_t k = 0; k < found.size() && k < capacity; ++k)
    spans[k] = {units(found[k].first), units(found[k].second - found[k].first)};
  return found.size();
}

extern "C" void draw_text(pl_draw_context *context, pl_point origin, pl_text *text, pl_color color) {
  if (!context || !text || text->was_empty) return;
  cairo_t *cr = context->cr;
  cairo_save(cr);
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  // Only the lines inside the clip are drawn (with a margin for ink beyond a line's box).
  double clip_x0 = 0, clip_y0 = 0, clip_x1 = 0, clip_y1 = 0;
  cairo_clip_extents(cr, &clip_x0, &clip_y0, &clip_x1, &clip_y1);
  const double from = clip_y0 - origin.y - 20, to = clip_y1 - origin.y + 20;
  const std::size_t n = line_count(*text);
  if (text->fast) {
    const Shaping_size size(text->size_units);
    cairo_set_scaled_font(cr, pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(embedded_pango_font())));
    for (std::size_t i = first_line_reaching(*text, from); i < n; ++i) {
      const Typeset_line l = line_at(*text, i);
      if (l.frame.y > to) break;
      fast_draw_line(cr, *text->fast, text->text, i, origin.x + l.frame.x, origin.y + l.frame.y + l.baseline);
    }
  } else {
    for (std::size_t i = first_line_reaching(*text, from); i < n && text->lines[i].frame.y <= to; ++i) {
      const Typeset_line &l = text->lines[i];
      PangoLayoutLine *pango = pango_line(text, i);
      cairo_move_to(cr, origin.x + l.frame.x, origin.y + l.frame.y + l.baseline);
      pango_cairo_show_layout_line(cr, pango);
    }
  }
  cairo_restore(cr);
}

namespace {

// Pango's error underline (its wave of the given height in pixels), drawn once along a strip
// longer than any word, in that colour: each underline is a piece of it, copied. Drawing the
// wave itself for every misspelt word costs the rasteriser tens of microseconds a word.
cairo_pattern_t *error_wave(double height_pixels, pl_color color) {
  struct Key {
    long height, r, g, b, a;
    auto operator<=>(const Key &) const = default;
  };
  static std::map<Key, cairo_pattern_t *> made;
  auto q = [](double v) { return std::lround(v * 1024); };
  const Key key{q(height_pixels), q(color.red), q(color.green), q(color.blue), q(color.alpha)};
  if (auto found = made.find(key); found != made.end()) return found->second;
  constexpr int length = 4096;
  const int rows = static_cast<int>(std::ceil(height_pixels)) + 2;
  cairo_surface_t *strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, length, rows);
  cairo_t *cr = cairo_create(strip);
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  pango_cairo_show_error_underline(cr, 0, 1, length, height_pixels);
  cairo_destroy(cr);
  cairo_pattern_t *pattern = cairo_pattern_create_for_surface(strip);
  cairo_surface_destroy(strip);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_FAST);
  if (made.size() > 64) {
    for (auto &[k, p] : made) cairo_pattern_destroy(p);
    made.clear();
  }
  made.emplace(key, pattern);
  return pattern;
}

}  // namespace

extern "C" void draw_error_underline(pl_draw_context *context, pl_point origin, pl_line *line, pl_span span,
                                     pl_color color) {
  if (!context || !line || span.width <= 0) return;
  const Typeset_line l = line->line();
  // Where Pango puts an error underline of the embedded font at the text's size: its underline
  // position below the baseline, three underline thicknesses high.
  const penlark::gtk::Shaping_size size(line->text->size_units);
  PangoFontMetrics *m = pango_font_get_metrics(embedded_pango_font(), nullptr);
  const double below = units(-pango_font_metrics_get_underline_position(m));
  const double thickness = units(pango_font_metrics_get_underline_thickness(m));
  pango_font_metrics_unref(m);
  cairo_t *cr = context->cr;
  // In the device's space, on whole pixels: the wave's pixels are copied as they were drawn.
  double x = origin.x + span.x, y = origin.y + l.frame.y + l.baseline + below, width = span.width, unused = 0;
  cairo_user_to_device(cr, &x, &y);
  cairo_user_to_device_distance(cr, &width, &unused);
  const double per_unit = std::hypot(width, unused) / span.width;  // device units per point
  const double scale = context->scale;                             // pixels per device unit
  const double height_pixels = 3 * thickness * per_unit * scale;
  x = std::round(x * scale) / scale;
  y = std::round(y * scale) / scale;
  width = std::max(std::round(width * scale), 1.0) / scale;
  cairo_pattern_t *wave = error_wave(height_pixels, color);
  cairo_matrix_t to_strip;
  cairo_matrix_init_scale(&to_strip, scale, scale);
  cairo_matrix_translate(&to_strip, -x, -(y - 1 / scale));
  cairo_pattern_set_matrix(wave, &to_strip);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source(cr, wave);
  cairo_rectangle(cr, x, y - 1 / scale, width, (std::ceil(height_pixels) + 2) / scale);
  cairo_fill(cr);
  cairo_restore(cr);
}

pl_text::~pl_text() {
  for (Chunk &c : chunks)
    if (c.kept) drop_layout(c);
  if (lent.destroy) lent.destroy(lent.data);
}
