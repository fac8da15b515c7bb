/*
 * Checks the script lookup at chosen hits and misses, then over the whole sequence for gaps and
 * repeats.
 */
#include "world/missions/mission_sequence.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(MissionSequence, ScriptsMapToTheirPlaceAndOthersToMinusOne) {
  struct {
    int32_t kind;
    uint32_t script;
    int32_t position;
  } cases[] = {
      {1, 118, 9}, {1, 163, 0}, {1, 295, 43}, {1, 300, 40}, {1, 296, 29},
      {1, 119, -1},  // between two scripts of the sequence
      {1, 0, -1},    {1, 301, -1},
      {2, 118, 0},   // only kind 1 has places
      {0, 119, 0},
  };
  // The streamed script index tells which row failed, since the loop goes on after a mismatch.
  for (const auto& c : cases) EXPECT_EQ(mission_index_for_script(c.kind, c.script), c.position) << c.script;
}

TEST(MissionSequence, EveryPlaceFromZeroTo43IsTakenOnce) {
  const uint32_t scripts[] = {118, 120, 121, 122, 126, 127, 129, 130, 137, 138, 139, 140, 141, 142, 146,
                              147, 148, 150, 153, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165,
                              167, 168, 169, 171, 264, 266, 289, 291, 292, 295, 296, 298, 299, 300};
  std::set<int32_t> places;
  for (uint32_t s : scripts) places.insert(mission_index_for_script(1, s));
  // A set drops repeats, so 44 distinct integers with least 0 and greatest 43 leave no gap; a -1
  // would become the least.
  EXPECT_EQ(places.size(), 44u);
  EXPECT_EQ(*places.begin(), 0);
  EXPECT_EQ(*places.rbegin(), 43);
}

}  // namespace
