/*
 * Drives the four cover states (finding cover, walking to it, idling in it and fighting from it)
 * one frame at a time against hand-set module fields. The fixture puts an actor at the origin, a
 * marker at z 0.5 and a target at z 15. Each test binds a state, steps it with frame_advance,
 * compares the exit code and deactivates it. The states hand the chosen marker on through the
 * cover module's cover handle, so many checks read that handle beside the exit code. No locomotion
 * machine runs: a recording layer stores what was asked for, and the walk's result is written by
 * hand.
 */
#include "ai/behaviours/cover/cover_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ai/behaviours/cover/ai_cover_inode.h"
#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/behaviours/cover/cover_markers_test_support.h"
#include "ai/combat/targets/combat_pie.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/states/reactions/reaction_test_support.h"
#include "ai/locomotion/loco_layer_test_support.h"
#include "anim/als/als_variable_names.h"
#include "fixtures/scripts/script_ref_table_scope.h"

namespace {

using loco_test::recording_layer;

using reaction_test::h;

// The cover idle whose attack, when it starts, is the attack exit.
class attacking_cover_idle : public cover_combat_idle_state {
 public:
  // Fixes the outcome, so an EXIT_WITH_ATTACK from frame_advance shows that the idle got as far as
  // starting its attack.
  uint32_t start_attack(cpu_combat_inode*, combat_target_inode*, info_node*) override { return EXIT_WITH_ATTACK; }
};

// A gunman at the origin with a cover module, a brain, a combat-target
// module and a walking layer; a target 15 units ahead (+z) and a marker
// half a unit ahead of him that faces it.
class CoverStates : public reaction_test::rig {
 protected:
  // The rig makes the body that the following lines use, so it is set up first. The script table
  // spans the lives of the modules added after it.
  void SetUp() override {
    rig::SetUp();
    ref_table = std::make_unique<script_ref_table_scope>();
    body->set_abs_position(vector3d(0.0f, 0.0f, 0.0f));
    cover = static_cast<ai_cover_inode*>(body->core->add_inode(new ai_cover_inode()));
    cpu = static_cast<cpu_combat_inode*>(body->core->add_inode(new cpu_combat_inode()));
    ct = static_cast<combat_target_inode*>(body->core->add_inode(new combat_target_inode()));
    // The core only borrows this pointer to a fixture member, so TearDown takes it off again
    // before the rig goes.
    body->core->locomotion_layer = &layer;
    target = std::make_unique<ai_test::ai_actor>("target");
    target->set_abs_position(vector3d(0.0f, 0.0f, 15.0f));
    field = std::make_unique<cover_test::marker_field>();
    post = field->place(vector3d(0.0f, 0.0f, 0.5f));
  }
  // The order matters: the pie is left while the target still exists, and the layer is unhooked
  // before the rig is torn down. The pie count is read after that, so a pie left behind by any
  // test shows up here. The null check covers a SetUp that stopped before the brain was made.
  void TearDown() override {
    field.reset();
    if (cpu != nullptr) cpu->leave_pie();
    body->core->locomotion_layer = nullptr;
    target.reset();
    rig::TearDown();
    EXPECT_EQ(combat_pie_count(), 0u);
    ref_table.reset();
  }
  void engage() {
    ct->target.init(target->handle);
    ct->target_status = combat_target_inode::status_in_combat;
  }
  // The marker chosen against the target's position.
  void take_post() {
    cover->cover = post->handle;
    cover->threat_position = vector3d(0.0f, 0.0f, 15.0f);
  }
  // The last write to the index wins; null means the index was not written at all. The pointer
  // leads into the recorded list itself, not to a copy.
  const vector3d* last_vector(uint32_t index) const {
    const vector3d* v = nullptr;
    for (const auto& w : als.base.vector_writes)
      if (w.first == index) v = &w.second;
    return v;
  }

  std::unique_ptr<script_ref_table_scope> ref_table;
  ai_cover_inode* cover = nullptr;
  cpu_combat_inode* cpu = nullptr;
  combat_target_inode* ct = nullptr;
  recording_layer layer;
  std::unique_ptr<ai_test::ai_actor> target;
  std::unique_ptr<cover_test::marker_field> field;
  ai_cover_marker* post = nullptr;
};

}  // namespace

TEST_F(CoverStates, GoToCoverWalksToTheMarkerAndAnswersTheWalk) {
  take_post();
  // This is 5.5 units short of the marker at z 0.5, well outside the goto radius of 1, so there is
  // a real walk to ask for.
  body->set_abs_position(vector3d(0.0f, 0.0f, -5.0f));
  struct row {
    const char* what;
    uint32_t result;  // the core's locomotion result during the frame
    uint32_t code;
  } rows[] = {
      {"still walking", NO_EXIT, NO_EXIT},
      {"arrived", EXIT_WITH_SUCCESS, EXIT_WITH_SUCCESS},
      {"failed", EXIT_WITH_FAILURE, EXIT_WITH_FAILURE},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // A fresh state for each row, so that binding it makes a new walk request.
    go_to_cover_state s;
    bind(s);
    EXPECT_EQ(layer.destination.z, 0.5f);
    EXPECT_EQ(layer.goto_speed, 2.0f);
    EXPECT_EQ(layer.goto_radius, 1.0f);
    EXPECT_EQ(layer.strafe, 0);
    EXPECT_EQ(layer.allow_nonpath_fallback, 0);
    EXPECT_EQ(layer.direct_goto, 0);
    // In the third round the row before has written a success here, so this also shows that an old
    // walk's result does not leak into a new one.
    EXPECT_EQ(body->core->locomotion_result, static_cast<uint32_t>(NO_EXIT));
    body->core->locomotion_result = r.result;
    EXPECT_EQ(s.frame_advance(0.1f), r.code);
    s.deactivate(nullptr);
  }
}

TEST_F(CoverStates, AMarkerThatVanishesOnTheWayStopsTheWalkAndFails) {
  take_post();
  body->set_abs_position(vector3d(0.0f, 0.0f, -5.0f));
  go_to_cover_state s;
  bind(s);
  // The first frame must pass with the marker in place, so that the failure below can only come
  // from its removal.
  ASSERT_EQ(s.frame_advance(0.1f), static_cast<uint32_t>(NO_EXIT));
  field->remove(post);
  EXPECT_EQ(s.frame_advance(0.1f), static_cast<uint32_t>(EXIT_WITH_FAILURE));
  // No machine ran yet: the stop ends the waiting request as a failure.
  EXPECT_EQ(body->core->locomotion_request, 0u);
  EXPECT_EQ(body->core->locomotion_result, static_cast<uint32_t>(EXIT_WITH_FAILURE));
  s.deactivate(nullptr);

  // Without a marker the walk is never asked for.
  layer.requests = 0;
  go_to_cover_state none;
  bind(none);
  EXPECT_EQ(layer.requests, 0);
  none.deactivate(nullptr);
}

TEST_F(CoverStates, FindCoverSearchesFromTheEngagedTargetOrWhereTheActorStands) {
  struct row {
    const char* what;
    bool engaged;
    bool markers;
    uint32_t threat;
    uint32_t code;
  } rows[] = {
      {"engaged: from the target", true, true, 1u, EXIT_WITH_SUCCESS},
      // The actor's own place lies too near the marker to take cover from.
      {"not engaged: from where he stands", false, true, 0u, EXIT_WITH_FAILURE},
      {"no markers", true, false, 1u, EXIT_WITH_FAILURE},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // A cover left over from the row before would be kept without a search, so the handle is
    // cleared first.
    cover->cover = 0;
    ct->target_status = 0;
    if (r.engaged) engage();
    // The markers are not put back afterwards, so the row without them has to stay last.
    if (!r.markers) field->clear();
    find_cover_state s;
    bind(s);
    EXPECT_EQ(cover->threat, r.threat != 0 ? target->handle : 0u);
    if (r.threat == 0) {
      EXPECT_EQ(cover->threat_position.z, 0.0f) << "the actor's own position";
    }
    // The state only polls; the search itself moves on in the module's frame_advance, so the two
    // take turns. The state gets at most six frames and the module five. A search that does not
    // end leaves NO_EXIT and fails the comparison instead of hanging the test.
    int frames = 0;
    uint32_t code = NO_EXIT;
    while ((code = s.frame_advance(0.1f)) == NO_EXIT && frames++ < 5) cover->frame_advance(0.1f);
    EXPECT_EQ(code, r.code);
    s.deactivate(nullptr);
  }
}

TEST_F(CoverStates, FindCoverKeepsACoverAlreadyChosen) {
  take_post();
  // The marker faces +z and the threat now lies behind it, so a state that judged the cover afresh
  // would have reason to drop it.
  cover->threat_position = vector3d(0.0f, 0.0f, -15.0f);
  find_cover_state s;
  bind(s);
  EXPECT_FALSE(cover->is_searching());
  EXPECT_EQ(s.frame_advance(0.1f), static_cast<uint32_t>(EXIT_WITH_SUCCESS));
  s.deactivate(nullptr);
}

TEST_F(CoverStates, TheIdleStatesSetTheInCoverFlagWhileTheyRun) {
  take_post();
  cover_idle_state s;
  bind(s);
  // No frame is advanced in this test: binding alone sets the flag and deactivating alone clears
  // it.
  EXPECT_NE(cpu->state_word & cpu_combat_in_cover_flag, 0u);
  s.deactivate(nullptr);
  EXPECT_EQ(cpu->state_word & cpu_combat_in_cover_flag, 0u);
}

TEST_F(CoverStates, CoverIsHeldWithinOneUnitOfTheMarkerAndAlignedWithIt) {
  take_post();
  cover_idle_state s;
  bind(s);
  // The actor stands at z 0, half a unit from the marker, which is inside the one-unit limit.
  EXPECT_EQ(s.frame_advance(0.1f), static_cast<uint32_t>(NO_EXIT));
  const vector3d* facing = last_vector(als_var::DESIRED_FORWARD_VECTOR);
  const vector3d* place = last_vector(als_var::DESIRED_DESTINATION);
  const vector3d* up = last_vector(als_var::DESIRED_UP_VECTOR);
  // These stop the test on a missing write, as the pointers are dereferenced next.
  ASSERT_NE(facing, nullptr);
  ASSERT_NE(place, nullptr);
  ASSERT_NE(up, nullptr);
  EXPECT_FLOAT_EQ(facing->z, 1.0f);
  // The destination is the marker's place, not the actor's own z of 0, so the animation draws him
  // onto the marker.
  EXPECT_FLOAT_EQ(place->z, 0.5f);
  EXPECT_FLOAT_EQ(up->y, 1.0f);
  EXPECT_EQ(cover->cover, post->handle);

  // Walked off to 1.5 units from the marker: the cover is given up.
  body->set_abs_position(vector3d(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(s.frame_advance(0.1f), static_cast<uint32_t>(EXIT_WITH_FAILURE));
  // The handle has to go along with the exit, because find_cover_state accepts a handle that is
  // still set without searching again.
  EXPECT_EQ(cover->cover, 0u);
  s.deactivate(nullptr);
}

TEST_F(CoverStates, TheCombatIdleFiresFromCoverOnlyWhenTheAnimationIsReadyAndKeepsTheCover) {
  take_post();
  engage();
  attacking_cover_idle s;
  bind(s);
  // Requested before the first frame, so that the missing animation variable is the one thing
  // holding the attack back.
  cpu->set_script_number(cpu_script_number::attack_request, 1.0f);
  // Without "ready_for_attack" the actor only holds his cover.
  EXPECT_EQ(s.frame_advance(0.1f), static_cast<uint32_t>(NO_EXIT));
  EXPECT_EQ(layer.requests, 0) << "no walking about the pie from cover";
  EXPECT_FALSE(cpu->is_in_pie_of(target->handle));
  als.base.ints[h("ready_for_attack")] = 1;
  EXPECT_EQ(s.frame_advance(0.1f), static_cast<uint32_t>(EXIT_WITH_ATTACK));
  EXPECT_EQ(cover->cover, post->handle) << "he comes back to it";
  s.deactivate(nullptr);

  // A threat that is gone ends the idle and gives the cover up.
  attacking_cover_idle again;
  bind(again);
  // The target entity still exists; the status alone has to end the idle.
  ct->target_status = combat_target_inode::status_dead;
  EXPECT_EQ(again.frame_advance(0.1f), static_cast<uint32_t>(EXIT_WITH_THREAT_DEAD));
  EXPECT_EQ(cover->cover, 0u);
  again.deactivate(nullptr);
}

TEST_F(CoverStates, TheStatesAreMadeByTheFactoryAndNameTheModulesTheyNeed) {
  // Called before the first state is created by its hash.
  bind_ai_state_classes();
  for (const char* name : {"find_cover_state", "go_to_cover_state", "cover_combat_idle_state", "cover_idle_state"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<enhanced_state> s(create_state_from_hash(h(name)));
    ASSERT_NE(s, nullptr);
    // A new list for each state, so that one state's needs cannot satisfy the check for another.
    std::vector<uint32_t> needs;
    s->collect_required_inodes(needs);
    EXPECT_NE(std::find(needs.begin(), needs.end(), ai_cover_inode::mash_class_hash), needs.end());
  }
  std::unique_ptr<enhanced_state> idle(create_state_from_hash(h("cover_idle_state")));
  std::vector<uint32_t> needs;
  idle->collect_required_inodes(needs);
  EXPECT_NE(std::find(needs.begin(), needs.end(), cpu_combat_inode::mash_class_hash), needs.end())
      << "no cover idle without a brain for the flag";
}
