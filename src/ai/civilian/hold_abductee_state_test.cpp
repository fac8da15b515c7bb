#include "ai/civilian/hold_abductee_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/reactions/civilian_reactions.h"
#include "ai/civilian/sidewalk_link.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/civilian/registry/ai_civilian_agressor_inode.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/road_network_test_support.h"
#include "ai/framework/ai_world_services.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "resources/classes/register_mash_classes.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

// The state bound to a machine without the pair's animation.
struct bound_hold : hold_abductee_state {
  void bind(state_machine* m) { machine = m; }
};

void place(actor* a, const vector3d& at) {
  matrix4x4 m;
  m.set_from_facing_up(vector3d(0, 0, 1), vector3d(0, 1, 0), at);
  a->set_abs_po(m);
}
vector3d position_of(const actor& a) {
  vector3d at;
  a.get_abs_position(at);
  return at;
}
float flat_distance(const vector3d& a, const vector3d& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// An aggressor holding a victim: both with cores, the aggressor's module
// (the real one) having found the victim, the victim's civilian module its
// record.
struct abduction_pair {
  abduction_pair() : aggressor("aggressor"), victim("victim"), machine(aggressor.core, nullptr, resource_key()) {
    aggressor.core->owner = &aggressor;
    victim.core->owner = &victim;
    aggressor.core->alive = victim.core->alive = 1;
    module = static_cast<ai_civilian_agressor_inode*>(aggressor.core->add_inode(new ai_civilian_agressor_inode()));
    record = static_cast<ai_civilian_inode*>(victim.core->add_inode(new ai_civilian_inode()));
    module->get_target()->handle = victim.handle;
    state.bind(&machine);
  }
  ai_test::ai_actor aggressor;
  ai_test::ai_actor victim;
  state_machine machine;
  ai_civilian_agressor_inode* module;
  ai_civilian_inode* record;
  bound_hold state;
};

class AbductionHold : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
    register_mash_classes();
    ai_team_relations_init();
  }
  void TearDown() override {
    ai_team_relations_init();
    world_fixture::TearDown();
  }
};

// The walk's choice among the links that continue a leg (entry 0 the way
// back): never back while there is another, back when it is the only one,
// nothing when there are none.
TEST(AbductionWalkChoice, TheNextEntryNeverTurnsBackWhileThereIsAnother) {
  EXPECT_EQ(abduction_next_entry(0), -1);
  EXPECT_EQ(abduction_next_entry(1), 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(abduction_next_entry(2), 1);
  std::srand(3);
  bool seen[4] = {};
  for (int i = 0; i < 200; ++i) {
    const int32_t e = abduction_next_entry(4);
    ASSERT_GE(e, 1);
    ASSERT_LE(e, 3);
    seen[e] = true;
  }
  EXPECT_TRUE(seen[1] && seen[2] && seen[3]);
}

// The hold starts with no segment and the first destination 0.75 to 2.25 s
// away (one draw), and takes over a victim approached for the abduction or
// as a hostage; any other victim is left as it is.
TEST_F(AbductionHold, TheHoldTakesOverItsVictimAndWaitsBeforeItsFirstDestination) {
  struct row {
    int32_t victim, after;
  } rows[] = {{8, 9}, {3, 9}, {4, 9}, {6, 6}, {0, 0}};
  unsigned seed = 1;
  for (const row& r : rows) {
    SCOPED_TRACE(r.victim);
    abduction_pair p;
    p.record->victim_state = r.victim;
    std::srand(seed);
    const float u = static_cast<float>(std::rand()) / 32767.0f * 2.0f - 1.0f;
    std::srand(seed++);
    p.state.activate(&p.machine, nullptr, nullptr, 0);
    EXPECT_EQ(p.record->victim_state, r.after);
    EXPECT_EQ(p.state.segment, nullptr);
    EXPECT_EQ(p.state.walk_leg, 0);
    EXPECT_FLOAT_EQ(p.state.walk_timer.remaining, 1.5f + 0.75f * u);
    EXPECT_GE(p.state.walk_timer.remaining, 0.75f);
    EXPECT_LE(p.state.walk_timer.remaining, 2.25f);
    p.state.deactivate(nullptr);
  }
}

// The hold's frame: a lost or freed victim fails it; an officer of the law
// who has seen the pair (threat level 4 or more) turns it into a hostage
// taking; a lesser threat, or someone outside the law, does not.
TEST_F(AbductionHold, TheHoldEndsForALostVictimAndForTheLaw) {
  struct row {
    const char* what;
    bool victim_found;
    int32_t victim;
    uint32_t officer_team;
    uint32_t threat;
    uint32_t code;
  } rows[] = {
      {"held, nobody about", true, 9, 0, 0, NO_EXIT},
      {"no victim", false, 9, 0, 0, EXIT_WITH_FAILURE},
      {"victim freed", true, 0, 0, 0, EXIT_WITH_FAILURE},
      {"police have seen it", true, 9, ai_team::TEAM_POLICE, 4, EXIT_WITH_TAKE_HOSTAGE},
      {"police forced", true, 9, ai_team::TEAM_POLICE, 5, EXIT_WITH_TAKE_HOSTAGE},
      {"police only in combat", true, 9, ai_team::TEAM_POLICE, 3, NO_EXIT},
      {"a gang member has seen it", true, 9, ai_team::TEAM_GANG_A, 4, NO_EXIT},
      {"no team", true, 9, ai_team::TEAM_NONE, 4, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    abduction_pair p;
    p.record->victim_state = r.victim;
    ai_test::ai_actor officer("officer");
    officer.core->owner = &officer;
    if (r.officer_team != 0) {
      officer.core->team = r.officer_team;
      auto* combat = static_cast<combat_target_inode*>(p.aggressor.core->add_inode(new combat_target_inode()));
      combat->target.handle = officer.handle;
      combat->target_status = r.threat;
    }
    if (!r.victim_found) p.module->get_target()->handle = 0;
    p.aggressor.core->locomotion_result = NO_EXIT;  // a goto runs: no walk decision
    EXPECT_EQ(p.state.hold_frame(0.1f), r.code);
  }
}

// Between gotos the walk timer runs down; at 0 the next destination is
// chosen; after a random point the next one waits up to 2 s. While a goto
// runs nothing is chosen.
TEST_F(AbductionHold, DestinationsComeWhenTheTimerRunsOutBetweenGotos) {
  abduction_pair p;
  p.record->victim_state = civilian_victim::abducted;
  p.state.walk_timer.remaining = 1.0f;
  p.aggressor.core->locomotion_result = NO_EXIT;
  EXPECT_EQ(p.state.hold_frame(2.0f), uint32_t{NO_EXIT});
  EXPECT_EQ(p.state.segment, nullptr) << "a goto runs";
  EXPECT_EQ(p.state.walk_timer.remaining, 1.0f);
  p.aggressor.core->locomotion_result = EXIT_WITH_SUCCESS;
  EXPECT_EQ(p.state.hold_frame(0.5f), uint32_t{NO_EXIT});
  EXPECT_EQ(p.state.segment, nullptr);
  EXPECT_EQ(p.state.hold_frame(0.5f), uint32_t{NO_EXIT});
  ASSERT_NE(p.state.segment, nullptr) << "chosen when the timer reached 0";
  EXPECT_FALSE(p.state.segment->valid()) << "no road network: random points";
  EXPECT_EQ(p.state.walk_leg, 2);
  EXPECT_GE(p.state.walk_timer.remaining, 0.0f);
  EXPECT_LE(p.state.walk_timer.remaining, 2.0f);
  p.state.deactivate(nullptr);
}

// Without a sidewalk the walk goes to random points 10 to 20 away, pulled
// into the tether.
TEST_F(AbductionHold, WithoutASidewalkTheWalkGoesToRandomPointsInTheTether) {
  abduction_pair p;
  place(&p.aggressor, vector3d(100.0f, 0.0f, 50.0f));
  for (int i = 0; i < 20; ++i) {
    const vector3d d = p.state.choose_abduction_destination(false);
    EXPECT_EQ(p.state.walk_leg, 2);
    // No layer: not held to the ground plane.
    const float r = std::sqrt(vector3d_sub(d, vector3d(100.0f, 0.0f, 50.0f)).length_squared());
    EXPECT_GE(r, 10.0f - 1e-3f);
    EXPECT_LE(r, 20.0f + 1e-3f);
  }
  p.aggressor.core->params.set_int(h("TETHER_ACTIVE"), 1);
  p.aggressor.core->params.set_float(h("TETHER_RADIUS"), 5.0f);
  p.aggressor.core->params.set_vector3d(h("TETHER_CENTER"), vector3d(100.0f, 0.0f, 50.0f));
  for (int i = 0; i < 20; ++i)
    EXPECT_LE(std::sqrt(vector3d_sub(p.state.choose_abduction_destination(false), vector3d(100.0f, 0.0f, 50.0f))
                            .length_squared()),
              5.0f);
  p.state.deactivate(nullptr);
}

// A leg whose end leads nowhere (no link continues it) sends the walk to
// random points rather than to whatever the shared table held before.
TEST_F(AbductionHold, ALegThatLeadsNowhereFallsToRandomPoints) {
  abduction_pair p;
  sidewalk_link_results[0] = sidewalk_link(1, 2, 3, sidewalk_link::kind_along, sidewalk_link::along);  // stale
  p.state.segment = new sidewalk_link(0, 60000, 0, sidewalk_link::kind_along, sidewalk_link::along);
  p.state.walk_leg = 2;
  ASSERT_TRUE(p.state.segment->valid());
  p.state.choose_abduction_destination(false);
  EXPECT_FALSE(p.state.segment->valid());
  EXPECT_EQ(p.state.walk_leg, 2);
  sidewalk_link_results[0] = sidewalk_link();
  p.state.deactivate(nullptr);
}

// Leaving the hold scares the victim; only the hostage taking keeps it.
TEST_F(AbductionHold, LeavingScaresTheVictimAndOnlyTheHostageTakingKeepsIt) {
  for (bool to_hostage : {true, false}) {
    SCOPED_TRACE(to_hostage);
    abduction_pair p;
    p.record->victim_state = civilian_victim::abducted;
    auto* fear = static_cast<std_fear_inode*>(p.victim.core->add_inode(new std_fear_inode()));
    p.state.segment = new sidewalk_link();
    state_graph_node next;
    next.class_hash = to_hostage ? h("hold_hostage_state") : h("biped_idle_state");
    p.state.deactivate(&next);
    // Any other state lets the victim go and ends the search.
    EXPECT_EQ(p.module->get_target_entity(), to_hostage ? &p.victim : nullptr);
    EXPECT_EQ(fear->scared, 1);
    EXPECT_EQ(fear->fear_source, p.aggressor.handle);
    EXPECT_EQ(p.state.segment, nullptr);
  }
}

// While held, the victim's animation follows the aggressor's: the hold
// partners the victim's animation logic system with the aggressor's, and
// leaving it lets the victim's go.
TEST_F(AbductionHold, TheVictimsAnimationFollowsTheAggressorsWhileHeld) {
  abduction_pair p;
  p.record->victim_state = civilian_victim::abduction_approached;
  als_stand_in::scripted_system aggressor_anim, victim_anim;
  auto* aggressor_als = static_cast<als_inode*>(p.aggressor.core->add_inode(new als_inode()));
  auto* victim_als = static_cast<als_inode*>(p.victim.core->add_inode(new als_inode()));
  aggressor_als->system = &aggressor_anim.system;
  victim_als->system = &victim_anim.system;
  p.state.activate(&p.machine, nullptr, nullptr, 0);
  EXPECT_EQ(victim_anim.system.get_hook(), &aggressor_anim.system);
  EXPECT_EQ(aggressor_anim.system.get_hook(), nullptr) << "the aggressor follows no one";
  p.state.deactivate(nullptr);
  EXPECT_EQ(victim_anim.system.get_hook(), nullptr);
  aggressor_als->system = nullptr;
  victim_als->system = nullptr;
}

// The walk along the sidewalks of a 2 x 2-block grid: the far end of the
// nearest leg first, then into a continuing leg (never the way back), its
// nearer end and then its far end.
class AbductionWalk : public road_test::road_network_test {
 protected:
  void SetUp() override {
    road_network_test::SetUp();
    slots_ = {0};
    road_test::regions() = {{{-500, -10, -500}, {500, 10, 500}}};
    road_grid_desc grid;
    ASSERT_TRUE(load_and_build(road_grid(grid)));
    sidewalk_candidates_mark_dirty();
    ASSERT_TRUE(sidewalk_candidates_rebuild());
  }
  void TearDown() override {
    g_sidewalk_candidates.count = 0;
    g_sidewalk_candidates.overflow = 0;
    sidewalk_candidates_mark_dirty();
    road_network_test::TearDown();
  }
  static std::vector<uint32_t> slots_;
  static uint32_t slot_region(uint32_t slot) { return slot < slots_.size() ? slots_[slot] : sidewalk_no_region; }
  scoped_install<ai_world_services> slots{ai_world, [] {
    ai_world_services s = ai_world();
    s.loaded_region = slot_region;
    return s;
  }()};
};
std::vector<uint32_t> AbductionWalk::slots_;

TEST_F(AbductionWalk, TheWalkFollowsTheSidewalkLegs) {
  ai_test::ai_actor aggressor("aggressor");
  aggressor.core->owner = &aggressor;
  state_machine machine(aggressor.core, nullptr, resource_key());
  bound_hold st;
  st.bind(&machine);
  const vector3d start(30.0f, 0.0f, 8.0f);
  place(&aggressor, start);
  sidewalk_link nearest = nearest_sidewalk_link(start);
  ASSERT_TRUE(nearest.valid());

  const vector3d first = st.choose_abduction_destination(false);
  ASSERT_NE(st.segment, nullptr);
  ASSERT_TRUE(st.segment->valid());
  EXPECT_EQ(st.walk_leg, 2);
  EXPECT_TRUE(*st.segment == nearest || *st.segment == nearest.reversed());
  const vector3d a = st.segment->get_start(), b = st.segment->get_end();
  const vector3d far = flat_distance(a, start) > flat_distance(b, start) ? a : b;
  EXPECT_LT(flat_distance(first, far), 1e-3f) << "the far end of the nearest leg";

  for (int leg = 0; leg < 3; ++leg) {
    SCOPED_TRACE(leg);
    const sidewalk_link previous = *st.segment;
    place(&aggressor, first);
    const vector3d here = position_of(aggressor);
    const vector3d nearer = st.choose_abduction_destination(false);
    ASSERT_TRUE(st.segment->valid());
    EXPECT_EQ(st.walk_leg, 1);
    EXPECT_FALSE(*st.segment == previous.reversed()) << "never back the way it came";
    EXPECT_EQ(st.segment->start_node, previous.end_node) << "a leg that continues the last one";
    const vector3d s = st.segment->get_start(), e = st.segment->get_end();
    const bool start_nearer = flat_distance(s, here) <= flat_distance(e, here);
    EXPECT_LT(flat_distance(nearer, start_nearer ? s : e), 1e-3f);
    place(&aggressor, nearer);
    const vector3d farther = st.choose_abduction_destination(false);
    EXPECT_EQ(st.walk_leg, 2);
    EXPECT_LT(flat_distance(farther, start_nearer ? e : s), 1e-3f);
    place(&aggressor, farther);
  }
  // A failed goto picks a new leg at once.
  st.walk_leg = 1;
  const sidewalk_link before = *st.segment;
  st.choose_abduction_destination(true);
  EXPECT_EQ(st.walk_leg, 1);
  EXPECT_EQ(st.segment->start_node, before.end_node);
  delete st.segment;
  st.segment = nullptr;
}

}  // namespace
