// The real editor's search bar under Xvfb: Ctrl+F and typing select a match and paint the
// others, Escape gives the text the keyboard with the match selected, Ctrl+G goes on with the
// bar closed, Ctrl+H and Replace All replace every match as one edit that one undo takes back,
// and the editing keys in the bar's entries edit the entries; "v1.data" is read back after
// each step. A match on the first line shows below the bar, which covers the page's top.
#include <string>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

using Persist::Document;

class Find_e2e : public E2e_test {
 protected:
  bool contents_are(const std::string &contents) {
    const auto last = wait_for_document(store(), [&](const Document &d) { return d.contents == contents; });
    return last && last->contents == contents;
  }
  // Pixels of the colour found matches are painted with, in the content area.
  int match_pixels(const Program &p, const std::string &name) {
    const auto image = shot(p, name);
    if (!image) return -1;
    int n = 0;
    for (int y = std::max(content_top(*image), 0); y < image->height; ++y)
      for (int x = 0; x < image->width; ++x)
        if (near(image->at(x, y), {255, 229, 123}, 3)) ++n;
    return n;
  }
};

const Rgb white{255, 255, 255};
const Rgb highlight_fill{204, 239, 255};  // the selection's

// The rows and columns the bar covers in a picture of the window: from the content's top (found
// before the bar came) down to the bar's lowest row, its shadow included, and from its left edge
// to the window's right; empty when no bar shows.
Box bar_box(const Image &image, int content_top) {
  const int probe = image.width - 60;  // inside the card, whichever of its rows
  int bottom = -1;
  for (int y = content_top; y < std::min(image.height, content_top + 200); ++y)
    if (!near(image.at(probe, y), white, 2)) bottom = y;
  if (bottom < 0) return {};
  int left = probe;
  while (left > 0 && !near(image.at(left - 1, bottom - 6), white, 2)) --left;
  return {left, content_top, image.width - left, bottom - content_top + 1};
}

// The bar slides in over the page, which stays where it is; what the search selects on the
// first line, in the columns the bar spans, is brought down below the bar; closing the bar gives
// the page its top again.
TEST_F(Find_e2e, AMatchOnTheFirstLineShowsBelowTheBar) {
  const std::string first = "one two three four five six seven eight nine fish";
  const std::string contents = first + "\nsecond line\nthird line\nfourth line\nfifth line\nsixth line";
  write_file(store(), Persist::to_string(Document{contents, {{0, 0}}}));
  Program *p = start();
  ASSERT_NE(p, nullptr);
  // A picture once the window stops changing, kept in the scratch directory.
  auto settled = [&](const std::string &name) {
    auto image = settled_shot(p->window());
    if (image) image->save_ppm(scratch(name + ".ppm"));
    return image;
  };
  const auto before = settled("before");
  ASSERT_TRUE(before);
  const int top = content_top(*before);
  ASSERT_GE(top, 1);
  auto dark = [](Rgb c) { return c.r + c.g + c.b < 3 * 110; };
  const Box text_before = bounding_box(*before, top, top + 400, dark);

  ASSERT_TRUE(keys("ctrl+h"));
  sleep_for(Millis(400));  // the bar slides in
  const auto opened = settled("opened");
  ASSERT_TRUE(opened);
  const Box bar = bar_box(*opened, top);
  ASSERT_FALSE(bar.empty()) << "no bar";
  EXPECT_GT(bar.height, 60) << "the replace row";
  // The page has not moved: below the bar it is as it was.
  int moved = 0;
  for (int y = bar.bottom() + 1; y < top + 400; ++y)
    for (int x = 0; x < opened->width - scrollbar_strip; ++x) moved += !(opened->at(x, y) == before->at(x, y));
  EXPECT_EQ(moved, 0) << "pixels of the page changed below the bar";

  ASSERT_TRUE(type_text("fish"));
  sleep_for(Millis(300));
  const auto found = settled("found");
  ASSERT_TRUE(found);
  const Box selected = bounding_box(*found, top, top + 400, [](Rgb c) { return near(c, highlight_fill, 6); });
  ASSERT_FALSE(selected.empty()) << "the selected match shows nowhere";
  EXPECT_GT(selected.right(), bar.x) << "the match is not in the columns the bar covers";
  EXPECT_GT(selected.y, bar.bottom()) << "the selected match is under the bar";

  // Closed: the first line is back at the page's top, the match still selected.
  ASSERT_TRUE(keys("Escape"));
  sleep_for(Millis(400));
  const auto closed = settled("closed");
  ASSERT_TRUE(closed);
  EXPECT_EQ(bounding_box(*closed, top, top + 400, dark).y, text_before.y);
  EXPECT_TRUE(contents_are(contents));
  EXPECT_TRUE(p->running()) << p->state();
}

TEST_F(Find_e2e, TheBarFindsStepsAndReplacesAndTheFileFollows) {
  // Far enough down the page that the matches are not under the bar.
  const std::string top = "\n\n\n\n";
  write_file(store(), Persist::to_string(Document{top + "red fish blue fish\none fish", {{0, 0}}}));
  Program *p = start();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(match_pixels(*p, "before"), 0);

  ASSERT_TRUE(keys("ctrl+f"));
  sleep_for(Millis(300));  // the bar slides in
  ASSERT_TRUE(type_text("fish"));
  sleep_for(Millis(300));
  EXPECT_GT(match_pixels(*p, "found"), 50);
  // Escape: the bar goes, the first match stays selected and typing replaces it.
  ASSERT_TRUE(keys("Escape"));
  sleep_for(Millis(300));
  EXPECT_EQ(match_pixels(*p, "closed"), 0);
  ASSERT_TRUE(type_text("cat"));
  EXPECT_TRUE(contents_are(top + "red cat blue fish\none fish"));

  // Find Next with the bar closed goes on with the same query.
  ASSERT_TRUE(keys("ctrl+g"));
  ASSERT_TRUE(type_text("dog"));
  EXPECT_TRUE(contents_are(top + "red cat blue dog\none fish"));

  // Replace…: the entry holds the query; Tab reaches the replacement, then the two buttons.
  ASSERT_TRUE(keys("ctrl+h"));
  sleep_for(Millis(300));
  ASSERT_TRUE(keys("Tab"));
  ASSERT_TRUE(type_text("bird"));
  ASSERT_TRUE(keys("Tab Tab Return"));
  EXPECT_TRUE(contents_are(top + "red cat blue dog\none bird"));
  ASSERT_TRUE(keys("Escape"));
  ASSERT_TRUE(keys("ctrl+z"));
  EXPECT_TRUE(contents_are(top + "red cat blue dog\none fish"));

  // Replace All of a regular expression's groups (Alt+R turns it on), then one undo.
  ASSERT_TRUE(keys("ctrl+h"));
  sleep_for(Millis(300));
  ASSERT_TRUE(type_text("(\\w+) (dog|fish)"));
  ASSERT_TRUE(keys("alt+r Tab ctrl+a"));
  ASSERT_TRUE(type_text("\\2 \\1"));
  ASSERT_TRUE(keys("Tab Tab Return"));
  EXPECT_TRUE(contents_are(top + "red cat dog blue\nfish one"));
  ASSERT_TRUE(keys("Escape ctrl+z"));
  EXPECT_TRUE(contents_are(top + "red cat blue dog\none fish"));
  EXPECT_TRUE(p->running()) << p->state();
}

}  // namespace
}  // namespace penlark::e2e
