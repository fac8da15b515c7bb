#include "world/missions/quests/quest_giver_location.h"

#include "core/math/vector4.h"

vector3d& static_quest_giver_location::location_position(vector3d& out) {
  out = position;
  return out;
}

vector3d static_quest_giver_location::location_facing() {
  const vector4 unit = vector4_normalize3(vector4(facing));
  facing = vector3d(unit.x, unit.y, unit.z);
  return facing;
}

vector3d& patrol_quest_giver_location::location_position(vector3d& out) {
  if (current_point < points.count && points.data != nullptr && points.data[current_point] != nullptr)
    out = *points.data[current_point];
  return out;
}

vector3d& despawn_quest_giver_location::location_position(vector3d& out) {
  out = vector3d(0.0f, 0.0f, 0.0f);
  return out;
}

bool quest_location_state_test(uint32_t state_word) {
  return state_word == 3 || state_word == 4 || state_word == 6 || state_word == 7;
}
