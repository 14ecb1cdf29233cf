// The real editor's search bar under Xvfb: Ctrl+F and typing select a match and paint the
// others, Escape gives the text the keyboard with the match selected, Ctrl+G goes on with the
// bar closed, Ctrl+H and Replace All replace every match as one edit that one undo takes back,
// and the editing keys in the bar's entries edit the entries; "v1.data" is read back after
// each step.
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
