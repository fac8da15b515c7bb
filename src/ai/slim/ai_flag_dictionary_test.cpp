#include "ai/slim/ai_flag_dictionary.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"

namespace {

TEST(AiFlagDictionary, NamesGiveTheirIndex) {
  const ai_flag_dictionary* d = ai_flag_dictionary::instance();
  struct {
    const char* name;
    int32_t index;
  } cases[] = {
      {"being_web_saved", 0},       {"play_anim_on_car", 2},           {"ai_targetable", 11},
      {"allow_movement_during_attack", 95}, {"display_locomotion_debug_info", 317}, {"engage_flag", 380},
      {"exit_on_anim_finished", 388}, {"is_slim_actor", 538},          {"IS_SLIM_ACTOR", 538},
      {"spawn_on_wall", 768},       {"super_recover_to_point_strict", 970}, {"deny_strategy", 1016},
      {"force_conversion", 1065},   {"not_a_flag", -1},                {"", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(d->find(compute_string_hash(c.name)), c.index) << c.name;
    EXPECT_EQ(d->find(compute_string_hash(c.name), true), c.index) << c.name;
  }
  EXPECT_EQ(d->size(), 1066u);
  for (uint32_t i = 0; i < ai_flag_count; ++i)
    EXPECT_EQ(d->find(compute_string_hash(ai_flag_names[i])), static_cast<int32_t>(i)) << ai_flag_names[i];
}

}  // namespace
