#pragma once

// What the hero answers for the AI's combat: his player interface's move
// start, recovery time, combat target, guard and camera hints, his meters,
// his camera's threat pings, the animated camera a shot asks of the hero
// camera switch, and his swing and jump requests inside a move's early-exit
// window; the strength test, one of his challenge records; and the watch
// his states' tests keep on an ALS inode. The game installs it in one place;
// the defaults answer nothing (the strength test's tables find nothing and no
// challenge is made, and nothing watches).

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"

class als_inode;
class combo_move_data;
class entity_base;
class player_interface;
struct strength_test_setup_args;
struct quat3_record;

struct combat_hero_services {
  // Announces a threat of that kind by the entity to the hero camera (the
  // entity's combat target record pings).
  void (*trigger_threat_ping)(entity_base* entity, int32_t kind);
  // The three move-class bytes and the first target of the starting move.
  void (*set_move_start)(entity_base* hero, bool class_a, bool class_b, bool class_c, entity_handle first_target);
  // The hero's recovery time (0 when the hero has none).
  float (*get_recovery_time)(entity_base* hero);
  void (*set_recovery_time)(entity_base* hero, float seconds);
  // The hero's current combat target (0: none).
  void (*set_combat_target)(entity_base* hero, entity_handle target);
  // Adds to one of the hero's meters (type 0: the combat meter); the hero's
  // meter manager keeps a change made off the main thread for its frame.
  void (*add_to_hero_meter)(uint32_t type, float amount);
  // Whether the hero blocks the attacker's move: his player interface's
  // answer (without it he does not block).
  bool (*hero_try_block)(entity_base* hero, entity_base* attacker, int32_t chain_size, const combo_move_data* move,
                         const quat3_record* ground_reaction, int32_t a, int32_t b, int32_t c);
  // The hero's swing and jump requests, asked inside a move's early-exit
  // window.
  bool (*hero_wants_swing)(entity_base* hero);
  bool (*hero_wants_jump)(entity_base* hero, float dt);
  // Whether the game's animated camera is on, counting a switch asked for
  // and not yet applied.
  bool (*is_animated_camera_enabled)();
  // game::set_animated_camera_enabled: on, the focus, the blend time, the
  // entity whose animation drives the camera (0: none), its member and
  // whether the camera keeps out of walls.
  void (*set_animated_camera_enabled)(bool on, entity_handle focus, float blend_time, entity_handle source,
                                      uint32_t member, bool collide);
  // The current camera's frozen flag as one requester (a combat state)
  // wants it.
  void (*set_camera_frozen)(const void* requester, bool frozen);
  // The current camera advanced once by dt.
  void (*advance_camera)(float dt);
  // The hero's seven attacker-move hint bytes, in the order of their setters.
  void (*set_attacker_move_hints)(entity_base* hero, const bool* hints);

  // The strength test: the challenge object and its tables.
  // The kind of a name's string_hash (0..6), 7 when not in the table.
  int32_t (*kind_index)(uint32_t name_hash);
  // The button of a name's string_hash (1..24), 25 when not in the table.
  int32_t (*button_index)(uint32_t name_hash);
  // A fresh challenge object (no detector yet), or null.
  void* (*create)();
  // Makes the challenge's detector of the kind for the player and its HUD
  // prompts.
  void (*setup)(void* test, player_interface* player, const strength_test_setup_args* args);
  void (*set_finisher_range)(void* test, float maximum, float minimum, int32_t button);
  void (*set_random_button)(void* test, bool on, float interval);
  void (*start)(void* test);
  // The wobble of the struggle animation, restarted from its centre.
  void (*set_oscillator)(void* test, float amplitude, float rate);
  void (*set_value)(void* test, float value, bool mark);
  // Takes the prompts off the HUD, stops the detector and frees the object.
  void (*destroy)(void* test);
  // The running challenge, each frame of its move: one step of its
  // detector, its progress (0..1 of its maximum), its outcome, and its
  // finisher window.
  void (*advance)(void* test, float dt);
  float (*progress)(void* test);
  bool (*succeeded)(void* test);
  bool (*failed)(void* test);
  bool (*has_finisher_range)(void* test);
  bool (*in_finisher_range)(void* test);
  // The detector's second-input flag.
  void (*set_second_input)(void* test, bool on);
  // The detector's last input counted (the value is rising).
  bool (*rising)(void* test);
  // Seconds between the last two counted inputs; -1 after a missed input.
  float (*response_time)(void* test);
  // The process-wide "a strength test is running" flag.
  bool (*strength_test_active)();
  void (*set_strength_test_active)(bool on);

  // What code asks of an ALS inode, shown to whoever watches it (the hero's
  // tests record the requests and parameter writes his states make). Each
  // call is shown before the inode acts on it, whatever the inode then does
  // with it; a watcher changes nothing. By default nothing watches.
  // The calls are watched rather than read back from the logic afterwards
  // because most leave nothing behind: a request of the state already playing
  // is dropped, a layer keeps only its last pending request until its next
  // update, and a write to a layer without a machine goes nowhere.
  void (*state_requested)(const als_inode* inode, string_hash state, int32_t layer, bool force, uint32_t option);
  void (*float_written)(const als_inode* inode, uint32_t index, float value, int32_t layer);
  void (*vector_written)(const als_inode* inode, uint32_t index, const vector3d& value, int32_t layer);
};
extern service_table<combat_hero_services> combat_hero;
