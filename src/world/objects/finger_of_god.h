#pragma once
// finger_of_god: a marker that scripts place in the world (a fog column
// with its point of interest) and address by its own handle. The marker may
// carry an entity of its own, known by that entity's handle; the interface's
// target icon of a marker is the one of that entity.
//
// TODO(world): the fog column itself (placing, radius, visibility, the
// waypoint ring and the arrival test) and the script functions that drive
// it; only the target icon is built.

#include <cstdint>

#include "core/base/service_table.h"
#include "entity/model/keld_base.h"

// What the marker asks of the interface, which lies above the world.
struct finger_of_god_services {
  // UIFrontEnd::SetTargetIcon: the icon shown over the entity.
  void (*set_target_icon)(uint32_t entity, int32_t icon);
};
extern service_table<finger_of_god_services> finger_of_god_ui;

class finger_of_god : public keld_base {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("finger_of_god");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  uint32_t get_size() const override { return sizeof(finger_of_god); }
  bool is_finger_of_god() const override { return true; }

  // The target icon of the marker's entity; nothing without one.
  void set_poi_icon(int32_t icon);

  uint32_t entity = 0;  // the marker's entity, 0 for none
};

// The live marker of a script handle, null for any other object or none.
finger_of_god* finger_of_god_from_handle(uint32_t handle);
