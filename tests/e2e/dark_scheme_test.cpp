// The dark scheme in the real program: with GTK_THEME's dark variant the page is dark and its text
// light; with a settings portal on the session bus, the page follows the portal's color-scheme
// as it changes, and the light scheme is the white page it always was.
#include <signal.h>

#include <string>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

using Persist::Document;

using Dark_scheme_e2e = E2e_test;

const Rgb dark_page{30, 30, 30};  // #1e1e1e
const Rgb white{255, 255, 255};

// A spot of the page where nothing is drawn: the bottom margin, left of the scrollbar.
Rgb page_at(const Image &img, int top) { return img.at(100, top + 390); }

bool light_text(Rgb c) { return c.r + c.g + c.b > 3 * 160; }

TEST_F(Dark_scheme_e2e, GtkThemesDarkVariantGivesADarkPageWithLightText) {
  write_file(store(), Persist::to_string(Document{"Light on dark", {{0, 0}}}));
  Program_options options;
  options.environment.push_back("GTK_THEME=Adwaita:dark");
  Program *p = start(options);
  ASSERT_NE(p, nullptr);
  const std::optional<Image> img = settled_shot(p->window());
  ASSERT_TRUE(img);
  img->save_ppm(scratch("dark.ppm"));
  // The menubar is dark too, so the content's top is where the page's colour starts.
  int top = -1;
  for (int y = 1; y < img->height && top < 0; ++y)
    if (img->at(img->width - scrollbar_strip - 2, y) == dark_page) top = y;
  ASSERT_GE(top, 0) << "no dark page";
  EXPECT_EQ(page_at(*img, top), dark_page);
  const Box text = bounding_box(*img, top, top + 60, light_text);
  ASSERT_FALSE(text.empty()) << "no light text on the page";
  EXPECT_NEAR(text.x, 30, 2);
}

TEST_F(Dark_scheme_e2e, ThePageFollowsThePortalsColourSchemeLive) {
  Session_bus bus(scratch("bus-address"));
  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon";
  const std::string on_bus = "DBUS_SESSION_BUS_ADDRESS=" + bus.address();
  // No preference, then dark, then light.
  Child portal({PENLARK_FAKE_PORTAL_PATH, "0", "1", "2"}, {on_bus}, scratch("portal.out"), scratch("portal.err"));
  ASSERT_TRUE(poll_until(
      [&] { return read_file(scratch("portal.out")).value_or("").find("ready") != std::string::npos; }, Millis(10000)))
      << "the portal did not start: " << read_file(scratch("portal.err")).value_or("");
  write_file(store(), Persist::to_string(Document{"Follows the desktop", {{0, 0}}}));
  Program_options options;
  options.environment.push_back(on_bus);
  Program *p = start(options);
  ASSERT_NE(p, nullptr);
  const std::optional<Image> light = settled_shot(p->window());
  ASSERT_TRUE(light);
  const int top = content_top(*light);
  ASSERT_GE(top, 0) << "the page is not white without a preference";

  ASSERT_EQ(::kill(portal.pid(), SIGUSR1), 0);
  std::optional<Image> dark;
  EXPECT_TRUE(poll_until(
      [&] {
        dark = screenshot(p->window());
        return dark && page_at(*dark, top) == dark_page;
      },
      Millis(8000), Millis(100)))
      << "the page did not go dark with the portal";
  if (dark) dark->save_ppm(scratch("portal-dark.ppm"));

  ASSERT_EQ(::kill(portal.pid(), SIGUSR1), 0);
  std::optional<Image> back;
  EXPECT_TRUE(poll_until(
      [&] {
        back = settled_shot(p->window());
        return back && page_at(*back, top) == white && same_page(*back, *light);
      },
      Millis(8000), Millis(100)))
      << "the page did not come back to the light picture";
}

}  // namespace
}  // namespace penlark::e2e
