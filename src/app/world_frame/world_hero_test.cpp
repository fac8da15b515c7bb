// The hero's start and removal with its chase camera, the session's debug
// cameras and the animated camera switch.
#include "app/world_frame/world_hero.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/world_frame/entity_template_test_support.h"
#include "app/game/game_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "fixtures/anim_data/als_writer.h"
#include "fixtures/entities/hero_template_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/scripted/animated_camera.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "hero/cameras/game_axis.h"
#include "entity/model/entity_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/webs/web_dangle.h"
#include "hero/player_interface/webs/web_line.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "physics/collision_geometry.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "interfaces/time_interface.h"
#include "ai/framework/actor_core/ai_core.h"
#include "resources/packs/resource_context.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "ui/front_end.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"

namespace {

class WorldHero : public game_test::app_fixture {
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    w = g_game->world_object;
    ASSERT_NE(heroes.slot.directory, nullptr);
    resource_context_push(&heroes.slot);
  }
  void TearDown() override {
    world_remove_hero(w, false);
    resource_context_pop();
    hero_start_offset = vector3d(0.0f, 0.0f, 0.0f);
    app_fixture::TearDown();
  }
  world* w = nullptr;
  game_test::template_pack heroes{{{"HERO", compute_string_hash("hero_template")}}};
};

TEST_F(WorldHero, TheHeroComesWithItsChaseCameraMadeCurrent) {
  hero_start_offset = vector3d(1.0f, 2.0f, 3.0f);
  world_start_hero(w, mString("ch_test"), 0);
  ASSERT_NE(w->hero, nullptr);
  EXPECT_EQ(w->hero->id, compute_string_hash("ch_test"));
  EXPECT_STREQ(w->hero_name.c_str(), "ch_test");
  EXPECT_NE(w->hero->flags2 & entity_base::flags2_hero, 0u);
  vector3d at;
  w->hero->get_abs_position(at);
  EXPECT_EQ(at.x, 1.0f);
  EXPECT_EQ(at.y, 2.0f);
  EXPECT_EQ(at.z, 3.0f);

  ASSERT_NE(w->hero_camera, nullptr);
  EXPECT_EQ(w->hero_camera->id, compute_string_hash("CHASE_CAM"));
  EXPECT_EQ(static_cast<game_camera*>(w->hero_camera)->target_handle, w->hero->handle);
  EXPECT_EQ(w->camera_object, w->hero_camera);
  EXPECT_EQ(g_game->current_camera, w->hero_camera);

  const uint32_t hero_handle = w->hero->handle;
  const uint32_t camera_handle = w->hero_camera->handle;
  world_remove_hero(w, false);
  EXPECT_EQ(w->hero, nullptr);
  EXPECT_EQ(w->hero_camera, nullptr);
  EXPECT_EQ(w->camera_object, nullptr);  // the default camera, which nothing made
  EXPECT_EQ(g_game->current_camera, nullptr);
  EXPECT_EQ(entity_from_handle(hero_handle), nullptr);
  EXPECT_EQ(entity_from_handle(camera_handle), nullptr);
}

// The user interface's trackers mark each hero as he is set up; the next
// hero's tracker replaces the last one's.
TEST_F(WorldHero, TheTrackersMarkEachNewHero) {
  // The UI root as the game makes it once its boot packs are in.
  fe_manager_start();
  fe_manager_create_front_end();
  UIFrontEnd* root = fe_ui_root();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->entity_trackers, nullptr);
  entity_tracker_table& trackers = *root->entity_trackers;
  uint32_t last = entity_tracker_table::no_tracker;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    world_start_hero(w, mString("ch_test"), 0);
    ASSERT_NE(w->hero, nullptr);
    ASSERT_NE(trackers.hero_tracker, entity_tracker_table::no_tracker);
    EXPECT_NE(trackers.hero_tracker, last);
    EXPECT_EQ(trackers.find_by_entity(w->hero->handle), trackers.hero_tracker);
    if (last != entity_tracker_table::no_tracker) {
      EXPECT_EQ(trackers.lookup(last), nullptr) << "the last hero's tracker goes";
    }
    last = trackers.hero_tracker;
    world_remove_hero(w, false);
  }
}

TEST_F(WorldHero, TheNextHeroTakesOverTheStatesTheLastOneLeft) {
  world_start_hero(w, mString("ch_test"), 0);
  ASSERT_NE(w->hero, nullptr);
  w->hero->flags2 |= 0x4000u;  // controls frozen
  w->hero->flags |= entity_base::flag_actor_suspended;
  world_remove_hero(w, false);
  EXPECT_EQ(w->saved_hero.controls_frozen, 1);
  EXPECT_EQ(w->saved_hero.suspended, 1);

  // An empty name starts the hero of the name kept.
  world_start_hero(w, mString(), 0);
  ASSERT_NE(w->hero, nullptr);
  EXPECT_EQ(w->hero->id, compute_string_hash("ch_test"));
  EXPECT_NE(w->hero->flags2 & 0x4000u, 0u);

  w->hero->flags2 &= ~0x4000u;
  w->hero->flags &= ~entity_base::flag_actor_suspended;
  world_remove_hero(w, false);
  world_start_hero(w, mString(), 0);
  ASSERT_NE(w->hero, nullptr);
  EXPECT_EQ(w->hero->flags2 & 0x4000u, 0u);
}

TEST_F(WorldHero, NoHeroWhileQuittingOrWithoutItsTemplate) {
  g_game->quit_requested = true;
  world_start_hero(w, mString("ch_named"), 0);
  EXPECT_EQ(w->hero, nullptr);
  EXPECT_EQ(w->hero_camera, nullptr);
  EXPECT_STREQ(w->hero_name.c_str(), "ch_named");  // the name is taken all the same
  g_game->quit_requested = false;

  resource_context_push(nullptr);
  world_start_hero(w, mString("ch_named"), 0);
  EXPECT_EQ(w->hero, nullptr);
  EXPECT_EQ(w->hero_camera, nullptr);
  EXPECT_EQ(g_game->current_camera, nullptr);
  resource_context_pop();
}

TEST_F(WorldHero, HisPlacementStandsHimHisFloorOffsetAboveTheFloorUnderHim) {
  // A floor whose top is at y = 2 over x < 10; nothing beyond.
  static_world_test::loaded_world floor({static_world_test::box_leaf(vector3d(-10, 1, -10), vector3d(10, 2, 10))});
  ASSERT_TRUE(floor.ok());
  const struct {
    vector3d start;
    bool stands;
    float y;
  } rows[] = {{{0, 2, 0}, true, 3.0f},      // his feet on the floor: his origin 1 above it
              {{0, 1.996f, 0}, true, 3.0f},  // a step of gravity into the floor's top
              {{0, 2.5f, 0}, true, 3.0f},    // half a metre above it
              {{20, 0, 0}, false, 0.0f}};    // no floor under him: he is left where he was
  for (const auto& r : rows) {
    hero_start_offset = r.start;
    world_start_hero(w, mString("ch_test"), 0);
    ASSERT_NE(w->hero, nullptr);
    standing_interface* si = create_standing_interface_on_demand(w->hero);
    ASSERT_NE(si, nullptr);
    si->set_floor_offset_override(1.0f);
    world_hero_place_on_floor(w->hero);
    vector3d at;
    w->hero->get_abs_position(at);
    EXPECT_EQ(si->is_standing(), r.stands) << r.start.x << " " << r.start.y;
    EXPECT_NEAR(at.y, r.stands ? r.y : r.start.y, 1e-4f) << r.start.x << " " << r.start.y;
    EXPECT_NEAR(at.x, r.start.x, 1e-5f);
    world_remove_hero(w, false);
  }
  // A hero without a standing interface is not moved.
  hero_start_offset = vector3d(0, 2.5f, 0);
  world_start_hero(w, mString("ch_test"), 0);
  ASSERT_NE(w->hero, nullptr);
  if (find_standing_interface(w->hero) == nullptr) {
    world_hero_place_on_floor(w->hero);
    vector3d at;
    w->hero->get_abs_position(at);
    EXPECT_FLOAT_EQ(at.y, 2.5f);
  }
}

TEST_F(WorldHero, KeptStatesComeBackWithTheSuspensionHoldingOneAiDisable) {
  static int pushes = 0, pops = 0;
  actor_ai_services ai{};
  ai.push_disable = [](ai_core*) { ++pushes; };
  ai.pop_disable = [](ai_core*) { ++pops; };
  scoped_install<actor_ai_services> installed(actor_ai, ai);
  const struct {
    uint8_t suspended;
    int32_t ai_disables;
    int pushes;  // the suspension's own and the extra ones
    bool suspended_after;
  } rows[] = {{1, 2, 2, true}, {0, 2, 2, false}, {1, 1, 1, true}, {1, 0, 1, true}, {0, 0, 0, false}};
  for (const auto& r : rows) {
    pushes = pops = 0;
    actor hero(string_hash("hero"), actor::flag_active);
    ai_holder holder{};
    int core = 0;
    holder.core = reinterpret_cast<ai_core*>(&core);
    hero.ai_holder = &holder;
    world::saved_hero_state kept;
    kept.suspended = r.suspended;
    kept.ai_disable_count = r.ai_disables;
    world_hero_restore_state(&hero, kept);
    EXPECT_EQ(pushes, r.pushes) << int(r.suspended) << " " << r.ai_disables;
    EXPECT_EQ(pops, 0);
    EXPECT_LE(kept.ai_disable_count, 0);
    EXPECT_EQ((hero.flags & entity_base::flag_actor_suspended) != 0, r.suspended_after);

    // The stand-in core counts nothing: the kept count is read from a real
    // one below.
    hero.ai_holder = nullptr;
    world::saved_hero_state again;
    world_hero_keep_state(&hero, again);
    EXPECT_EQ(again.suspended, r.suspended);
  }
}

TEST(WorldClockOwner, TheTimeInterfaceScalesByItsEffectOnlyPastTheEffectsDelay) {
  time_interface time;
  time.dilation = 0.5f;
  time.base_scale = 2.0f;
  time.effect_scale = 0.25f;
  const struct {
    int32_t phase;
    float scale;
  } rows[] = {{time_interface::phase_none, 1.0f},     {time_interface::phase_hold, 0.25f},
              {time_interface::phase_delay, 1.0f},    {time_interface::phase_ramp_in, 0.25f},
              {time_interface::phase_ramp_out, 0.25f}};
  for (int32_t mode : {0, 1, 2}) {
    time.time_mode = mode;  // the owner's mode does not decide it
    for (const auto& r : rows) {
      time.effect_phase = r.phase;
      EXPECT_EQ(world_clock_owner_scale(time), r.scale) << r.phase << " mode " << mode;
    }
  }
}

TEST_F(WorldHero, TheClocksOwnerScalesTheFrameAfterItIsRead) {
  world_clock& clock = w->clock;
  entity owner(string_hash("TIME_OWNER"), 0);
  entity* const world_owner = clock.owner;  // the world's own, which it deletes
  clock.owner = &owner;
  world_clock_advance(&clock, 0.5f);  // no time interface: the factor stays 1
  EXPECT_EQ(clock.owner_scale, 1.0f);
  auto* time = static_cast<time_interface*>(
      interface_table_get_or_create(&owner, interface_type_time, []() -> generic_interface* { return new time_interface; }));
  ASSERT_NE(time, nullptr);
  ASSERT_EQ(world_clock_time_interface(&clock), time);
  time->dilation = 0.5f;
  const float before = clock.game_time;
  world_clock_advance(&clock, 0.5f);
  EXPECT_FLOAT_EQ(clock.game_time, before + 0.5f);  // read for the next frame
  EXPECT_EQ(clock.owner_scale, 0.5f);
  world_clock_advance(&clock, 0.5f);
  EXPECT_FLOAT_EQ(clock.game_time, before + 0.75f);
  clock.owner = world_owner;
}

// ---- the debug cameras ----

class DebugCameras : public game_test::app_fixture {
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    w = g_game->world_object;
    debug_cameras_create(w);
  }
  world* w = nullptr;
};

TEST_F(DebugCameras, BothCamerasAreMadeOnceAndTheFreeOneCountsItsRumbles) {
  debug_camera_set& set = w->debug_cameras;
  ASSERT_NE(set.tavik, nullptr);
  ASSERT_NE(set.animated, nullptr);
  EXPECT_EQ(set.tavik->id, compute_string_hash("TAVIK_CAM"));
  EXPECT_EQ(set.animated->id, compute_string_hash("ANIMATED_CAM"));
  EXPECT_EQ(set.tavik_handle, set.tavik->handle);
  EXPECT_EQ(w->director.tavik_camera, set.tavik);
  EXPECT_EQ(w->director.animated_camera, set.animated);
  EXPECT_EQ(w->camera_object, set.tavik);  // until the hero's start

  tavik_camera* first = set.tavik;
  debug_cameras_create(w);
  EXPECT_EQ(set.tavik, first);

  const char* events[] = {"RUMBLE_LOW", "RUMBLE_MEDIUM", "RUMBLE_HIGH", "RUMBLE_STOP"};
  raise_event(compute_string_hash("RUMBLE_HIGH"), set.tavik_handle);
  raise_event(compute_string_hash("RUMBLE_HIGH"), set.tavik_handle);
  raise_event(compute_string_hash("RUMBLE_STOP"), set.tavik_handle);
  EXPECT_EQ(set.rumble_callbacks[0].count, 0u);
  EXPECT_EQ(set.rumble_callbacks[2].count, 2u);
  EXPECT_EQ(set.rumble_callbacks[3].count, 1u);

  set.detach_rumble_callbacks();
  for (const char* name : events) raise_event(compute_string_hash(name), set.tavik_handle);
  EXPECT_EQ(set.rumble_callbacks[2].count, 2u);
  for (const event_callback_ref& ref : set.rumble_callbacks) EXPECT_EQ(ref.callback_id, 0u);
}

TEST_F(DebugCameras, TheAnimatedCameraTakesItsBlendRateTargetAndSource) {
  entity follow(string_hash("FOLLOWED"), 0);
  entity source(string_hash("DRIVER"), 0);
  const struct {
    float blend_time;
    float rate;
  } blends[] = {{0.5f, 2.0f}, {0.0001f, 0.0001f}, {0.0f, 0.0f}, {0.00011f, 1.0f / 0.00011f}};
  debug_camera_set& set = w->debug_cameras;
  for (const auto& b : blends) {
    set.set_animated_camera(w->director, true, b.blend_time, follow.handle, source.handle, 0, true);
    EXPECT_FLOAT_EQ(set.animated->blend_rate, b.rate) << b.blend_time;
  }
  EXPECT_TRUE(w->director.animated_enabled);
  EXPECT_EQ(set.animated->target_handle, follow.handle);
  EXPECT_EQ(set.animated->anim_source_handle, source.handle);
  EXPECT_TRUE(set.animated->collide);

  // A member name counts only for a conglomerate source.
  set.set_animated_camera(w->director, true, 1.0f, follow.handle, source.handle, compute_string_hash("HEAD"), true);
  EXPECT_EQ(set.animated->anim_source_name.value, 0u);

  // Handles that name nothing leave it without a focus.
  set.set_animated_camera(w->director, true, 1.0f, 0, 0, 0, false);
  EXPECT_EQ(set.animated->target_handle, 0u);
  EXPECT_EQ(set.animated->anim_source_handle, 0u);
  EXPECT_FALSE(set.animated->collide);

  // Disabling only stores the byte.
  set.set_animated_camera(w->director, false, 4.0f, follow.handle, source.handle, 0, true);
  EXPECT_FALSE(w->director.animated_enabled);
  EXPECT_EQ(set.animated->blend_rate, 1.0f);
}

TEST_F(DebugCameras, TheGamesSwitchActsOnlyOnAChangeAndNotWhileSuppressed) {
  animated_camera* animated = w->debug_cameras.animated;
  g_game->animated_camera_suppressed = true;
  g_game->set_animated_camera_enabled(true, 0, 0.5f);
  EXPECT_FALSE(w->director.animated_enabled);
  g_game->animated_camera_suppressed = false;

  g_game->set_animated_camera_enabled(true, 0, 0.5f);
  EXPECT_TRUE(w->director.animated_enabled);
  EXPECT_FLOAT_EQ(animated->blend_rate, 2.0f);
  g_game->set_animated_camera_enabled(true, 0, 0.25f);  // already on: nothing
  EXPECT_FLOAT_EQ(animated->blend_rate, 2.0f);

  animated->set_held(true);
  g_game->set_animated_camera_enabled(false, 0, 0.0f);
  EXPECT_FALSE(w->director.animated_enabled);
  EXPECT_FALSE(animated->is_held());
  animated->set_held(true);
  g_game->set_animated_camera_enabled(false, 0, 0.0f);  // already off: the hold stays
  EXPECT_TRUE(animated->is_held());
}

// The demo's hero, whose template carries a player interface; with `ai`,
// his AI resource, his base machine (one standing node) and his logic lie
// beside it, loaded as a pack's handlers load them.
// Written and loaded once the game is up: the writers and the pack's
// handlers use the game's class tables.
struct hero_pack {
  explicit hero_pack(bool ai = false) : ai(ai) {}
  void load() {
    build = make(ai);
    part = std::make_unique<pack_test::part_buffer>(build.part0);
    // A slot takes its handlers from the table when it is made.
    slot_ = std::make_unique<worldly_pack_slot>();
    worldly_pack_slot& slot = *slot_;
    slot.part_buffer[0] = part->data;
    slot.part_capacity[0] = part->size;
    slot.directory = pack_directory_fix_up(part->data, part->size, &slot, "heroes");
    slot.state = pack_slot_read;
    resource_context_scope scope(&slot);
    loaded = slot.directory != nullptr && !slot.load_step(nullptr);
    slot.state = pack_slot_loaded;
  }
  worldly_pack_slot* slot() { return slot_.get(); }
  ~hero_pack() {
    if (slot_ != nullptr) slot_->unload_step(nullptr);
  }
  static std::vector<uint8_t> logic() {
    als_definition_desc desc;
    als_state_desc run;
    run.name = "Idle_Walk_Run";
    run.category = "Idle_Walk_Run";
    run.flags = 1u << 4;  // the initial state
    run.anim_name = "idle_a";
    run.mocomp_class_hash = compute_string_hash("als::direct_mocomp");
    desc.base.states = {run};
    als_category_desc category;
    category.name = "Idle_Walk_Run";
    desc.base.categories = {category};
    return als_write_definition(desc);
  }
  static pack_build make(bool ai) {
    pack_writer w;
    w.add("note.TXT", 3, text_resource_image("note"));
    add_hero_template(w);
    if (ai) add_hero_ai(w, state_graph_image_from_text(">standing: class=plr_loco_standing_state\n"), logic());
    return w.build();
  }
  bool ai;
  bool loaded = false;
  pack_build build;
  std::unique_ptr<pack_test::part_buffer> part;
  std::unique_ptr<worldly_pack_slot> slot_;
};

class WorldHeroControls : public game_test::app_fixture {
 public:
  explicit WorldHeroControls(bool ai = false) : heroes(ai) {}
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    w = g_game->world_object;
    heroes.load();
    resource_context_push(heroes.slot());
  }
  void TearDown() override {
    world_remove_hero(w, false);
    resource_context_pop();
    app_fixture::TearDown();
  }
  world* w = nullptr;
  hero_pack heroes;
};

TEST_F(WorldHeroControls, TheHeroIsAConglomerateWithAStandingCapsuleAboutHisOriginThatFilesHisRegions) {
  ASSERT_TRUE(heroes.loaded);
  world_start_hero(w, mString("ch_test"), 0);
  ASSERT_NE(w->hero, nullptr);
  w->hero->set_rel_position(vector3d(5.0f, 1.0f, 5.0f));
  ASSERT_TRUE(w->hero->is_actor());
  // The standing pass manages conglomerates only.
  EXPECT_TRUE(w->hero->is_conglomerate());
  const collision_geometry* g = w->hero->get_colgeom();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->get_geometry_kind(), colgeom_kind_capsule);
  EXPECT_FLOAT_EQ(g->get_capsule_radius(), 0.5f);
  // His bounds reach 0.9 either side of his origin: a hero whose origin is
  // a hair past a district's edge is still filed in it.
  vector3d centre;
  float radius = 0.0f;
  entity_bounding_sphere(w->hero, centre, radius);
  EXPECT_NEAR(centre.x, 5.0f, 1e-5f);
  EXPECT_NEAR(centre.y, 1.0f, 1e-5f);
  EXPECT_NEAR(radius, 0.9f, 1e-3f);
  // One of his own already is kept.
  actor* a = static_cast<actor*>(w->hero);
  world_hero_give_capsule(a);
  EXPECT_EQ(a->get_colgeom(), g);
}

TEST_F(WorldHeroControls, TheStartedHerosCommandsAreBoundToThePad) {
  world_start_hero(w, mString("ch_test"), 0);
  ASSERT_NE(w->hero, nullptr);
  player_interface* pi = player_interface_of(w->hero);
  ASSERT_NE(pi, nullptr);
  // The first configuration was applied with the hero's table.
  EXPECT_EQ(pi->control_config, 0);
  const game_control* jump = pi->get_logical_control(0);
  ASSERT_NE(jump, nullptr);
  EXPECT_EQ(jump->flags & game_control::flag_disabled, 0);
  EXPECT_EQ(jump->child_a, pi->get_base_control(1));  // X
  for (uint32_t i = 0; i < player_axis_controls; ++i) {
    ASSERT_NE(pi->axis_controls[i], nullptr);
    EXPECT_EQ(pi->axis_controls[i]->enabled, 1);
    EXPECT_EQ(pi->axis_controls[i]->x_control, pi->game_axes[i]->x_control);
  }
  // It is the hero's own interface, bound to him with its webs and dangles.
  quellan_dvx_player_interface* hero = quellan_dvx_cast(pi);
  ASSERT_NE(hero, nullptr);
  for (web_line* web : hero->webs) {
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->strand.owner, w->hero->handle);
  }
  for (web_dangle* dangle : hero->web_dangles) ASSERT_NE(dangle, nullptr);
  EXPECT_EQ(hero->web_shooter.owner, w->hero->handle);
  EXPECT_TRUE(w->hero->has_callbacks(event_id::REMOVE_SCENE_ENTITY));
  EXPECT_NE(hero->trick_begin_callback, 0u);
}

// The cut scenes read and change the started hero's suit through the app's
// answers: an instant change, a blended one stepped by the scene's time.
TEST_F(WorldHeroControls, CutScenesReadAndChangeTheHerosSuit) {
  world_start_hero(w, mString("ch_test"), 0);
  ASSERT_NE(w->hero, nullptr);
  quellan_dvx_player_interface* hero = quellan_dvx_cast(player_interface_of(w->hero));
  ASSERT_NE(hero, nullptr);
  const auto& links = mission_game();
  links.hero_set_suit(0.0f, true);
  EXPECT_TRUE(hero->is_in_black_mode());
  EXPECT_TRUE(links.hero_black_suit());
  links.hero_set_suit(2.0f, false);
  EXPECT_FALSE(links.hero_black_suit());
  EXPECT_FLOAT_EQ(hero->suit_change_time_left, 2.0f);
  links.hero_advance_suit(0.5f);
  EXPECT_FLOAT_EQ(hero->suit_change_time_left, 1.5f);
}

// The hero thinks and moves as the game's does: the AI his template's holder
// names is made with him, its base machine running his standing state, and
// his animation logic is the one his animation holder names. Without them
// in the pack he still starts, thoughtless (the test above).
class WorldHeroAi : public WorldHeroControls {
 protected:
  WorldHeroAi() : WorldHeroControls(true) {}
};

TEST_F(WorldHeroAi, TheStartedHeroThinksWithTheAiAndLogicHisTemplateNames) {
  ASSERT_TRUE(heroes.loaded);
  world_start_hero(w, mString("ch_test"), 0);
  ASSERT_NE(w->hero, nullptr);
  ASSERT_TRUE(w->hero->is_actor());
  actor* hero = static_cast<actor*>(w->hero);
  ai_core* core = hero->get_ai_core();
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->get_actor(), hero);
  ASSERT_NE(core->base_machine, nullptr);
  EXPECT_NE(hero->get_als(), nullptr);
  EXPECT_NE(core->get_inode(10), nullptr);  // the animation module his states drive
  // Going again lets his AI go with him.
  world_remove_hero(w, false);
  EXPECT_EQ(w->hero, nullptr);
}

TEST_F(WorldHeroAi, TheDisablesOfHisAiAreKeptForTheNextHero) {
  ASSERT_TRUE(heroes.loaded);
  world_start_hero(w, mString("ch_test"), 0);
  ASSERT_NE(w->hero, nullptr);
  ai_core* core = static_cast<actor*>(w->hero)->get_ai_core();
  ASSERT_NE(core, nullptr);
  core->push_ai_disable();
  core->push_ai_disable();
  world_remove_hero(w, false);
  EXPECT_EQ(w->saved_hero.ai_disable_count, 2);

  world_start_hero(w, mString("ch_test"), 0);
  ASSERT_NE(w->hero, nullptr);
  ai_core* next = static_cast<actor*>(w->hero)->get_ai_core();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->disable_count, 2);
  EXPECT_TRUE(next->is_disabled());
  EXPECT_EQ(w->saved_hero.ai_disable_count, 0);
  world_remove_hero(w, false);
}

}  // namespace
