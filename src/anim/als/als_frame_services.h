// What the logic system's frame reaches outside the logic system: the motion
// compensators, the state's blends list and expression data, and the parts
// of the owner that the areas above keep (its place in the world, physics,
// standing, morphs, AI). Each table answers as a process without that part
// until its owner installs it.
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "core/strings/hashed_name.h"
#include "resources/keys/resource_key.h"

class actor;
class param_block_creatable_class;
struct nalAnim;

namespace als {
class animation_logic_system;
class animation_blends_list;
class als_nal_meta_anim;
class motion_compensator;
class state;
class state_machine;
}  // namespace als

// The motion compensators. TODO(anim): installed by the motion compensator
// factory; until then no class hash names a class and no state has one.
struct als_mocomp_services {
  // The class of that hash built in the storage (capacity bytes); null when
  // no class has the hash (the factory reports each unknown hash once).
  als::motion_compensator* (*construct)(uint32_t class_hash, void* storage, uint32_t capacity);
  // The destructor, without freeing the storage.
  void (*destroy)(als::motion_compensator* mocomp);
  void (*initialize)(als::motion_compensator* mocomp, als::animation_logic_system* system, uint32_t layer_id);
  void (*activate)(als::motion_compensator* mocomp);
  void (*deactivate)(als::motion_compensator* mocomp);
  void (*pre_update)(als::motion_compensator* mocomp, float dt);
  void (*update)(als::motion_compensator* mocomp, float dt);
  bool (*needs_fresh_instance)(als::motion_compensator* mocomp);
  // Whether the motion compensator is an als::biped_physics_mocomp.
  bool (*is_biped_physics)(als::motion_compensator* mocomp);
};
extern service_table<als_mocomp_services> als_mocomps;

// The blends list a state carries and the expression data among its
// parameters. TODO(anim): installed with the blends and expression records;
// until then no state has either.
struct als_expression_services {
  // The list's entry whose from-animation is the name: its blend time and
  // start offset; false when none.
  bool (*find_blend)(const als::animation_blends_list* list, const hashed_name* from, float* blend_time,
                     float* start_offset);
  // The list's defaults (negative: none).
  float (*default_blend_time)(const als::animation_blends_list* list);
  float (*default_start_offset)(const als::animation_blends_list* list);
  // The class parameter "expression_animation_data" of the state, when it is
  // one; applied at the time within an animation of that length.
  bool (*is_expression_data)(const param_block_creatable_class* object);
  void (*apply_expression)(const param_block_creatable_class* data, als::animation_logic_system* system,
                           actor* owner, float time, float length);
};
extern service_table<als_expression_services> als_expressions;

// The owner as the areas above the animation area see it.
struct als_owner_services {
  // In the world: not in limbo with a primary region (by default), or an AI
  // that has a region. TODO(ai): the AI's region test.
  bool (*in_world)(actor* owner);
  // A slim actor placed in a vehicle. TODO(ai)
  bool (*in_vehicle)(actor* owner);
  // The owner's pack slot holds loaded resources (states 2 to 4); the slot
  // (null: keep the current context) in *slot.
  bool (*pack_ready)(actor* owner, void** slot);
  // The animation a state names: a meta animation of the definition's
  // wrappers, else a library animation (both null when neither is found).
  void (*find_animation)(als::animation_logic_system* system, const hashed_name* name, const nalAnim** anim,
                         als::als_nal_meta_anim** meta);
  // Whether the owner is a conglomerate (its level of detail is managed),
  // and whether it was not drawn last frame.
  bool (*is_conglomerate)(actor* owner);
  bool (*not_rendered_last_frame)(actor* owner);
  // The owner's time scale (its time interface's, else the clock's).
  float (*time_scale)(actor* owner);
  // Physics. TODO(physics)
  bool (*has_physical_interface)(actor* owner);
  bool (*biped_physics_running)(actor* owner);
  void (*start_biped_physics)(als::animation_logic_system* system, als::state_machine** active, uint32_t count,
                              bool from_mocomp);
  void (*stop_biped_physics)(actor* owner);
  void (*cancel_velocity)(actor* owner);
  // The collision capsule from the base state's "capsule_base",
  // "capsule_end" and "capsule_radius". TODO(collision)
  void (*update_capsule)(actor* owner, const als::state_machine* base);
  // The standing interface's floor snap. TODO(physics)
  void (*manage_standing)(actor* owner);
  // Morphs. TODO(interfaces)
  bool (*has_morph_interface)(actor* owner);
  void (*set_expression_anim)(actor* owner, const resource_key* key);
  // AI. TODO(ai)
  void (*set_seated_in_car)(actor* owner, bool on);
  bool (*shield_up)(actor* owner);
  // The current camera is the animated camera. TODO(camera)
  bool (*animated_camera_current)();
  // The global render mode forbids animation level of detail. TODO(render)
  bool (*lod_forbidden)();
};
extern service_table<als_owner_services> als_owner;
