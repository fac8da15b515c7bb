#include "ai/slim/text/slim_signature_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ai/slim/build/slim_argument_kinds.h"

namespace {

// The builder's class-name tables, written out on their own: the senses and
// commands a text may declare must be exactly these, in this order, because
// the builder's build operations follow the same order.
const char* const class_table_senses[] = {
    "slim_container_sense", "slim_on_ground_sense", "slim_target_in_webcast_approach_sense", "slim_on_wall_sense",
    "slim_within_range_sense", "slim_cramped_engager_sense", "slim_entity_type_within_range_sense",
    "slim_target_on_surface_sense", "slim_has_target_sense", "slim_is_target_hero_sense",
    "slim_is_target_ped_sense", "slim_is_target_vehicle_sense", "slim_is_target_prop_sense",
    "slim_ancestor_return_value_sense", "slim_has_parent_sense", "slim_asg_category_sense",
    "slim_check_als_var_sense", "slim_dead_sense", "slim_anim_done_sense", "slim_is_anim_done_sense",
    "slim_anim_state_done_sense", "slim_in_als_state_sense", "slim_in_als_category_sense",
    "slim_has_als_category_sense", "slim_has_grapple_react_cat_sense", "slim_in_sync_anim_sense",
    "slim_onscreen_sense", "slim_standing_sense", "slim_attacking_target_sense", "slim_probe_sense",
    "slim_nav_probe_sense", "slim_facing_target_sense", "slim_weapon_available_sense", "slim_damaged_target_sense",
    "slim_weapon_status_sense", "slim_grapple_lock_sense", "slim_grapple_cooldown_sense", "slim_diff_targets_sense",
    "slim_target_has_threat_capacity_sense", "slim_on_target_hostile_list_sense",
    "slim_within_range_of_surface_sense", "slim_within_no_fly_cone_sense", "slim_target_velocity_sense",
    "slim_subgroup_member_sense", "slim_fd_has_target_sense", "slim_flag_sense", "slim_simple_sense",
    "slim_random_sense", "slim_math_sense", "slim_in_state_timer_sense", "slim_veh_is_turn_ahead_sense",
    "slim_veh_is_stop_ahead_sense", "slim_veh_need_to_turn_sense", "slim_veh_is_stopped_sense",
    "slim_veh_is_at_waypoint_sense", "slim_veh_has_waypoint_sense", "slim_is_target_carried_sense",
    "slim_is_target_carrying_sense", "slim_is_carrying_target_sense",
};
const char* const class_table_commands[] = {
    "set_maneuver_target", "slim_add_actor_to_sub_group", "slim_add_attack_to_queue_command",
    "slim_add_point_of_interest_command", "slim_add_to_engagement_list_command",
    "slim_add_to_target_hostiles_list_command", "slim_advance_patrol_target_command",
    "slim_alert_team_in_range_command", "slim_call_inside_car_command", "slim_clear_target_command",
    "slim_conditional_state_command", "slim_container_command", "slim_debug_print_var_command",
    "slim_delayed_command", "slim_draw_weapon_command", "slim_enable_weapon_command", "slim_fd_raise_event_command",
    "slim_fd_run_batch_commands_on_subgroup_command", "slim_fd_set_attack_targets_command",
    "slim_fd_set_float_var_on_subgroup_command", "slim_fd_set_float_vars_on_subgroup_command",
    "slim_fd_set_target_on_subgroup_command", "slim_fd_set_targets_on_subgroup_command",
    "slim_find_optimal_car_seat_command", "slim_hack_experimental", "slim_modify_hit_points_command",
    "slim_navigate_to_target_command", "slim_place_in_car_command", "slim_prepare_attack_combo_command",
    "slim_raise_event_command", "slim_remove_actors_from_sub_group",
    "slim_remove_from_target_hostiles_list_command", "slim_run_submachine_command", "slim_set_als_coordinator",
    "slim_set_als_desired_float_param_command", "slim_set_attack_target_command", "slim_set_capture_target_command",
    "slim_set_combat_als_layer", "slim_set_combat_als_layer_from_param",
    "slim_set_current_machine_for_type_command", "slim_set_desired_als_category", "slim_set_desired_als_layer",
    "slim_set_desired_als_layer_from_param", "slim_set_flag_command", "slim_set_flag_on_target_command",
    "slim_set_float_var_command", "slim_set_global_grapple_cooldown_command", "slim_set_grapple_lock_command",
    "slim_set_group_centroid", "slim_set_int_var_command", "slim_set_patrol_target_params_command",
    "slim_set_string_var_command", "slim_set_target_away_from_target_command", "slim_set_wander_target_command",
    "slim_set_target_command", "slim_set_target_from_position_command", "slim_set_target_from_target_command",
    "slim_set_target_far_away_from_target_command", "slim_set_targets_on_capture_command",
    "slim_set_target_near_target_command", "slim_set_var_to_range_command", "slim_set_var_to_speed_command",
    "slim_set_vector3d_var_command", "slim_setup_car_info_command", "slim_simple_command",
    "slim_step_timer_command", "slim_suppress_ancestor_value_command", "slim_turn_to_target_command",
    "slim_update_evil_car_list_command", "slim_veh_accelerate_to_max_speed_command",
    "slim_veh_advance_waypoint_command", "slim_veh_clear_waypoints_command", "slim_veh_raise_done_event_command",
    "slim_veh_set_max_speed_command", "slim_veh_set_max_speed_from_patrol_target_command",
    "slim_veh_stop_vehicle_command", "slim_veh_turn_to_next_waypoint_command",
    "slim_set_float_var_on_target_command", "slim_set_vector3d_var_on_target_command",
    "slim_set_int_var_on_target_command", "slim_set_string_var_on_target_command", "slim_set_hash_var_command",
    "slim_set_hash_var_on_target_command", "slim_set_target_from_team_command", "slim_call_exiting_car_command",
    "slim_skip_rules_command", "slim_activate_timer_command", "slim_restart_active_timer_command",
    "slim_deactivate_timer_command", "slim_set_capture_navigation_target_command",
};

std::vector<const slim_signature_row*> rows_of(uint8_t group) {
  std::vector<const slim_signature_row*> out;
  slim_table<slim_signature_row> table = slim_signature_table();
  for (size_t i = 0; i < table.count; ++i)
    if (table.rows[i].group == group) out.push_back(&table.rows[i]);
  return out;
}

const slim_signature_row* find_row(const char* internal_name) {
  slim_table<slim_signature_row> table = slim_signature_table();
  for (size_t i = 0; i < table.count; ++i)
    if (std::strcmp(table.rows[i].internal_name, internal_name) == 0) return &table.rows[i];
  return nullptr;
}

TEST(slim_signature_table, groups_come_in_registration_order_with_their_counts) {
  slim_table<slim_signature_row> table = slim_signature_table();
  ASSERT_EQ(table.count, 165u);
  const size_t counts[] = {2, 14, 59, 90};
  size_t at = 0;
  for (uint8_t group = 0; group < 4; ++group) {
    for (size_t i = 0; i < counts[group]; ++i, ++at) EXPECT_EQ(table.rows[at].group, group) << at;
  }
  EXPECT_STREQ(table.rows[0].public_name, "slim_state");
  EXPECT_STREQ(table.rows[1].public_name, "slim_metastate");
}

TEST(slim_signature_table, senses_and_commands_match_the_builders_class_names_in_order) {
  std::vector<const slim_signature_row*> senses = rows_of(slim_group_sense);
  std::vector<const slim_signature_row*> commands = rows_of(slim_group_command);
  ASSERT_EQ(senses.size(), std::size(class_table_senses));
  ASSERT_EQ(commands.size(), std::size(class_table_commands));
  for (size_t i = 0; i < senses.size(); ++i) {
    EXPECT_STREQ(senses[i]->public_name, class_table_senses[i]) << i;
    EXPECT_STREQ(senses[i]->internal_name, class_table_senses[i]) << i;
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    EXPECT_STREQ(commands[i]->public_name, class_table_commands[i]) << i;
    EXPECT_STREQ(commands[i]->internal_name, class_table_commands[i]) << i;
  }
}

TEST(slim_signature_table, every_row_is_well_formed) {
  slim_table<slim_signature_row> table = slim_signature_table();
  std::set<std::string> internal_names;
  for (size_t i = 0; i < table.count; ++i) {
    const slim_signature_row& row = table.rows[i];
    SCOPED_TRACE(row.internal_name);
    EXPECT_TRUE(internal_names.insert(row.internal_name).second) << "listed twice";
    EXPECT_LE(row.default_count, row.param_count);
    EXPECT_EQ(row.defaults != nullptr, row.default_count > 0);
    for (uint8_t d = 0; d < row.default_count; ++d) EXPECT_NE(row.defaults[d], nullptr);
    if (row.group == slim_group_value_constructor) {
      ASSERT_NE(row.arg_kinds, nullptr);
      for (uint8_t p = 0; p < row.param_count; ++p) EXPECT_NE(arg_kind_mask(row.arg_kinds[p]), 0u) << row.arg_kinds[p];
    } else {
      EXPECT_EQ(row.arg_kinds, nullptr);
      EXPECT_STREQ(row.public_name, row.internal_name);
    }
  }
}

// Parameter counts and defaults where a slip would change what texts mean.
TEST(slim_signature_table, signatures_keep_their_counts_and_default_texts) {
  struct expected_row {
    const char* name;
    uint8_t params;
    uint8_t defaults;
    const char* first_default;
    const char* last_default;
  };
  const expected_row cases[] = {
      {"slim_state", 4, 3, "ASG_STATE_TYPE_DONT_CARE", "false"},
      {"slim_metastate", 2, 0, nullptr, nullptr},
      {"slim_set_flag_command", 4, 1, "true", "true"},
      {"slim_set_target_from_team_command", 11, 7, "float_option_var( 0.0f )", "true"},
      {"slim_is_anim_done_sense", 6, 4, "AI_TARGET_SELF", "\"\""},
      {"slim_probe_sense", 10, 7, "float_option_var( 0.0f )", "float_option_var( (float)RELATIVE_NONE )"},
      {"set_maneuver_target", 10, 6, "float_option_var( -1.0f )", "DIRECTION_COUNT"},
      {"slim_set_target_near_target_command", 12, 7, "flag_option_var( false )", "float_option_var( 1.5f )"},
      {"location_option_var", 8, 7, "float_option_var( (float)DIRECTION_COUNT )", "flag_option_var( false )"},
      {"slim_damaged_target_sense", 1, 0, nullptr, nullptr},
      {"slim_conditional_state_command", 2, 1, "flag_option_var( false )", "flag_option_var( false )"},
  };
  for (const expected_row& c : cases) {
    SCOPED_TRACE(c.name);
    const slim_signature_row* row = find_row(c.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->param_count, c.params);
    ASSERT_EQ(row->default_count, c.defaults);
    if (c.defaults == 0) continue;
    EXPECT_STREQ(row->defaults[0], c.first_default);
    EXPECT_STREQ(row->defaults[c.defaults - 1], c.last_default);
  }
  // The team command's target filter is an or-chain of three flags.
  EXPECT_STREQ(find_row("slim_set_target_from_team_command")->defaults[2],
               "ai_target::TARGET_VISIBLE|ai_target::TARGET_ALIVE|ai_target::TARGET_AI_TARGETABLE");
}

// The parser picks, along a constructor's overload chain (the head, then the
// later overloads newest first), the first whose parameters take the value.
const slim_signature_row* pick_overload(const char* public_name, int32_t literal_kind) {
  std::vector<const slim_signature_row*> chain;
  for (const slim_signature_row* row : rows_of(slim_group_value_constructor))
    if (std::strcmp(row->public_name, public_name) == 0) chain.push_back(row);
  if (chain.empty()) return nullptr;
  std::vector<const slim_signature_row*> order{chain.front()};
  order.insert(order.end(), chain.rbegin(), chain.rend() - 1);
  for (const slim_signature_row* row : order)
    if (row->param_count >= 1 && (arg_kind_mask(row->arg_kinds[0]) & (1u << literal_kind)) != 0) return row;
  return nullptr;
}

TEST(slim_signature_table, value_constructor_overloads_are_told_apart_by_their_masks) {
  struct pick {
    const char* public_name;
    int32_t literal_kind;
    const char* chosen;
  };
  const pick cases[] = {
      {"float_option_var", SLIM_FLOAT, "float_option_var"},     // ( 2.0f )
      {"float_option_var", SLIM_STRING, "float_option_var_2"},  // ( "speed" )
      {"float_option_var", SLIM_INT, "float_option_var_3"},     // ( 2 )
      {"float_option_var", SLIM_ENUM, "float_option_var_4"},    // ( AI_TARGET_SELF )
      {"flag_option_var", SLIM_BOOL, "flag_option_var"},
      {"flag_option_var", SLIM_STRING, "flag_option_var_2"},
      {"vector3d_option_var", SLIM_STRING, "vector3d_option_var_2"},
      {"string_hash_option_var", SLIM_INT, "string_hash_option_var"},
      {"string_hash_option_var", SLIM_STRING, "string_hash_option_var_3"},  // newest first
      {"string_hash_option_var", SLIM_UINT, "string_hash_option_var_3"},
      {"string_hash", SLIM_STRING, "string_hash"},
      {"string_hash", SLIM_INT, "string_hash_2"},
      {"location_option_var", SLIM_ENUM, "location_option_var"},
  };
  for (const pick& c : cases) {
    const slim_signature_row* row = pick_overload(c.public_name, c.literal_kind);
    ASSERT_NE(row, nullptr) << c.public_name << " " << c.literal_kind;
    EXPECT_STREQ(row->internal_name, c.chosen) << c.public_name << " " << c.literal_kind;
  }
  EXPECT_EQ(pick_overload("float_option_var", SLIM_SYMBOL), nullptr);
  EXPECT_EQ(pick_overload("flag_option_var", SLIM_FLOAT), nullptr);
}

TEST(slim_type_table, holds_one_row_per_argument_kind_and_accepted_literal_kind) {
  slim_table<slim_type_row> table = slim_type_table();
  ASSERT_EQ(table.count, slim_type_row_count);
  ASSERT_EQ(table.count, 65u);
  // Rows of one kind are adjacent, the kinds in their order, and the rows
  // of a kind give back its mask.
  uint32_t masks[slim_argument_kind_count] = {};
  int32_t last_kind = -1;
  for (size_t i = 0; i < table.count; ++i) {
    int32_t kind = slim_argument_kind_from_name(table.rows[i].kind_name);
    ASSERT_GE(kind, 0) << table.rows[i].kind_name;
    EXPECT_GE(kind, last_kind) << i;
    last_kind = kind;
    EXPECT_STREQ(table.rows[i].type_name, slim_argument_kind_info_of(static_cast<slim_argument_kind>(kind)).type_name);
    masks[kind] |= 1u << table.rows[i].literal_kind;
  }
  for (uint32_t k = 0; k < slim_argument_kind_count; ++k)
    EXPECT_EQ(masks[k], slim_argument_kind_info_of(static_cast<slim_argument_kind>(k)).accepted_mask) << k;
  // A float option variable accepts six kinds, registered in this order.
  const int32_t expected[] = {SLIM_FLOAT, SLIM_ENUM, SLIM_INT, SLIM_BOOL, SLIM_STRING, SLIM_SYMBOL};
  size_t at = 0;
  for (size_t i = 0; i < table.count; ++i) {
    if (std::strcmp(table.rows[i].type_name, "slim::float_option_var") != 0) continue;
    ASSERT_LT(at, std::size(expected));
    EXPECT_EQ(table.rows[i].literal_kind, expected[at++]);
  }
  EXPECT_EQ(at, std::size(expected));
}

}  // namespace
