#include "natives/city/environment_box_natives.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "natives/native_call_test_support.h"
#include "world/streaming/regions/region.h"

namespace {

// Without the game's region table (the front end, a test) the call changes
// nothing and answers nothing, whatever it names.
TEST(EnvironmentBoxNatives, WithoutARegionTableNothingChanges) {
  ASSERT_EQ(world_region_table(), nullptr);
  const char* file = "cellar.environment";
  for (const char* text : {file, ""}) {
    const uint32_t args[] = {compute_string_hash("district_a"), compute_string_hash("hall"),
                             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text))};
    EXPECT_TRUE(call_listed_native(environment_box_natives(), "slf__change_environment_box_env_file__uint__uint__str__t",
                                   args)
                    .empty());
  }
}

}  // namespace
