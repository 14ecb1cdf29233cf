// Which scheme the desktop asks for, from what the GTK shell reads: the settings portal, the
// GTK_THEME variable, the theme's name and GTK's dark-variant setting.
#include <gtest/gtest.h>

#include <vector>

#include "window/gtk/shell_internal.h"

namespace {

using penlark::gtk::Scheme_inputs;
using penlark::gtk::scheme_of;

// Each row feeds one set of inputs to scheme_of. The rows that set two sources against each other
// fix the precedence: GTK_THEME wins over the portal and over the theme's name.
TEST(Color_scheme, DarkWhenAnythingTheDesktopSetsAsksForIt) {
  struct Case {
    const char *name;
    // Filled by position: the portal's value (nullopt when it gives none), GTK_THEME, the theme's
    // name, the dark-variant setting.
    Scheme_inputs in;
    int scheme;
  };
  // For example {2u, "Adwaita:dark", "", false} must come out dark: the portal's 2 alone gives
  // light, but the variable's ":dark" overrides it. "Darkroom" must stay light, so finding "Dark"
  // in a name is not enough.
  const std::vector<Case> cases = {
      {"nothing set", {}, PL_SCHEME_LIGHT},
      {"the portal prefers dark", {1u, "", "Adwaita", false}, PL_SCHEME_DARK},
      {"the portal prefers light", {2u, "", "Adwaita", false}, PL_SCHEME_LIGHT},
      {"the portal has no preference", {0u, "", "Adwaita", false}, PL_SCHEME_LIGHT},
      {"GTK_THEME's dark variant", {std::nullopt, "Adwaita:dark", "Adwaita", false}, PL_SCHEME_DARK},
      {"GTK_THEME's dark variant over a light portal", {2u, "Adwaita:dark", "", false}, PL_SCHEME_DARK},
      {"GTK_THEME names a dark theme", {std::nullopt, "Adwaita-dark", "", false}, PL_SCHEME_DARK},
      {"GTK_THEME names a light theme over a dark theme setting",
       {std::nullopt, "Adwaita", "Adwaita-dark", false},
       PL_SCHEME_LIGHT},
      {"GTK_THEME's light variant", {std::nullopt, "Adwaita:light", "", false}, PL_SCHEME_LIGHT},
      {"a dark theme", {std::nullopt, "", "Adwaita-dark", false}, PL_SCHEME_DARK},
      {"the inverse high contrast theme", {std::nullopt, "", "HighContrastInverse", false}, PL_SCHEME_DARK},
      {"GTK's dark variant setting", {std::nullopt, "", "Adwaita", true}, PL_SCHEME_DARK},
      {"a theme merely named dark-ish", {std::nullopt, "", "Darkroom", false}, PL_SCHEME_LIGHT},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
  for (const Case &c : cases) EXPECT_EQ(scheme_of(c.in), c.scheme) << c.name;
}

}  // namespace
