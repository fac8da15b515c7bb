#include "ui/pause/panels/gamma_sub_panel.h"

#include <gtest/gtest.h>

#include <bit>

#include "render/postprocess/post_process_chain.h"
#include "ui/pause/panels/panels_test_support.h"
#include "ui/widgets/menus/list_box.h"

namespace {

using front_end_test::fake_game;
using panel_t = IGO3DScrapbook_Options_GammaSubPanel;

class GammaPanel : public panels_test::panel_fixture {
 protected:
  void SetUp() override {
    panel_fixture::SetUp();
    saved = gamma_brightness;
  }
  void TearDown() override {
    gamma_brightness = saved;
    panel_fixture::TearDown();
  }
  static uint32_t bits() { return std::bit_cast<uint32_t>(gamma_brightness); }
  float saved = 0.0f;
};

constexpr uint32_t darker = 0xBE0CCDD9u;
constexpr uint32_t normal = 0x00000000u;
constexpr uint32_t brighter = 0x3E0CCDD9u;

// Up walks from brighter to normal to darker and stops there; down walks
// back and stops at brighter. The values are exact.
TEST_F(GammaPanel, UpAndDownStepThroughTheThreeValuesAndStopAtTheEnds) {
  panel_t panel;
  gamma_brightness = std::bit_cast<float>(brighter);
  const uint32_t up_walk[] = {normal, darker, darker};
  for (uint32_t expected : up_walk) {
    panel.OnUp();
    EXPECT_EQ(bits(), expected);
  }
  const uint32_t down_walk[] = {normal, brighter, brighter};
  for (uint32_t expected : down_walk) {
    panel.OnDown();
    EXPECT_EQ(bits(), expected);
  }
  EXPECT_FLOAT_EQ(gamma_brightness, 0.137504f);
}

// Without the game's save slot manager the brightness stays.
TEST_F(GammaPanel, NothingChangesWithoutASlotManager) {
  panel_t panel;
  fake_game::now().slot_manager = false;
  gamma_brightness = 0.0f;
  panel.OnUp();
  panel.OnDown();
  EXPECT_EQ(bits(), normal);
}

// Opening highlights the value in force (darker is the first item, global
// text 3083); the update follows a change made elsewhere.
TEST_F(GammaPanel, TheListHighlightsTheValueInForce) {
  panel_t panel;
  ASSERT_EQ(panel.values->GetCount(), 3u);
  EXPECT_STREQ(panel.values->GetItem(0)->GetText().c_str(), "T3083");
  EXPECT_STREQ(panel.values->GetItem(2)->GetText().c_str(), "T3085");
  EXPECT_STREQ(panel.label->GetText().c_str(), "T3082");
  gamma_brightness = -0.137504f;
  panel.Open();
  EXPECT_EQ(panel.mode, 0);
  EXPECT_EQ(panel.values->GetSelected(), 0);
  gamma_brightness = 0.3f;
  panel.Update(0.0f);
  EXPECT_EQ(panel.mode, 2);
  EXPECT_EQ(panel.values->GetSelected(), 2);
  panel.OnUp();
  panel.Update(0.0f);
  EXPECT_EQ(panel.values->GetSelected(), 1);
}

}  // namespace
