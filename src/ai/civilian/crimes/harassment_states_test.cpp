/*
 * Drives the harassment state by hand against a scripted aggressor and victim. One table plays
 * frames and checks the exit of each, a second checks what leaving does to the victim, and two
 * smaller tests cover the facing and the choice of threat. The scripts rest on activation coming
 * first, since it turns a victim approached for harassment into a harassed one. The hero is set
 * through a shared handle that the fixture clears afterwards.
 */
#include "ai/civilian/crimes/harassment_states.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/civilian/crimes/crime_pair_test_support.h"
#include "ai/names/state_exit_code.h"

namespace {

using crime_pair_test::h;

// The base fixture makes g_hero_handle the source of the hero, so a test picks or removes the hero
// by assigning it; zero means no hero.
class Harassment : public crime_pair_test::fixture {};

// One frame of a script: the time step, then where the hero and the combat
// target stand (on the x axis; < 0: not there) and what the victim's record
// says, then the exit expected.
struct frame {
  float dt;
  float hero_at;
  float target_at;
  int32_t victim;  // -1: as it is
  uint32_t exit;
};

// The pair's frame as the machine runs it: the synchronised animation keeps
// playing, so every exit is the harassment's own.
TEST_F(Harassment, FrameScripts) {
  struct row {
    const char* what;
    int32_t entry;
    bool bound_to_self;
    int32_t held;  // the record once the state has begun
    std::vector<frame> frames;
  };
  // The times add up within a row: 0.5 + 0.5 is 1 and not yet past the settle time, the next 0.1
  // makes 1.1 and the hero at 2 ends it. With a combat target at 10 the hero at 2 is not measured,
  // so 100 < 25 fails; at 4 the target gives 16 < 25 and success.
  const row rows[] = {
      {"the hero close in the first second, then past it",
       CIV_HARASSMENT_APPROACHED,
       true,
       CIV_HARASSED,
       {{0.5f, 2.0f, -1.0f, -1, NO_EXIT}, {0.5f, 2.0f, -1.0f, -1, NO_EXIT}, {0.1f, 2.0f, -1.0f, -1, EXIT_WITH_SUCCESS}}},
      {"the hero at exactly 5, then just inside",
       CIV_HARASSMENT_APPROACHED,
       true,
       CIV_HARASSED,
       {{1.5f, 5.0f, -1.0f, -1, NO_EXIT}, {0.1f, 5.0f, -1.0f, -1, NO_EXIT}, {0.1f, 4.99f, -1.0f, -1, EXIT_WITH_SUCCESS}}},
      {"nobody about",
       CIV_HARASSMENT_APPROACHED,
       true,
       CIV_HARASSED,
       {{1.5f, -1.0f, -1.0f, -1, NO_EXIT}, {5.0f, -1.0f, -1.0f, -1, NO_EXIT}}},
      {"a combat target far off outweighs the hero close by",
       CIV_HARASSMENT_APPROACHED,
       true,
       CIV_HARASSED,
       {{1.5f, 2.0f, 10.0f, -1, NO_EXIT}, {0.1f, 2.0f, 4.0f, -1, EXIT_WITH_SUCCESS}}},
      {"the victim released",
       CIV_HARASSMENT_APPROACHED,
       true,
       CIV_HARASSED,
       {{0.1f, 20.0f, -1.0f, -1, NO_EXIT}, {0.1f, 20.0f, -1.0f, CIV_FREE, EXIT_WITH_FAILURE}}},
      {"taken over from this aggressor's abduction",
       CIV_ABDUCTED,
       true,
       CIV_HARASSED,
       {{1.5f, 20.0f, -1.0f, -1, NO_EXIT}}},
      {"taken over from this aggressor's abduction approach",
       CIV_ABDUCTION_APPROACHED,
       true,
       CIV_HARASSED,
       {{1.5f, 20.0f, -1.0f, -1, NO_EXIT}}},
      {"another aggressor's victim", CIV_HARASSMENT_APPROACHED, false, CIV_HARASSMENT_APPROACHED,
       {{0.1f, 20.0f, -1.0f, -1, EXIT_WITH_FAILURE}}},
      {"a victim this aggressor approaches for a beat-up", CIV_BEAT_UP_APPROACHED, true, CIV_BEAT_UP_APPROACHED,
       {{0.1f, 20.0f, -1.0f, -1, EXIT_WITH_FAILURE}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    crime_pair_test::pair p;
    civilian_test::person hero("hero", 0), target("target", 6);
    crime_pair_test::g_hero_handle = hero.a.handle;
    combat_target_inode* ct = nullptr;
    p.victim_in(r.entry, r.bound_to_self);
    // Sets both layers to the pair's categories, so the base state's frame finds its animation
    // playing and gives no exit of its own.
    p.playing();
    harass_victim_state s;
    s.activate(&p.g.machine, &p.node, nullptr, 0);
    EXPECT_EQ(p.c.module->victim_state, r.held);
    EXPECT_EQ(p.c.anim.system.get_hook(), &p.g_anim.system) << "the victim's animation follows the aggressor's";
    for (size_t i = 0; i < r.frames.size(); ++i) {
      const frame& f = r.frames[i];
      SCOPED_TRACE(i);
      // A negative position withdraws the hero by a zero handle; the person still moves to that
      // spot, but nothing names it as the hero.
      crime_pair_test::g_hero_handle = f.hero_at >= 0.0f ? hero.a.handle : 0;
      hero.at(vector3d(f.hero_at, 0.0f, 0.0f));
      // The module is added in the first frame that places a target and stays for the rest of the
      // row, so a later negative position would not take the target away.
      if (f.target_at >= 0.0f && ct == nullptr) {
        ct = static_cast<combat_target_inode*>(p.g.a.core->add_inode(new combat_target_inode()));
        ct->target.init(target.a.handle);
        ct->target_status = combat_target_inode::status_seen;
      }
      target.at(vector3d(f.target_at, 0.0f, 0.0f));
      if (f.victim >= 0) p.c.module->victim_state = f.victim;
      EXPECT_EQ(s.frame_advance(f.dt), f.exit);
    }
    s.deactivate(nullptr);
  }
}

// Leaving the state always scares the victim and unhooks its animation; a
// harassed victim goes free unless one of the escalation states follows,
// and a victim bound to this aggressor in another crime stays bound.
TEST_F(Harassment, LeavingHandsTheVictimOnOrLetsItGo) {
  struct row {
    const char* next;  // null: the machine ends
    int32_t victim;
    bool freed;
  };
  // The first five rows keep the record harassed and vary what follows; the last three keep
  // biped_idle_state and vary the record.
  const row rows[] = {
      {"civ_beat_up_state", CIV_HARASSED, false},   {"hold_hostage_state", CIV_HARASSED, false},
      {"hold_abductee_state", CIV_HARASSED, false}, {"biped_idle_state", CIV_HARASSED, true},
      {nullptr, CIV_HARASSED, true},                {"biped_idle_state", CIV_BEATEN, false},
      {"biped_idle_state", CIV_HOSTAGE_HELD, false}, {"biped_idle_state", CIV_ABDUCTION_APPROACHED, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.next != nullptr ? r.next : "none");
    SCOPED_TRACE(r.victim);
    crime_pair_test::pair p;
    auto* fear = static_cast<std_fear_inode*>(p.c.a.core->add_inode(new std_fear_inode()));
    p.victim_in(CIV_HARASSMENT_APPROACHED);
    p.playing();
    harass_victim_state s;
    s.activate(&p.g.machine, &p.node, nullptr, 0);
    // Written after activation, which has just made the record harassed, so that the state leaves
    // with the victim in the row's condition and still bound to this aggressor.
    p.c.module->victim_state = r.victim;
    state_graph_node next;
    if (r.next != nullptr) next.class_hash = h(r.next);
    s.deactivate(r.next != nullptr ? &next : nullptr);
    EXPECT_EQ(fear->scared, 1);
    EXPECT_EQ(fear->fear_source, p.g.a.handle);
    EXPECT_EQ(p.c.anim.system.get_hook(), nullptr);
    if (r.freed) {
      EXPECT_EQ(p.c.module->victim_state, CIV_FREE);
      EXPECT_EQ(p.g.module->get_target_entity(), nullptr);
      EXPECT_EQ(p.g.module->mode, AGGRESSION_NONE);
    } else {
      EXPECT_EQ(p.c.module->victim_state, r.victim);
      EXPECT_EQ(p.c.module->aggressor, p.g.a.handle);
      EXPECT_EQ(p.g.module->get_target_entity(), &p.c.a);
    }
  }
}

// The aggressor turns towards the threat it measures, at once.
TEST_F(Harassment, TheAggressorFacesTheThreat) {
  crime_pair_test::pair p;
  // Declared after the pair so that it is destroyed first: its destructor still writes to the
  // pair's core.
  crime_pair_test::facing_layer layer(p.g.a.core);
  civilian_test::person hero("hero", 0), target("target", 6);
  crime_pair_test::g_hero_handle = hero.a.handle;
  // The hero stands 10 away along z, so the expected unit facing is (0, 0, 1) and the distance
  // ends nothing.
  hero.at(vector3d(0.0f, 0.0f, 10.0f));
  p.victim_in(CIV_HARASSMENT_APPROACHED);
  p.playing();
  harass_victim_state s;
  s.activate(&p.g.machine, &p.node, nullptr, 0);
  ASSERT_EQ(s.frame_advance(0.1f), uint32_t{NO_EXIT});
  vector3d f = crime_pair_test::last_facing(p.g_anim.base);
  EXPECT_NEAR(f.z, 1.0f, 1e-5f) << "the hero";
  auto* ct = static_cast<combat_target_inode*>(p.g.a.core->add_inode(new combat_target_inode()));
  ct->target.init(target.a.handle);
  // From the origin the direction is (-1, 0, 0). At 6 the target is outside the limit of 5, and
  // just 0.2 seconds have passed.
  target.at(vector3d(-6.0f, 0.0f, 0.0f));
  ASSERT_EQ(s.frame_advance(0.1f), uint32_t{NO_EXIT});
  f = crime_pair_test::last_facing(p.g_anim.base);
  EXPECT_NEAR(f.x, -1.0f, 1e-5f) << "the combat target";
  EXPECT_FLOAT_EQ(layer.layer->turn_rate, 0.0f);
  s.deactivate(nullptr);
}

// Whom the aggressor watches: the combat target when it has one, else the
// hero, else nobody.
TEST_F(Harassment, TheThreatIsTheCombatTargetElseTheHero) {
  civilian_test::aggressor g;
  civilian_test::person hero("hero", 0), target("target", 6);
  // The hero's actor exists already, but g_hero_handle is still zero, so there is nobody to watch.
  EXPECT_EQ(harassment_threat(g.a.core), nullptr);
  crime_pair_test::g_hero_handle = hero.a.handle;
  EXPECT_EQ(harassment_threat(g.a.core), &hero.a);
  auto* ct = static_cast<combat_target_inode*>(g.a.core->add_inode(new combat_target_inode()));
  EXPECT_EQ(harassment_threat(g.a.core), &hero.a) << "a module without a target";
  ct->target.init(target.a.handle);
  EXPECT_EQ(harassment_threat(g.a.core), &target.a);
}

}  // namespace
