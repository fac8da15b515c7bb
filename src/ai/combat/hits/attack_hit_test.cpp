#include "ai/combat/hits/attack_hit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/combat/hits/ai_attack_pairs.h"
#include "ai/combat/hits/attack_hit_effects_test_support.h"
#include "ai/combat/hits/attack_hit_test_support.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/framework/combat/cpu_combat_inode_test_support.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/transitions/transition_test_support.h"
#include "audio/game_sound_objects.h"
#include "core/base/service_table.h"
#include "entity/model/entity.h"
#include "interfaces/combo_interface.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/sound/sound_interface.h"

namespace {

using namespace attack_test;

// What the hit asked above the AI.
struct hit_calls {
  std::vector<float> meter;  // amounts added to meter 0
  bool hero_blocks = false;
  int pairs_held_in_block = -1;
};
hit_calls* calls = nullptr;

combat_hero_services recording_hit_world() {
  combat_hero_services s = combat_hero();
  s.add_to_hero_meter = [](uint32_t type, float amount) {
    if (type == 0) calls->meter.push_back(amount);
  };
  s.hero_try_block = [](entity_base*, entity_base*, int32_t, const combo_move_data*, const quat3_record*, int32_t,
                        int32_t, int32_t) {
    calls->pairs_held_in_block = static_cast<int>(ai_attack_pair_count());
    return calls->hero_blocks;
  };
  return s;
}

interfaces_ai_services ai_defence() {
  interfaces_ai_services s = interfaces_ai();
  s.try_dodge = &ai_defence_try_dodge;
  s.try_block = &ai_defence_try_block;
  return s;
}

class AttackHits : public fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    calls = &record;
    effects.emplace();
    world.emplace(combat_hero, recording_hit_world());
    defence.emplace(interfaces_ai, ai_defence());
    sound_object_calls_clear();
  }
  void TearDown() override {
    defence.reset();
    world.reset();
    effects.reset();
    calls = nullptr;
    fixture::TearDown();
  }

  // The kit with combo and sound interfaces, fighter 1 fought by fighter 0
  // through a state playing `move`'s animation.
  std::unique_ptr<rig> make(const combo_move_data_desc& move) {
    combat_kit_options o;
    o.combo_and_sound = true;
    auto r = std::make_unique<rig>(
        std::vector<hero_als_state>{attack_anim("Hit", 1.0f, {}, {volume(2, vector3d(2, 0, 0), 0.5f)}, move)}, o);
    if (!r->ok()) return r;
    r->play("Hit");
    r->kit->frame();
    state = r->enter();
    return r;
  }
  const combo_move_data* move_of(rig& r) { return combo_move_data_of(r.layer().get_combo_move_data(0)); }
  bool hit(rig& r) { return state->apply_hit(r.fighter(1)->entity, move_of(r), r.layer(), vector3d()); }
  // The sound events posted, by name.
  static bool posted(const char* name) {
    for (const sound_object_call& c : sound_object_calls())
      if (c.kind == sound_object_call::post && c.name == h(name)) return true;
    return false;
  }
  // Fighter 1's brain replaced by the recording one.
  ai_test::fake_cpu_combat_inode* give_brain(rig& r) {
    auto* brain = new ai_test::fake_cpu_combat_inode();
    r.fighter(1)->ai->add_inode(brain);
    return brain;
  }

  // The hit effects played on the attacker: one per hit that connected.
  uint32_t attacker_effects(rig& r) const { return effects->count_on(r.attacker()->entity); }

  hit_calls record;
  std::optional<hit_effects_test::recording_effects> effects;
  attack_enabled_state* state = nullptr;
  std::optional<scoped_install<combat_hero_services>> world;
  std::optional<scoped_install<interfaces_ai_services>> defence;
};

TEST_F(AttackHits, AHitAppliesTheMovesDamagePlaysImpactAndTellsTheVictimsBrain) {
  auto r = make(hit_move(12));
  ASSERT_TRUE(r->ok());
  ai_test::fake_cpu_combat_inode* brain = give_brain(*r);
  const int32_t hp = r->hit_points(1);
  EXPECT_TRUE(hit(*r));
  EXPECT_LT(r->hit_points(1), hp);
  EXPECT_EQ(r->fighter(1)->damage->last_damage.damage, 12) << "the move's damage, before the victim's scaling";
  EXPECT_TRUE(posted("impact"));
  EXPECT_EQ(attacker_effects(*r), 1u);
  EXPECT_TRUE(state->is_in_hit_list(r->fighter(1)->entity->handle));
  ASSERT_NE(brain->last("on_hit_received"), nullptr);
  EXPECT_EQ(brain->count("try_dodge"), 1u);
  EXPECT_EQ(ai_attack_pair_count(), 0u) << "the pair lives only through the hit";
}

// The victim's brain is asked while the attacker already holds the pair: the
// pair table counts the re-entry, so the dodge can succeed.
TEST_F(AttackHits, ADodgedHitPlaysDodgeAndAppliesNothing) {
  auto r = make(hit_move(12));
  ASSERT_TRUE(r->ok());
  ai_test::fake_cpu_combat_inode* brain = give_brain(*r);
  brain->dodges = true;
  const int32_t hp = r->hit_points(1);
  EXPECT_FALSE(hit(*r));
  EXPECT_EQ(r->hit_points(1), hp);
  EXPECT_TRUE(posted("dodge"));
  EXPECT_FALSE(posted("impact"));
  EXPECT_EQ(attacker_effects(*r), 0u);
  const ai_test::fake_cpu_combat_inode::call* c = brain->last("try_dodge");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->values, (std::vector<float>{1, 0, 0, 4}));
  EXPECT_EQ(brain->count("on_hit_received"), 0u);
}

// Only the hero blocks here: his answer, with the pair held; the blocked hit
// plays "block", applies nothing and still steps the attacker's combo.
TEST_F(AttackHits, ABlockedHitPlaysBlockAppliesNothingAndStillStepsTheCombo) {
  auto r = make(hit_move(12));
  ASSERT_TRUE(r->ok());
  entity_base* victim = r->fighter(1)->entity;
  victim->set_hero(true);
  record.hero_blocks = true;
  const int32_t hp = r->hit_points(1);
  EXPECT_TRUE(hit(*r)) << "a blocked hit could damage";
  victim->set_hero(false);
  EXPECT_EQ(r->hit_points(1), hp);
  EXPECT_TRUE(posted("block"));
  EXPECT_FALSE(posted("impact"));
  EXPECT_EQ(record.pairs_held_in_block, 1);
  combo_interface* combo = r->attacker()->combo;
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->hit_count, 1);
}

// A move without a combo delay keeps the combo alive ten frames after the
// step; one with a delay keeps it that long.
TEST_F(AttackHits, TheComboStepHoldsTheComboForItsDelayOrTenFrames) {
  for (float delay : {-1.0f, 0.75f}) {
    SCOPED_TRACE(delay);
    combo_move_data_desc m = hit_move(5);
    if (delay > 0.0f) m.with_float("combo_counter_delay", delay);
    auto r = make(m);
    ASSERT_TRUE(r->ok());
    hit(*r);
    combo_interface* combo = r->attacker()->combo;
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->hit_count, 1);
    EXPECT_NEAR(combo->hold_time, delay > 0.0f ? delay : 10.0f / 30.0f, 1e-5f);
  }
}

// The hero's hits feed his meter half the victim's last damage, unless the
// move says no meter gain; an AI attacker never feeds it.
TEST_F(AttackHits, TheHerosMeterGainsHalfTheDamageUnlessTheMoveSaysNot) {
  struct row {
    bool hero;
    bool no_gain;
    std::vector<float> meter;
  };
  for (const row& c : {row{true, false, {5.0f}}, row{true, true, {}}, row{false, false, {}}}) {
    SCOPED_TRACE(testing::Message() << "hero " << c.hero << " no gain " << c.no_gain);
    record.meter.clear();
    combo_move_data_desc m = hit_move(10);
    m.set(combo_move_bits::no_meter_gain, c.no_gain);
    auto r = make(m);
    ASSERT_TRUE(r->ok());
    r->attacker()->entity->set_hero(c.hero);
    const float meter = r->attacker()->combo->meter;
    hit(*r);
    r->attacker()->entity->set_hero(false);
    EXPECT_EQ(record.meter, c.meter);
    EXPECT_NEAR(r->attacker()->combo->meter - meter, c.hero ? 1.0f : 0.0f, 1e-5f);
  }
}

// A hit of damage 0 plays its sound and effects without the damage path.
TEST_F(AttackHits, AZeroDamageHitPlaysImpactWithoutDamage) {
  auto r = make(hit_move(0));
  ASSERT_TRUE(r->ok());
  const int32_t hp = r->hit_points(1);
  EXPECT_TRUE(hit(*r));
  EXPECT_EQ(r->hit_points(1), hp);
  EXPECT_TRUE(posted("impact"));
  EXPECT_EQ(attacker_effects(*r), 1u);
}

// The push sends the victim away from the attacker, its rise flattened.
TEST_F(AttackHits, APushAwayMovesTheVictimAwayFromTheAttacker) {
  combo_move_data_desc m = hit_move(5);
  m.with_float("on_damage_push_away_force", 4.0f);
  auto r = make(m);
  ASSERT_TRUE(r->ok());
  physical_interface* ph = r->fighter(1)->physical;
  ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  hit(*r);
  vector3d v;
  ph->get_velocity(v);
  v = vector3d_add(v, ph->pending_velocity_change);
  EXPECT_NEAR(v.x, 4.0f, 1e-3f) << "fighter 1 stands 2 along +x";
  EXPECT_NEAR(v.y, 0.0f, 1e-3f);
}

// A victim that refuses attack hits is not hurt and hears the dodge sound;
// it stays out of the hit list.
TEST_F(AttackHits, AVictimThatTakesNoAttackHitsIsNotHurt) {
  auto r = make(hit_move(12));
  ASSERT_TRUE(r->ok());
  r->fighter(1)->damage->flags |= 0x10000000u;
  const int32_t hp = r->hit_points(1);
  EXPECT_FALSE(hit(*r));
  EXPECT_EQ(r->hit_points(1), hp);
  EXPECT_TRUE(posted("dodge"));
  EXPECT_FALSE(state->is_in_hit_list(r->fighter(1)->entity->handle));
}

// A victim whose pair another attacker holds is skipped without sound and
// stays out of the hit list, so a later frame may hit it.
// An offer needs an attacker. One without AI (a prop, a weapon without a
// holder) takes the victim's interaction lock alone, so the victim is asked
// only while no other actor is engaged with it.
TEST_F(AttackHits, OffersNeedAnAttackerAndOneWithoutAIHoldsTheVictimAlone) {
  auto r = make(hit_move(12));
  ASSERT_TRUE(r->ok());
  ai_test::fake_cpu_combat_inode* brain = give_brain(*r);
  brain->dodges = true;
  brain->blocks = true;
  damage_interface* vd = r->fighter(1)->damage;
  ai_core* attacker_core = r->attacker()->ai;
  ai_core* victim_core = r->fighter(1)->ai;
  entity crate(string_hash("crate"), 0u);

  EXPECT_FALSE(vd->offer_dodge(nullptr, 1, nullptr, 0, 0, 4));
  EXPECT_FALSE(vd->offer_block(nullptr, 1, nullptr, nullptr, 0, 0, 4));
  EXPECT_EQ(brain->count("try_dodge") + brain->count("try_block"), 0u) << "nothing is offered without an attacker";

  struct row {
    const char* what;
    ai_core* held_attacker;  // a pair held while the offer is made (null: none)
    ai_core* held_victim;
    bool answered;
  } rows[] = {
      {"the victim is free", nullptr, nullptr, true},
      {"another actor attacks the victim", attacker_core, victim_core, false},
      {"the victim attacks another actor", victim_core, attacker_core, false},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    const auto dodges = brain->count("try_dodge"), blocks = brain->count("try_block");
    if (c.held_attacker != nullptr) {
      ASSERT_TRUE(ai_attack_pair_acquire(c.held_attacker, c.held_victim, nullptr));
    }
    EXPECT_EQ(vd->offer_dodge(&crate, 1, nullptr, 0, 0, 4), c.answered);
    EXPECT_EQ(vd->offer_block(&crate, 1, nullptr, nullptr, 0, 0, 4), c.answered);
    EXPECT_EQ(brain->count("try_dodge") - dodges, c.answered ? 1u : 0u);
    EXPECT_EQ(brain->count("try_block") - blocks, c.answered ? 1u : 0u);
    if (c.held_attacker != nullptr) ai_attack_pair_release(c.held_attacker, c.held_victim);
    EXPECT_EQ(ai_attack_pair_count(), 0u) << "the offer gives its lock back";
  }
}

TEST_F(AttackHits, AVictimHeldByAnotherAttackerIsSkippedUntouched) {
  auto r = make(hit_move(12));
  ASSERT_TRUE(r->ok());
  ai_core other;
  ASSERT_TRUE(ai_attack_pair_acquire(&other, r->fighter(1)->ai, nullptr));
  const int32_t hp = r->hit_points(1);
  EXPECT_FALSE(hit(*r));
  EXPECT_EQ(r->hit_points(1), hp);
  EXPECT_FALSE(posted("dodge"));
  EXPECT_FALSE(posted("impact"));
  EXPECT_FALSE(state->is_in_hit_list(r->fighter(1)->entity->handle));
  ai_attack_pair_release(&other, r->fighter(1)->ai);
  EXPECT_TRUE(hit(*r));
}

// A move whose blast vector is zero knocks the victim level toward it with
// a lift of 0.2 before the force scales it.
TEST_F(AttackHits, AZeroBlastVectorPointsAtTheVictimWithALift) {
  combo_move_data_desc m = hit_move(1);
  m.with_vector("blast_vector", 0.0f, 0.0f, 0.0f).with_float("blast_force", 3.0f);
  auto r = make(m);
  ASSERT_TRUE(r->ok());
  vector3d b;
  state->compute_blast_vector(&b, *move_of(*r), r->fighter(1)->entity->handle);
  const vector3d expected = vector3d_scale(vector3d_unit(vector3d(1.0f, 0.2f, 0.0f)), 3.0f);
  EXPECT_NEAR(b.x, expected.x, 1e-4f);
  EXPECT_NEAR(b.y, expected.y, 1e-4f);
  EXPECT_NEAR(b.z, expected.z, 1e-4f);
}

}  // namespace

namespace {

class DamageAnimationState : public entity_test::world_fixture {};

// What the damage interface's counter chance reads of the victim's
// animation: layer 0's state and its two named floats, each only when there.
TEST_F(DamageAnimationState, ReadsTheBaseLayersStateAndItsCounterValues) {
  transition_test::subject plain("plain");
  damage_animation_state out;
  EXPECT_FALSE(ai_damage_animation_state(&plain.a, &out)) << "no animation-logic module";

  transition_test::subject v("victim");
  als_stand_in::scripted_system anim;
  auto* als = static_cast<als_inode*>(v.a.core->add_inode(new als_inode()));
  als->system = &anim.system;
  anim.base.current = h("Combat");
  anim.layer.floats[h("webcast_counter_chance")] = 0.5f;  // another layer's value is not read
  ASSERT_TRUE(ai_damage_animation_state(&v.a, &out));
  EXPECT_EQ(out.name, h("Combat"));
  EXPECT_FALSE(out.has_counter_chance);
  EXPECT_FALSE(out.has_counter_scale);

  anim.base.floats[h("webcast_counter_chance")] = 0.8f;
  anim.base.floats[h("webcast_counter_scale")] = 2.0f;
  ASSERT_TRUE(ai_damage_animation_state(&v.a, &out));
  EXPECT_TRUE(out.has_counter_chance);
  EXPECT_EQ(out.counter_chance, 0.8f);
  EXPECT_TRUE(out.has_counter_scale);
  EXPECT_EQ(out.counter_scale, 2.0f);
  als->system = nullptr;
}

}  // namespace
