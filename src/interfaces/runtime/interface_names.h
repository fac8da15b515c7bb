// The names the entity interfaces compare against: properties, tuning
// values, bones, car doors and the script functions they call by signature.
// Each is the string_hash of its text, known at compile time, so every user
// shares one value and none has to wait for start-up order.
#pragma once

#include <cstdint>

#include "resources/classes/mash_name_hash.h"

// Damage interface and damage events.
inline constexpr uint32_t webcast_sync_disabled_hash = mash_name_hash("webcast_sync_disabled");
inline constexpr uint32_t ignore_partial_body_reacts_hash = mash_name_hash("ignore_partial_body_reacts");
inline constexpr uint32_t sync_allow_partial_body_reacts_hash =
    mash_name_hash("sync_allow_partial_body_reacts");
inline constexpr uint32_t webcast_counter_chance_hash = mash_name_hash("webcast_counter_chance");
inline constexpr uint32_t webcast_counter_scale_hash = mash_name_hash("webcast_counter_scale");
inline constexpr const char* set_pristine_entity_callback_signature = "set_pristine_entity_callback(entity)";

// Role-playing stats: the five ways an experience orb is earned, each with its
// spawn chance, spawn amount, base value and award amount.
inline constexpr uint32_t orb_xp_kind_count = 5;
extern const char* const orb_xp_spawn_names[orb_xp_kind_count];
extern const uint32_t orb_xp_spawn_hashes[orb_xp_kind_count];
extern const uint32_t orb_xp_spawn_amount_hashes[orb_xp_kind_count];
extern const uint32_t orb_xp_base_hashes[orb_xp_kind_count];
extern const uint32_t orb_xp_award_amount_hashes[orb_xp_kind_count];

// Skeleton bones the role-playing stats look at: the head, spine and pelvis,
// then the left and the right arm and leg.
inline constexpr uint32_t rpg_bone_count = 24;
extern const char* const rpg_bone_names[rpg_bone_count];
extern const uint32_t rpg_bone_hashes[rpg_bone_count];

// Standing and physical interfaces.
inline constexpr uint32_t keep_at_water_level_hash = mash_name_hash("keep_at_water_level");

// Variant interface: the default and the random variant.
inline constexpr uint32_t default_variant_hash = mash_name_hash("__default");
inline constexpr uint32_t random_variant_hash = mash_name_hash("__random");

// Occupant interface and the AI states that get in and out of cars: the car
// doors (driver front, passenger front, driver rear, passenger rear, the
// turret's, the cargo door).
inline constexpr uint32_t car_door_count = 6;
extern const char* const car_door_names[car_door_count];
extern const uint32_t car_door_hashes[car_door_count];

// Switch interface.
inline constexpr uint32_t hit_switch_hash = mash_name_hash("HIT_SWITCH");

// Bones that interfaces and weapons look up: the first table plus the second
// neck bone, the prop hands and the toes.
inline constexpr uint32_t attach_bone_count = 29;
extern const char* const attach_bone_names[attach_bone_count];
extern const uint32_t attach_bone_hashes[attach_bone_count];
inline constexpr uint32_t bone_l_eye_hash = mash_name_hash("BONE L EYE");
inline constexpr uint32_t bone_r_eye_hash = mash_name_hash("BONE R EYE");
inline constexpr uint32_t game_camera_bone_hash = mash_name_hash("GAME_CAMERA");
inline constexpr uint32_t empty_name_hash = mash_name_hash("");
// The dress bones: front, right, back and left, three each.
inline constexpr uint32_t dress_bone_count = 12;
extern const char* const dress_bone_names[dress_bone_count];
extern const uint32_t dress_bone_hashes[dress_bone_count];

// The script functions a thrown weapon calls on its script, by signature.
inline constexpr uint32_t thrown_weapon_script_function_count = 7;
extern const char* const thrown_weapon_script_signatures[thrown_weapon_script_function_count];
