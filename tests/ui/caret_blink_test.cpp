// When a blinking caret shows, and when that next changes.
#include "ui/caret_blink.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace penlark::ui {
namespace {

TEST(Caret_blink, ShownForAPeriodThenOffAThirdAndOnTwoThirdsUntilTheTimeout) {
  const os::Caret_blink blink{true, 1.2, 10};
  struct Case {
    double now;  // blinking since 100
    Caret_phase phase;
  };
  const std::vector<Case> cases = {
      {100.0, {true, 101.2}},         // typed: shown for a whole period
      {101.1, {true, 101.2}},         //
      {101.3, {false, 101.6}},        // then off for a third
      {101.7, {true, 102.4}},         // and on for two thirds
      {102.5, {false, 102.8}},        //
      {108.5, {false, 108.8}},        //
      {109.3, {true, 109.6}},         //
      {109.7, {false, 110.0}},        // off when the timeout comes: shown then
      {110.5, {true, std::nullopt}},  // past the timeout, for good
      {99.0, {true, 101.2}},          // before the start (a frame of an earlier time)
  };
  for (const Case &c : cases) {
    const Caret_phase got = caret_phase(blink, 100, c.now);
    EXPECT_EQ(got.shown, c.phase.shown) << c.now;
    ASSERT_EQ(got.next_change.has_value(), c.phase.next_change.has_value()) << c.now;
    if (got.next_change) {
      EXPECT_NEAR(*got.next_change, *c.phase.next_change, 1e-9) << c.now;
    }
  }
}

TEST(Caret_blink, AHiddenCaretShowsAtTheTimeoutAndStays) {
  // Off from 4.2 to 4.4, across the timeout at 4.3.
  const os::Caret_blink blink{true, 0.6, 4.3};
  const Caret_phase off = caret_phase(blink, 0, 4.25);
  EXPECT_FALSE(off.shown);
  ASSERT_TRUE(off.next_change);
  EXPECT_NEAR(*off.next_change, 4.3, 1e-9);
  EXPECT_EQ(caret_phase(blink, 0, 4.35), (Caret_phase{true, std::nullopt}));
}

TEST(Caret_blink, ASteadyCaretIsAlwaysShown) {
  for (const os::Caret_blink &blink :
       {os::Caret_blink{false, 1.2, 10}, os::Caret_blink{true, 0, 10}, os::Caret_blink{true, 1.2, 0}})
    for (double now : {0.0, 1.3, 50.0}) EXPECT_EQ(caret_phase(blink, 0, now), (Caret_phase{true, std::nullopt})) << now;
}

}  // namespace
}  // namespace penlark::ui
