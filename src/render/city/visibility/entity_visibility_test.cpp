/*
 * Runs the entity pass, the fade query, the far-away list and the fade table over faked regions
 * and entities that count their own draws. A test puts probes into districts, names the regions in
 * view and calls run(), which rebuilds the frame's region list and makes one pass; results are
 * read from the probes and the pass's counters. The views and the fakes are process-wide, so the
 * fixture sets them before each test and puts the views back afterwards.
 */
#include "render/city/visibility/entity_visibility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "entity/model/entity_test_support.h"
#include "physics/collision/static_world/ground_polygon.h"
#include "render/city/far_away_list.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/occlusion/occlusion_state.h"
#include "render/city/visibility/view_frustum.h"
#include "physics/collision/static_world/region_lists.h"

namespace {

// An entity of the tests: a sphere it states itself, and its draws counted.
class probe_entity : public entity {
 public:
  explicit probe_entity(const vector3d& at, float r = 1.0f) : centre(at), radius(r) {
    flags |= flag_shown | flag_visible;
  }
  void render(float fade) override {
    ++draws;
    last_fade = fade;
  }
  float get_visual_radius() override { return radius; }
  void get_visual_centre(vector3d& out) override { out = centre; }

  vector3d centre;
  float radius;
  int draws = 0;
  float last_fade = -1.0f;
};

struct fake_region_state {
  bool loaded = true;
  float ground = 0.0f;
};
// Keyed by address, and an entry appears with the defaults at the first question, so a region no
// test mentions answers as loaded with its ground at 0.
std::map<const region*, fake_region_state> fakes;
int polygons_offered = 0;

region_record_services fake_services() {
  region_record_services s = region_records();
  s.is_loaded = [](const region* r) { return fakes[r].loaded; };
  s.ground_height = [](const region* r) { return fakes[r].ground; };
  // Offers every member wherever it stands, so what is culled in these tests is culled by the pass
  // itself, not by the region walk. The polygon is only counted, and only with at least 3 corners.
  s.visit_entities_in_polygon = [](region* r, const ground_polygon& polygon, subdivision_visitor& visitor) {
    if (polygon.count >= 3) ++polygons_offered;
    for (entity* e : test_district_of(r)->members) visitor.visit(e);
  };
  return s;
}

class entity_visibility_test : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    entity_region_services w = entity_regions();
    w.render_frame_number = entity_visible_frame;
    entity_regions.install(w);
    fakes.clear();
    polygons_offered = 0;
    saved_view = g_world_view;
    // No occluders in this world: the occlusion grid's view is the empty one
    // a fresh process has, whatever view an earlier test left set up.
    saved_occlusion = g_occlusion_view;
    g_occlusion_view = occlusion_view{};
    // The eye at the origin looking along +z, 2 above the ground.
    world_view& v = g_world_view;
    v.camera.set_identity();
    v.camera.m[3][1] = 2.0f;
    v.view.set_identity();
    // The view matrix has to be the inverse of the camera: with no rotation that is the negated
    // translation, -2 for 2.
    v.view.m[3][1] = -2.0f;
    v.field_of_view = 1.5707964f;
    v.aspect = 0.75f;
    v.near_plane = 0.5f;
    v.far_plane = 2000.0f;
    v.entity_reach = 250.0f;
    v.distance_fade_enabled = true;
    v.far_cut_scene = false;
    view_frustum_update();
    far_away_pool_setup();
    far_away_list_clear();
  }
  void TearDown() override {
    far_away_list_clear();
    g_world_view = saved_view;
    g_occlusion_view = saved_occlusion;
    world_fixture::TearDown();
  }
  void place(test_district& r, entity& e) { entity_test::add_entity(&r, &e); }
  // Stands in for the region pass: the list is emptied and refilled from visible, so a test may
  // call it repeatedly and change visible in between.
  void run() {
    data.visible_regions.count = 0;
    for (region* r : visible) data.visible_regions.push_back(visible_region_record{r, nullptr, {}});
    entity_visibility_update(data);
  }

  scoped_install<region_record_services> regions{region_records, fake_services()};
  frame_render_data data;
  std::vector<region*> visible;
  world_view saved_view;
  occlusion_view saved_occlusion;
};

TEST_F(entity_visibility_test, small_entities_fade_between_their_distances_and_vanish_beyond) {
  test_district r;
  visible = {&r};
  struct row {
    float distance;
    uint8_t fade_byte;
    int draws;
  };
  // Fade class 0: from 40 to 50.
  const row rows[] = {{30, 255, 1}, {45, 127, 1}, {50, 0, 0}, {60, 0, 0}};
  // The eye is at (0, 2, 0), so c.distance is the exact distance. At 45 the fade is (50 - 45) /
  // (50 - 40) = 0.5, and 0.5 * 255 = 127.5 is cut to 127; at 50 it is already 0 and the entity is
  // not drawn.
  for (const row& c : rows) {
    probe_entity e(vector3d(0, 2, c.distance));
    e.set_distance_clip(0, 0);
    place(r, e);
    run();
    EXPECT_EQ(e.fade_alpha, c.fade_byte) << c.distance;
    EXPECT_EQ(e.draws, c.draws) << c.distance;
    EXPECT_EQ(e.is_culled(), c.draws == 0) << c.distance;
    if (c.draws != 0) {
      // render() gets the fade as a float before it is cut to a byte: 127 / 255 would be about
      // 0.498 and fail here.
      EXPECT_FLOAT_EQ(e.last_fade, c.fade_byte == 255 ? 1.0f : 0.5f);
    }
    // The district outlives the probe, so the probe has to leave it before the next row runs the
    // pass.
    entity_test::remove_entity(&r, &e);
  }
}

TEST_F(entity_visibility_test, large_and_never_fading_entities_are_drawn_whole_at_any_distance) {
  test_district r;
  visible = {&r};
  probe_entity big(vector3d(0, 2, 150), 20.0f);
  probe_entity fixed(vector3d(0, 2, 150));
  fixed.set_distance_clip(15, 0);
  place(r, big);
  place(r, fixed);
  run();
  EXPECT_EQ(big.fade_alpha, 255);
  EXPECT_EQ(fixed.fade_alpha, 255);
  EXPECT_EQ(big.draws, 1);
  EXPECT_EQ(fixed.draws, 1);

  // Without the distance fade (or during a far cut scene) nothing fades.
  probe_entity far(vector3d(0, 2, 150));
  place(r, far);
  g_world_view.far_cut_scene = true;
  run();
  EXPECT_EQ(far.draws, 1);
  EXPECT_EQ(far.fade_alpha, 255);
}

// The query other code asks (a group that sleeps while unseen) answers what
// the pass draws with, for the sphere it is given.
TEST_F(entity_visibility_test, the_fade_query_answers_faded_out_fading_or_whole) {
  struct row {
    float distance;
    float radius;
    uint32_t clip_class;
    uint32_t answer;
    float fade;
  };
  // Fade class 0: from 40 to 50.
  const row rows[] = {
      {30, 1, 0, entity_fade_none, 1.0f},   {45, 1, 0, entity_fade_partial, 0.5f},
      {50, 1, 0, entity_fade_out, 0.0f},    {60, 1, 0, entity_fade_out, 0.0f},
      {60, 20, 0, entity_fade_none, 1.0f},  // a large sphere never fades
      {60, 1, 15, entity_fade_none, 1.0f},  // nor a never-fading class
  };
  for (const row& c : rows) {
    // The probe stays at the origin with radius 1, so the answers can only follow the centre and
    // radius passed in.
    probe_entity e(vector3d(0, 0, 0));
    e.set_distance_clip(c.clip_class, 0);
    // A value no answer gives, which shows that the query writes the fade in all three cases.
    float fade = -1.0f;
    EXPECT_EQ(entity_fade_query(&e, vector3d(0, 2, c.distance), c.radius, fade, g_world_view.camera), c.answer)
        << c.distance << " r " << c.radius;
    EXPECT_FLOAT_EQ(fade, c.fade) << c.distance;
  }
  probe_entity far_clip(vector3d(0, 0, 0));
  far_clip.flags2 |= entity_base::flags2_far_clip;
  float fade = -1.0f;
  EXPECT_EQ(entity_fade_query(&far_clip, vector3d(0, 2, 60), 1, fade, g_world_view.camera), entity_fade_none);
  probe_entity plain(vector3d(0, 0, 0));
  g_world_view.distance_fade_enabled = false;
  EXPECT_EQ(entity_fade_query(&plain, vector3d(0, 2, 60), 1, fade, g_world_view.camera), entity_fade_none);
}

TEST_F(entity_visibility_test, hidden_or_unshown_entities_are_not_drawn) {
  test_district r;
  visible = {&r};
  probe_entity hidden(vector3d(0, 2, 10));
  hidden.flags &= ~entity_base::flag_visible;
  probe_entity unshown(vector3d(0, 2, 10));
  unshown.flags &= ~entity_base::flag_shown;
  unshown.fade_alpha = 7;
  for (probe_entity* e : {&hidden, &unshown}) place(r, *e);
  run();
  EXPECT_EQ(hidden.draws, 0);
  EXPECT_EQ(unshown.draws, 0);
  // Neither shown nor a piece-drawn kind: left as it was.
  EXPECT_EQ(unshown.fade_alpha, 7);
}

TEST_F(entity_visibility_test, an_entity_in_several_regions_is_drawn_once_and_unloaded_regions_are_skipped) {
  test_district a, b, off;
  fakes[&off].loaded = false;
  visible = {&a, &b, &off};
  probe_entity shared(vector3d(0, 2, 10));
  probe_entity in_unloaded(vector3d(0, 2, 10));
  place(a, shared);
  place(b, shared);
  place(off, in_unloaded);
  run();
  EXPECT_EQ(shared.draws, 1);
  EXPECT_EQ(in_unloaded.draws, 0);
  // One polygon each for a and b; the unloaded region is passed over before its entities are asked
  // for.
  EXPECT_EQ(polygons_offered, 2);
  EXPECT_EQ(entity_visibility_last_pass().tested, 1u);
  EXPECT_EQ(entity_visibility_last_pass().drawn, 1u);
  run();
  EXPECT_EQ(shared.draws, 2);
}

TEST_F(entity_visibility_test, the_far_away_list_draws_its_entities_and_drops_stale_nodes) {
  test_district r;
  visible = {&r};
  // None of the three is placed in the district, so a draw can only come from the far-away list.
  probe_entity tower(vector3d(0, 2, 900));
  tower.flags2 |= entity_base::flags2_far_clip;
  probe_entity lost(vector3d(0, 2, 900));
  ASSERT_TRUE(world_queue_entity_handle(tower.handle, true));
  ASSERT_TRUE(world_queue_entity_handle(lost.handle, true));
  uint32_t gone_handle;
  {
    // Destroyed at the end of this block while its handle stays queued, which leaves a node whose
    // handle finds no entity.
    probe_entity gone(vector3d(0, 2, 900));
    gone_handle = gone.handle;
    ASSERT_TRUE(world_queue_entity_handle(gone_handle, true));
  }
  // Counted with all three nodes queued, so the two dropped ones make it in_use - 2.
  const uint32_t in_use = far_away_pool_in_use();
  run();
  EXPECT_EQ(tower.draws, 1);
  EXPECT_EQ(tower.fade_alpha, 255);
  EXPECT_TRUE(far_away_list_contains(tower.handle));
  // No far-away flag any more, or no entity: unlinked and given back.
  EXPECT_FALSE(far_away_list_contains(lost.handle));
  EXPECT_FALSE(far_away_list_contains(gone_handle));
  EXPECT_EQ(far_away_pool_in_use(), in_use - 2);

  // Without a visible region the far-away list is left alone.
  visible.clear();
  // Still without the flag, so a walk of the list would drop it again; that it stays shows there
  // was no walk.
  ASSERT_TRUE(world_queue_entity_handle(lost.handle, true));
  run();
  EXPECT_TRUE(far_away_list_contains(lost.handle));
  EXPECT_EQ(tower.draws, 1);
}

TEST(lod_fade_table_test, three_rows_are_fixed_and_a_second_run_changes_nothing) {
  // The table is global, so it is saved whole and copied back at the end.
  distance_clip_row saved[16];
  std::memcpy(saved, distance_clip_table, sizeof saved);
  const distance_clip_row before7 = distance_clip_table[7];
  lod_fade_table_init();
  EXPECT_FLOAT_EQ(distance_clip_table[6].start, 60.0f);
  EXPECT_FLOAT_EQ(distance_clip_table[6].end, 80.0f);
  // Row 10 already ends at 110: it keeps its start.
  EXPECT_FLOAT_EQ(distance_clip_table[10].start, 100.0f);
  EXPECT_FLOAT_EQ(distance_clip_table[10].end, 110.0f);
  EXPECT_FLOAT_EQ(distance_clip_table[13].start, 230.0f);
  EXPECT_FLOAT_EQ(distance_clip_table[13].end, 250.0f);
  // The reciprocal of the difference of the squares: 62500 - 52900 = 9600, so 1 / 9600.
  EXPECT_FLOAT_EQ(distance_clip_table[13].inverse_range, 1.0f / (250.0f * 250.0f - 230.0f * 230.0f));
  EXPECT_FLOAT_EQ(distance_clip_table[7].end, before7.end);
  distance_clip_row after[16];
  for (int i = 0; i < 16; ++i) after[i] = distance_clip_table[i];
  lod_fade_table_init();
  // Compared byte for byte, so even a change in the last bit of a float by the second run would
  // show.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(std::memcmp(&after[i], &distance_clip_table[i], sizeof after[i]), 0) << i;
  std::memcpy(distance_clip_table, saved, sizeof saved);
}

}  // namespace
