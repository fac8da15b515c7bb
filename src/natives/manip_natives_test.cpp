/*
 * Checks the manip native from the script stack down to the search service. A recording fake
 * stands in for the service, the native is called on a test thread with known arguments, and the
 * test then compares the words left on the stack with what the fake was given.
 */
#include "natives/manip_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/manip/manip_search.h"
#include "script/library/script_native_test_support.h"

namespace {

// Position and forward are copied out of the frame, which is only lent to the search for the call.
struct search_call {
  uint32_t list;
  float distance, range, min_height, max_height, cone_1, cone_2;
  vector3d position, forward;
};
// At namespace scope because the service is a plain function that can't carry state; the test
// clears it first.
std::vector<search_call> calls;

// Records the call before choosing an answer, so searches that find nothing are counted too.
bool fake_search(uint32_t list, entity_base*, const manip_search_frame& frame, float distance, float range,
                 float min_height, float max_height, float cone_1, float cone_2, uint32_t, const void*,
                 target_hit_info* out) {
  calls.push_back({list, distance, range, min_height, max_height, cone_1, cone_2, frame.position, frame.forward});
  // Only the prompted list holds an object: handle 0x1234.
  if (list != manip_list_prompted) return false;
  *out = target_hit_info{0x1234, 2.0f, 1.0f, 0};
  return true;
}

TEST(ManipNatives, FindsTheBestObjectWithTheScriptsHeightsAndConeCosines) {
  calls.clear();
  manip_services s = {};
  s.search = fake_search;
  scoped_install<manip_services> installed(manip, s);
  std::unique_ptr<script_library_function> native;
  for (const script_core_native& entry : manip_natives())
    if (std::string(entry.name) == "slf__find_best_manip_obj__vector3d__vector3d__num__num__num__t")
      native.reset(entry.make(nullptr));
  ASSERT_NE(native, nullptr);

  native_test_thread t;
  // A word below the nine argument words; finding it intact shows that the native popped no more
  // than its own.
  t.word(0x5A5A5A5A);
  t.word(float_word(1.0f)).word(float_word(2.0f)).word(float_word(3.0f));  // position
  t.word(float_word(0.0f)).word(float_word(0.0f)).word(float_word(1.0f));  // direction
  t.word(float_word(0.5f)).word(float_word(6.0f)).word(float_word(60.0f));  // ranges, cone angle
  EXPECT_TRUE(t.call(native.get()));
  EXPECT_EQ(t.words(), (std::vector<uint32_t>{0x5A5A5A5A, 0x1234}));

  // One native call searches two lists, and both must get the same limits.
  ASSERT_EQ(calls.size(), 2u);
  for (const search_call& c : calls) {
    EXPECT_FLOAT_EQ(c.distance, 0.5f);
    EXPECT_FLOAT_EQ(c.range, 6.0f);
    EXPECT_FLOAT_EQ(c.min_height, -100.0f);
    EXPECT_FLOAT_EQ(c.max_height, 100.0f);
    EXPECT_NEAR(c.cone_1, 0.5f, 1e-5f);
    EXPECT_NEAR(c.cone_2, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(c.position.y, 2.0f);
    EXPECT_FLOAT_EQ(c.forward.z, 1.0f);
  }
}

}  // namespace
