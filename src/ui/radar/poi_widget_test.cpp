/*
 * Checks the point-of-interest icon at two levels: StyleOf is asked directly how a single member
 * would draw, while draw() runs the whole widget and hands back the member draws it made. Member
 * indices stay -1 until the model is bound, so a test that asks StyleOf binds first. A test that
 * draws needs the icon visible and placed as well, because either condition alone leaves the
 * result empty.
 */
#include "entity/model/services/game_state.h"
#include "ui/radar/poi_widget.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/base/service_table.h"
#include "core/strings/mstring.h"
#include "ui/root/ui_game_links.h"
#include "ui/hud/hud_test_support.h"
#include "ui/text/text.h"

namespace {

class PoiWidget : public hud_test::hud_fixture {
 protected:
  // Folds the draws into a set of names, so a member drawn more than once counts once; good for
  // presence, not for counting passes.
  std::set<std::string> names(const std::vector<hud_test::drawn_member>& drawn) {
    std::set<std::string> out;
    for (const auto& d : drawn) out.insert(d.name);
    return out;
  }
};

TEST_F(PoiWidget, binds_its_ten_members_and_the_timer_text) {
  IGO3DPoiSimpleWidget w(2);
  EXPECT_EQ(w.style, 2);
  EXPECT_EQ(w.centre_member, -1) << "nothing bound before the first draw";
  w.BindAssets();
  ASSERT_NE(w.model, 0u);
  EXPECT_GE(w.health_meter_member, 0);
  EXPECT_EQ(w.health_meter_2_member, w.health_meter_member) << "both bind the same name";
  for (int32_t m : {w.health_frame_member, w.centre_member, w.pulse_member, w.frame_up_member, w.frame_down_member,
                    w.arrow_left_member, w.arrow_right_member, w.frame_member})
    EXPECT_GE(m, 0);
  // The text sits in the slot of the member called "poi_timer", so the member's index is also the
  // index into member_texts. The assertion after it keeps a negative index out of that array.
  const int32_t timer = w.FindMemberIndex(compute_string_hash("poi_timer"));
  ASSERT_GE(timer, 0);
  EXPECT_EQ(w.member_texts[timer], w.text);
  const uint32_t bound = w.model;
  w.BindAssets();
  EXPECT_EQ(w.model, bound) << "once";
}

TEST_F(PoiWidget, placing_ends_the_hold_and_the_scale_returns_to_2_75) {
  IGO3DPoiSimpleWidget w(0);
  w.Init();
  EXPECT_FALSE(w.IsVisible());
  EXPECT_EQ(w.GetWidescreenAlignment(), 3u);
  EXPECT_EQ(w.unplaced, 1);
  w.SetPosition(100.0f, 120.0f, 0.5f);
  EXPECT_EQ(w.unplaced, 0);
  // The hold is set again between the two placing calls; otherwise the second check would pass
  // even if SetPosition2D left the flag alone.
  w.SetUnplaced(true);
  EXPECT_EQ(w.unplaced, 1);
  w.SetPosition2D(10.0f, 20.0f);
  EXPECT_EQ(w.unplaced, 0);

  // Any scale other than 2.75 will do here, so that Update has something to overwrite. text_shown
  // is only a request: the text's own visibility follows at the next Update, hence one call after
  // each change.
  w.SetScale(7.0f);
  w.Update(0.016f);
  EXPECT_EQ(w.GetScale(), 2.75f);
  w.text_shown = 1;
  w.Update(0.016f);
  EXPECT_TRUE(w.text->IsVisible());
  w.text_shown = 0;
  w.Update(0.016f);
  EXPECT_FALSE(w.text->IsVisible());

  w.SetTimerText(mString("12.5"));
  EXPECT_EQ(w.timer_value, 12.5f);
  EXPECT_STREQ(w.text->GetText().c_str(), "12.5");
}

TEST_F(PoiWidget, members_by_life_bar_edge_flags_and_fade) {
  IGO3DPoiSimpleWidget w(0);
  w.BindAssets();
  // The channels become 255/255 = 1, 0/255 = 0 and 102/255 = 0.4, the values expected of the
  // centre member further down.
  w.SetTint(color32(255, 0, 102, 255));
  w.pulse_alpha = 0.3f;
  w.pulse_scale = 2.0f;

  // The offset is -0.5 minus half the life fraction: 5 of 10 gives -0.5 - 0.25 = -0.75 and a full
  // bar gives -1. A maximum of 0 reads as an empty bar even with a value of 5.
  struct { int32_t value, maximum; float u; } lives[] = {{0, 0, -0.5f}, {5, 0, -0.5f}, {0, 10, -0.5f},
                                                         {5, 10, -0.75f}, {10, 10, -1.0f}};
  w.life_bar_shown = 1;
  for (auto c : lives) {
    w.life_value = c.value;
    w.life_maximum = c.maximum;
    const auto s = w.StyleOf(w.health_meter_member);
    EXPECT_TRUE(s.draw);
    EXPECT_TRUE(s.has_offset);
    EXPECT_FLOAT_EQ(s.offset_u, c.u) << c.value << "/" << c.maximum;
    EXPECT_FLOAT_EQ(s.tint[0], 0.9f);
  }
  // The last case left the life at 10 of 10, so only the flag can be what hides the meter members.
  w.life_bar_shown = 0;
  for (int32_t m : {w.health_meter_member, w.health_meter_2_member, w.health_frame_member})
    EXPECT_FALSE(w.StyleOf(m).draw) << "no life bar: none of the three meter members";

  // Above the view and off to the right: the right arrow and the up frame,
  // not the plain frame.
  w.frame_up_on = 1;
  w.right_arrow_on = 1;
  EXPECT_TRUE(w.StyleOf(w.arrow_right_member).draw);
  EXPECT_TRUE(w.StyleOf(w.frame_up_member).draw);
  EXPECT_FALSE(w.StyleOf(w.arrow_left_member).draw);
  EXPECT_FALSE(w.StyleOf(w.frame_down_member).draw);
  EXPECT_FALSE(w.StyleOf(w.frame_member).draw);
  EXPECT_EQ(w.StyleOf(w.arrow_right_member).tint[3], 0.5f);
  w.frame_up_on = 0;
  w.right_arrow_on = 0;
  EXPECT_TRUE(w.StyleOf(w.frame_member).draw);

  auto centre = w.StyleOf(w.centre_member);
  EXPECT_FLOAT_EQ(centre.tint[0], 1.0f);
  EXPECT_FLOAT_EQ(centre.tint[1], 0.0f);
  EXPECT_FLOAT_EQ(centre.tint[2], 0.4f);
  EXPECT_EQ(centre.tint[3], 0.5f);
  // At a fade of 0.5 each channel goes halfway to mid grey and loses its fraction: 255 gives 191,
  // and 0 gives 63 rather than 64.
  w.SetAlpha(0.5f);
  centre = w.StyleOf(w.centre_member);
  EXPECT_FLOAT_EQ(centre.tint[0], 191.0f / 255.0f) << "a fading icon drifts toward grey";
  EXPECT_FLOAT_EQ(centre.tint[1], 63.0f / 255.0f);
  const auto pulse = w.StyleOf(w.pulse_member);
  EXPECT_EQ(pulse.tint[3], 0.3f);
  EXPECT_EQ(pulse.scale, 2.0f);
  EXPECT_FALSE(w.StyleOf(-2).own) << "a member the model lacks matches none";
}

TEST_F(PoiWidget, draws_its_members_only_while_placed) {
  IGO3DPoiSimpleWidget w(0);
  auto meshes = give_meshes(w, "ui_hud_poi");
  w.SetVisible(true);
  w.SetTint(color32(0, 255, 0, 255));
  EXPECT_TRUE(draw(w).empty()) << "an unplaced icon waits";
  w.SetPosition(320.0f, 240.0f, 0.5f);
  // A side arrow alone leaves the plain frame in place, as the checks below show; in the style
  // test above the up frame was on as well.
  w.left_arrow_on = 1;
  const auto drawn = draw(w);
  const std::set<std::string> seen = names(drawn);
  EXPECT_TRUE(seen.count("ui_HUD_poi_arrow_left"));
  EXPECT_FALSE(seen.count("ui_HUD_poi_arrow_right"));
  EXPECT_FALSE(seen.count("ui_HUD_poi_health_meter"));
  EXPECT_TRUE(seen.count("ui_hud_poi_frame"));
  EXPECT_TRUE(seen.count("ui_HUD_poi_dot")) << "other members draw as the base draws them";
  const auto* centre = find(drawn, "ui_HUD_poi_center");
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(centre->has(mesh_param.tint));
  EXPECT_FLOAT_EQ(centre->value(mesh_param.tint, 1), 1.0f);
  // The colour was given with alpha 255, yet the centre draws at 0.5: its alpha does not come from
  // the colour.
  EXPECT_FLOAT_EQ(centre->value(mesh_param.tint, 3), 0.5f);
}

// A pause hides the icons, but not the pause of a time dilation (the
// game's second pause flag).
TEST_F(PoiWidget, a_pause_hides_it_unless_the_pause_is_a_time_dilations) {
  IGO3DPoiSimpleWidget w(0);
  auto meshes = give_meshes(w, "ui_hud_poi");
  w.SetVisible(true);
  // Visible and placed, so that the pause flags are all that can empty the draws below.
  w.SetPosition(320.0f, 240.0f, 0.5f);
  scoped_game_state record(g_game_state);
  bool& dilation = g_game_state.paused_by_dilation;
  g_game_state.paused = true;
  dilation = false;
  EXPECT_TRUE(draw(w).empty());
  // The game is still paused here; only the second flag changes.
  dilation = true;
  EXPECT_FALSE(draw(w).empty());
  dilation = false;
}

}  // namespace
