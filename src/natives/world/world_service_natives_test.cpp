/*
 * Tests the world service natives partly by direct calls, comparing the words pushed, and partly
 * through a text table given to the shared case runner. The look-at switch needs a pedestrian with
 * a wander module, so its test uses the wander fixture. The variant search works on strings alone
 * and the surface queries are asked with no navigation data, so those are plain tests.
 */
#include "natives/world/world_service_natives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/civilian/wander/wander_test_support.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"

namespace {

std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
  return call_listed_native(world_service_natives(), name, args);
}
float num(const char* name, std::initializer_list<uint32_t> args) {
  const std::vector<uint32_t> out = call(name, args);
  return out.size() == 1 ? word_float(out[0]) : -1.0f;
}

using WorldServiceNatives = wander_test::fixture;

TEST_F(WorldServiceNatives, TheLookAtSwitchChangesOnlyTheWanderModulesBit) {
  wander_test::ped p;
  // Taken before the first switch, with the look-at bit masked out. The comparison after switching
  // off therefore shows that the bit is clear and that the other bits came through both calls
  // unchanged.
  const uint32_t others = p.wander->get_flags() & ~wander_flag::LOOK_AT_ALLOWED;
  call("slf__ped_enable_look_at__entity__num__t", {p.a.handle, float_word(1)});
  EXPECT_TRUE(p.wander->has(wander_flag::LOOK_AT_ALLOWED));
  call("slf__ped_enable_look_at__entity__num__t", {p.a.handle, float_word(0)});
  EXPECT_FALSE(p.wander->has(wander_flag::LOOK_AT_ALLOWED));
  EXPECT_EQ(p.wander->get_flags(), others);
  // An entity that is no actor, or no handle at all, is left alone.
  entity post(string_hash("post"), 0);
  // The post is found by its handle but stops at the actor test, while 0 names no object. Neither
  // path pushes a word.
  EXPECT_TRUE(call("slf__ped_enable_look_at__entity__num__t", {post.handle, float_word(1)}).empty());
  EXPECT_TRUE(call("slf__ped_enable_look_at__entity__num__t", {0u, float_word(1)}).empty());
}

TEST(WorldServiceNativeRows, AVariantPartIsTheHighestNumberTheNameHolds) {
  // 63 characters fill the native's 64-byte buffer up to its terminator, so no digit fits after
  // the prefix. The first number tried, 4, then matches on the prefix alone.
  const std::string long_prefix(63, 'p');
  const std::string long_name = "x" + long_prefix + "x";
  const struct {
    const char* name;
    const char* prefix;
    float highest;
    float expected;
  } rows[] = {
      {"arm_left3_hi", "left", 5, 3},
      {"arm_left3_hi", "left", 2.9f, 0},
      {"arm_left3_hi", "left", 0.5f, 0},
      {"arm_left3_hi", "right", 5, 0},
      {"left12", "left", 12, 12},
      {"left12", "left", 9, 1},
      // The built name is cut at 63 characters: the prefix alone matches.
      {long_name.c_str(), long_prefix.c_str(), 4, 4},
  };
  // The limit is cut to a whole number, so 2.9 tries left2 and left1 and misses left3, and 0.5 is
  // below 1 and starts no search. The match is a plain substring test: for left12 with a limit of
  // 9 the count runs down to 1, where left1 is found inside left12.
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + r.prefix + " " + std::to_string(r.highest));
    EXPECT_EQ(num("slf__find_variant_part_name__str__str__num__t",
                  {text_word(r.name), text_word(r.prefix), float_word(r.highest)}),
              r.expected);
  }
}

// Without navigation data no point is on any surface; a variant number past
// any a name holds is searched from the highest one kept, and reported.
constexpr const char* surface_rows = R"(
dvx_is_same_surface_as_hero__vector3d | vec 1 2 3 | empty | num 0 | - | 1
dvx_is_same_surface__vector3d__vector3d | vec 1 2 3 vec 1 2 3 | empty | num 0 | - | 1
find_variant_part_name__str__str__num | str left3 str left num 1000000000 | empty | num 3 | diagnostics=1 | 1
)";

TEST(WorldServiceNativeRows, WithoutNavigationDataNoPointIsOnASurface) {
  // In the last row the search starts at 100000 instead of 1000000000 and still comes down to 3;
  // diagnostics=1 stands for the one message printed about the lowered limit.
  native_case_run_table(surface_rows, world_service_natives());
}

}  // namespace
