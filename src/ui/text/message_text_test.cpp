#include "ui/text/message_text.h"

#include <gtest/gtest.h>

namespace {

// Steps of an eighth or a tenth of a second from the start; the alpha after
// each of the listed total times.
TEST(MessageText, AlphaFadesInHoldsAndFadesOutOverTheDuration) {
  MessageText m(mString("line"), 4.0f, 1.0f, 2.0f);
  m.Start();
  const struct {
    float until;
    float alpha;
    uint8_t active;
  } cases[] = {
      {0.125f, 0.0f, 1},  // 0.25: below 0.3 shows nothing
      {0.25f, 0.5f, 1},   {0.875f, 1.75f, 1}, {1.0f, 1.0f, 1},  {2.0f, 1.0f, 1},
      {3.0f, 0.5f, 1},    {3.5f, 0.25f, 1},   {4.0f, 0.0f, 0},
  };
  for (const auto& c : cases) {
    while (m.clock < c.until) m.Update(0.125f);
    EXPECT_FLOAT_EQ(m.alpha, c.alpha) << c.until;
    EXPECT_EQ(m.active, c.active) << c.until;
  }
  m.Update(0.125f);
  EXPECT_FLOAT_EQ(m.clock, 4.0f) << "an ended message stands still";

  MessageText fade(mString("x"), 4.0f, 1.0f, 2.0f);
  fade.Start();
  for (int i = 0; i < 9; ++i) fade.Update(0.1f);
  EXPECT_NEAR(fade.alpha, 1.8f, 1e-5f) << "0.9 s into a fade-in of 1 s";
}

TEST(MessageText, WithoutAHoldTimeItNeverFadesOutNorEnds) {
  MessageText m(mString("line"), 1.0f, 0.5f, -1.0f);
  m.Start();
  for (int i = 0; i < 1000; ++i) m.Update(0.125f);
  EXPECT_FLOAT_EQ(m.alpha, 1.0f);
  EXPECT_EQ(m.active, 1);
}

TEST(MessageText, OnlyAStartedMessageOfSomeDurationRuns) {
  MessageText idle(mString("line"), 3.0f, 0.0f, 1.0f);
  idle.Update(1.0f);
  EXPECT_FLOAT_EQ(idle.clock, 0.0f) << "not started";

  MessageText none(mString("line"), 0.0f);
  none.Start();
  EXPECT_EQ(none.active, 0);
  EXPECT_EQ(none.running, 0);
  none.Update(1.0f);
  EXPECT_FLOAT_EQ(none.clock, 0.0f);

  // A hold at or past the duration ends the message straight from full.
  MessageText late(mString("line"), 2.0f, 0.0f, 2.0f);
  late.Start();
  late.Update(2.0f);
  EXPECT_FLOAT_EQ(late.alpha, 1.0f);
  late.Update(0.25f);
  EXPECT_EQ(late.active, 0);
  EXPECT_FLOAT_EQ(late.alpha, 0.0f);

  // Start runs it again from the beginning.
  late.Start();
  EXPECT_EQ(late.active, 1);
  EXPECT_FLOAT_EQ(late.clock, 0.0f);
}

}  // namespace
