#include "interfaces/player/player_interface.h"

vector3d* player_interface::get_movement_direction() {
  // The axis control is the hero area's class; its ground direction lies at
  // a fixed place in the stored record.
  if (axis_controls[0] != nullptr) {
    return reinterpret_cast<vector3d*>(reinterpret_cast<uint8_t*>(axis_controls[0]) +
                                       player_axis_control_direction_offset);
  }
  // Callers may write through the answer: hand each a zero of its own.
  static thread_local vector3d none;
  none = vector3d{0.0f, 0.0f, 0.0f};
  return &none;
}
