#include "natives/collision/sight_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fixtures/city/districts/district_graph_writer.h"
#include "natives/native_call_test_support.h"
#include "physics/collision/queries/query_test_support.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"

namespace {

// The query city with its districts also the world's, so a point over the
// city lies in a district.
class SightNatives : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    const std::vector<uint8_t> bytes = city->layout.graph().build();
    district_graph graph;
    ASSERT_TRUE(district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), graph, "sight"));
    districts = std::make_unique<region_table>(graph);
    set_world_region_table(districts.get());
  }
  void TearDown() override {
    set_world_region_table(nullptr);
    districts.reset();
    query_fixture::TearDown();
  }
  float los(const vector3d& from, const vector3d& to) {
    const std::vector<uint32_t> out =
        call_listed_native(sight_natives(), "slf__los_check__vector3d__vector3d__t",
                           {float_word(from.x), float_word(from.y), float_word(from.z), float_word(to.x),
                            float_word(to.y), float_word(to.z)});
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? -1.0f : word_float(out[0]);
  }
  // The point at height y over (or under) the stand-in.
  vector3d at(const actor* a, float y) {
    vector3d p;
    a->get_abs_position(p);
    return vector3d(p.x, y, p.z);
  }

  std::unique_ptr<region_table> districts;
};

// The districts reach 50 up, over every roof and under the stand-ins, so the
// lines start at 45. Up through a stand-in: a capsule never blocks sight, a
// hull does when it blocks beams as well as sight.
TEST_F(SightNatives, TheLineIsClearUnlessAnEntityBlockingSightAndBeamsStandsInIt) {
  struct row {
    const char* what;
    actor* through;
    bool blocks_beams;
    float to_y;
    float clear;
  } rows[] = {
      {"a capsule is seen past", ents->capsule_actor, true, 105, 1.0f},
      {"a hull that blocks beams blocks", ents->hull_actor, true, 105, 0.0f},
      {"a hull that lets beams through is seen past", ents->hull_actor, false, 105, 1.0f},
  };
  for (const row& r : rows) {
    if (r.blocks_beams)
      r.through->flags |= entity_base::flag_beamable;
    else
      r.through->flags &= ~entity_base::flag_beamable;
    EXPECT_EQ(los(at(r.through, 45), at(r.through, r.to_y)), r.clear) << r.what;
  }
  EXPECT_EQ(los(at(ents->capsule_actor, 45), at(ents->hull_actor, 45)), 1.0f) << "open air over the roofs";
}

// A start in no district is never clear, even over empty air; the end may
// lie anywhere.
TEST_F(SightNatives, AStartOutsideEveryDistrictIsNotClear) {
  const vector3d over = at(ents->capsule_actor, 45);
  const vector3d far_away(over.x + 1.0e5f, over.y, over.z);
  EXPECT_EQ(los(far_away, vector3d(far_away.x + 1, far_away.y, far_away.z)), 0.0f);
  EXPECT_EQ(los(far_away, over), 0.0f);
  EXPECT_EQ(los(over, far_away), 1.0f) << "from inside, out into the empty distance";
}

}  // namespace
