#include "bin/clipboard_text.h"

#include <algorithm>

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

std::string selected_text(const Root &root) {
  const auto spans = selected_spans(root);
  std::string out;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    if (k > 0) out += '\n';
    out += text_between(root, spans[k].first, spans[k].second);
  }
  return out;
}

std::string text_between(const Root &root, Index lo, Index hi) {
  std::string out;
  // From the paragraph that holds the start (found through the children's sums), so a span far
  // into a long document costs no walk from the first paragraph. Position p is the index of a
  // paragraph's first byte; its break ("\n") sits at p + length.
  const View scroll = children(root.view).at(0);
  const View stack = children(scroll).at(0);
  const Children &paragraphs = stack_val_exn(stack).children;
  const std::optional<Children::Found> found = paragraphs.find_text_position(lo);
  if (!found || hi <= lo) return out;
  Index p = found->before.text_positions;
  // Paragraphs kept as bytes are read from them (no node is made for a copy).
  paragraphs.for_each_text(found->index, [&](std::string_view text) {
    const Index end = p + static_cast<Index>(text.size());
    const Index from = std::max(lo, p);
    const Index to = std::min(hi, end);
    if (from < to) out.append(text, static_cast<std::size_t>(from - p), static_cast<std::size_t>(to - from));
    if (hi <= end) return false;
    out += '\n';  // the span goes on past this paragraph's break
    p = end + 1;
    return true;
  });
  return out;
}

std::string pasted_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r') {
      out += '\n';
      i += (i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const std::size_t n = utf8::sequence_length(bytes, i);
    if (n == 1) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else {
      out.append(bytes.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace penlark::editor
