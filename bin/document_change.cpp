#include "bin/document_change.h"

#include <algorithm>
#include <string>

#include "ui/ui.h"

namespace penlark::editor {

using namespace ui;

namespace {

// The document's stack, which holds its paragraphs.
View stack_of(const Root &root) { return children(children(root.view).at(0)).at(0); }

// Comparisons this deep are not split further (a balanced split halves the range each time).
constexpr int split_depth = 64;

class Differ {
 public:
  Differ(const Children &a, const Children &b) : a_(a), b_(b) {}

  // Old paragraphs [oa, ob) against new ones [na, nb), both at the end of their sequences or
  // neither.
  void range(std::size_t oa, std::size_t ob, std::size_t na, std::size_t nb, int depth) {
    const std::size_t front = Children::same_texts_after(a_, oa, b_, na, std::min(ob - oa, nb - na));
    oa += front;
    na += front;
    const std::size_t back = Children::same_texts_before(a_, ob, b_, nb, std::min(ob - oa, nb - na));
    ob -= back;
    nb -= back;
    if (oa == ob && na == nb) return;
    if (depth < split_depth && ob - oa > 1 && nb - na > 1) {
      // A paragraph of the new range that the old one holds too (found by its identifier)
      // parts the range in two, each compared on its own.
      const std::size_t middle = na + (nb - na) / 2;
      for (const std::size_t k : {middle, na + 1, nb - 2}) {
        const auto j = a_.index_of_id(b_.id_at(k));
        if (!j || *j < oa || *j >= ob) continue;
        range(oa, *j, na, k, depth + 1);
        region(*j, *j + 1, k, k + 1);
        range(*j + 1, ob, k + 1, nb, depth + 1);
        return;
      }
    }
    region(oa, ob, na, nb);
  }

  std::vector<Persist::Splice> splices;

 private:
  // Where paragraph i starts in the contents (for i = size(): one past their end).
  static std::uint64_t start(const Children &c, std::size_t i) {
    return static_cast<std::uint64_t>(c.prefix(i).text_positions);
  }

  // Bytes [s, e) of the contents.
  static std::string bytes(const Children &c, std::uint64_t s, std::uint64_t e) {
    std::string out;
    if (s >= e) return out;
    out.reserve(e - s);
    const auto found = c.find_text_position(static_cast<std::int64_t>(s));
    std::uint64_t at = start(c, found->index);  // where the next text starts
    bool first = true;
    c.for_each_text(found->index, [&](std::string_view text) {
      if (!first) {
        if (at >= s && at < e) out += '\n';
        ++at;
      }
      first = false;
      const std::uint64_t from = std::max(at, s);
      const std::uint64_t to = std::min(at + text.size(), e);
      if (from < to) out.append(text.substr(from - at, to - from));
      at += text.size();
      return at < e;
    });
    return out;
  }

  // Old paragraphs [oa, ob) replaced by new ones [na, nb), as one splice narrowed to the bytes
  // that differ.
  void region(std::size_t oa, std::size_t ob, std::size_t na, std::size_t nb) {
    const bool at_end = ob == a_.size();
    std::uint64_t s, e, ns, ne;  // old bytes [s, e), new bytes [ns, ne)
    if (oa < ob && na < nb) {
      s = start(a_, oa), e = start(a_, ob) - 1;
      ns = start(b_, na), ne = start(b_, nb) - 1;
    } else if (oa == ob) {
      // Paragraphs added: with the break after each, or at the end with the break before.
      s = e = start(a_, oa) - (at_end ? 1 : 0);
      ns = start(b_, na) - (at_end ? 1 : 0), ne = start(b_, nb) - (at_end ? 1 : 0);
    } else if (!at_end || oa > 0) {
      // Paragraphs removed: with the break after each, or at the end with the break before.
      s = start(a_, oa) - (at_end ? 1 : 0), e = start(a_, ob) - (at_end ? 1 : 0);
      ns = ne = start(b_, na);
    } else {
      s = 0, e = start(a_, ob) - 1;
      ns = ne = 0;
    }
    const std::string old_bytes = bytes(a_, s, e);
    std::string new_bytes = bytes(b_, ns, ne);
    std::size_t front = 0;
    const std::size_t shorter = std::min(old_bytes.size(), new_bytes.size());
    while (front < shorter && old_bytes[front] == new_bytes[front]) ++front;
    std::size_t back = 0;
    while (back < shorter - front &&
           old_bytes[old_bytes.size() - 1 - back] == new_bytes[new_bytes.size() - 1 - back])
      ++back;
    if (front == old_bytes.size() && front == new_bytes.size()) return;
    splices.push_back(Persist::Splice{s + front, e - back, new_bytes.substr(front, new_bytes.size() - front - back)});
  }

  const Children &a_;
  const Children &b_;
};

}  // namespace

Persist::Record change_between(const Root &before, const Root &after) {
  const View old_stack = stack_of(before);
  const View new_stack = stack_of(after);
  const Children &a = stack_val_exn(old_stack).children;
  const Children &b = stack_val_exn(new_stack).children;
  Differ differ(a, b);
  differ.range(0, a.size(), 0, b.size(), 0);
  Persist::Record record;
  record.splices = std::move(differ.splices);
  for (const auto &[sid, s] : text_field_val_exn(after.view).selections)
    record.selections.push_back({s.anchor.index, s.extent.index});
  return record;
}

std::uint64_t contents_bytes(const Root &root) {
  const Metrics m = stack_val_exn(stack_of(root)).children.metrics();
  return m.text_positions > 0 ? static_cast<std::uint64_t>(m.text_positions - 1) : 0;
}

}  // namespace penlark::editor
