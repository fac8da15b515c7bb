// Every body the game installs, called over zeros (null handles, null texts,
// zero numbers): it must take exactly its arguments and leave no more than
// one result, and one that takes a handle answers the neutral value for a
// handle that names nothing.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "fixtures/scripts/native_symbols.h"
#include "natives/missions/script/game_natives.h"
#include "script/library/script_core_natives.h"
#include "natives/native_call_test_support.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/library/script_native_test_support.h"

namespace {

// The type words that name a handle-valued class (the object of a member
// native counts as one too).
bool names_handle(const std::string& type) {
  static const char* const handles[] = {"entity",  "keld_base",      "trigger",       "beam",
                                        "polytube", "web_wall",      "water_box",     "player_entity",
                                        "script_controller", "finger_of_god", "fight_group",
                                        "entity_tracker"};
  for (const char* h : handles)
    if (type == h) return true;
  return false;
}

// The natives whose own definitions answer something other than zero for a
// handle that names nothing: each result slot as a num (an index of -1.0,
// a scale of 1.0, the weapon state 8 "none"), or the empty text.
struct named_default {
  const char* name;
  std::vector<float> nums;  // empty: the result is a text, and empty
};
const named_default named_defaults[] = {
    {"slf__entity__ai_get_mutation_scale__str__t", {1.0f, 1.0f, 1.0f}},
    {"slf__entity__ai_has_clear_line_of_fire__entity__t", {1.0f}},
    {"slf__entity__get_time_dilation__t", {1.0f}},  // the game's global dilation
    {"slf__entity_tracker__get_poi_curr_life_bar_health__t", {-1.0f}},  // no tracker, no life bar
    {"slf__entity_tracker__get_poi_curr_egg_timer_time__t", {-1.0f}},
    {"slf__entity__operator_equals_equals__entity__t", {1.0f}},  // handles compare by value: 0 is 0
    {"slf__entity__get_render_scale__t", {1.0f, 1.0f, 1.0f}},  // an undrawn, unscaled entity
    {"slf__entity__get_render_color__t", {1.0f, 1.0f, 1.0f}},
    {"slf__entity__get_render_alpha__t", {1.0f}},
    {"slf__entity__get_ai_weapon_state__str__t", {8.0f}},
    {"slf__entity__get_custom_str__str__t", {}},
    {"slf__entity__get_optional_custom_str__str__str__t", {}},
    {"slf__entity__dvx_get_patrol_waypoint_count__t", {-1.0f}},
    {"slf__entity__get_ai_param_float__str__t", {-1.0f}},
    {"slf__entity__in_combat_state__t", {-1.0f}},  // no AI to ask
    {"slf__cpu_combat_movement__rappel_get_constraint__t", {-1.0f}},  // no rope
    {"slf__entity__get_ai_param_float_variance__str__t", {-1.0f}},
    {"slf__entity__get_ai_param_int__str__t", {-1.0f}},
    {"slf__entity__get_ai_param_str__str__t", {}},
    {"slf__entity__get_variant_name__num__t", {}},
    {"slf__entity__get_als_data_string__str__t", {}},
    {"slf__entity__get_inode_param_str__str__str__t", {}},
    {"slf__entity__get_optional_ai_param_str__str__str__t", {}},
    {"slf__entity__get_optional_inode_param_str__str__str__str__t", {}},
    {"slf__entity__get_car_seat__t", {-1.0f}},
    {"slf__fight_group__get_group_count__t", {-1.0f}},  // no group: no count
    {"slf__entity__get_damage_lock_threshold__t", {-1.0f}},
    {"slf__entity__get_damage_scale__num__t", {1.0f}},  // every slot's default
    {"slf__entity__get_simple_variant_mode__t", {-1.0f}},
    {"slf__entity__get_simple_variant__t", {-1.0f}},
    // The hash of "invalid" names the category and state of no machine.
    {"slf__entity__get_als_category_name__t", {std::bit_cast<float>(0x9bc8b5e7u)}},
    {"slf__entity__get_als_state_name__t", {std::bit_cast<float>(0x9bc8b5e7u)}},
    {"slf__entity__orientation_floor__t", {1.0f}},  // a gone entity passes every orientation test
    {"slf__entity__orientation_wall__t", {1.0f}},
    {"slf__entity__orientation_ceiling__t", {1.0f}},
    {"slf__get_mission_caption_index__entity__t", {-1.0f}},
    {"slf__get_mission_index__entity__t", {-1.0f}},
    {"slf__add_boss_meter__entity__num__t", {-1.0f}},  // no meter made: no front end
    {"slf__add_tip__entity__str__str__num__t", {-1.0f}},  // no tip slot: no front end
    {"slf__add_zoom_map_safe_zone_marker__entity__t", {-1.0f}},  // no map slot: no front end
    {"slf__spectacle_add_point_of_interest__entity__num__num__t", {-1.0f}},  // no slot taken
    {"slf__spectacle_add_shrinking_point_of_interest__entity__num__num__num__t", {-1.0f}},
    {"slf__peds_safe_to_remove_ped_entity__entity__t", {1.0f}},  // always safe
    {"slf__alloc_modulator__entity__str__num__t", {std::bit_cast<float>(0xFFFFFFFFu)}},  // no slot, as a raw word
    {"slf__entity__physical_ifc_get_dynamic_pendulum_attach_limb__num__t", {-1.0f}},  // no pendulum, no limb
    {"slf__entity__physical_ifc_add_dynamic_pendulum__vector3d__num__vector3d__t", {-1.0f}},  // no pendulum added
    {"slf__entity__physical_ifc_add_dynamic_pendulum__entity__num__vector3d__t", {-1.0f}},
};

void expect_neutral(const std::string& name, const std::vector<uint32_t>& words) {
  for (const named_default& d : named_defaults) {
    if (name != d.name) continue;
    if (d.nums.empty()) {
      ASSERT_EQ(words.size(), 2u);
      const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(words[1]));
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, "");
    } else {
      ASSERT_EQ(words.size(), d.nums.size() + 1);
      // Compared as words: a raw word result (0xFFFFFFFF) reads as a NaN.
      for (size_t i = 0; i < d.nums.size(); ++i)
        EXPECT_EQ(words[i + 1], std::bit_cast<uint32_t>(d.nums[i])) << "slot " << i << ": " << word_float(words[i + 1]);
    }
    return;
  }
  for (size_t i = 1; i < words.size(); ++i) EXPECT_EQ(words[i], 0u) << "not the neutral result";
}

// Natives that take optional arguments after their fixed ones: the sweep
// passes the fixed ones and a count slot naming just those.
struct optional_count {
  const char* name;
  float count;
};
const optional_count optional_counts[] = {
    {"slf__entity__apply_damage_with_react_and_scales__num__entity__t", 2},
    {"slf__entity__apply_damage_with_react_and_scales_at_pos__num__vector3d__entity__t", 3},
    {"slf__entity__apply_damage_with_react_and_scales_at_pos_no_physics__num__vector3d__entity__t", 3},
    {"slf__entity__physical_ifc_set_biped_physics_is_weapon__num__t", 1},
    {"slf__keep_sphere_in_world__vector3d__num__t", 2},
    {"slf__entity__physical_ifc_apply_force_at_pos__vector3d__num__vector3d__t", 3},
    {"slf__apply_radius_damage_adv__vector3d__num__num__t", 3},
    {"slf__cpu_combat_movement__strafe_to_position__vector3d__num__num__t", 3},
    {"slf__cpu_combat_movement__goto_position__vector3d__num__num__t", 3},
    // The UI's text natives count every slot after the widget, or of the call.
    {"slf__widget_3d__set_text__num__num__t", 2},
    {"slf__widget_3d__set_text_debug__num__str__t", 2},
    {"slf__add_mission_objective__num__t", 1},
    {"slf__add_3d_objective_text__num__t", 1},
    {"slf__add_3d_dialog_text__num__t", 1},
    {"slf__add_mission_objective_debug__str__t", 1},
    {"slf__add_3d_dialog_text_debug__str__t", 1},
    {"slf__add_3d_objective_text_debug__str__t", 1},
    {"slf__set_dvx_instructional_text__num__num__t", 2},
    {"slf__set_dvx_hint_text__num__num__num__t", 3},
};

void sweep(std::span<const script_core_native> natives) {
  constexpr uint32_t marker = 0x5A5A5A5A;
  for (const script_core_native& entry : natives) {
    SCOPED_TRACE(entry.name);
    const native_symbol* symbol = native_symbol_find(entry.name);
    ASSERT_NE(symbol, nullptr);
    std::unique_ptr<script_library_function> body(entry.make(nullptr));
    native_test_thread t;
    t.word(marker);
    for (uint32_t i = 0; i < symbol->argument_bytes / 4; ++i) t.word(0);
    for (const optional_count& o : optional_counts)
      if (std::string(entry.name) == o.name) t.num(o.count);
    const bool finished = t.call(body.get());
    const std::vector<uint32_t> words = t.words();
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0], marker) << "took more than its arguments";
    if (!finished) continue;  // a wait: the machine puts its top back
    const size_t result = words.size() - 1;
    EXPECT_TRUE(result == 0 || result == 1 || result == 3) << "left " << result << " slots";
    bool on_handle = false;
    if (symbol->object_bytes == 4) {
      const std::string word = symbol->name.substr(5, symbol->name.find("__", 5) - 5);
      on_handle = names_handle(word);
    }
    for (const std::string& type : symbol->types) on_handle = on_handle || names_handle(type);
    if (on_handle) expect_neutral(symbol->name, words);
  }
}

// A str result is a script string, which the reference table holds.
class NativeStackSweep : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    create_script_ref_table();
  }
  void TearDown() override {
    destroy_script_ref_table();
    world_fixture::TearDown();
  }
};

TEST_F(NativeStackSweep, CoreNativesTakeTheirArgumentsAndLeaveOneResult) { sweep(script_core_natives()); }
TEST_F(NativeStackSweep, GameNativesTakeTheirArgumentsAndAnswerNeutrallyForNoHandle) { sweep(game_natives()); }

}  // namespace
