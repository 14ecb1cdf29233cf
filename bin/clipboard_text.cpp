#include "bin/clipboard_text.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "std/error.h"
#include "std/utf8.h"

namespace penlark::editor {

using namespace ui;

std::vector<std::pair<Index, Index>> selected_spans(const Root &root) {
  std::vector<std::pair<Index, Index>> spans;
  for (const auto &[sid, s] : text_field_val_exn(root.view).selections)
    if (!s.collapsed()) spans.push_back(to_range(s));
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<Index, Index>> merged;
  for (const auto &span : spans) {
    if (!merged.empty() && span.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, span.second);
    else
      merged.push_back(span);
  }
  return merged;
}

namespace {

// Writes the text positions [from, to) of the paragraphs into `out`: their bytes, and "\n" for
// each paragraph break among them. Position p is the index of a paragraph's first byte; its
// break sits at p + length. The walk starts at the paragraph that holds `from` (found through
// the children's sums), so a piece far into a long document costs no walk from the first
// paragraph; paragraphs of runs are read from their bytes (no node is made for a copy).
void write_positions(const Children &paragraphs, Index from, Index to, char *out) {
  const std::optional<Children::Found> found = paragraphs.find_text_position(from);
  if (!found) throw Error("text position out of the document", {{"position", sexp::of_int(from)}});
  Index p = found->before.text_positions;
  paragraphs.for_each_text(found->index, [&](std::string_view text) {
    const Index end = p + static_cast<Index>(text.size());
    const Index a = std::max(from, p);
    const Index b = std::min(to, end);
    if (a < b) {
      std::memcpy(out, text.data() + (a - p), static_cast<std::size_t>(b - a));
      out += b - a;
    }
    if (to <= end) return false;
    *out++ = '\n';  // the range goes on past this paragraph's break
    p = end + 1;
    return true;
  });
}

}  // namespace

os::Text_source selected_text_source(const Root &root) { return text_source_of_spans(root, selected_spans(root)); }

os::Text_source text_source_of_spans(const Root &root, std::vector<std::pair<Index, Index>> spans) {
  struct Held {
    Children paragraphs;
    std::vector<std::pair<Index, Index>> spans;
    std::vector<std::size_t> starts;  // where each span's text begins in the joined text
  };
  auto held = std::make_shared<Held>();
  held->spans = std::move(spans);
  if (held->spans.empty()) return {};
  const View scroll = children(root.view).at(0);
  held->paragraphs = stack_val_exn(children(scroll).at(0)).children;
  std::size_t size = 0;
  for (const auto &[lo, hi] : held->spans) {
    if (!held->starts.empty()) ++size;  // the "\n" between two spans
    held->starts.push_back(size);
    size += static_cast<std::size_t>(hi - lo);
  }
  return {size, [held](std::size_t offset, char *out, std::size_t len) {
            const auto &held_spans = held->spans;
            const auto &starts = held->starts;
            std::size_t k =
                static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
            while (len > 0) {
              const std::size_t span_end =
                  starts[k] + static_cast<std::size_t>(held_spans[k].second - held_spans[k].first);
              if (offset >= span_end) {
                // The break between span k and the next.
                *out++ = '\n';
                ++offset, --len, ++k;
                continue;
              }
              const std::size_t n = std::min(len, span_end - offset);
              const Index from = held_spans[k].first + static_cast<Index>(offset - starts[k]);
              write_positions(held->paragraphs, from, from + static_cast<Index>(n), out);
              out += n, offset += n, len -= n;
            }
          }};
}

std::string selected_text(const Root &root) { return selected_text_source(root).text(); }

std::string text_between(const Root &root, Index lo, Index hi) {
  const Text_field_record &field = text_field_val_exn(root.view);
  if (lo < 0 || hi <= lo || hi >= Text_field::text_positions(field)) return {};
  std::string out(static_cast<std::size_t>(hi - lo), '\0');
  write_positions(stack_val_exn(children(children(root.view).at(0)).at(0)).children, lo, hi, out.data());
  return out;
}

std::size_t Pasted_text::take(std::string_view bytes, std::size_t from, bool last) {
  std::size_t i = from;
  // A character is at most four bytes, and "\r" needs the byte after it: short of the end by
  // that much, every byte can be told.
  while (i < bytes.size() && (last || i + 3 < bytes.size())) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r') {
      out_ += '\n';
      i += (i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (b == 0) {
      out_ += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
      continue;
    }
    if (b < 0x80) {
      out_ += static_cast<char>(b);
      ++i;
      continue;
    }
    const std::size_t n = utf8::sequence_length(bytes, i);
    if (n == 1) {
      out_ += "\xEF\xBF\xBD";
    } else {
      out_.append(bytes.substr(i, n));
    }
    i += n;
  }
  return i;
}

void Pasted_text::add(std::string_view piece) {
  std::size_t from = 0;
  if (!held_.empty()) {
    // The held bytes with the first few of this piece, enough to tell each held byte.
    const std::size_t before = held_.size();
    held_.append(piece.substr(0, 4));
    const std::size_t taken = take(held_, 0, false);
    if (taken < before || piece.size() < 4) {
      held_.erase(0, taken);
      return;
    }
    from = taken - before;
    held_.clear();
  }
  held_.assign(piece.substr(take(piece, from, false)));
}

std::string Pasted_text::finish() && {
  take(held_, 0, true);
  return std::move(out_);
}

std::string pasted_text(std::string_view bytes) {
  Pasted_text text;
  text.add(bytes);
  return std::move(text).finish();
}

}  // namespace penlark::editor
