#include "hero/states/combat/plr_blocking_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/base/quest_event_sink.h"
#include "ai/names/state_exit_code.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "fixtures/hero_kit/moves/hero_block_kit.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player/hero_upgrades.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/combat/hero_block_services.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::ground_rig;
using pi_t = quellan_dvx_player_interface;

constexpr float frame_time = 0.05f;
constexpr int32_t counter_upgrade_index = 7;

// What the guard asks of its neighbours, answered and recorded.
struct fakes {
  bool counter_owned = true;
  bool crawl_attaches = false;
  bool return_flag = false;
  bool has_launcher = false;
  uint32_t launcher_flags = 0;
  std::vector<std::string> calls;
  std::vector<float> dilation;  // scale, duration
  vector3d thrown_toward{0.0f, 0.0f, 0.0f};
  entity_handle thrown_at = 0;
  line_info crawl_line;
};
fakes* the_fakes = nullptr;

hero_world_services fake_block() {
  hero_world_services s = hero_world();
  s.attach_crawl_along = [](pi_t&, const line_info& line) {
    the_fakes->calls.push_back("attach_crawl");
    the_fakes->crawl_line = line;
    return the_fakes->crawl_attaches;
  };
  s.start_countdown = [](entity_base*, int32_t reason, int32_t count) {
    the_fakes->calls.push_back("countdown " + std::to_string(reason) + " " + std::to_string(count));
  };
  s.has_return_flag = [](entity_base*) { return the_fakes->return_flag; };
  s.launcher_flags = [](entity_base*, uint32_t* flags) {
    *flags = the_fakes->launcher_flags;
    return the_fakes->has_launcher;
  };
  s.throw_toward_point = [](entity_base*, const vector3d& p, entity_base*) {
    the_fakes->calls.push_back("throw_toward_point");
    the_fakes->thrown_toward = p;
  };
  s.throw_at_entity = [](entity_base*, entity_handle target, entity_base*) {
    the_fakes->calls.push_back("throw_at_entity");
    the_fakes->thrown_at = target;
  };
  s.start_world_dilation = [](float scale, float duration) { the_fakes->dilation = {scale, duration}; };
  return s;
}

quest_event_sink_services fake_quests() {
  quest_event_sink_services s = quest_event_sink();
  s.quest_event = [](int32_t number, const char* name) {
    the_fakes->calls.push_back("quest " + std::to_string(number) + " '" + name + "'");
  };
  return s;
}

hero_world_services fake_upgrades() {
  hero_world_services s = hero_world();
  s.get_upgrade_id = [](uint32_t name) {
    return name == string_hash("COUNTER_ATTACK").value ? counter_upgrade_index : int32_t(-1);
  };
  s.is_upgrade_purchased = [](int32_t index) { return index == counter_upgrade_index && the_fakes->counter_owned; };
  return s;
}

vector3d where(const entity_base* e) {
  const float* m = e->world_po->m[3];
  return vector3d(m[0], m[1], m[2]);
}

// A stand-in grenade: the guard knows one by the entity's type test.
class test_grenade : public entity {
 public:
  test_grenade() : entity(string_hash("TEST_GRENADE"), 0) {}
  bool is_grenade() const override { return true; }
};

const std::vector<std::string> guard_nodes = {"blocking", "standing", "combat", "evade", "crawl", "falling"};

class Blocking : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    the_fakes = &fake;
    block = std::make_unique<scoped_install<hero_world_services>>(hero_world, fake_block());
    quests = std::make_unique<scoped_install<quest_event_sink_services>>(quest_event_sink, fake_quests());
    upgrades = std::make_unique<scoped_install<hero_world_services>>(hero_world, fake_upgrades());
  }
  void TearDown() override {
    drop();
    upgrades.reset();
    quests.reset();
    block.reset();
    the_fakes = nullptr;
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The hero at the origin facing +z with BLOCK held, the guard raised on
  // `node` of a graph of `nodes`.
  plr_blocking_state* raise(const char* node = "blocking", const std::vector<std::string>& nodes = guard_nodes) {
    drop();
    rig = std::make_unique<ground_rig>(nodes, test_hero_options{}, hero_als_block_states());
    if (!rig->ok()) return nullptr;
    rig->place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    rig->standing_on_floor(true);
    pi().reset_block_limits();
    rig->hold(player_command_block);
    recorder = std::make_unique<als_recorder>(rig->hero->als);
    return rig->enter<plr_blocking_state>(node);
  }
  // The recorder goes first: recorders hand on to the one before them.
  void drop() {
    recorder.reset();
    rig.reset();
  }
  pi_t& pi() { return *rig->hero->player; }
  uint32_t frame() { return rig->frame(frame_time); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(frame(), uint32_t{NO_EXIT}) << "frame " << i;
  }

  // An attack the player interface registered since the last frame.
  void register_attack(const entity_base* attacker, uint32_t kind, float scale, float weight, bool counterable,
                       entity_handle projectile = 0) {
    pi().block_flags[2] = 1;
    pi().block_handles[0] = attacker != nullptr ? attacker->handle : 0;
    pi().block_handles[1] = projectile;
    pi().block_word = kind;
    pi().block_values[0] = scale;
    pi().block_values[1] = weight;
    pi().counterable = counterable ? 1 : 0;
  }
  // The arena's enemy three units along the hero's side axis (his right).
  entity_base* enemy_on_the_right() {
    entity_base* e = rig->arena->enemy;
    e->set_abs_position(vector3d_scale(hero_state::row(rig->hero->entity, 0), 3.0f));
    return e;
  }
  float last(uint32_t id) {
    float v = -99.0f;
    recorder->last_float(id, &v);
    return v;
  }

  fakes fake;
  std::unique_ptr<scoped_install<hero_world_services>> block;
  std::unique_ptr<scoped_install<quest_event_sink_services>> quests;
  std::unique_ptr<scoped_install<hero_world_services>> upgrades;
  std::unique_ptr<ground_rig> rig;
  std::unique_ptr<als_recorder> recorder;
};

TEST_F(Blocking, RaisingAndLoweringTheGuardBracketsTheRecord) {
  rig = std::make_unique<ground_rig>(guard_nodes, test_hero_options{}, hero_als_block_states());
  ASSERT_TRUE(rig->ok());
  pi().state_id = hero_state_standing;
  rig->standing_on_floor(true);
  rig->hold(player_command_block);
  pi().block_flags[2] = 1;  // left over from before
  plr_blocking_state* s = rig->enter<plr_blocking_state>("blocking");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pi().state_id, int32_t{hero_state_blocking});
  EXPECT_EQ(pi().previous_state_id, int32_t{hero_state_standing});
  EXPECT_EQ(pi().block_flags[0], 1);
  EXPECT_EQ(pi().block_flags[2], 0);
  EXPECT_TRUE(rig->hero->physical->flags & physical_interface::flag_immobile);
  EXPECT_EQ(rig->als->state(), hero_anim_hash(hero_anim::Blocking).value);
  EXPECT_FLOAT_EQ(s->counter_window, 7.0f / 30.0f);
  EXPECT_FLOAT_EQ(s->min_block_time, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(s->facing_blend.value, 0.5f);

  pi().block_flags[1] = 1;
  rig->leave();
  EXPECT_EQ(pi().block_flags[0], 0);
  EXPECT_EQ(pi().block_flags[1], 0);
  EXPECT_FALSE(rig->hero->physical->flags & physical_interface::flag_immobile);
}

TEST_F(Blocking, AGuardLetGoEarlyStaysUpForAThirdOfASecond) {
  ASSERT_NE(raise(), nullptr);
  frames(2);  // 0.1 s held
  rig->release(player_command_block);
  // 0.15 .. 0.30 s: let go, but not yet held long enough.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(frame(), uint32_t{NO_EXIT}) << "frame " << i;
    EXPECT_TRUE(pi().get_crawl_entry_flag() == false);
  }
  EXPECT_EQ(frame(), uint32_t{EXIT_WITH_STAND});  // 0.35 s
  EXPECT_TRUE(pi().get_crawl_entry_flag());
}

TEST_F(Blocking, AHeldGuardStaysAndEvadeLeaves) {
  ASSERT_NE(raise(), nullptr);
  frames(20);
  // The evade in the air's control held (armed by an earlier let-go) with
  // the stick pushed.
  pi().evade_armed = 1;
  rig->hold(player_command_air_evade);
  rig->stick(1.0f, vector3d(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(frame(), uint32_t{EXIT_WITH_EVADE});
  EXPECT_TRUE(pi().get_crawl_entry_flag());
}

// A counterable attack registered after some frames of the guard: a counter
// opens only inside the first 7/30 s and only with the upgrade.
TEST_F(Blocking, ACounterOpensOnlyEarlyAndWithTheUpgrade) {
  struct row {
    const char* name;
    bool owned;
    int frames_before;  // frames of 0.05 s before the attack registers
    bool counterable;
    bool opens;
  };
  const row rows[] = {
      {"at 0.2 s with the upgrade", true, 4, true, true},
      {"at 0.25 s", true, 5, true, false},
      {"without the upgrade", false, 4, true, false},
      {"not counterable", true, 4, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fake = fakes{};
    fake.counter_owned = r.owned;
    plr_blocking_state* s = raise();
    ASSERT_NE(s, nullptr);
    frames(r.frames_before);
    register_attack(enemy_on_the_right(), 1, 1.0f, 5.0f, r.counterable);
    ASSERT_EQ(frame(), uint32_t{NO_EXIT});
    if (r.opens) {
      EXPECT_FLOAT_EQ(s->counter_time, 1.0f / 3.0f);
      ASSERT_EQ(fake.dilation.size(), 2u);
      EXPECT_FLOAT_EQ(fake.dilation[0], 0.05f);
      EXPECT_FLOAT_EQ(fake.dilation[1], 1.0f / 3.0f);
    } else {
      // Absorbed like any other attack: the reaction of a kind-1 hit, no
      // slow-down, nothing to take.
      EXPECT_EQ(s->counter_time, 0.0f);
      EXPECT_TRUE(fake.dilation.empty());
      EXPECT_FLOAT_EQ(s->hit_react_time, 0.6f);
      EXPECT_EQ(last(als_param_id::HIT_REACT_LEVEL), 1.0f);
    }
    hero_flight_test::choose_attack(*rig);
    const uint32_t next = frame();
    EXPECT_EQ(next, r.opens ? uint32_t{EXIT_WITH_ATTACK} : uint32_t{NO_EXIT});
    if (r.opens) {
      ASSERT_FALSE(fake.calls.empty());
      EXPECT_EQ(fake.calls.back(), "quest 31 ''");
    }
    drop();
  }
}

TEST_F(Blocking, AnUnblockableAttackBeatsTheIdleGuard) {
  for (const float weight : {10000.0f, 10001.0f}) {
    SCOPED_TRACE(weight);
    fake = fakes{};
    fake.counter_owned = false;
    plr_blocking_state* s = raise();
    ASSERT_NE(s, nullptr);
    frames(1);
    entity_base* enemy = enemy_on_the_right();
    register_attack(enemy, 0, 1.0f, weight, true);
    ASSERT_EQ(frame(), uint32_t{NO_EXIT});
    const bool beaten = weight > 10000.0f;
    EXPECT_EQ(pi().block_flags[0], beaten ? 0 : 1);
    // A beaten guard lets the hit reach the hero's damage path: from the
    // attacker, kind 3 in zone 10, pushing him away from the attacker.
    const damage_summary& hit = rig->hero->damage->last_damage;
    EXPECT_EQ(hit.attacker, beaten ? enemy->handle : 0u);
    if (beaten) {
      EXPECT_EQ(hit.damage_kind, 3);
      EXPECT_EQ(hit.zone, 10);
      EXPECT_LT(hit.direction.x, 0.0f);
    }
    if (!beaten) {
      EXPECT_FLOAT_EQ(s->hit_react_time, 0.2f);
    }
    drop();
  }
}

// The record as the player interface fills it: attacks are registered only
// while a guard is up, and each is answered once.
TEST_F(Blocking, TheGuardAnswersWhatThePlayerInterfaceRegisters) {
  fake.counter_owned = false;
  plr_blocking_state* s = raise();
  ASSERT_NE(s, nullptr);
  frames(1);
  entity_base* enemy = enemy_on_the_right();
  ASSERT_TRUE(pi().register_blocked_attack(enemy, 0, nullptr, nullptr, nullptr, nullptr, 0));
  ASSERT_EQ(frame(), uint32_t{NO_EXIT});
  EXPECT_FLOAT_EQ(s->hit_react_time, 0.2f);  // kind 0 at scale 1
  EXPECT_EQ(last(als_param_id::HIT_REACT_LEVEL), 1.0f);
  EXPECT_FALSE(pi().get_block_flag_c());
  // Nothing registered since: the next frame only resets the reaction.
  recorder->clear();
  ASSERT_EQ(frame(), uint32_t{NO_EXIT});
  EXPECT_EQ(last(als_param_id::HIT_REACT_LEVEL), -1.0f);
  rig->leave();
  EXPECT_FALSE(pi().register_blocked_attack(enemy, 0, nullptr, nullptr, nullptr, nullptr, 0));
}

TEST_F(Blocking, TheAttackKindSetsTheReactionAndTheTurn) {
  const struct {
    uint32_t kind;
    float seconds;  // at scale 2
  } rows[] = {{0, 0.4f}, {1, 1.2f}, {2, 0.0f}, {3, 1.8f}, {4, 2.6f}, {5, 1.8f}, {6, 2.6f}, {7, -1.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.kind);
    fake = fakes{};
    fake.counter_owned = false;
    plr_blocking_state* s = raise();
    ASSERT_NE(s, nullptr);
    frames(1);
    entity_base* enemy = enemy_on_the_right();
    const vector3d towards = vector3d_unit(where(enemy));
    register_attack(enemy, r.kind, 2.0f, 5.0f, false);
    ASSERT_EQ(frame(), uint32_t{NO_EXIT});
    EXPECT_FLOAT_EQ(s->hit_react_time, r.seconds);
    // The attack came from the right: the reaction's direction is 90.
    EXPECT_NEAR(last(als_param_id::HIT_REACT_DIRECTION), 90.0f, 1e-3f);
    const vector3d facing = hero_state::row(rig->hero->entity, 2);
    if (r.seconds >= 0.0f) {
      EXPECT_NEAR(vector3d_dot(facing, towards), 1.0f, 1e-4f);
      EXPECT_EQ(last(als_param_id::HIT_REACT_LEVEL), 1.0f);
    } else {
      EXPECT_NEAR(facing.z, 1.0f, 1e-6f);  // no turn
      EXPECT_EQ(last(als_param_id::HIT_REACT_LEVEL), 0.0f);
    }
    // The next frame's knock-back is the reaction's strength.
    ASSERT_EQ(frame(), uint32_t{NO_EXIT});
    EXPECT_FLOAT_EQ(last(als_param_id::KNOCKBACK_SCALE), r.seconds);
    drop();
  }
}

TEST(BlockingFacing, TheThreatsBearingMapsOntoTheBlend) {
  const vector3d forward(0.0f, 0.0f, 1.0f);
  const vector3d side(1.0f, 0.0f, 0.0f);
  const struct {
    const char* name;
    vector3d d;
    float blend;
  } rows[] = {
      {"ahead", {0.0f, 0.0f, 4.0f}, 0.5f},    {"right", {2.0f, 0.0f, 0.0f}, 0.75f},
      {"left", {-2.0f, 0.0f, 0.0f}, 0.25f},   {"behind", {0.0f, 0.0f, -1.0f}, 1.0f},
      {"no direction", {0.0f, 0.0f, 0.0f}, 0.5f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(plr_blocking_state::facing_blend_for(forward, side, r.d), r.blend, 1e-4f);
  }
}

TEST(BlockingFacing, ADotProductRoundedPastOneReadsAsStraightAhead) {
  // A unit vector whose dot product with itself rounds above 1: an
  // unclamped arc sine would give no number at all.
  vector3d u(0.0f, 0.0f, 1.0f);
  bool found = false;
  for (int i = 1; i < 2000 && !found; ++i) {
    u = vector3d_unit(vector3d(0.001f * static_cast<float>(i), 0.37f, 1.0f));
    found = vector3d_dot(u, vector3d_unit(u)) > 1.0f;
  }
  ASSERT_TRUE(found);
  ASSERT_TRUE(std::isnan(std::asin(vector3d_dot(u, vector3d_unit(u)))));
  const vector3d side = vector3d_unit(vector3d_cross(vector3d(0.0f, 1.0f, 0.0f), u));
  const float blend = plr_blocking_state::facing_blend_for(u, side, u);
  EXPECT_FALSE(std::isnan(blend));
  EXPECT_NEAR(blend, 0.5f, 1e-6f);
}

TEST_F(Blocking, ARegisteredAttackTurnsTheFacingBlendAtOnce) {
  fake.counter_owned = false;
  plr_blocking_state* s = raise();
  ASSERT_NE(s, nullptr);
  frames(1);
  register_attack(enemy_on_the_right(), 7, 1.0f, 5.0f, false);
  ASSERT_EQ(frame(), uint32_t{NO_EXIT});
  EXPECT_FLOAT_EQ(s->facing_blend.value, 0.75f);
  EXPECT_FLOAT_EQ(last(als_param_id::META_LINEAR_BLEND_AMOUNT_2), 0.75f);
  // With nothing registered the blend follows the threat by its spring: the
  // enemy is no current target, so it eases back toward ahead.
  ASSERT_EQ(frame(), uint32_t{NO_EXIT});
  EXPECT_LT(s->facing_blend.value, 0.75f);
  EXPECT_GT(s->facing_blend.value, 0.5f);
}

// A grenade that reaches the guard in the counter window is held in the
// right hand and thrown back: at its attacker when its launcher asks for a
// return (bit 17 or 31), else toward where the attacker stands.
TEST_F(Blocking, ACaughtGrenadeIsThrownBack) {
  const struct {
    const char* name;
    bool return_flag, launcher;
    uint32_t flags;
    const char* thrown;
  } rows[] = {
      {"no return flag", false, true, 1u << 17, "throw_toward_point"},
      {"returned, bit 17", true, true, 1u << 17, "throw_at_entity"},
      {"returned, bit 31", true, true, 1u << 31, "throw_at_entity"},
      {"returned, other bits", true, true, 1u << 16, "throw_toward_point"},
      {"returned, no launcher", true, false, 1u << 17, "throw_toward_point"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fake = fakes{};
    fake.return_flag = r.return_flag;
    fake.has_launcher = r.launcher;
    fake.launcher_flags = r.flags;
    plr_blocking_state* s = raise();
    ASSERT_NE(s, nullptr);
    test_grenade grenade;
    grenade.set_abs_position(vector3d(0.0f, 1.0f, 5.0f));
    frames(1);
    entity_base* enemy = enemy_on_the_right();
    register_attack(enemy, 3, 1.0f, 5.0f, true, grenade.handle);
    ASSERT_EQ(frame(), uint32_t{NO_EXIT});
    EXPECT_EQ(s->caught_projectile, grenade.handle);
    EXPECT_EQ(pi().block_flags[1], 1);  // the counter is pending
    EXPECT_TRUE(fake.dilation.empty());
    // Caught in the right hand, hidden.
    vector3d hand;
    ASSERT_TRUE(rig->hero->entity->get_member_abs_position(rig->hero->member("BIP01 PROP R HAND"), hand));
    const vector3d at = where(&grenade);
    EXPECT_NEAR(vector3d_distance(at, hand), 0.0f, 1e-4f);
    // The pending counter is taken without an attack press.
    EXPECT_EQ(frame(), uint32_t{EXIT_WITH_ATTACK});
    EXPECT_EQ(s->caught_projectile, 0u);
    EXPECT_EQ(last(als_param_id::COUNTER_COMBAT_TYPE), 2.0f);
    ASSERT_GE(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[fake.calls.size() - 2], r.thrown);
    if (std::string(r.thrown) == "throw_at_entity") {
      EXPECT_EQ(fake.thrown_at, enemy->handle);
    } else {
      EXPECT_NEAR(vector3d_distance(fake.thrown_toward, where(enemy)), 0.0f, 1e-5f);
    }
    drop();
  }
}

TEST_F(Blocking, AGrenadeStillHeldIsLetGoWithItsCountdown) {
  // Without a follow-up for the attack the counter is never taken: when it
  // runs out the grenade leaves the hand with its countdown started.
  plr_blocking_state* s = raise("blocking", {"blocking", "standing", "evade", "crawl", "falling"});
  ASSERT_NE(s, nullptr);
  test_grenade grenade;
  frames(1);
  register_attack(enemy_on_the_right(), 3, 1.0f, 5.0f, true, grenade.handle);
  frames(1);
  ASSERT_EQ(s->caught_projectile, grenade.handle);
  frames(6);  // 0.3 s of the counter's third of a second
  EXPECT_EQ(s->caught_projectile, grenade.handle);
  EXPECT_TRUE(fake.calls.empty());
  frames(1);
  EXPECT_EQ(s->caught_projectile, 0u);
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0], "countdown 5 1");

  // One caught again and held when the guard ends goes the same way.
  fake.calls.clear();
  s->counter_time = 0.2f;
  s->caught_projectile = grenade.handle;
  rig->leave();
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0], "countdown 5 1");
}

// ---- on a wall ----

const std::vector<std::string> wall_nodes = {"wall_blocking", "crawl", "falling", "combat"};

class WallBlocking : public Blocking {
 protected:
  // The hero clinging to the block's west face (x = 10) 5 up, his up axis
  // away from the wall and his facing up it.
  plr_wall_blocking_state* cling(const vector3d& at = vector3d(9.6f, 5.0f, 20.0f)) {
    drop();
    rig = std::make_unique<ground_rig>(wall_nodes, test_hero_options{}, hero_als_block_states());
    if (!rig->ok()) return nullptr;
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0.0f, 1.0f, 0.0f), vector3d(-1.0f, 0.0f, 0.0f), at);
    rig->hero->entity->set_abs_po(m);
    rig->standing_on_floor(false);
    pi().reset_block_limits();
    rig->hold(player_command_block);
    recorder = std::make_unique<als_recorder>(rig->hero->als);
    return rig->enter<plr_wall_blocking_state>("wall_blocking");
  }
};

TEST_F(WallBlocking, TheWallGuardHoldsHimOnTheWall) {
  rig = std::make_unique<ground_rig>(wall_nodes, test_hero_options{}, hero_als_block_states());
  ASSERT_TRUE(rig->ok());
  plr_wall_blocking_state* s = rig->enter<plr_wall_blocking_state>("wall_blocking");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pi().state_id, int32_t{hero_state_blocking});
  EXPECT_EQ(rig->als->state(), hero_anim_hash(hero_anim::Wall_Blocking).value);
  EXPECT_TRUE(rig->hero->standing->flags & standing_interface::flag_adv_standing);
  EXPECT_FALSE(rig->hero->physical->flags & physical_interface::flag_gravity);
  pi().set_surface_lost(true);
  rig->leave();
  EXPECT_FALSE(rig->hero->standing->flags & standing_interface::flag_adv_standing);
  EXPECT_TRUE(rig->hero->physical->flags & physical_interface::flag_gravity);
  EXPECT_FALSE(pi().is_surface_lost()) << "no fall asked of the next state";
}

TEST_F(WallBlocking, LettingGoCrawlsOrFalls) {
  for (const bool attaches : {true, false}) {
    SCOPED_TRACE(attaches);
    fake = fakes{};
    fake.crawl_attaches = attaches;
    ASSERT_NE(cling(), nullptr);
    rig->release(player_command_block);
    frames(6);
    EXPECT_EQ(frame(), attaches ? uint32_t{EXIT_WITH_CRAWL} : uint32_t{EXIT_WITH_FALL});
    // The crawl look-up runs down the hero's own up axis, floor offset and
    // 1.5 long.
    const float reach = rig->hero->standing->get_floor_offset() + 1.5f;
    EXPECT_NEAR(fake.crawl_line.end.x - fake.crawl_line.start.x, reach, 1e-4f);
    drop();
  }
}

TEST_F(WallBlocking, NoWallOrALostSurfaceFalls) {
  ASSERT_NE(cling(), nullptr);
  frames(3);  // the block's face holds him
  rig->hero->player->set_surface_lost(true);
  EXPECT_EQ(frame(), uint32_t{EXIT_WITH_FALL});
  // In the open air no probe meets a wall.
  ASSERT_NE(cling(vector3d(0.0f, 5.0f, 0.0f)), nullptr);
  EXPECT_EQ(frame(), uint32_t{EXIT_WITH_FALL});
}

}  // namespace
