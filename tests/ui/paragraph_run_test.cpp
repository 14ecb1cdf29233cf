// Runs of paragraphs not yet made into nodes: a sequence built of them answers (summaries, text
// positions, identifiers, estimated layout) what the nodes made from the bytes answer, and is
// laid out whole without making them.
#include "ui/paragraph_run.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "std/utf8.h"
#include "ui/children.h"
#include "ui/estimate.h"
#include "ui/paragraph_bytes.h"
#include "ui/view_kinds.h"

namespace penlark::ui {
namespace {

std::vector<std::string> split(const std::string &s) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == '\n')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

std::string document(int paragraphs) {
  std::mt19937 rng(static_cast<unsigned>(paragraphs));
  std::uniform_int_distribution<int> words(0, 40);
  std::string out;
  for (int i = 0; i < paragraphs; ++i) {
    if (i) out += '\n';
    for (int w = words(rng); w > 0; --w) out += w % 5 == 0 ? "日本 " : "word ";
  }
  return out;
}

// Every run laid out as `e` says, e's origin moving down by 1000 from one run to the next.
Children estimated(const Children &c, Run_layout e) {
  return c.map([](std::size_t, const Stack_child &) -> View { throw std::logic_error("a child was visited"); }, {},
               [&](std::size_t, const Paragraph_run &run) -> std::optional<Paragraph_run> {
                 Run_layout out = e;
                 e.origin.y += 1000;
                 return run.laid_out(out);
               });
}

// What the sequence says of its children against the nodes its runs make for them (check() makes
// them and compares every summary), and each node's text and identifier.
void expect_as_nodes(const Children &c, const std::vector<std::string> &paragraphs, std::int64_t first_id) {
  ASSERT_EQ(c.size(), paragraphs.size());
  std::vector<std::string_view> texts;
  c.for_each_text(0, [&](std::string_view t) {  // read from the bytes: no node is made
    texts.push_back(t);
    return true;
  });
  std::vector<std::string_view> from_last;
  c.for_each_text(paragraphs.size() - 1, [&](std::string_view t) {
    from_last.push_back(t);
    return true;
  });
  ASSERT_EQ(from_last, std::vector<std::string_view>{paragraphs.back()});
  ASSERT_EQ(c.check(), "");
  for (std::size_t k = 0; k < paragraphs.size(); ++k) {
    ASSERT_EQ(texts[k], paragraphs[k]);
    const Stack_child child = c[k];
    const Text_record &t = text_val_exn(child.view);
    ASSERT_EQ(t.text, paragraphs[k]);
    if (first_id != 0) {
      ASSERT_EQ(t.common.id.value, first_id + static_cast<std::int64_t>(k));
      ASSERT_EQ(c.index_of_id(first_id + static_cast<std::int64_t>(k)), k);
    }
  }
}

TEST(Paragraph_run, ASequenceOfRunsAnswersAsItsNodes) {
  for (const int n : {1, 31, 32, 33, 1000, 3000}) {
    SCOPED_TRACE(n);
    const std::string contents = document(n);
    const std::vector<std::string> paragraphs = split(contents);
    const auto table = Paragraph_bytes::of_contents(contents);
    const Children as_runs(Paragraph_run::of_table(table));
    expect_as_nodes(as_runs, paragraphs, 0);

    // Identifiers given as blocks, one per run, in order.
    std::int64_t next = 500;
    const Children with_ids =
        as_runs.map_items([](const Stack_child &) -> Stack_child { throw std::logic_error("a child was made"); },
                          [&](const Paragraph_run &run) {
                            next += static_cast<std::int64_t>(run.size());
                            return run.with_ids(next - static_cast<std::int64_t>(run.size()));
                          });
    ASSERT_EQ(next - 500, n);
    expect_as_nodes(with_ids, paragraphs, 500);
    expect_as_nodes(Children(Paragraph_run::of_table(table, 500)), paragraphs, 500);

    // Estimated at widths that wrap, at none, and at a width below none; gaps that are not
    // exact in binary.
    const Run_layout cases[] = {
        {{Size::zero(), {540, 1e300}}, 19, {30, 30}, 12},
        {{Size::zero(), {0, 1e300}}, 19, {30, 7.1}, 0.1},
        {{Size::zero(), {-20, 1e300}}, 18.5, {0, 0}, 0},
        {{{100, 0}, {100, 1e300}}, 19.25, {1.5, -3.3}, 12.7},
        // A larger text style: wider characters, more room between lines.
        {{Size::zero(), {540, 1e300}}, 38, {30, 30}, 12, Text_style{30, 40}},
    };
    for (const Run_layout &e : cases) {
      const Children laid = estimated(with_ids, e);
      expect_as_nodes(laid, paragraphs, 500);
      const Stack_child made = laid[0];
      const Text_record &first = text_val_exn(made.view);
      ASSERT_TRUE(estimated(first));
      ASSERT_EQ(first.common.size, estimate_paragraph(static_cast<std::int64_t>(utf8::character_starts(paragraphs[0])),
                                                      e.constraint, e.one_line_height, e.style)
                                       .size);
      ASSERT_TRUE(made.view->settled);
    }
  }
}

}  // namespace
}  // namespace penlark::ui
