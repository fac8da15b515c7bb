/*
 * Drives the markers directly through Init, Update, Show and Hide and reads their public fields
 * back. The drawing test swaps RenderMesh for a recorder, so the real RenderMember logic runs and
 * its draws end up in a list. Steps within a test build on each other, since pulse time, tween
 * state and texts carry over from one call to the next, so their order matters.
 */
#include "ui/zoommap/zoom_map_markers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fixtures/ui/zoom_map_kit.h"
#include "render/ngl/frame/ngl_lists.h"
#include "ui/radar/igo_radar_widget.h"
#include "render/ngl/meshes/ngl_mesh.h"

#include "core/strings/mstring.h"
#include "ui/text/text.h"

namespace {

TEST(zoom_map_mission_marker, picture_by_type_and_its_endless_pulse) {
  IGO3DZoomMapMissionMarker m;
  m.Init();
  EXPECT_TRUE(m.IsVisible());
  EXPECT_EQ(m.GetScale(), 4.5f);
  EXPECT_EQ(m.GetWidescreenAlignment(), 3u);
  // The mapping is not the identity, and several types can share a picture: 56, 32 and 30 all give
  // 3.
  struct { int32_t type, picture; } rows[] = {{0, 1}, {1, 2}, {23, 0}, {33, 4}, {55, 26}, {56, 3}, {32, 3}, {30, 3}};
  for (auto c : rows) {
    m.SetPictureByType(c.type);
    EXPECT_EQ(m.picture, c.picture) << c.type;
  }
  m.SetPicture(9);
  EXPECT_EQ(m.picture, 9);

  EXPECT_EQ(m.GetPulseAlpha(), 0.0f) << "pulse off";
  m.pulse_on = 1;
  // Half of the 1.25 s cycle: 0.5 * 3 + 1 = 2.5, and the alpha is 1 - 2.5 / 4 = 0.375.
  m.Update(0.625f);
  EXPECT_FLOAT_EQ(m.pulse_value, 2.5f);
  EXPECT_FLOAT_EQ(m.GetPulseAlpha(), 0.375f);
  // 0.625 twice adds up to exactly 1.25, and Update's test is a strict less-than, so the cycle
  // wraps on this step.
  m.Update(0.625f);
  EXPECT_EQ(m.pulse_value, 1.0f) << "the cycle ends at 1.25 s";
  EXPECT_EQ(m.pulse_time, 0.0f);
  EXPECT_FLOAT_EQ(m.GetPulseAlpha(), 0.75f);
  // The value reaches about 3.99976, which leaves an alpha of about 0.00006, hence the tolerance.
  m.Update(1.2499f);
  EXPECT_NEAR(m.GetPulseAlpha(), 0.0f, 1e-3f) << "none at the pulse's end";
  // Update does not produce 5 itself; unclamped, the alpha would be 1 - 1.25 = -0.25.
  m.pulse_value = 5.0f;
  EXPECT_EQ(m.GetPulseAlpha(), 0.0f) << "kept to [0, 1]";
}

TEST(zoom_map_safe_zone_marker, colours_by_state) {
  IGO3DZoomMapSafeZoneMarker m;
  m.Init();
  EXPECT_EQ(m.GetScale(), 0.4f);
  // 7 and -1 take the same fallback branch as 0. Green is expected as 1 although SetState passes
  // 255, because the setter clamps.
  struct { int32_t state; float r, g, b; } rows[] = {{1, 1, 1, 0}, {2, 1, 0, 0}, {7, 0, 1, 0}, {0, 0, 1, 0}, {-1, 0, 1, 0}};
  for (auto c : rows) {
    m.SetState(c.state);
    EXPECT_EQ(m.state, c.state);
    EXPECT_EQ(m.tint[0], c.r) << c.state;
    EXPECT_EQ(m.tint[1], c.g) << c.state;
    EXPECT_EQ(m.tint[2], c.b) << c.state;
  }
}

TEST(zoom_map_small_markers, start_up_states) {
  IGO3DZoomMapMedalIcon medal;
  medal.Init();
  EXPECT_FALSE(medal.IsVisible());
  EXPECT_EQ(medal.GetScale(), 12.0f);
  IGO3DZoomMapDistrictMarker district;
  district.Init();
  EXPECT_TRUE(district.IsVisible());
  EXPECT_EQ(district.GetWidescreenAlignment(), 3u);
  district.text->SetText(mString(""));
  // Compared with the text's own answer, not a fixed number, so the check does not depend on font
  // measurements.
  EXPECT_EQ(district.GetTextWidth(), district.text->GetMaxLineWidth());
  IGO3DText* const own = district.text;
  district.text = nullptr;
  EXPECT_EQ(district.GetTextWidth(), 0.0f);
  // The destructor deletes through this field, so leaving it null would leak the text.
  district.text = own;
}

TEST(zoom_map_meta_tag, pops_up_shrinks_and_hides_and_sets_only_changed_texts) {
  IGO3DZoomMapMetaTag tag;
  // A factor other than 1 makes the multiplication by base_scale visible in the scale checks
  // below.
  tag.base_scale = 2.0f;
  tag.Init();
  EXPECT_FALSE(tag.IsVisible());
  ASSERT_NE(tag.medal, nullptr);
  EXPECT_FALSE(tag.medal->IsVisible());

  tag.Hide();
  EXPECT_EQ(tag.pop.active, 0) << "hiding a hidden tag does nothing";

  tag.Show(mString("Docks"), mString("A job"), 2);
  EXPECT_TRUE(tag.IsVisible());
  EXPECT_EQ(tag.pop.value, 0.1f);
  EXPECT_STREQ(tag.header->GetText().c_str(), "Docks");
  EXPECT_STREQ(tag.body->GetText().c_str(), "A job");
  EXPECT_TRUE(tag.medal->IsVisible());
  EXPECT_EQ(tag.medal_selector(), 1);
  tag.Update(0.125f);
  // Half of the 0.25 s tween: 0.1 + 0.9 * 0.5 = 0.55, times the base scale 2 gives 1.1.
  EXPECT_FLOAT_EQ(tag.GetScale(), (0.1f + 0.9f * 0.5f) * 2.0f);
  tag.Update(0.125f);
  EXPECT_EQ(tag.pop.active, 0);
  EXPECT_FLOAT_EQ(tag.GetScale(), (0.1f + 0.9f * 0.5f) * 2.0f) << "the last step's scale stays";
  // Update hides the tag only when the finished tween's value is below 1, which a completed
  // pop-up's is not.
  EXPECT_TRUE(tag.IsVisible());

  // The same title again is not set again.
  tag.header->SetText(mString("changed behind the tag's back"));
  // The tag still has "Docks" on record, so the text written behind its back survives as proof
  // that SetText was skipped.
  tag.Show(mString("Docks"), mString("Another job"), 9);
  EXPECT_STREQ(tag.header->GetText().c_str(), "changed behind the tag's back");
  EXPECT_STREQ(tag.body->GetText().c_str(), "Another job");
  EXPECT_FALSE(tag.medal->IsVisible()) << "any other kind hides the medal";
  // The two ends of the valid range; kind 2 was checked above.
  for (auto [kind, selector] : {std::pair{1, 0}, {3, 2}}) {
    tag.Show(mString("Docks"), mString("Another job"), kind);
    EXPECT_EQ(tag.medal_selector(), selector);
  }

  tag.Hide();
  EXPECT_EQ(tag.pop.active, 1);
  EXPECT_EQ(tag.pop.value, 1.0f);
  // 0.1 s of 0.25 s, so the shrink is still running when Show is called.
  tag.Update(0.1f);
  tag.Show(mString("Park"), mString("Race"), 1);
  // A fresh pop-up would have made the target 1.0.
  EXPECT_EQ(tag.pop.to, 0.1f) << "no new pop while the shrink runs";
  EXPECT_STREQ(tag.header->GetText().c_str(), "Park");
  // The total of 0.3 s passes the tween's 0.25 s, so this step both ends the shrink and hides the
  // tag.
  tag.Update(0.2f);
  EXPECT_FALSE(tag.IsVisible()) << "hidden once the shrink ends";
}


// A mission marker that records what each member draw hands the renderer.
class recording_marker : public IGO3DZoomMapMissionMarker {
 public:
  // The pointers are kept as passed, so a test can tell the caller's own record from a grown copy
  // by address.
  struct drawn {
    const mesh_instance_record* record;
    mesh_instance_params* params;
  };
  // The mesh is not touched, which lets the test pass null for it.
  void RenderMesh(nglMesh*, const matrix4x4&, const mesh_instance_record* f, mesh_instance_params* p) override {
    draws.push_back({f, p});
  }
  std::vector<drawn> draws;
};

TEST(zoom_map_mission_marker, draws_only_its_picture_and_the_ring_even_without_arena_room) {
  recording_marker m;
  // Set by hand in place of BindAssets. The offset of 100 keeps member numbers apart from picture
  // indices: picture 3 is member 103.
  for (int i = 0; i < 27; ++i) m.picture_members[i] = 100 + i;
  mesh_instance_record record{};
  record.scale[0] = record.scale[1] = record.scale[2] = 1.0f;
  // An odd value, so that the 0 expected in the ring's record shows this component is neither
  // copied nor multiplied.
  record.scale[3] = 7.0f;
  const matrix4x4 id = [] {
    matrix4x4 x;
    x.set_identity();
    return x;
  }();

  // As constructed (picture 56) no picture member draws; the base part does.
  m.RenderMember(nullptr, 103, id, id, &record, nullptr);
  EXPECT_TRUE(m.draws.empty());
  // -1 is base_member's default, so this goes through the base branch, whatever the picture.
  m.RenderMember(nullptr, -1, id, id, &record, nullptr);
  EXPECT_EQ(m.draws.size(), 1u);
  m.draws.clear();

  m.SetPictureByType(30);  // quest giver: picture 3
  m.RenderMember(nullptr, 104, id, id, &record, nullptr);
  EXPECT_TRUE(m.draws.empty()) << "another picture";
  m.RenderMember(nullptr, 7, id, id, &record, nullptr);
  EXPECT_TRUE(m.draws.empty()) << "a member that is no picture";
  m.RenderMember(nullptr, 103, id, id, &record, nullptr);
  EXPECT_EQ(m.draws.size(), 1u) << "the ring is off";

  m.pulse_on = 1;
  m.pulse_value = 1.0f;
  m.draws.clear();
  m.RenderMember(nullptr, 103, id, id, &record, nullptr);
  EXPECT_EQ(m.draws.size(), 1u) << "no ring at exactly 1.0";

  m.pulse_value = 2.0f;
  m.draws.clear();
  m.RenderMember(nullptr, 103, id, id, &record, nullptr);
  // The plain picture comes first and the ring second, so the checks below look at entry 1.
  ASSERT_EQ(m.draws.size(), 2u);
  ASSERT_NE(m.draws[1].record, &record);
  EXPECT_EQ(m.draws[1].record->scale[0], 2.0f);
  EXPECT_EQ(m.draws[1].record->scale[3], 0.0f);
  EXPECT_NE(m.draws[1].params, nullptr) << "the colour override";

  // With the frame's arena used up the ring still draws, without them.
  alignas(16) static uint8_t tiny[16];
  // Too small for the ring's record and colour block, so the draw falls back to the caller's
  // record and its null parameters.
  ngl_frame_arena_set(tiny, sizeof tiny);
  m.draws.clear();
  m.RenderMember(nullptr, 103, id, id, &record, nullptr);
  // Reset before the assertion: a failing ASSERT_EQ returns at once and would leave the tiny arena
  // in place for later tests.
  ngl_frame_arena_set(nullptr, 0);
  ASSERT_EQ(m.draws.size(), 2u);
  EXPECT_EQ(m.draws[1].record, &record);
  EXPECT_EQ(m.draws[1].params, nullptr);
}

TEST(zoom_map_safe_zone_marker, starts_green_from_the_clamped_255) {
  IGO3DZoomMapSafeZoneMarker m;
  // SetState is not called here, so the colour comes from the constructor alone.
  EXPECT_EQ(m.tint[0], 0.0f);
  EXPECT_EQ(m.tint[1], 1.0f);
  EXPECT_EQ(m.tint[2], 0.0f);
}


TEST(zoom_map_mission_marker, binds_the_kits_27_icons_once) {
  const std::vector<std::string>& icons = zoom_map_kit_marker_icons();
  ASSERT_EQ(icons.size(), 27u);
  // Order matters as well as content, because BindAssets stores the member for name i in slot i,
  // which is the picture index.
  for (size_t i = 0; i < icons.size(); ++i) EXPECT_EQ(icons[i], radar_city_life_image_names[i]) << i;
  IGO3DZoomMapMissionMarker m;
  m.BindAssets();
  for (int32_t member : m.picture_members) EXPECT_EQ(member, IGO3DWidget::no_member) << "no model: no member";
}

}  // namespace
