#pragma once
// What the weapons ask of the game's combat glue above the world: the damage
// job's script call, quest event, physics push, vehicle parts and sounds,
// the blast's questions to the AI and the effect caches' resource lookup and
// entity making. The app installs the answers at
// start-up (app/combat_links/damage_frame_link.h); the defaults answer as a
// world without the areas above it would.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "resources/keys/resource_key.h"

class entity_base;
class thrown_weapon_interface;

struct weapon_game_services {
  // ---- the damage job (each default records its call in the call log and
  // answers nothing) ----
  // Runs the script function "set_pristine_entity_callback(entity)" of the
  // made entity's script object at once with the original as its argument,
  // when the class has it.
  void (*pristine_entity_callback)(entity_base* made, entity_base* original);
  // The quest manager's game event (5: a vehicle exploded).
  void (*quest_game_event)(int32_t event, entity_base* about);
  // The physics push of a new explosion entity (mode 3, or 15 for all
  // bodies), giving it a physics record; body is the source's first rigid
  // body or null. False when the physics had no record free for it (nothing
  // was started).
  bool (*apply_force)(entity_base* e, int32_t mode, const vector3d& push, float scale, void* body);
  // Every breakable part of a vehicle damaged by a blast.
  void (*vehicle_damage_all_parts)(entity_base* vehicle);
  // The sound interface's stop of every sound of the entity.
  void (*stop_all_sounds)(entity_base* e);

  // ---- the blast's questions to the AI (defaults: nobody has an ai_core,
  // no team likes another, nobody is told) ----
  // Whether the entity has an ai_core.
  bool (*has_ai)(entity_base* e);
  // Whether both have an ai_core and the first's team likes the second's.
  bool (*team_likes)(entity_base* holder, entity_base* victim);
  // The victim's combat brain hears of the blast: who threw it, the weapon
  // entity and its thrown weapon, and whether the grenade flew on its own.
  void (*incoming_attack)(entity_base* victim, entity_base* attacker, entity_base* weapon_owner,
                          thrown_weapon_interface* weapon, bool propelled);

  // ---- the effect caches' (defaults: resource_find in the current context,
  // the pack slot it was found in coming back through *slot, and
  // world_create_entity_with_id into the game world's list) ----
  void* (*find_resource)(resource_key key, void** slot);
  entity_base* (*create_entity)(uint32_t type_hash, const uint32_t* id);
};
extern service_table<weapon_game_services> weapon_game;
