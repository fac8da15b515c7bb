#pragma once
// The operations on one actor's AI that the native script functions and
// behaviour commands call: targets and slots, behaviour machines, named
// parameters, the patrol, cars and the tether. Each takes the entity first;
// an entity without a basic module (kind 36) makes every service do nothing
// and answer 0, -1, an empty value or false. The slim-only services also do
// nothing for an actor that is not a slim actor (AI flag "is_slim_actor").

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;

bool ai_is_slim_actor(entity_base* e);

void ai_snapshot_behavior(entity_base* e);
void ai_reset_behavior(entity_base* e);

void ai_set_target_entity(entity_base* e, int32_t slot, entity_base* target);
// Slots 2 and 16 are left alone.
void ai_set_target_vector(entity_base* e, int32_t slot, const vector3d& position);
void ai_clear_target(entity_base* e, int32_t slot);
// The tether target (slot 5) cleared.
void ai_clear_tether_target(entity_base* e);
uint32_t ai_has_target(entity_base* e, int32_t slot);
// The handle of the slot's entity (a patrol's current member's); for a
// location the shared marker "inviso_nullo" is moved there and its handle
// answered; 0 when none or gone.
uint32_t ai_get_target_entity_handle(entity_base* e, int32_t slot);
vector3d ai_get_target_vector(entity_base* e, int32_t slot);

void ai_set_machine(entity_base* e, int32_t type, const char* name);
void ai_clear_machine(entity_base* e, int32_t type);

// speed -1 and parameter 0 (neither given) append a plain target.
void ai_add_patrol_waypoint(entity_base* e, const vector3d& position, float speed = -1.0f, int32_t parameter = 0);
void ai_add_patrol_waypoint_entity(entity_base* e, entity_base* waypoint, float speed = -1.0f, int32_t parameter = 0);
void ai_clear_patrol_waypoints(entity_base* e);
// -1 without a patrol.
int32_t ai_get_patrol_waypoint_count(entity_base* e);

void ai_set_var(entity_base* e, const char* name, float value);
float ai_get_var(entity_base* e, const char* name);
void ai_set_vector(entity_base* e, const char* name, const vector3d& value);
vector3d ai_get_vector(entity_base* e, const char* name);
void ai_set_hash(entity_base* e, const char* name, const char* text);
void ai_set_blocked_attack_types(entity_base* e, int32_t types);
void ai_set_dodged_attack_types(entity_base* e, int32_t types);

void ai_enter_car(entity_base* e, entity_base* car, float seat, bool play_animation);
void ai_exit_car(entity_base* e, bool play_animation);
int32_t ai_get_car_seat(entity_base* e);

// Slim actors: the tether target (slot 5) and "tether_range".
void ai_enable_tether(entity_base* e, const vector3d& centre, float range);
void ai_enable_tether_entity(entity_base* e, entity_base* centre, float range);
void ai_disable_tether(entity_base* e);
// Any AI actor: its core's tether ("TETHER_CENTER", "TETHER_RADIUS", on).
void ai_enable_core_tether(entity_base* e, const vector3d& centre, float radius);

// Whether the actor crawls: the hero by his wall-surface states, other
// actors by their swift surface layer's crawling (off-flat) bit. False for
// anything but an actor.
bool ai_is_crawling(entity_base* e);
// Whether the actor is on a wall: the hero by his wall-surface states, other
// actors by their swift surface layer's machine running its wall state.
// False for anything but an actor.
bool entity_is_on_wall(entity_base* e);
bool ai_change_locomotion_machine(entity_base* e, const char* name);

// The character whose animation logic system coordinates this one's (the
// system of its als module, kind 10, hooked to another): that system's
// owner's handle; 0 when nothing coordinates it or the actor is gone.
uint32_t ai_get_animation_coordinator(entity_base* e);

// The shared marker "inviso_nullo" moved to the position, and its handle:
// every location target a script asks an entity of (a character's or a
// fight group's) answers this one entity, so a polling loop makes none.
uint32_t ai_location_marker_at(const vector3d& position);
// The marker's position, read under the lock that moves it.
vector3d ai_target_marker_position();
// Shut-down: the marker goes.
void ai_script_services_term();
