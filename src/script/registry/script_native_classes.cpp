/*
 * Makes the script library's classes in index order and finds them again by index. It also turns
 * the names in script constants into handles while a script is linked: entities by name hash,
 * triggers through a lookup installed from outside, and the controller through its own resolver. A
 * name that cannot be resolved becomes 0, the same value as "NULL".
 */
#include "script/registry/script_native_classes.h"

#include <atomic>
#include <cstring>

#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "script/script_controller.h"

namespace {

// The classes of the registered library, by class index. Each slot is
// answered only while the library list holds that class at its index, so a
// slot left from an earlier session (the teardown frees the classes without
// telling the registry) never hands out a freed class.
script_library_class* class_slots[script_native_class_total] = {};

bool is_null_name(const mString& name) { return std::strcmp(name.c_str(), "NULL") == 0; }

template <class type>
script_library_class* make_class() {
  // Nothing here deletes the object: it joins the library's class list as it is made, and the
  // library's teardown frees it.
  return new type;
}

// Class 0 is a plain class; the rest in class-index order.
script_library_class* make_global_class() { return new script_library_class(0, ""); }

using class_maker = script_library_class* (*)();
// The position is the class index, so the order must match script_class_index and
// script_native_classes. The check in script_class_slot does not notice two swapped makers,
// because the library list follows this same order.
constexpr class_maker class_makers[script_native_class_total] = {
    make_global_class,
    make_class<slc_num_t>,
    make_class<slc_str_t>,
    make_class<slc_uint_t>,
    make_class<slc_sound_response_t>,
    make_class<slc_beam_t>,
    make_class<slc_entity_t>,
    make_class<slc_player_entity_t>,
    make_class<slc_entity_tracker_t>,
    make_class<slc_line_info_t>,
    make_class<slc_polytube_t>,
    make_class<slc_script_controller_t>,
    make_class<slc_keld_base_t>,
    make_class<slc_timer_widget_t>,
    make_class<slc_trigger_t>,
    make_class<slc_vector3d_t>,
    make_class<slc_cpu_combat_movement_t>,
    make_class<slc_generic_event_callback_t>,
    make_class<slc_mutex_t>,
    make_class<slc_widget_3d_t>,
    make_class<slc_water_box_t>,
    make_class<slc_ai_path_t>,
    make_class<slc_cut_scene_t>,
    make_class<slc_web_wall_t>,
    make_class<slc_obstacle_t>,
    make_class<slc_debug_menu_t>,
    make_class<slc_debug_menu_entry_t>,
    make_class<slc_city_life_tracker_t>,
    make_class<slc_mission_objective_data_t>,
    make_class<slc_mission_stage_data_t>,
    make_class<slc_finger_of_god_t>,
    make_class<slc_fight_group_t>,
};

}  // namespace

// Repeats the sizes the constructors pass, so both must change together; row 15, for instance,
// gives 12 bytes for the three 4-byte slots of a vector.
const script_native_class_entry script_native_classes[script_native_class_total] = {
    {"script_library_class", 0},
    {"slc_num_t", 4},
    {"slc_str_t", 4},
    {"slc_uint_t", 4},
    {"slc_sound_response_t", 4},
    {"slc_beam_t", 4},
    {"slc_entity_t", 4},
    {"slc_player_entity_t", 4},
    {"slc_entity_tracker_t", 4},
    {"slc_line_info_t", 4},
    {"slc_polytube_t", 4},
    {"slc_script_controller_t", 4},
    {"slc_keld_base_t", 4},
    {"slc_timer_widget_t", 4},
    {"slc_trigger_t", 4},
    {"slc_vector3d_t", 12},
    {"slc_cpu_combat_movement_t", 4},
    {"slc_generic_event_callback_t", 4},
    {"slc_mutex_t", 4},
    {"slc_widget_3d_t", 4},
    {"slc_water_box_t", 4},
    {"slc_ai_path_t", 4},
    {"slc_cut_scene_t", 4},
    {"slc_web_wall_t", 4},
    {"slc_obstacle_t", 4},
    {"slc_debug_menu_t", 4},
    {"slc_debug_menu_entry_t", 4},
    {"slc_city_life_tracker_t", 4},
    {"slc_mission_objective_data_t", 4},
    {"slc_mission_stage_data_t", 4},
    {"slc_finger_of_god_t", 4},
    {"slc_fight_group_t", 4},
};

uint32_t slc_entity_named_class::resolve_constant(const mString& name) {
  if (is_null_name(name)) return 0;
  string_hash id(name);
  entity_base* found = find_entity_any_flavor(&id.value);
  return found != nullptr ? found->handle : 0;
}

namespace {
// Atomic, so the lookup can be installed or cleared while another thread resolves a constant.
std::atomic<script_trigger_lookup> trigger_lookup{nullptr};
}  // namespace

void set_script_trigger_lookup(script_trigger_lookup lookup) { trigger_lookup = lookup; }

uint32_t script_trigger_constant(const char* name) {
  // Loaded once, so the null test and the call below use the same pointer even if the lookup is
  // cleared in between.
  script_trigger_lookup lookup = trigger_lookup;
  if (lookup == nullptr || name == nullptr) return 0;
  return lookup(compute_string_hash(name));
}

uint32_t slc_trigger_t::resolve_constant(const mString& name) { return script_trigger_constant(name.c_str()); }

uint32_t slc_script_controller_t::resolve_constant(const mString& name) {
  if (is_null_name(name)) return 0;
  return script_controller_resolve_constant(name.c_str());
}

// Needs an empty library list: with a class already in it the new ones would land at shifted
// indices, and script_class_slot would answer null for them.
void script_native_classes_create() {
  for (uint32_t index = 0; index < script_native_class_total; ++index) class_slots[index] = class_makers[index]();
}

script_library_class* script_class_slot(uint32_t index) {
  if (index >= script_native_class_total) return nullptr;
  script_library_class* slot = class_slots[index];
  // After a teardown the slot still holds its old pointer, which is only compared here, not
  // followed.
  return slot != nullptr && script_library_class_by_index(index) == slot ? slot : nullptr;
}
