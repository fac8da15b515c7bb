#include "ai/behaviours/fear_inode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "ai/civilian/attraction_points.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/default_state_transition.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/transitions/default_state_transitions.h"
#include "ai/traffic/road/road_network_test_support.h"
#include "ai/transitions/transition_test_support.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/params/param_values.h"

namespace {

using transition_test::subject;

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }

// One actor with a live core and a fear module of its own.
struct frightened : subject {
  explicit frightened(const char* name, uint32_t team = ai_team::TEAM_CIVILIAN) : subject(name) {
    a.core->team = team;
    a.core->alive = 1;
    fear = static_cast<std_fear_inode*>(a.core->add_inode(new std_fear_inode()));
  }
  // A float-variance parameter with no variance: one draw, a known value.
  void fixed(const char* name, float value) { fear->params().set_float_variance(h(name), float_variance{value, 0.0f}); }
  std_fear_inode* fear;
};

class FearModule : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
    ai_team_relations_init();
    bind_fear_inode_mash_class();
  }
  void TearDown() override {
    ai_team_relations_init();
    world_fixture::TearDown();
  }
};

TEST_F(FearModule, EventsMoveMoraleByTheirParameterAndScale) {
  frightened f("ped");
  f.fixed("FEAR_SURPRISE", -0.5f);
  f.fear->params().set_float(h("internal_fear_mul"), 0.5f);
  frightened threat("threat");
  f.fear->on_fear_event(fear_event::surprise, &threat.a, 2.0f);
  EXPECT_FLOAT_EQ(f.fear->morale, -0.5f) << "-0.5 x amount 2 x multiplier 0.5";
  EXPECT_EQ(f.fear->fear_source, threat.a.handle);
  EXPECT_EQ(f.fear->check_timer, 0.0f) << "checked at once";
  EXPECT_EQ(f.fear->event_hold, 0.5f);
  f.fear->on_fear_event(fear_event::surprise, nullptr, 4.0f);
  EXPECT_EQ(f.fear->morale, -1.0f) << "clamped";
  EXPECT_EQ(f.fear->fear_source, threat.a.handle) << "no source keeps the old one";

  // A scared actor's morale stays where it is.
  f.fear->morale = -0.2f;
  f.fear->scared = 1;
  f.fear->on_fear_event(fear_event::surprise, nullptr, 1.0f);
  EXPECT_EQ(f.fear->morale, -0.2f);
}

// Bravado (events 10, 11 and 13 with a non-negative amount) on a scared
// actor: no longer scared, morale up; the pending requests stay for the
// transition to consume.
TEST_F(FearModule, BravadoCalmsAScaredActorButLeavesItsRequests) {
  struct row {
    uint32_t event;
    float amount;
    bool bravado;
  };
  const row rows[] = {{fear_event::bravado_separator, 1.0f, true},
                      {fear_event::bravado_commander_boost, 1.0f, true},
                      {fear_event::combat_morale_damage, 0.0f, true},
                      {fear_event::combat_morale_damage, 0.3f, true},
                      {fear_event::combat_morale_damage, -0.3f, false}};
  for (const row& r : rows) {
    frightened f("ped");
    f.fixed("BRAVADO_SEPERATOR", 0.25f);
    f.fear->params().set_float(h("internal_bravado_mul"), 2.0f);
    f.fear->morale = -0.1f;
    f.fear->scared = 1;
    f.fear->voice_played = 1;
    f.fear->flee_requested = 1;
    f.fear->recover_timer = 3.0f;
    f.fear->on_fear_event(r.event, nullptr, r.amount);
    SCOPED_TRACE(testing::Message() << "event " << r.event << " amount " << r.amount);
    if (r.bravado) {
      EXPECT_EQ(f.fear->scared, 0);
      EXPECT_EQ(f.fear->voice_played, 0);
      EXPECT_EQ(f.fear->check_timer, 0.5f);
      EXPECT_EQ(f.fear->event_hold, 0.1f);
      EXPECT_EQ(f.fear->recover_timer, 0.0f);
      EXPECT_GE(f.fear->morale, -0.1f);
      EXPECT_LE(f.fear->morale, 1.0f);
    } else {
      EXPECT_EQ(f.fear->scared, 1) << "a negative combat event is fear";
      EXPECT_EQ(f.fear->morale, -0.1f);
      EXPECT_EQ(f.fear->event_hold, 0.5f);
    }
    EXPECT_EQ(f.fear->flee_requested, 1);
  }
  frightened f("ped");
  f.fixed("BRAVADO_SEPERATOR", 0.25f);
  f.fear->params().set_float(h("internal_bravado_mul"), 2.0f);
  f.fear->morale = 0.2f;
  f.fear->on_fear_event(fear_event::bravado_separator, nullptr, 1.0f);
  EXPECT_FLOAT_EQ(f.fear->morale, 0.7f);
  f.fear->on_fear_event(fear_event::bravado_separator, nullptr, 1.0f);
  EXPECT_EQ(f.fear->morale, 1.0f) << "clamped";
}

TEST_F(FearModule, AScareChangesNoMoraleAndMarksThreePointsOfInterest) {
  spectacle_table_clear();
  frightened f("ped");
  f.fear->on_fear_event(fear_event::scare_peds, nullptr, 1.0f);
  EXPECT_EQ(f.fear->morale, 0.0f);
  EXPECT_EQ(f.fear->event_hold, 0.0f);
  // The points the pedestrians' spectacle table now holds for the actor:
  // kind, radius, tag (the time) and shrink per second.
  struct poi {
    uint32_t kind;
    float radius, tag, shrink;
  };
  std::vector<poi> made;
  {
    recursive_lock_guard hold(&spectacle_lock);
    spectacle_update_highest();
    for (int32_t slot = 0; slot <= spectacle_highest_slot(); ++slot) {
      const spectacle_point* p = spectacle_point_at(slot);
      if (p != nullptr && p->entity == f.a.handle) made.push_back({p->kind, p->start_radius, p->tag, p->shrink_rate});
    }
  }
  spectacle_table_clear();
  ASSERT_EQ(made.size(), 3u);
  const poi want[] = {{1, 15.0f, 1.0f, -0.5f}, {4, 25.0f, 1.0f, -0.5555556f}, {6, 15.0f, 1.0f, -0.25f}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(made[i].kind, want[i].kind);
    EXPECT_EQ(made[i].radius, want[i].radius);
    EXPECT_EQ(made[i].tag, want[i].tag);
    EXPECT_EQ(made[i].shrink, want[i].shrink);
  }
}

// The flee-or-cower draw: a draw above "flee_chance_vs_cower" cowers, one
// at or below it flees. Seeds are found whose first draw falls either side
// of the default 0.8.
TEST_F(FearModule, TheBreakDrawChoosesFleeOrCower) {
  auto seed_with_first_draw = [](float lo, float hi) {
    for (unsigned seed = 1; seed < 100000; ++seed) {
      std::srand(seed);
      const float d = random_unit_float();
      if (d >= lo && d <= hi) return seed;
    }
    return 0u;
  };
  const unsigned at_080 = seed_with_first_draw(0.795f, 0.8f);
  const unsigned at_081 = seed_with_first_draw(0.805f, 0.81f);
  ASSERT_NE(at_080, 0u);
  ASSERT_NE(at_081, 0u);
  struct row {
    unsigned seed;
    bool flee;
  };
  for (const row& r : {row{at_080, true}, row{at_081, false}}) {
    frightened f("ped");
    std::srand(r.seed);
    f.fear->break_morale(nullptr, 4.0f);
    EXPECT_EQ(f.fear->flee_requested, r.flee ? 1 : 0) << r.seed;
    EXPECT_EQ(f.fear->cower_requested, r.flee ? 0 : 1) << r.seed;
    EXPECT_EQ(f.fear->scared, 1);
  }
  // The boundary itself: a draw equal to the chance flees.
  std::srand(at_081);
  const float d = random_unit_float();
  frightened f("ped");
  f.fear->params().set_float(h("flee_chance_vs_cower"), d);
  std::srand(at_081);
  f.fear->break_morale(nullptr, 4.0f);
  EXPECT_EQ(f.fear->flee_requested, 1);
}

TEST_F(FearModule, BreakingRequestsWhatIsEnabledAndAlwaysSetsTheTimers) {
  struct row {
    int fleeing, cowering;
    uint8_t flee, cower, scared;
  };
  const row rows[] = {{0, 0, 0, 0, 0}, {0, 1, 0, 1, 1}, {1, 0, 1, 0, 1}};
  for (const row& r : rows) {
    frightened f("ped");
    frightened threat("threat");
    f.fear->params().set_int(h("fleeing_enabled"), r.fleeing);
    f.fear->params().set_int(h("cowering_enabled"), r.cowering);
    f.fear->morale = -0.9f;
    f.fear->break_morale(&threat.a, 6.0f);
    SCOPED_TRACE(testing::Message() << "fleeing " << r.fleeing << " cowering " << r.cowering);
    EXPECT_EQ(f.fear->flee_requested, r.flee);
    EXPECT_EQ(f.fear->cower_requested, r.cower);
    EXPECT_EQ(f.fear->scared, r.scared);
    EXPECT_EQ(f.fear->morale, 0.0f);
    EXPECT_EQ(f.fear->recover_timer, 6.0f);
    EXPECT_EQ(f.fear->fear_source, threat.a.handle);
  }
  frightened f("ped");
  f.fixed("morale_recover_delay", 9.0f);
  f.fear->fear_source = 77;
  f.fear->break_morale(nullptr, -1.0f);
  EXPECT_EQ(f.fear->recover_timer, 9.0f) << "a negative duration draws the delay";
  EXPECT_EQ(f.fear->fear_source, 0u);
}

uint32_t recovered = 0;
void count_recovered(event*, uint32_t, uint32_t) { ++recovered; }

TEST_F(FearModule, ResettingRaisesTheRecoveryOnlyForAScaredLivingActor) {
  struct row {
    uint8_t scared;
    uint8_t alive;
    uint32_t raised;
  };
  for (const row& r : {row{1, 1, 1}, row{0, 1, 0}, row{1, 0, 0}}) {
    frightened f("ped");
    recovered = 0;
    f.a.add_callback(string_hash("AI_MORALE_RECOVER").value, count_recovered, 0, false);
    f.fear->params().set_float(h("morale_check_interval"), 0.75f);
    f.fear->scared = r.scared;
    f.a.core->alive = r.alive;
    f.fear->morale = -0.4f;
    f.fear->flee_requested = f.fear->cower_requested = f.fear->voice_played = 1;
    f.fear->event_hold = 0.3f;
    f.fear->reset_morale();
    EXPECT_EQ(recovered, r.raised) << int(r.scared) << int(r.alive);
    EXPECT_EQ(f.fear->scared, 0);
    EXPECT_EQ(f.fear->morale, 0.0f);
    EXPECT_EQ(f.fear->check_timer, 0.75f);
    EXPECT_EQ(f.fear->event_hold, 0.0f);
    EXPECT_EQ(f.fear->flee_requested + f.fear->cower_requested + f.fear->voice_played, 0);
  }
}

TEST_F(FearModule, CannotFleeByStateEnableSourceAndDestination) {
  frightened threat("threat");
  struct row {
    const char* what;
    bool alive, fleeing, scared, forced, source, to_location, answer;
  };
  const row rows[] = {
      {"dead", false, true, true, true, true, false, true},
      {"fleeing disabled", true, false, true, true, true, false, true},
      {"calm, not forced", true, true, false, false, true, false, true},
      {"calm but forced, with a source", true, true, false, true, true, false, false},
      {"scared, with a source", true, true, true, false, true, false, false},
      {"scared, no source", true, true, true, false, false, false, true},
      {"scared, no source, to a point", true, true, true, false, false, true, false},
  };
  for (const row& r : rows) {
    frightened f("ped");
    f.a.core->alive = r.alive ? 1 : 0;
    f.fear->params().set_int(h("fleeing_enabled"), r.fleeing ? 1 : 0);
    f.fear->params().set_int(h("flee_to_location"), r.to_location ? 1 : 0);
    f.fear->scared = r.scared ? 1 : 0;
    f.fear->set_fear_source(r.source ? &threat.a : nullptr);
    EXPECT_EQ(f.fear->cannot_flee(r.forced), r.answer) << r.what;
  }
  // A source that has left the world counts as none.
  frightened f("ped");
  f.fear->scared = 1;
  f.fear->fear_source = 0x7FFF1234;
  EXPECT_TRUE(f.fear->cannot_flee(false));
}

TEST_F(FearModule, ScriptForcingKeepsOneEnableForcedAndRestoresTheOther) {
  frightened threat("threat");
  {
    frightened f("ped");
    f.fear->params().set_int(h("fleeing_enabled"), 1);
    f.fear->params().set_int(h("cowering_enabled"), 0);
    f.fear->params().set_int(h("flee_to_location"), 1);
    f.fear->flee_requested = 1;
    f.fear->force_cower(5.0f);
    EXPECT_EQ(f.fear->cower_requested, 1);
    EXPECT_EQ(f.fear->flee_requested, 0) << "the earlier request is cleared";
    EXPECT_EQ(f.fear->recover_timer, 5.0f);
    EXPECT_TRUE(f.fear->cowering_enabled());
    EXPECT_TRUE(f.fear->fleeing_enabled()) << "restored";
    EXPECT_FALSE(f.fear->flee_to_location());
  }
  {
    frightened f("ped");
    f.fear->params().set_int(h("fleeing_enabled"), 0);
    f.fear->params().set_int(h("cowering_enabled"), 1);
    f.fear->params().set_int(h("flee_to_location"), 1);
    f.fear->cower_requested = 1;
    f.fear->force_flee_from(&threat.a, 5.0f);
    EXPECT_EQ(f.fear->flee_requested, 1);
    EXPECT_EQ(f.fear->cower_requested, 0);
    EXPECT_EQ(f.fear->fear_source, threat.a.handle);
    EXPECT_TRUE(f.fear->fleeing_enabled());
    EXPECT_TRUE(f.fear->cowering_enabled()) << "restored";
    EXPECT_FALSE(f.fear->flee_to_location()) << "away from the entity, not to an old point";
    EXPECT_FALSE(f.fear->cannot_flee(false));
  }
  {
    frightened f("ped");
    f.fear->params().set_int(h("fleeing_enabled"), 0);
    f.fear->params().set_int(h("cowering_enabled"), 0);
    f.fear->fear_source = threat.a.handle;
    f.fear->force_flee_to(vector3d(3.0f, 0.0f, -4.0f), 2.0f);
    EXPECT_EQ(f.fear->flee_requested, 1);
    EXPECT_EQ(f.fear->fear_source, 0u);
    EXPECT_TRUE(f.fear->fleeing_enabled());
    EXPECT_FALSE(f.fear->cowering_enabled()) << "restored";
    EXPECT_TRUE(f.fear->flee_to_location());
    vector3d to(0, 0, 0);
    f.fear->params().get_vector3d(&to, h("flee_destination"), nullptr, nullptr);
    EXPECT_EQ(to.x, 3.0f);
    EXPECT_EQ(to.z, -4.0f);
    EXPECT_FALSE(f.fear->cannot_flee(false)) << "a point to run to needs no source";
  }
}

// The transition: a flee request becomes EXIT_WITH_FLEE, or a cower where
// the state takes no flee; a cower request alone is consumed unread.
TEST_F(FearModule, TheTransitionTurnsRequestsIntoExitCodes) {
  struct row {
    const char* what;
    uint8_t flee, cower;
    bool routes_flee, routes_cower, in_flee_layer, fleeing_enabled;
    uint32_t exit;
  };
  const row rows[] = {
      {"flee", 1, 0, true, true, false, true, EXIT_WITH_FLEE},
      {"flee into a state that only cowers", 1, 0, false, true, false, true, EXIT_WITH_COWER},
      {"flee into a state that takes neither", 1, 0, false, false, false, true, NO_EXIT},
      {"cower alone", 0, 1, true, true, false, true, NO_EXIT},
      {"already in the flee layer", 1, 0, true, true, true, true, NO_EXIT},
      {"fleeing disabled since", 1, 0, true, true, false, false, NO_EXIT},
  };
  for (const row& r : rows) {
    frightened f("ped");
    f.fear->scared = 1;
    f.fear->flee_requested = r.flee;
    f.fear->cower_requested = r.cower;
    f.fear->params().set_int(h("flee_to_location"), 1);
    f.fear->params().set_int(h("fleeing_enabled"), r.fleeing_enabled ? 1 : 0);
    if (r.in_flee_layer) f.a.core->flags |= ai_core_flags::fleeing;
    auto st = f.state({});
    if (r.routes_flee) st->route(EXIT_WITH_FLEE);
    if (r.routes_cower) st->route(EXIT_WITH_COWER);
    fear_default_state_trans t;
    t.evaluate(st.get());
    SCOPED_TRACE(r.what);
    EXPECT_EQ(t.applies_to(st.get()), r.routes_flee || r.routes_cower);
    EXPECT_EQ(t.condition(st.get(), 0.03f), r.exit != NO_EXIT);
    EXPECT_EQ(t.get_exit_code(st.get()), r.exit);
    EXPECT_EQ(f.fear->flee_requested + f.fear->cower_requested, 0) << "both consumed";
  }
  // Without a fear module nothing fires.
  subject plain("plain");
  auto st = plain.state({EXIT_WITH_FLEE});
  fear_default_state_trans t;
  t.evaluate(st.get());
  EXPECT_FALSE(t.applies_to(st.get()));
  EXPECT_FALSE(t.condition(st.get(), 0.03f));
}

// A seeded run of the frame: the event holds the morale, then it drifts
// back; a fear below the break value breaks at the next check when the
// break chance passes, and recovers once the recover timer ran out.
TEST_F(FearModule, TheFrameHoldsDriftsBreaksAndRecovers) {
  std::srand(7);  // no draw of exactly 1.0 comes up against the certain chances below
  frightened f("ped");
  f.fixed("base_morale_break_value", -0.6f);
  f.fixed("base_morale_break_chance", 1.0f);
  f.fixed("FEAR_SURPRISE", -0.5f);
  f.fixed("morale_recover_delay", 1.0f);
  f.fear->params().set_float(h("fear_decrement_speed"), 0.1f);
  f.fear->params().set_float(h("morale_check_interval"), 10.0f);
  f.fear->params().set_float(h("morale_recover_chance"), 1.0f);
  f.fear->params().set_int(h("cowering_enabled"), 0);
  f.fear->set_owner(f.a.core);
  EXPECT_EQ(f.fear->break_value, -0.6f);
  EXPECT_EQ(f.fear->break_chance, 1.0f);
  EXPECT_FALSE(f.fear->wants_frame(0)) << "calm";

  f.fear->on_fear_event(fear_event::surprise, nullptr, 1.0f);
  EXPECT_TRUE(f.fear->wants_frame(0));
  EXPECT_FALSE(f.fear->wants_frame(1));
  f.fear->post_frame_advance(0.1f);  // the check at once: -0.5 is above the break value
  EXPECT_EQ(f.fear->scared, 0);
  EXPECT_EQ(f.fear->morale, -0.5f);
  f.fear->post_frame_advance(0.2f);
  EXPECT_EQ(f.fear->morale, -0.5f) << "held for half a second";
  f.fear->post_frame_advance(0.2f);
  EXPECT_FLOAT_EQ(f.fear->morale, -0.48f) << "the hold runs out in this frame and the drift starts with it";
  EXPECT_EQ(f.fear->event_hold, 0.0f);
  f.fear->post_frame_advance(1.0f);
  EXPECT_FLOAT_EQ(f.fear->morale, -0.38f) << "0.1 a second back towards 0";

  f.fear->on_fear_event(fear_event::surprise, nullptr, 1.0f);
  EXPECT_FLOAT_EQ(f.fear->morale, -0.88f);
  f.fear->post_frame_advance(0.1f);
  EXPECT_EQ(f.fear->scared, 1);
  EXPECT_EQ(f.fear->flee_requested, 1);
  EXPECT_EQ(f.fear->morale, 0.0f);
  EXPECT_EQ(f.fear->recover_timer, 1.0f);

  // Recovery waits for the timer and the next check.
  static uint32_t raised;
  raised = 0;
  f.a.add_callback(string_hash("AI_MORALE_RECOVER").value, [](event*, uint32_t, uint32_t) { ++raised; }, 0, false);
  f.fear->check_timer = 0.0f;
  f.fear->post_frame_advance(0.5f);
  EXPECT_EQ(f.fear->scared, 1) << "the recover timer still runs";
  f.fear->check_timer = 0.0f;
  f.fear->post_frame_advance(0.6f);
  EXPECT_EQ(f.fear->scared, 0);
  EXPECT_EQ(raised, 1u);
}

TEST_F(FearModule, AnUnscaredActorThatFailsTheBreakChanceIsReset) {
  frightened f("ped");
  f.fixed("base_morale_break_chance", 0.0f);
  f.fear->set_owner(f.a.core);
  f.fear->morale = -0.95f;
  f.fear->post_frame_advance(0.1f);
  EXPECT_EQ(f.fear->scared, 0);
  EXPECT_EQ(f.fear->flee_requested + f.fear->cower_requested, 0);
  EXPECT_EQ(f.fear->morale, 0.0f);

  // A dead actor forgets its fear every frame.
  f.fear->morale = -0.5f;
  f.fear->fear_source = 12;
  f.a.core->alive = 0;
  f.fear->post_frame_advance(0.1f);
  EXPECT_EQ(f.fear->morale, 0.0f);
  EXPECT_EQ(f.fear->fear_source, 0u);
}

TEST_F(FearModule, ABlowToOneActorFrightensTheTeamsItLikes) {
  frightened hit("hit", ai_team::TEAM_GANG_A);
  frightened pal("pal", ai_team::TEAM_GANG_B);
  frightened rival("rival", ai_team::TEAM_GANG_C);
  ai_team_set_likes(ai_team::TEAM_GANG_A, ai_team::TEAM_GANG_B);
  ai_team_clear_likes(ai_team::TEAM_GANG_A, ai_team::TEAM_GANG_C);
  ai_team_set_hates(ai_team::TEAM_GANG_A, ai_team::TEAM_GANG_C);
  for (frightened* f : {&hit, &pal, &rival}) {
    f->fixed("FEAR_SELF_DAMAGE", -0.5f);
    f->fixed("FEAR_FRIEND_DAMAGE", -0.1f);
  }
  frightened threat("threat", ai_team::TEAM_QUELLAN);
  hit.fear->on_fear_event(fear_event::self_damage, &threat.a, 2.0f);
  EXPECT_FLOAT_EQ(hit.fear->morale, -1.0f);
  EXPECT_FLOAT_EQ(pal.fear->morale, -0.2f) << "the friend's event with the same amount";
  EXPECT_EQ(pal.fear->fear_source, threat.a.handle);
  EXPECT_EQ(rival.fear->morale, 0.0f);
  EXPECT_EQ(threat.fear->morale, 0.0f);

  // Only a blow to oneself spreads, and nothing spreads from team 20.
  pal.fear->morale = 0.0f;
  hit.fear->on_fear_event(fear_event::surprise, nullptr, 1.0f);
  EXPECT_EQ(pal.fear->morale, 0.0f);
  frightened loner("loner", ai_team::TEAM_NONE);
  loner.fixed("FEAR_SELF_DAMAGE", -0.5f);
  ai_team_set_likes(ai_team::TEAM_NONE, ai_team::TEAM_GANG_B);
  loner.fear->on_fear_event(fear_event::self_damage, nullptr, 1.0f);
  EXPECT_EQ(pal.fear->morale, 0.0f);
}

// The fear-list lock is taken before a module's and never under it: while
// another thread holds the list, a module whose blow is being spread has
// already let its own lock go, and its friend hears of it once the list is
// free.
TEST_F(FearModule, SpreadingTakesTheListLockWithTheModuleLockReleased) {
  frightened hit("hit", ai_team::TEAM_GANG_A);
  frightened pal("pal", ai_team::TEAM_GANG_A);
  ai_team_set_likes(ai_team::TEAM_GANG_A, ai_team::TEAM_GANG_A);
  hit.fixed("FEAR_SELF_DAMAGE", -0.5f);
  pal.fixed("FEAR_FRIEND_DAMAGE", -0.1f);

  recursive_lock_enter(&fear_list_lock);
  std::thread worker([&] { hit.fear->on_fear_event(fear_event::self_damage, nullptr, 1.0f); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto owner_word = [&] { return __atomic_load_n(reinterpret_cast<uint32_t*>(&hit.fear->lock.owner), __ATOMIC_ACQUIRE); };
  while ((hit.fear->morale == 0.0f || owner_word() != 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  const bool released = hit.fear->morale != 0.0f && owner_word() == 0;
  EXPECT_TRUE(released) << "the hit module's lock is still held while its blow waits for the list";
  EXPECT_EQ(pal.fear->morale, 0.0f) << "the friend hears nothing while the list is held";
  recursive_lock_release(&fear_list_lock);
  worker.join();
  EXPECT_FLOAT_EQ(pal.fear->morale, -0.1f);
}

// Blows to friends on several threads at once, each spreading to the
// others while scripts force them: no deadlock, and every friend's event
// arrives.
TEST_F(FearModule, ConcurrentBlowsAndForcingFinish) {
  std::vector<std::unique_ptr<frightened>> gang;
  for (int i = 0; i < 4; ++i) {
    gang.push_back(std::make_unique<frightened>("member", ai_team::TEAM_GANG_D));
    gang.back()->fixed("FEAR_SELF_DAMAGE", 0.0f);
    gang.back()->fixed("FEAR_FRIEND_DAMAGE", 0.0f);
  }
  ai_team_set_likes(ai_team::TEAM_GANG_D, ai_team::TEAM_GANG_D);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      for (int n = 0; n < 300; ++n) {
        gang[i]->fear->on_fear_event(fear_event::self_damage, nullptr, 1.0f);
        gang[(i + 1) % 4]->fear->force_cower(1.0f);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (auto& g : gang) EXPECT_EQ(g->fear->event_hold, 0.5f);
}

TEST_F(FearModule, TheFleePointRunsAwayFromTheThreatAlongXWithoutARoad) {
  struct row {
    const char* what;
    vector3d threat;
    vector3d expect;
  };
  const row rows[] = {
      {"threat on +x", vector3d(5, 0, 1), vector3d(-29, 0, 0)},
      {"threat on -x", vector3d(-5, 0, 1), vector3d(29, 0, 0)},
  };
  for (const row& r : rows) {
    const vector3d p = compute_flee_point(vector3d(0, 0, 0), r.threat, 29.0f);
    EXPECT_NEAR(p.x, r.expect.x, 1e-4f) << r.what;
    EXPECT_NEAR(p.y, r.expect.y, 1e-4f) << r.what;
    EXPECT_NEAR(p.z, r.expect.z, 1e-4f) << r.what;
  }
  // A wall in the way: the point comes back to 2 units short of it.
  static_world_test::loaded_world wall(std::vector<static_box_leaf_desc>{
      static_world_test::box_leaf(vector3d(10.0f, -3.0f, -5.0f), vector3d(11.0f, 3.0f, 5.0f))});
  const vector3d p = compute_flee_point(vector3d(0, 0, 0), vector3d(-5, 0, 0), 29.0f);
  EXPECT_NEAR(p.x, 9.0f, 1e-3f);
  EXPECT_NEAR(p.z, 0.0f, 1e-3f);
}

// Next to a street along z the actor runs along the nearest lane, away from
// the threat whichever way the lane runs.
using FleeRoads = road_test::road_network_test;
TEST_F(FleeRoads, TheFleePointFollowsTheNearestLaneAwayFromTheThreat) {
  road_grid_desc grid;
  grid.columns = 1;
  grid.rows = 1;
  road_test::regions() = {{{-50, -10, -50}, {150, 10, 150}}};
  ASSERT_TRUE(load_and_build(road_grid(grid)));
  struct row {
    const char* what;
    float threat_z, expect_z;
  };
  for (const row& r : {row{"threat ahead along the lane", 60.0f, 21.0f}, row{"threat behind", 40.0f, 79.0f}}) {
    SCOPED_TRACE(r.what);
    const vector3d p = compute_flee_point(vector3d(3, 0, 50), vector3d(3, 0, r.threat_z), 29.0f);
    EXPECT_NEAR(p.x, 3.0f, 1e-3f);
    EXPECT_NEAR(p.z, r.expect_z, 1e-3f);
  }
}

}  // namespace

namespace {
uint32_t recoveries_seen;
void count_recovery(event*, uint32_t, uint32_t) { ++recoveries_seen; }
}  // namespace

// The morale is rolled every 0.25 s, not every frame: a morale below the
// break value that fails the break chance is reset only when a roll comes.
TEST_F(FearModule, TheMoraleIsRolledEveryQuarterSecond) {
  frightened f("ped");
  f.fixed("base_morale_break_chance", 0.0f);
  f.fixed("base_morale_break_value", -0.5f);
  f.fear->params().set_float(h("fear_decrement_speed"), 0.0f);
  f.fear->set_owner(f.a.core);
  f.fear->reset_morale();
  f.fear->morale = -0.9f;
  f.fear->post_frame_advance(0.125f);
  f.fear->post_frame_advance(0.0625f);
  EXPECT_EQ(f.fear->morale, -0.9f) << "no roll before 0.25 s";
  f.fear->post_frame_advance(0.0625f);
  EXPECT_EQ(f.fear->morale, 0.0f) << "the roll at 0.25 s failed the break chance";
  EXPECT_EQ(f.fear->check_timer, 0.25f);

  // A long frame rolls once, and the timer never runs below 0.
  f.fear->morale = -0.9f;
  f.fear->check_timer = 0.1f;
  f.fear->recover_timer = 0.2f;
  f.fear->break_chance = 1.0f;
  f.fear->params().set_int(h("cowering_enabled"), 0);
  f.fear->post_frame_advance(3.0f);
  EXPECT_EQ(f.fear->scared, 1);
  EXPECT_GE(f.fear->recover_timer, 5.0f) << "a fresh panic, not a timer run down by the long frame";
}

// A panic with no "morale_recover_delay" lasts 5 to 10 s, and once that
// time has run out each roll recovers with "morale_recover_chance" (0.5).
// The draws, in order: the break chance, the default base of the panic
// length, the length itself (no variance), then one per recovery roll.
TEST_F(FearModule, APanicLastsAtLeastFiveSecondsThenRecoversAtHalfARoll) {
  for (unsigned seed : {1u, 5u, 17u, 123u, 999u, 4242u}) {
    SCOPED_TRACE(seed);
    std::srand(seed);
    std::rand();  // the break chance
    const float length = float_variance{7.5f, 2.5f}.random_value();
    std::rand();  // the length: its base, no variance
    // Rolls every 0.25 s after the break; the first that may recover comes
    // once the panic length has run down, and it recovers on a draw at or
    // below one half.
    float left = length;
    int expected_rolls = 0;
    for (;;) {
      ++expected_rolls;
      left = std::max(0.0f, left - 0.25f);
      if (left > 0.0f) continue;
      if (static_cast<float>(std::rand()) * (1.0f / 32767.0f) <= 0.5f) break;
    }

    frightened f("ped");
    f.fixed("base_morale_break_chance", 0.9f);
    f.fixed("base_morale_break_value", -0.5f);
    f.fear->params().set_int(h("cowering_enabled"), 0);
    f.fear->set_owner(f.a.core);
    f.fear->reset_morale();
    recoveries_seen = 0;
    f.a.add_callback(string_hash("AI_MORALE_RECOVER").value, count_recovery, 0, false);
    std::srand(seed);
    f.fear->morale = -0.9f;
    f.fear->check_timer = 0.0f;
    f.fear->post_frame_advance(0.0f);
    ASSERT_EQ(f.fear->scared, 1);
    ASSERT_EQ(f.fear->flee_requested, 1);
    EXPECT_EQ(f.fear->recover_timer, length);
    EXPECT_GE(length, 5.0f);
    EXPECT_LE(length, 10.0f);
    int rolls = 0;
    while (f.fear->scared != 0 && rolls < 1000) {
      f.fear->post_frame_advance(0.25f);
      ++rolls;
    }
    EXPECT_EQ(rolls, expected_rolls);
    EXPECT_GE(rolls * 0.25f, 5.0f) << "never recovered before five seconds";
    EXPECT_EQ(recoveries_seen, 1u);
  }
}

// A dead actor's module forgets its panic at once, and raises no recovery.
TEST_F(FearModule, ADeadActorRecoversSilently) {
  frightened f("ped");
  recoveries_seen = 0;
  f.a.add_callback(string_hash("AI_MORALE_RECOVER").value, count_recovery, 0, false);
  f.fear->force_cower(8.0f);
  ASSERT_EQ(f.fear->scared, 1);
  f.a.core->alive = 0;
  f.fear->post_frame_advance(0.1f);
  EXPECT_EQ(f.fear->scared, 0);
  EXPECT_EQ(f.fear->cower_requested, 0);
  EXPECT_EQ(recoveries_seen, 0u);
}

// The drift back to calm: fear fades at "fear_decrement_speed"; bravado
// grows only at a "bravado_increment_speed" above 0.0001, and at the
// default 0 a positive morale falls straight back to 0.
TEST_F(FearModule, TheDriftOfFearAndBravado) {
  struct row {
    float morale;
    float bravado_speed;
    float after;  // one second later
  } rows[] = {{-0.5f, 0.0f, -0.45f}, {-0.02f, 0.0f, 0.0f}, {0.6f, 0.0f, 0.0f},
              {0.6f, 0.00005f, 0.0f}, {0.6f, 0.25f, 0.85f}, {0.9f, 0.25f, 1.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.morale);
    SCOPED_TRACE(r.bravado_speed);
    frightened f("ped");
    f.fear->params().set_float(h("bravado_increment_speed"), r.bravado_speed);
    f.fear->reset_morale();
    f.fear->morale = r.morale;
    f.fear->post_frame_advance(0.1f);  // the hold has run out; no roll yet
    if (r.morale > 0.0f && r.bravado_speed <= 0.0001f) {
      EXPECT_EQ(f.fear->morale, 0.0f) << "straight to calm";
    }
    for (int i = 0; i < 9; ++i) f.fear->post_frame_advance(0.1f);
    EXPECT_NEAR(f.fear->morale, r.after, 1e-5f);
  }
}

// Spreading by relation: each flag reaches the teams the sender's team
// stands so toward; an actor of no team neither sends nor receives.
TEST_F(FearModule, BroadcastReachesTheRequestedRelationsOnly) {
  frightened sender("sender", ai_team::TEAM_GANG_A);
  frightened ally("ally", ai_team::TEAM_GANG_B);
  frightened enemy("enemy", ai_team::TEAM_GANG_C);
  frightened neutral("neutral", ai_team::TEAM_GANG_D);
  frightened none("none", ai_team::TEAM_NONE);
  ai_team_set_likes(ai_team::TEAM_GANG_A, ai_team::TEAM_GANG_B);
  ai_team_clear_hates(ai_team::TEAM_GANG_A, ai_team::TEAM_GANG_B);
  ai_team_clear_likes(ai_team::TEAM_GANG_A, ai_team::TEAM_GANG_C);
  ai_team_set_hates(ai_team::TEAM_GANG_A, ai_team::TEAM_GANG_C);
  ai_team_clear_likes(ai_team::TEAM_GANG_A, ai_team::TEAM_GANG_D);
  ai_team_clear_hates(ai_team::TEAM_GANG_A, ai_team::TEAM_GANG_D);
  frightened* receivers[] = {&ally, &enemy, &neutral, &none};
  for (frightened* f : receivers) f->fixed("FEAR_FRIEND_FLEE", -0.25f);
  struct row {
    bool liked, hated, neutrals;
    bool reached[4];  // ally, enemy, neutral, none
  } rows[] = {
      {false, false, false, {false, false, false, false}},
      {true, false, false, {true, false, false, false}},
      {false, true, false, {false, true, false, false}},
      {false, false, true, {false, false, true, false}},
      {true, true, true, {true, true, true, false}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.liked << r.hated << r.neutrals);
    for (frightened* f : receivers) f->fear->morale = 0.0f;
    std_fear_inode::propagate(sender.fear, fear_event::friend_flee, nullptr, 1.0f, r.liked, r.hated, r.neutrals);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(receivers[i]->fear->morale != 0.0f, r.reached[i]) << i;
  }
  // The allies alone, and nothing at all from an actor of no team.
  for (frightened* f : receivers) f->fear->morale = 0.0f;
  sender.fear->alert_allies(fear_event::friend_flee, nullptr, 1.0f);
  EXPECT_FLOAT_EQ(ally.fear->morale, -0.25f);
  EXPECT_EQ(enemy.fear->morale + neutral.fear->morale, 0.0f);
  ally.fear->morale = 0.0f;
  std_fear_inode::propagate(none.fear, fear_event::friend_flee, nullptr, 1.0f, true, true, true);
  for (frightened* f : receivers) EXPECT_EQ(f->fear->morale, 0.0f);
}

// A loaded module starts calm: no source, "flee_to_location" 0, the check
// timer at the interval.
TEST_F(FearModule, ALoadedModuleStartsCalm) {
  frightened f("ped");
  f.fear->params().set_int(h("flee_to_location"), 1);
  f.fear->fear_source = 77;
  f.fear->morale = -0.3f;
  f.fear->post_unmash();
  EXPECT_EQ(f.fear->fear_source, 0u);
  EXPECT_EQ(f.fear->morale, 0.0f);
  EXPECT_EQ(f.fear->check_timer, 0.25f);
  EXPECT_FALSE(f.fear->flee_to_location());
  EXPECT_EQ(fear_module_count(), 1u) << "joined the list once";
}

// A source that no longer exists is forgotten at the next frame.
TEST_F(FearModule, AVanishedSourceIsForgotten) {
  frightened f("ped");
  auto threat = std::make_unique<frightened>("threat");
  f.fear->set_fear_source(&threat->a);
  f.fear->post_frame_advance(0.1f);
  EXPECT_EQ(f.fear->fear_source, threat->a.handle);
  threat.reset();
  f.fear->post_frame_advance(0.1f);
  EXPECT_EQ(f.fear->fear_source, 0u);
}
