#pragma once
// The process-wide mixer of the post-process parameters: forty parameters,
// each a base value that up to ten weighted requests pull towards their own
// values. The effects runtime's post-process effects add requests, set
// their weights each frame and remove them; the chain's tuning reads the
// blended values every frame (post_process_chain::apply_tuning).
//
// A request's contribution is its value, or, for the slots of a few
// parameters, something measured from a point: a screen x or y, an angular
// size, a depth along the camera (the point moved by the request's entity
// when it has one).
//
// TODO(fx): the effects runtime's post-process effects and their request
// handles (add when weighted at 0.0001 or more, re-weight, remove below),
// which call add_request, set_weight and remove_request each frame.

#include <cstdint>

#include "entity/handles/entity_handle.h"

class post_process_mixer {
 public:
  static constexpr uint32_t parameter_count = 40;
  static constexpr uint32_t slot_count = 10;

  enum source_kind : uint32_t {
    kind_value = 0,         // the value
    kind_screen_x = 1,      // the point's screen x after the root scene's view and projection, plus the value
    kind_screen_y = 2,      // the same for y
    kind_angular_size = 3,  // 2 × value over the point's distance from the camera
    kind_depth = 4,         // the point's depth along the camera's forward axis
  };

  struct slot {
    float position[4];
    uint8_t state;  // 1 = active
    uint32_t id;
    float weight;
    float value;
    uint32_t kind;
    entity_handle entity;
  };
  struct parameter {
    float base;
    uint32_t active;
    uint32_t id_counter;  // the last id given; ids are never 0
    slot slots[slot_count];
  };

  // The default base values, and the source kinds preset in every slot of
  // parameters 5 and 30-33 (angular size), 8 and 34 (screen x), 9 and 35
  // (screen y) and 10 (depth).
  post_process_mixer();

  // The first free slot of the parameter takes the request: a fresh id
  // (skipping 0), weight 0, the value, point and entity; its kind stays as
  // preset. 0 when ten are active or the parameter does not exist.
  uint32_t add_request(uint32_t parameter, float value, entity_handle entity, const float position[4]);
  // The weight of the active request with that id; an unknown id changes nothing.
  void set_weight(uint32_t parameter, float weight, uint32_t id);
  // The active request with that id goes; an unknown id (or one already
  // removed) changes nothing.
  void remove_request(uint32_t parameter, uint32_t id);
  // Base 0, no requests, id counter 0, every slot cleared (its kind 0 too).
  void clear(uint32_t parameter);

  // The base value when no request is active or the active weights add up
  // to less than 0.0001; else the sum over the active requests of
  // w × ((1 − w) × base + w × s) over the sum of the weights.
  float evaluate(uint32_t parameter) const;
  // One request's contribution s (the point read against the world view's
  // camera and the root scene; no state of the mixer).
  static float source_value(const slot& s);

  parameter parameters[parameter_count];
};

// The mixer, made on first use.
post_process_mixer& post_process_mixer_get();

// The blended-slot entry points the effects and the weight-driven sources
// call, over one table. A slot index past the table adds nothing (0) and
// changes nothing.
uint32_t blend_slot_add_override(post_process_mixer& table, uint32_t slot_index, float parameter,
                                 entity_handle owner, const float value_description[4]);
void blend_slot_set_weight(post_process_mixer& table, uint32_t slot_index, float weight, uint32_t id);
// The slot, or null for an index past the table.
post_process_mixer::parameter* blend_slot_remove_override(post_process_mixer& table, uint32_t slot_index,
                                                          uint32_t id);
// Base 0, no overrides, id counter 0, every entry cleared (its kind too).
void blend_slot_clear(post_process_mixer::parameter& slot);
// The blended value of one slot (post_process_mixer::evaluate's rule).
float blend_slot_value(const post_process_mixer::parameter& slot);
