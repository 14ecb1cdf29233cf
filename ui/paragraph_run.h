// A run of paragraphs not yet made into nodes: paragraphs [first, first + count) of a document's
// bytes (ui/paragraph_bytes), each standing for the text view Text::create makes of it, with the
// default override and identifiers first_id, first_id + 1, ... (0: the default record's, as in a
// template). The children's tree (ui/children) holds a run as one item with its own summary,
// worked out from the bytes, and splits it where an edit, a lookup or layout needs one of its
// paragraphs as a node; saving, copying and finding read the bytes.
//
// Layout may place a run as a whole (`Run_layout`): every paragraph an estimate, the first at an
// origin, each next one chained after the one before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "primitives/primitives.h"
#include "ui/child_summary.h"
#include "ui/common.h"
#include "ui/estimate.h"
#include "ui/metrics.h"
#include "ui/stack_child.h"

namespace penlark::ui {

class Paragraph_bytes;

// How a run is laid out without making its nodes: every paragraph an estimate (estimate_paragraph)
// under `constraint` in `style`, the first at `origin`, each next one chained_after the one
// before with `gap`.
struct Run_layout {
  Size_constraint constraint;
  double one_line_height = 0;
  Point origin;
  double gap = 0;
  Text_style style = Text_style::default_();
  friend bool operator==(const Run_layout &, const Run_layout &) = default;
};

class Paragraph_run {
 public:
  // The most paragraphs a run holds: one made into a node makes its run split around it, which
  // costs the run's length.
  static constexpr std::size_t most = 32;

  // Every paragraph of the table, in runs of near-equal length of at most `most`; with
  // `first_id`, their identifiers first_id, first_id + 1, ... in order.
  static std::vector<Paragraph_run> of_table(const std::shared_ptr<const Paragraph_bytes> &table,
                                             std::int64_t first_id = 0);

  std::size_t size() const { return data_->count; }
  // Paragraph k's bytes.
  std::string_view text(std::size_t k) const;
  // The identifier of paragraph k's view.
  Id id(std::size_t k) const;
  std::int64_t first_id() const { return data_->first_id; }
  const std::optional<Run_layout> &layout() const { return data_->layout; }
  const Child_summary &summary() const { return data_->summary; }

  // Paragraph k as a node: the text view Text::create makes of it, with its identifier, laid out
  // as layout makes an estimate when the run is laid out. Made anew on every call.
  Stack_child child(std::size_t k) const;
  // f(k, child) for every paragraph in order, each made as `child` makes it.
  template <class F>
  void for_each_child(const F &f) const {
    for_each_common([&](std::size_t k, const Common &own, const Estimate *estimate) { f(k, made(k, own, estimate)); });
  }
  // Paragraph k's common record and metrics, without making its node.
  Common common(std::size_t k) const;
  Metrics metrics(std::size_t k) const;
  // Whether paragraph k of this run and paragraph j of `other` are the same bytes.
  bool same_bytes(std::size_t k, const Paragraph_run &other, std::size_t j) const;

  // Paragraphs [from, to) (from < to <= size()), keeping their identifiers and their places.
  Paragraph_run slice(std::size_t from, std::size_t to) const;
  // The same paragraphs with identifiers first, first + 1, ...
  Paragraph_run with_ids(std::int64_t first) const;
  Paragraph_run laid_out(const Run_layout &layout) const;
  // Whether both are the very same run (which implies the same paragraphs, laid out alike).
  bool same_run(const Paragraph_run &other) const { return data_ == other.data_; }

 private:
  struct Data {
    std::shared_ptr<const Paragraph_bytes> table;
    std::size_t first = 0;
    std::size_t count = 0;
    std::int64_t first_id = 0;
    std::optional<Run_layout> layout;
    Child_summary summary;  // worked out when the run is made
  };
  explicit Paragraph_run(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
  static Paragraph_run made_of(Data data);
  // f(k, common, estimate) for every paragraph: its common record as its node holds it and, when
  // the run is laid out, its estimate.
  void for_each_common(const std::function<void(std::size_t, const Common &, const Estimate *)> &f) const;
  Stack_child made(std::size_t k, const Common &own, const Estimate *estimate) const;

  std::shared_ptr<const Data> data_;
};

}  // namespace penlark::ui
