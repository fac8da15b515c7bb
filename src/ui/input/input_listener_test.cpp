#include "ui/input/input_listener.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/input/ui_buttons.h"

namespace {

uint32_t g_down = 0;
bool read_mask(int index) { return (g_down & ui_button_bit(index)) != 0; }

// Records every handler that runs, by bit index, with its argument.
class recording_listener : public IGOGenericInputListener {
 public:
  struct call {
    int index;
    uint32_t arg;
    bool operator==(const call&) const = default;
  };
  std::vector<call> calls;

#define RECORD(n) \
  void OnButton##n(uint32_t a) override { calls.push_back({n, a}); }
  RECORD(0) RECORD(1) RECORD(2) RECORD(3) RECORD(4) RECORD(5) RECORD(6) RECORD(7) RECORD(8) RECORD(9)
  RECORD(10) RECORD(11) RECORD(12) RECORD(13) RECORD(18) RECORD(19) RECORD(20) RECORD(21)
#undef RECORD
  // 14-17 keep the base forwarders, so what they reach is recorded as 2-5.

  std::vector<int> indices() const {
    std::vector<int> out;
    for (const call& c : calls) out.push_back(c.index);
    return out;
  }
};

// A window that only cares about "down" (bit index 5).
class down_only_listener : public IGOGenericInputListener {
 public:
  int downs = 0;
  void OnButton5(uint32_t) override { ++downs; }
};

class InputListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_down = 0;
    ui_set_button_reader(read_mask);
  }
  void TearDown() override { ui_set_button_reader(nullptr); }
};

TEST_F(InputListenerTest, DispatchReachesEachHandlerAndForwardsTheSecondStick) {
  const int expected[ui_button_count] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 2, 3, 4, 5, 18, 19, 20, 21};
  for (int i = 0; i < ui_button_count; ++i) {
    recording_listener l;
    l.DispatchButton(ui_button_bit(i), 7u);
    ASSERT_EQ(l.calls.size(), 1u) << i;
    EXPECT_EQ(l.calls[0], (recording_listener::call{expected[i], 7u})) << i;
  }
}

TEST_F(InputListenerTest, DispatchOfAnythingButOneButtonBitDoesNothing) {
  recording_listener l;
  for (uint32_t bit : {0u, 0x3u, 0x400000u, 0x80000000u, 0xFFFFFFFFu}) l.DispatchButton(bit, 0);
  EXPECT_TRUE(l.calls.empty());
}

TEST_F(InputListenerTest, OnePollHandlesOneChangeLowerBitFirst) {
  recording_listener l;
  g_down = ui_button_bit(9) | ui_button_bit(1);
  l.ProcessInput();
  EXPECT_EQ(l.indices(), (std::vector<int>{1}));
  EXPECT_EQ(l.calls[0].arg, 0u);
  l.ProcessInput();
  EXPECT_EQ(l.indices(), (std::vector<int>{1, 9}));
  // Held down for many polls: no repeat.
  for (int i = 0; i < 10; ++i) l.ProcessInput();
  EXPECT_EQ(l.indices(), (std::vector<int>{1, 9}));
  EXPECT_EQ(l.held, ui_button_bit(1) | ui_button_bit(9));

  // A release is an event of its own and ends the poll: releasing 1 while
  // pressing 6 takes two polls, the release first.
  g_down = ui_button_bit(9) | ui_button_bit(6);
  l.ProcessInput();
  EXPECT_EQ(l.held, ui_button_bit(9));
  EXPECT_EQ(l.indices(), (std::vector<int>{1, 9}));
  l.ProcessInput();
  EXPECT_EQ(l.indices(), (std::vector<int>{1, 9, 6}));

  // Pressed again after its release: a new press.
  g_down |= ui_button_bit(1);
  l.ProcessInput();
  EXPECT_EQ(l.indices(), (std::vector<int>{1, 9, 6, 1}));
}

TEST_F(InputListenerTest, SuppressedButtonsWaitForOneRelease) {
  recording_listener l;
  g_down = ui_button_bit(6) | ui_button_bit(9) | ui_button_bit(12);
  // Only 6 and 9 are asked for; 12 is held but stays free to press.
  EXPECT_EQ(l.SuppressHeld(ui_button_bit(6) | ui_button_bit(9) | ui_button_bit(3)),
            ui_button_bit(6) | ui_button_bit(9));
  EXPECT_EQ(l.suppressed, ui_button_bit(6) | ui_button_bit(9));
  EXPECT_EQ(l.held, g_down);
  for (int i = 0; i < 5; ++i) l.ProcessInput();
  EXPECT_TRUE(l.calls.empty());  // 12 was already held: no press either

  // The release of 6 clears its suppression; pressing again presses once.
  g_down &= ~ui_button_bit(6);
  l.ProcessInput();
  EXPECT_EQ(l.suppressed, ui_button_bit(9));
  g_down |= ui_button_bit(6);
  l.ProcessInput();
  l.ProcessInput();
  EXPECT_EQ(l.indices(), (std::vector<int>{6}));
}

TEST_F(InputListenerTest, TheSecondStickReachesAWindowThatOverridesOnlyTheFirst) {
  down_only_listener l;
  g_down = ui_button_bit(ui_button_second_down);
  l.ProcessInput();
  EXPECT_EQ(l.downs, 1);
  // The stick swings up: its up handler (the empty base one) runs, then the
  // down release; neither presses down again.
  g_down = ui_button_bit(ui_button_second_up);
  l.ProcessInput();
  l.ProcessInput();
  EXPECT_EQ(l.downs, 1);
  EXPECT_EQ(l.held, ui_button_bit(ui_button_second_up));
}

}  // namespace
