// door: a conglomerate with a door leaf and its two triggers among its
// members. Its play (opening, the enter and leave handlers) is the door
// interface's; the entity keeps its flags and finds its parts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "entity/conglomerate/conglomerate.h"

// The door's play lies above the entity model: its set-up pass (subscribing
// to its triggers) is asked of the triggers (scene_entity_world.door_set_up).

class door : public conglomerate {
  MASH_CLASS_GLUE(door, "door", conglomerate)

 public:
  static constexpr uint32_t door_ignores_hero = 0x200;
  static constexpr uint32_t door_camera_collides = 0x800;
  static constexpr uint32_t colgeom_door_bit = 0x10;

  explicit door(mash_in_place_t t) : conglomerate(t) {}

  void post_unmash() override;
  // The conglomerate's set-up pass, then the door logic's.
  void setup(uint32_t arg) override;
  bool is_door() const override { return true; }
  uint32_t get_object_size() const override { return get_size(); }

  void set_ignore_hero(bool on);
  void set_always_camera_collide(bool on);
  // The box triggers of the members "trig_enter" and "trig_exit"; true only
  // when both exist. Both outputs are cleared first.
  bool find_triggers(uint32_t& enter, uint32_t& exit);
  // The member named "SIGN" (the door itself for -1), or null.
  entity_base* find_sign();

  uint32_t door_flags;  // 408
};
static_assert(sizeof(door) == 412);
static_assert(offsetof(door, door_flags) == 408);
