/*
 * Calls the natives by name with raw 32-bit argument words and checks either what they push or
 * what they change on the entity. Handles go in as they are, numbers as the bits of a float. The
 * fixture's tests build live entities and set the state a native depends on first; the row table
 * at the end covers gone entities and a bare actor.
 */
#include "natives/ai/crawl_surface_natives.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"

namespace {

// Copies the bits, not the value: 1.0f becomes 0x3F800000. A plain integer 1 in an argument list
// would be read by the native as a tiny float close to zero.
uint32_t num_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

class CrawlSurfaceNatives : public entity_test::world_fixture {
 protected:
  std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args) {
    return call_listed_native(crawl_surface_natives(), name, std::span<const uint32_t>(args));
  }
  // A native that pushes nothing makes at(0) throw, so a missing result fails the test instead of
  // reading past the vector.
  float num(const char* name, std::vector<uint32_t> args) { return word_float(call(name, std::move(args)).at(0)); }
};

TEST_F(CrawlSurfaceNatives, CrawlableAndWebYank) {
  // The flag is inverted: bit 0x8000 set means not crawlable, so 0 sets it and 1 clears it.
  entity wall(string_hash("wall"), 0u);
  call("slf__entity__set_crawlable__num__t", {wall.handle, num_word(0)});
  EXPECT_EQ(wall.flags2 & 0x8000u, 0x8000u) << "0.0: not crawlable";
  call("slf__entity__set_crawlable__num__t", {wall.handle, num_word(1)});
  EXPECT_EQ(wall.flags2 & 0x8000u, 0u);

  ai_test::ai_actor thug("thug");
  EXPECT_EQ(num("slf__entity__can_be_web_yanked__t", {thug.handle}), 1.0f) << "nothing said: allowed";
  // An explicit 0 is needed to refuse the yank, since a missing parameter counts as allowed.
  thug.core->params.set_int(compute_string_hash("allow_web_yank"), 0);
  EXPECT_EQ(num("slf__entity__can_be_web_yanked__t", {thug.handle}), 0.0f);
  EXPECT_EQ(num("slf__entity__can_be_web_yanked__t", {wall.handle}), 0.0f) << "no AI";
}

// The override answers only when asked for and set; asked without it, the
// entity's own offset whatever the override.
TEST_F(CrawlSurfaceNatives, FloorOffsetOverride) {
  actor a(string_hash("stander"), 0);
  standing_interface* st = create_standing_interface_on_demand(&a);
  // Read before any override exists, so the later comparisons hold whatever offset the actor
  // starts with.
  const float own = st->get_base_floor_offset();
  EXPECT_EQ(num("slf__entity__get_floor_offset__num__t", {a.handle, num_word(1)}), own) << "no override set";
  call("slf__entity__set_floor_offset_override__num__t", {a.handle, num_word(0.7f)});
  EXPECT_EQ(st->floor_offset_override, 0.7f);
  EXPECT_EQ(num("slf__entity__get_floor_offset__num__t", {a.handle, num_word(1)}), 0.7f);
  EXPECT_EQ(num("slf__entity__get_floor_offset__num__t", {a.handle, num_word(0)}), own);
  // Without a standing interface there is no offset to read, so even a call that asks for the
  // override gets 0.
  entity bare(string_hash("bare"), 0u);
  EXPECT_EQ(num("slf__entity__get_floor_offset__num__t", {bare.handle, num_word(1)}), 0.0f);
}

// The physics driver's velocity while physics moves the entity by itself;
// nothing moves a gone entity or a plain one without physics.
TEST_F(CrawlSurfaceNatives, VelocityFollowsWhatMovesTheEntity) {
  actor a(string_hash("faller"), 0);
  physical_interface* pi = create_physical_interface_on_demand(&a);
  ASSERT_NE(pi, nullptr);
  // The velocity set below is expected back only with physics enabled and not suspended.
  pi->set_physics_enabled(true);
  pi->set_suspended(false);
  pi->set_velocity(vector3d(3.0f, -2.0f, 0.5f));
  std::vector<uint32_t> v = call("slf__entity__get_velocity__t", {a.handle});
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(word_float(v[0]), 3.0f);
  EXPECT_EQ(word_float(v[1]), -2.0f);
  EXPECT_EQ(word_float(v[2]), 0.5f);

  entity plain(string_hash("plain"), 0u);
  // 0xDEAD names no entity. Three words must still come back, as the script expects a whole
  // vector.
  for (uint32_t handle : {plain.handle, 0xDEADu}) {
    v = call("slf__entity__get_velocity__t", {handle});
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(word_float(v[0]) + word_float(v[1]) + word_float(v[2]), 0.0f);
  }
}

// Names leave off the slf__ prefix and the __t suffix; then come the arguments, the world and the
// expected result.
const char* const rows = R"(
entity__set_crawlable__num | dead num 0 | empty | none | - | 1
entity__can_be_web_yanked | dead | empty | num 0 | - | 1
entity__get_floor_offset__num | dead num 1 | empty | num 0 | - | 1
entity__set_floor_offset_override__num | actor0 num 1 | one_actor | none | - | 1
entity__get_velocity | dead | empty | vec 0 0 0 | - | 1
entity__get_teleport_target_position | dead | empty | vec 0 0 0 | - | 1
entity__get_teleport_target_position | actor0 | one_actor | vec 0 0 0 | - | 1
)";

TEST(CrawlSurfaceNativeRows, OverAGoneEntityEachNativeTakesItsArguments) {
  native_case_run_table(rows, crawl_surface_natives());
}

}  // namespace
