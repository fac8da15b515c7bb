/*
 * Feeds settings text and sizes to a `tree_kit_wind` and checks what it reports back. A fresh wind
 * is built per text, so no settings carry over from one case to the next. The first test covers
 * accepted text, the second refused text, and the third the matrix and leaf angle storage, which
 * is sized without loading text.
 */
#include "speedtree/speedtree_wind.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TreeKitWind, ReadsItsSettingsFromTextWithoutATerminator) {
  tree_kit_wind wind;
  const std::string text =
      "# wind\n"
      "strength 1.5   # clamped\r\n"
      "\n"
      "direction 0 0 2\n"
      "bend 4 16\n"
      "frequency 0.5 1.5\n"
      "gust 0.1 0.5 2\n"
      "leaf_angles 10 25";
  // The text has no final newline, so reading one byte too many would turn the last number into
  // "25s".
  std::string padded = text + "strength 0";  // bytes past `size` are not read
  ASSERT_TRUE(wind.load_from_text(padded.data(), static_cast<uint32_t>(text.size()))) << wind.last_error();
  const tree_kit_wind_settings& s = wind.settings();
  // 1.5 is clamped to 1, and the 2 in direction 0 0 2 comes back as 1, scaled to unit length.
  EXPECT_FLOAT_EQ(s.strength, 1.0f);
  EXPECT_FLOAT_EQ(s.direction[2], 1.0f);
  EXPECT_FLOAT_EQ(s.bend[1], 16.0f);
  EXPECT_FLOAT_EQ(s.gust[2], 2.0f);
  EXPECT_FLOAT_EQ(s.leaf_angles[0], 10.0f);
  EXPECT_EQ(wind.loads(), 1u);
}

TEST(TreeKitWind, TextThatIsNotWindIsRefusedAndKeepsTheSettings) {
  struct row {
    const char* text;
    const char* reason;
  };
  const row rows[] = {
      {"strength 0.5\nbreeze 3\n", "line 2: unknown wind setting \"breeze\""},
      {"direction 1 0\n", "\"direction\" takes 3 number(s)"},
      {"bend 4 16 20\n", "\"bend\" takes 2 number(s)"},
      {"strength fast\n", "\"fast\" is not a number"},
      {"strength nan\n", "\"nan\" is not a number"},
      {"strength 0.5x\n", "\"0.5x\" is not a number"},
  };
  for (const row& r : rows) {
    tree_kit_wind wind;
    std::string t = r.text;
    EXPECT_FALSE(wind.load_from_text(t.data(), static_cast<uint32_t>(t.size()))) << r.text;
    EXPECT_NE(wind.last_error().find(r.reason), std::string::npos) << wind.last_error();
    // The first row sets strength 0.5 before its bad line; 0 here shows that nothing is applied
    // from a refused text.
    EXPECT_FLOAT_EQ(wind.settings().strength, 0.0f) << r.text;
    EXPECT_EQ(wind.loads(), 0u);
  }
  tree_kit_wind wind;
  EXPECT_FALSE(wind.load_from_text(nullptr, 10));
}

TEST(TreeKitWind, SizedForMatricesAndLeafAnglesThatStartAtRest) {
  tree_kit_wind wind;
  EXPECT_EQ(wind.matrix(0), nullptr);
  wind.set_quantities(7, 20);
  EXPECT_EQ(wind.matrix_count(), 7u);
  EXPECT_EQ(wind.leaf_angle_count(), 20u);
  for (uint32_t m = 0; m < 7; ++m) {
    const float* x = wind.matrix(m);
    ASSERT_NE(x, nullptr);
    // Elements 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so this expects the identity.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(x[i], i % 5 == 0 ? 1.0f : 0.0f) << m << " " << i;
  }
  EXPECT_EQ(wind.matrix(7), nullptr);
  EXPECT_FLOAT_EQ(wind.leaf_angle(19), 0.0f);
  // Matrix 4 existed among the seven and must be out of reach after shrinking to four.
  wind.set_quantities(4, 0);
  EXPECT_EQ(wind.matrix_count(), 4u);
  EXPECT_EQ(wind.matrix(4), nullptr);
}

}  // namespace
