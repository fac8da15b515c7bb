/*
 * Translates between a module's class-name hash and its kind number. Both directions rest on one
 * name table, whose hashes are computed at compile time.
 */
#include "ai/framework/actor_core/module_kinds.h"

#include "resources/classes/mash_name_hash.h"

namespace {

// A name's position is its kind, so inserting or reordering entries renumbers modules:
// ai_basic_inode must stay at 36, which ai_core_timers.cpp uses as a constant.
constexpr const char* class_names[module_kind_count] = {
    "ai_action_processor_inode", "aim_util_inode", "aim_mech_inode", "cpu_combat_inode",
    "ai_item_holder_inode", "ai_mutation_inode", "wall_sprint_inode", "ai_car_inode",
    "ai_wander_inode", "std_puppet_inode", "als_inode", "avoidance_inode",
    "biped_layer_inode", "unmoving_layer_inode", "quad_path_inode", "std_carry_inode",
    "ai_civilian_agressor_inode", "ai_civilian_inode", "ai_cover_inode", "crawl_layer_inode",
    "std_fear_inode", "flight_layer_inode", "jump_layer_inode", "loco_inode",
    "path_graph_inode", "ai_rappel_inode", "search_inode", "slave_inode",
    "ai_switch_inode", "target_search_inode", "combat_target_inode", "voice_box_inode",
    "ai_weapon_inode", "hybrid_layer_inode", "ai_root_inode", "ai_fd_inode",
    "ai_basic_inode", "swift_surface_layer_inode", "manip_watch_inode", "swift_stationary_layer_inode",
    "swift_flight_layer_inode", "path_location_inode", "teleporting_layer_inode",
};

struct hashes {
  uint32_t h[module_kind_count];
  constexpr hashes() : h{} {
    for (uint32_t i = 0; i < module_kind_count; ++i) h[i] = mash_name_hash(class_names[i]);
  }
};
constexpr hashes class_hashes;

}  // namespace

// Compares the hashes in kind order; that of "cpu_combat_inode" matches at index 3 and returns 3.
// An unlisted class such as info_node gives module_kind_none.
uint32_t kind_from_class_hash(uint32_t class_hash) {
  for (uint32_t i = 0; i < module_kind_count; ++i)
    if (class_hashes.h[i] == class_hash) return i;
  return module_kind_none;
}

// Kind 42 is the last with a name; from 43 on the result is null.
const char* module_kind_class_name(uint32_t kind) { return kind < module_kind_count ? class_names[kind] : nullptr; }
