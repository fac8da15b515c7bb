#include "shell/fpu_control.h"

#include <gtest/gtest.h>

#include "crt/crt.h"

namespace {

class FpuControlTest : public ::testing::Test {
 protected:
  void SetUp() override { original = x87_get_control_word(); }
  void TearDown() override { x87_set_control_word(original); }
  uint16_t original;
};

TEST_F(FpuControlTest, LoadsTheWordWhenAnySettingDiffers) {
  struct {
    uint16_t word;
    bool changes;
  } cases[] = {
      {0x007F, false},  // 24 bits, all masked, nearest (bit 6 always reads 1)
      {0x107F, false},  // other bits do not matter
      {0x027F, true},   // 53-bit precision (the host default)
      {0x037F, true},   // 64-bit precision
      {0x007E, true},   // one exception unmasked
      {0x047F, true},   // rounding down
      {0x0C7F, true},   // chopping
  };
  for (const auto& c : cases) {
    x87_set_control_word(c.word);
    uint16_t saved = 0;
    EXPECT_EQ(fpu_enforce_control_word(&saved), c.changes) << std::hex << c.word;
    EXPECT_EQ(saved, c.word);
    uint16_t now = x87_get_control_word();
    EXPECT_EQ(now & 0x0F3F, 0x003F) << std::hex << c.word;
    EXPECT_EQ(now & ~0x0F3F & 0xFFFF, c.word & ~0x0F3F & 0xFFFF);
  }
}

}  // namespace
