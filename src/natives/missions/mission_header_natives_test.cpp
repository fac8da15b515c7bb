/*
 * Calls the mission header natives by name through call_listed_native and checks the words they
 * leave: fixed defaults for the header queries, and a false answer from the set-up call when it
 * finds no district instance. The set-up test runs once with the global manager null and once with
 * a manager that has no running header set.
 */
#include "natives/missions/mission_header_natives.h"

#include <gtest/gtest.h>

#include <memory>

#include "natives/native_call_test_support.h"
#include "world/missions/mission_manager.h"

namespace {

std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
  return call_listed_native(mission_header_natives(), name, args);
}

}  // namespace

TEST(MissionHeaderNatives, HeaderQueriesAnswerTheirDefaults) {
  const struct {
    const char* name;
    std::initializer_list<uint32_t> args;
    std::vector<float> result;
  } cases[] = {
      {"slf__is_mission_eligible__entity__t", {7}, {0.0f}},
      {"slf__get_mission_index__entity__t", {7}, {-1.0f}},
      {"slf__mission_icon_punched__entity__t", {7}, {0.0f}},
      {"slf__get_mission_caption_index__entity__t", {7}, {-1.0f}},
      {"slf__set_mission_meta_text__widget_3d__entity__num__t", {1, 7, float_word(3)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> out = call(c.name, c.args);
    ASSERT_EQ(out.size(), c.result.size());
    // The words hold the bits of floats, so they are turned back before the compare; 0 and -1 are
    // exact in a float and need no tolerance.
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(word_float(out[i]), c.result[i]);
  }
}

// Without a district instance for the running mission the mission has
// ended; without a manager nothing changes.
TEST(MissionHeaderNatives, SetupWithoutADistrictInstanceEndsTheMission) {
  const char* name = "slf__setup_mission_instance_parameters__mission_district_instance_base__t";
  ASSERT_EQ(g_mission_manager, nullptr);
  std::vector<uint32_t> out = call(name, {5});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(word_float(out[0]), 0.0f);

  auto m = std::make_unique<mission_manager>();
  g_mission_manager = m.get();
  m->state = ms_in_mission;
  out = call(name, {5});
  // Cleared before the assertions, since a failing ASSERT_EQ returns at once and would leave the
  // global pointing at a deleted manager.
  g_mission_manager = nullptr;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(word_float(out[0]), 0.0f);
  EXPECT_NE(m->flags & mf_mission_ended, 0u);
}
