/*
 * Splits a paragraph into runs of one script and asks HarfBuzz where a face puts a given baseline
 * for such text. The runs are two parallel arrays, start bytes and scripts, searched by bisection;
 * a run ends where the next one starts. Comparing two versions of a text walks both sets of runs
 * together. Baseline answers are kept in one map for the life of the process, without a lock, so
 * calls must not overlap between threads.
 */
#include "window/gtk/baselines.h"

#include <hb-ot.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "window/gtk/shaping_cache.h"

namespace penlark::gtk {

Paragraph_scripts::Paragraph_scripts(std::string_view text) {
  PangoScriptIter *it = pango_script_iter_new(text.data(), static_cast<int>(text.size()));
  do {
    const char *start = nullptr, *end = nullptr;
    PangoScript script = PANGO_SCRIPT_COMMON;
    pango_script_iter_get_range(it, &start, &end, &script);
    // An empty range adds no run, so empty text leaves both arrays empty; `continue` still
    // advances the iterator.
    if (start == end) continue;
    starts_.push_back(static_cast<std::uint32_t>(start - text.data()));
    scripts_.push_back(static_cast<std::uint8_t>(script));
  } while (pango_script_iter_next(it));
  pango_script_iter_free(it);
}

std::uint8_t Paragraph_scripts::at(std::uint32_t at) const {
  // Counts the runs starting at or before the byte; the last of them holds it. With starts 0, 6,
  // 12, byte 6 gives 2, so run 1, and byte 5 gives run 0. There must be at least one run.
  const auto run = std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin();
  return scripts_[static_cast<std::size_t>(std::max<std::ptrdiff_t>(run - 1, 0))];
}

bool Paragraph_scripts::all(std::uint32_t from, std::uint32_t to, std::uint8_t script) const {
  if (from >= to) return true;
  // Begins at the run holding `from`, which may start before it: with starts 0, 6, 12, the range
  // [4, 8) checks runs 0 and 1.
  auto run = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), from) - starts_.begin());
  run = run > 0 ? run - 1 : 0;
  for (; run < starts_.size() && starts_[run] < to; ++run)
    if (scripts_[run] != script) return false;
  return true;
}

std::pair<std::size_t, std::size_t> Paragraph_scripts::changed(const Paragraph_scripts &old, std::size_t prefix,
                                                                std::size_t suffix, std::size_t size,
                                                                std::size_t old_size) const {
  // Walks the bytes of [from, to) (this text's) a run at a time; `old_at` maps them to old's.
  auto differing = [&](std::size_t from, std::size_t to, std::int64_t shift) {
    // With no difference these give an empty result at the edge next to the edit, so the changed
    // range doesn't grow.
    std::size_t first = to, last = from;
    for (std::size_t b = from; b < to;) {
      const auto ob = static_cast<std::uint32_t>(static_cast<std::int64_t>(b) + shift);
      const auto here = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), b) - starts_.begin());
      const auto there =
          static_cast<std::size_t>(std::upper_bound(old.starts_.begin(), old.starts_.end(), ob) - old.starts_.begin());
      // The step ends at the nearest run boundary of either text, so both scripts are constant
      // across it. Both bounds lie beyond `b`, so the walk always advances.
      std::size_t next = to;
      if (here < starts_.size()) next = std::min<std::size_t>(next, starts_[here]);
      if (there < old.starts_.size())
        next = std::min<std::size_t>(next, static_cast<std::size_t>(static_cast<std::int64_t>(old.starts_[there]) - shift));
      if (at(static_cast<std::uint32_t>(b)) != old.at(ob)) {
        first = std::min(first, b);
        last = next;
      }
      b = next;
    }
    return std::pair{first, last};
  };
  const std::size_t lo = differing(0, prefix, 0).first;
  // Suffix bytes sit at shifted offsets in the old text: growing from 8 to 10 bytes gives a shift
  // of -2, so byte 7 is compared with old byte 5.
  const std::size_t hi =
      differing(size - suffix, size, static_cast<std::int64_t>(old_size) - static_cast<std::int64_t>(size)).second;
  return {std::min(lo, prefix), std::max(hi, size - suffix)};
}

namespace {

// HarfBuzz's script: the ISO 15924 tag, as Pango converts it.
hb_script_t hb_script_of(std::uint8_t script) {
  return static_cast<hb_script_t>(g_unicode_script_to_iso15924(static_cast<GUnicodeScript>(script)));
}

}  // namespace

unsigned line_baseline_tag(std::uint8_t script) {
  return hb_ot_layout_get_horizontal_baseline_tag_for_script(hb_script_of(script));
}

std::int32_t face_baseline(std::uint16_t face, unsigned tag, std::uint8_t script, PangoLanguage *language) {
  using Key = std::tuple<std::uint16_t, unsigned, std::uint8_t, PangoLanguage *>;
  static std::map<Key, std::int32_t> known;
  // Pango keeps one pointer per language tag, so comparing pointers compares languages. An entry
  // is never dropped, so a face number must keep meaning the same face.
  const Key key{face, tag, script, language};
  if (auto it = known.find(key); it != known.end()) return it->second;
  // As Pango asks HarfBuzz when it lines a run up.
  hb_tag_t script_tags[HB_OT_MAX_TAGS_PER_SCRIPT], language_tags[HB_OT_MAX_TAGS_PER_LANGUAGE];
  // The counts go in as array capacities and come back as the number of tags written.
  unsigned script_count = HB_OT_MAX_TAGS_PER_SCRIPT, language_count = HB_OT_MAX_TAGS_PER_LANGUAGE;
  const hb_script_t hb_script = hb_script_of(script);
  // (pango_language_to_string is this cast, written as a C macro.)
  const hb_language_t hb_language = hb_language_from_string(
      reinterpret_cast<const char *>(language ? language : pango_language_get_default()), -1);
  hb_ot_tags_from_script_and_language(hb_script, hb_language, &script_count, script_tags, &language_count,
                                      language_tags);
  hb_position_t at = 0;
  // The last tag of each list is used; a language may yield none, hence the guard before indexing.
  hb_ot_layout_get_baseline_with_fallback(pango_font_get_hb_font(shaping_face(face)),
                                          static_cast<hb_ot_layout_baseline_tag_t>(tag), HB_DIRECTION_LTR,
                                          script_tags[script_count - 1],
                                          language_count ? language_tags[language_count - 1] : HB_TAG_NONE, &at);
  known.emplace(key, at);
  return at;
}

}  // namespace penlark::gtk
