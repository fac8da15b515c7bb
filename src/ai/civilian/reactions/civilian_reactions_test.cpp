/*
 * Checks which exit codes a civilian's victim record, wander flags and modules lead to in its
 * default transition, its hit reactions and its medical-emergency idle. The fixture replaces the
 * world's hospital answers with ones driven by two file-level variables, so a test can open, close
 * or move the one hospital between two frames of a state. A fresh civilian_subject supplies a
 * living actor with civilian and wander modules, and the tests write those modules' fields
 * directly before they run the code under test.
 */
#include "ai/civilian/reactions/civilian_reactions.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/behaviours/fear_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/module_kind_test_support.h"
#include "ai/framework/ai_world_services.h"
#include "ai/names/state_exit_code.h"
#include "ai/transitions/default_state_transitions.h"
#include "ai/transitions/transition_test_support.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"

namespace {

using transition_test::subject;


// One hospital, at a point the test moves, while it is open.
vector3d hospital_at{1000.0f, 0.0f, 0.0f};
// While this is false both services answer no, whatever hospital_at holds.
bool hospital_open = false;
// Compares squared lengths and includes the edge: from the origin with radius 2.0, a hospital at
// (0, 0, 2) is near because 4 <= 4.
bool hospital_near(const vector3d& p, float radius) {
  const vector3d d = vector3d_sub(p, hospital_at);
  return hospital_open && d.length_squared() <= radius * radius;
}
bool hospital_exists() { return hospital_open; }

// Copies the services currently installed and replaces just the two hospital answers, so that the
// other entries keep working for the states under test.
ai_world_services hospitals_world() {
  ai_world_services s = ai_world();
  s.hospital_near = hospital_near;
  s.hospital_exists = hospital_exists;
  return s;
}

class CivilianReactions : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
    register_mash_classes();
    // The hospital variables outlive a test. Without this reset, a hospital opened or moved by one
    // test would change the result of the next.
    hospital_at = vector3d(1000.0f, 0.0f, 0.0f);
    hospital_open = false;
  }
  scoped_install<ai_world_services> world{ai_world, hospitals_world()};
};

// A living civilian with an untouched victim record and wander word. The actor is marked alive
// here because a beaten civilian returns to its victim state only while it lives; tests of a dead
// one clear the byte again.
struct civilian_subject : subject {
  civilian_subject() : subject("civilian") {
    a.core->alive = 1;
    civ = static_cast<ai_civilian_inode*>(a.core->add_inode(new ai_civilian_inode()));
    wander = static_cast<ai_wander_inode*>(a.core->add_inode(new ai_wander_inode()));
  }
  ai_civilian_inode* civ;
  ai_wander_inode* wander;
};

constexpr uint32_t dodge = civilian_wander_flag::reaction_pending;
constexpr uint32_t hero = civilian_wander_flag::hero_noticed;

// The civilian transition's precedence: crime records first, then dodge,
// back-up, forced watching, wandering and the manual category, each wander
// exit only where the state routes it (forced watching everywhere).
TEST_F(CivilianReactions, TheCivilianTransitionsPrecedence) {
  // One row sets up the inputs and names the exit that must win. The victim column holds the
  // civilian_victim numbers: 4 (held hostage) and 9 (abducted) are the two non-zero states here
  // that give no victim exit, so the held hostage with a pending dodge still leaves through
  // EXIT_WITH_DODGE_CAR.
  struct row {
    const char* what;
    int32_t victim;
    uint32_t flags;
    bool watch, resume, scared, manual;
    bool routes;  // the state routes 68, 30, 48 and 31
    uint32_t code;
  } rows[] = {
      {"medical emergency", 2, dodge | hero, true, true, false, true, true, EXIT_WITH_MEDICAL_EMERGENCY},
      {"hostage", 3, dodge, false, false, false, false, true, EXIT_WITH_HOSTAGE_VICTIM},
      {"beat-up approached", 6, dodge, false, false, false, false, true, EXIT_WITH_BEAT_UP_VICTIM},
      {"beaten", 7, 0, false, false, false, false, false, EXIT_WITH_BEAT_UP_VICTIM},
      {"abduction approached", 8, 0, true, false, false, false, true, EXIT_WITH_ABDUCTION_VICTIM},
      {"harassed", 10, 0, false, false, false, false, true, EXIT_WITH_HARASSMENT_VICTIM},
      {"held hostage: wander exits still count", 4, dodge, false, false, false, false, true, EXIT_WITH_DODGE_CAR},
      {"abducted: no victim exit", 9, 0, false, false, false, false, true, NO_EXIT},
      {"dodge beats back-up and watching", 0, dodge | hero, true, true, false, true, true, EXIT_WITH_DODGE_CAR},
      {"back-up beats watching", 0, hero, true, true, false, true, true, EXIT_WITH_BACKUP},
      {"watching beats wandering", 0, 0, true, true, false, true, true, EXIT_WITH_WATCH},
      {"watching needs no route", 0, dodge | hero, true, true, false, true, false, EXIT_WITH_WATCH},
      {"wandering beats manual", 0, 0, false, true, false, true, true, EXIT_WITH_WANDER},
      {"a scared civilian does not wander", 0, 0, false, true, true, true, true, EXIT_WITH_MANUAL},
      {"manual", 0, 0, false, false, false, true, true, EXIT_WITH_MANUAL},
      {"manual at its default", 0, 0, false, false, false, false, true, NO_EXIT},
      {"nothing routed", 0, dodge | hero, false, true, false, true, false, NO_EXIT},
  };
  // Each row builds its own subject, so flags and parameters set for one row cannot leak into the
  // next.
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    civilian_subject s;
    s.civ->victim_state = r.victim;
    s.civ->resume_wander = r.resume ? 1 : 0;
    s.wander->state = r.flags;
    // Forced watching and the manual category are wander module parameters found by hashed name,
    // unlike the dodge and back-up requests, which are bits of its state word.
    if (r.watch) s.wander->params().set_int(compute_string_hash("watching_forced"), 1);
    if (r.manual) s.wander->params().set_hash(compute_string_hash("manual_cat"), compute_string_hash("Phone"));
    // The fear module is added to every row, scared or not, because the test also checks that
    // evaluate finds it.
    std_fear_inode* fear = static_cast<std_fear_inode*>(s.a.core->add_inode(new std_fear_inode()));
    // Being scared is expressed by the core's fleeing flag; the fear module itself is left
    // untouched.
    if (r.scared) s.a.core->flags |= ai_core_flags::fleeing;
    auto st = s.state({});
    // EXIT_WITH_WATCH is not among the routed codes, so the rows that expect it also prove that
    // watching works without a route.
    if (r.routes)
      for (uint32_t c : {EXIT_WITH_DODGE_CAR, EXIT_WITH_WANDER, EXIT_WITH_BACKUP, EXIT_WITH_MANUAL}) st->route(c);
    civilian_default_state_trans t;
    // evaluate comes first, since it gathers the modules that the two calls after it depend on.
    // Those two must agree: the condition holds exactly when the exit code is something other than
    // NO_EXIT.
    t.evaluate(st.get());
    EXPECT_EQ(t.fear, fear);
    EXPECT_EQ(t.condition(st.get(), 0.033f), r.code != NO_EXIT);
    EXPECT_EQ(t.get_exit_code(st.get()), r.code);
    s.a.core->flags &= ~ai_core_flags::fleeing;
  }
}

// A hit reaction that ends returns a living beaten civilian to its beat-up
// victim state; one that died, or is not beaten, takes the reaction's exit.
TEST_F(CivilianReactions, AnEndedReactionReturnsALivingBeatenCivilian) {
  // Here r is the exit the reaction itself returned and code is what the state must hand on. The
  // second row is a reaction still playing: NO_EXIT passes through even for a beaten civilian,
  // which therefore is not sent back in the middle of its animation.
  struct row {
    int32_t victim;
    bool alive;
    uint32_t r, code;
  } rows[] = {
      {civilian_victim::beaten, true, EXIT_WITH_SUCCESS, EXIT_WITH_BEAT_UP_VICTIM},
      {civilian_victim::beaten, true, NO_EXIT, NO_EXIT},
      {civilian_victim::beaten, false, EXIT_WITH_DEATH, EXIT_WITH_DEATH},
      {civilian_victim::beat_up_approached, true, EXIT_WITH_SUCCESS, EXIT_WITH_SUCCESS},
      {civilian_victim::none, true, EXIT_WITH_FAILURE, EXIT_WITH_FAILURE},
  };
  for (const row& r : rows) {
    civilian_subject s;
    s.civ->victim_state = r.victim;
    s.a.core->alive = r.alive ? 1 : 0;
    EXPECT_EQ(civilian_reaction_exit(s.a.core, r.r), r.code) << r.victim << r.alive << r.r;
  }
  // With no core there is no record to consult, so the reaction's exit comes back unchanged.
  EXPECT_EQ(civilian_reaction_exit(nullptr, EXIT_WITH_SUCCESS), uint32_t{EXIT_WITH_SUCCESS});
}

// The wounded state must ask for the civilian module and nothing else, while the exploded state
// must keep the modules of its base and append the civilian one, hence the check on the last
// entry.
TEST_F(CivilianReactions, TheReactionsNeedTheCivilianModule) {
  std::vector<uint32_t> wounded, exploded;
  civilian_wounded_state().collect_required_inodes(wounded);
  civilian_exploded_state().collect_required_inodes(exploded);
  const uint32_t civ = compute_string_hash("ai_civilian_inode");
  EXPECT_EQ(wounded, std::vector<uint32_t>{civ});
  EXPECT_GE(exploded.size(), 2u);
  EXPECT_EQ(exploded.back(), civ);
}

// The emergency idle: without a hospital the emergency is never entered and
// the state fails at its first frame; with one, it waits until the civilian
// is within 2.0 of it. Every exit ends the emergency.
TEST_F(CivilianReactions, TheMedicalEmergencyWaitsForAHospital) {
  {
    SCOPED_TRACE("no hospital");
    civilian_subject s;
    medical_emergency_idle_state st;
    st.activate(&s.machine, nullptr, nullptr, 0);
    EXPECT_EQ(s.civ->victim_state, civilian_victim::none) << "never entered";
    EXPECT_EQ(st.frame_advance(0.1f), uint32_t{EXIT_WITH_FAILURE});
    EXPECT_EQ(s.civ->victim_state, civilian_victim::none);
  }
  {
    SCOPED_TRACE("brought to the hospital");
    civilian_subject s;
    // Opened before activate, because the emergency is entered there; opened afterwards, the state
    // would already be set to fail.
    hospital_open = true;
    medical_emergency_idle_state st;
    st.activate(&s.machine, nullptr, nullptr, 0);
    ASSERT_EQ(s.civ->victim_state, civilian_victim::medical_emergency);
    EXPECT_EQ(st.frame_advance(0.1f), uint32_t{NO_EXIT});
    // The distance is exactly 2.0, so this step also fixes that the limit itself counts as
    // arrived.
    hospital_at = vector3d(0.0f, 0.0f, 2.0f);  // the civilian stands at the origin
    EXPECT_EQ(st.frame_advance(0.1f), uint32_t{EXIT_WITH_SUCCESS});
    EXPECT_EQ(s.civ->victim_state, civilian_victim::none) << "the emergency ended";
  }
  {
    SCOPED_TRACE("already in the emergency; then ended by someone else");
    // SetUp does not run between these blocks, so the hospital left open and close by the previous
    // one is closed and moved away by hand.
    hospital_at = vector3d(1000.0f, 0.0f, 0.0f);
    hospital_open = false;
    civilian_subject s;
    s.civ->victim_state = civilian_victim::medical_emergency;
    medical_emergency_idle_state st;
    st.activate(&s.machine, nullptr, nullptr, 0);
    // Not entered again: without a hospital that would have ended it.
    EXPECT_EQ(s.civ->victim_state, civilian_victim::medical_emergency);
    EXPECT_EQ(st.frame_advance(0.1f), uint32_t{NO_EXIT});
    // Changes the record behind the state's back; the state has to notice on its next frame, since
    // nothing notifies it.
    s.civ->victim_state = civilian_victim::none;
    EXPECT_EQ(st.frame_advance(0.1f), uint32_t{EXIT_WITH_FAILURE});
  }
}

// While carried the civilian's local position is relative to the carrier:
// the hospital is looked for there, not at the world position.
TEST_F(CivilianReactions, TheHospitalIsLookedForAtTheLocalPosition) {
  civilian_subject s;
  // Starting inside the emergency keeps activation out of the picture, so the two frames below
  // test the position alone.
  s.civ->victim_state = civilian_victim::medical_emergency;
  matrix4x4 world;
  world.set_from_facing_up(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(50.0f, 0.0f, 0.0f));
  matrix4x4 local;
  local.set_from_facing_up(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0.0f, 1.0f, 0.0f));
  ASSERT_NE(s.a.local_po, nullptr);
  *s.a.local_po = local;
  matrix4x4* saved_world = s.a.world_po;
  s.a.world_po = &world;
  // The hospital now lies exactly on the world position, but about 50 units from the local one at
  // (0, 1, 0), far outside 2.0.
  hospital_at = vector3d(50.0f, 0.0f, 0.0f);
  hospital_open = true;
  medical_emergency_idle_state st;
  st.activate(&s.machine, nullptr, nullptr, 0);
  EXPECT_EQ(st.frame_advance(0.1f), uint32_t{NO_EXIT}) << "the world position does not count";
  // Now it is 1 unit from the local position and 50 from the world one, so success can only come
  // from the local position.
  hospital_at = vector3d(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(st.frame_advance(0.1f), uint32_t{EXIT_WITH_SUCCESS});
  // The actor must not keep pointing at a matrix on this function's stack when the subject is torn
  // down.
  s.a.world_po = saved_world;
}

}  // namespace
