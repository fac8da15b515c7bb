#include "hero/states/swing/plr_loco_swing_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/aiming/aim_util_inode.h"
#include "ai/names/state_exit_code.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "hero/names/hero_names.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/interface/hero_world.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/swing/hero_swing_test_support.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

using hero_ground_test::ground_rig;
using namespace hero_swing_test;

class SwingState : public swing_fixture {};

// After a swing attack the physics keeps the web lines' pendulums (the
// attack's state takes them over in the game). The rig's hero is then torn
// down with them still in his physics' table, which lets the lent
// pendulums go rather than deleting what his web lines own.
void leave_after_attack(ground_rig& rig) { rig.leave(); }

// A normal entry attaches the current hand's web before the phase is read
// from the lines; an entry back from a swing attack attaches nothing.
TEST_F(SwingState, the_entry_phase_and_the_first_exit_follow_the_lines) {
  struct row {
    const char* name;
    int32_t hand;
    bool other_line, hold;
    int32_t phase;
    uint32_t first_exit;
  };
  const row rows[] = {
      {"hand 0", 0, false, false, 2, NO_EXIT},
      {"hand 1", 1, false, false, 1, NO_EXIT},
      {"hand 0, line 1 still swinging", 0, true, false, 3, NO_EXIT},
      {"hand 1, line 0 still swinging", 1, true, false, 3, NO_EXIT},
      {"back from an attack without a line", 0, false, true, 0, EXIT_WITH_JUMP},
      {"back from an attack on line 1", 0, true, true, 1, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_state* s = swing(rig, r.hand, r.other_line, r.hold);
    ASSERT_NE(s, nullptr);
    quellan_dvx_player_interface* pi = rig.hero->player;
    EXPECT_EQ(s->web_phase, r.phase);
    EXPECT_EQ(s->previous_web_phase, 0);
    EXPECT_EQ(s->web_action, r.phase != 0 ? 3 : 0) << "a first line waits for its web fire";
    EXPECT_EQ(pi->swing_hold(), 0);
    EXPECT_EQ(pi->state_id, static_cast<int32_t>(hero_state_swing));
    // The pendulums are the lines' own, except on the return from an attack.
    EXPECT_EQ(rig.hero->physical->get_pendulum(2), r.hold ? nullptr : &pi->get_web(0)->anchor);
    EXPECT_EQ(rig.hero->physical->get_pendulum(3), r.hold ? nullptr : &pi->get_web(1)->anchor);
    EXPECT_EQ(pi->get_web(r.hand)->swing_active(), !r.hold);
    EXPECT_FLOAT_EQ(s->speed_trend, 0.5f);
    EXPECT_FLOAT_EQ(s->web_fire_timer.remaining, 0.5f);
    EXPECT_EQ(rig.frame(frame_time), r.first_exit);
  }
}

// The swing's frame reels each line that holds a web: with the reel
// command held the swing web is taken in at 12 a second and the hero is
// pulled up it by as much; without it the web keeps its length.
TEST_F(SwingState, holding_the_reel_takes_the_swing_web_in_and_pulls_the_hero_up_it) {
  for (bool reeling : {true, false}) {
    SCOPED_TRACE(reeling ? "reel held" : "reel up");
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_state* s = swing(rig, 0);
    ASSERT_NE(s, nullptr);
    quellan_dvx_player_interface* pi = rig.hero->player;
    web_line* w = pi->get_web(0);
    const float l0 = w->anchor.length;
    ASSERT_GT(l0, 12.0f + 12.0f * frame_time) << "room to reel";
    const vector3d hook = w->anchor.get_anchor_position();
    vector3d before;
    rig.hero->entity->get_abs_position(before);
    web_reel_tally_reset();
    if (reeling) rig.hold(player_command_reel_web);
    EXPECT_EQ(rig.frame(frame_time), NO_EXIT);
    const float taken = reeling ? 12.0f * frame_time : 0.0f;
    EXPECT_NEAR(w->anchor.length, l0 - taken, 1e-4f);
    moved_entity_list_process();
    vector3d after;
    rig.hero->entity->get_abs_position(after);
    EXPECT_NEAR(vector3d_distance(before, hook) - vector3d_distance(after, hook), taken, 1e-3f);
    EXPECT_NEAR(web_reel_tally_get().taken_in, taken, 1e-5f);
    EXPECT_EQ(web_reel_tally_get().steps, reeling ? 1u : 0u) << "the idle line is not reeled";
  }
}

// The entry notes how the swing began in the swing block, and a swing
// straight from standing takes the hero's movement as his velocity.
TEST_F(SwingState, the_entry_notes_the_start_and_takes_the_run_from_standing) {
  for (int32_t before : {hero_state_standing, hero_state_falling}) {
    SCOPED_TRACE(before);
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    quellan_dvx_player_interface* pi = rig.hero->player;
    rig_anchors(rig);
    *pi->get_average_velocity() = vector3d(0.0f, 0.0f, 7.0f);
    rig.hero->physical->set_velocity(vector3d(1.0f, 2.0f, 3.0f));
    pi->swing_state_value = 6.5f;
    pi->swing_hand = 1;
    pi->state_id = before;
    plr_loco_swing_state* s = rig.enter<plr_loco_swing_state>("swing", "swing_launch");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(pi->previous_state_id, before);
    EXPECT_FLOAT_EQ(pi->swing_params->start_horizontal_speed, 6.5f);
    EXPECT_FLOAT_EQ(pi->swing_params->start_web_length, pi->get_web(1)->anchor.length);
    EXPECT_GT(pi->get_web(1)->anchor.length, 0.0f);
    const vector3d expected =
        before == hero_state_standing ? vector3d(0.0f, 0.0f, 7.0f) : vector3d(1.0f, 2.0f, 3.0f);
    EXPECT_VEC_NEAR(velocity_of(rig), expected, 0.0f);
    EXPECT_VEC_NEAR(s->last_velocity, vector3d(1.0f, 2.0f, 3.0f), 0.0f);  // taken before the run
  }
}

// On both webs each frame hands the look-at module the two hook points as
// its arms' targets (line 1's to the left arm, line 0's to the right) with
// both arm requests; on one web it asks nothing; leaving the swing ends the
// arms' requests and leaves the module's other requests as they were.
TEST_F(SwingState, both_webs_aim_the_arms_at_their_hooks_until_the_swing_ends) {
  for (bool both : {true, false}) {
    SCOPED_TRACE(both ? "both webs" : "one web");
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    aim_util_inode* aim = aim_util_module(rig.hero->ai);
    ASSERT_NE(aim, nullptr) << "the kit's hero has a look-at module";
    plr_loco_swing_state* s = swing(rig, 0, both);
    ASSERT_NE(s, nullptr);
    quellan_dvx_player_interface* pi = rig.hero->player;
    ASSERT_EQ(pi->get_web(1)->swing_active(), both);
    aim->target_b = aim->target_c = vector3d(0.0f, 0.0f, 0.0f);
    aim->flags = aim_util_flag::eyes_head;
    ASSERT_EQ(rig.frame(frame_time), static_cast<uint32_t>(NO_EXIT));
    const uint32_t arms = aim_util_flag::left_arm | aim_util_flag::right_arm;
    EXPECT_EQ(aim->flags & arms, both ? arms : 0u);
    if (both) {
      EXPECT_VEC_NEAR(aim->target_b, pi->get_web(1)->target, 0.0f);
      EXPECT_VEC_NEAR(aim->target_c, pi->get_web(0)->target, 0.0f);
      EXPECT_GT(aim->target_b.y, 10.0f) << "the hooks hang above him";
      EXPECT_GT(aim->target_c.y, 10.0f);
    }
    rig.leave();
    EXPECT_EQ(aim->flags & arms, 0u);
    EXPECT_EQ(aim->flags & aim_util_flag::eyes_head, aim_util_flag::eyes_head);
  }
}

// The frame's exits in their order; a pending exit of the hero comes first.
TEST_F(SwingState, the_exits_come_in_their_order) {
  struct row {
    const char* name;
    bool without_jump_node;
    std::function<void(ground_rig&, plr_loco_swing_state&)> set_up;
    uint32_t code;
  };
  auto jump_input = [](ground_rig& rig, plr_loco_swing_state&) {
    rig.hero->player->set_jump_press_taken(true);
    rig.hero->player->add_jump_charge(0.2f);
    rig.command(0).flags = game_control::flag_released;
  };
  auto lines_gone = [](ground_rig& rig, plr_loco_swing_state&) {
    quellan_dvx_player_interface* pi = rig.hero->player;
    pi->attach_swing_web(pi->get_web(0), nullptr);
    pi->attach_swing_web(pi->get_web(1), nullptr);
  };
  const row rows[] = {
      {"nothing asked", false, [](ground_rig&, plr_loco_swing_state&) {}, NO_EXIT},
      {"jump input", false, jump_input, EXIT_WITH_JUMP},
      {"jump input without a follow-up", true, jump_input, NO_EXIT},
      {"phase 0 without a follow-up, before the fall", true,
       [&](ground_rig& rig, plr_loco_swing_state& s) {
         lines_gone(rig, s);
         s.web_phase = 0;
       },
       EXIT_WITH_JUMP},
      {"both lines gone", false, lines_gone, EXIT_WITH_FALL},
      {"on the floor", false,
       [](ground_rig& rig, plr_loco_swing_state&) {
         rig.hero->standing->flags |= standing_interface::flag_allow_manage | standing_interface::flag_standing;
       },
       EXIT_WITH_LAND},
      {"dodge", false, [](ground_rig&, plr_loco_swing_state&) { the_answers->dodge = true; }, EXIT_WITH_DODGE},
      {"attack", false, [](ground_rig& rig, plr_loco_swing_state&) { hero_flight_test::choose_attack(rig); }, EXIT_WITH_ATTACK},
      {"dodge before attack", false,
       [](ground_rig& rig, plr_loco_swing_state&) {
         the_answers->dodge = true;
         hero_flight_test::choose_attack(rig);
       }, EXIT_WITH_DODGE},
      {"a pending exit beats them all", false,
       [&](ground_rig& rig, plr_loco_swing_state& s) {
         jump_input(rig, s);
         the_answers->dodge = true;
         rig.hero->player->pending_exit_code = EXIT_WITH_ZIP;
       },
       EXIT_WITH_ZIP},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    given = answers();
    std::vector<std::string> nodes = all_nodes;
    if (r.without_jump_node) nodes.erase(nodes.begin() + 2);
    ground_rig rig(nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_state* s = swing(rig, 0);
    ASSERT_NE(s, nullptr);
    r.set_up(rig, *s);
    EXPECT_EQ(rig.frame(frame_time), r.code);
    quellan_dvx_player_interface* pi = rig.hero->player;
    if (r.code == EXIT_WITH_JUMP) {
      EXPECT_TRUE(pi->is_cooldown_3()) << "the swing delay";
      EXPECT_TRUE(pi->is_cooldown_7()) << "surface attach locked";
    }
    if (r.code == EXIT_WITH_FALL) {
      EXPECT_TRUE(pi->is_cooldown_7());
    }
    EXPECT_EQ(pi->swing_hold(), r.code == EXIT_WITH_ATTACK ? 1 : 0);
    leave_after_attack(rig);
  }
}

// A dodge the node cannot take ends no swing but drops the queued attacks.
TEST_F(SwingState, a_dodge_without_a_follow_up_only_resets_the_attacks) {
  std::vector<std::string> nodes = all_nodes;
  nodes.pop_back();  // no air_evade
  // Nor a combat follow-up: the attack chosen is not taken.
  std::erase(nodes, std::string("combat"));
  ground_rig rig(nodes);
  ASSERT_TRUE(rig.ok());
  plr_loco_swing_state* s = swing(rig, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->can_dodge, 0);
  rig.hero->player->current_attack_index = 3;
  given.dodge = true;
  EXPECT_EQ(rig.frame(frame_time), static_cast<uint32_t>(NO_EXIT));
  EXPECT_NE(rig.hero->player->current_attack_index, 3);
}

// An attack leaves the webs, pendulums and drag for the swing attack; any
// other exit restores the physics.
TEST_F(SwingState, an_attack_exit_leaves_the_pendulums_and_others_restore_the_physics) {
  for (bool attack : {true, false}) {
    SCOPED_TRACE(attack);
    given = answers();
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_state* s = swing(rig, 1);
    ASSERT_NE(s, nullptr);
    physical_interface* ph = rig.hero->physical;
    const float swing_drag = ph->drag_coefficient;
    EXPECT_GT(swing_drag, 0.0f) << "the swing level's drag";
    if (attack) {
      hero_flight_test::choose_attack(rig);
      ASSERT_EQ(rig.frame(frame_time), static_cast<uint32_t>(EXIT_WITH_ATTACK));
    }
    rig.leave();
    EXPECT_EQ(ph->get_pendulum(3) != nullptr, attack);
    EXPECT_EQ(rig.hero->player->get_web(1)->swing_active(), attack);
    EXPECT_FLOAT_EQ(ph->drag_coefficient, attack ? swing_drag : 0.0f);
    EXPECT_FLOAT_EQ(ph->drag_down_scale, attack ? rig.hero->player->swing_params->drag_down_scale : 1.0f);
    leave_after_attack(rig);
  }
}

// The web's release sound: on an exit frame, not on the attack, above a
// speed of sqrt(1500).
TEST_F(SwingState, the_release_sound_only_on_a_fast_exit_frame) {
  struct row {
    const char* name;
    float speed;
    bool exit, attack;
    bool sound;
  };
  const row rows[] = {
      {"fast exit", 38.8f, true, false, true},
      {"slow exit", 38.7f, true, false, false},
      {"fast, no exit", 50.0f, false, false, false},
      {"fast attack", 50.0f, true, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    given = answers();
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_state* s = swing(rig, 0);
    ASSERT_NE(s, nullptr);
    rig.hero->physical->set_velocity(vector3d(0.0f, 0.0f, r.speed));
    if (r.exit && r.attack) hero_flight_test::choose_attack(rig);
    if (r.exit && !r.attack) given.dodge = true;
    rig.frame(frame_time);
    static const uint32_t release = mash_name_hash("ch_quellan_web_release");
    EXPECT_EQ(given.sounds, r.sound ? std::vector<uint32_t>{release} : std::vector<uint32_t>{});
    leave_after_attack(rig);
  }
}

// The speed trend follows a change of speed at 4 a second and settles back
// at exactly 0.5 from either side once the speed holds.
TEST_F(SwingState, the_speed_trend_settles_at_exactly_one_half) {
  for (float change : {3.0f, -3.0f}) {
    SCOPED_TRACE(change);
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_state* s = swing(rig, 0);
    ASSERT_NE(s, nullptr);
    quellan_dvx_player_interface* pi = rig.hero->player;
    const vector3d steady(0.0f, 0.0f, 10.0f);
    for (int i = 0; i < 3; ++i) {
      *pi->get_average_velocity() = steady;
      rig.hero->physical->set_velocity(vector3d(0.0f, 0.0f, 10.0f + change));
      ASSERT_EQ(rig.frame(0.1f), static_cast<uint32_t>(NO_EXIT));
    }
    EXPECT_NEAR(s->speed_trend, change > 0.0f ? 1.0f : 0.0f, 1e-6f) << "1.2 of change, held within [0, 1]";
    for (int i = 0; i < 4; ++i) {
      *pi->get_average_velocity() = steady;
      rig.hero->physical->set_velocity(steady);
      ASSERT_EQ(rig.frame(0.07f), static_cast<uint32_t>(NO_EXIT));
    }
    EXPECT_EQ(s->speed_trend, 0.5f);
  }
}

// The late frame's ground avoidance leaves EXIT_WITH_LAND as the hero's
// pending exit, and the next frame's own start puts it back to nothing
// before the swing reads it: the landing verdict is lost (the avoidance's
// repositioning is the interface's own and happens all the same). Kept as
// the game has it.
TEST_F(SwingState, the_ground_avoidance_landing_is_gone_before_the_swing_reads_it) {
  ground_rig rig(all_nodes);
  ASSERT_TRUE(rig.ok());
  plr_loco_swing_state* s = swing(rig, 0);
  ASSERT_NE(s, nullptr);
  quellan_dvx_player_interface* pi = rig.hero->player;
  pi->pending_exit_code = EXIT_WITH_LAND;  // what the avoidance leaves
  pi->frame_advance(frame_time);
  EXPECT_EQ(pi->pending_exit_code, static_cast<int32_t>(NO_EXIT));
  rig.hold(player_command_swing);  // the interface's frame sampled it up
  EXPECT_EQ(s->frame_advance(frame_time), static_cast<uint32_t>(NO_EXIT));
}

// ---- the surface contact ----

// A contact's normal decides: a floor gives no exit unless the wall-hit
// reaction has run 1000 s (then a run jump with full charge), a ceiling
// nothing, a wall (|y| up to 0.7) slides the velocity along it unless it
// heads into it within the preservation angle, then pushes off by 0.2.
TEST_F(SwingState, the_contact_normal_decides_the_reaction) {
  struct row {
    const char* name;
    vector3d normal;
    vector3d velocity;
    float contact_time;
    uint32_t code;
    vector3d after;
  };
  const float s07 = std::sqrt(1.0f - 0.49f);
  const row rows[] = {
      {"floor", vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, -4.0f, 3.0f), 0.0f, NO_EXIT, vector3d(0.0f, -4.0f, 3.0f)},
      {"floor after 999 s", vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, -4.0f, 3.0f), 999.0f, NO_EXIT,
       vector3d(0.0f, -4.0f, 3.0f)},
      {"floor after 1000 s", vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, -4.0f, 3.0f), 1000.0f, EXIT_WITH_JUMP,
       vector3d(0.0f, 0.0f, 0.0f)},
      {"ceiling", vector3d(0.0f, -1.0f, 0.0f), vector3d(0.0f, 4.0f, 3.0f), 0.0f, NO_EXIT, vector3d(0.0f, 4.0f, 3.0f)},
      {"head-on keeps the velocity", vector3d(0.0f, 0.0f, -1.0f), vector3d(0.0f, 0.0f, 4.0f), 0.0f, NO_EXIT,
       vector3d(0.0f, 0.0f, 3.8f)},
      {"at an angle slides along", vector3d(0.0f, 0.0f, -1.0f), vector3d(3.0f, 0.0f, 4.0f), 0.0f, NO_EXIT,
       vector3d(5.0f, 0.0f, -0.2f)},
      {"moving away along the normal keeps it", vector3d(0.0f, 0.0f, -1.0f), vector3d(0.0f, 0.0f, -4.0f), 0.0f,
       NO_EXIT, vector3d(0.0f, 0.0f, -4.2f)},
      {"y 0.7 is a wall", vector3d(0.0f, 0.7f, -s07), vector3d(3.0f, 0.0f, 0.0f), 0.0f, NO_EXIT,
       vector3d(3.0f, 0.14f, -0.2f * s07)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_hero_globals();
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_state* s = swing(rig, 0);
    ASSERT_NE(s, nullptr);
    physical_interface* ph = rig.hero->physical;
    ph->flags |= physical_interface::flag_attached_5;
    ph->set_held_contact_normal(r.normal);
    ph->set_held_contact_point(vector3d_add(hero_state::position(rig.hero->entity), vector3d(0.0f, 0.0f, 1.0f)));
    ph->set_velocity(r.velocity);
    s->last_velocity = r.velocity;
    s->wall_contact_time = r.contact_time;
    rig.command(3).flags = game_control::flag_down | game_control::flag_suppressed;
    EXPECT_EQ(s->check_surface_contact(frame_time), r.code);
    const int suppressed = rig.command(3).flags & game_control::flag_suppressed;
    EXPECT_EQ(suppressed, r.code == EXIT_WITH_JUMP ? 0 : game_control::flag_suppressed)
        << "the swing button's suppression lifted for the floor jump";
    EXPECT_VEC_NEAR(velocity_of(rig), r.after, 1e-4f);
    EXPECT_VEC_NEAR(hero_global_values().swing_wall_normal, r.normal, 1e-6f);
    EXPECT_NEAR(hero_global_values().swing_wall_distance, 1.0f, 1e-5f);
    if (r.code == EXIT_WITH_JUMP) {
      EXPECT_FLOAT_EQ(rig.hero->player->jump_charge, rig.hero->player->jump_max_charge_time) << "full charge";
      EXPECT_EQ(rig.hero->player->loco_request_id_copy, static_cast<int32_t>(jump_kind_run));
      EXPECT_TRUE(rig.hero->player->is_cooldown_3());
    }
  }
}

// The wall-hit reaction runs (and counts contact time) only above a speed of
// 5, with at most one web held, and while the animation allows it; a frame
// without it clears the contact time.
TEST_F(SwingState, the_wall_hit_reaction_needs_speed_and_a_free_hand) {
  struct row {
    const char* name;
    float speed;
    bool both_webs;
    bool reacts;
  };
  const row rows[] = {
      {"exactly 5", 5.0f, false, false},
      {"5.0001", 5.0001f, false, true},
      {"fast on both webs", 20.0f, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_hero_globals();
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    plr_loco_swing_state* s = swing(rig, 0, r.both_webs);
    ASSERT_NE(s, nullptr);
    physical_interface* ph = rig.hero->physical;
    ph->flags |= physical_interface::flag_attached_5;
    ph->set_held_contact_normal(vector3d(1.0f, 0.0f, 0.0f));
    ph->set_velocity(vector3d(0.0f, 0.0f, r.speed));
    s->last_velocity = vector3d(0.0f, 0.0f, r.speed);
    s->check_surface_contact(frame_time);
    EXPECT_FLOAT_EQ(s->wall_contact_time, r.reacts ? frame_time : 0.0f);
  }
}

// Off the wall, the remembered one is probed 0.2 beyond its distance; a miss
// forgets it, and that frame still slides and pushes with the physics'
// stored normal. Without contact and memory nothing happens.
TEST_F(SwingState, a_remembered_wall_is_probed_and_forgotten_on_a_miss) {
  ground_rig rig(all_nodes);
  ASSERT_TRUE(rig.ok());
  plr_loco_swing_state* s = swing(rig, 0);
  ASSERT_NE(s, nullptr);
  physical_interface* ph = rig.hero->physical;
  ph->flags &= ~(physical_interface::flag_attached_5 | physical_interface::flag_attached_6);
  ph->set_held_contact_normal(vector3d(0.0f, 0.0f, 0.0f));
  ph->set_velocity(vector3d(0.0f, 0.0f, 4.0f));
  s->last_velocity = vector3d(0.0f, 0.0f, 4.0f);
  EXPECT_EQ(s->check_surface_contact(frame_time), static_cast<uint32_t>(NO_EXIT));
  EXPECT_VEC_NEAR(velocity_of(rig), vector3d(0.0f, 0.0f, 4.0f), 0.0f);  // no wall: nothing
  hero_global_values().swing_wall_normal = vector3d(1.0f, 0.0f, 0.0f);
  hero_global_values().swing_wall_distance = 0.5f;
  ph->set_held_contact_normal(vector3d(0.0f, 0.0f, -1.0f));
  ph->set_velocity(vector3d(3.0f, 0.0f, 4.0f));
  s->last_velocity = vector3d(3.0f, 0.0f, 4.0f);
  EXPECT_EQ(s->check_surface_contact(frame_time), static_cast<uint32_t>(NO_EXIT));
  EXPECT_VEC_NEAR(hero_global_values().swing_wall_normal, vector3d(0.0f, 0.0f, 0.0f), 0.0f);  // open air: forgotten
  EXPECT_VEC_NEAR(velocity_of(rig), vector3d(5.0f, 0.0f, -0.2f), 1e-4f);
}

// Every swing entry clears the wall push; the globals' reset clears the
// swing's wall memory too.
TEST_F(SwingState, the_wall_memory_and_push_start_empty) {
  hero_globals& g = hero_global_values();
  g.swing_wall_push = vector3d(1.0f, 2.0f, 3.0f);
  g.swing_wall_normal = vector3d(1.0f, 0.0f, 0.0f);
  g.swing_wall_distance = 2.0f;
  g.swing_thrust_scale = 7.0f;
  g.swing_thrust_scale_taken = true;
  {
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    ASSERT_NE(swing(rig, 0), nullptr);
    EXPECT_VEC_NEAR(g.swing_wall_push, vector3d(0.0f, 0.0f, 0.0f), 0.0f);
  }
  reset_hero_globals();
  EXPECT_VEC_NEAR(g.swing_wall_normal, vector3d(0.0f, 0.0f, 0.0f), 0.0f);
  EXPECT_EQ(g.swing_wall_distance, 0.0f);
  EXPECT_FALSE(g.swing_thrust_scale_taken);
  EXPECT_EQ(g.swing_thrust_scale, 0.0f);
}

// A swing whose contacts all count as impacts (the impact test is not the
// contact step's own).
class impacting_swing : public plr_loco_swing_state {
 public:
  bool test_wall_impact(const vector3d& normal, const vector3d& velocity) override {
    ++impacts;
    seen_velocity = velocity;
    return true;
  }
  int impacts = 0;
  vector3d seen_velocity;
};

// An impact ends the swing with a wall splat where the node routes one:
// always 69, the hero turned to the wall only when the splat animation asks;
// without the follow-up the contact goes on as any other.
TEST_F(SwingState, an_impact_splats_only_where_the_node_routes_it) {
  for (bool routed : {true, false}) {
    SCOPED_TRACE(routed);
    std::vector<std::string> nodes = all_nodes;
    if (routed) nodes.push_back("wounded");
    ground_rig rig(nodes);
    ASSERT_TRUE(rig.ok());
    rig_anchors(rig);
    rig.hero->player->swing_hand = 0;
    impacting_swing s;
    s.activate(rig.machine.get(), rig.node("swing"), rig.node("swing_launch"), 0);
    physical_interface* ph = rig.hero->physical;
    ph->flags |= physical_interface::flag_attached_5;
    ph->set_held_contact_normal(vector3d(0.0f, 0.0f, -1.0f));
    ph->set_held_contact_point(vector3d_add(hero_state::position(rig.hero->entity), vector3d(0.0f, 0.0f, 1.0f)));
    ph->set_velocity(vector3d(3.0f, 0.0f, 4.0f));
    s.last_velocity = vector3d(0.0f, 0.0f, 9.0f);
    const vector3d facing = hero_state::row(rig.hero->entity, 2);
    const uint32_t code = s.check_surface_contact(frame_time);
    EXPECT_EQ(s.impacts, 1);
    EXPECT_VEC_NEAR(s.seen_velocity, vector3d(0.0f, 0.0f, 9.0f), 0.0f);  // the velocity from before the contact
    if (routed) {
      EXPECT_EQ(code, static_cast<uint32_t>(EXIT_WITH_WALL_SPLAT));
      // The kit's splat animation asks for no wall facing: the hero stays as he was.
      EXPECT_VEC_NEAR(hero_state::row(rig.hero->entity, 2), facing, 1e-6f);
      EXPECT_VEC_NEAR(velocity_of(rig), vector3d(3.0f, 0.0f, 4.0f), 0.0f);
    } else {
      EXPECT_EQ(code, static_cast<uint32_t>(NO_EXIT));
      EXPECT_VEC_NEAR(velocity_of(rig), vector3d(5.0f, 0.0f, -0.2f), 1e-4f);  // slid and pushed off
    }
    s.deactivate(nullptr);
  }
}

// Through the graph: the machine starts the launch, the launch's success
// takes it to the swing, which holds the current hand's web on the physics'
// pendulum, and letting go of every web takes it to the fall.
TEST_F(SwingState, the_graph_goes_from_the_launch_to_the_swing_and_out) {
  ground_rig rig({"swing_launch", "swing", "jump_launch", "falling"});
  ASSERT_TRUE(rig.ok());
  rig_anchors(rig);
  quellan_dvx_player_interface* pi = rig.hero->player;
  pi->swing_hand = 0;
  pi->swing_params->start_web_angle = 90.0f;
  rig.hold(player_command_swing);  // let go, the swing would end at once
  state_machine& m = *rig.machine;
  auto step = [&] {
    rig.als->frame(frame_time);
    enhanced_state* s = m.get_current_state();
    if (m.get_state() == state_machine::state_running && s != nullptr) {
      const uint32_t code = clamp_exit_code(s->frame_advance(frame_time));
      if (code != NO_EXIT) m.handle_exit(frame_time, code);
    } else {
      m.tick(frame_time);
    }
  };
  auto current_class = [&]() -> uint32_t {
    enhanced_state* s = m.get_current_state();
    return s != nullptr ? s->get_class_hash() : 0u;
  };
  for (int i = 0; i < 20 && current_class() != plr_loco_swing_state::mash_class_hash; ++i) step();
  ASSERT_EQ(current_class(), plr_loco_swing_state::mash_class_hash);
  auto* s = static_cast<plr_loco_swing_state*>(m.get_current_state());
  EXPECT_EQ(s->web_phase, 2);
  EXPECT_EQ(rig.hero->physical->get_pendulum(2), &pi->get_web(0)->anchor);
  EXPECT_TRUE(pi->get_web(0)->swing_active());
  EXPECT_EQ(pi->state_id, static_cast<int32_t>(hero_state_swing));
  step();
  ASSERT_EQ(current_class(), plr_loco_swing_state::mash_class_hash) << "swinging on";
  pi->attach_swing_web(pi->get_web(0), nullptr);
  for (int i = 0; i < 3 && current_class() == plr_loco_swing_state::mash_class_hash; ++i) step();
  EXPECT_EQ(current_class(), mash_name_hash("plr_loco_falling_state"));
  EXPECT_EQ(rig.hero->physical->get_pendulum(2), nullptr) << "the swing gave its pendulums back";
}

// What the swing shows the animation: a change of swing side on entry, and
// each frame the blends, the speed trend, the boost timer and the body axes
// (the movement direction only while the stick steers).
TEST_F(SwingState, the_animation_sees_the_side_the_blends_and_the_axes) {
  for (int32_t hand : {0, 1}) {
    SCOPED_TRACE(hand);
    ground_rig rig(all_nodes);
    ASSERT_TRUE(rig.ok());
    als_recorder rec(rig.hero->als);
    rig.hero->player->swing_params->start_web_angle = 90.0f;  // the last swing's side: hand 0
    plr_loco_swing_state* s = swing(rig, hand);
    ASSERT_NE(s, nullptr);
    float change = -1.0f;
    EXPECT_EQ(rec.last_float(als_param_id::CHANGE_SWING_DIRECTION, &change), hand == 1);
    rec.clear();
    ASSERT_EQ(rig.frame(frame_time), static_cast<uint32_t>(NO_EXIT));
    float v = -1.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::META_LINEAR_BLEND_AMOUNT, &v));
    EXPECT_FLOAT_EQ(v, s->swing_blend);
    ASSERT_TRUE(rec.last_float(als_param_id::META_LINEAR_BLEND_AMOUNT_2, &v));
    EXPECT_FLOAT_EQ(v, s->side_blend);
    ASSERT_TRUE(rec.last_float(als_param_id::META_LINEAR_BLEND_AMOUNT_4, &v));
    EXPECT_FLOAT_EQ(v, s->speed_trend);
    ASSERT_TRUE(rec.last_float(als_param_id::SWING_BOOST_TIMER, &v));
    EXPECT_FLOAT_EQ(v, 0.0f);
    vector3d up, forward, steer;
    ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_UP_VECTOR, &up));
    ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &forward));
    EXPECT_NEAR(std::sqrt(up.length_squared()), 1.0f, 1e-4f);
    EXPECT_LT(std::fabs(vector3d_dot(up, forward)), 0.95f);
    EXPECT_FALSE(rec.last_vector(als_param_id::DESIRED_MOVEMENT_DIR, &steer));
    // The stick out (the frame takes the steer direction from it; the web
    // leans less than 30 degrees, so it is not tilted).
    rig.stick(1.0f, vector3d(1.0f, 0.0f, 0.0f));
    rig.frame(frame_time);
    ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_MOVEMENT_DIR, &steer));
    EXPECT_VEC_NEAR(steer, vector3d(1.0f, 0.0f, 0.0f), 0.0f);
  }
}

}  // namespace
