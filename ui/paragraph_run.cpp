/*
 * Answers for a block of consecutive paragraphs straight from the shared byte table, and builds a
 * text node only when a caller asks for one. A run's data never changes once made: slicing,
 * renumbering and laying out copy it, alter the copy and pass it through made_of, which works out
 * the summary afresh. Places are not stored; for_each_common derives them by chaining estimated
 * heights from the run's origin, and child, common and slice rest on that walk. summary_of repeats
 * the same chaining, so the two must stay in step.
 */
#include "ui/paragraph_run.h"

#include "ui/estimate.h"
#include "ui/paragraph_bytes.h"
#include "ui/view_kinds.h"

namespace penlark::ui {

namespace {

// The run's summary, as its nodes' summaries joined one by one would give it, worked out from the
// bytes without a summary per child (making and joining one per child costs a fifth more
// start-up at 100 MB; Children::check compares the two).
Child_summary summary_of(const Paragraph_bytes &table, std::size_t first, std::size_t count, std::int64_t first_id,
                         const std::optional<Run_layout> &layout) {
  Child_summary out;
  out.count = count;
  // Needs a count of at least 1, or the unsigned subtraction names a paragraph before the run;
  // of_table makes no empty run, and slice requires from < to.
  const std::size_t last = first + count - 1;
  // Each paragraph's bytes and one position more: the run's bytes with the breaks between them, and one.
  out.metrics = Metrics{static_cast<std::int64_t>(table.end(last) - table.start(first)) + 1, 0};
  const Common none = Common::default_();
  // A first_id of 10 and a count of 3 give 10 to 12; with first_id 0 both ends are the default
  // record's identifier.
  out.id_min = first_id != 0 ? first_id : none.id.value;
  out.id_max = first_id != 0 ? first_id + static_cast<std::int64_t>(count) - 1 : none.id.value;
  if (!layout) {
    // Children alike but for their identifiers: joining more of them changes nothing else.
    const Layout_summary one = Layout_summary::of_one(true, true, false, none.size_constraint, none.origin, none.size);
    out.layout = count == 1 ? one : joined(one, one);
    return out;
  }
  const Run_layout &e = *layout;
  double y = e.origin.y;
  for (std::size_t k = 0; k < count; ++k) {
    const Estimate estimate = estimate_paragraph(table.characters(first + k), e.constraint, e.one_line_height, e.style);
    out.metrics.softwrap_lines += estimate.lines;
    if (k == 0) {
      out.layout = Layout_summary::of_one(true, true, true, e.constraint, e.origin, estimate.size);
      out.layout.estimate_ink();
    } else {
      out.layout.then_estimate(e.origin.x, y, estimate.size);
    }
    // Moved on only after this paragraph is added, because the next one's place depends on this
    // one's height.
    y = chained_after(y, e.gap, estimate.size.height);
  }
  return out;
}

}  // namespace

Paragraph_run Paragraph_run::made_of(Data data) {
  data.summary = summary_of(*data.table, data.first, data.count, data.first_id, data.layout);
  return Paragraph_run(std::make_shared<const Data>(std::move(data)));
}

std::vector<Paragraph_run> Paragraph_run::of_table(const std::shared_ptr<const Paragraph_bytes> &table,
                                                   std::int64_t first_id) {
  const std::size_t n = table->size();
  std::vector<Paragraph_run> out;
  if (n == 0) return out;
  // Rounded up, so 70 paragraphs take 3 runs. The ends worked out below then fall at 23, 46 and
  // 70: lengths differ by at most one, and the last run ends exactly at n.
  const std::size_t runs = (n + most - 1) / most;
  out.reserve(runs);
  std::size_t at = 0;
  for (std::size_t r = 0; r < runs; ++r) {
    const std::size_t end = n * (r + 1) / runs;
    const std::int64_t id = first_id != 0 ? first_id + static_cast<std::int64_t>(at) : 0;
    out.push_back(made_of(Data{table, at, end - at, id, std::nullopt, {}}));
    at = end;
  }
  return out;
}

std::string_view Paragraph_run::text(std::size_t k) const { return data_->table->text(data_->first + k); }

Id Paragraph_run::id(std::size_t k) const {
  return data_->first_id != 0 ? Id{data_->first_id + static_cast<std::int64_t>(k)} : Common::default_().id;
}

// One record is reused for the whole walk and each estimate lives for a single step, so f must
// copy what it keeps. Without a layout the estimate is null, and origin and size stay the default
// record's.
void Paragraph_run::for_each_common(const std::function<void(std::size_t, const Common &, const Estimate *)> &f) const {
  const Data &d = *data_;
  Common own = Common::default_();
  const Run_layout *e = d.layout ? &*d.layout : nullptr;
  if (e) {
    own.size_constraint = e->constraint;
    own.origin = e->origin;
  }
  for (std::size_t k = 0; k < d.count; ++k) {
    own.id = id(k);
    if (e) {
      const Estimate estimate =
          estimate_paragraph(d.table->characters(d.first + k), e->constraint, e->one_line_height, e->style);
      own.size = estimate.size;
      f(k, own, &estimate);
      own.origin.y = chained_after(own.origin.y, e->gap, estimate.size.height);
    } else {
      f(k, own, nullptr);
    }
  }
}

// A non-null estimate requires the run to have a layout, since the style is read from there.
Stack_child Paragraph_run::made(std::size_t k, const Common &own, const Estimate *estimate) const {
  const std::string_view bytes = text(k);
  Text_record rec{own, Metrics{index::of_paragraph(bytes), 0}, Shared_text(bytes), std::nullopt, 12};
  const Estimate *e = estimate;
  if (e) {
    rec.layout_source =
        std::make_shared<const Typeset_source>(Typeset_source{{}, e->maximum, e->lines, data_->layout->style});
    rec.metrics.softwrap_lines = e->lines;
  }
  auto node = std::make_shared<Node>(std::in_place_type<Text_record>, std::move(rec));
  node->settled = e != nullptr;
  return {std::move(node), Child_override{}};
}

// Walks the run from its start, since a paragraph's place depends on the heights before it. k must
// be below size(), or there is no child to return.
Stack_child Paragraph_run::child(std::size_t k) const {
  std::optional<Stack_child> out;
  for_each_common([&](std::size_t j, const Common &own, const Estimate *estimate) {
    if (j == k) out = made(k, own, estimate);
  });
  return std::move(*out);
}

Metrics Paragraph_run::metrics(std::size_t k) const {
  const Paragraph_bytes &table = *data_->table;
  const std::size_t p = data_->first + k;
  Metrics out{static_cast<std::int64_t>(table.end(p) - table.start(p)) + 1, 0};
  if (const Run_layout *e = data_->layout ? &*data_->layout : nullptr)
    out.softwrap_lines = estimate_paragraph(table.characters(p), e->constraint, e->one_line_height, e->style).lines;
  return out;
}

Common Paragraph_run::common(std::size_t k) const {
  Common out;
  for_each_common([&](std::size_t j, const Common &own, const Estimate *) {
    if (j == k) out = own;
  });
  return out;
}

// Compares the table and the position in it, not the contents: equal text at another place counts
// as different.
bool Paragraph_run::same_bytes(std::size_t k, const Paragraph_run &other, std::size_t j) const {
  return data_->table == other.data_->table && data_->first + k == other.data_->first + j;
}

Paragraph_run Paragraph_run::slice(std::size_t from, std::size_t to) const {
  Data d = *data_;
  // Offsets count from this run's start: slicing 4 to 9 out of a run with first 32 and first_id
  // 100 gives first 36, count 5 and first_id 104.
  d.first += from;
  d.count = to - from;
  if (d.first_id != 0) d.first_id += static_cast<std::int64_t>(from);
  if (d.layout) {
    // The slice's first paragraph stays where it was.
    d.layout->origin = common(from).origin;
  }
  return made_of(std::move(d));
}

Paragraph_run Paragraph_run::with_ids(std::int64_t first) const {
  Data d = *data_;
  d.first_id = first;
  return made_of(std::move(d));
}

Paragraph_run Paragraph_run::laid_out(const Run_layout &layout) const {
  // An equal layout hands back the same shared data, so same_run holds and no summary is worked
  // out again.
  if (data_->layout == layout) return *this;
  Data d = *data_;
  d.layout = layout;
  return made_of(std::move(d));
}

}  // namespace penlark::ui
