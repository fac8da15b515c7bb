// The locations a quest giver can be at: standing at a point, walking a
// route, or away. Loaded as mashed objects inside the quest list.
//
// TODO(world): their fix-up (the condition trees and the route points), the
// location's apply and release steps on a giver record, and binding them to
// the class registry once those exist.
#pragma once

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_vector.h"

struct state_condition;

class quest_giver_location_item : public mash_virtual_base {
  MASH_CLASS_GLUE(quest_giver_location_item, "quest_giver_location_item", mash_virtual_base)

 public:
  quest_giver_location_item() : first_text(), second_text(), move_flag(0), pad_{}, condition(nullptr) {}
  explicit quest_giver_location_item(mash_in_place_t t)
      : mash_virtual_base(t), first_text(mString::in_place_tag{}), second_text(mString::in_place_tag{}) {}

  // Where the giver is; the base leaves the caller's value as it was.
  virtual vector3d& location_position(vector3d& out) { return out; }
  // Which way the giver faces.
  virtual vector3d location_facing() { return vector3d(1.0f, 0.0f, 0.0f); }

  mString first_text;   // authoring text
  mString second_text;  // authoring text
  uint8_t move_flag;
  uint8_t pad_[3];
  state_condition* condition;  // null: always
};

class static_quest_giver_location : public quest_giver_location_item {
  MASH_CLASS_GLUE(static_quest_giver_location, "static_quest_giver_location", quest_giver_location_item)

 public:
  static_quest_giver_location() = default;
  explicit static_quest_giver_location(mash_in_place_t t) : quest_giver_location_item(t) {}

  vector3d& location_position(vector3d& out) override;
  // Normalises the stored facing where it lies and answers it.
  vector3d location_facing() override;

  vector3d position;
  vector3d facing;
  float tether_range;
};

class patrol_quest_giver_location : public quest_giver_location_item {
  MASH_CLASS_GLUE(patrol_quest_giver_location, "patrol_quest_giver_location", quest_giver_location_item)

 public:
  patrol_quest_giver_location() : points{}, owns_points(0), pad_points_{}, current_point(0) {}
  explicit patrol_quest_giver_location(mash_in_place_t t) : quest_giver_location_item(t) {}

  // The route point the location stands for. A point past the route gives
  // the caller's value back unchanged rather than reading past the array.
  vector3d& location_position(vector3d& out) override;

  mash_vector<vector3d*> points;  // the route, in walking order
  uint8_t owns_points;
  uint8_t pad_points_[3];
  uint32_t current_point;
};

class despawn_quest_giver_location : public quest_giver_location_item {
  MASH_CLASS_GLUE(despawn_quest_giver_location, "despawn_quest_giver_location", quest_giver_location_item)

 public:
  despawn_quest_giver_location() = default;
  explicit despawn_quest_giver_location(mash_in_place_t t) : quest_giver_location_item(t) {}

  vector3d& location_position(vector3d& out) override;
};

// The quest giver updates' test of a location's state word: true for the
// states 3, 4, 6 and 7.
bool quest_location_state_test(uint32_t state_word);
