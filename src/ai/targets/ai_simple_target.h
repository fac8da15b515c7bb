#pragma once
// What a behaviour is about: an entity, a fixed position, or a patrol route
// of waypoints. Each target lives in exactly one owner (a module's slot, a
// collection, a script object or a fight group), which deletes it.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

class entity_base;

// The kinds get_kind answers.
enum ai_target_kind : uint32_t {
  ai_target_invalid = 0,
  ai_target_entity = 1,
  ai_target_location = 2,
  ai_target_collection = 3,
  ai_target_patrol = 4,
  ai_target_waypoint_entity = 5,
  ai_target_waypoint_location = 6,
};

// Patrol step modes of ai_simple_target_patrol::advance.
enum ai_patrol_mode : uint32_t {
  ai_patrol_loop = 0,
  ai_patrol_once = 1,
  ai_patrol_ping_pong = 2,
  ai_patrol_random = 3,
};

class ai_simple_target {
 public:
  virtual ~ai_simple_target() = default;
  // The name is passed empty by every caller; no target reads it.
  virtual vector3d& get_position(vector3d& out, uint32_t name = 0) const = 0;
  virtual uint32_t get_kind() const { return ai_target_invalid; }
};

class ai_simple_target_entity : public ai_simple_target {
 public:
  explicit ai_simple_target_entity(uint32_t entity_handle) : handle(entity_handle) {}
  // The translation of the entity's world matrix; the zero vector when the
  // handle no longer resolves.
  vector3d& get_position(vector3d& out, uint32_t name = 0) const override;
  uint32_t get_kind() const override;
  entity_base* get_entity() const;

  uint32_t handle;
};

class ai_waypoint_entity : public ai_simple_target_entity {
 public:
  ai_waypoint_entity(uint32_t entity_handle, float waypoint_speed, int32_t waypoint_parameter)
      : ai_simple_target_entity(entity_handle), speed(waypoint_speed), parameter(waypoint_parameter) {}
  // A waypoint stays one whether or not its entity still resolves.
  uint32_t get_kind() const override { return ai_target_waypoint_entity; }

  float speed;
  int32_t parameter;
};

class ai_simple_target_location : public ai_simple_target {
 public:
  explicit ai_simple_target_location(const vector3d& p) : position(p) {}
  vector3d& get_position(vector3d& out, uint32_t name = 0) const override { return out = position; }
  uint32_t get_kind() const override { return ai_target_location; }

  vector3d position;
};

class ai_waypoint_location : public ai_simple_target_location {
 public:
  ai_waypoint_location(const vector3d& p, float waypoint_speed, int32_t waypoint_parameter)
      : ai_simple_target_location(p), speed(waypoint_speed), parameter(waypoint_parameter) {}
  uint32_t get_kind() const override { return ai_target_waypoint_location; }

  float speed;
  int32_t parameter;
};

class ai_simple_target_collection : public ai_simple_target {
 public:
  ai_simple_target_collection() = default;
  ~ai_simple_target_collection() override;
  ai_simple_target_collection(const ai_simple_target_collection&) = delete;
  ai_simple_target_collection& operator=(const ai_simple_target_collection&) = delete;

  // The mean of the members' positions; the zero vector without members.
  vector3d& get_position(vector3d& out, uint32_t name = 0) const override;
  uint32_t get_kind() const override { return ai_target_collection; }
  // By the target's kind: an entity or a location is copied (the caller
  // keeps its object); a waypoint is taken over; other kinds are ignored.
  virtual void add_target(ai_simple_target* target);
  virtual void add_entity(entity_base* entity);
  virtual void add_location(const vector3d& position);
  virtual void clear();

  // Deletes every member of kind 0, keeping the order of the rest; answers
  // how many are left.
  uint32_t remove_invalid();
  uint32_t size() const { return static_cast<uint32_t>(members.size()); }

  std::vector<ai_simple_target*> members;  // owned, in order of addition
};

class ai_simple_target_patrol : public ai_simple_target_collection {
 public:
  static constexpr uint32_t initial_seed = 0xC2322B52u;

  // The current member's position; the collection's without one.
  vector3d& get_position(vector3d& out, uint32_t name = 0) const override;
  uint32_t get_kind() const override { return ai_target_patrol; }
  // The first member of an empty patrol becomes its current one.
  void add_entity(entity_base* entity) override;
  void add_location(const vector3d& position) override;
  void clear() override;
  // The member before the current one; the collection's position when the
  // current index is below 1.
  vector3d& get_previous_position(vector3d& out) const;

  // The member at the current index; null when the index names none (an
  // index past the last member, which a ping-pong step over one member or a
  // random step can leave, names none).
  ai_simple_target* get_current() const;
  // Steps the current index by the mode (ai_patrol_mode) and answers it.
  int32_t advance(uint32_t mode);
  void add_waypoint_location(const vector3d& position, float speed, int32_t parameter);
  void add_waypoint_entity(entity_base* entity, float speed, int32_t parameter);

  uint32_t seed = initial_seed;
  int32_t current = -1;
  uint8_t direction = 1;  // 1: toward higher indices
};

// The process-wide target naming the game's hero: made on first use with
// the hero's handle at that moment, kept until destroy_hero_target.
ai_simple_target_entity* get_hero_target();
// Application shut-down.
void destroy_hero_target();
// Where the hero's handle comes from (the app installs the game's hero);
// without a source the hero target names no entity.
void ai_set_hero_handle_source(uint32_t (*source)());
