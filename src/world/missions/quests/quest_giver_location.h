// The locations a quest giver can be at: standing at a point, walking a
// route, or away. Loaded as mashed objects inside the quest list's giver
// descriptors (quest_resources.h); a giver stands at the last location of
// its list whose condition holds (quest_giver_record::choose_location).
//
// Mashed form of each: the object in place, the two authoring texts, the
// condition's presence byte and tree; a patrol then its point count, the
// point slots and each 12-byte point.
#pragma once

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_vector.h"

struct mash_info;
struct quest_giver_record;
struct state_condition;

class quest_giver_location_item : public mash_virtual_base {
  MASH_CLASS_GLUE(quest_giver_location_item, "quest_giver_location_item", mash_virtual_base)

 public:
  quest_giver_location_item() : first_text(), second_text(), move_flag(0), pad_{}, condition(nullptr) {}
  explicit quest_giver_location_item(mash_in_place_t t)
      : mash_virtual_base(t), first_text(mString::in_place_tag{}), second_text(mString::in_place_tag{}) {}

  // The texts and the optional condition.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // Counts the live strings of the texts and of the condition tree.
  void post_unmash() override;
  // Destroys the texts, releases the condition tree and forgets it.
  void release_members() override;

  // Puts the record's giver where the location says (may_move: the static
  // kind may set the entity's position).
  virtual void location_apply(quest_giver_record& record, bool may_move) {}
  // Undoes what apply gave the giver's AI.
  virtual void location_release(quest_giver_record& record) {}
  // Where the giver is; the base leaves the caller's value as it was.
  virtual vector3d& location_position(vector3d& out) { return out; }
  // Which way the giver faces.
  virtual vector3d location_facing() { return vector3d(1.0f, 0.0f, 0.0f); }
  // Whether the location's condition holds (none: always).
  bool holds() const;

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

  // Sets the giver's position (move_flag and may_move), then its AI's
  // passive and tether flags, the tether target at the position (slot 5)
  // and the tether range.
  void location_apply(quest_giver_record& record, bool may_move) override;
  // With a tether target in slot 5: slots 5 and 7 cleared (the flags stay).
  void location_release(quest_giver_record& record) override;
  vector3d& location_position(vector3d& out) override;
  // Normalises the stored facing where it lies and answers it: the value in
  // the resource stays normalised from then on.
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

  // The base's members, then the route: a patrol without points is refused
  // (reported), since it would have no position to answer.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // The base's counts; the route starts at its first point.
  void post_unmash() override;
  // Points and slots made at run time freed, the route emptied, then the
  // base's members.
  void release_members() override;

  // Every point, in walking order, added to the giver AI's patrol (not
  // cleared first: a second apply adds them twice).
  void location_apply(quest_giver_record& record, bool may_move) override;
  // The giver AI's patrol cleared.
  void location_release(quest_giver_record& record) override;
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

  // The giver may not be present; with move_flag its entity goes at once.
  void location_apply(quest_giver_record& record, bool may_move) override;
  // The giver may be present again.
  void location_release(quest_giver_record& record) override;
  vector3d& location_position(vector3d& out) override;
};

static_assert(sizeof(quest_giver_location_item) == 36);
static_assert(sizeof(static_quest_giver_location) == 64);
static_assert(sizeof(patrol_quest_giver_location) == 60);
static_assert(sizeof(despawn_quest_giver_location) == 36);
static_assert(quest_giver_location_item::mash_class_hash == 0x6F4CEB14u);
static_assert(static_quest_giver_location::mash_class_hash == 0x27A5B68Du);
static_assert(patrol_quest_giver_location::mash_class_hash == 0x4EF2B8D7u);
static_assert(despawn_quest_giver_location::mash_class_hash == 0x87426D97u);

// The location classes in the class registry (before it is filled).
void bind_quest_giver_location_mash_classes();

// The quest giver updates' test of a location's state word: true for the
// states 3, 4, 6 and 7.
bool quest_location_state_test(uint32_t state_word);
