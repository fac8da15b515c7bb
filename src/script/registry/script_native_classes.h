#pragma once
// The script library classes: one per value type that scripts and natives
// exchange, plus class 0 for the global functions. Their class indices are
// fixed (compiled scripts name members by them); the class slots reach a
// class of the registered library without a search.

#include <cstdint>

#include "script/vm/script_library.h"

inline constexpr uint32_t script_native_class_total = 32;

enum script_class_index : uint32_t {
  script_class_global = 0,
  script_class_num = 1,
  script_class_str = 2,
  script_class_uint = 3,
  script_class_sound_response = 4,
  script_class_beam = 5,
  script_class_entity = 6,
  script_class_player_entity = 7,
  script_class_entity_tracker = 8,
  script_class_line_info = 9,
  script_class_polytube = 10,
  script_class_script_controller = 11,
  script_class_keld_base = 12,
  script_class_timer_widget = 13,
  script_class_trigger = 14,
  script_class_vector3d = 15,
  script_class_cpu_combat_movement = 16,
  script_class_generic_event_callback = 17,
  script_class_mutex = 18,
  script_class_widget_3d = 19,
  script_class_water_box = 20,
  script_class_ai_path = 21,
  script_class_cut_scene = 22,
  script_class_web_wall = 23,
  script_class_obstacle = 24,
  script_class_debug_menu = 25,
  script_class_debug_menu_entry = 26,
  script_class_city_life_tracker = 27,
  script_class_mission_objective_data = 28,
  script_class_mission_stage_data = 29,
  script_class_finger_of_god = 30,
  script_class_fight_group = 31,
};

// A class whose values are entity handles written by entity name: "NULL"
// is 0, any other name the handle of the entity of that name (of any kind),
// 0 when there is none.
class slc_entity_named_class : public script_library_class {
 public:
  slc_entity_named_class() : script_library_class(4, "") {}
  uint32_t resolve_constant(const mString& name) override;
};

// The classes whose constants are plain values (or not nameable) answer 0.
#define RUVADE_PLAIN_SCRIPT_CLASS(type)                          \
  class type final : public script_library_class {               \
   public:                                                       \
    type() : script_library_class(4, "") {}                      \
  }
#define RUVADE_ENTITY_SCRIPT_CLASS(type)                         \
  class type final : public slc_entity_named_class {             \
   public:                                                       \
    type() = default;                                            \
  }

RUVADE_PLAIN_SCRIPT_CLASS(slc_num_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_str_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_uint_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_sound_response_t);
RUVADE_ENTITY_SCRIPT_CLASS(slc_beam_t);
RUVADE_ENTITY_SCRIPT_CLASS(slc_entity_t);
RUVADE_ENTITY_SCRIPT_CLASS(slc_player_entity_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_entity_tracker_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_line_info_t);
RUVADE_ENTITY_SCRIPT_CLASS(slc_polytube_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_keld_base_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_timer_widget_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_cpu_combat_movement_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_generic_event_callback_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_mutex_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_widget_3d_t);
RUVADE_ENTITY_SCRIPT_CLASS(slc_water_box_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_ai_path_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_cut_scene_t);
RUVADE_ENTITY_SCRIPT_CLASS(slc_web_wall_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_obstacle_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_debug_menu_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_debug_menu_entry_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_city_life_tracker_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_mission_objective_data_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_mission_stage_data_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_finger_of_god_t);
RUVADE_PLAIN_SCRIPT_CLASS(slc_fight_group_t);

#undef RUVADE_PLAIN_SCRIPT_CLASS
#undef RUVADE_ENTITY_SCRIPT_CLASS

// vector3d values take three stack slots.
class slc_vector3d_t final : public script_library_class {
 public:
  slc_vector3d_t() : script_library_class(12, "") {}
};

// Trigger constants name a trigger of the trigger manager, which sits above
// the script machine: it installs the lookup by name hash (the trigger's
// handle, 0 for none) while it stands. Without one a trigger constant is 0.
using script_trigger_lookup = uint32_t (*)(uint32_t trigger_id);
void set_script_trigger_lookup(script_trigger_lookup lookup);
// The handle a trigger constant of that name links as.
uint32_t script_trigger_constant(const char* name);

class slc_trigger_t final : public script_library_class {
 public:
  slc_trigger_t() : script_library_class(4, "") {}
  uint32_t resolve_constant(const mString& name) override;
};

// "CONTROLLER_1" names the game's one script controller; "NULL" is 0.
class slc_script_controller_t final : public script_library_class {
 public:
  slc_script_controller_t() : script_library_class(4, "") {}
  uint32_t resolve_constant(const mString& name) override;
};

// A class's type name ("slc_entity_t"; class 0 is "script_library_class")
// and the stack bytes of one of its values: 0 for the global functions, 12
// for vector3d, else 4. What the tools that write compiled scripts need of a
// class without making it.
struct script_native_class_entry {
  const char* name;
  int32_t argument_size;
};
extern const script_native_class_entry script_native_classes[script_native_class_total];

// The class in that slot while the registered library holds it there; null
// before registration, after the teardown, and for an index past 31.
script_library_class* script_class_slot(uint32_t index);

// The registry's first stage: makes the 32 classes in class-index order
// (each joins the library class list) and fills their slots.
void script_native_classes_create();
