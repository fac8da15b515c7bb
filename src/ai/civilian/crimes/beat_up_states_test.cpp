#include "ai/civilian/crimes/beat_up_states.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/civilian/crimes/crime_pair_test_support.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/framework/states/state_machine.h"
#include "ai/names/state_exit_code.h"
#include "ai/teams/ai_team_relations.h"
#include "fixtures/scripts/script_ref_table_scope.h"

namespace {

using crime_pair_test::h;

// The aggressor's fighting modules: the combat target module and the brain
// (which keeps its numbers in a script array).
class BeatUp : public crime_pair_test::fixture {
 protected:
  void SetUp() override {
    crime_pair_test::fixture::SetUp();
    ai_team_relations_init();
    ai_team_relations_reset();
    ref_table = std::make_unique<script_ref_table_scope>();
  }
  void TearDown() override {
    ref_table.reset();
    ai_team_relations_init();
    crime_pair_test::fixture::TearDown();
  }
  struct fight : crime_pair_test::pair {
    fight() {
      cpu = static_cast<cpu_combat_inode*>(g.a.core->add_inode(new cpu_combat_inode()));
      ct = static_cast<combat_target_inode*>(g.a.core->add_inode(new combat_target_inode()));
    }
    ~fight() {
      cpu->leave_pie();
      ct->params().release();
    }
    uint32_t desired() const {
      uint32_t handle = 0;
      ct->params().get_entity(&handle, h("desired_target"), 0, nullptr);
      return handle;
    }
    cpu_combat_inode* cpu;
    combat_target_inode* ct;
  };
  std::unique_ptr<script_ref_table_scope> ref_table;
};

// Who else the combat target module names once the fight runs (injected
// over the victim it chose), and at what threat level.
enum class opponent { none, victim, hero_team, police, varnok, gang, no_team, crate };

// The fight's idle: its entry marks a victim it may claim as beaten and
// makes it the desired target; its frame gives up a lost victim and leaves
// for an opponent it has seen, as a hostage taking when that one is of the
// law.
TEST_F(BeatUp, TheFightsIdleTable) {
  struct row {
    const char* what;
    int32_t entry;
    bool bound_to_self;
    opponent other;
    uint32_t level;
    int32_t record;  // after the entry
    uint32_t exit;
  };
  const row rows[] = {
      {"approached, alone with the victim", CIV_BEAT_UP_APPROACHED, true, opponent::victim, 4, CIV_BEATEN, NO_EXIT},
      {"taken over from the harassment", CIV_HARASSED, true, opponent::victim, 4, CIV_BEATEN, NO_EXIT},
      {"beaten already", CIV_BEATEN, true, opponent::victim, 4, CIV_BEATEN, NO_EXIT},
      {"another aggressor's victim", CIV_BEAT_UP_APPROACHED, false, opponent::victim, 4, CIV_BEAT_UP_APPROACHED,
       EXIT_WITH_THREAT_LOST},
      {"the hero's team", CIV_BEAT_UP_APPROACHED, true, opponent::hero_team, 4, CIV_BEATEN, EXIT_WITH_THREAT_LOST},
      {"the police", CIV_BEAT_UP_APPROACHED, true, opponent::police, 4, CIV_BEATEN, EXIT_WITH_TAKE_HOSTAGE},
      {"the police, forced", CIV_BEAT_UP_APPROACHED, true, opponent::police, 5, CIV_BEATEN, EXIT_WITH_TAKE_HOSTAGE},
      {"the agency", CIV_BEAT_UP_APPROACHED, true, opponent::varnok, 4, CIV_BEATEN, EXIT_WITH_TAKE_HOSTAGE},
      {"the police only in combat", CIV_BEAT_UP_APPROACHED, true, opponent::police, 3, CIV_BEATEN, NO_EXIT},
      {"a gang member", CIV_BEAT_UP_APPROACHED, true, opponent::gang, 4, CIV_BEATEN, EXIT_WITH_THREAT_LOST},
      {"an actor of no team", CIV_BEAT_UP_APPROACHED, true, opponent::no_team, 4, CIV_BEATEN, EXIT_WITH_THREAT_LOST},
      {"something that is not an actor", CIV_BEAT_UP_APPROACHED, true, opponent::crate, 4, CIV_BEATEN, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fight f;
    civilian_test::person hero_team("quellan", ai_team::TEAM_QUELLAN), police("officer", ai_team::TEAM_POLICE),
        varnok("agent", ai_team::TEAM_VARNOK), gang("gang", ai_team::TEAM_GANG_B),
        no_team("stranger", ai_team::TEAM_NONE);
    entity crate(string_hash("crate"), 0u);
    f.victim_in(r.entry, r.bound_to_self);
    if (r.entry == CIV_BEATEN) f.c.module->mark_beaten();
    civ_beat_up_state s;
    s.activate(&f.g.machine, &f.node, nullptr, 0);
    EXPECT_EQ(f.c.module->victim_state, r.record);
    EXPECT_EQ((f.c.damage->flags & 0x200) != 0, r.record == CIV_BEATEN) << "the beaten mark";
    EXPECT_EQ(f.desired(), f.c.a.handle);
    EXPECT_EQ(f.ct->get_target_entity(), &f.c.a) << "the victim is the combat target";

    const entity_base* injected[] = {nullptr, &f.c.a, &hero_team.a, &police.a, &varnok.a,
                                     &gang.a, &no_team.a, &crate};
    const entity_base* o = injected[static_cast<int>(r.other)];
    f.ct->target.init(o != nullptr ? o->handle : 0);
    f.ct->target_status = r.level;
    EXPECT_EQ(s.frame_advance(0.1f), r.exit);
    state_graph_node next;
    next.class_hash = civ_beat_up_move_to_attack_state::mash_class_hash;
    s.deactivate(&next);
  }
}

// The combat idle's own exits pass through while the victim is beaten; a
// victim lost ends the fight whatever the idle says.
TEST_F(BeatUp, TheIdlesOwnExitsPassOnlyWhileTheVictimIsBeaten) {
  fight f;
  f.victim_in(CIV_BEAT_UP_APPROACHED);
  civ_beat_up_state s;
  s.activate(&f.g.machine, &f.node, nullptr, 0);
  f.ct->target.init(0);
  f.ct->target_status = combat_target_inode::status_dead;
  EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_THREAT_DEAD) << "the combat idle's own exit";
  f.c.module->release();
  EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_THREAT_LOST);
  s.deactivate(nullptr);
}

// The step before a blow: any combat target other than the victim ends it,
// at any threat level; so does a victim no longer beaten.
TEST_F(BeatUp, TheMoveToAttackEndsForAnyOtherTarget) {
  struct row {
    const char* what;
    opponent target;
    uint32_t level;
    bool beaten;
    bool found;
    uint32_t exit;
  };
  const row rows[] = {
      // The base step answers failure on every frame the idle runs: the
      // node's exits do the work.
      {"the victim", opponent::victim, 4, true, true, EXIT_WITH_FAILURE},
      {"no target", opponent::none, 0, true, true, EXIT_WITH_FAILURE},
      {"a gang member only in combat", opponent::gang, 3, true, true, EXIT_WITH_THREAT_LOST},
      {"something that is not an actor", opponent::crate, 1, true, true, EXIT_WITH_THREAT_LOST},
      {"the victim, freed", opponent::victim, 4, false, true, EXIT_WITH_THREAT_LOST},
      {"no victim", opponent::victim, 4, true, false, EXIT_WITH_THREAT_LOST},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fight f;
    civilian_test::person gang("gang", ai_team::TEAM_GANG_B);
    entity crate(string_hash("crate"), 0u);
    f.victim_in(r.beaten ? CIV_BEATEN : CIV_FREE);
    const entity_base* injected[] = {nullptr, &f.c.a, nullptr, nullptr, nullptr, &gang.a, nullptr, &crate};
    const entity_base* o = injected[static_cast<int>(r.target)];
    f.ct->target.init(o != nullptr ? o->handle : 0);
    f.ct->target_status = r.level;
    if (!r.found) f.g.module->set_target(target_hit_info(0));
    civ_beat_up_move_to_attack_state s;
    s.activate(&f.g.machine, &f.node, nullptr, 0);
    EXPECT_EQ(s.frame_advance(0.1f), r.exit);
    state_graph_node next;
    next.class_hash = civ_beat_up_state::mash_class_hash;
    s.deactivate(&next);
  }
}

// A state bound to its machine without the fight's activation.
template <class S>
struct bound : S {
  void bind(state_machine* m) { this->machine = m; }
};

// Moving between the three aggressor states keeps the victim and the desired
// target. Leaving the idle for a hostage taking or an abduction keeps the
// victim bound but drops the desired target; the other two let the victim
// go on every way out of the fight.
TEST_F(BeatUp, LeavingTheFight) {
  enum class from { idle, move, blows };
  struct row {
    from state;
    const char* next;  // null: the machine ends
    bool keeps_victim;
    bool keeps_desired;
  };
  const row rows[] = {
      {from::idle, "civ_beat_up_move_to_attack_state", true, true},
      {from::idle, "civ_beat_up_cpu_combat_state", true, true},
      {from::idle, "civ_beat_up_state", true, true},
      {from::idle, "take_hostage_state", true, false},
      {from::idle, "abduction_state", true, false},
      {from::idle, "biped_idle_state", false, false},
      {from::idle, nullptr, false, false},
      {from::move, "civ_beat_up_cpu_combat_state", true, true},
      {from::move, "civ_beat_up_state", true, true},
      {from::move, "take_hostage_state", false, false},
      {from::move, nullptr, false, false},
      {from::blows, "civ_beat_up_state", true, true},
      {from::blows, "civ_beat_up_move_to_attack_state", true, true},
      {from::blows, "abduction_state", false, false},
      {from::blows, "biped_idle_state", false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.state));
    SCOPED_TRACE(r.next != nullptr ? r.next : "none");
    fight f;
    f.victim_in(CIV_BEATEN);
    f.c.module->mark_beaten();
    f.ct->set_desired_target(f.c.a.handle);
    state_graph_node next;
    if (r.next != nullptr) next.class_hash = h(r.next);
    const state_graph_node* to = r.next != nullptr ? &next : nullptr;
    switch (r.state) {
      case from::idle: {
        bound<civ_beat_up_state> s;
        s.bind(&f.g.machine);
        s.deactivate(to);
        break;
      }
      case from::move: {
        bound<civ_beat_up_move_to_attack_state> s;
        s.bind(&f.g.machine);
        s.deactivate(to);
        break;
      }
      case from::blows: {
        bound<civ_beat_up_cpu_combat_state> s;
        s.bind(&f.g.machine);
        s.deactivate(to);
        break;
      }
    }
    if (r.keeps_victim) {
      EXPECT_EQ(f.c.module->victim_state, CIV_BEATEN);
      EXPECT_EQ(f.c.module->aggressor, f.g.a.handle);
      EXPECT_EQ(f.g.module->get_target_entity(), &f.c.a);
    } else {
      EXPECT_EQ(f.c.module->victim_state, CIV_FREE);
      EXPECT_EQ(f.c.damage->flags & 0x200, 0u) << "the beaten mark cleared";
      EXPECT_EQ(f.g.module->get_target_entity(), nullptr);
    }
    EXPECT_EQ(f.desired(), r.keeps_desired ? f.c.a.handle : 0u);
  }
}

// ---- the victim ----

class BeatUpVictim : public crime_pair_test::fixture {};

// The first escape attempt comes 2 to 4 s after the entry, not a frame
// before; the entry resets the morale.
TEST_F(BeatUpVictim, TheFirstAttemptComesTwoToFourSecondsIn) {
  for (unsigned seed : {1u, 7u, 99u, 1234u}) {
    SCOPED_TRACE(seed);
    crime_pair_test::pair p;
    auto* fear = static_cast<std_fear_inode*>(p.c.a.core->add_inode(new std_fear_inode()));
    fear->scared = 1;
    p.victim_in(CIV_BEATEN);
    std::srand(seed);
    const float delay = 3.0f + (static_cast<float>(std::rand()) / 32767.0f * 2.0f - 1.0f);
    std::srand(seed);
    civ_beat_up_victim_state s;
    s.activate(&p.c.machine, nullptr, nullptr, 0);
    EXPECT_FLOAT_EQ(s.flee_timer, delay);
    EXPECT_GE(s.flee_timer, 2.0f);
    EXPECT_LE(s.flee_timer, 4.0f);
    EXPECT_EQ(fear->scared, 0) << "the morale reset";
    EXPECT_EQ(s.frame_advance(delay - 0.01f), NO_EXIT);
    EXPECT_EQ(fear->scared, 0) << "no attempt yet";
    // The attempt itself: either outcome draws the next delay.
    const uint32_t code = s.frame_advance(0.02f);
    EXPECT_TRUE(code == NO_EXIT || code == EXIT_WITH_FLEE) << code;
    EXPECT_GE(s.flee_timer, 2.0f);
    EXPECT_LE(s.flee_timer, 4.0f);
    s.deactivate(nullptr);
  }
}

// Over many attempts about half succeed; each success scares the victim by
// its aggressor for 2 to 4 s and leaves the fear module no flee or cower of
// its own to start.
TEST_F(BeatUpVictim, HalfTheAttemptsSucceed) {
  crime_pair_test::pair p;
  auto* fear = static_cast<std_fear_inode*>(p.c.a.core->add_inode(new std_fear_inode()));
  p.victim_in(CIV_BEAT_UP_APPROACHED);
  std::srand(5);
  int escapes = 0;
  const int attempts = 400;
  for (int i = 0; i < attempts; ++i) {
    civ_beat_up_victim_state s;
    s.activate(&p.c.machine, nullptr, nullptr, 0);
    const uint32_t code = s.frame_advance(4.0f);
    ASSERT_TRUE(code == NO_EXIT || code == EXIT_WITH_FLEE) << code;
    if (code == EXIT_WITH_FLEE) {
      ++escapes;
      EXPECT_EQ(fear->scared, 1);
      EXPECT_EQ(fear->fear_source, p.g.a.handle);
      EXPECT_GE(fear->recover_timer, 2.0f);
      EXPECT_LE(fear->recover_timer, 4.0f);
      EXPECT_EQ(fear->flee_requested, 0);
      EXPECT_EQ(fear->cower_requested, 0);
    }
    s.deactivate(nullptr);
  }
  EXPECT_GT(escapes, attempts * 2 / 5);
  EXPECT_LT(escapes, attempts * 3 / 5);
}

// The victim turns to face its attacker, at once, wherever it stands.
TEST_F(BeatUpVictim, TheVictimFacesItsAttacker) {
  crime_pair_test::pair p;
  crime_pair_test::facing_layer layer(p.c.a.core);
  p.victim_in(CIV_BEATEN);
  p.c.at(vector3d(3.0f, 0.0f, 4.0f));
  civ_beat_up_victim_state s;
  s.activate(&p.c.machine, nullptr, nullptr, 0);
  ASSERT_EQ(s.frame_advance(0.1f), uint32_t{NO_EXIT});
  const vector3d f = crime_pair_test::last_facing(p.c.anim.base);
  EXPECT_NEAR(f.x, -0.6f, 1e-5f);
  EXPECT_NEAR(f.z, -0.8f, 1e-5f);
  s.deactivate(nullptr);
}

// Without a fear module the victim never gets away; once the record says
// anything but approached or beaten for a beat-up, the state ends at its
// next frame.
TEST_F(BeatUpVictim, TheRecordDecidesWhetherTheVictimStays) {
  struct row {
    int32_t victim;
    bool fear;
    uint32_t exit;  // after 4 s, one attempt or none
  };
  const row rows[] = {{CIV_BEATEN, false, NO_EXIT}, {CIV_BEAT_UP_APPROACHED, false, NO_EXIT},
                      {CIV_FREE, true, EXIT_WITH_SUCCESS}, {CIV_HARASSED, true, EXIT_WITH_SUCCESS},
                      {CIV_HOSTAGE_HELD, true, EXIT_WITH_SUCCESS}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.victim);
    crime_pair_test::pair p;
    if (r.fear) p.c.a.core->add_inode(new std_fear_inode());
    p.victim_in(CIV_BEATEN);
    civ_beat_up_victim_state s;
    s.activate(&p.c.machine, nullptr, nullptr, 0);
    EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
    p.c.module->victim_state = r.victim;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(s.frame_advance(4.0f), r.exit) << "attempt " << i;
    s.deactivate(nullptr);
  }
}

}  // namespace
