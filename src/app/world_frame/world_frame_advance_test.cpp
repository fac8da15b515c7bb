#include "app/world_frame/world_frame_advance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ai/locomotion/walking/ai_avoidance.h"
#include "ai/traffic/traffic.h"
#include "anim/jobs/animation_frame.h"
#include "anim/scene/scene_anim.h"
#include "app/world_frame/frame_observers.h"
#include "app/world_frame/world_frame_step_times.h"
#include "app/game/game_test_support.h"
#include "core/jobs/job_queue.h"
#include "core/math/matrix4x4.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/camera_switch.h"
#include "interfaces/player/player_interface.h"
#include "render/city/render_data/camera_render_data.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"
#include "world/effects/particles/particle_job_type.h"
#include "world/peds/crowd/ped_frame.h"
#include "world/peds/crowd/ped_job_types.h"
#include "world/zombies/zombie_manager.h"

namespace {

using game_test::engine_calls;
using game_test::step;

// The records of a whole frame, every condition met: raw steps dt, scaled
// steps `scaled`, the hero's steps `hero_dt`.
std::vector<std::string> full_frame(float dt, float scaled, float hero_dt) {
  return {
    step("animation_step_done", 0),                // 0
    step("world_clock::frame_advance", dt),        // 1
    step("advance_delayed_destroys", dt),          // 2
    step("entity_sphere_regions_update", dt),      // 3
    "moved_entity_list_process",                   // 4
    step("script_manager::frame_advance", dt),     // 5
    step("ped_frame_advance", dt),                 // 6
    step("zombie_manager::frame_advance", dt),     // 7
    step("animation_frame_advance", dt),           // 8
    step("animation_step_done", 1),                // 9
    step("mocomp_frame_advance", dt),              // 10
    step("time_interfaces_frame_advance", dt),     // 11
    step("world::advance_scene_anims", scaled),    // 12
    "scene_anim::advance intro " + stub_arg(scaled),
    "camera_render_data_update 1",                 // 13
    "path_check_regions",                          // 14
    "traffic_density_update",                      // 15
    step("traffic_frame_advance", dt),
    "pending_variants_apply",                      // 16
    step("player_interface::frame_update", hero_dt),  // 17
    step("ai_frame_advance", dt),                  // 18
    step("ise_interfaces_frame_advance", scaled),  // 19
    step("simple_rotators_frame", dt),             // 20
    step("physical_interfaces_frame_advance", dt),
    "pin_hero",                                    // 21
    step("rigid_body_entities_frame_advance", dt),  // 22
    step("standing_interfaces_frame_advance", dt),
    step("Ise::Manager::update", scaled),          // 23
    "ikcrawl_finish",                              // 24
    step("moved_entities_trajectory_pass", dt),    // 25
    step("timed_entries_frame_advance", dt),       // 26
    step("physics_world_step", scaled),            // 27
    step("world_interface_frame_step", dt),        // 28
    step("gun_weapon_interfaces_frame_advance", dt),
    step("particles_frame_advance", scaled),       // 29
    step("fakir_frame_advance", dt),               // 30
    step("polytube_list_frame_advance", dt),
    step("damage_interfaces_frame_advance", dt),   // 31
    step("morph_interfaces_frame_update", dt),
    step("tentacle_orbiter_manager::frame_advance", dt),
    step("grenades_frame_advance", dt),            // 32
    step("web_walls_frame_update", dt),
    step("switch_camera", dt),                     // 33
    step("player_interface::post_camera_update", hero_dt),  // 34
    step("tentacle_interfaces_frame_advance", scaled),      // 35
    step("mutation_bone_anims_frame_advance", dt),          // 36
    "mutation_bone_anims_finish",
    step("dynamic_entities_frame_advance", dt),    // 37
    step("thrown_weapons_frame_advance", dt),
    step("sound_emitters_frame_advance", dt),
    step("combo_interface_frame_advance", scaled),  // 38
    step("sound_requests_frame_advance", scaled),   // 39
    step("moved_entities_render_update", dt),       // 40
    "particle_wait_jobs_once",                      // 41
    step("quest_giver_frame_advance", dt),          // 42
    "trigger_frame_advance",                        // 43
    step("region_table_frame_update", dt),          // 44
    "ped_spawn_search",                             // 45
    step("spawn_frame_advance", dt),                // 46
    "ai_avoidance_frame_advance",                   // 47
    "pin_hero",                                     // 48
  };
}

class WorldFrameAdvance : public game_test::app_fixture {
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    w = g_world;
    ASSERT_NE(w, nullptr);
  }
  void TearDown() override {
    frame_observers_clear();
    hero_placement_override = nullptr;
    render_data_update_point = render_data_caller_frame_render;
    if (g_game != nullptr) g_game->current_camera = nullptr;
    delete view;
    view = nullptr;
    app_fixture::TearDown();
  }
  // A hero filed in the world's entity list, which destroys it with the world.
  entity* make_hero() {
    auto* hero = new entity(string_hash("HERO"), entity_base::flag_visible);
    w->entity_list.add(hero);
    w->hero = hero;
    return hero;
  }
  void give_camera() {
    view = new camera(string_hash("CHASE_CAM"), nullptr);
    g_game->current_camera = view;
  }
  std::vector<std::string> frame(float dt) {
    platform::call_log_clear();
    world_frame_advance(w, dt);
    return engine_calls();
  }

  world* w = nullptr;
  camera* view = nullptr;
};

// Every step, in order, with the time step it is handed: raw (dt), scaled
// (dt times the clock's scale) or the hero's own.
TEST_F(WorldFrameAdvance, RunsItsStepsInOrderWithTheirTimeSteps) {
  entity* hero = make_hero();
  game_test::give_interface(hero, interface_type_player);
  game_test::give_interface(hero, interface_type_combo);
  give_camera();
  matrix4x4 pinned;
  pinned.set_identity();
  hero_placement_override = &pinned;
  scene_anim* intro = w->add_scene_anim("intro");
  intro->length = 100.0f;
  w->start_scene_anim(intro, 0, 0.0f);
  render_data_update_point = render_data_caller_world_frame;  // as while a scene animation is active
  // A clock running at half speed: every scaled step is dt / 2.
  w->clock.factor_a = 0.5f;

  const float dt = 0.05f;
  const float scaled = 0.025f;
  const float hero_dt = 0.025f;  // no time interface: the hero runs on the clock's scale
  const std::vector<std::string> expected = full_frame(dt, scaled, hero_dt);
  EXPECT_EQ(frame(dt), expected);
  EXPECT_TRUE(animation_step_done);
  EXPECT_TRUE(camera_switched_this_frame);
  EXPECT_EQ(w->clock.frame_count, 1u);
  EXPECT_FLOAT_EQ(w->clock.real_time, dt);
  EXPECT_FLOAT_EQ(w->clock.game_time, scaled);
}

// An observer is told of its point with the frame's world and raw step.
void record_observer(const char* point, world* w, float dt) {
  platform::call_log_record("engine", "observer", std::string(point) + (w == g_world ? " world " : " other ") +
                                                      stub_arg(dt));
}

// Each observer point sits right after its step, before the next step
// begins; the point after the world's drawing is not the world frame's.
TEST_F(WorldFrameAdvance, ObserversRunRightAfterTheirStepsAndNowhereElse) {
  frame_observer_add(frame_point_after_animation, [](world* w, float dt) { record_observer("8", w, dt); });
  frame_observer_add(frame_point_after_ai, [](world* w, float dt) { record_observer("18", w, dt); });
  frame_observer_add(frame_point_after_triggers, [](world* w, float dt) { record_observer("43", w, dt); });
  frame_observer_add(frame_point_world_rendered, [](world* w, float dt) { record_observer("drawn", w, dt); });
  frame(0.05f);
  EXPECT_EQ(game_test::calls_named({"animation_frame_advance", "animation_step_done", "ai_frame_advance",
                                    "ise_interfaces_frame_advance", "trigger_frame_advance",
                                    "region_table_frame_update", "observer"}),
            (std::vector<std::string>{
                step("animation_step_done", 0), step("animation_frame_advance", 0.05f), step("observer 8 world", 0.05f),
                step("animation_step_done", 1), step("ai_frame_advance", 0.05f), step("observer 18 world", 0.05f),
                step("ise_interfaces_frame_advance", 0.05f), "trigger_frame_advance", step("observer 43 world", 0.05f),
                step("region_table_frame_update", 0.05f)}));
}

// The frame's first and last points bracket every step, so a watcher that
// times the frame between them times all of it and nothing else.
TEST_F(WorldFrameAdvance, TheBeginAndEndPointsBracketEveryStep) {
  frame_observer_add(frame_point_world_frame_begin, [](world* w, float dt) { record_observer("begin", w, dt); });
  frame_observer_add(frame_point_world_frame_end, [](world* w, float dt) { record_observer("end", w, dt); });
  const std::vector<std::string> calls = frame(0.05f);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), step("observer begin world", 0.05f));
  EXPECT_EQ(calls.back(), step("observer end world", 0.05f));
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.find("observer") != std::string::npos; }), 2);
}

double g_steps_at_end[world_frame_step_count];

// With the step timers on, each numbered step is stamped, and an observer's
// time at a point falls in no step: the steps of a frame whose observers
// slept add up to far less than the sleep.
TEST_F(WorldFrameAdvance, TheStepTimersStampEveryStepAndLeaveTheObserversOut) {
  world_frame_step_times_enable(true);
  frame_observer_add(frame_point_after_ai, [](world*, float) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
  frame_observer_add(frame_point_world_frame_end, [](world*, float) {
    std::copy_n(world_frame_step_seconds(), world_frame_step_count, g_steps_at_end);
  });
  frame(0.05f);
  world_frame_step_times_enable(false);
  double sum = 0.0;
  for (double s : g_steps_at_end) sum += s;
  EXPECT_GT(sum, 0.0);
  EXPECT_LT(sum, 0.015);
  EXPECT_LT(g_steps_at_end[19], 0.015);  // the step after the sleeping point
}

// The trace is for tests alone: with it off, as in a normal run, the same
// full frame runs and leaves no record of its steps.
TEST_F(WorldFrameAdvance, WithTheFrameTraceOffTheFrameRecordsNoSteps) {
  entity* hero = make_hero();
  game_test::give_interface(hero, interface_type_player);
  game_test::give_interface(hero, interface_type_combo);
  give_camera();
  scene_anim* intro = w->add_scene_anim("intro");
  intro->length = 100.0f;
  w->start_scene_anim(intro, 0, 0.0f);
  render_data_update_point = render_data_caller_world_frame;
  frame_trace_switch.store(false);
  const std::vector<std::string> calls = frame(0.05f);
  frame_trace_switch.store(true);
  EXPECT_EQ(calls, std::vector<std::string>{});
  EXPECT_TRUE(animation_step_done);
  EXPECT_TRUE(camera_switched_this_frame);
  EXPECT_EQ(w->clock.frame_count, 1u);
}

// The steps with a condition drop out and every other step still runs: no
// hero (17, 21, 34, 38, 48), no camera (13), no zombie manager (7), no scene
// animation playing (12).
TEST_F(WorldFrameAdvance, AWorldWithoutHeroCameraZombiesOrSceneAnimationsRunsEveryOtherStep) {
  delete g_zombie_manager;
  g_zombie_manager = nullptr;
  w->add_scene_anim("registered_only");  // in the by-name map, not playing
  matrix4x4 pinned;
  pinned.set_identity();
  hero_placement_override = &pinned;
  render_data_update_point = render_data_caller_world_frame;
  const std::vector<std::string> skipped = {
      "zombie_manager::frame_advance",       "world::advance_scene_anims",    "scene_anim::advance",
      "camera_render_data_update",           "player_interface::frame_update",
      "player_interface::post_camera_update", "combo_interface_frame_advance", "pin_hero"};
  std::vector<std::string> expected;
  for (const std::string& record : full_frame(0.04f, 0.04f, 0.04f)) {
    std::string call = record.substr(0, record.find(' '));
    if (std::find(skipped.begin(), skipped.end(), call) == skipped.end()) expected.push_back(record);
  }
  EXPECT_EQ(frame(0.04f), expected);
}

// A hero whose interface table holds a time interface runs on its own time
// (its interface's factor, 1 until time interfaces exist), not the clock's.
TEST_F(WorldFrameAdvance, TheHeroStepComesFromItsTimeInterfaceWhenItHasOne) {
  entity* hero = make_hero();
  game_test::give_interface(hero, interface_type_player);
  w->clock.dilation = 0.25f;
  EXPECT_FLOAT_EQ(world_hero_time_step(w, 0.04f), 0.01f);
  game_test::give_interface(hero, interface_type_time);
  EXPECT_FLOAT_EQ(world_hero_time_step(w, 0.04f), 0.04f);
  frame(0.04f);
  EXPECT_EQ(game_test::calls_named({"player_interface::frame_update", "player_interface::post_camera_update"}),
            (std::vector<std::string>{step("player_interface::frame_update", 0.04f),
                                      step("player_interface::post_camera_update", 0.04f)}));
}

// The hero's meters advance once a frame, at the end of its player
// interface's frame and on the hero's step (here half the frame, the clock
// running at half speed), never again after it with the raw step; a frame in
// which the interface is off runs its idle step and no meters.
TEST_F(WorldFrameAdvance, TheHerosMetersAdvanceOnceInsideItsPlayerInterfacesFrame) {
  entity* hero = make_hero();
  auto* pi = static_cast<player_interface*>(interface_table_get_or_create(
      hero, interface_type_player, [] { return static_cast<generic_interface*>(new player_interface()); }));
  pi->init_runtime(false);
  pi->set_owner(hero);
  w->clock.factor_a = 0.5f;
  frame(0.05f);
  const std::vector<std::string> watched = {"player_interface::frame_update", "player_interface::idle_frame_update",
                                            "hero_meters_frame_advance", "ai_frame_advance"};
  EXPECT_EQ(game_test::calls_named(watched),
            (std::vector<std::string>{step("player_interface::frame_update", 0.025f),
                                      step("hero_meters_frame_advance", 0.025f), step("ai_frame_advance", 0.05f)}));
  pi->set_active(false);
  frame(0.05f);
  EXPECT_EQ(game_test::calls_named(watched),
            (std::vector<std::string>{step("player_interface::idle_frame_update", 0.025f),
                                      step("ai_frame_advance", 0.05f)}));
}

// The HUD's late step runs at the end of the hero's: a frame places an
// active tracker (its distance text from the hero), and a frame without a
// player interface places nothing.
TEST_F(WorldFrameAdvance, TheHerosLateStepPlacesTheHudsTrackers) {
  FEManager* const before = g_fe_manager;
  FEManager manager;
  g_fe_manager = &manager;
  manager.CreateFrontEnd();
  UIFrontEnd* ui = manager.ui;
  ASSERT_NE(ui, nullptr);
  ASSERT_NE(ui->entity_trackers, nullptr);
  entity* hero = make_hero();
  auto* target = new entity(string_hash("TRACKED"), entity_base::flag_visible);
  w->entity_list.add(target);
  target->set_abs_position(vector3d(0.0f, 0.0f, 30.0f));
  entity_tracker* t = ui->entity_trackers->lookup(ui->entity_trackers->create_tracker(target->handle, nullptr));
  ASSERT_NE(t, nullptr);
  t->set_poi_icon(4);
  t->set_poi_active(true);
  t->set_show_distance_info(true);
  frame(0.04f);
  EXPECT_STREQ(t->poi->distance_text, "") << "no player interface, no late step";
  auto* pi = static_cast<player_interface*>(interface_table_get_or_create(
      hero, interface_type_player, [] { return static_cast<generic_interface*>(new player_interface()); }));
  pi->init_runtime(false);
  pi->set_owner(hero);
  frame(0.04f);
  EXPECT_STREQ(t->poi->distance_text, "30");
  manager.ui = nullptr;
  delete ui;
  g_fe_manager = before;
}

// The global time scale: d × dilation × clock entity × a, rounded, × c,
// rounded, never below 0.01; scaled steps are dt times it.
TEST_F(WorldFrameAdvance, TheScaledStepNeverFallsBelowAHundredthOfTheFrame) {
  struct {
    float a, dilation, c, d, owner;
    float scale;
  } cases[] = {
      {1, 1, 1, 1, 1, 1.0f},
      {0.5f, 1, 1, 1, 1, 0.5f},
      {1, 0.001f, 1, 1, 1, 0.01f},  // the dilation's floor still gives 0.01 × dt
      {1, 1, 1, 1, 0.0f, 0.01f},    // a paused clock entity
      {2, 0.5f, 3, 0.25f, 1, 0.75f},
      {1, 1, 0.02f, 0.4f, 1, 0.01f},
  };
  for (const auto& c : cases) {
    world_clock clock;
    clock.factor_a = c.a;
    clock.dilation = c.dilation;
    clock.factor_c = c.c;
    clock.factor_d = c.d;
    clock.owner_scale = c.owner;
    EXPECT_FLOAT_EQ(clock.global_time_scale(), c.scale) << c.a << " " << c.dilation << " " << c.c << " " << c.d;
    EXPECT_FLOAT_EQ(clock.scaled(0.05f), static_cast<float>(0.05 * c.scale));
  }
  w->clock.dilation = 0.001f;
  frame(0.05f);
  EXPECT_EQ(game_test::calls_named({"physics_world_step"}),
            (std::vector<std::string>{step("physics_world_step", static_cast<float>(static_cast<double>(0.05f) * 0.01f))}));
}

TEST_F(WorldFrameAdvance, ThePinnedHeroEndsTheFrameOnThePlacementOverride) {
  entity* hero = make_hero();
  entity* holder = new entity(string_hash("HOLDER"), 0);
  w->entity_list.add(holder);
  hero->set_parent(holder);
  matrix4x4 pinned;
  matrix4x4_translation(pinned, vector3d(10.0f, 20.0f, 30.0f));
  hero_placement_override = &pinned;
  frame(0.03f);
  EXPECT_EQ(hero->parent, nullptr);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(hero->local_po->m[r][c], pinned.m[r][c]) << r << "," << c;
}

// ---- the work carried over ----

const char* job_record = "test_job";
void recorded_job(jq_job* job) { platform::call_log_record("engine", job_record, std::to_string(job->payload[0])); }
jq_job_descriptor recorded_jqCallback = {recorded_job};

jq_job job_with(uint32_t tag) {
  jq_job job = {};
  job.payload[0] = tag;
  job.descriptor = &recorded_jqCallback;
  return job;
}

// The queue without workers: jobs run only inside the waits, so where each
// wait stands in the frame shows in the call log.
class WorldFrameCarryOver : public WorldFrameAdvance {
 protected:
  static constexpr job_type* carried_over[] = {&ai_avoidance_job_type, &particle_frame_advance_job_type,
                                               &ped_spawn_pos_search_job_type, &ped_spawn_quad_search_job_type};
  void SetUp() override {
    WorldFrameAdvance::SetUp();
    jq_init();
    jq_set_job_capacity(64);
    jq_set_job_type_capacity(16);
    jq_set_worker_count(0);
    for (job_type* type : carried_over) type->register_type();
    jobs_enabled = true;
  }
  void TearDown() override {
    // Nothing may be left waiting in the queue.
    ai_avoidance_wait_jobs_once(0, 0);
    particle_wait_jobs_once(0, 0);
    ped_spawn_search_wait_once();
    for (job_type* type : carried_over) type->unregister_type();
    jq_stop();
    jq_shutdown();
    WorldFrameAdvance::TearDown();
  }
  // The records between (after) `after` and (before) `before`.
  static std::vector<std::string> between(const std::vector<std::string>& calls, const std::string& after,
                                          const std::string& before) {
    auto from = std::find(calls.begin(), calls.end(), after);
    auto to = std::find(from, calls.end(), before);
    if (from == calls.end() || to == calls.end()) return {"missing " + after + " or " + before};
    return std::vector<std::string>(from + 1, to);
  }
};

TEST_F(WorldFrameCarryOver, ParticleJobsAreWaitedForLaterInTheSameFrame) {
  particle_frame_advance_job_type.submit(job_with(29));  // as the particle step submits them
  std::vector<std::string> calls = frame(0.05f);
  EXPECT_EQ(between(calls, "particle_wait_jobs_once", step("quest_giver_frame_advance", 0.05f)),
            (std::vector<std::string>{"test_job 29"}));
}

// A search submitted late in one frame runs in the next frame's ped step.
TEST_F(WorldFrameCarryOver, SpawnSearchesAreWaitedForByTheNextFramesPedStep) {
  ped_spawn_pos_search_job_type.submit(job_with(1));
  ped_spawn_quad_search_job_type.submit(job_with(2));
  std::vector<std::string> calls = frame(0.05f);
  EXPECT_EQ(between(calls, step("ped_frame_advance", 0.05f), step("zombie_manager::frame_advance", 0.05f)),
            (std::vector<std::string>{"test_job 1", "test_job 2"}));
  EXPECT_EQ(between(calls, "ped_spawn_search", step("spawn_frame_advance", 0.05f)), std::vector<std::string>{});
}

// Avoidance jobs of one frame run at the next tick's start, before the game
// frame; when no tick came between, the next avoidance step waits for them.
TEST_F(WorldFrameCarryOver, AvoidanceJobsAreWaitedForByTheNextTickOrTheNextAvoidanceStep) {
  ai_avoidance_job_type.submit(job_with(47));
  std::vector<std::string> calls = frame(0.05f);
  auto job = std::find(calls.begin(), calls.end(), "test_job 47");
  auto avoidance = std::find(calls.begin(), calls.end(), "ai_avoidance_frame_advance");
  ASSERT_NE(job, calls.end());
  EXPECT_EQ(job, avoidance + 1);

  ai_avoidance_job_type.submit(job_with(48));
  g_game->flow_stack.clear();
  platform::call_log_clear();
  tick(16);
  calls = engine_calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "test_job 48");
}

}  // namespace
