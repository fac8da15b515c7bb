#pragma once
// The states of a broken morale (the fear module asks for them through the
// fear transition's EXIT_WITH_FLEE and EXIT_WITH_COWER):
//
//   flee_begin_state        a reaction when the hero is the threat, then
//                           EXIT_WITH_FLEE_FROM_ENTITY
//   flee_from_entity_state  picks a point away from the threat and sends
//                           the actor there, then EXIT_WITH_FLEE_EXECUTE
//   flee_state              runs "flee_layer" and re-plans while the threat
//                           stays in front of the actor
//   std_cower_state         the cower idle
//
// The threat is the fear module's source, the hero when it has none (or its
// source is gone).

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/state_bases.h"
#include "core/math/vector3d.h"

class entity_base;

// The reaction of an actor whose threat is the hero: a cower before the
// flight while the hero's alignment meter is negative, a disgusted walk-off
// otherwise. Any other threat hands on to the flight at once.
class flee_begin_state : public biped_idle_state {
  MASH_CLASS(flee_begin_state, "flee_begin_state", biped_idle_state)

 public:
  flee_begin_state() : threat_is_hero(0), hero_meter_negative(0), pad_flee_begin_{} {}

  // The idle activation; who the threat is and how the hero stands.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Turned toward the hero until the reaction ends.
  uint32_t frame_advance(float dt) override;
  // The animation module, the biped layer and the fear module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // "Idle_Walk_Run" for another threat, else "Pre_Flee_Cower" or
  // "Pre_Walk_Disgust".
  string_hash* get_als_category(string_hash* out) const override;

  uint8_t threat_is_hero;
  uint8_t hero_meter_negative;
  uint8_t pad_flee_begin_[2];
};
static_assert(sizeof(flee_begin_state) == 344);

// Sends the actor 29 units away from the threat: at a walk when it walks
// off from a hero it does not fear, else at a run.
class flee_from_entity_state : public biped_idle_state {
  MASH_CLASS(flee_from_entity_state, "flee_from_entity_state", biped_idle_state)

 public:
  flee_from_entity_state() : hero_meter_negative(0), pad_flee_from_{} {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The idle frame; without an exit of its own the flight goes on in the
  // flee layer (EXIT_WITH_FLEE_EXECUTE).
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  uint8_t hero_meter_negative;
  uint8_t pad_flee_from_[3];
};
static_assert(sizeof(flee_from_entity_state) == 344);

// Runs the "flee_layer" machine. Every 0.25 s while the layer gives no exit
// a threat that lies in front of the actor sends him off afresh (and the
// next look comes after 3 s), and an actor that can no longer flee (by its
// morale unless the node's int "ignore_morale" forces the flight) fails.
class flee_state : public launch_layer_state {
  MASH_CLASS(flee_state, "flee_state", launch_layer_state)

 public:
  flee_state() : flee_timer(0.0f), saved_wander_flag(0), pad_flee_{} {}
  resource_key* get_layer_key(resource_key* out) const override;

  // The allies hear of the panic, the "flee" line is said once per panic
  // while the hero's alignment is negative; the wander module's bit 16 and
  // the aim module's bit 17 are held off while the actor flees, and the
  // first look at the threat comes 13 s in.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The wander bit back, bit 15 cleared, then the launcher's deactivation.
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  // The fear module and the voice box.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  float flee_timer;  // seconds to the next look at the threat
  uint8_t saved_wander_flag;
  uint8_t pad_flee_[3];
};
static_assert(sizeof(flee_state) == 88);

// The cower idle: the idle frame, and EXIT_WITH_SUCCESS whenever that frame
// gives no exit of its own; the graph says what follows.
class std_cower_state : public biped_idle_state {
  MASH_CLASS(std_cower_state, "std_cower_state", biped_idle_state)

 public:
  std_cower_state() {}

  // The idle activation; the allies hear of the panic and the "cower" line
  // is said once per panic.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;

  uint32_t frame_advance(float dt) override;
  // The animation module, the fear module and the voice box.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};
static_assert(sizeof(std_cower_state) == 340);

// The threat of a frightened actor's core: its fear module's source while
// that entity exists, else the hero (null when neither exists).
entity_base* flee_threat_of(ai_core* core);

// Where the flight runs from: the place the fear module was told to flee
// from while it has no live source (a violent scene nobody stands behind,
// the spot where the hero stood), else the threat's position; false with
// neither.
bool flee_threat_position(ai_core* core, const entity_base* threat, vector3d* out);
// Sends the actor of `core` 29 units away from where the flight runs from
// (flee_threat_position) along compute_flee_point; `walk` walks (0.5), else
// runs (3.0). False without an actor or anything to run from.
bool flee_from_threat(ai_core* core, entity_base* threat, bool walk);

// Binds the four state classes to the class registry and the state factory
// (world start-up, with the other AI state classes).
void bind_flee_cower_state_classes();
