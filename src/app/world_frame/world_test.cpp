#include "app/world_frame/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/states/state_factory.h"
#include "anim/scene/scene_anim.h"
#include "audio/game_sound.h"
#include "app/game/game_test_support.h"
#include "app/world_frame/region_test_support.h"
#include "app/world_frame/world_hero.h"
#include "entity/model/services/game_state.h"
#include "fixtures/support/debug_capture.h"
#include "resources/classes/mash_class_registry.h"
#include "script/events/brisc_library_parameter_event.h"
#include "script/events/brisc_parameter_event.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/streaming/regions/region.h"

namespace {

class World : public game_test::app_fixture {
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    w = g_world;
  }
  void TearDown() override {
    sound_cut_scene_playing = false;
    g_cut_scene_player->playing = false;
    g_cut_scene_player->publish_playing();
    g_cut_scene_player->clock_usable = false;
    app_fixture::TearDown();
  }
  scene_anim* playing(const char* name, float length) {
    scene_anim* a = w->add_scene_anim(name);
    a->length = length;
    w->start_scene_anim(a, 0, 0.0f);
    return a;
  }
  world* w = nullptr;
};

// ---- scene animations ----

TEST_F(World, ASceneAnimationRunsAtFullTimeAndPutsTheDilationBackWhenItEnds) {
  w->clock.dilation = 0.3f;
  scene_anim* a = w->add_scene_anim("cut_a");
  a->length = 1.0f;
  uint32_t id = w->start_scene_anim(a, 0, 0.0f);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(w->clock.dilation, 1.0f);
  EXPECT_EQ(w->start_scene_anim(a, 0, 0.0f), 1u);  // already playing: the same id, nothing new
  EXPECT_EQ(w->scene_anims_by_id.size(), 1u);

  w->advance_scene_anims(0.6f);
  EXPECT_EQ(w->scene_anims_by_id.size(), 1u);
  w->advance_scene_anims(0.6f);  // finished: gone from both maps at once
  EXPECT_TRUE(w->scene_anims_by_id.empty());
  EXPECT_TRUE(w->scene_anims_by_name.empty());
  EXPECT_EQ(w->clock.dilation, 0.3f);
}

TEST_F(World, PlayingByNameGivesTheNextIdOrMinusOneForAnUnknownName) {
  w->add_scene_anim("a")->length = 5.0f;
  w->add_scene_anim("b")->length = 5.0f;
  EXPECT_EQ(w->play_scene_anim("missing", 0, 0.0f), -1);
  EXPECT_EQ(w->play_scene_anim("b", 0, 0.0f), 1);
  EXPECT_EQ(w->play_scene_anim("a", 0, 0.0f), 2);
  EXPECT_EQ(w->scene_anim_counter, 2u);
}

// Stopping with stop_first removes the animation at once; without, it is
// only marked finished and goes with the next advance.
TEST_F(World, StoppingASceneAnimation) {
  w->clock.dilation = 0.5f;
  scene_anim* a = playing("a", 10.0f);
  w->stop_scene_anim(a->id, false);
  EXPECT_EQ(w->scene_anims_by_id.size(), 1u);
  EXPECT_EQ(a->finished, 1);
  w->advance_scene_anims(0.0f);
  EXPECT_TRUE(w->scene_anims_by_id.empty());
  EXPECT_EQ(w->clock.dilation, 0.5f);

  scene_anim* b = playing("b", 10.0f);
  w->stop_scene_anim(b->id, true);
  EXPECT_TRUE(w->scene_anims_by_id.empty());
  EXPECT_TRUE(w->scene_anims_by_name.empty());
  EXPECT_EQ(w->clock.dilation, 0.5f);
  w->stop_scene_anim(99, true);  // no such id: nothing
}

// Several animations in name order; one that finishes mid-walk does not
// disturb the walk, and registered ones that do not play advance too.
TEST_F(World, TheWalkSurvivesAnAnimationThatFinishesInIt) {
  playing("a", 10.0f);
  playing("b", 0.01f);
  playing("c", 10.0f);
  w->add_scene_anim("d");
  platform::call_log_clear();
  w->advance_scene_anims(0.1f);
  EXPECT_EQ(game_test::calls_named({"scene_anim::advance"}),
            (std::vector<std::string>{"scene_anim::advance a 0.100000001", "scene_anim::advance b 0.100000001",
                                      "scene_anim::advance c 0.100000001", "scene_anim::advance d 0.100000001"}));
  EXPECT_EQ(w->scene_anims_by_id.size(), 2u);
  EXPECT_EQ(w->scene_anims_by_name.count("b"), 0u);
  EXPECT_EQ(w->scene_anims_by_name.size(), 3u);
}

// While a cut scene's sound plays, an animation follows the cut scene's
// clock (clamped to its length) instead of the frame time.
TEST_F(World, ACutSceneClockDrivesTheAnimations) {
  scene_anim* a = playing("a", 4.0f);
  w->advance_scene_anims(1.0f);
  sound_cut_scene_playing = true;
  g_cut_scene_player->playing = true;
  g_cut_scene_player->publish_playing();
  g_cut_scene_player->clock_usable = true;
  g_cut_scene_player->clock_seconds = 2.5f;
  w->advance_scene_anims(0.05f);
  EXPECT_FLOAT_EQ(a->current_time(), 2.5f);
  g_cut_scene_player->clock_seconds = 9.0f;  // past the end: the end
  w->advance_scene_anims(0.05f);
  EXPECT_TRUE(w->scene_anims_by_id.empty());
}

// ---- delayed destruction ----

// An entity that stays on screen until told otherwise.
class stubborn_entity : public entity {
 public:
  stubborn_entity() : entity(string_hash("STUBBORN"), entity_base::flag_visible) {}
  bool is_visible_now() const override { return on_screen; }
  bool on_screen = true;
};

TEST_F(World, ADelayedDestroyWaitsForItsTimeScaledAndForTheEntityToLeaveTheScreen) {
  auto* e = new stubborn_entity();
  uint32_t handle = e->handle;
  w->entity_list.add(e);
  w->destroy_later(e, 3.0f);
  EXPECT_NE(e->flags & 0x10000u, 0u);
  w->clock.factor_a = 0.5f;  // 3 s of its time take 6 s of frame time
  for (int i = 0; i < 59; ++i) w->advance_delayed_destroys(0.1f);
  EXPECT_EQ(w->entity_list.delayed.size(), 1u);
  EXPECT_GT(w->entity_list.delayed[0].seconds, 0.0f);
  w->advance_delayed_destroys(0.1f);
  w->advance_delayed_destroys(0.1f);
  ASSERT_EQ(w->entity_list.delayed.size(), 1u);  // time is up, but it is still seen
  EXPECT_LE(w->entity_list.delayed[0].seconds, 0.0f);
  EXPECT_EQ(e->flags & entity_base::flag_visible, 0u);  // it was told to hide
  e->on_screen = false;
  w->advance_delayed_destroys(0.1f);
  EXPECT_TRUE(w->entity_list.delayed.empty());
  EXPECT_EQ(entity_from_handle(handle), nullptr);
  EXPECT_FALSE(w->entity_list.contains(e));
}

// Destroyed some other way while it waits (a script, its pack's unload): the
// countdown must not reach it afterwards.
TEST_F(World, AnEntityDestroyedWhileItWaitsLeavesTheDelayedDestroys) {
  auto* gone = new stubborn_entity();
  auto* waiting = new stubborn_entity();
  waiting->on_screen = false;
  for (entity* e : {static_cast<entity*>(gone), static_cast<entity*>(waiting)}) {
    w->entity_list.add(e);
    w->destroy_later(e, 0.5f);
  }
  world_destroy_entity(&w->entity_list, gone);
  ASSERT_EQ(w->entity_list.delayed.size(), 1u);
  EXPECT_EQ(w->entity_list.delayed[0].target, waiting);
  const uint32_t handle = waiting->handle;
  for (int i = 0; i < 6; ++i) w->advance_delayed_destroys(0.1f);
  EXPECT_TRUE(w->entity_list.delayed.empty());
  EXPECT_EQ(entity_from_handle(handle), nullptr);
}

// An entity with its own time interface runs on its own time.
TEST_F(World, ADelayedDestroyCountsTheEntitysOwnTime) {
  auto* e = new entity(string_hash("TIMED"), entity_base::flag_visible);
  game_test::give_interface(e, interface_type_time);
  w->entity_list.add(e);
  w->destroy_later(e, 1.0f);
  w->clock.factor_a = 0.25f;
  w->advance_delayed_destroys(0.5f);
  w->advance_delayed_destroys(0.5f);
  EXPECT_TRUE(w->entity_list.delayed.empty());
}

// Later entries move up when an earlier one goes.
TEST_F(World, DelayedDestroysKeepTheirOrder) {
  auto* a = new entity(string_hash("A"), entity_base::flag_visible);
  auto* b = new entity(string_hash("B"), entity_base::flag_visible);
  auto* c = new entity(string_hash("C"), entity_base::flag_visible);
  for (entity* e : {a, b, c}) w->entity_list.add(e);
  w->destroy_later(a, 0.5f);
  w->destroy_later(b, 0.1f);
  w->destroy_later(c, 0.5f);
  w->advance_delayed_destroys(0.2f);
  ASSERT_EQ(w->entity_list.delayed.size(), 2u);
  EXPECT_EQ(w->entity_list.delayed[0].target, a);
  EXPECT_EQ(w->entity_list.delayed[1].target, c);
}

// ---- the world's own life ----

TEST_F(World, AWorldRegistersTheClassesAndDestroysItsEntities) {
  auto* e = new entity(string_hash("OWNED"), 0);
  uint32_t handle = e->handle;
  w->entity_list.add(e);
  platform::call_log_clear();
  g_game->world_running = false;
  delete g_game->world_object;
  g_game->world_object = new world();
  g_world = g_game->world_object;
  EXPECT_EQ(entity_from_handle(handle), nullptr);
  // A new world has its root, at the identity transform, and its end
  // deletes it with the rest.
  entity_base* root = g_world->entity_list.root;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->id, compute_string_hash("world_root"));
  vector3d at(1.0f, 1.0f, 1.0f);
  root->get_abs_position(at);
  EXPECT_EQ(at.x * at.x + at.y * at.y + at.z * at.z, 0.0f);
  const uint32_t root_handle = root->handle;
  g_world->entity_list.destroy_all();
  EXPECT_EQ(g_world->entity_list.root, nullptr);
  EXPECT_EQ(entity_from_handle(root_handle), nullptr);
  EXPECT_EQ(game_test::calls_named({"world::~world", "world::world", "physical_interface_table_clear"}),
            (std::vector<std::string>{"world::~world", "world::world", "physical_interface_table_clear"}));
  EXPECT_EQ(g_world->hero, nullptr);
  EXPECT_EQ(g_world->camera_object, nullptr);
  EXPECT_EQ(g_world->regions, nullptr);
  EXPECT_EQ(g_world->clock.last_frame_time, -999.0f);
  // Script events stored in packs fix up as their own classes.
  for (uint32_t hash : {brisc_parameter_event::mash_class_hash, brisc_library_parameter_event::mash_class_hash}) {
    const mash_class_entry* entry = mash_class_registry::find(hash);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->vtable, nullptr);
  }
  // The AI's state classes are bound: the factory builds them, the registry
  // knows them and the animation-layer module.
  enhanced_state* patrol = create_state_from_hash(compute_string_hash("patrol_state"));
  ASSERT_NE(patrol, nullptr);
  EXPECT_EQ(patrol->get_class_hash(), compute_string_hash("patrol_state"));
  delete patrol;
  for (uint32_t hash : {compute_string_hash("patrol_state"), compute_string_hash("als_inode")}) {
    const mash_class_entry* entry = mash_class_registry::find(hash);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->vtable, nullptr);
  }
}

// ---- start-up utilities ----

// A transform from its z row (forward) and up row, at (1, 2, 3).
matrix4x4 facing(const vector3d& x, const vector3d& y, const vector3d& z) {
  matrix4x4 po;
  po.set_identity();
  const vector3d rows[3] = {x, y, z};
  for (int r = 0; r < 3; ++r) {
    po.m[r][0] = rows[r].x;
    po.m[r][1] = rows[r].y;
    po.m[r][2] = rows[r].z;
  }
  po.m[3][0] = 1.0f;
  po.m[3][1] = 2.0f;
  po.m[3][2] = 3.0f;
  return po;
}

TEST_F(World, TheHeroStartTransformStandsUpright) {
  const float s = 0.6f;
  const float c = 0.8f;
  const struct {
    const char* what;
    matrix4x4 in;
    vector3d right, forward;
  } cases[] = {
      {"upright already: unchanged", facing({c, 0, -s}, {0, 1, 0}, {s, 0, c}), {c, 0, -s}, {s, 0, c}},
      {"leaning: forward flattened", facing({1, 0, 0}, {0, c, -s}, {0, s, c}), {1, 0, 0}, {0, 0, 1}},
      {"leaning sideways: forward kept", facing({c, s, 0}, {-s, c, 0}, {0, 0, 1}), {1, 0, 0}, {0, 0, 1}},
      {"looking straight up: the world's z", facing({1, 0, 0}, {0, 0, -1}, {0, 1, 0}), {1, 0, 0}, {0, 0, 1}},
      {"facing back, tilted", facing({-c, -s, 0}, {-s, c, 0}, {0, 0, -1}), {-1, 0, 0}, {0, 0, -1}},
  };
  entity hero(string_hash("THE_HERO"), 0);
  w->hero = &hero;
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    hero.set_rel_po(t.in);
    matrix4x4 out;
    EXPECT_EQ(&hero_start_transform(out), &out);
    const vector3d want[3] = {t.right, {0, 1, 0}, t.forward};
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(out.m[r][0], want[r].x, 1e-6f) << r;
      EXPECT_NEAR(out.m[r][1], want[r].y, 1e-6f) << r;
      EXPECT_NEAR(out.m[r][2], want[r].z, 1e-6f) << r;
    }
    EXPECT_EQ(out.m[3][0], 1.0f);
    EXPECT_EQ(out.m[3][1], 2.0f);
    EXPECT_EQ(out.m[3][2], 3.0f);
  }
  w->hero = nullptr;
}

TEST_F(World, WithoutAHeroTheStartIsTheMarkerAndWithoutEitherTheOriginWithAReport) {
  debug_capture capture;
  entity marker(string_hash("HERO_START"), 0);
  marker.set_rel_po(facing({1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
  marker.register_by_id();
  matrix4x4 out;
  hero_start_transform(out);
  EXPECT_EQ(out.m[3][0], 1.0f);
  EXPECT_EQ(out.m[3][2], 3.0f);
  EXPECT_EQ(capture.count(), 0u);
  marker.unregister_by_id();

  hero_start_transform(out);
  matrix4x4 identity;
  identity.set_identity();
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out.m[r][k], identity.m[r][k]);
  EXPECT_TRUE(capture.contains("neither a hero nor a HERO_START marker"));
}

TEST_F(World, TheWorldBoundsHoldEveryRegionsBox) {
  vector3d lo(0, 0, 0);
  vector3d hi(0, 0, 0);
  world_bounds(lo, hi);  // no region table: nothing
  EXPECT_EQ(lo.x, 3.4028235e38f);
  EXPECT_EQ(lo.z, 3.4028235e38f);
  EXPECT_EQ(hi.y, -3.4028235e38f);

  district_graph_writer grid = district_grid(3, 2, 100, 40, "d");
  grid.add_box("tower", 50, 0, 250, 10, 90, 10);  // reaches above and beyond the grid
  w->regions = game_test::make_region_table(grid);
  ASSERT_NE(w->regions, nullptr);
  world_bounds(lo, hi);
  EXPECT_FLOAT_EQ(lo.x, 0.0f);
  EXPECT_FLOAT_EQ(lo.y, -90.0f);
  EXPECT_FLOAT_EQ(lo.z, 0.0f);
  EXPECT_FLOAT_EQ(hi.x, 300.0f);
  EXPECT_FLOAT_EQ(hi.y, 90.0f);
  EXPECT_FLOAT_EQ(hi.z, 260.0f);
}

TEST_F(World, TheClockHasItsOwnTimeSourceAndCopiesTheGamesPause) {
  ASSERT_NE(w->clock.owner, nullptr);
  EXPECT_NE(world_clock_time_interface(&w->clock), nullptr);
  world_clock_advance(&w->clock, 0.1f);
  EXPECT_EQ(w->clock.paused, 0);
  g_game->pause();
  world_clock_advance(&w->clock, 0.1f);
  EXPECT_EQ(w->clock.paused, 1);
  EXPECT_EQ(w->clock.frame_count, 2u);
  g_game->unpause();
}

// The game state record holds the live world's clock and entity list: the
// game's questions and the time scale are answered from them, a second world
// made and destroyed meanwhile leaves them alone, and the world that holds
// them takes them back when it goes.
TEST_F(World, TheRecordHoldsTheLiveWorldsClockAndEntityListUntilItsDestructionEnds) {
  EXPECT_EQ(g_game_state.clock, &w->clock);
  EXPECT_EQ(g_game_state.world_entities, &w->entity_list);
  EXPECT_EQ(game_clock(), &w->clock);
  world_clock_advance(&w->clock, 0.1f);
  EXPECT_EQ(game_frame(), w->clock.frame_count);
  w->clock.dilation = 0.5f;
  EXPECT_FLOAT_EQ(game_time_scale(), w->clock.global_time_scale());
  EXPECT_FLOAT_EQ(world_game_time(), w->clock.game_time);
  w->clock.dilation = 1.0f;

  world* other = new world();
  EXPECT_EQ(g_game_state.clock, &other->clock) << "a world made takes the record";
  g_game_state.clock = &w->clock;
  g_game_state.world_entities = &w->entity_list;
  g_game_state.frame_count = &w->clock.frame_count;
  delete other;
  EXPECT_EQ(g_game_state.clock, &w->clock) << "another world's end leaves the live world's clock";
  EXPECT_EQ(g_game_state.world_entities, &w->entity_list);
  EXPECT_EQ(g_game_state.frame_count, &w->clock.frame_count);

  delete new world();
  EXPECT_EQ(g_game_state.clock, nullptr) << "the world that held the record clears it";
  EXPECT_EQ(g_game_state.world_entities, nullptr);
  EXPECT_EQ(game_clock(), nullptr);
  EXPECT_EQ(g_game_state.frame_count, nullptr);
  EXPECT_EQ(game_frame(), 0u);
  EXPECT_FLOAT_EQ(game_time_scale(), 1.0f);
  EXPECT_FLOAT_EQ(world_game_time(), 0.0f);
  g_game_state.clock = &w->clock;
  g_game_state.world_entities = &w->entity_list;
  g_game_state.frame_count = &w->clock.frame_count;
}

}  // namespace
