// The name vocabulary of the entity model. Names are compared by string_hash,
// so the ids are compile-time hashes of the texts; the tables keep the texts
// in their fixed order for diagnostics and for lookups by index.
#pragma once

#include <cstdint>

#include "resources/classes/mash_name_hash.h"

// Event ids: event_id::DAMAGED is the hash of "DAMAGED" (any case hashes the
// same, so events may be raised by names in any case).
namespace event_id {
#define X(name) inline constexpr uint32_t name = mash_name_hash(#name);
#include "entity/events/entity_event_names.inc"
#undef X
}  // namespace event_id

inline constexpr uint32_t entity_event_name_count = 410;
extern const char* const entity_event_names[entity_event_name_count];
extern const uint32_t entity_event_ids[entity_event_name_count];

// Interface names by interface type id ("damage" for 0 to "sound" for 22).
inline constexpr uint32_t interface_type_count = 23;
extern const char* const interface_names[interface_type_count];
extern const uint32_t interface_name_hashes[interface_type_count];

// entity_flavor values and their names; 28 "IGNORE_FLAVOR" is not a kind but
// asks a lookup to skip the kind test.
enum entity_flavor : uint32_t {
  flavor_actor = 0,
  flavor_camera = 1,
  flavor_base = 2,
  flavor_entity = 3,
  flavor_marker = 4,
  flavor_mic = 5,
  flavor_light_source = 6,
  flavor_particle = 7,
  flavor_item = 8,
  flavor_conglomerate = 9,
  flavor_conglomerate_clone = 10,
  flavor_dynamic_conglomerate_clone = 11,
  flavor_beam = 12,
  flavor_sky = 13,
  flavor_polytube = 14,
  flavor_game_camera = 15,
  flavor_quellan_camera = 16,
  flavor_tavik_camera = 17,
  flavor_animated_camera = 18,
  flavor_sniper_camera = 19,
  flavor_ai_camera = 20,
  flavor_anchor_marker = 21,
  flavor_line_anchor = 22,
  flavor_sign = 23,
  flavor_ai_cover_marker = 24,
  flavor_lightcontainer = 25,
  flavor_web_wall = 26,
  flavor_null = 27,
  flavor_ignore = 28,
};
inline constexpr uint32_t entity_flavor_count = 29;
extern const char* const entity_flavor_names[entity_flavor_count];

// Named statics of the entity class.
inline constexpr uint32_t footstep_l_hash = mash_name_hash("footstepL");
inline constexpr uint32_t footstep_r_hash = mash_name_hash("footstepR");

// Named statics of the effect interfaces, vehicles and water boxes.
inline constexpr uint32_t upgrade_level_hash = mash_name_hash("upgrade_level");
inline constexpr uint32_t entity_is_parent_hash = mash_name_hash("entity_is_parent");
inline constexpr uint32_t driver_hash = mash_name_hash("driver");
inline constexpr uint32_t ignore_wheel_sim_hash = mash_name_hash("ignore_wheel_sim");
inline constexpr uint32_t allow_swimming_hash = mash_name_hash("allow_swimming");
