/*
 * Checks that a light's values go through its layout record, and that the debug widgets keep to
 * their own rules of visibility.
 */
#include "ui/widgets/scene/light_widget.h"

#include <gtest/gtest.h>

#include "ui/widgets/debug_widgets.h"
#include "ui/text/text.h"
#include "ui/widgets/widget_records.h"

namespace {

TEST(LightWidget, CarriesItsLightInTheRecordWithTheColourClamped) {
  IGO3DUILightWidget light(0);
  // A light made with the name 0 starts from the distances 250 and 750.
  EXPECT_FLOAT_EQ(light.GetFirstDistance(), 250.0f);
  EXPECT_FLOAT_EQ(light.GetSecondDistance(), 750.0f);
  light.SetFirstDistance(12.5f);
  light.SetSecondDistance(-3.0f);
  // One channel above the range, one below and one inside: they are kept as 1, 0 and 0.3.
  light.SetColor(1.5f, -0.2f, 0.3f);
  EXPECT_FLOAT_EQ(light.parameters->light_distance_a, 12.5f);
  EXPECT_FLOAT_EQ(light.parameters->light_distance_b, -3.0f) << "distances are not checked";
  // Filled with 9s so that a channel GetColor failed to write would show.
  vector3d colour(9.0f, 9.0f, 9.0f);
  EXPECT_EQ(&light.GetColor(colour), &colour);
  EXPECT_FLOAT_EQ(colour.x, 1.0f);
  EXPECT_FLOAT_EQ(colour.y, 0.0f);
  EXPECT_FLOAT_EQ(colour.z, 0.3f);
  EXPECT_FLOAT_EQ(light.parameters->light_b, 0.3f);
  // The tint is the widget's own and stays as it was.
  EXPECT_FLOAT_EQ(light.tint[1], 1.0f);

  // A light never moves on its own.
  light.MoveTo(1.0f, 0.0f, 0.0f, 0.0f, 100.0f, 100.0f, 0.0f, 2);
  // The light's Update is empty, so the move just requested does not advance and x keeps its 320.
  light.Update(0.5f);
  EXPECT_FLOAT_EQ(light.GetX(), 320.0f);
}

TEST(DebugWidgets, TheTextSampleIsBuiltButNeverDrawnAndTheDebugWidgetStaysHidden) {
  IGO3DTextDebugWidget sample;
  ASSERT_NE(sample.text, nullptr);
  EXPECT_STREQ(sample.text->GetText().c_str(), "The quick brown fox jumped over the lazy dog");
  EXPECT_FLOAT_EQ(sample.text->GetScale(), 0.5f);
  EXPECT_FLOAT_EQ(sample.text->GetElement()->x, 100.0f);
  EXPECT_FLOAT_EQ(sample.text->GetElement()->y, 100.0f);
  EXPECT_EQ(sample.text->GetElement()->font_style, 2u);

  UIDebugWidget debug(0);
  debug.SetVisible(true);
  // Update sets the visibility from the static flag, overriding the SetVisible(true) before it.
  debug.Update(0.1f);
  EXPECT_FALSE(debug.IsVisible());
  UIDebugWidget::shown = true;
  debug.Update(0.1f);
  EXPECT_TRUE(debug.IsVisible());
  // The flag is shared by the whole process, so it is put back for the tests that follow.
  UIDebugWidget::shown = false;
}

}  // namespace
