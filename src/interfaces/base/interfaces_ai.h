// What the interfaces ask of an actor's AI, which lies above them: one table,
// answered by the AI's actor core set-up. Default: no ai_core, so nothing is
// placed by an AI, nothing swims by it and no water level is known; the
// player interface's two questions record the call and answer no (puppet
// control is refused and no entity is a combat target).
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "entity/handles/entity_handle.h"

class actor;
class combo_move_data;
class entity_base;
struct damage_animation_state;  // interfaces/damage/damage_services.h
struct damage_info;
struct quat3_record;

struct interfaces_ai_services {
  // 0 without an ai_core, 1 with one whose actor has a region, 2 with one
  // whose actor lacks a region (ai_core::actor_lacks_region).
  uint32_t (*ai_core_region_state)(const entity_base* e);
  // ai_core::stop_locomotion of the actor's ai_core (a ragdoll starts).
  void (*stop_locomotion)(entity_base* e);
  // Managing standing asks these.
  bool (*has_ai_core)(const entity_base* e);
  // The ai_core's swimming word (0 when not swimming).
  uint32_t (*swimming_word)(const entity_base* e);
  // The water level at the actor, -10000 or less for none.
  float (*water_level)(const entity_base* e);
  // The integer AI parameter "keep_at_water_level" (the hero always keeps),
  // also handed to the owner's animation logic.
  int32_t (*keep_at_water_level)(const entity_base* e);
  // The player interface asks these of its owner's AI.
  // The owner's AI core has a positive control counter, or its puppet node
  // reports "puppet_generic_in_service" or "combat_react_in_service".
  bool (*puppet_control_allowed)(entity_base* owner);
  // The owner's current AI state is the hero's combat state and the entity
  // is in its target list.
  bool (*in_combat_targets)(entity_base* owner, entity_handle target);

  // ---- the damage path's questions ----
  // The dodge and block offers (damage_interface::offer_dodge, offer_block):
  // whether a victim dodges (blocks) an attacker's move. The answers belong
  // to the victim's combat brain (with the combat interaction lock of the
  // pair held while it is asked) and to the victim's player interface.
  // Without the AI nobody dodges or blocks; without an attacker nothing is
  // offered.
  bool (*try_dodge)(entity_base* victim, entity_base* attacker, int32_t chain_size, const combo_move_data* move,
                    int32_t a, int32_t b, int32_t c);
  bool (*try_block)(entity_base* victim, entity_base* attacker, int32_t chain_size, const combo_move_data* move,
                    const quat3_record* ground_reaction, int32_t a, int32_t b, int32_t c);
  // What the damage interface asks of the owner's AI at death, revival and
  // in its webcast query. Each default records its call in the call log
  // ("engine" channel) and answers nothing, so tests can read the order.
  // The owner's AI is told of the hit that killed it (declared: it hears
  // DESTROYED).
  void (*ai_notify_hit)(entity_base* owner, const damage_info& info);
  // At death, the item the AI's item holder holds (when its handle
  // is live) is offered to the hero's player interface as a hand-off (which
  // answers none) and released.
  void (*ai_release_held_item)(entity_base* owner);
  // Queues the AI voice line of that name (ai_core::play_voice_line).
  void (*ai_play_voice_line)(entity_base* owner, uint32_t line);
  // Whether the AI basic inode has that AI flag set.
  bool (*ai_flag_set)(entity_base* owner, uint32_t flag);
  // Whether the animation layer of the owner's AI is in the state
  // of that name.
  bool (*ai_animation_in_state)(entity_base* owner, uint32_t state_name);
  // True, filling the record, when the owner's AI has an animation-logic
  // module; false otherwise (the default: no AI answers).
  bool (*ai_animation_state)(entity_base* owner, damage_animation_state* out);
  // Whether the actor's AI core is in the mode (1234) in which a knockdown
  // sphere passes it by; the core keeps no mode word, so false.
  bool (*ai_ignores_knockdown)(entity_base* owner);

  // ---- the manipulable objects' questions ----
  // Bits of the owner's AI core flag word (an owner held as a hostage keeps
  // its object's prompt hidden); none without an AI core.
  bool (*ai_core_flag_set)(const entity_base* owner, uint32_t flag);
  // The AI's list of thrown objects gets the owner's handle.
  void (*ai_note_thrown)(uint32_t handle);
  // The owner's AI link hears that its object left the sets (the carry
  // module answers).
  void (*ai_link_released)(void* ai_link, const void* object);

  // ---- the water lists (interfaces/water_events.h) ----
  // Whether the entity has an AI core is has_ai_core above. The default
  // answers as an entity without AI: nothing is kept.
  // The AI's integer parameter "allow_swimming" (0 when not set).
  int32_t (*allow_swimming)(entity_base* e);
  // Appends the water box to the AI's list of volumes it is in.
  void (*add_water_volume)(entity_base* e, uint32_t water_box);
  // Takes the water box out of the AI's list of volumes it is in; answers
  // how many volumes are left.
  uint32_t (*remove_water_volume)(entity_base* e, uint32_t water_box);
  // Appends the water box to / takes it out of the AI's list of bands.
  void (*add_water_surface)(entity_base* e, uint32_t water_box);
  void (*remove_water_surface)(entity_base* e, uint32_t water_box);

  // ---- the effect interface's questions (the actor's ALS node) ----
  // The trail check is open for the actor: its animation logic system's
  // layer 0 entered a new state this frame, or the system's first flag
  // byte is set.
  bool (*trail_check_open)(actor* a);
  // The current state of the actor's layer 0 defines the float parameter.
  bool (*state_has_float_param)(actor* a, uint32_t name);
  // The owner's animation parameter "upgrade_level" (0 without an AI).
  int32_t (*upgrade_level)(entity_base* owner);
};
extern service_table<interfaces_ai_services> interfaces_ai;
