/*
 * Drives zombie pictures through their whole cycle: placed beside a street, left behind by a
 * retired zombie, swapped for a pooled one, and drawn. The placement tests build a small road
 * city. The retire and pool tests go through zombie_crowd, and there the entity handle table has
 * to exist before the first zombie and outlive the last. The render tests run inside an open ngl
 * scene and read the nodes back from its opaque and transparent lists.
 */
#include "world/zombies/zombie_impostors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/support/debug_capture.h"
#include "interfaces/physical/physical_interface.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/shaders/fake_peds_render_node.h"
#include "world/peds/crowd/ped_city_test_support.h"
#include "world/zombies/zombie_crowd.h"

namespace {

// ---- placement ----

// Every crossing of the default 2 x 2 grid raised to the height.
road_map_desc grid_at_height(float y) {
  // Flattening the grid puts each segment's first point at y, so one number decides whether any
  // street passes the height test.
  road_map_desc d = road_grid(road_grid_desc{});
  for (auto& p : d.points) p.y = y;
  return d;
}

// No city is built here, so there is no network to search. Life must stay 0, since that is what
// marks a slot as free.
TEST(ZombieImpostorPlace, FailsWithoutARoadNetwork) {
  zombie_impostor r{};
  r.life = 0;
  EXPECT_FALSE(zombie_impostor_place(&r, vector3d(0, 0, 0), vector3d(1, 0, 0)));
  EXPECT_EQ(r.life, 0);
}

// The limit is exclusive: 5.0 is refused here, while the next test places pictures at 4.9.
TEST(ZombieImpostorPlace, FailsWhenEveryFirstPointIsAtHeightFiveOrAbove) {
  ped_test_city city(grid_at_height(5.0f));
  ASSERT_TRUE(city.ok);
  zombie_impostor r{};
  EXPECT_FALSE(zombie_impostor_place(&r, vector3d(100, 0, 100), vector3d(1, 0, 0)));
}

// Over a flat city a picture lands on a sidewalk strip (within the sidewalk
// width of a street's axis, the kerb 0.2 lower), faces the origin and fades in.
TEST(ZombieImpostorPlace, PutsAPictureBesideAStreetFacingTheOrigin) {
  ped_test_city city(grid_at_height(4.9f));
  ASSERT_TRUE(city.ok);
  const vector3d origin(-150, 0, 100);
  // Fixed seeds make the choices drawn from std::rand repeat from run to run, and twenty of them
  // vary the spot.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::srand(seed);
    zombie_impostor r{};
    // Stale view bits and a stale visible byte, so the zero checks below prove that placing clears
    // them.
    r.orientation_mask = 7;
    r.seen = 1;
    ASSERT_TRUE(zombie_impostor_place(&r, origin, vector3d(1, 0, 0)));
    EXPECT_EQ(r.life, 32);
    EXPECT_EQ(r.fade_step, 32);
    EXPECT_EQ(r.orientation_mask, 0);
    EXPECT_EQ(r.seen, 0);
    const float x = r.transform.m[3][0], y = r.transform.m[3][1], z = r.transform.m[3][2];
    // The street height 4.9 less the kerb's 0.2.
    EXPECT_FLOAT_EQ(y, 4.7f);
    float nearest = 1e9f;
    for (uint32_t i = 0; i < city.map->segments.count; ++i)
      nearest = std::fmin(nearest, road_segment_distance_sq(road_network_segment(i), x, y, z));
    // The distance is squared, so the sidewalk width of 3 is compared as 9. Taking the minimum
    // over all segments is needed because the call does not tell which one it chose.
    EXPECT_LE(nearest, 3.0f * 3.0f + 1e-3f);
    // The height difference is left out because a picture turns only about the vertical. Row 2 is
    // its facing axis, so a dot product of 1 with the unit vector means it looks straight at the
    // origin.
    vector3d to_origin(origin.x - x, 0, origin.z - z);
    to_origin.normalize();
    EXPECT_NEAR(r.transform.m[2][0] * to_origin.x + r.transform.m[2][2] * to_origin.z, 1.0f, 1e-3f);
    EXPECT_NEAR(r.transform.m[1][1], 1.0f, 1e-5f);
  }
}

// ---- retiring ----

class test_zombie : public actor {
 public:
  test_zombie() : actor(string_hash("zombie"), 0) {}
};

TEST(ZombieRetire, AllSlotsInUseParksAndHidesWithoutAPicture) {
  // The inner block destroys the crowd and the zombie before the handle table is freed at the end.
  entity_handle_table_init();
  {
    zombie_crowd crowd;
    // A life of 200 in each slot leaves none free, and a fade step of 0 lets the loop below notice
    // a slot that was taken over.
    crowd.slots.assign(zombie_crowd::slot_count, zombie_impostor{{}, 200, 0, 0, 0});
    test_zombie z;
    matrix4x4 at;
    at.set_identity();
    at.m[3][0] = 10.0f;
    z.set_abs_po(at);
    z.set_visible(true, false);

    crowd.despawn_zombie(&z, true);

    for (const zombie_impostor& s : crowd.slots) {
      EXPECT_EQ(s.life, 200);
      EXPECT_EQ(s.fade_step, 0);
    }
    vector3d p;
    z.get_abs_position(p);
    EXPECT_EQ(p.x, -999.0f);
    EXPECT_EQ(p.y, -999.0f);
    EXPECT_EQ(p.z, -999.0f);
    EXPECT_FALSE(z.is_visible_now());

    // With a free slot the picture takes the zombie's place and fades in.
    crowd.slots[7].life = 0;
    // The first despawn left the zombie at -999, so it has to be put back at x = 10 for the
    // picture to copy a recognisable place.
    z.set_abs_po(at);
    crowd.despawn_zombie(&z, true);
    EXPECT_EQ(crowd.slots[7].life, 32);
    EXPECT_EQ(crowd.slots[7].fade_step, 32);
    EXPECT_EQ(crowd.slots[7].transform.m[3][0], 10.0f);

    zombie_activate(&z, at);
    z.get_abs_position(p);
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_TRUE(z.is_visible_now());
  }
  entity_handle_table_free();
}

// A retired zombie with a body sleeps out of play until it is activated:
// woken, it is back in play where it was put.
TEST(ZombieRetire, AZombieWithABodySleepsUntilItIsActivated) {
  entity_handle_table_init();
  {
    zombie_crowd crowd;
    crowd.slots.assign(zombie_crowd::slot_count, zombie_impostor{{}, 200, 0, 0, 0});
    test_zombie z;
    // The body must exist before the despawn, because the suspended state checked here is that of
    // its physics.
    ASSERT_NE(create_physical_interface_on_demand(&z), nullptr);
    matrix4x4 at;
    at.set_identity();
    at.m[3][0] = 10.0f;
    z.set_abs_po(at);
    z.set_visible(true, false);
    crowd.despawn_zombie(&z, true);
    EXPECT_TRUE(z.is_suspended());
    zombie_activate(&z, at);
    EXPECT_FALSE(z.is_suspended());
    EXPECT_TRUE(z.is_visible_now());
    // The interfaces go while the zombie and the handle table still exist, and the null keeps a
    // dangling pointer from the zombie's destructor.
    delete z.interfaces;
    z.interfaces = nullptr;
  }
  entity_handle_table_free();
}

// ---- a real zombie for a picture ----

class ZombiePool : public ::testing::Test {
 protected:
  // One picture, fully faded in at x = 50. The tests put their zombies at x = 0, so x alone tells
  // which one was moved onto it.
  void SetUp() override {
    entity_handle_table_init();
    crowd.slots.assign(1, zombie_impostor{{}, 255, 0, 0, 0});
    crowd.slots[0].transform.set_identity();
    crowd.slots[0].transform.m[3][0] = 50.0f;
  }
  // The fixture's members outlive TearDown, so the zombies are destroyed by hand here, before the
  // table that holds their handles goes.
  void TearDown() override {
    crowd.zombies.clear();
    zombies.clear();
    entity_handle_table_free();
  }
  // A pooled zombie at (x, 0, z), shown or hidden.
  test_zombie& add(float x, float z, bool shown = true) {
    // Each zombie has its own allocation, so references returned earlier stay valid when the
    // vector grows.
    zombies.push_back(std::make_unique<test_zombie>());
    test_zombie& t = *zombies.back();
    t.set_abs_position(vector3d(x, 0, z));
    t.set_visible(shown, false);
    crowd.zombies.push_back(t.handle);
    return t;
  }
  static float x_of(const entity_base& e) {
    vector3d p;
    e.get_abs_position(p);
    return p.x;
  }
  void spawn() { crowd.spawn_from_pool(&crowd.slots[0], vector3d(0, 0, 0), vector3d(0, 0, 1)); }

  std::vector<std::unique_ptr<test_zombie>> zombies;
  zombie_crowd crowd;
};

// Camera at the origin looking along +z: zombies behind it are outside the
// view cone; the farthest of them takes the picture's place.
TEST_F(ZombiePool, TheFarthestZombieOutOfViewTakesThePicturesPlace) {
  // The zombie ahead is the farthest at 90 but in view, so the choice is between 10 and 30 behind
  // the camera.
  test_zombie& near_behind = add(0, -10);
  test_zombie& far_behind = add(0, -30);
  test_zombie& ahead = add(0, 90);
  spawn();
  EXPECT_EQ(crowd.slots[0].fade_step, zombie_impostor::fade_out_step);
  EXPECT_EQ(x_of(far_behind), 50.0f);
  EXPECT_EQ(x_of(near_behind), 0.0f);
  EXPECT_EQ(x_of(ahead), 0.0f);
  EXPECT_TRUE(far_behind.is_visible_now());
}

// Being hidden outranks distance: the one at 10 is taken although a shown one stands out of view
// at 90.
TEST_F(ZombiePool, AHiddenZombieIsTakenAtOnce) {
  test_zombie& shown = add(0, -90);
  test_zombie& hidden = add(0, -10, false);
  spawn();
  EXPECT_EQ(x_of(hidden), 50.0f);
  EXPECT_EQ(x_of(shown), 0.0f);
}

// Of two handles one remains. The live zombie behind the camera would qualify but is left alone in
// this call, and the picture fades out all the same.
TEST_F(ZombiePool, AStaleHandleIsDroppedAndNoZombieIsTaken) {
  test_zombie& behind = add(0, -30);
  add(0, -20);
  zombies.pop_back();  // destroyed: its handle no longer resolves
  spawn();
  EXPECT_EQ(crowd.zombies.size(), 1u);
  EXPECT_EQ(x_of(behind), 0.0f);
  EXPECT_EQ(crowd.slots[0].fade_step, zombie_impostor::fade_out_step);
}

// ---- rendering ----

class ZombieRender : public ::testing::Test {
 protected:
  // The arena and the scene frame are reset before the scene opens, so each test starts with empty
  // lists. Frame 5 is a non-zero value that the instance check can recognise.
  void SetUp() override {
    ngl_frame_arena_reset();
    ngl_scene_frame_begin();
    scene = nglListBeginScene(0);
    ASSERT_NE(scene, nullptr);
    crowd.slots.assign(zombie_crowd::slot_count, zombie_impostor{{}, 0, 0, 0, 0});
    crowd.frame = 5;
  }
  void TearDown() override { nglListEndScene(); }

  // The views argument is a bit mask, one bit per view, and without the seen byte the record would
  // not be drawn.
  zombie_impostor& show(size_t i, uint8_t life, uint8_t views, float x = 0.0f) {
    zombie_impostor& r = crowd.slots[i];
    r.transform.set_identity();
    r.transform.m[3][0] = x;
    r.life = life;
    r.orientation_mask = views;
    r.seen = 1;
    return r;
  }
  // The downcast holds only because the picture renderer is the sole source of nodes in these
  // lists.
  static uint32_t instances(const ngl_node_list& list) {
    uint32_t n = 0;
    for (nglRenderNode* node = list.head; node != nullptr; node = node->next)
      n += static_cast<qn_fake_peds_render_node*>(node)->count;
    return n;
  }

  nglScene* scene = nullptr;
  zombie_crowd crowd;
};

TEST_F(ZombieRender, AlphaChoosesTheListAndViewBitsTheNodes) {
  // Life 255 is the only value here that goes to the opaque list; 254 is already translucent. Each
  // view bit gives one node: 3 sets two bits and makes two, and 6 does the same in the other list.
  struct {
    uint8_t life;
    uint8_t views;
    uint32_t opaque_nodes, translucent_nodes;
  } cases[] = {{255, 1, 1, 0}, {254, 1, 0, 1}, {32, 4, 0, 1}, {255, 3, 2, 0}, {200, 6, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "life " << int(c.life) << " views " << int(c.views));
    // The cases share one scene, so the lists are emptied or the counts would add up.
    scene->opaque = {};
    scene->transparent = {};
    show(3, c.life, c.views);
    zombie_impostors_render(crowd);
    EXPECT_EQ(scene->opaque.count, c.opaque_nodes);
    EXPECT_EQ(scene->transparent.count, c.translucent_nodes);
    EXPECT_EQ(instances(scene->opaque) + instances(scene->transparent), c.opaque_nodes + c.translucent_nodes);
    for (nglRenderNode* n = scene->opaque.head; n != nullptr; n = n->next) {
      EXPECT_EQ(n->key, 0xd0000000u);
      EXPECT_EQ(static_cast<qn_fake_peds_render_node*>(n)->blend_mode, 1u);
    }
    for (nglRenderNode* n = scene->transparent.head; n != nullptr; n = n->next) {
      EXPECT_EQ(ngl_key_float(n->key), 60.0f);
      EXPECT_EQ(static_cast<qn_fake_peds_render_node*>(n)->blend_mode, 0u);
    }
    // Drawing uses up the marks, so a record has to be marked again before each render call, as
    // show() does.
    EXPECT_EQ(crowd.slots[3].orientation_mask, 0);
    EXPECT_EQ(crowd.slots[3].seen, 0);
  }
}

// Unseen records draw nothing but lose their view bits; each view's node
// spans the rows of its view, scaled by half the size of that axis.
TEST_F(ZombieRender, InstancesCarryCentreAxesColourAndFrame) {
  // Three different sizes, halved to 1, 2 and 3, so a node that took the wrong axis would fail.
  crowd.view_size[0] = 2.0f;
  crowd.view_size[1] = 4.0f;
  crowd.view_size[2] = 6.0f;
  zombie_impostor& r = show(0, 102, 7, 10.0f);
  r.transform.set_from_facing_up(vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(10, 2, 3));
  zombie_impostor& hidden = crowd.slots[1];
  // Fully opaque on purpose: if this unseen record were drawn, it would show up in the opaque
  // list, which is expected to be empty.
  hidden.life = 255;
  hidden.orientation_mask = 7;
  hidden.seen = 0;

  zombie_impostors_render(crowd);

  ASSERT_EQ(scene->transparent.count, 3u);
  EXPECT_EQ(scene->opaque.count, 0u);
  EXPECT_EQ(hidden.orientation_mask, 0);
  // Pushed at the head: top, front, side.
  const char* textures[3] = {"s1_zombie_anim_top", "s1_zombie_anim_front", "s1_zombie_anim_side"};
  // Rows of the transform that span each picture: top uses 0 and 2, front 0 and 1, side 2 and 1.
  // Head insertion reverses the order, so the side was pushed first.
  const int width_rows[3] = {0, 0, 2}, height_rows[3] = {2, 1, 1};
  int i = 0;
  for (nglRenderNode* n = scene->transparent.head; n != nullptr; n = n->next, ++i) {
    SCOPED_TRACE(textures[i]);
    auto* node = static_cast<qn_fake_peds_render_node*>(n);
    ASSERT_EQ(node->count, 1u);
    EXPECT_EQ(node->texture, nglGetTexture(compute_string_hash(textures[i])));
    EXPECT_EQ(node->frames, crowd.frame_count);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(node->entries) % 16, 0u);
    const fake_ped_render_instance& in = node->entries[0];
    EXPECT_FLOAT_EQ(in.centre.x, 10.0f);
    // The record's y of 2 raised by 0.5; half the height of 4 would have given 4.
    EXPECT_FLOAT_EQ(in.centre.y, 2.5f);
    EXPECT_FLOAT_EQ(in.centre.z, 3.0f);
    EXPECT_EQ(in.centre.w, 0.0f);
    const float* w = r.transform.m[width_rows[i]];
    const float* h = r.transform.m[height_rows[i]];
    const float sw = crowd.view_size[width_rows[i]] * 0.5f, sh = crowd.view_size[height_rows[i]] * 0.5f;
    EXPECT_FLOAT_EQ(in.half_side.x, w[0] * sw);
    EXPECT_FLOAT_EQ(in.half_side.z, w[2] * sw);
    EXPECT_FLOAT_EQ(in.half_up.x, h[0] * sh);
    EXPECT_FLOAT_EQ(in.half_up.y, h[1] * sh);
    EXPECT_FLOAT_EQ(in.half_up.z, h[2] * sh);
    EXPECT_FLOAT_EQ(in.colour.x, 1.0f);
    // Life 102 out of 255.
    EXPECT_FLOAT_EQ(in.colour.w, 0.4f);
    EXPECT_EQ(in.frame, 5);
  }
}

TEST_F(ZombieRender, AFullArenaDropsTheListWithAReport) {
  // The report's numbers follow from this block: of its 64 bytes 32 are already used when 80 more
  // are requested.
  alignas(16) uint8_t block[64] = {};
  ngl_frame_arena_set(block, sizeof block);
  show(0, 255, 1);
  debug_capture capture;
  zombie_impostors_render(crowd);
  // Detaches the arena from the stack block before the block goes out of scope.
  ngl_frame_arena_set(nullptr, 0);
  EXPECT_TRUE(capture.contains("Render list allocation overflow. Reserved = 64 Requested = 80 Free = 32.\n"));
  EXPECT_EQ(scene->opaque.count, 0u);
  // The visible byte is cleared even when the list could not be built.
  EXPECT_EQ(crowd.slots[0].seen, 0);
}

}  // namespace
