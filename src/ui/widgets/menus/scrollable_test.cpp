#include "ui/widgets/menus/scrollable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/input/ui_buttons.h"

namespace {

// Which button bits are held, as the input manager would report them.
uint32_t g_held = 0;
bool read_held(int index) { return (g_held >> index) & 1u; }

// Logs each step with the poll it came in.
class recording_scrollable : public IGO3DScrollable {
 public:
  void ScrollUpStep(uint32_t n) override { steps.push_back("up " + std::to_string(n) + " @" + std::to_string(poll)); }
  void ScrollDownStep(uint32_t n) override {
    steps.push_back("down " + std::to_string(n) + " @" + std::to_string(poll));
  }
  void Poll(float dt) {
    Update(dt);
    ++poll;
  }
  std::vector<std::string> steps;
  int poll = 0;
};

class Scrollable : public ::testing::Test {
 protected:
  void SetUp() override {
    g_held = 0;
    ui_set_button_reader(read_held);
  }
  void TearDown() override { ui_set_button_reader(nullptr); }
};

// Polls of a 64th of a second: held time is exact, so the delay of 0.5 s
// ends after poll 32 and the 0.05 s interval comes round every fourth poll.
TEST_F(Scrollable, AHeldDirectionStepsAtOnceThenEveryIntervalAfterTheDelay) {
  recording_scrollable s;
  s.SetEnabled(true);
  g_held = 8;  // code 8: bit index 3
  for (int i = 0; i < 64; ++i) s.Poll(1.0f / 64.0f);
  EXPECT_EQ(s.steps, (std::vector<std::string>{"down 1 @0", "down 1 @33", "down 1 @37", "down 1 @41", "down 1 @45",
                                                "down 1 @49", "down 1 @53", "down 1 @57", "down 1 @61"}));
  // A release and a new press start over.
  g_held = 0;
  s.Poll(1.0f / 64.0f);
  g_held = 1u << 14;  // the alternative up code 0x4000
  s.steps.clear();
  for (int i = 0; i < 33; ++i) s.Poll(1.0f / 64.0f);
  EXPECT_EQ(s.steps, (std::vector<std::string>{"up 1 @65"}));
}

TEST_F(Scrollable, UpWinsOverDownAndSwitchingDirectionIsAFreshPress) {
  recording_scrollable s;
  s.SetEnabled(true);
  g_held = 4 | 8;
  s.Poll(0.1f);
  s.Poll(0.1f);
  EXPECT_EQ(s.steps, (std::vector<std::string>{"up 1 @0"}));
  EXPECT_EQ(s.up_held, 1);
  EXPECT_EQ(s.down_held, 0) << "down counts as not held while up is";
  g_held = 8;
  s.Poll(0.1f);
  EXPECT_EQ(s.steps.back(), "down 1 @2");
  EXPECT_FLOAT_EQ(s.held_time, 0.1f);
}

TEST_F(Scrollable, DisabledItReadsNothingAndTheCodesAndTimesAreTheOwners) {
  recording_scrollable s;
  g_held = 4;
  s.Poll(0.1f);
  EXPECT_TRUE(s.steps.empty());
  EXPECT_EQ(s.up_held, 0);

  s.SetEnabled(true);
  s.SetUpCodes(16, 32);
  s.SetDownCodes(64, 0);
  s.SetRepeatDelay(0.0f);
  s.SetRepeatInterval(0.25f);
  s.Poll(0.125f);  // 4 is no longer an up code
  EXPECT_TRUE(s.steps.empty());
  g_held = 32;
  for (int i = 0; i < 5; ++i) s.Poll(0.125f);
  // Poll 2 steps at once; from poll 3 on the hold is past the delay of 0 and
  // the countdown of 0.25 s steps every second poll.
  EXPECT_EQ(s.steps, (std::vector<std::string>{"up 1 @2", "up 1 @3", "up 1 @5"}));
  // A code of several bits names no button.
  s.SetUpCodes(16 | 32, 0);
  s.steps.clear();
  s.Poll(0.125f);
  EXPECT_TRUE(s.steps.empty());
}

}  // namespace
