// Impact damage: the fall and wall formula with its thresholds, the
// die-on-impact bit, invulnerability set aside, the combo feed, the roof
// throw kill and the knockdown sphere.

#include "interfaces/base/quest_event_sink.h"
#include "interfaces/damage/hits/damage_impacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/events/event.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/combo_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/physical/physical_interface.h"

namespace {

// What the replaced services answer and record during one test. Their lambdas capture nothing and
// reach it through g, which is only set between SetUp and TearDown.
struct journal {
  std::vector<std::string> quest_events;
  uint32_t entered = 0;  // the entity the trigger answers
  bool ignores_knockdown = false;
} * g = nullptr;

// An actor that carries its own AI holder, so a test can choose whether it counts as an AI actor.
class body : public actor {
 public:
  explicit body(const char* name) : actor(string_hash(name), 0) {}
  // The holder is a member and is gone before the actor base is destroyed, so the base must not be
  // left pointing at it.
  ~body() override { ai_holder = nullptr; }
  void give_ai() {
    // This address is not a real ai_core and must not be read through. It only has to be non-null,
    // which is all that knockdown_sphere_on_enter asks of get_ai_core().
    holder.core = reinterpret_cast<ai_core*>(&holder);
    ai_holder = &holder;
  }
  ::ai_holder holder{};
};

class ImpactDamage : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    // Set before the services go in, because their lambdas read through g.
    g = &log;
    // Each service table is copied, changed in one entry and installed again, so the other entries
    // keep what they had.
    interfaces_game_services s = interfaces_game();
    s.trigger_entered_entity = [](uint32_t) { return g->entered; };
    services.emplace(interfaces_game, s);
    interfaces_ai_services ai = interfaces_ai();
    ai.ai_ignores_knockdown = [](entity_base*) { return g->ignores_knockdown; };
    ai_services.emplace(interfaces_ai, ai);
    quest_event_sink_services quests = quest_event_sink();
    // An event is kept as "kind name entity" in one string, so a single comparison checks all
    // three arguments.
    quests.quest_entity_event = [](int32_t kind, const char* name, uint32_t entity) {
      g->quest_events.push_back(std::to_string(kind) + " " + name + " " + std::to_string(entity));
    };
    quests_.emplace(quest_event_sink, quests);
    victim = std::make_unique<body>("victim");
    victim->give_ai();
    d = create_damage_interface_on_demand(victim.get());
    d->set_owner(victim.get());
    hero = std::make_unique<body>("hero");
    hero->set_hero(true);
  }
  // The bodies go first, while the services and g are still in place. The installs are then undone
  // in the reverse of their order in SetUp, before the world is torn down.
  void TearDown() override {
    victim.reset();
    hero.reset();
    quests_.reset();
    ai_services.reset();
    services.reset();
    g = nullptr;
    world_fixture::TearDown();
  }
  // Writes the hit points directly, not through set_hit_points, so preparing a case does not run
  // the interface's own handling of a change or a death.
  void set_hp(int32_t maximum, int32_t current) {
    d->hit_points.set_maximum(maximum);
    d->hit_points.set(current);
  }
  combo_interface* give_combo(entity_base* e) {
    return static_cast<combo_interface*>(interface_table_get_or_create(
        e, interface_type_combo, [] { return static_cast<generic_interface*>(new combo_interface()); }));
  }

  journal log;
  std::optional<scoped_install<interfaces_game_services>> services;
  std::optional<scoped_install<interfaces_ai_services>> ai_services;
  std::optional<scoped_install<quest_event_sink_services>> quests_;
  std::unique_ptr<body> victim;
  std::unique_ptr<body> hero;
  damage_interface* d = nullptr;
};

// t = (v - threshold) / range x 0.01, clamped to [0, 1]: a range is a
// hundredth of the speed it reads as, kept as the data expects it.
TEST_F(ImpactDamage, TheFallFormula) {
  // In the first row (60 - 10) / 100 x 0.01 = 0.005, and 500 x 0.005 = 2.5 is cut to 2. In the
  // fifth, 10.5 x 0.01 = 0.105 gives 52.5, cut to 52. The last row counts only because of its
  // minimum; its range is under 0.0001, so the division is skipped and the minimum of 3 is all
  // that is left.
  const struct {
    float threshold, range, speed, minimum;
    int32_t taken;
  } cases[] = {
      {10, 100, 60, 0, 2},        // t = 0.005 of 500
      {10, 100, 60, 5, 5},        // the minimum is more
      {10, 100, 10, 0, 0},        // at the threshold
      {10, 100, 10, 5, 5},        // a minimum is dealt all the same
      {10, 1, 20.5f, 0, 52},      // t = 0.105
      {10, 0.5f, 1000, 0, 500},   // t clamped at 1
      {0, 100, 60, 0, 0},         // no threshold: off
      {10, 0, 60, 0, 0},          // no range: off
      {10, 0.00005f, 60, 3, 3},   // too small a range gives t = 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threshold << " " << c.range << " " << c.speed << " " << c.minimum);
    // Refilled for every row, since one of them takes all 500.
    set_hp(500, 500);
    d->fall_speed_threshold = c.threshold;
    d->fall_per_point = c.range;
    EXPECT_EQ(d->apply_fall_damage(c.speed, c.minimum, nullptr, 5), c.taken);
    EXPECT_EQ(d->hit_points.current, 500 - c.taken);
  }
}

TEST_F(ImpactDamage, TheWallFormulaAndItsAngleLimit) {
  // The speed and angle thresholds stay at their defaults of 10 and 45. The angle test takes the
  // absolute value and is strict, so -44 passes and 45 does not. A minimum overrides the angle: at
  // 90 the formula's 2 points are raised to 5.
  const struct {
    float range, speed, lateral, minimum;
    int32_t taken;
  } cases[] = {
      {100, 60, 0, 0, 2},   {100, 60, -44, 0, 2}, {100, 60, 45, 0, 0},  // the limit is 45
      {100, 60, 90, 5, 5},  {100, 10, 0, 0, 0},   {0, 60, 0, 0, 0},
      {1, 20.5f, -1, 0, 52},  // the wounded state's lateral value passes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range << " " << c.speed << " " << c.lateral << " " << c.minimum);
    set_hp(500, 500);
    d->wall_speed_range = c.range;
    EXPECT_EQ(d->apply_wall_damage(c.speed, c.lateral, c.minimum, nullptr), c.taken);
    EXPECT_EQ(d->hit_points.current, 500 - c.taken);
  }
  // Kept in the spare word at 316, reset to 1: a hit 10 above the threshold
  // costs a tenth.
  damage_interface fresh;
  EXPECT_EQ(fresh.wall_speed_range, 1.0f);
  EXPECT_EQ(fresh.wall_speed_threshold, 10.0f);
  EXPECT_EQ(offsetof(damage_interface, wall_speed_range), 316u);
}

TEST_F(ImpactDamage, AnImpactHurtsTheInvulnerableAndIsKeptForTheReactions) {
  set_hp(500, 500);
  d->fall_per_point = 100.0f;
  d->flags |= damage_interface::flag_invulnerable;
  EXPECT_EQ(d->apply_fall_damage(60, 0, nullptr, 5), 2);
  EXPECT_NE(d->flags & damage_interface::flag_invulnerable, 0u) << "put back afterwards";
  // Must end the test when null, because the next line reads through the pointer.
  ASSERT_NE(d->kept_damage, nullptr);
  EXPECT_EQ(d->kept_damage->damage, d->last_damage.damage);
}

TEST_F(ImpactDamage, DieOnImpactKillsOnAnyLanding) {
  set_hp(500, 300);
  d->flags |= damage_interface::flag_die_on_impact;
  // A speed of 0.5 with no minimum would normally cost nothing. The flag is tested before the
  // thresholds, so the landing still takes everything and answers the old 300.
  EXPECT_EQ(d->apply_fall_damage(0.5f, 0, nullptr, 5), 300) << "the hit points it had";
  EXPECT_EQ(d->hit_points.current, 0);
  EXPECT_FALSE(d->is_alive());
  EXPECT_EQ(d->apply_fall_damage(0.5f, 0, nullptr, 5), 0) << "already dead";
}

// A dead thrown enemy landing above 22 from the hero's impact kind 4.
TEST_F(ImpactDamage, TheRoofThrowKill) {
  // Each row after the first breaks one condition of the report. The speed test is strict, so
  // exactly 22 is not enough.
  const struct {
    const char* name;
    bool by_hero;
    uint32_t kind;
    float speed;
    int32_t hp;
    bool reported;
  } cases[] = {
      {"the kill", true, 4, 22.5f, 10, true},
      {"at 22", true, 4, 22.0f, 10, false},
      {"a landing of kind 5", true, 5, 30.0f, 10, false},
      {"thrown by another", false, 4, 30.0f, 10, false},
      {"survived", true, 4, 30.0f, 900, false},
  };
  body other("other");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.quest_events.clear();
    set_hp(1000, c.hp);
    // The report also needs the overkill points to be used up, so they are emptied to leave only
    // the row's own condition open.
    d->overkill.set(0);
    // The minimum of 50 makes the impact count at any speed and is enough to kill at 10 hit
    // points, but not at 900.
    d->apply_fall_damage(c.speed, 50, c.by_hero ? static_cast<entity_base*>(hero.get()) : &other, c.kind);
    const std::vector<std::string> none;
    EXPECT_EQ(log.quest_events, c.reported ? std::vector<std::string>{"5 ROOF_THROW_KILL 0"} : none);
  }
}

TEST_F(ImpactDamage, HardImpactsFeedTheAttackersCombo) {
  combo_interface* combo = give_combo(hero.get());
  set_hp(1000, 1000);
  // At speed 0 the formula gives nothing, so the minimum is the number of points. 20 lies in the
  // band above 10 and up to 50, which only holds a running combo; 60 is above it and counts as a
  // hit.
  d->apply_fall_damage(0, 20, hero.get(), 5);
  EXPECT_EQ(combo->hit_count, 0) << "no combo running: nothing to hold";
  d->apply_fall_damage(0, 60, hero.get(), 5);
  EXPECT_EQ(combo->hit_count, 1);
  EXPECT_EQ(combo->kind_flags[combo_interface::kind_ground], 1);
  d->apply_fall_damage(0, 20, hero.get(), 5);
  EXPECT_FLOAT_EQ(combo->hold_time, 1.0f / 6.0f);
  EXPECT_EQ(combo->hit_count, 1);
  // A wall hit has no such bands: even this single point raises the counter.
  d->apply_wall_damage(0, 0, 1, hero.get());
  EXPECT_EQ(combo->hit_count, 2) << "every wall hit counts";
  EXPECT_EQ(combo->kind_flags[combo_interface::kind_wall], 1);
}

// ---- the knockdown sphere ----

class Knockdown : public ImpactDamage {
 protected:
  // The flier stands at the origin and the victim at (3, 0, 4), 5 away, so the direction between
  // them is (0.6, 0, 0.8).
  void SetUp() override {
    ImpactDamage::SetUp();
    flier = std::make_unique<body>("flier");
    flier->set_abs_position(vector3d(0, 0, 0));
    flying = create_physical_interface_on_demand(flier.get());
    flying->set_owner(flier.get());
    // A plain entity will do: the callback only needs a handle that resolves, and who entered
    // comes from the journal.
    sphere = std::make_unique<entity>(string_hash("double_sphere_trigger"), 0u);
    victim->set_abs_position(vector3d(3, 0, 4));
    log.entered = victim->handle;
  }
  void TearDown() override {
    sphere.reset();
    flier.reset();
    ImpactDamage::TearDown();
  }
  // The velocity lies along one axis, so its length is the speed given.
  void fly_at(float speed) { flying->set_velocity(vector3d(speed, 0, 0)); }
  // Whether the entered actor took the knockdown hit. Between actors that
  // are not the hero the damage path halves the one point to nothing: the
  // hit is its reaction and push.
  bool knocked(const damage_interface* hit) const { return hit->last_damage.attacker == flier->handle; }
  // Calls the callback directly, with the trigger as recipient and the flier as data. The victim's
  // last damage is cleared first, or a hit from an earlier call would still name the flier as
  // attacker.
  void enter() {
    d->last_damage = damage_summary_of(damage_info());
    event e(string_hash("ENTER"), false);
    knockdown_sphere_on_enter(&e, sphere->handle, flier->handle);
  }

  std::unique_ptr<body> flier;
  physical_interface* flying = nullptr;
  std::unique_ptr<entity> sphere;
};

TEST_F(Knockdown, AFastFlierKnocksDownWhatItPasses) {
  // The speed must exceed 5, so 5.0 itself does nothing. The last row is a hit, and the checks
  // after the loop read its push.
  const struct {
    float speed;
    bool knocked;
  } cases[] = {{5.0f, false}, {5.1f, true}, {20.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    fly_at(c.speed);
    enter();
    EXPECT_EQ(knocked(d), c.knocked);
  }
  // Away from the flier along the ground, and up.
  const vector3d& push = d->last_damage.third_vector;
  // Five times the flat direction (0.6, 0, 0.8), with 5 added upwards, gives (3, 5, 4).
  EXPECT_FLOAT_EQ(push.x, 3.0f);
  EXPECT_FLOAT_EQ(push.y, 5.0f);
  EXPECT_FLOAT_EQ(push.z, 4.0f);
  EXPECT_FLOAT_EQ(d->last_damage.direction.x, 0.6f);
}

TEST_F(Knockdown, OneStraightAboveIsPushedStraightUp) {
  // The direction is (0, 1, 0) and its flat length 0. The callback then uses a zero vector instead
  // of dividing, which leaves only the upward 5.
  victim->set_abs_position(vector3d(0, 2, 0));
  fly_at(10.0f);
  enter();
  const vector3d& push = d->last_damage.third_vector;
  EXPECT_EQ(push.x, 0.0f);
  EXPECT_EQ(push.y, 5.0f);
  EXPECT_EQ(push.z, 0.0f);
  EXPECT_EQ(d->last_damage.direction.y, 1.0f);
  EXPECT_TRUE(knocked(d));
}

TEST_F(Knockdown, WhoIsNotKnockedDown) {
  // Has a damage interface like the other candidates, so the missing AI is what rules it out.
  body no_ai("no_ai");
  create_damage_interface_on_demand(&no_ai)->set_owner(&no_ai);
  body hero_too("hero_too");
  hero_too.give_ai();
  hero_too.set_hero(true);
  create_damage_interface_on_demand(&hero_too)->set_owner(&hero_too);
  body flier_too("flier_too");
  flier_too.give_ai();
  create_damage_interface_on_demand(&flier_too)->set_owner(&flier_too);
  physical_interface* own = create_physical_interface_on_demand(&flier_too);
  own->set_owner(&flier_too);
  entity own_sphere(string_hash("own_sphere"), 0u);
  // The handle of an existing entity as weapon trigger is what makes this body a flier with a
  // sphere.
  own->weapon_trigger = own_sphere.handle;
  EXPECT_TRUE(own->has_knockdown_sphere());
  // The carrier would pass every other test.
  flier->give_ai();
  create_damage_interface_on_demand(flier.get())->set_owner(flier.get());
  fly_at(20.0f);

  const struct {
    const char* name;
    entity_base* who;
  } cases[] = {
      {"no AI", &no_ai}, {"the hero", &hero_too}, {"a flier itself", &flier_too}, {"the carrier", flier.get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.entered = c.who->handle;
    damage_interface* hit = damage_interface_of(c.who);
    // enter() clears only the victim's record, so the candidate's own must be cleared here.
    hit->last_damage = damage_summary_of(damage_info());
    enter();
    EXPECT_FALSE(knocked(hit));
  }
  // The same flight does knock down an ordinary victim, so the refusals above come from the
  // candidates and not from the setup.
  log.entered = victim->handle;
  enter();
  EXPECT_TRUE(knocked(d)) << "the victim itself is";
  set_hp(1000, 0);
  enter();
  EXPECT_FALSE(knocked(d)) << "the dead";
  // Alive again, so that the AI's answer is the only reason left to refuse.
  set_hp(1000, 1000);
  log.ignores_knockdown = true;
  enter();
  EXPECT_FALSE(knocked(d)) << "an AI in the mode that ignores it";
  // A trigger handle of 0 means no sphere.
  own->weapon_trigger = 0;
  EXPECT_FALSE(own->has_knockdown_sphere());
}

}  // namespace
