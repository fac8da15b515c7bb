#include "hero/interface/targeting/hero_target_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/events/event.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_names.h"
#include "entity/model/services/game_state.h"
#include "hero/interface/hero_records_test_support.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/webs/web_line.h"
#include "interfaces/effects/ise_effect_services.h"
#include "physics/collision_geometry.h"

namespace {

// The trackers the HUD would keep: one per handle in `tracked`.
struct tracker_world {
  std::vector<entity_handle> tracked;
  std::vector<entity_handle> made;
  std::vector<int32_t> made_kinds;
  bool valid = true;
  int32_t level = 0;
  bool has_camera = true;
  matrix4x4 camera;
};
tracker_world g_trackers;
entity*& g_game_hero = g_game_state.hero;  // the game's hero is the record's
int g_acquired = 0;

entity_tracker* as_tracker(entity_handle h) { return reinterpret_cast<entity_tracker*>(static_cast<uintptr_t>(h)); }

class HeroTargetRecords : public hero_test::records_fixture<> {
 protected:
  void SetUp() override {
    records_fixture::SetUp();
    g_trackers = tracker_world{};
    g_trackers.camera.set_identity();
    g_acquired = 0;
    hero_hud_services t = hero_hud();
    t.find_tracker = [](entity_handle h) -> entity_tracker* {
      for (entity_handle k : g_trackers.tracked)
        if (k == h) return as_tracker(h);
      return nullptr;
    };
    t.get_or_create_tracker = [](entity_handle h, int32_t kind) {
      g_trackers.made.push_back(h);
      g_trackers.made_kinds.push_back(kind);
      g_trackers.tracked.push_back(h);
      return as_tracker(h);
    };
    t.is_valid_tracker_target = [](entity_tracker*) { return g_trackers.valid; };
    t.tracker_position = [](entity_tracker* tr, vector3d* out) {
      entity_base* e = entity_base_from_handle(static_cast<entity_handle>(reinterpret_cast<uintptr_t>(tr)));
      if (e == nullptr) return false;
      e->get_abs_position(*out);
      return true;
    };
    t.combat_level = [] { return g_trackers.level; };
    trackers = new scoped_install<hero_hud_services>(hero_hud, t);
    hero_world_services f = hero_world();
    f.camera_transform = []() -> const matrix4x4* { return g_trackers.has_camera ? &g_trackers.camera : nullptr; };
    camera = new scoped_install<hero_world_services>(hero_world, f);
    game = new scoped_game_state(g_game_state);
    a = new hero_test::test_owner();
    b = new hero_test::test_owner();
    a->place(vector3d{0, 0, 10});
    b->place(vector3d{5, 0, 10});
  }
  void TearDown() override {
    delete a;
    delete b;
    delete game;
    delete camera;
    delete trackers;
    records_fixture::TearDown();
  }

  hero_test::test_owner* a = nullptr;
  hero_test::test_owner* b = nullptr;
  scoped_install<hero_hud_services>* trackers = nullptr;
  scoped_install<hero_world_services>* camera = nullptr;
  scoped_game_state* game = nullptr;
};

void count_acquired(event*, uint32_t, uint32_t) { ++g_acquired; }

// The targeting step runs the base's step first, then the hero's in their
// order.
class spy_hero : public quellan_dvx_player_interface {
 public:
  std::string calls;
  void update_target_timers(float) override { calls += "timers "; }
  void update_soft_target(float) override { calls += "soft "; }
  void update_current_target(float) override { calls += "current "; }
  void update_grab_target(float) override { calls += "grab "; }
  void choose_focus_target(uint32_t) override { calls += "focus "; }
  void choose_side_targets(float) override { calls += "side "; }
  void update_target_anim_params() override { calls += "anim "; }
  void update_attack_timers(float) override { calls += "attack "; }
};

std::string* g_base_calls = nullptr;

class HeroTargetSteps : public hero_test::records_fixture<spy_hero> {};

TEST_F(HeroTargetSteps, TheTargetingStepRunsInItsOrder) {
  g_base_calls = &q().calls;
  player_interface_setup_services s{};
  s.update_nearby_targets = [](player_interface&, float) { *g_base_calls += "base "; };
  scoped_install<player_interface_setup_services> on(player_interface_setup, s);
  q().update_targeting(0.1f);
  EXPECT_EQ(q().calls, "base timers soft current grab focus side anim attack ");
  g_base_calls = nullptr;
}

// A new lock-on target is told to the trackers and starts its age; the
// cameras' form also announces it on the hero and marks the targets. The
// same handle again changes nothing at all.
TEST_F(HeroTargetRecords, TheSameLockOnTargetAgainIsSilent) {
  g_game_hero = owner;
  owner->add_callback(event_id::FOCUS_TARGET_ACQUIRED, count_acquired, 0, false);
  q().zlock_time = 3.0f;
  q().set_current_target_ex(a->handle);
  EXPECT_EQ(q().current_target, a->handle);
  EXPECT_EQ(q().zlock_time, 0.0f);
  EXPECT_EQ(g_acquired, 1);
  EXPECT_EQ(g_trackers.made, (std::vector<entity_handle>{a->handle}));
  EXPECT_EQ(g_trackers.made_kinds, (std::vector<int32_t>{tracker_kind_by_relation}));

  q().zlock_time = 2.0f;
  q().set_current_target_ex(a->handle);
  EXPECT_EQ(q().zlock_time, 2.0f);
  EXPECT_EQ(g_acquired, 1);
  EXPECT_EQ(g_trackers.made.size(), 1u);

  // Clearing announces nothing; a target with a tracker gets no new one.
  q().set_current_target_ex(0);
  EXPECT_EQ(g_acquired, 1);
  q().set_current_target(a->handle);
  EXPECT_EQ(g_trackers.made.size(), 1u);
  EXPECT_EQ(g_acquired, 1);  // the scripts' form announces nothing
}

// The soft target is remembered by kind; a kind outside 0-3 keeps it only
// until the next update; while it lasts it is the base's first remembered
// target.
TEST_F(HeroTargetRecords, TheSoftTargetIsRememberedForItsKindsTime) {
  struct row {
    int32_t kind;
    float timeout;
  };
  for (const row& r : {row{0, 3.0f}, row{1, 0.5f}, row{2, 3.0f}, row{3, 5.0f}, row{7, 0.0f}, row{-1, 0.0f}}) {
    SCOPED_TRACE(r.kind);
    q().set_soft_target(0, 4);
    q().set_soft_target(a->handle, r.kind);
    EXPECT_EQ(q().combat_target_value, r.timeout);
    q().near_opponent = 0;
    q().update_soft_target(0.1f);
    if (r.timeout > 0.1f) {
      EXPECT_EQ(q().combat_target, a->handle);
      EXPECT_EQ(q().get_remembered_target(0), a->handle);
    } else {
      EXPECT_EQ(q().combat_target, 0u);
      EXPECT_EQ(q().near_opponent, 0u);
    }
  }
  q().set_soft_target(a->handle, 1);
  q().update_soft_target(0.3f);
  q().update_soft_target(0.3f);
  EXPECT_EQ(q().combat_target, 0u);
  EXPECT_EQ(q().get_remembered_target(2), 0u);
}

// The lock target, then the side targets, then zeros, never past n.
TEST_F(HeroTargetRecords, TheTargetListWritesAtMostN) {
  q().lock_target = 11;
  q().side_targets[0] = 12;
  q().side_targets[1] = 13;
  entity_handle out[6] = {99, 99, 99, 99, 99, 99};
  q().get_target_list(out, 1);
  EXPECT_EQ(out[0], 11u);
  EXPECT_EQ(out[1], 99u);
  q().get_target_list(out, 5);
  EXPECT_EQ((std::vector<entity_handle>(out, out + 6)), (std::vector<entity_handle>{11, 12, 13, 0, 0, 99}));
  q().lock_target = 0;
  q().get_target_list(out, 3);
  EXPECT_EQ((std::vector<entity_handle>(out, out + 4)), (std::vector<entity_handle>{12, 13, 0, 0}));
  q().get_target_list(out, 0);
  EXPECT_EQ(out[0], 12u);

  q().throw_target = 21;
  entity_handle b_out[3] = {99, 99, 99};
  q().get_target_list_b(b_out, 2);
  EXPECT_EQ((std::vector<entity_handle>(b_out, b_out + 3)), (std::vector<entity_handle>{21, 0, 99}));
  entity_handle side = 99;
  EXPECT_EQ(*q().get_side_target(&side, 1), 13u);
  EXPECT_EQ(*q().get_side_target(&side, 2), 0u);
}

// 2 once per press, and only after the control was first seen up.
TEST_F(HeroTargetRecords, AButtonPhaseStepsOncePerPress) {
  game_control& c = command(3);
  int32_t phase = 0;
  std::string results;
  for (char f : std::string("vv^^v-vv^v^")) {
    c.flags = f == '^' ? 0 : game_control::flag_down;
    results += static_cast<char>('0' + quellan_dvx_player_interface::step_button_phase(&c, phase));
  }
  EXPECT_EQ(results, "00102000020");
  phase = 4;  // the phase of no approach: never moves
  EXPECT_EQ(quellan_dvx_player_interface::step_button_phase(&c, phase), 0);
  EXPECT_EQ(phase, 4);
}

// The hit list lasts as long as its timer, whether the timer runs out past 0
// or lands on it.
TEST_F(HeroTargetRecords, TheHitListIsEmptiedWhenItsTimerRunsOut) {
  for (float dt : {0.2f, 0.25f}) {
    SCOPED_TRACE(dt);
    q().add_to_hit_list(7);
    q().add_to_hit_list(7);
    EXPECT_EQ(q().hit_list->count, 1u);
    q().hit_list_timer = 0.5f;
    q().update_attack_timers(dt);
    EXPECT_TRUE(q().is_in_hit_list(7));
    EXPECT_TRUE(q().is_attack_timer_a_running());
    q().update_attack_timers(dt);
    q().update_attack_timers(dt);
    EXPECT_FALSE(q().is_in_hit_list(7));
    EXPECT_EQ(q().hit_list_timer, 0.0f);
  }
  q().attack_timer_b = 0.033f;
  q().attack_timer_c = 0.01f;
  EXPECT_TRUE(q().is_attack_timer_b_running());
  q().update_attack_timers(0.02f);
  EXPECT_FLOAT_EQ(q().attack_timer_b, 0.013f);
  EXPECT_EQ(q().attack_timer_c, 0.0f);
}

// The collision switch: off for its time, back on at the end, on at once
// for an entity that an earlier call left waiting, and on when the
// interface lets go of it.
TEST_F(HeroTargetRecords, ACollisionSwitchedOffComesBack) {
  collision_geometry ga, gb;
  ga.geometry_flags = gb.geometry_flags = 0x10 | 0x4;
  struct geometry_owner : hero_test::test_owner {
    collision_geometry* g = nullptr;
    collision_geometry* get_colgeom() const override { return g; }
  };
  geometry_owner ea, eb;
  ea.g = &ga;
  eb.g = &gb;
  q().set_collision_restore(ea.handle, 0.0f);  // no time: nothing
  EXPECT_EQ(ga.geometry_flags, 0x14u);
  q().set_collision_restore(ea.handle, 0.5f);
  EXPECT_EQ(ga.geometry_flags, 0x4u);
  q().set_collision_restore(eb.handle, 0.5f);
  EXPECT_EQ(ga.geometry_flags, 0x14u);
  EXPECT_EQ(gb.geometry_flags, 0x4u);
  q().update_collision_restore(0.3f);
  EXPECT_EQ(gb.geometry_flags, 0x4u);
  q().update_collision_restore(0.2f);
  EXPECT_EQ(gb.geometry_flags, 0x14u);
  EXPECT_EQ(q().collision_restore_entity, 0u);

  q().set_collision_restore(ea.handle, 2.0f);
  q().cancel_collision_restore();
  EXPECT_EQ(ga.geometry_flags, 0x14u);
  EXPECT_EQ(q().collision_restore_entity, 0u);
  EXPECT_EQ(q().collision_restore_timer, 0.0f);
}

// The target timer shortens with the camera's combat level: 6 s at level 1,
// 2 s from 11 on, 4 s without a level.
TEST_F(HeroTargetRecords, TheTargetTimerFollowsTheCombatLevel) {
  struct row {
    int32_t level;
    float seconds;
  };
  for (const row& r : {row{0, 4.0f}, row{-3, 4.0f}, row{1, 6.0f}, row{6, 4.0f}, row{11, 2.0f}, row{30, 2.0f}}) {
    g_trackers.level = r.level;
    q().set_target_timer(true);
    EXPECT_FLOAT_EQ(q().frame_timer, r.seconds) << r.level;
    EXPECT_TRUE(q().is_frame_timer_running());
  }
  q().update_target_timers(1.5f);
  EXPECT_FLOAT_EQ(q().frame_timer, 0.5f);
  q().update_target_timers(1.0f);
  EXPECT_EQ(q().frame_timer, 0.0f);
  q().set_target_timer(true);
  q().set_target_timer(false);
  EXPECT_EQ(q().frame_timer, 0.0f);
}

// A lock-on target needs a live entity with a valid tracker, in sight of
// the camera.
TEST_F(HeroTargetRecords, AValidLockOnTargetIsTrackedAndInSight) {
  EXPECT_FALSE(q().is_valid_zlock_target(0));
  EXPECT_FALSE(q().is_valid_zlock_target(a->handle));  // no tracker
  g_trackers.tracked.push_back(a->handle);
  EXPECT_TRUE(q().is_valid_zlock_target(a->handle));
  g_trackers.valid = false;
  EXPECT_FALSE(q().is_valid_zlock_target(a->handle));
  g_trackers.valid = true;
  g_trackers.has_camera = false;
  EXPECT_FALSE(q().is_valid_zlock_target(a->handle));
}

// Webcast results against the target; steps; the level gap's scale at its
// band edges.
TEST_F(HeroTargetRecords, WebcastStepsAndLevelGaps) {
  q().webcast_target = a->handle;
  EXPECT_FALSE(q().is_webcasting_entity(a->handle));
  q().webcast_result = 2;
  EXPECT_TRUE(q().is_webcasting_entity(a->handle));
  EXPECT_FALSE(q().is_webcasting_entity(b->handle));
  q().webcast_range = 3;
  EXPECT_TRUE(q().is_in_webcast_approach_counter_range());

  q().note_left_step();
  q().note_left_step();
  EXPECT_EQ(q().combat_counters[0], 2);
  q().note_right_step();
  EXPECT_EQ(q().combat_counters[0], 0);
  EXPECT_EQ(q().combat_counters[1], 1);
  EXPECT_EQ(q().step_weights[0], 0.0f);
  EXPECT_EQ(q().step_weights[1], 1.0f);

  struct row {
    float gap;
    float scale;
  };
  for (const row& r : {row{-4, 1.0f}, row{-3.5f, 0.7f}, row{-3, 0.7f}, row{-2, 0.5f}, row{-1, 0.4f}, row{0, 0.3f},
                       row{0.5f, 0.25f}, row{1, 0.25f}, row{2, 0.2f}, row{3, 0.1f}, row{3.5f, 0.0f}}) {
    EXPECT_EQ(quellan_dvx_player_interface::reaction_scale_for_level_gap(r.gap, 0.0f), r.scale) << r.gap;
  }
}

// A secondary target keeps its words for 1.5 s; setting none keeps the
// words; a grab starts its age afresh.
TEST_F(HeroTargetRecords, SecondaryAndGrabTargets) {
  q().set_secondary_target(a->handle, 5, 6);
  EXPECT_EQ(q().secondary_timer, 1.5f);
  q().secondary_timer = 0.2f;
  q().set_secondary_target(0, 7, 8);
  EXPECT_EQ(q().get_secondary_target(), 0u);
  EXPECT_EQ(q().secondary_timer, 0.2f);
  uint32_t w1 = 0, w2 = 0;
  q().get_secondary_extra(&w1, &w2);
  EXPECT_EQ(w1, 5u);
  EXPECT_EQ(w2, 6u);
  q().grab_time = 4.0f;
  q().set_grab_target(b->handle);
  EXPECT_EQ(q().get_grab_target(), b->handle);
  EXPECT_EQ(q().grab_time, 0.0f);
}

// The lines and anchor records trade hands and the swing hand changes; with
// reattach the new hand's line is detached and readied again at its own
// length.
TEST_F(HeroTargetRecords, SwappingHandsReattachesTheNewHandsLine) {
  web_line* right = q().webs[0];
  web_line* left = q().webs[1];
  hand_records[0].web_length = 10.0f;
  hand_records[1].web_length = 20.0f;
  right->length_limit = 33.0f;
  right->state = web_line::attached;
  q().swing_hand = 0;
  q().swap_hands(true);
  EXPECT_EQ(q().webs[0], left);
  EXPECT_EQ(q().webs[1], right);
  EXPECT_EQ(hand_records[0].web_length, 20.0f);
  EXPECT_EQ(hand_records[1].web_length, 10.0f);
  EXPECT_EQ(q().swing_hand, 1);
  EXPECT_EQ(right->state, web_line::primed);
  EXPECT_EQ(right->length_limit, 33.0f);
  left->state = web_line::attached;
  q().swap_hands(false);
  EXPECT_EQ(q().swing_hand, 0);
  EXPECT_EQ(left->state, web_line::attached);
}

class filtered_actor : public actor {
 public:
  filtered_actor() : actor(string_hash("hero_test_candidate"), 0) {}
};

// The lock-on searches' filters: a side target, the lock target (second
// filter only) and an actor in the air that the attack already struck fail;
// any other candidate passes, and without the hero's interface only the car
// test applies.
TEST_F(HeroTargetRecords, TheLockOnFiltersRejectTheChosenAndTheStruck) {
  hero_test::test_owner hero;
  filtered_actor flying;
  EXPECT_TRUE(hero_target_filter(&hero, &flying));  // no interface yet
  EXPECT_FALSE(hero_target_filter(&hero, nullptr));

  hero.interfaces = new entity_interface_table();
  auto* p = new quellan_dvx_player_interface();
  interface_table_insert(hero.interfaces, p);
  p->hit_list = hero_hit_list_create();
  p->lock_target = b->handle;
  EXPECT_TRUE(hero_target_filter(&hero, &flying));
  p->add_to_hit_list(flying.handle);
  p->add_to_hit_list(a->handle);
  EXPECT_FALSE(hero_target_filter(&hero, &flying));
  EXPECT_TRUE(hero_target_filter(&hero, a));  // not an actor: the hit list does not matter
  EXPECT_TRUE(hero_target_filter(&hero, b));
  EXPECT_FALSE(hero_target_filter_not_lock_target(&hero, b));
  p->side_targets[1] = a->handle;
  EXPECT_FALSE(hero_target_filter(&hero, a));

  hero_hit_list_destroy(p->hit_list);
  p->hit_list = nullptr;
  hero.interfaces->clear();
  delete hero.interfaces;
  hero.interfaces = nullptr;
}

// A search's filter scope serves only its own hero and only while it lives:
// asked about another entity, or once the scope has ended (an outer scope
// for someone else is current again), the filters look the interface up.
TEST_F(HeroTargetRecords, AFilterScopeServesOnlyItsHeroWhileItLives) {
  hero_test::test_owner hero;
  hero_test::test_owner other;
  filtered_actor flying;
  hero.interfaces = new entity_interface_table();
  auto* p = new quellan_dvx_player_interface();
  interface_table_insert(hero.interfaces, p);
  p->hit_list = hero_hit_list_create();
  p->add_to_hit_list(flying.handle);
  const auto without_interface = [&hero, &flying] {
    entity_interface_table* kept = hero.interfaces;
    hero.interfaces = nullptr;
    const bool passes = hero_target_filter(&hero, &flying);
    hero.interfaces = kept;
    return passes;
  };
  {
    hero_target_filter_scope for_other(&other);
    EXPECT_FALSE(hero_target_filter(&hero, &flying));
    {
      hero_target_filter_scope for_hero(&hero);
      EXPECT_FALSE(hero_target_filter(&hero, &flying));
      EXPECT_FALSE(hero_target_filter_not_lock_target(&hero, &flying));
      EXPECT_TRUE(hero_target_filter(&other, &flying));  // no interface of its own
    }
    EXPECT_TRUE(without_interface());
  }
  EXPECT_TRUE(without_interface());
  EXPECT_FALSE(hero_target_filter(&hero, &flying));

  hero_hit_list_destroy(p->hit_list);
  p->hit_list = nullptr;
  hero.interfaces->clear();
  delete hero.interfaces;
  hero.interfaces = nullptr;
}

}  // namespace
