#pragma once
// The web pull: a web line shot from a carrier's right hand to an object,
// which is then drawn to the hand. First the line's end travels from the
// hand to the object during the shoot time; then the object is pulled to
// the hand during the pull time; then the line goes. A phase whose time is
// not above 0 is skipped. The line goes at once when the carrier or the
// object does.
//
// The line is an entity: made and deleted on the main thread (from a job
// thread both are queued to run after the AI frame; until the line is
// made the pull still moves the object). The pull owns its line.
//
// Also the two placements the object pick-ups and put-downs share: fixing a
// picked-up object to the carrier's spine and placing a put-down one.

#include <cstdint>

#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class entity_base;
class manip_obj_interface;
class polytube;
class std_carry_inode;

class web_pull {
 public:
  // Stores both handles and times (elapsed 0), makes the line from the hand
  // to the object with slack 0.1 and runs update(0.01).
  web_pull(entity_base* holder, entity_base* object, float shoot_time, float pull_time);
  // The line deleted with the pull.
  ~web_pull();
  web_pull(const web_pull&) = delete;
  web_pull& operator=(const web_pull&) = delete;

  void update(float dt);
  // Deletes the line (on the main thread) and forgets it.
  void clear_line();
  // The line exists or is about to be made.
  bool has_line() const { return line != nullptr || line_pending; }

  entity_handle holder;
  entity_handle object;
  float shoot_time;
  float pull_time;
  float elapsed;
  polytube* line;  // owned; null when none (or not made yet)

 private:
  bool line_pending = false;  // its making is queued for the main thread
};

// The shoot and pull times every known user passes.
inline constexpr float web_pull_shoot_time = 0.25f;
inline constexpr float web_pull_pull_time = 0.4f;

// The hand a web line leaves from: the member "BIP01 PROP R HAND" of a
// conglomerate (the entity itself without that member), else the entity.
entity_base* web_pull_hand(entity_base* holder);

// A new web line from start to end: material "QUELLYWEBSTRING", radius
// 0.02, 2 sides, 1.5 tiles per metre, shown; with slack above 0 it hangs
// |start - end| * (slack + 1) long. The caller owns it and deletes it.
// Main thread only.
polytube* create_web_pull_line(const vector3d& start, const vector3d& end, float slack);

// The line's point at the index set from a world point (the polytube's
// inverse transform applied); an index outside its points is ignored.
void polytube_set_control_point_world(polytube* line, int32_t index, const vector3d& world_point);

// The entity's manipulable-object interface, or null.
manip_obj_interface* carry_manip_of(const entity_base* e);

// Switches the object's collisions off and links it under the carrier's
// member "BIP01 SPINE1" (or the carrier), keeping its local transform, at
// the local position (0, 0, 0.1).
void carry_attach_object_to_spine(entity_base* carrier, entity_base* object);

// Unlinks the object keeping its world transform, switches its collisions
// on and, when it is a manipulable object, throws it: to the position of
// the carry module's "drop_target" when that resolves (with that target),
// else to half a unit below its own position.
void carry_place_object(entity_base* carrier, entity_base* object, const std_carry_inode* carry);
