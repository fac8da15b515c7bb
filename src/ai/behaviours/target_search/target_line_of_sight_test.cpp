// Line of sight cast through the collision world: the city stand-ins give
// static geometry, loose actors and their collision shapes.

#include <gtest/gtest.h>

#include "ai/behaviours/target_search/target_validity.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

class LineOfSight : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    target = ents->capsule_actor;
    target->get_abs_position(at);
    // The eye starts level with the target and 10 away along z.
    eye = vector3d(at.x, at.y, at.z - 10);
  }
  // Has no searcher, measures to the target's position instead of its bounds, and leaves the two
  // sight flags to the test.
  bool sees(bool ai_sight, bool beam_sight) {
    return has_line_of_sight(at, nullptr, target, eye, ai_sight, beam_sight, false, true);
  }
  actor* target = nullptr;
  vector3d at{0, 0, 0};
  vector3d eye{0, 0, 0};
};

TEST_F(LineOfSight, AnOpenLineSeesTheTargetAndAnEntityInBetweenBlocksIt) {
  EXPECT_TRUE(sees(true, false)) << "nothing between: the line ends on the target";
  EXPECT_TRUE(sees(true, true));
  // The hull lands halfway along the 10 unit line from eye to target.
  ents->move(ents->hull_actor, vector3d(at.x, at.y, at.z - 5));
  EXPECT_FALSE(sees(true, false)) << "a loose prop halfway blocks the AI's sight";
  EXPECT_TRUE(sees(false, false)) << "no sight asked for";
}

TEST_F(LineOfSight, StaticGeometryIsNeverSeenThrough) {
  // From high above the roofs down to a point under the streets.
  const vector3d below(at.x, at.y - 150.0f, at.z);
  ents->move(target, below);
  // The target has moved, so the aim point is read again; a stale one would leave the line above
  // the streets.
  target->get_abs_position(at);
  eye = vector3d(below.x, below.y + 160.0f, below.z);
  line_info probe(eye, at);
  // Rejecting all entities leaves static geometry as the one thing to hit. The assertion below
  // then proves that the streets lie on this line, so the refusals that follow have the intended
  // cause.
  probe.check_collision(local_collision::entfilter_reject_all(),
                        local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
  ASSERT_NE(probe.static_hit, nullptr) << "the fixture's streets lie between";
  EXPECT_FALSE(sees(true, false));
  EXPECT_FALSE(sees(false, true));
}

}  // namespace
