/*
 * Checks which kind the cover module is, whether one marker covers the actor from a point, and how
 * a search over the marker list chooses a cover. The Cover fixture sets up an actor and one
 * marker, so validity can be asked without a search. CoverSearch adds a list of markers and a
 * threat point; its tests start a search and then call frame_advance by hand, looking at the
 * cursor, the best marker so far and the chosen cover between frames. Chosen covers are compared
 * by handle, since that is what the module stores.
 */
#include "ai/behaviours/cover/ai_cover_inode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>

#include "ai/behaviours/cover/cover_markers_test_support.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "ai/paths/ai_cover_marker.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_test_support.h"
#include "resources/classes/mash_name_hash.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

// The actor at the origin, a marker 2 units ahead of him facing +z.
class Cover : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    body = std::make_unique<ai_test::ai_actor>("gunman");
    body->core->owner = body.get();
    module = static_cast<ai_cover_inode*>(body->core->add_inode(new ai_cover_inode()));
    ASSERT_NE(module, nullptr);
    marker = std::make_unique<ai_cover_marker>(string_hash("cover_1"), 0u);
    matrix4x4 po;
    po.set_from_facing_up_v4(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector4(0.0f, 0.0f, 2.0f, 1.0f));
    marker->set_abs_po(po);
  }
  // The marker and the actor go before the base tears the world down. Left to the member
  // destructors they would outlive it. The module pointer is not to be used once the body is
  // reset.
  void TearDown() override {
    marker.reset();
    body.reset();
    world_fixture::TearDown();
  }
  // A target `distance` from the marker, `degrees` off its facing in the
  // horizontal plane (180 straight behind).
  static vector3d target(float distance, float degrees) {
    // The angle is measured at the marker, not at the actor, hence the 2 added to z: target(10, 0)
    // is (0, 0, 12), and target(10, 120) is about (8.66, 0, -3), behind the marker.
    const float r = degrees * 3.14159265f / 180.0f;
    return vector3d(distance * std::sin(r), 0.0f, 2.0f + distance * std::cos(r));
  }

  std::unique_ptr<ai_test::ai_actor> body;
  ai_cover_inode* module = nullptr;
  std::unique_ptr<ai_cover_marker> marker;
};

TEST(CoverModule, IsTheCoverModuleKind) {
  EXPECT_EQ(ai_cover_inode::mash_class_hash, mash_name_hash("ai_cover_inode"));
  EXPECT_EQ(kind_from_class_hash(ai_cover_inode::mash_class_hash), 18u);
}

TEST_F(Cover, ATargetIsCoveredAtTheBoundsAndStrictlyInsideTheArc) {
  struct row {
    const char* what;
    vector3d at;
    float arc;  // < 0: the default
    float limit;
    bool valid;
  } rows[] = {
      {"straight ahead", target(10.0f, 0.0f), -1.0f, 100.0f, true},
      {"exactly the minimum", target(5.0f, 0.0f), -1.0f, 100.0f, true},
      {"exactly the maximum", target(30.0f, 0.0f), -1.0f, 100.0f, true},
      {"too near", target(4.9f, 0.0f), -1.0f, 100.0f, false},
      {"too far", target(30.1f, 0.0f), -1.0f, 100.0f, false},
      {"59 degrees off", target(10.0f, 59.0f), -1.0f, 100.0f, true},
      {"60 degrees off", target(10.0f, 60.0f), -1.0f, 100.0f, false},
      {"behind under a wide arc", target(10.0f, 120.0f), 2.5f, 100.0f, false},
      {"side on under a wide arc", target(10.0f, 89.0f), 2.5f, 100.0f, true},
      {"marker at the limit", target(10.0f, 0.0f), -1.0f, 4.0f, false},
      {"marker just inside the limit", target(10.0f, 0.0f), -1.0f, 4.01f, true},
  };
  // The arc is written for every row, because a value set on the module would otherwise carry over
  // into the next one. 1.0471976 is 60 degrees in radians, so 59 degrees passes and 60 fails. The
  // wide arc of 2.5 is about 143 degrees, yet the target at 120 fails: a point behind the marker
  // is refused whatever the arc. The limit is a squared distance: the marker stands 2 units from
  // the actor, so 4 refuses it and 4.01 accepts it.
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.arc >= 0.0f)
      module->params().set_float(h("max_cover_to_target_angle"), r.arc);
    else
      module->params().set_float(h("max_cover_to_target_angle"), 1.0471976f);
    EXPECT_EQ(module->is_cover_valid(marker.get(), r.at, r.limit), r.valid);
  }
}

// The targets at 2 and 45 lie outside the default bounds of 5 and 30, so they can pass only if the
// module reads the new values. The one at 0.5 stays below the lowered minimum.
TEST_F(Cover, TheParametersMoveTheDistanceBounds) {
  module->params().set_float(h("min_cover_to_target_distance"), 1.0f);
  module->params().set_float(h("max_cover_to_target_distance"), 50.0f);
  EXPECT_TRUE(module->is_cover_valid(marker.get(), target(2.0f, 0.0f), 100.0f));
  EXPECT_TRUE(module->is_cover_valid(marker.get(), target(45.0f, 0.0f), 100.0f));
  EXPECT_FALSE(module->is_cover_valid(marker.get(), target(0.5f, 0.0f), 100.0f));
}

TEST_F(Cover, AMarkerWithoutCoverOrOutsideTheTetherIsNeverValid) {
  EXPECT_FALSE(module->is_cover_valid(nullptr, target(10.0f, 0.0f), 100.0f));
  EXPECT_EQ(module->get_cover_kind(), -1) << "no marker chosen";
  module->cover = marker->handle;
  EXPECT_EQ(module->get_cover_kind(), 0);
  EXPECT_EQ(module->get_cover_marker(), marker.get());

  // A marker of kind -1 stays chosen and can still be fetched, but offers no cover. Kind 0 is a
  // real kind, so a test for "no cover" must compare with -1, not with 0.
  marker->set_cover_kind(-1);
  EXPECT_EQ(module->get_cover_kind(), -1);
  EXPECT_FALSE(module->is_cover_valid(marker.get(), target(10.0f, 0.0f), 100.0f));
  marker->set_cover_kind(2);
  EXPECT_TRUE(module->is_cover_valid(marker.get(), target(10.0f, 0.0f), 100.0f));

  // A tether of 2.2 round the actor: the marker at 2 lies inside it, but
  // not 0.5 inside.
  body->core->params.set_int(h("TETHER_ACTIVE"), 1);
  // The marker must lie 0.5 inside the tether: a radius of 2.2 leaves 1.7, short of the marker at
  // 2, while 2.6 leaves 2.1 and takes it in.
  body->core->params.set_float(h("TETHER_RADIUS"), 2.2f);
  body->core->params.set_vector3d(h("TETHER_CENTER"), vector3d(0.0f, 0.0f, 0.0f));
  EXPECT_FALSE(module->is_cover_valid(marker.get(), target(10.0f, 0.0f), 100.0f));
  body->core->params.set_float(h("TETHER_RADIUS"), 2.6f);
  EXPECT_TRUE(module->is_cover_valid(marker.get(), target(10.0f, 0.0f), 100.0f));

  // The module's cover field still holds the old handle here; it is the lookup that answers null.
  marker.reset();
  EXPECT_EQ(module->get_cover_marker(), nullptr) << "a marker that went";
  EXPECT_EQ(module->get_cover_kind(), -1);
}

// The actor at the origin; the threat 25 units ahead (+z), so a marker near
// the actor that faces +z covers him. (The base's marker is in no list.)
class CoverSearch : public Cover {
 protected:
  void SetUp() override {
    Cover::SetUp();
    field = std::make_unique<cover_test::marker_field>();
    // No threat entity is set, so the position written here stays put and start_search can be
    // called directly. search_from would overwrite it.
    module->threat_position = threat_point;
  }
  // The listed markers and the threat are destroyed first, while the world that the base fixture
  // tears down still exists.
  void TearDown() override {
    field.reset();
    threat.reset();
    Cover::TearDown();
  }
  // Frames until the search ends; their number.
  int run_search() {
    // The cap turns a search that never ends into a failed expectation instead of an endless loop;
    // the longest list here, 25 markers, needs three frames.
    int frames = 0;
    while (module->is_searching() && frames < 100) {
      module->frame_advance(0.1f);
      ++frames;
    }
    return frames;
  }
  // The index follows the order of placing, which is also the list's order. After a removal the
  // same index names the next marker, so the tests fetch it anew instead of keeping the pointer.
  ai_cover_marker* listed(int i) { return field->markers[static_cast<size_t>(i)].get(); }

  const vector3d threat_point{0.0f, 0.0f, 25.0f};
  std::unique_ptr<ai_test::ai_actor> threat;
  std::unique_ptr<cover_test::marker_field> field;
};

TEST_F(CoverSearch, TheModuleRunsInTheFramePassOnlyWhileItHasSomethingToFollow) {
  EXPECT_TRUE(module_pass_set_contains(module_frame_pass, module));
  EXPECT_FALSE(module_pass_set_contains(module_post_frame_pass, module));
  EXPECT_FALSE(module->wants_frame(0));
  field->place(vector3d(2.0f, 0.0f, 0.0f));
  EXPECT_TRUE(module->start_search());
  EXPECT_TRUE(module->wants_frame(0));
  EXPECT_FALSE(module->wants_frame(1));
  // The refused second start leaves the first search running, and run_search below then finishes
  // it.
  EXPECT_FALSE(module->start_search()) << "one search at a time";
  run_search();
  EXPECT_EQ(module->cover, listed(0)->handle);
  EXPECT_TRUE(module->wants_frame(0)) << "a cover to watch";
  module->release_members();
  EXPECT_EQ(module->cover, 0u);
  EXPECT_FALSE(module->wants_frame(0));
}

TEST_F(CoverSearch, TwentyFiveMarkersTakeThreeFramesAndTheNearestWins) {
  // Placed far to near: each frame's best is beaten by a later one.
  for (int i = 0; i < 25; ++i) field->place(vector3d(14.0f - 0.5f * static_cast<float>(i), 0.0f, 0.0f));
  // The markers run from x = 14 down to x = 2. Even the first covers: it is about 28.7 from the
  // threat, under the maximum of 30, and the threat is some 29 degrees off its facing. The frames
  // therefore look at markers 0 to 9, 10 to 19 and 20 to 24, and the last marker of a frame is its
  // best.
  ASSERT_TRUE(module->start_search());
  EXPECT_EQ(module->search_cursor, listed(0)->handle);
  module->frame_advance(0.1f);
  EXPECT_EQ(module->search_cursor, listed(10)->handle);
  EXPECT_EQ(module->best_cover, listed(9)->handle);
  module->frame_advance(0.1f);
  EXPECT_EQ(module->search_cursor, listed(20)->handle);
  EXPECT_EQ(module->best_cover, listed(19)->handle);
  EXPECT_EQ(module->cover, 0u) << "nothing chosen before the end";
  module->frame_advance(0.1f);
  EXPECT_FALSE(module->is_searching());
  EXPECT_EQ(module->best_cover, 0u);
  EXPECT_EQ(module->cover, listed(24)->handle);
}

TEST_F(CoverSearch, ASearchStepWaitsWhileTheMarkerListIsBeingChanged) {
  field->place_row(vector3d(2.0f, 0.0f, 0.0f), 1.0f, 3);
  ASSERT_TRUE(module->start_search());
  cover_marker_list& list = ai_cover_markers();
  // Declared outside the block on purpose: the destructor of a future from std::async waits for
  // its task. Inside, after the guard, it would be destroyed before the guard and wait for a step
  // that is itself waiting for the lock.
  std::future<void> step;
  {
    recursive_rw_write_guard writing(&list.lock);
    // The step needs a thread of its own, as this one holds the write lock and has to go on to
    // watch the step wait and then let it through.
    step = std::async(std::launch::async, [this] { module->frame_advance(0.1f); });
    EXPECT_EQ(step.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "the walk reads the list under its read lock";
    EXPECT_TRUE(module->is_searching());
  }
  ASSERT_EQ(step.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(module->is_searching());
  EXPECT_EQ(module->cover, listed(0)->handle);
}

TEST_F(CoverSearch, AnEmptyListEndsTheSearchAtOnceWithNoCover) {
  // True means that a search was started, not that one is still running: with no marker to put
  // under the cursor it is over before the call returns.
  EXPECT_TRUE(module->start_search());
  EXPECT_FALSE(module->is_searching());
  module->frame_advance(0.1f);
  EXPECT_EQ(module->cover, 0u);
}

TEST_F(CoverSearch, TheCurrentCoverIsNeverChosenAgainAndKeptWithinSeventyFiveWhenNothingElseQualifies) {
  ai_cover_marker* near = field->place(vector3d(2.0f, 0.0f, 0.0f));
  module->cover = near->handle;

  struct row {
    const char* what;
    float reach;  // "max_self_to_cover_distance"
    vector3d threat;
    uint32_t cover_after;
  } rows[] = {
      {"nothing else: kept", 75.0f, threat_point, near->handle},
      {"outside the module's reach but within 75: kept", 1.0f, threat_point, near->handle},
      {"no longer covering: lost", 75.0f, vector3d(0.0f, 0.0f, -25.0f), 0u},
  };
  // Cover and threat are set again for every row, since the search before may have changed the
  // cover. In the second row the marker, 2 units away, is beyond the reach of 1 and still kept, so
  // keeping the current cover does not go by that parameter. In the third the threat is behind the
  // marker, and the cover is dropped.
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    module->cover = near->handle;
    module->params().set_float(h("max_self_to_cover_distance"), r.reach);
    module->threat_position = r.threat;
    module->start_search();
    run_search();
    EXPECT_EQ(module->cover, r.cover_after);
  }

  // A farther marker that covers wins over the current one, however near.
  module->params().set_float(h("max_self_to_cover_distance"), 75.0f);
  module->threat_position = threat_point;
  ai_cover_marker* far = field->place(vector3d(6.0f, 0.0f, 0.0f));
  module->cover = near->handle;
  module->start_search();
  run_search();
  EXPECT_EQ(module->cover, far->handle);
}

TEST_F(CoverSearch, AThreatThatGoesLeavesTheSearchRunningAgainstItsLastPosition) {
  // Fifteen markers need two frames, which leaves a gap between them in which the threat can move
  // or go.
  field->place_row(vector3d(2.0f, 0.0f, 0.0f), 0.5f, 15);
  threat = std::make_unique<ai_test::ai_actor>("threat");
  threat->set_abs_position(vector3d(0.0f, 0.0f, 20.0f));
  module->search_from(threat.get());
  EXPECT_EQ(module->threat, threat->handle);
  module->frame_advance(0.1f);
  threat->set_abs_position(vector3d(1.0f, 0.0f, 22.0f));
  module->frame_advance(0.1f);
  EXPECT_FALSE(module->is_searching());
  EXPECT_EQ(module->threat_position.z, 22.0f) << "followed while it exists";

  // Cleared so that the nearest marker may win again; as the current cover it would be passed
  // over.
  module->cover = 0;
  module->search_from(threat.get());
  module->frame_advance(0.1f);
  // Destroyed in the middle of the search: the next frame drops the handle but keeps the last
  // position, z = 22, and finishes against it.
  threat.reset();
  module->frame_advance(0.1f);
  EXPECT_EQ(module->threat, 0u);
  EXPECT_EQ(module->threat_position.z, 22.0f);
  EXPECT_FALSE(module->is_searching());
  EXPECT_EQ(module->cover, listed(0)->handle);
}

TEST_F(CoverSearch, AMarkerThatGoesUnderTheCursorRestartsTheSearch) {
  field->place_row(vector3d(2.0f, 0.0f, 0.0f), 0.5f, 15);
  module->search_from(nullptr);
  // With null the search takes the actor's own position, the origin, as the threat. That is 90
  // degrees off the facing of these markers, so none would cover; the point ahead is put in its
  // place.
  module->threat_position = threat_point;
  module->frame_advance(0.1f);
  ASSERT_EQ(module->search_cursor, listed(10)->handle);
  field->remove(listed(10));  // the later markers move down one place
  module->frame_advance(0.1f);
  EXPECT_TRUE(module->is_searching()) << "ten again from the head";
  // The frame began again at the head and looked at ten markers. Had it gone on from the gap, the
  // four left would have fitted into it and the search would have ended.
  EXPECT_EQ(module->search_cursor, listed(10)->handle);
  EXPECT_EQ(run_search(), 1);
  EXPECT_EQ(module->cover, listed(0)->handle);
}

}  // namespace
