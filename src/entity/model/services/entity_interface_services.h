#pragma once
// What the entity model asks of the entity interfaces, which sit in an area
// built on top of it: the physical, damage, sound, standing and effect
// interfaces answer, and the app where an answer reaches into several
// interfaces, the vehicles, the variants, the tentacles or the manipulable
// objects; all installed at once by the app's actor answers, which take the
// interfaces' own from their link. Without them an entity has no interface
// state to change, no effects (nothing is stopped and a request starts
// nothing, id 0), its event cues play nothing and a vehicle is only its
// entity.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class entity;
class entity_base;
class event;
class vehicle;
struct ise_effect_request;

// The sound tuning of an impact (-1 in a field means its default).
struct sound_impact_tuning {
  float threshold;     // default 0.2
  float first_field;   // default 2.1
  float second_field;  // default 0.35
  float maximum;       // default 50
};

struct entity_interface_services {
  // The entity is no longer driven by its animation: its standing interface
  // stops managing the animation-driven state (0x4000 of its state word) and
  // its physical interface stops running while animation-driven (0x800).
  void (*animation_driven_cleared)(entity* e);
  // The entity is about to be destroyed: its sound interface, when it has
  // one, stops all its sounds (and those of a conglomerate's members).
  void (*stop_sounds)(entity_base* e);

  // ---- the physical interface: mass, flag word, velocities, and a dying
  // actor's prop bodies stopped.
  float (*physical_mass)(const entity_base* e);
  uint32_t (*physical_flag_word)(const entity_base* e);
  void (*physical_velocity)(const entity_base* e, vector3d& linear, vector3d& angular);
  void (*stop_prop_physics)(entity_base* e);
  // ---- the damage interface's hit points.
  float (*damage_hit_points)(const entity_base* e);
  // ---- the sound interface: events and real-time parameters.
  void (*sound_post_event)(entity_base* e, uint32_t event_name);
  void (*sound_set_rtpc)(entity_base* e, uint32_t name, float value);

  // ---- the effect interfaces: stops every effect the entity plays;
  // starts (kind 1 or 2) or stops (kind 3) an ise effect, the started
  // effect's id.
  void (*stop_all_effects)(entity* e);
  uint32_t (*ise_request)(entity_base* e, const ise_effect_request& request);

  // ---- the sound interfaces' cues of the entity layer's event handlers:
  // foot, hand, sound and trail.
  void (*footstep)(event* e, entity_base* recipient, bool left);
  void (*hand_plant)(event* e, entity_base* recipient);
  void (*play_sound)(event* e, entity_base* recipient);
  void (*trail)(event* e, entity_base* recipient, uint32_t index);

  // ---- the app's answers over several interfaces: the vehicle physics
  // switched off and on, the variants, the standing floor, the impact
  // sounds and levels, the tentacles and the manipulable objects.
  void (*remove_vehicle_physics)(entity_base* e);
  void (*restore_vehicle_physics)(entity_base* e);
  // The simple-variant interface's two value words.
  bool (*simple_variant)(const entity_base* e, uint32_t* first, uint32_t* second);
  // Writes the simple-variant interface's variant word.
  void (*set_simple_variant)(entity_base* e, uint32_t word);
  // The standing interface's current floor entity.
  entity_base* (*standing_floor)(const entity_base* e);
  // Sound: impact tuning (member -1: the entity's own; else the index the
  // member's type hash names, or -1), and a sound interface made on demand.
  int32_t (*sound_member_index)(entity_base* e, uint32_t type_hash);
  bool (*sound_tuning)(entity_base* e, int32_t member, sound_impact_tuning* out);
  void (*sound_set_last_impact)(entity_base* e, int32_t member, float speed);
  void (*create_sound)(entity_base* e);
  // The physical interface's impact level and its two impact fields.
  float (*impact_level)(entity_base* e, int32_t member);
  void (*set_impact_level)(entity_base* e, int32_t member, float level);
  void (*set_impact_field)(entity_base* e, int32_t member, uint32_t which, float value);
  // The variant interface: its no-randomise byte, and its switch to a
  // random variant (with its current variant record refreshed).
  bool (*variant_no_randomise)(const entity_base* e);
  void (*variant_set_random)(entity_base* e);
  // Tentacles: the interface's first record index and its record count,
  // and the write of one record (two floats, a third cleared, changed mark).
  bool (*tentacle_span)(entity_base* e, uint32_t* first, uint32_t* count);
  void (*tentacle_write)(entity_base* e, uint32_t record, float value);
  // The entity was shown or hidden: its manipulable object, if any, is
  // sorted again by the next frame pass.
  void (*visibility_changed)(entity_base* e);

  // ---- the vehicle code's part of a vehicle (above the entity model):
  // its own set-up after loading; its condition (0 normal, 1 critical, 2
  // thrown, 3 invulnerable; entering 1 also stops its traffic purpose), which
  // the vehicle frame keeps; its rigid-body parts built or released (the
  // vehicle body's switch); its run-time records (its brain) gone with it,
  // as its members are released and as it is destroyed (the second call
  // finds nothing left).
  void (*vehicle_setup)(vehicle* v, uint32_t arg);
  void (*vehicle_set_mode)(vehicle* v, uint32_t mode);
  void (*vehicle_enable_physics)(vehicle* v, bool on);
  void (*vehicle_teardown)(vehicle* v);
  // The vehicle model table: false while there is none; otherwise the
  // record of the name goes to *model (null for a name the table does not
  // hold). Applying a model: the engine sound stops and the body is built
  // again from the values the model left. The mass changed: the rigid body
  // and the wheels' springs follow it.
  bool (*vehicle_find_model)(uint32_t name_hash, void** model);
  void (*vehicle_model_applied)(vehicle* v);
  void (*vehicle_mass_changed)(vehicle* v);
};
extern service_table<entity_interface_services> entity_interfaces;
