/*
 * Checks that name hashes resolve to fixed indices, that those indices lead back to the same
 * names, and that asking to create a name adds nothing. The tests share the one process-wide
 * dictionary and only look things up in it, so they can run in any order.
 */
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
  // The round trip over the whole table also shows that no two names share a hash: with a shared
  // hash, find would give one index for both names and one of the two passes would fail.
  for (uint32_t i = 0; i < ai_flag_count; ++i)
    EXPECT_EQ(d->find(compute_string_hash(ai_flag_names[i])), static_cast<int32_t>(i)) << ai_flag_names[i];
}

// The indices the rest of the engine relies on by number.
TEST(AiFlagDictionary, TheIndicesOtherCodeNamesByNumber) {
  const ai_flag_dictionary* d = ai_flag_dictionary::instance();
  struct {
    const char* name;
    int32_t index;
  } cases[] = {
      {"nav_entity_target_offset", 8}, {"proxy_entity_target_offset", 9}, {"can_fly", 108},
      {"engage_flag", 380},            {"is_slim_actor", 538},            {"patrol_done", 647},
      {"treat_as_ped", 866},           {"allowed_to_tactics", 1011},      {"team_support", 1061},
      {"dynamic_dropoff_target", 1062}, {"force_conversion", 1065},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(d->find(compute_string_hash(c.name)), c.index) << c.name;
    // Checks the opposite direction, from index to name. The comparison respects case, which the
    // hash lookup does not.
    EXPECT_STREQ(ai_flag_names[c.index], c.name);
  }
}

// Asking to create a name the table lacks adds nothing: it stays -1 and
// the dictionary keeps its 1,066 names.
TEST(AiFlagDictionary, NeverGrows) {
  ai_flag_dictionary* d = ai_flag_dictionary::instance();
  const uint32_t h = compute_string_hash("made_up_flag");
  EXPECT_EQ(d->find(h, true), -1);
  // Asked a second time because a name added by the first call would only be found now.
  EXPECT_EQ(d->find(h, true), -1);
  EXPECT_EQ(d->find(h), -1);
  EXPECT_EQ(d->size(), 1066u);
  EXPECT_EQ(ai_flag_dictionary::instance(), d);
}

}  // namespace
