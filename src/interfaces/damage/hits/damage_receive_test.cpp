// The damage path: a hit through armour, hit points, the death immunity,
// the lock threshold and overkill; the listener's flags; refused hits; web
// damage; credits and tallies; the events and calls in their order.

#include "interfaces/base/quest_event_sink.h"
#include "interfaces/damage/hits/damage_receive.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/stub_log.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/hits/damage_event.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/rpg_interface.h"
#include "script/events/brisc_library_parameter_event.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// What the victim heard and what the areas above were asked, in order.
struct journal {
  std::vector<std::string> lines;
  std::vector<float> lost;        // EXTENDED_DAMAGED2's number
  uint32_t set_listener_flags = 0;
  int32_t listener_damage = -1;   // >= 0: the listener rewrites the damage
  int32_t hp_seen_by_listener = -1;
  const damage_interface* victim_damage = nullptr;
  bool summon_exists = false;
  entity_base* ally = nullptr;
  std::vector<float> meter;       // + dealt by the ally, - taken by it
  std::vector<int32_t> game_events;
  int32_t quest_raw = -1;
};
// The service fakes and event callbacks capture nothing, so they reach the running test's journal
// through this pointer. SetUp points it at the fixture's log; it is null outside a test.
journal* g = nullptr;

// Members not assigned here keep the defaults the struct gives them. The answers that a test
// varies are read from the journal at call time, so a test can change them after the install.
interfaces_game_services fake_services() {
  interfaces_game_services s{};
  s.summon_manager_exists = [] { return g->summon_exists; };
  s.is_summoned_ally = [](const entity_base* e) { return e != nullptr && e == g->ally; };
  // The sign carries the direction, so one vector shows both amount and side: 10 dealt is stored
  // as 10, 10 taken as -10.
  s.summon_add_meter = [](bool dealt, float amount) { g->meter.push_back(dealt ? amount : -amount); };
  s.ai_notify_damaged = [](entity_base*, const damage_info&) { g->lines.push_back("ai damaged"); };
  s.ai_set_flag = [](entity_base*, uint32_t flag) { g->lines.push_back("ai flag " + std::to_string(flag)); };
  s.partial_body_hit = [](entity_base*, const vector3d&) { g->lines.push_back("partial body hit"); };
  s.quest_damage_dealt = [](uint32_t, entity_base*, int32_t raw, bool died, bool) {
    g->quest_raw = raw;
    g->lines.push_back(died ? "quest damage died" : "quest damage");
  };
  return s;
}

// Starts from a copy of the current sink and replaces one member, so the other quest calls behave
// as before.
quest_event_sink_services fake_quests() {
  quest_event_sink_services s = quest_event_sink();
  s.quest_game_event = [](int32_t e) { g->game_events.push_back(e); };
  return s;
}

class the_victim : public actor {
 public:
  explicit the_victim(const char* name) : actor(string_hash(name), 0) {}
  // The holder is a member and is destroyed before the base class. Clearing the pointer first
  // keeps the actor's destructor from finding a dead holder.
  ~the_victim() override { ai_holder = nullptr; }
  void give_ai() {
    // The core is only a non-null marker made from the holder's own address. No ai_core lives
    // there, so nothing in these tests may dereference it.
    holder.core = reinterpret_cast<ai_core*>(&holder);
    ai_holder = &holder;
  }
  ::ai_holder holder{};
};

enum who { nobody, hero, ordinary, exempt };

class DamageReceive : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    g = &log;
    services.emplace(interfaces_game, fake_services());
    quests.emplace(quest_event_sink, fake_quests());
    victim = std::make_unique<the_victim>("victim");
    victim->flags |= entity_base::flag_visible;
    victim->give_ai();
    d = create_damage_interface_on_demand(victim.get());
    // Only the victim gets its owner here. The hero's interface receives one in the single test
    // that makes the hero the target.
    d->set_owner(victim.get());
    hero_actor = std::make_unique<the_victim>("hero");
    hero_actor->set_hero(true);
    hero_actor->give_ai();
    hero_damage = create_damage_interface_on_demand(hero_actor.get());
    other = std::make_unique<the_victim>("other");
    other->give_ai();
    other_damage = create_damage_interface_on_demand(other.get());
    for (const char* n : {"DAMAGED", "DESTROYED", "EXTENDED_DAMAGED", "EXTENDED_DAMAGED2"}) listen(n);
  }
  // The actors go first, while the fakes and the journal still stand, so a call made during their
  // destruction has somewhere to land. g is cleared only after the fakes are removed, since they
  // dereference it unchecked.
  void TearDown() override {
    victim.reset();
    hero_actor.reset();
    other.reset();
    quests.reset();
    services.reset();
    g = nullptr;
    world_fixture::TearDown();
  }

  void listen(const char* name) {
    // The list is static because the callback captures nothing and receives only a number. An
    // index stays right when the vector reallocates, which a pointer to a string would not. SetUp
    // adds four names per test, so the second test in a process uses indices 4 to 7.
    static std::vector<std::string> texts;
    texts.push_back(name);
    victim->add_callback(
        h(name),
        [](event* ev, uint32_t, uint32_t index) {
          const std::string& n = texts[index];
          g->lines.push_back(n);
          if (n == "DAMAGED") {
            // This is the record the damage path goes on with, so what is written here changes the
            // hit itself and not just a report of it.
            damage_info* info = damage_event_info(ev);
            ASSERT_NE(info, nullptr);
            info->flags |= g->set_listener_flags;
            // Zero is a valid rewrite, which is why a negative value stands for leaving the damage
            // alone.
            if (g->listener_damage >= 0) info->damage = g->listener_damage;
            if (g->victim_damage != nullptr) g->hp_seen_by_listener = g->victim_damage->hit_points.current;
          }
          if (n == "EXTENDED_DAMAGED2")
            g->lost.push_back(static_cast<brisc_sle_EXTENDED_DAMAGED2_t*>(ev)->parameters.number);
        },
        static_cast<uint32_t>(texts.size() - 1), false);
  }

  // Exempt and ordinary are the same actor, told apart only by bit 29 of its flags2. The bit stays
  // set after the call, so a test that mixes the two has to clear it before it asks for an
  // ordinary attacker.
  entity_base* attacker_of(who w) {
    switch (w) {
      case hero: return hero_actor.get();
      case ordinary: return other.get();
      case exempt:
        other->flags2 |= 1u << 29;
        return other.get();
      default: return nullptr;
    }
  }

  // Goes in through apply_damage, so web damage is derived from the attack word before the hit is
  // received. Position and direction are fixed, and the return value is the damage after halving,
  // scaling and the listener.
  int32_t hit(entity_base* by, int32_t damage, uint32_t damage_flags = 0, uint8_t* received = nullptr,
              const quat3_record* a = nullptr, int32_t zone = damage_zone_none, uint32_t attack = 0,
              int32_t reaction_kind = 0) {
    const vector3d at(0, 0, 0), dir(0, 0, 1);
    return d->apply_damage(by, nullptr, damage, reaction_kind, 2, a, nullptr, at, dir, damage_flags, string_hash(),
                           at, zone, attack, received, 0);
  }
  int count(const char* line) const {
    int n = 0;
    for (const std::string& s : log.lines) n += s == line;
    return n;
  }

  journal log;
  std::optional<scoped_install<interfaces_game_services>> services;
  std::optional<scoped_install<quest_event_sink_services>> quests;
  std::unique_ptr<the_victim> victim, hero_actor, other;
  damage_interface* d = nullptr;
  damage_interface* hero_damage = nullptr;
  damage_interface* other_damage = nullptr;
};

TEST_F(DamageReceive, HitsThroughArmourHitPointsImmunityThresholdAndOverkill) {
  // Each row sets up the victim, strikes once and states what is left. Dealt is what reaches the
  // hit points, capped at those present, before immunity, the threshold or the armour-only flag
  // spare any: a hit of 40 on 10 hit points with death immunity deals 10 but takes 9.
  const struct {
    const char* name;
    who by;
    // Armour is used up first: 30 against 20 armour leaves 10 for the hit points. What exceeds the
    // hit points goes to overkill on a kill: 40 against 10 hit points takes 30 from 100 overkill,
    // leaving 70, and overkill stops at 0.
    int32_t hp, armour, overkill;
    uint32_t flags;        // the victim's
    // With a summon manager, an ordinary attacker cannot push hit points below this value: 60 less
    // 30 stops at 50, and a victim already at 40 loses nothing. The hero and a hit without an
    // attacker pass through it. At -1 the ordinary attacker can kill, but the blow costs just one
    // overkill point.
    int32_t threshold;
    // Between ordinary actors the damage is halved as an integer before this factor applies: 15
    // becomes 7, then 14 at 2.0. A hit that scaling alone would bring below 1 is raised to 1, as
    // with 1 at 0.3 from the hero, while a hit already halved to 0 stays 0.
    float modifier;
    bool summon;
    int32_t damage;
    // The value 8, bit 3, overrides death immunity: the same blow of 40 that would leave 1 hit
    // point then kills and draws on overkill.
    uint32_t damage_flags;
    // Bit 1 (value 2) cancels the hit and bit 0 lets it run with no damage. Both return 0 and
    // leave armour and hit points alone.
    uint32_t listener;     // flag bits the DAMAGED listener sets
    // Expected.
    int32_t result, hp_after, armour_after, overkill_after, dealt;
    // Means killed by this hit. A victim that starts at 0 hit points and only loses overkill
    // raises no second DESTROYED, so its row says false.
    bool died;
  } cases[] = {
      {"armour takes it all", hero, 100, 20, 100, 0, -1, 1.0f, false, 10, 0, 0, 10, 100, 10, 100, 0, false},
      {"armour then hit points", hero, 100, 20, 100, 0, -1, 1.0f, false, 30, 0, 0, 30, 90, 0, 100, 10, false},
      {"armour only spares hit points", hero, 100, 20, 100, damage_interface::flag_armour_only, -1, 1.0f, false,
       30, 0, 0, 30, 100, 0, 100, 10, false},
      {"armour disallowed", hero, 100, 20, 100, damage_interface::flag_armour_disallowed, -1, 1.0f, false, 30, 0, 0,
       30, 70, 20, 100, 30, false},
      {"a scaled hit is at least 1", hero, 100, 0, 100, 0, -1, 0.3f, false, 1, 0, 0, 1, 99, 0, 100, 1, false},
      {"halved to 0 between actors stays 0", ordinary, 100, 0, 100, 0, -1, 0.3f, false, 1, 0, 0, 0, 100, 0, 100, 0,
       false},
      {"halved before scaling", ordinary, 100, 0, 100, 0, -1, 2.0f, false, 15, 0, 0, 14, 86, 0, 100, 14, false},
      {"listener bit 1 cancels", hero, 100, 0, 100, 0, -1, 1.0f, false, 30, 0, 2, 0, 100, 0, 100, 0, false},
      {"listener bit 0 runs with 0", hero, 100, 5, 100, 0, -1, 1.0f, false, 30, 0, 1, 0, 100, 5, 100, 0, false},
      {"immune to death keeps 1", hero, 10, 0, 100, damage_interface::flag_death_immune_a, -1, 1.0f, false, 40, 0, 0,
       40, 1, 0, 100, 10, false},
      {"immune, overkill takes the blow", hero, 10, 0, 100,
       damage_interface::flag_death_immune_b | damage_interface::flag_immune_takes_overkill, -1, 1.0f, false, 40, 0,
       0, 40, 1, 0, 70, 10, false},
      {"damage flag 3 kills through immunity", hero, 10, 0, 100, damage_interface::flag_death_immune_a, -1, 1.0f,
       false, 40, 8, 0, 40, 0, 0, 70, 10, true},
      {"lock threshold 50 holds an ordinary attacker", ordinary, 60, 0, 100, 0, 50, 2.0f, true, 30, 0, 0, 30, 50, 0,
       100, 30, false},
      {"below the threshold already: no loss", ordinary, 40, 0, 100, 0, 50, 2.0f, true, 30, 0, 0, 30, 40, 0, 100, 30,
       false},
      {"the hero ignores the threshold", hero, 60, 0, 100, 0, 50, 1.0f, true, 30, 0, 0, 30, 30, 0, 100, 30, false},
      {"no summon manager, no threshold", ordinary, 60, 0, 100, 0, 50, 2.0f, false, 30, 0, 0, 30, 30, 0, 100, 30,
       false},
      {"default threshold -1 costs one overkill point", ordinary, 10, 0, 100, 0, -1, 2.0f, true, 40, 0, 0, 40, 0, 0,
       99, 10, true},
      {"the hero's blow uses the overkill", hero, 10, 0, 100, 0, -1, 1.0f, true, 40, 0, 0, 40, 0, 0, 70, 10, true},
      {"exempt attacker uses the overkill", exempt, 10, 0, 100, 0, -1, 2.0f, true, 40, 0, 0, 40, 0, 0, 70, 10, true},
      {"overkill runs dry", hero, 10, 0, 20, 0, -1, 1.0f, false, 40, 0, 0, 40, 0, 0, 0, 10, true},
      {"a dead victim with overkill takes more", hero, 0, 0, 50, 0, -1, 1.0f, false, 20, 0, 0, 20, 0, 0, 30, 0,
       false},
      {"the world's hit", nobody, 100, 0, 100, 0, 50, 1.0f, true, 70, 0, 0, 70, 30, 0, 100, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning into the same object keeps its address, so g stays valid while everything recorded
    // is dropped.
    log = journal{};
    log.summon_exists = c.summon;
    log.set_listener_flags = c.listener;
    // Has to come before attacker_of, which sets the bit again for an exempt row. Otherwise each
    // ordinary row after one would run as exempt.
    other->flags2 &= ~(1u << 29);
    hero_damage->damage_dealt = other_damage->damage_dealt = 0;
    d->hit_points.reset(c.hp, 0, 1000);
    d->armour.reset(c.armour, 0, 1000);
    d->overkill.reset(c.overkill, 0, 100);
    d->flags = c.flags;
    d->lock_threshold = c.threshold;
    d->damage_modifier = c.modifier;
    // Hero hits keep scale 1 from the modifier; between actors the halving
    // is undone by a modifier of 2 where the case wants whole numbers.
    entity_base* by = attacker_of(c.by);
    // The value 7 is neither answer the path gives, so the later check for 1 also proves that the
    // call wrote it.
    uint8_t received = 7;
    EXPECT_EQ(hit(by, c.damage, c.damage_flags, &received), c.result);
    EXPECT_EQ(d->hit_points.current, c.hp_after);
    EXPECT_EQ(d->armour.current, c.armour_after);
    EXPECT_EQ(d->overkill.current, c.overkill_after);
    const int32_t dealt = c.by == hero ? hero_damage->damage_dealt : (by != nullptr ? other_damage->damage_dealt : 0);
    EXPECT_EQ(dealt, c.dealt);
    EXPECT_EQ(count("DESTROYED"), c.died ? 1 : 0);
    EXPECT_EQ(received, 1);
    // The listener heard the hit before any hit point moved, and the
    // closing event tells what this call took.
    EXPECT_EQ(count("DAMAGED"), 1);
    // An assertion rather than an expectation, because the next line indexes the vector.
    ASSERT_EQ(log.lost.size(), 1u);
    // Compares with hit points lost, not damage dealt. For the row where the threshold holds 60 at
    // 50, this is 10 although 30 was dealt.
    EXPECT_EQ(log.lost[0], static_cast<float>(c.hp - c.hp_after));
    // The victim is reused, so a suspend request left by one row must not reach the next.
    victim->set_flags(entity_base::flag_request_suspended, false);
  }
}

TEST_F(DamageReceive, TheListenerChangesTheHitBeforeAnyHitPointMoves) {
  d->hit_points.reset(100, 0, 1000);
  log.listener_damage = 5;
  // The listener samples hit points only when this is set. Seeing 100 there and 95 afterwards
  // shows that the event comes before the subtraction.
  log.victim_damage = d;
  EXPECT_EQ(hit(hero_actor.get(), 50), 5);
  EXPECT_EQ(log.hp_seen_by_listener, 100);
  EXPECT_EQ(d->hit_points.current, 95);
  EXPECT_EQ(d->last_damage.damage, 5) << "the path reads what the listener left";
  ASSERT_GE(log.lines.size(), 2u);
  // DAMAGED is raised first, its script twin right after.
  EXPECT_EQ(log.lines[0], "DAMAGED");
  EXPECT_EQ(log.lines[1], "EXTENDED_DAMAGED");
  EXPECT_EQ(log.lines.back(), "EXTENDED_DAMAGED2");
}

TEST_F(DamageReceive, RefusedHitsRaiseNothingAndLeaveReceivedAtZero) {
  const struct {
    const char* name;
    uint32_t flags;
    uint32_t entity_flags2;
    who by;
  } cases[] = {
      {"invulnerable interface", damage_interface::flag_invulnerable, 0, hero},
      {"invulnerable entity", 0, entity_base::flags2_invulnerable, hero},
      {"only the hero damages it", damage_interface::flag_only_hero_damages, 0, ordinary},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log = journal{};
    d->hit_points.reset(100, 0, 1000);
    d->flags = c.flags;
    // Replaces just the invulnerable bit, so the victim's other entity flags survive from row to
    // row.
    victim->flags2 = (victim->flags2 & ~entity_base::flags2_invulnerable) | c.entity_flags2;
    uint8_t received = 7;
    EXPECT_EQ(hit(attacker_of(c.by), 30, 0, &received), 0);
    EXPECT_EQ(received, 0);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    EXPECT_EQ(d->hit_points.current, 100);
    // A refusal comes before the hit is counted, unlike a cancelled hit, which raises the counter
    // to 1.
    EXPECT_EQ(d->hit_counter, 0);
    // The kept record exists even after a refusal but holds zero damage, so a reader of it cannot
    // mistake the refused 30 for a hit taken.
    ASSERT_NE(d->kept_damage, nullptr);
    EXPECT_EQ(d->kept_damage->damage, 0);
    EXPECT_EQ(d->last_damage.attack, 0u);
  }
  victim->flags2 &= ~entity_base::flags2_invulnerable;
  // The hero may hit what only the hero may damage.
  d->flags = damage_interface::flag_only_hero_damages;
  EXPECT_EQ(hit(hero_actor.get(), 30), 30);

  // A dead victim without overkill ignores the hit silently.
  log = journal{};
  d->flags = 0;
  d->hit_points.reset(0, 0, 1000);
  // Overkill decides this case: with 50 left, a victim at 0 hit points still accepts a hit of 20,
  // with none it does not.
  d->overkill.reset(0, 0, 100);
  uint8_t received = 7;
  EXPECT_EQ(hit(hero_actor.get(), 30, 0, &received), 0);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(received, 0);
}

// Cancelling differs from refusing. The hit counter, its timer and the closing event still run;
// only the armour and hit point steps and the AI notice are left out.
TEST_F(DamageReceive, ACancelledHitStillCountsReactsAndCloses) {
  d->hit_points.reset(100, 0, 1000);
  log.set_listener_flags = 2;
  EXPECT_EQ(hit(hero_actor.get(), 30), 0);
  EXPECT_EQ(d->hit_points.current, 100);
  EXPECT_EQ(d->hit_counter, 1);
  EXPECT_EQ(d->hit_counter_timer, 1.0f);
  EXPECT_EQ(count("EXTENDED_DAMAGED2"), 1);
  EXPECT_EQ(d->flags & damage_interface::flag_damaged_this_frame, 0u) << "the damage steps were skipped";
  EXPECT_EQ(count("ai damaged"), 0);
}

TEST_F(DamageReceive, ASurvivingActorIsToldAndFlaggedUnlessItsAiHearsNothing) {
  d->hit_points.reset(100, 0, 1000);
  hit(hero_actor.get(), 10);
  EXPECT_EQ(count("ai damaged"), 1);
  EXPECT_EQ(count("ai flag 105"), 1);
  EXPECT_NE(d->flags & damage_interface::flag_damaged_this_frame, 0u);
  EXPECT_NE(d->flags & damage_interface::flag_queued_for_update, 0u);
  EXPECT_NE(hero_damage->flags & damage_interface::flag_dealt_this_frame, 0u);

  log = journal{};
  // Silences the damage notice alone. AI flag 105 does not depend on it and is still set.
  d->flags2 |= damage_interface::flag2_no_pain_sounds;
  hit(hero_actor.get(), 10);
  EXPECT_EQ(count("ai damaged"), 0);
  EXPECT_EQ(count("ai flag 105"), 1) << "the flag is set in either case";
}

TEST_F(DamageReceive, TheHeroIsCreditedOnlyForActorsWithAnAiCore) {
  d->hit_points.reset(100, 0, 1000);
  // Removes the marker core while the holder stays, so the test is about the core and not about a
  // missing holder.
  victim->holder.core = nullptr;
  hit(hero_actor.get(), 10);
  EXPECT_EQ(hero_damage->damage_dealt, 0);
  // An ordinary attacker is credited always.
  hit(other.get(), 20);
  // 20 arrives as 10 because damage between ordinary actors is halved.
  EXPECT_EQ(other_damage->damage_dealt, 10);
}

TEST_F(DamageReceive, SummonMeterCountsWhatTheAllyDealsAndTakes) {
  log.summon_exists = true;
  log.ally = other.get();
  d->hit_points.reset(100, 0, 1000);
  // Undoes the halving: 10 becomes 5 and then 10 again, so the meter shows a whole 10.
  d->damage_modifier = 2.0f;
  hit(other.get(), 10);
  EXPECT_EQ(log.meter, (std::vector<float>{10.0f}));
  // The ally's hits count for the quests as the hero's do.
  EXPECT_EQ(count("quest damage"), 1);
}

TEST_F(DamageReceive, QuestsHearOfTheHerosDamageAndTheHeroHearsGameEventFour) {
  d->hit_points.reset(10, 0, 1000);
  d->damage_modifier = 2.0f;
  hit(hero_actor.get(), 10);
  EXPECT_EQ(count("quest damage died"), 1);
  // Raw damage is not cut to what the victim had: 10 times the modifier 2 gives 20 although only
  // 10 hit points were left.
  EXPECT_EQ(log.quest_raw, 20) << "raw damage is scaled too";

  // An attack that keeps out of the statistics.
  log = journal{};
  // The previous hit killed the victim, and it must be alive again so that the silence below comes
  // from the attack's flag.
  d->hit_points.reset(100, 0, 1000);
  damage_attack_description attack{};
  attack.flags2 = attack_flag2_no_quest_statistics;
  // The attack travels as a 32-bit word, so its address must fit in 32 bits, and the description
  // has to outlive the call.
  hit(hero_actor.get(), 10, 0, nullptr, nullptr, damage_zone_none,
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&attack)));
  EXPECT_EQ(count("quest damage"), 0);

  // The hero hit by an ordinary attacker.
  log = journal{};
  damage_interface* hd = hero_damage;
  hd->hit_points.reset(100, 0, 1000);
  hd->set_owner(hero_actor.get());
  const vector3d at(0, 0, 0);
  // Calls the second half of the path directly, with the web damage given as 0 instead of being
  // worked out from an attack.
  hd->receive_damage(other.get(), nullptr, 10, 0.0f, 0, 2, nullptr, nullptr, at, at, 0, string_hash(), at,
                     damage_zone_none, 0, nullptr, 0);
  EXPECT_EQ(log.game_events, (std::vector<int32_t>{4}));
}

TEST_F(DamageReceive, ZoneMultiplierAndPartialBodyHit) {
  d->hit_points.reset(100, 0, 1000);
  // The trailing parentheses make each pointer null. A null entry is a zone the victim lacks,
  // which is what zone 4 relies on below.
  d->zones = new damage_zone*[damage_zone_count]();
  d->zones[1] = new damage_zone{1, 2, 0.1f, 2.0f};
  // The first field, -2, selects the partial body reaction and is also what reaction_a reports.
  const quat3_record partial(static_cast<uint32_t>(-2), 0.0f);
  EXPECT_EQ(hit(hero_actor.get(), 10, 0, nullptr, &partial, 1), 20);
  EXPECT_EQ(count("partial body hit"), 1);
  EXPECT_EQ(d->last_damage.reaction_a, -2);
  // A zone the victim lacks scales by 1.
  EXPECT_EQ(hit(hero_actor.get(), 10, 0, nullptr, nullptr, 4), 10);
  delete d->zones[1];
  delete[] d->zones;
  // The zones are freed by hand here, so the pointer must be null before the fixture destroys the
  // victim.
  d->zones = nullptr;
}

TEST_F(DamageReceive, WebDamageIsTheAttacksParameterTimesTheMultiplier) {
  web_subdue_info web{};
  web.web_maximum = 10.0f;
  web.web_points = 10.0f;
  web.subdue_decay = 0.1f;
  web.subdue_timer = 5.0f;
  // The interface borrows this local, so the pointer is cleared again before the test returns.
  d->web = &web;
  d->hit_points.reset(100, 0, 1000);

  damage_attack_description attack{};
  attack.params.set_float(h("web_damage"), 4.0f);
  const uint32_t word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&attack));
  // Without an attacker there is no multiplier to apply and the parameter comes back unchanged.
  EXPECT_EQ(damage_attack_web_damage(nullptr, word), 4.0f);
  EXPECT_EQ(damage_attack_web_damage(hero_actor.get(), 0), 0.0f) << "no parameter block, no web damage";

  // A hit of 0 still delivers its web damage: 10 points less 4 leaves 6.
  hit(other.get(), 0, 0, nullptr, nullptr, damage_zone_none, word);
  EXPECT_EQ(web.web_points, 6.0f);

  // Subdued now: the reaction becomes 0 and raw damage wears the subdue.
  const quat3_record none(static_cast<uint32_t>(-1), 0.0f);
  d->damage_modifier = 1.0f;
  hit(other.get(), 10, 0, nullptr, &none, damage_zone_none, word);
  EXPECT_EQ(web.web_points, 2.0f);
  // Two points are left after the second web hit, so 5 is enough to bring them to zero or below
  // and subdue the victim.
  attack.params.set_float(h("web_damage"), 5.0f);
  hit(other.get(), 10, 0, nullptr, &none, damage_zone_none, word);
  EXPECT_LE(web.web_points, 0.0f);
  EXPECT_EQ(d->last_damage.reaction_a, 0);
  // Only the third hit finds the victim subdued, so the timer falls once, from 5 by 10 times 0.1.
  // Raw damage is not halved between ordinary actors, otherwise 4.5 would remain.
  EXPECT_FLOAT_EQ(web.subdue_timer, 4.0f) << "10 raw points at 0.1 s each";
  d->web = nullptr;
  attack.params.release();
}

TEST_F(DamageReceive, AttackClassesFromTheFlagWord) {
  // Bits 16 and 17 together give class 0, and 17 alone falls back to 1, as do no bits or an
  // unrelated one. Bit 19 gives 2 even with bit 15 set; bit 15 alone gives 3 and bit 18 gives 4.
  const struct {
    uint32_t flags;
    uint32_t klass;
  } cases[] = {{0, 1}, {1u << 16 | 1u << 17, 0}, {1u << 17, 1}, {1u << 19 | 1u << 15, 2},
               {1u << 15, 3}, {1u << 18, 4}, {1u << 3, 1}};
  for (const auto& c : cases) {
    damage_attack_description attack{};
    attack.flags = c.flags;
    EXPECT_EQ(damage_interface::get_attack_class(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&attack))),
              c.klass)
        << std::hex << c.flags;
  }
  // A null attack counts as class 1, so callers need no check of their own.
  EXPECT_EQ(damage_interface::get_attack_class(0), 1u);

  // The hero's hit takes the victim's multiplier of its class.
  damage_attack_description attack{};
  attack.flags = 1u << 18;
  d->hit_points.reset(100, 0, 1000);
  // The scale belongs to class 4, which bit 18 selects, so the hero's 10 becomes 5.
  d->set_damage_scale(4, 0.5f);
  EXPECT_EQ(hit(hero_actor.get(), 10, 0, nullptr, nullptr, damage_zone_none,
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&attack))),
            5);
}

// Kinds run from 0 to 7, and anything else is dropped without an error. The first argument of
// get_tally picks dealt (0) or overkill (1).
TEST_F(DamageReceive, TalliesSkipKindsOutsideTheEight) {
  d->add_dealt_tally(3.0f, 7);
  d->add_overkill_tally(2.0f, 0);
  d->add_dealt_tally(9.0f, 8);
  d->add_overkill_tally(9.0f, -1);
  EXPECT_EQ(d->get_tally(0, 7), 3.0f);
  EXPECT_EQ(d->get_tally(1, 0), 2.0f);
  // Adding up both tallies shows that the two rejected amounts of 9 did not land in some other
  // kind: only 3 and 2 remain.
  float sum = 0.0f;
  for (int k = 0; k < 8; ++k) sum += d->get_tally(0, k) + d->get_tally(1, k);
  EXPECT_EQ(sum, 5.0f);
}

}  // namespace
