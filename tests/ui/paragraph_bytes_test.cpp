// A long document's paragraphs kept as ranges of its bytes: the table finds every paragraph and
// counts its code points as utf8 does, and a sequence built from it answers (summaries, text
// positions, identifiers, estimated layout) what the nodes made from the bytes answer.
#include "ui/paragraph_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "std/utf8.h"
#include "ui/children.h"
#include "ui/estimate.h"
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

void expect_table_of(const std::string &contents) {
  const auto table = Paragraph_bytes::of_contents(contents);
  const std::vector<std::string> want = split(contents);
  ASSERT_EQ(table->size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    ASSERT_EQ(table->text(k), want[k]) << "paragraph " << k;
    ASSERT_EQ(table->characters(k), static_cast<std::int64_t>(utf8::character_starts(want[k]))) << "paragraph " << k;
  }
}

TEST(Paragraph_bytes, FindsEveryParagraphAndCountsItsCodePoints) {
  // Breaks and multi-byte characters on both sides of the 64-byte blocks the scan reads.
  const std::string a63(63, 'a');
  const std::string cases[] = {
      "",
      "\n",
      "\n\n\n",
      "one",
      "a\n\nb\n",
      "café 日本\nx",
      a63 + "\n" + a63 + "\n",
      a63 + "é" + "\n" + std::string(130, '\n'),
      std::string(64, '\n') + "日本語" + std::string(61, 'z') + "\n",
      // Bytes that are no UTF-8: a lone continuation byte, 0xFF, a lead byte cut short.
      std::string("\x80x\xff\n\xe6\x97") + a63 + "\x80",
  };
  for (const std::string &c : cases) expect_table_of(c);
  std::mt19937 rng(7);
  const char *pieces[] = {"a", "\n", "é", "日", "\xf0\x9f\x98\x80", " ", "\x80"};
  std::uniform_int_distribution<int> pick(0, 6), length(0, 400);
  for (int round = 0; round < 200; ++round) {
    std::string s;
    for (int k = length(rng); k > 0; --k) s += pieces[pick(rng)];
    expect_table_of(s);
  }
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

// Every leaf laid out as `e` says, e's origin moving down by 1000 from one leaf to the next.
Children estimated(const Children &c, Children::Estimates e) {
  const Children::Bytes_layout layout{[&](const Children::Run &) -> std::optional<Children::Estimates> {
                                        Children::Estimates out = e;
                                        e.origin.y += 1000;
                                        return out;
                                      },
                                      [](const Children::Run &) {}};
  return c.map_views([](std::size_t, const Stack_child &) -> View { throw std::logic_error("a child was visited"); },
                     {}, &layout);
}

// What the sequence says of its children against the nodes it makes for them (check() makes
// them and compares every summary), and each node's text and identifier.
void expect_as_nodes(const Children &c, const std::vector<std::string> &paragraphs, std::int64_t first_id) {
  ASSERT_EQ(c.size(), paragraphs.size());
  std::vector<std::string_view> texts;
  c.for_each_text(0, [&](std::string_view t) {  // read from the bytes: before any node is made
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
    const Text_record &t = text_val_exn(c[k].view);
    ASSERT_EQ(t.text, paragraphs[k]);
    if (first_id != 0) {
      ASSERT_EQ(t.common.id.value, first_id + static_cast<std::int64_t>(k));
      ASSERT_EQ(c.index_of_id(first_id + static_cast<std::int64_t>(k)), k);
    }
  }
}

TEST(Paragraph_bytes, ASequenceKeptAsBytesAnswersAsItsNodes) {
  for (const int n : {1, 31, 32, 33, 1000, 3000}) {
    SCOPED_TRACE(n);
    const std::string contents = document(n);
    const std::vector<std::string> paragraphs = split(contents);
    const Children as_bytes = Children::of_paragraphs(Paragraph_bytes::of_contents(contents));
    expect_as_nodes(as_bytes, paragraphs, 0);

    // Identifiers given as blocks, one per leaf, in order.
    std::int64_t next = 500;
    std::vector<std::size_t> blocks;
    Children with_ids =
        Children::of_paragraphs(Paragraph_bytes::of_contents(contents))
            .replace_views_in_place([](const Stack_child &) -> View { throw std::logic_error("a child was made"); },
                                    [&](std::size_t count) {
                                      blocks.push_back(count);
                                      next += static_cast<std::int64_t>(count);
                                      return next - static_cast<std::int64_t>(count);
                                    });
    ASSERT_EQ(next - 500, n);
    expect_as_nodes(with_ids, paragraphs, 500);

    // Estimated at widths that wrap, at none, and at a width below none; gaps that are not
    // exact in binary.
    const Children::Estimates cases[] = {
        {{Size::zero(), {540, 1e300}}, 19, {30, 30}, 12},
        {{Size::zero(), {0, 1e300}}, 19, {30, 7.1}, 0.1},
        {{Size::zero(), {-20, 1e300}}, 18.5, {0, 0}, 0},
        {{{100, 0}, {100, 1e300}}, 19.25, {1.5, -3.3}, 12.7},
        // A larger text style: wider characters, more room between lines.
        {{Size::zero(), {540, 1e300}}, 38, {30, 30}, 12, Text_style{30, 40}},
    };
    for (const Children::Estimates &e : cases) {
      const Children laid = estimated(with_ids, e);
      expect_as_nodes(laid, paragraphs, 500);
      const Text_record &first = text_val_exn(laid[0].view);
      ASSERT_TRUE(estimated(first));
      ASSERT_EQ(first.common.size, estimate_paragraph(static_cast<std::int64_t>(utf8::character_starts(paragraphs[0])),
                                                      e.constraint, e.one_line_height, e.style)
                                       .size);
      ASSERT_TRUE(laid[0].view->keepable);
    }
  }
}

}  // namespace
}  // namespace penlark::ui
