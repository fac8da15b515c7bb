#include "world/weapons/frame/weapon_frames.h"

#include <gtest/gtest.h>

#include "core/locks/recursive_lock.h"
#include "world/weapons/grenades/grenade.h"

namespace {

// A session start empties the live array and leaves the thrown-weapon lock
// free for the next thread.
TEST(GrenadeSessionStart, EmptiesTheLiveArrayAndReleasesTheLock) {
  grenade* const stale = reinterpret_cast<grenade*>(0x1000);
  live_grenades().assign({stale, stale});
  grenade_session_start();
  EXPECT_TRUE(live_grenades().empty());
  EXPECT_EQ(thrown_weapon_lock().owner, 0u);
  grenade_session_start();  // already empty
  EXPECT_TRUE(live_grenades().empty());
}

}  // namespace
