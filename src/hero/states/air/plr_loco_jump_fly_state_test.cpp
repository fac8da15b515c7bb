#include "hero/states/air/plr_loco_jump_fly_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ai/framework/states/bases/ai_damage_services.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/jump/jump_layer_inode.h"
#include "ai/names/state_exit_code.h"
#include "core/base/stub_log.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "hero/interface/hero_globals.h"
#include "hero/interface/targeting/hero_target_searches.h"
#include "hero/names/hero_names.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/interface/hero_world.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::ground_rig;
using pi_t = quellan_dvx_player_interface;

constexpr float frame_time = 0.1f;

// Every node a flight's exits lead to: with them all the node names every
// exit of the flight.
const std::vector<std::string> every_follow_up = {
    "jump_fly", "standing",    "jump_launch", "swing_launch", "falling",      "crawl",     "wall_sprint",
    "air_evade", "combat",     "ranged_hit_switch", "wall_grind", "pole_swinging", "put_down_ai", "put_down_obj",
    "wallplant", "yoyo",       "wounded"};

// Answers the ground checks and the wall grind probe from a set of names
// and records the calls; the hero's own checks answer from the scene.
struct fake_flight {
  std::set<std::string> yes;
  std::vector<std::string> calls;
  bool says(const char* name) {
    calls.push_back(name);
    return yes.count(name) != 0;
  }
  bool asked(const char* name) const { return std::count(calls.begin(), calls.end(), name) != 0; }
};
fake_flight* the_fake = nullptr;

hero_world_services fake_ground() {
  hero_world_services s = hero_world();
  s.is_dodge_requested = [](pi_t&, float) { return the_fake->says("dodge"); };
  return s;
}

ai_damage_services fake_layer() {
  ai_damage_services s = ai_damage();
  s.landing_fall_damage = [](actor*, float) { return the_fake->says("fall_damage"); };
  return s;
}

// The flight with its wall grind probe answered by the fake (the probe
// itself needs a wall; the exit order does not).
class fake_wall_fly : public plr_loco_jump_fly_state {
 public:
  bool find_wall_grind() override { return the_fake->says("wall_grind"); }
};

using hero_flight_test::region_member;

// One case's rig, its hero in a region once the rig is whole.
struct flight_case {
  flight_case(const std::vector<std::string>& nodes, const std::vector<hero_als_state>& als_states)
      : rig(nodes, {}, als_states, hero_flight_test::arena_with_the_shelf()) {
    if (rig.ok()) member.emplace(rig);
  }
  ground_rig rig;
  std::optional<region_member> member;
};

class JumpFly : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    the_fake = &fake;
    ground = std::make_unique<scoped_install<hero_world_services>>(hero_world, fake_ground());
    layer = std::make_unique<scoped_install<ai_damage_services>>(ai_damage, fake_layer());
    hero_global_values().default_drag_coefficient = 0.002f;
  }
  void TearDown() override {
    flying.reset();  // its state leaves through the fakes
    layer.reset();
    ground.reset();
    the_fake = nullptr;
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The hero in the air, his previous state id `previous_id` (0: none).
  plr_loco_jump_fly_state* fly(ground_rig& rig, uint32_t previous_id = hero_state_jump,
                               const char* node = "jump_fly") {
    start_over(rig);
    rig.place(vector3d(0.0f, 20.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    rig.standing_on_floor(false);
    rig.hero->player->state_id = static_cast<int32_t>(previous_id);
    return rig.enter<plr_loco_jump_fly_state>(node, "jump_launch");
  }
  // The same with the fake wall grind probe.
  fake_wall_fly* fly_fake_wall(ground_rig& rig) {
    rig.leave();
    start_over(rig);
    rig.place(vector3d(0.0f, 20.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    rig.standing_on_floor(false);
    rig.hero->player->state_id = hero_state_jump;
    auto* s = new fake_wall_fly();
    rig.state.reset(s);
    s->activate(rig.machine.get(), rig.node("jump_fly"), rig.node("jump_launch"), 0);
    rig.active = true;
    return s;
  }

  // A fresh fake for each flight.
  void start_over(ground_rig& rig) {
    fake = fake_flight();
  }

  // The rig of one case, the case before it gone first: a graph of `nodes`,
  // its hero in a region while it lives. Null when the rig cannot be made.
  ground_rig* ground_for(const std::vector<std::string>& nodes,
                         const std::vector<hero_als_state>& als_states = hero_als_states()) {
    flying.reset();
    flying = std::make_unique<flight_case>(nodes, als_states);
    return flying->rig.ok() ? &flying->rig : nullptr;
  }
  // The same rig with its hero in the air (see fly); null when either
  // cannot be made.
  plr_loco_jump_fly_state* take_off(const std::vector<std::string>& nodes, uint32_t previous_id = hero_state_jump,
                                    const std::vector<hero_als_state>& als_states = hero_als_states()) {
    ground_rig* rig = ground_for(nodes, als_states);
    return rig != nullptr ? fly(*rig, previous_id) : nullptr;
  }
  fake_wall_fly* take_off_by_fake_wall(const std::vector<std::string>& nodes,
                                       const std::vector<hero_als_state>& als_states = hero_als_states()) {
    ground_rig* rig = ground_for(nodes, als_states);
    return rig != nullptr ? fly_fake_wall(*rig) : nullptr;
  }

  fake_flight fake;
  std::unique_ptr<flight_case> flying;  // the rig of the case running
  std::unique_ptr<scoped_install<hero_world_services>> ground;
  std::unique_ptr<scoped_install<ai_damage_services>> layer;
};

// The checks in the order the frame asks them.
const std::vector<std::string> order = {"wall_sprint", "evade",      "crawl",       "ranged_hit_switch",
                                        "wall_grind",  "swing",      "zip",         "dodge",
                                        "attack",      "pole_swing", "put_down_ai", "put_down_obj",
                                        "wallplant",   "yoyo"};
std::set<std::string> from(const char* first) {
  std::set<std::string> yes;
  bool on = false;
  for (const std::string& name : order) {
    on = on || name == first;
    if (on) yes.insert(name);
  }
  return yes;
}

// ---- the exits ----

TEST_F(JumpFly, ExitsInOrderWithEveryExitNamed) {
  struct row {
    const char* first;  // this check and every later one answer true
    uint32_t code;
  };
  const row rows[] = {
      {"wall_sprint", EXIT_WITH_WALL_SPRINT},
      {"evade", EXIT_WITH_EVADE},
      {"crawl", EXIT_WITH_CRAWL},
      {"ranged_hit_switch", EXIT_WITH_RANGED_HIT_SWITCH},
      {"wall_grind", EXIT_WITH_WALL_GRIND},
      {"swing", EXIT_WITH_SWING},
      {"zip", EXIT_WITH_ZIP},
      {"dodge", EXIT_WITH_DODGE},
      {"attack", EXIT_WITH_ATTACK},
      {"pole_swing", EXIT_WITH_POLE_SWING},
      {"put_down_ai", EXIT_WITH_PUT_DOWN_AI},
      {"put_down_obj", EXIT_WITH_PUT_DOWN_OBJ},
      {"wallplant", EXIT_WITH_WALLPLANT},
      {"yoyo", EXIT_WITH_YOYO},
      {"nothing", NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.first);
    fake_wall_fly* s = take_off_by_fake_wall(every_follow_up);
    ASSERT_NE(s, nullptr);
    ground_rig& rig = flying->rig;
    // By the block's wall, under its shelf and with a pole ahead, each of the
    // hero's own checks says yes when its control is down.
    hero_flight_test::place_by_the_wall(rig);
    hero_flight_test::pole_ahead pole(rig);
    rig.hero->player->block_armed = 1;
    fake.yes = from(r.first);
    hero_flight_test::answer(rig, fake.yes);
    std::optional<hero_flight_test::switch_in_range> switch_far;
    if (fake.yes.count("ranged_hit_switch") != 0) switch_far.emplace(rig);
    // A hero carrying a person starts none of the earlier moves that need
    // his hands, so only the person put-down's own row carries one.
    if (std::string(r.first) == "put_down_ai") hero_flight_test::carry_the_enemy(rig);
    fake.calls.clear();
    EXPECT_EQ(s->frame_advance(frame_time), r.code);
    EXPECT_EQ(rig.hero->player->block_armed, r.code == EXIT_WITH_CRAWL ? 0 : 1) << "a crawl disarms the block";
    EXPECT_EQ(rig.hero->player->get_wall_plant_flag(), r.code == EXIT_WITH_WALLPLANT) << "only a plant marks it";
    // Nothing after the exit taken is asked (of the checks that keep a
    // record: the fakes').
    const auto it = std::find(order.begin(), order.end(), r.first);
    for (auto later = it == order.end() ? it : it + 1; later != order.end(); ++later)
      EXPECT_FALSE(fake.asked(later->c_str())) << *later;
  }
}

TEST_F(JumpFly, WithNoExitNamedOnlyTheUnaskedOnesAreTaken) {
  fake_wall_fly* s = take_off_by_fake_wall({"jump_fly"});
  ASSERT_NE(s, nullptr);
  ground_rig& rig = flying->rig;
  hero_flight_test::place_by_the_wall(rig);
  hero_flight_test::pole_ahead pole(rig);
  // The wall sprint is asked whatever the node names.
  fake.yes = from("wall_sprint");
  hero_flight_test::answer(rig, fake.yes);
  EXPECT_EQ(s->frame_advance(frame_time), EXIT_WITH_WALL_SPRINT);
  // Every other exit waits for a follow-up, though every check would say
  // yes; so do the put-downs, which would hop the hero up by 20 on every
  // frame they stayed unrouted. Unrouted, the wall sprint asks no control:
  // the hero no longer moves at the wall, so its sphere stays off it.
  fake.yes = from("evade");
  fake.yes.insert("jump");
  hero_flight_test::answer(rig, fake.yes);
  rig.hero->player->average_velocity = vector3d(0.0f, 0.0f, 0.0f);
  hero_flight_test::switch_in_range switch_far(rig);
  hero_flight_test::carry_the_enemy(rig);
  fake.calls.clear();
  const vector3d before = rig.hero->physical->pending_velocity_change;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s->frame_advance(frame_time), NO_EXIT) << i;
  for (const char* gated : {"evade", "crawl", "wall_grind", "zip", "dodge",
                            "pole_swing", "wallplant", "yoyo"})
    EXPECT_FALSE(fake.asked(gated)) << gated;
  EXPECT_FLOAT_EQ(rig.hero->physical->pending_velocity_change.y, before.y) << "no hop up";
}

TEST_F(JumpFly, TheRoutedPutDownHopsTheHeroUpOnce) {
  plr_loco_jump_fly_state* s = take_off(every_follow_up);
  ASSERT_NE(s, nullptr);
  ground_rig& rig = flying->rig;
  rig.hero->physical->velocity = vector3d(1.0f, -8.0f, 0.0f);
  rig.hero->physical->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
  rig.hero->player->set_double_jump_available(false);
  hero_flight_test::carry_the_enemy(rig);
  EXPECT_EQ(s->frame_advance(frame_time), EXIT_WITH_PUT_DOWN_AI);
  EXPECT_FLOAT_EQ(rig.hero->physical->velocity.y, 0.0f) << "the fall taken away";
  EXPECT_FLOAT_EQ(rig.hero->physical->velocity.x, 1.0f);
  EXPECT_FLOAT_EQ(rig.hero->physical->pending_velocity_change.y, 20.0f);
  EXPECT_TRUE(rig.hero->player->is_double_jump_available()) << "re-armed for the next state";
}

TEST_F(JumpFly, ALandingWithAJumpInTheSameFrameJumpsWhenRouted) {
  struct row {
    std::vector<std::string> nodes;
    bool jump;
    uint32_t code;
  };
  const row rows[] = {
      {{"jump_fly", "standing", "jump_launch"}, true, EXIT_WITH_JUMP},
      {{"jump_fly", "standing"}, true, EXIT_WITH_LAND},
      {{"jump_fly", "standing", "jump_launch"}, false, EXIT_WITH_LAND},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.nodes.size() * 10 + r.jump);
    plr_loco_jump_fly_state* s = take_off(r.nodes);
    ASSERT_NE(s, nullptr);
    ground_rig& rig = flying->rig;
    // By the block's wall and moving at it, the wall sprint would say yes:
    // a landing ends the frame's checks first.
    rig.place(hero_flight_test::by_the_wall, hero_flight_test::toward_the_wall);
    hero_flight_test::face_the_wall_to_sprint(rig);
    rig.standing_on_floor(true);
    if (r.jump) {
      fake.yes = {"jump"};
      hero_flight_test::open_jump(rig);
    }
    EXPECT_EQ(s->frame_advance(frame_time), r.code);
  }
}

TEST_F(JumpFly, ALandingSplatsUnlessThrownByASlingshotPoint) {
  struct row {
    uint32_t previous_id;
    uint32_t code;
    bool fall_speed_written;
  };
  const row rows[] = {
      {hero_state_jump, EXIT_WITH_GROUND_SPLAT, true},
      {hero_state_slingshot_point, EXIT_WITH_LAND, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.previous_id);
    plr_loco_jump_fly_state* s = take_off({"jump_fly", "standing", "wounded"}, r.previous_id);
    ASSERT_NE(s, nullptr);
    ground_rig& rig = flying->rig;
    als_recorder rec(rig.hero->als);
    rig.hero->physical->last_velocity = vector3d(0.0f, -30.0f, 0.0f);
    rig.standing_on_floor(true);
    fake.yes = {"fall_damage"};
    EXPECT_EQ(s->frame_advance(frame_time), r.code);
    float speed = 0.0f;
    EXPECT_EQ(rec.last_float(als_param_id::FALL_SPEED, &speed), r.fall_speed_written);
    if (r.fall_speed_written) {
      EXPECT_FLOAT_EQ(speed, 30.0f);
    }
    EXPECT_EQ(fake.asked("fall_damage"), r.fall_speed_written);
  }
}

TEST_F(JumpFly, WithTheCrawlControlDownASecondAttachProbesUpward) {
  // Under the kit's ceiling (its underside at 6), the stick at rest toward
  // +z: the interface's own probe runs 2 along it, bent up as much again
  // while he rises, and misses the ceiling; the second probe runs straight
  // up, 3 under a ceiling he touches, 1.5 while he rises.
  namespace L = hero_arena_layout;
  struct row {
    const char* what;
    bool control_down;
    bool ceiling;  // touching it
    float rise;
    float gap;  // from the hero up to the ceiling
    uint32_t code;
  };
  const row rows[] = {
      {"under a ceiling, 3 up reaches it", true, true, 0.0f, 2.5f, EXIT_WITH_CRAWL},
      {"rising, 1.5 up reaches it", true, false, 2.0f, 1.45f, EXIT_WITH_CRAWL},
      {"rising, 1.5 up falls short", true, false, 2.0f, 2.5f, NO_EXIT},
      {"falling, nothing above is probed", true, false, -2.0f, 1.45f, NO_EXIT},
      {"control up", false, false, 2.0f, 1.45f, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_jump_fly_state* s = take_off({"jump_fly", "crawl"});
    ASSERT_NE(s, nullptr);
    ground_rig& rig = flying->rig;
    const vector3d under(L::under_ceiling.x, L::ceiling_height - r.gap, L::under_ceiling.z);
    rig.place(under, vector3d(0.0f, 0.0f, 1.0f));
    rig.stick(0.0f, vector3d(0.0f, 0.0f, 1.0f));
    physical_interface& ph = *rig.hero->physical;
    ph.velocity = vector3d(0.0f, r.rise, 0.0f);
    if (r.ceiling) {
      // A ceiling is a surface hit, which the state plays on; it does not end the flight.
      ph.set_attached_flag(true);
      ph.set_held_contact_normal(vector3d(0.0f, -1.0f, 0.0f));
    }
    if (r.control_down) rig.hold(5);
    EXPECT_EQ(s->frame_advance(frame_time), r.code);
    if (r.code != EXIT_WITH_CRAWL) continue;
    EXPECT_NEAR(rig.hero->player->get_line_record()->hit_position.y, L::ceiling_height, 1e-3f) << "onto the ceiling";
  }
}

// The damage interface decides whether a hit hurts; until it is built it
// hurts nobody, so no hit splats yet, however hard.
TEST_F(JumpFly, ASurfaceHitTellsTheAnimationHowAndHurtsNobodyYet) {
  struct row {
    const char* what;
    vector3d velocity;
    float angle;  // degrees: 0 head-on, signed by the side
    uint32_t code;
  };
  // The wall faces -z; the hero flies into it.
  const row rows[] = {
      {"head-on", {0.0f, 0.0f, 10.0f}, 0.0f, NO_EXIT},
      {"from the left", {10.0f, 0.0f, 10.0f}, -45.0f, NO_EXIT},
      {"from the right", {-10.0f, 0.0f, 10.0f}, 45.0f, NO_EXIT},
      {"hard: nothing hurts yet", {0.0f, 0.0f, 30.0f}, 0.0f, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_jump_fly_state* s = take_off({"jump_fly", "wounded"});
    ASSERT_NE(s, nullptr);
    ground_rig& rig = flying->rig;
    physical_interface& ph = *rig.hero->physical;
    ph.set_attached_flag(true);
    ph.set_held_contact_normal(vector3d(0.0f, 0.0f, -1.0f));
    ph.last_velocity = r.velocity;
    als_recorder rec(rig.hero->als);
    EXPECT_EQ(s->frame_advance(frame_time), r.code);
    float speed = 0.0f, angle = 99.0f, vertical = 99.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::COLLISION_LATERAL_SPEED, &speed));
    ASSERT_TRUE(rec.last_float(als_param_id::COLLISION_LATERAL_ANGLE, &angle));
    ASSERT_TRUE(rec.last_float(als_param_id::COLLISION_VERTICAL_ANGLE, &vertical));
    EXPECT_NEAR(speed, r.velocity.z, 1e-4f) << "the speed into the wall";
    EXPECT_NEAR(angle, r.angle, 0.01f);
    EXPECT_NEAR(vertical, 0.0f, 1e-6f);
    EXPECT_EQ(rec.requests_of("Fall_Hit_Surface").size(), 1u);
  }
}

// ---- the animation's permissions ----

std::vector<hero_als_state> jump_with(const char* param, float value) {
  std::vector<hero_als_state> states = hero_als_states();
  for (hero_als_state& s : states)
    if (s.state == "jump") s.clip.values.push_back({param, value});
  return states;
}

TEST_F(JumpFly, TheAnimationHoldsTheThrustersAndTheWallGrindOff) {
  struct row {
    float value;
    bool present;
    std::vector<bool> allowed;  // on frames 1..7 (0.1 s each, the layer 0.1 s further each)
  };
  const std::vector<bool> always(7, true), never(7, false);
  const row rows[] = {
      {0.0f, false, always},
      {0.0f, true, always},
      {-1.0f, true, never},
      {0.5f, true, {false, false, false, false, true, true, true}},
  };
  for (const char* param : {"disable_flight_thrusters", "disable_wall_grind"}) {
    for (const row& r : rows) {
      SCOPED_TRACE(std::string(param) + " " + std::to_string(r.value) + (r.present ? "" : " absent"));
      fake_wall_fly* s =
          take_off_by_fake_wall({"jump_fly", "wall_grind"}, r.present ? jump_with(param, r.value) : hero_als_states());
      ASSERT_NE(s, nullptr);
      ground_rig& rig = flying->rig;
      rig.frame(0.0f);  // the "jump" the activation asked for begins
      const bool thrusters = std::string(param) == "disable_flight_thrusters";
      // The stick pushed along +x: the air control speeds him up along it.
      rig.stick(1.0f, vector3d(1.0f, 0.0f, 0.0f));
      for (size_t i = 0; i < r.allowed.size(); ++i) {
        fake.calls.clear();
        rig.hero->physical->velocity = vector3d(0.0f, 0.0f, 0.0f);
        rig.als->frame(frame_time);
        EXPECT_EQ(s->frame_advance(frame_time), NO_EXIT);
        if (thrusters) {
          // Held off, the stick does not steer (the flight steers toward the
          // nearest registered entity instead, and there is none).
          EXPECT_EQ(rig.hero->physical->velocity.x > 0.0f, r.allowed[i]) << "frame " << i + 1;
        } else {
          EXPECT_EQ(fake.asked("wall_grind"), r.allowed[i]) << "frame " << i + 1;
        }
      }
    }
  }
}

// With the thrusters held off, the flight asks for the nearest registered
// entity within 50 of the hero and steers only when there is one.
TEST_F(JumpFly, WithTheThrustersHeldOffTheNearestRegisteredEntityWithin50LetsItSteer) {
  struct query {
    vector3d at;
    float radius;
  };
  static std::vector<query> queries;
  static entity_base* answer = nullptr;
  hero_world_services search = hero_world();
  search.find_nearest_registered_entity = [](const vector3d& at, float radius) {
    queries.push_back({at, radius});
    return answer;
  };
  scoped_install<hero_world_services> installed(hero_world, search);
  for (const bool found : {false, true}) {
    SCOPED_TRACE(found ? "an entity near" : "none near");
    fake_wall_fly* s = take_off_by_fake_wall({"jump_fly", "wall_grind"}, jump_with("disable_flight_thrusters", -1.0f));
    ASSERT_NE(s, nullptr);
    ground_rig& rig = flying->rig;
    rig.frame(0.0f);
    rig.stick(1.0f, vector3d(1.0f, 0.0f, 0.0f));
    answer = found ? rig.hero->entity : nullptr;
    queries.clear();
    rig.hero->physical->velocity = vector3d(0.0f, 0.0f, 0.0f);
    rig.als->frame(frame_time);
    EXPECT_EQ(s->frame_advance(frame_time), NO_EXIT);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].radius, 50.0f);
    ASSERT_NE(rig.hero->entity->world_po, nullptr);
    EXPECT_NEAR(queries[0].at.y, rig.hero->entity->world_po->m[3][1], 1e-3f) << "round the hero";
    EXPECT_EQ(rig.hero->physical->velocity.x > 0.0f, found);
  }
  answer = nullptr;
}

// ---- drag ----

TEST_F(JumpFly, AFlightFromASwingStartsWithAQuarterOfItsDragAndDecaysToTheDefault) {
  struct row {
    uint32_t previous_id;
    float swing_drag;
    float start;
  };
  const row rows[] = {
      {hero_state_swing, 0.008f, 0.002f + 0.0f},  // a quarter is the default: no decay
      {hero_state_swing, 0.04f, 0.01f},
      {hero_state_swing, 0.004f, 0.001f},  // below the default: stays
      {hero_state_jump, 0.04f, 0.002f},    // not from a swing: the default
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.previous_id) + " " + std::to_string(r.swing_drag));
    ASSERT_NE(ground_for({"jump_fly"}), nullptr);
    ground_rig& rig = flying->rig;
    swing_param_block* block = rig.hero->player->swing_params;
    ASSERT_NE(block, nullptr);
    block->drag_base = r.swing_drag;
    block->drag_rate = 0.0f;
    plr_loco_jump_fly_state* s = fly(rig, r.previous_id);
    ASSERT_NE(s, nullptr);
    float& drag = rig.hero->physical->drag_coefficient;
    EXPECT_NEAR(drag, r.start, 1e-7f);
    s->flight_time = 0.0f;
    // Until 1.5 s of flight the drag holds.
    for (int i = 0; i < 14; ++i) s->frame_advance(frame_time);
    EXPECT_NEAR(drag, r.start, 1e-7f);
    float last = drag;
    for (int i = 0; i < 100; ++i) {
      s->frame_advance(frame_time);
      if (r.start > 0.002f) {
        EXPECT_NEAR(drag, std::max(0.002f, last - 0.0001f), 1e-6f) << "frame " << i;
      } else {
        EXPECT_FLOAT_EQ(drag, r.start) << "frame " << i;
      }
      last = drag;
    }
    EXPECT_NEAR(drag, std::max(r.start, 0.002f) > 0.002f ? 0.002f : r.start, 1e-7f);
  }
}

// ---- zip and splat save ----

TEST_F(JumpFly, ZipKindByStickTargetAndReattachDelay) {
  struct row {
    const char* what;
    float stick;
    bool focus;
    bool reattach;
    int32_t kind;
  };
  const row rows[] = {
      {"still stick, no target", 0.05f, false, false, jump_kind_air_zip_up},
      {"stick pushed", 0.5f, false, false, jump_kind_zip},
      {"a focus target", 0.0f, true, false, jump_kind_zip},
      {"reattach delay, still", 0.0f, false, true, jump_kind_wall_zip},
      {"reattach delay, pushed", 0.9f, false, true, jump_kind_wall_zip},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_jump_fly_state* s = take_off(every_follow_up);
    ASSERT_NE(s, nullptr);
    ground_rig& rig = flying->rig;
    quellan_dvx_player_interface& pi = *rig.hero->player;
    rig.stick(r.stick, vector3d(0.0f, 0.0f, 1.0f));
    if (r.focus) pi.set_focus_target(rig.hero->entity->handle);
    if (r.reattach) pi.start_cooldown_1(1.0f, true);
    pi.set_double_jump_available(false);
    if (r.kind == jump_kind_air_zip_up) {
      // Nothing to zip to but the ceiling straight above.
      rig.place(vector3d(hero_arena_layout::under_ceiling.x, hero_arena_layout::ceiling_height - 2.5f,
                         hero_arena_layout::under_ceiling.z),
                vector3d(0.0f, 0.0f, 1.0f));
      moved_entity_list_process();
      hero_flight_test::tap_zip(rig);
    } else {
      hero_flight_test::open_zip(rig);
    }
    // In the wall-zip window the zip runs into the block's face.
    if (r.reattach) hero_flight_test::aim_the_surface_zip_at_the_wall(rig);
    EXPECT_EQ(s->frame_advance(frame_time), EXIT_WITH_ZIP);
    EXPECT_EQ(pi.loco_request_id_copy, r.kind);
    EXPECT_TRUE(pi.is_double_jump_available());
  }
}

TEST_F(JumpFly, SplatSaveOnAFastFallWithAFreshDoubleJumpPress) {
  struct row {
    const char* what;
    float fall;
    bool fresh;
    uint32_t state_id;
    bool zip_routed;
    uint32_t code;
  };
  const row rows[] = {
      {"at -50 with a press", -50.0f, true, hero_state_jump, true, EXIT_WITH_ZIP},
      {"faster", -80.0f, true, hero_state_jump, true, EXIT_WITH_ZIP},
      {"slower than -50", -49.9f, true, hero_state_jump, true, NO_EXIT},
      {"held, not pressed", -60.0f, false, hero_state_jump, true, NO_EXIT},
      {"off a wall grind", -60.0f, true, hero_state_wall_grind, true, NO_EXIT},
      {"no zip follow-up", -60.0f, true, hero_state_jump, false, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> nodes = {"jump_fly"};
    if (r.zip_routed) nodes.push_back("jump_launch");
    plr_loco_jump_fly_state* s = take_off(nodes);
    ASSERT_NE(s, nullptr);
    ground_rig& rig = flying->rig;
    quellan_dvx_player_interface& pi = *rig.hero->player;
    pi.state_id = static_cast<int32_t>(r.state_id);
    pi.average_velocity = vector3d(0.0f, r.fall, 0.0f);
    // The double jump is spent, so a press that saves nothing does nothing.
    s->double_jump_used = 1;
    pi.set_double_jump_available(false);
    if (r.fresh)
      rig.press(1);
    else
      rig.hold(1);
    EXPECT_EQ(s->frame_advance(frame_time), r.code);
    if (r.code == EXIT_WITH_ZIP) {
      EXPECT_EQ(pi.loco_request_id_copy, jump_kind_splat_save);
      EXPECT_TRUE(pi.is_double_jump_available());
    }
    if (!r.zip_routed) {
      EXPECT_NE(pi.loco_request_id_copy, jump_kind_splat_save) << "no zip without its follow-up";
    }
  }
}

// ---- the animation's direction ----

TEST_F(JumpFly, JumpDirectionByTheHerosRoll) {
  struct row {
    const char* what;
    vector3d x, y, z;
    float direction;
  };
  const row rows[] = {
      {"upright", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 10.0f},
      {"rolled, x axis down", {0.6f, -0.8f, 0}, {0.8f, 0.6f, 0}, {0, 0, 1}, 4.0f},
      {"rolled, x axis up", {0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}, {0, 0, 1}, 6.0f},
      {"head down, level", {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, 9.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_jump_fly_state* s = take_off({"jump_fly"});
    ASSERT_NE(s, nullptr);
    ground_rig& rig = flying->rig;
    matrix4x4 m;
    const vector3d axes[4] = {r.x, r.y, r.z, {0, 20, 0}};
    for (int i = 0; i < 4; ++i) {
      m.m[i][0] = axes[i].x;
      m.m[i][1] = axes[i].y;
      m.m[i][2] = axes[i].z;
      m.m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
    rig.hero->entity->set_abs_po(m);
    als_recorder rec(rig.hero->als);
    EXPECT_EQ(s->frame_advance(frame_time), NO_EXIT);
    float direction = 0.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::JUMP_DIRECTION, &direction));
    EXPECT_FLOAT_EQ(direction, r.direction);
  }
}

// ---- the helpers ----

TEST_F(JumpFly, OneDoubleJumpPerFlightAndNoneDuringADoubleOrSplatSave) {
  struct row {
    const char* what;
    int32_t kind;
    bool allowed;
    bool jumps;
  };
  const row rows[] = {
      {"a run jump", jump_kind_run, true, true},
      {"without the permission", jump_kind_run, false, false},
      {"during a double jump", jump_kind_double, true, false},
      {"during a splat save", jump_kind_splat_save, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_jump_fly_state* s = take_off({"jump_fly"});
    ASSERT_NE(s, nullptr);
    ground_rig& rig = flying->rig;
    quellan_dvx_player_interface& pi = *rig.hero->player;
    pi.set_jump_kind(r.kind);
    pi.set_double_jump_available(r.allowed);
    als_recorder rec(rig.hero->als);
    rig.press(1);
    EXPECT_EQ(s->frame_advance(frame_time), NO_EXIT);
    EXPECT_EQ(rec.requests_of("Double_Jump").size(), r.jumps ? 1u : 0u);
    if (!r.jumps) continue;
    EXPECT_EQ(pi.get_jump_kind(), jump_kind_double);
    EXPECT_FALSE(pi.is_double_jump_available());
    EXPECT_EQ(hero_state::layer_jump_info(rig.hero->ai), pi.get_jump_info(jump_kind_double))
        << "the layer runs the double jump";
    float type = 0.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::JUMP_TYPE, &type));
    EXPECT_FLOAT_EQ(type, 13.0f);
    // A second press in the same flight does nothing, even re-armed and
    // with the kind put back.
    pi.set_jump_kind(jump_kind_run);
    pi.set_double_jump_available(true);
    rig.press(1);
    s->frame_advance(frame_time);
    EXPECT_EQ(rec.requests_of("Double_Jump").size(), 1u);
    EXPECT_EQ(pi.get_jump_kind(), jump_kind_run);
  }
}

TEST_F(JumpFly, AStuckHeroIsPushedAwayAfterAMomentHarderUpToTwoSeconds) {
  std::vector<hero_als_state> states = hero_als_states();
  for (hero_als_state& st : states)
    if (st.state == "jump") st.clip.values.push_back({"allow_obstructed_fall_push", 1.0f, true});
  plr_loco_jump_fly_state* s = take_off({"jump_fly"}, hero_state_jump, states);
  ASSERT_NE(s, nullptr);
  ground_rig& rig = flying->rig;
  rig.frame(0.0f);
  // The block's east face (x = 40) a unit on his left.
  rig.place(vector3d(hero_arena_layout::block_max.x + 1.0f, 5.0f, 25.0f), vector3d(0.0f, 0.0f, 1.0f));
  const vector3d at = hero_state::position(rig.hero->entity);
  vector3d& pushed = rig.hero->physical->pending_velocity_change;
  const float dt = 0.125f;
  s->last_position = at;
  s->stuck_time = 0.0f;
  // (stuck time after the call, push expected)
  struct step {
    float stuck;
    float push;
  };
  const step steps[] = {{0.125f, 0.0f}, {0.25f, 3.0f * (1 - 0.1f / 1.85f) + 10.0f * (0.1f / 1.85f)}};
  for (const step& st : steps) {
    pushed = vector3d(0.0f, 0.0f, 0.0f);
    s->push_out_of_obstruction(dt);
    EXPECT_FLOAT_EQ(s->stuck_time, st.stuck);
    EXPECT_NEAR(pushed.x, st.push, 1e-5f);
    EXPECT_NEAR(pushed.y, 0.0f, 1e-6f);
  }
  // From 2 s on, the full push.
  s->stuck_time = 2.0f - dt;
  pushed = vector3d(0.0f, 0.0f, 0.0f);
  s->push_out_of_obstruction(dt);
  EXPECT_NEAR(pushed.x, 10.0f, 1e-5f);
  s->push_out_of_obstruction(dt);
  EXPECT_NEAR(pushed.x, 20.0f, 1e-5f) << "10 again, added";
  // Moving at exactly 2 a second is not stuck: the time starts over.
  pushed = vector3d(0.0f, 0.0f, 0.0f);
  rig.place(vector3d_add(at, vector3d(0.0f, 0.0f, 0.25f)), vector3d(0.0f, 0.0f, 1.0f));
  s->push_out_of_obstruction(dt);
  EXPECT_EQ(s->stuck_time, 0.0f);
  EXPECT_EQ(pushed.x, 0.0f);
  // Nothing within reach: no push either.
  rig.place(vector3d(0.0f, 20.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  s->last_position = hero_state::position(rig.hero->entity);
  s->stuck_time = 1.0f;
  s->push_out_of_obstruction(dt);
  EXPECT_EQ(s->stuck_time, 0.0f);
}

TEST_F(JumpFly, AWallToGrindNeedsASlideAlongItAndWallAhead) {
  // The block's face toward the origin: z = 10 for x in [10, 40].
  struct row {
    const char* what;
    vector3d at;
    float stick;  // toward the wall (+z)
    vector3d velocity;
    int32_t kind;
    bool touching;  // a contact with the wall's normal
    bool found;
  };
  const row rows[] = {
      {"sliding along it", {25.0f, 5.0f, 9.0f}, 1.0f, {10.0f, 0.0f, 0.0f}, jump_kind_run, false, true},
      {"a slow slide still counts", {25.0f, 5.0f, 9.0f}, 1.0f, {0.1f, 0.0f, 0.0f}, jump_kind_run, false, true},
      {"straight into it", {25.0f, 5.0f, 9.0f}, 1.0f, {0.0f, 0.0f, 5.0f}, jump_kind_run, false, false},
      {"the wall ends ahead", {38.0f, 5.0f, 9.0f}, 1.0f, {10.0f, 0.0f, 0.0f}, jump_kind_run, false, false},
      {"out of reach", {25.0f, 5.0f, 8.0f}, 1.0f, {10.0f, 0.0f, 0.0f}, jump_kind_run, false, false},
      {"stick still", {25.0f, 5.0f, 9.0f}, 0.0f, {10.0f, 0.0f, 0.0f}, jump_kind_run, false, false},
      {"web jump along its contact", {25.0f, 5.0f, 9.0f}, 0.0f, {10.0f, 0.0f, 0.0f}, jump_kind_wall_zip, true, true},
      {"web jump without a contact", {25.0f, 5.0f, 9.0f}, 0.0f, {10.0f, 0.0f, 0.0f}, jump_kind_wall_zip, false,
       false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_jump_fly_state* s = take_off({"jump_fly", "wall_grind"});
    ASSERT_NE(s, nullptr);
    ground_rig& rig = flying->rig;
    rig.place(r.at, vector3d(1.0f, 0.0f, 0.0f));
    rig.stick(r.stick, vector3d(0.0f, 0.0f, 1.0f));
    physical_interface& ph = *rig.hero->physical;
    ph.velocity = r.velocity;
    if (r.touching) {
      ph.set_attached_flag(true);
      ph.set_held_contact_normal(vector3d(0.0f, 0.0f, -1.0f));
    }
    rig.hero->player->set_jump_kind(r.kind);
    line_info* surface = rig.hero->player->get_line_record();
    surface->hit_position = vector3d(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(s->find_wall_grind(), r.found);
    if (!r.found) continue;
    EXPECT_NEAR(surface->hit_position.z, 10.0f, 1e-4f) << "the wall is the surface";
    EXPECT_NEAR(surface->hit_normal.z, -1.0f, 1e-4f);
  }
}

TEST_F(JumpFly, AHoldToRiseJumpRisesWhileHeldUntilReleasedOrUnderACeiling) {
  struct row {
    const char* what;
    bool held;
    bool ceiling;
    bool rises;
  };
  const row rows[] = {
      {"held", true, false, true},
      {"released", false, false, false},
      {"held under a ceiling", true, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_jump_fly_state* s = take_off({"jump_fly"});
    ASSERT_NE(s, nullptr);
    ground_rig& rig = flying->rig;
    player_rorev_jump_info rise;
    rise.values[0].height = 4.0f;
    rise.values[0].distance = 2.0f;
    rise.max_charge_time = 0.5f;
    hero_state::set_layer_jump_info(rig.hero->ai, &rise);
    s->flight_time = 0.1f;
    physical_interface& ph = *rig.hero->physical;
    ph.velocity = vector3d(0.0f, -5.0f, 0.0f);
    ph.pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
    if (r.ceiling) {
      ph.set_attached_flag(true);
      ph.set_held_contact_normal(vector3d(0.0f, -1.0f, 0.0f));
    }
    if (r.held) rig.hold(0);
    quellan_dvx_player_interface& pi = *rig.hero->player;
    pi.set_hold_jump_height(0.0f);
    EXPECT_EQ(s->frame_advance(frame_time), NO_EXIT);
    if (r.rises) {
      EXPECT_FLOAT_EQ(ph.velocity.y, 0.0f) << "the fall taken away";
      EXPECT_GT(ph.pending_velocity_change.y, 0.0f) << "the rise given";
      EXPECT_FLOAT_EQ(pi.get_hold_jump_height(), 4.0f);
      EXPECT_FLOAT_EQ(s->hold_distance_mark, 2.0f);
      EXPECT_NEAR(s->flight_time, 0.2f, 1e-6f);
    } else {
      EXPECT_FLOAT_EQ(ph.velocity.y, -5.0f);
      EXPECT_FLOAT_EQ(ph.pending_velocity_change.y, 0.0f);
      EXPECT_FLOAT_EQ(s->flight_time, 0.5f) << "the hold is over";
    }
    hero_state::set_layer_jump_info(rig.hero->ai, nullptr);  // the block goes with the row
  }
}

TEST_F(JumpFly, ACrawlJumpFollowsTheWallItAimsAtAndFallsWithout) {
  // The hero lies with his up axis toward the block's face (z = 10), his
  // crawl jump aiming beyond it.
  struct row {
    const char* what;
    float x;
    vector3d velocity;
    bool floor_contact;
    uint32_t code_in;
    uint32_t code;
    vector3d forward;  // DESIRED_FORWARD_VECTOR when the wall is followed
  };
  const row rows[] = {
      {"sliding along the wall", 25.0f, {5.0f, 0.0f, 2.0f}, false, NO_EXIT, NO_EXIT, {1.0f, 0.0f, 0.0f}},
      {"moving straight at it", 25.0f, {0.0f, 0.0f, 2.0f}, false, NO_EXIT, NO_EXIT, {0.0f, 1.0f, 0.0f}},
      {"on a floor as well", 25.0f, {5.0f, 0.0f, 0.0f}, true, NO_EXIT, EXIT_WITH_LAND, {1.0f, 0.0f, 0.0f}},
      {"past the wall's end", 50.0f, {5.0f, 0.0f, 0.0f}, false, NO_EXIT, EXIT_WITH_FALL, {}},
      {"another exit already", 25.0f, {5.0f, 0.0f, 0.0f}, false, EXIT_WITH_JUMP, EXIT_WITH_JUMP, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_jump_fly_state* s = take_off({"jump_fly", "falling", "standing"});
    ASSERT_NE(s, nullptr);
    ground_rig& rig = flying->rig;
    matrix4x4 pose;
    pose.set_from_facing_up(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(r.x, 5.0f, 7.0f));
    rig.hero->entity->set_abs_po(pose);
    matrix4x4 aim;
    aim.set_from_facing_up(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(r.x, 5.0f, 14.0f));
    rig.hero->player->set_aux_matrix(aim);
    physical_interface& ph = *rig.hero->physical;
    ph.velocity = r.velocity;
    if (r.floor_contact) {
      ph.set_attached_flag(true);
      ph.set_held_contact_normal(vector3d(0.0f, 1.0f, 0.0f));
    }
    als_recorder rec(rig.hero->als);
    EXPECT_EQ(s->follow_crawl_jump_wall(frame_time, r.code_in, true), r.code);
    vector3d forward, up;
    const bool followed = rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &forward);
    EXPECT_EQ(followed, r.code == NO_EXIT || r.code == EXIT_WITH_LAND);
    if (!followed) continue;
    EXPECT_NEAR(forward.x, r.forward.x, 1e-4f);
    EXPECT_NEAR(forward.y, r.forward.y, 1e-4f);
    EXPECT_NEAR(forward.z, r.forward.z, 1e-4f);
    ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_UP_VECTOR, &up));
    EXPECT_NEAR(up.z, -1.0f, 1e-4f) << "the wall's normal";
    float facing_off = 0.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::DISABLE_MOCOMP_FACING, &facing_off));
    EXPECT_FLOAT_EQ(facing_off, 1.0f);
  }
}

TEST_F(JumpFly, ChecksOfLaterAreasAnswerFalseAndTheDamageStubsHurtNobody) {
  layer.reset();  // the defaults
  ground_rig rig({"jump_fly"});
  ASSERT_TRUE(rig.ok());
  quellan_dvx_player_interface& pi = *rig.hero->player;
  EXPECT_FALSE(pi.try_start_swing());
  EXPECT_FALSE(pi.try_pole_swing(false)) << "no button, no window open";
  EXPECT_FALSE(pi.can_wallplant());
  EXPECT_FALSE(pi.can_yoyo());
  EXPECT_EQ(hero_state::layer_jump_info(rig.hero->ai), nullptr);
  // The jump's points and description live in the hero's jump layer.
  jump_layer_inode* layer_module = find_jump_layer(rig.hero->ai);
  ASSERT_NE(layer_module, nullptr);
  plr_loco_jump_fly_state* s = rig.enter<plr_loco_jump_fly_state>("jump_fly", "jump_launch");
  ASSERT_NE(s, nullptr);
  s->set_jump_points(vector3d(1.0f, 2.0f, 3.0f), vector3d(0.0f, 5.0f, 0.0f));
  EXPECT_EQ(layer_module->get_jump_start_pos().y, 2.0f);
  EXPECT_EQ(layer_module->get_jump_peak_pos().y, 5.0f);
  vector3d start, peak;
  ASSERT_TRUE(s->get_start_point(start));
  ASSERT_TRUE(s->get_peak_point(peak));
  EXPECT_EQ(start.y, 2.0f);
  EXPECT_EQ(peak.y, 5.0f);
  rig.leave();
  player_charged_jump_info info;
  hero_state::set_layer_jump_info(rig.hero->ai, &info);
  EXPECT_EQ(hero_state::layer_jump_info(rig.hero->ai), &info);
  hero_state::set_layer_jump_info(rig.hero->ai, nullptr);
  // The fall damage stub hurts nobody (the wall splat's impact damage is
  // the hero's wall damage: hero/states/hero_impact_damage_test.cpp).
  {
    frame_trace_scope trace;
    EXPECT_FALSE(ai_damage().landing_fall_damage(rig.hero->entity, 20.0f));
  }
  layer = std::make_unique<scoped_install<ai_damage_services>>(ai_damage, fake_layer());
}

TEST_F(JumpFly, ActivationAndDeactivationSetTheFlightUpAndPutTheGroundBack) {
  ASSERT_NE(ground_for({"jump_fly"}), nullptr);
  ground_rig& rig = flying->rig;
  rig.hero->player->set_jump_kind(jump_kind_run);
  plr_loco_jump_fly_state* s = fly(rig, hero_state_combat);
  ASSERT_NE(s, nullptr);
  quellan_dvx_player_interface& pi = *rig.hero->player;
  EXPECT_EQ(pi.state_id, hero_state_jump);
  EXPECT_EQ(pi.previous_state_id, hero_state_combat);
  EXPECT_EQ(pi.loco_request_id_copy, 0) << "out of combat the next jump kind is asked for";
  EXPECT_NE(rig.hero->physical->flags & physical_interface::flag_gravity, 0u);
  EXPECT_FLOAT_EQ(rig.hero->physical->drag_coefficient, 0.002f);
  EXPECT_EQ(s->double_jump_used, 0);
  hero_state::set_layer_jump_info(rig.hero->ai, pi.get_jump_info(jump_kind_run));
  rig.leave();
  EXPECT_FLOAT_EQ(rig.hero->physical->drag_coefficient, 0.0f);
  EXPECT_EQ(pi.get_jump_kind(), 0);
  EXPECT_EQ(hero_state::layer_jump_info(rig.hero->ai), nullptr) << "the jump ended";
}

}  // namespace
