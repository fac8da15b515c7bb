#include "render/lights/object_lighting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "render/lights/object_lighting_test_support.h"

namespace {

TEST(object_lighting, StartsWithoutAGoboAndBorderAddressing) {
  object_lighting lighting = distinct_object_lighting(1.0f);
  new (&lighting) object_lighting();
  EXPECT_EQ(lighting.gobo_texture, nullptr);
  EXPECT_EQ(lighting.gobo_address_u, 4u);
  EXPECT_EQ(lighting.gobo_address_v, 4u);
}

// Every other byte starts zero, so a draw that gathers nothing (a depth-only
// scene) uploads the same values whatever the stack held before.
TEST(object_lighting, StartsZeroedButForTheGoboAddressModes) {
  object_lighting lighting = distinct_object_lighting(1.0f);
  new (&lighting) object_lighting();
  object_lighting expected = distinct_object_lighting(2.0f);
  std::memset(static_cast<void*>(&expected), 0, sizeof expected);
  expected.gobo_address_u = 4;
  expected.gobo_address_v = 4;
  EXPECT_EQ(std::memcmp(&lighting, &expected, sizeof lighting), 0);
}

// Clearing touches the first word, the direct-light count and the
// environment, and nothing else.
TEST(object_lighting, ClearZeroesItsThreeWordsOnly) {
  object_lighting lighting = distinct_object_lighting(1.0f);
  const object_lighting before = lighting;
  lighting.clear();
  EXPECT_EQ(lighting.first_word, 0u);
  EXPECT_EQ(lighting.direct_light_count, 0u);
  EXPECT_EQ(lighting.environment, nullptr);
  const size_t rest = offsetof(object_lighting, local_light_count);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&lighting) + rest, reinterpret_cast<const char*>(&before) + rest,
                        sizeof lighting - rest),
            0);
}

// Until their bodies arrive the gathers are recorded and leave the record
// as it stood.
TEST(object_lighting, TheGathersAreRecordedEntryPoints) {
  object_lighting lighting = distinct_object_lighting(1.0f);
  const object_lighting before = lighting;
  const lighting_options options = distinct_lighting_options();
  matrix4x4 identity;
  identity.set_identity();
  frame_trace_scope trace;
  platform::call_log_clear();
  lighting.gather(nullptr, nullptr, identity, identity, 0, options, true, 0);
  lighting.gather_world(nullptr, nullptr, 0, options, 0);
  lighting.gather_environment(nullptr, nullptr, options);
  std::vector<std::string> calls;
  for (const auto& r : platform::call_log_snapshot())
    if (r.channel == "engine") calls.push_back(r.call);
  EXPECT_EQ(calls, (std::vector<std::string>{"object_lighting::gather", "object_lighting::gather_world",
                                             "object_lighting::gather_environment"}));
  EXPECT_EQ(std::memcmp(&lighting, &before, sizeof lighting), 0);
}

// The builders give each word of a record a value of its own.
TEST(object_lighting, BuildersGiveEveryMemberItsOwnValue) {
  auto distinct_words = [](const void* record, size_t size) {
    std::set<uint32_t> seen;
    const auto* words = static_cast<const uint32_t*>(record);
    for (size_t i = 0; i < size / 4; ++i) seen.insert(words[i]);
    return seen.size() == size / 4;
  };
  const object_lighting lighting = distinct_object_lighting(1.0f);
  const environment_state environment = distinct_environment_state(1.0f);
  const material_animation_context context = distinct_material_animation_context(1.0f);
  EXPECT_TRUE(distinct_words(&lighting, sizeof lighting));
  EXPECT_TRUE(distinct_words(&environment, sizeof environment));
  EXPECT_TRUE(distinct_words(&context, offsetof(material_animation_context, pad)));
  const lighting_options options = distinct_lighting_options();
  EXPECT_NE(options.horizon_map, nullptr);
  EXPECT_NE(options.flag_a, options.flag_b);
  EXPECT_NE(static_cast<uint32_t>(options.table_base), options.table_offset);
}

}  // namespace
