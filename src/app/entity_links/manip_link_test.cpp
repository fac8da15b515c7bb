#include "app/entity_links/manip_link.h"

#include <gtest/gtest.h>

#include "interfaces/manip/manip_search.h"
#include "world/weapons/collision_pairs.h"

namespace {

// A thrown object's contacts reach the weapons' one pair list: what it notes
// is found in either order until the list's ageing drops it.
TEST(ManipLink, ThrownContactsAreCountedInTheWeaponsPairList) {
  collision_pair_list_clear();
  EXPECT_FALSE(manip().collision_pair_seen(3, 4)) << "nothing installed: nothing is found";
  manip().collision_pair_note(3, 4, 1, 1.0f);
  EXPECT_EQ(collision_pair_count(), 0u) << "nor kept";

  install_manip_services();
  manip().collision_pair_note(3, 4, 1, 1.0f / 30.0f);
  EXPECT_EQ(collision_pair_count(), 1u);
  EXPECT_TRUE(manip().collision_pair_seen(4, 3));
  EXPECT_FALSE(manip().collision_pair_seen(3, 5));
  collision_pair_list_frame_advance(1.0f / 30.0f);
  EXPECT_FALSE(manip().collision_pair_seen(3, 4)) << "its time is up";
  remove_manip_services();
  collision_pair_add(3, 4, 1, 1.0f);
  EXPECT_FALSE(manip().collision_pair_seen(3, 4)) << "the defaults are back";
  collision_pair_list_clear();
}

}  // namespace
