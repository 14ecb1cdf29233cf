// A stack child's overrides: which lengths they fix along and across the stack, and their
// textual form.
#include "ui/stack_override.h"

#include <gtest/gtest.h>

#include <optional>

#include "ui/stack_length.h"

namespace penlark::ui {
namespace {

using L = Stack_length;

// A length is reported only for an axis that the size fixes; nullopt means the child is fitted
// along it. Fit_main therefore answers for the cross axis alone, Fit_none for both, and the
// default for neither.
TEST(Stack_override, Lengths) {
  const Stack_override d = Stack_override::default_();
  EXPECT_EQ(Stack_override::main_length(d), std::nullopt);
  EXPECT_EQ(Stack_override::cross_length(d), std::nullopt);
  Stack_override main;
  main.size = fit::Fit_main{L::dp(20)};
  EXPECT_EQ(Stack_override::cross_length(main), L::dp(20));
  EXPECT_EQ(Stack_override::main_length(main), std::nullopt);
  Stack_override none;
  // The main length comes first, then the cross length; two different kinds of length show up a
  // swap.
  none.size = fit::Fit_none{L::stretch(1), L::dp(4)};
  EXPECT_EQ(Stack_override::main_length(none), L::stretch(1));
  EXPECT_EQ(Stack_override::cross_length(none), L::dp(4));
}

TEST(Stack_override, TextualForm) {
  // Unset spaces still print, as (), and a size without lengths is a bare word with no
  // parentheses.
  EXPECT_EQ(to_sexp(Stack_override::default_()).to_string(),
            "((main_space_before ()) (main_space_after ()) (cross_space_before ()) (cross_space_after ()) "
            "(size Fit_all))");
  Stack_override o;
  o.main_space_after = L::dp(1);
  o.size = fit::Fit_none{L::dp(2), L::stretch(3)};
  // A set space gains one more pair of parentheses than the lengths inside the size, because it is
  // an optional value.
  EXPECT_EQ(to_sexp(o).to_string(),
            "((main_space_before ()) "
            "(main_space_after (((display_points 1) (parent_units 0) (stretch_units 0)))) "
            "(cross_space_before ()) (cross_space_after ()) "
            "(size (Fit_none (main ((display_points 2) (parent_units 0) (stretch_units 0))) "
            "(cross ((display_points 0) (parent_units 0) (stretch_units 3))))))");
  EXPECT_EQ(to_sexp(Fit{fit::Fit_main{L::dp(5)}}).to_string(),
            "(Fit_main (cross ((display_points 5) (parent_units 0) (stretch_units 0))))");
}

}  // namespace
}  // namespace penlark::ui
