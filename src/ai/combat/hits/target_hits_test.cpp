// One hit of a move, in its order: the attacker/victim pair, the victim's
// protection and the script's veto, the window's primary target, the
// script's damage, the pair given back only while held, and the common
// velocity of a matched hit.

#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "ai/combat/hits/ai_attack_pairs.h"
#include "ai/combat/hits/attack_hit.h"
#include "ai/framework/combat/cpu_combat_inode_test_support.h"
#include "ai/combat/moves/move_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "anim/controller/animation_controller.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/time_interface.h"

namespace {

using namespace move_test;

vector3d v3(float x, float y, float z) { return vector3d(x, y, z); }

namespace names {
inline constexpr const char* striking = "Hit_Striker";
inline constexpr const char* vetoed = "Hit_Vetoed";
inline constexpr const char* overflowing = "Hit_Overflow";
// Layer states whose clips carry the hit pause and dilation marks at their
// start: with values (a pause of 0.4 s, dilation level 4), without any, and
// with a dilation mark that carries a float rather than a level.
inline constexpr const char* marked = "Hit_Marked";
inline constexpr const char* unmarked = "Hit_Unmarked";
inline constexpr const char* float_dilation = "Hit_Float_Dilation";
}  // namespace names

hero_als_state marked_move(const char* name, std::vector<hero_clip_event> events) {
  hero_als_state s = scripted_move(name, nullptr, 1.0f, false);
  s.clip.events = std::move(events);
  return s;
}

// A move record made at run time.
struct move_record {
  combo_move_data move;
  move_record& bit(uint32_t word, uint32_t b) {
    move.flags[word - 1] |= 1u << b;
    return *this;
  }
  move_record& integer(const char* name, int32_t v) {
    move.params().set_int(h(name), v);
    return *this;
  }
};

class TargetHits : public fixture {
 protected:
  void SetUp() override {
    combat_kit_options o;
    o.states = scripted_states();
    o.states.push_back(scripted_move(names::striking, move_script_kit_striker, 1.0f, false));
    o.states.push_back(scripted_move(names::vetoed, move_script_kit_vetoer, 1.0f, false));
    o.states.push_back(scripted_move(names::overflowing, move_script_kit_overflower, 1.0f, false));
    o.states.push_back(marked_move(names::marked, {hero_clip_event::with_float("HIT_PAUSE", 0.0f, 0.4f, true),
                                                   hero_clip_event::with_int("HIT_DILATION", 0.0f, 4)}));
    o.states.push_back(marked_move(names::unmarked, {{"HIT_PAUSE", 0.0f, 0, 0, true}, {"HIT_DILATION", 0.0f}}));
    o.states.push_back(marked_move(names::float_dilation, {hero_clip_event::with_float("HIT_DILATION", 0.0f, 4.0f)}));
    // Brains where a test gives them (defended).
    o.brains = false;
    o.fighters = 3;
    start(o);
  }
  damage_interface* damage(uint32_t i) { return damage_interface_of(fighter(i)); }
  int32_t hit_points(uint32_t i) { return damage(i)->hit_points.current; }
  bool hit(uint32_t victim, const combo_move_data* m) { return state(0).hit_target(fighter(victim), m, 0, 0, 0); }
  void bind(const char* move) {
    play(0, move);
    state(0).bind_move_script(1.0f / 30.0f);
  }
  // The victim's defence answers through its brain, as the AI installs it.
  ai_test::fake_cpu_combat_inode* defended(uint32_t i) {
    interfaces_ai_services d = interfaces_ai();
    d.try_dodge = &ai_defence_try_dodge;
    d.try_block = &ai_defence_try_block;
    defence.emplace(interfaces_ai, d);
    auto* brain = new ai_test::fake_cpu_combat_inode();
    kit->fighters[i].body->ai->add_inode(brain);
    return brain;
  }
  void TearDown() override {
    defence.reset();
    fixture::TearDown();
  }
  std::optional<scoped_install<interfaces_ai_services>> defence;
  std::vector<uint32_t> targets() {
    std::vector<uint32_t> out;
    for (entity_handle t : state(0).copy_targets()) out.push_back(t);
    return out;
  }
};

TEST_F(TargetHits, each_refusal_leaves_the_victim_unhurt_and_gives_the_pair_back) {
  move_record damaging;
  damaging.integer("damage", 10);
  enum refusal { protected_flag, hero_only, no_combat_hits, himself };
  struct row {
    const char* what;
    refusal kind;
    uint32_t victim;
  } rows[] = {
      {"protected from combat hits", protected_flag, 1},
      {"hit only by the hero", hero_only, 1},
      {"not to be hit by combat", no_combat_hits, 1},
      {"the attacker himself", himself, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const uint32_t flags = damage(r.victim)->flags;
    const uint32_t flags2 = fighter(r.victim)->flags2;
    if (r.kind == protected_flag) damage(1)->flags |= 0x10000000u;
    if (r.kind == hero_only) damage(1)->flags |= 0x40000000u;
    if (r.kind == no_combat_hits) fighter(1)->flags2 |= 0x4000u;
    const int32_t before = hit_points(r.victim);
    state(0).hit_entities->clear();
    EXPECT_FALSE(hit(r.victim, &damaging.move));
    EXPECT_EQ(hit_points(r.victim), before);
    EXPECT_TRUE(state(0).hit_entities->empty());
    EXPECT_EQ(ai_attack_pair_count(), 0u);
    damage(r.victim)->flags = flags;
    fighter(r.victim)->flags2 = flags2;
  }
  // The hero may hit a victim that only the hero may hit.
  damage(1)->flags |= 0x40000000u;
  fighter(0)->flags2 |= entity_base::flags2_hero;
  const int32_t before = hit_points(1);
  EXPECT_TRUE(hit(1, &damaging.move));
  EXPECT_LT(hit_points(1), before);
  fighter(0)->flags2 &= ~entity_base::flags2_hero;
}

TEST_F(TargetHits, the_script_s_veto_and_its_damage_replace_the_engine_s) {
  bind(names::vetoed);
  const int32_t before = hit_points(1);
  EXPECT_FALSE(hit(1, state(0).current_move_data()));
  EXPECT_EQ(hit_points(1), before);
  EXPECT_EQ(ai_attack_pair_count(), 0u);

  // The script's 12.6 is dealt as 13; it owns the damage, so none is applied.
  bind(names::striking);
  forget_calls();
  EXPECT_TRUE(hit(1, state(0).current_move_data()));
  EXPECT_EQ(hit_points(1), before);
  EXPECT_EQ(state(0).move_value(39), 13.0f);
  EXPECT_EQ(recorded_numbers().front(), move_script_kit_mark::hit_target);

  // A script answer past every integer saturates instead of wrapping.
  bind(names::overflowing);
  EXPECT_TRUE(hit(2, state(0).current_move_data()));
  EXPECT_EQ(state(0).move_value(39), static_cast<float>(INT_MAX));
}

TEST_F(TargetHits, a_dodge_refuses_the_hit_and_a_block_lands_it_without_damage) {
  ai_test::fake_cpu_combat_inode* victim = defended(1);
  ai_test::fake_cpu_combat_inode controller;
  move_record m;
  m.bit(2, 8).integer("damage", 10);  // an AI move that may be dodged
  const int32_t before = hit_points(1);
  const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&controller));
  victim->dodges = true;
  EXPECT_FALSE(state(0).hit_target(fighter(1), &m.move, 0, handle, 0));
  EXPECT_EQ(state(0).attack_missed, 1);
  EXPECT_EQ(state(0).attack_connected, 0);
  EXPECT_EQ(hit_points(1), before);
  EXPECT_EQ(victim->count("try_block"), 0u) << "a dodged hit is never blocked";

  victim->dodges = false;
  victim->blocks = true;
  state(0).hit_entities->clear();
  controller.state_word = 0x20;
  EXPECT_TRUE(state(0).hit_target(fighter(1), &m.move, 0, handle, 0));
  EXPECT_EQ(state(0).attack_blocked, 1);
  EXPECT_EQ(state(0).attack_connected, 1);
  EXPECT_EQ(hit_points(1), before) << "a blocked hit deals nothing";
  EXPECT_EQ(controller.state_word & 0x1A0u, 0x180u) << "0x20 cleared, 0x80 and the blocked bit set";

  victim->blocks = false;
  state(0).hit_entities->clear();
  EXPECT_TRUE(state(0).hit_target(fighter(1), &m.move, 0, handle, 0));
  EXPECT_LT(hit_points(1), before);
  EXPECT_EQ(controller.state_word & 0x100u, 0u);
  EXPECT_EQ(victim->count("on_hit_received"), 1u);
  EXPECT_EQ(ai_attack_pair_count(), 0u);
}

TEST_F(TargetHits, the_window_s_first_victim_becomes_the_primary_target) {
  struct row {
    const char* what;
    std::vector<uint32_t> before;  // fighters
    bool continues_self_sync;
    std::vector<uint32_t> after;
  } rows[] = {
      {"[A] becomes [B]", {1}, false, {2}},
      {"an empty list takes B", {}, false, {2}},
      {"[B, A] stays", {2, 1}, false, {2, 1}},
      {"a continued self sync keeps [A]", {1}, true, {1}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    move_record m;
    m.bit(6, 12).integer("max_targets", 1);
    if (r.continues_self_sync) m.bit(2, 3);
    state(0).clear_targets();
    for (uint32_t f : r.before) state(0).add_target(fighter(f)->handle);
    state(0).hit_entities->clear();
    EXPECT_TRUE(hit(2, &m.move));
    std::vector<uint32_t> expected;
    for (uint32_t f : r.after) expected.push_back(fighter(f)->handle);
    EXPECT_EQ(targets(), expected);
  }
  // Only the window's first victim reorders.
  move_record forced;
  forced.bit(6, 12).integer("max_targets", 1);
  state(0).hit_entities->clear();
  state(0).clear_targets();
  state(0).add_target(fighter(1)->handle);
  EXPECT_TRUE(hit(2, &forced.move));
  EXPECT_TRUE(hit(1, &forced.move));
  EXPECT_EQ(targets(), std::vector<uint32_t>{fighter(2)->handle});
}

// Between the pair's release and its re-acquire around the end of the
// actor's own sync, a third fighter takes the victim.
class sync_stealing_state : public combat_state {
  MASH_CLASS(sync_stealing_state, "target_hits_test_sync_stealing_state", combat_state)

 public:
  sync_stealing_state() {}
  void end_self_sync(bool keep) override {
    combat_state::end_self_sync(keep);
    if (thief != nullptr) stolen = ai_attack_pair_acquire(thief, victim, nullptr);
  }
  ai_core* thief = nullptr;
  ai_core* victim = nullptr;
  bool stolen = false;
};

TEST_F(TargetHits, a_failed_re_acquire_ends_the_hit_without_damage_or_a_second_release) {
  states[0]->deactivate(nullptr);
  auto* s = new sync_stealing_state();
  s->activate(machines[0].get(), pack->graph()->find_node(h("combat")), nullptr, 0);
  states[0].reset(s);
  s->thief = kit->fighters[2].body->ai;
  s->victim = kit->fighters[1].body->ai;

  move_record m;
  m.bit(2, 7).integer("damage", 10);
  const int32_t before = hit_points(1);
  EXPECT_FALSE(s->hit_target(fighter(1), &m.move, 0, 0, 0));
  ASSERT_TRUE(s->stolen);
  EXPECT_EQ(hit_points(1), before);
  EXPECT_EQ(s->attack_connected, 0);
  // The thief's pair is the only one, untouched by the failed hit.
  EXPECT_EQ(ai_attack_pair_count(), 1u);
  ai_attack_pair_release(s->thief, s->victim);
  EXPECT_EQ(ai_attack_pair_count(), 0u);

  // Refused from the start: nothing happens, not even a release.
  ASSERT_TRUE(ai_attack_pair_acquire(s->thief, s->victim, nullptr));
  s->thief = nullptr;
  EXPECT_FALSE(s->hit_target(fighter(1), &m.move, 0, 0, 0));
  EXPECT_EQ(hit_points(1), before);
  EXPECT_EQ(ai_attack_pair_count(), 1u);
  ai_attack_pair_release(kit->fighters[2].body->ai, kit->fighters[1].body->ai);
}

TEST_F(TargetHits, matched_velocities_take_the_larger_of_each_axis) {
  // In a region: a push on an owner outside every region is left alone.
  test_district home;
  for (uint32_t i : {0u, 1u}) static_cast<entity*>(fighter(i))->add_region(&home);
  physical_interface* mine = find_physical_interface(fighter(0));
  physical_interface* theirs = find_physical_interface(fighter(1));
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  for (uint32_t i : {0u, 1u}) find_standing_interface(fighter(i))->flags &= ~standing_interface::flag_standing;
  move_record m;
  m.bit(1, 17);
  const auto total = [](physical_interface* p) {
    vector3d v;
    p->get_velocity(v);
    return vector3d_add(v, p->pending_velocity_change);
  };
  mine->set_velocity(v3(2, 5, 0));
  mine->pending_velocity_change = v3(0, 0, 0);
  theirs->set_velocity(v3(-3, 1, 1));
  theirs->pending_velocity_change = v3(0, 0, 0);
  ASSERT_TRUE(hit(1, &m.move));
  for (physical_interface* p : {mine, theirs}) {
    const vector3d v = total(p);
    EXPECT_FLOAT_EQ(v.x, -3.0f);
    EXPECT_FLOAT_EQ(v.y, 5.0f);
    EXPECT_FLOAT_EQ(v.z, 1.0f);
  }
  // A victim nearly at rest stops the attacker.
  state(0).hit_entities->clear();
  mine->set_velocity(v3(2, 5, 0));
  theirs->set_velocity(v3(0, 0, 0));
  theirs->pending_velocity_change = v3(0, 0, 0);
  ASSERT_TRUE(hit(1, &m.move));
  const vector3d v = total(mine);
  EXPECT_EQ(vector3d_length_squared(v), 0.0f);
  for (uint32_t i : {0u, 1u}) static_cast<entity*>(fighter(i))->remove_region(&home);
}

// The marks of the attacking state reached by the hit: a pause lasts the
// float its mark carries (0.15 s without one), and a dilation mark that
// carries an integer slows the fighter by that level (0.7 for 4), any other
// by the plain record (0.15 held for 0.125 s).
TEST_F(TargetHits, the_reached_marks_pause_and_slow_the_fighter_by_the_values_they_carry) {
  struct row {
    const char* state;
    bool pauses;
    float pause;
    float dilation;
    float hold;
  } rows[] = {
      {names::marked, true, 0.4f, 0.7f, 0.7f},
      {names::unmarked, true, 0.15f, 0.15f, 0.125f},
      {names::float_dilation, false, 0.0f, 0.15f, 0.125f},
  };
  move_record m;
  m.integer("damage", 1);
  const uint32_t als_word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(als(0)));
  for (const row& r : rows) {
    SCOPED_TRACE(r.state);
    play(0, r.state);
    string_hash current;
    ASSERT_EQ(als(0)->get_state_name(&current, 0)->value, h(r.state));
    animation_controller_handle* controller = fighter(0)->anim_controller;
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->controller, nullptr);
    controller->controller->hit_pause_remaining = 0.0f;
    if (auto* t = static_cast<time_interface*>(entity_get_interface(fighter(0), interface_type_time)))
      t->set_dilation({1.0f, -1.0f, 0.0f, 0.0f, 0.0f});
    state(0).delay_hit_dilation = 0;
    state(0).hit_entities->clear();

    EXPECT_TRUE(state(0).hit_target(fighter(1), &m.move, als_word, 0, 0));
    EXPECT_FLOAT_EQ(controller->controller->hit_pause_remaining, r.pauses ? r.pause : 0.0f);
    auto* t = static_cast<time_interface*>(entity_get_interface(fighter(0), interface_type_time));
    ASSERT_NE(t, nullptr) << "made for the fighter when missing";
    EXPECT_FLOAT_EQ(t->effect_target, r.dilation);
    EXPECT_FLOAT_EQ(t->hold_timer, r.hold);
  }
}

}  // namespace
