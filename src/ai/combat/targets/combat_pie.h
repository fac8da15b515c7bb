#pragma once
// The combat movement pie: the attackers of one target spread over
// concentric rings around it, each ring cut into as many equal slices as it
// has members. Every attacker's combat brain holds a membership; the pie
// gives it a ring (a distance band) and a slice (an angle) and keeps the
// slices spread as attackers come, go and move. A pie has two sides: the
// surface the target stands on (a wall it clings to, or the floor) for
// attackers that crawl or fly, and the floor below it for those that keep to
// the ground; on flat ground the two coincide.
//
// All pies live in one process-wide list behind the process-wide pie lock
// (recursive), which guards every pie, ring and the pie fields of every
// membership. A brain's own lock is taken before the pie lock, never after.

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class combat_pie;
class cpu_combat_inode;
class entity_base;
struct pie_sector;

namespace pie_side {
inline constexpr int32_t surface = 0;
inline constexpr int32_t ground = 1;
inline constexpr int32_t none = 2;
}  // namespace pie_side

// The seconds a membership lasts without a refresh.
inline constexpr float pie_member_lifetime = 10.0f;

// One attacker's place in a pie; embedded in its combat brain.
struct pie_membership {
  combat_pie* pie = nullptr;  // null while in no pie
  cpu_combat_inode* module = nullptr;
  uint32_t slice = 0;
  uint32_t ring = 0;
  float lifetime = 0.0f;
  float pie_min_dist = 2.0f;       // inner radius of ring 0
  float pie_max_dist = 4.0f;       // outer radius of ring 0
  float pie_min_ring_dist = 2.0f;  // gap between a ring and the next
  float pie_max_ring_dist = 4.0f;  // gap plus width of each further ring
  float pie_angle_buffer_percent = 0.15f;
  int32_t side = pie_side::none;

  // Only whether a pie holds it; no test of the lifetime or the target.
  bool is_in_pie() const;
  // In a pie whose lifetime ran out or whose target is gone.
  bool is_expired() const;

  // What scripts (the combat movement natives) and the idle states ask;
  // each answers its default (in brackets) while in no pie.
  entity_handle get_pie_target() const;  // (0)
  vector3d get_pie_center() const;       // the side's centre (the actor's position)
  vector3d get_pie_normal() const;       // ((0, 1, 0))
  vector3d get_pie_facing() const;       // ((0, 0, 1))
  float get_pie_min_dist() const;        // the ring's band (2.0)
  float get_pie_max_dist() const;        // (8.0)
  uint32_t get_pie_num_rings() const;    // the side's ring count (1)
  // The member count of the membership's ring, 0 when the ring index lies
  // beyond the side's rings (1).
  uint32_t get_pie_num_slices() const;

  // Whether the position (the actor's own when null) lies in the
  // membership's slice; with ignore_band only the angle counts. False while
  // in no pie.
  bool pos_inside_pie_slice(const vector3d* position, bool ignore_band) const;
  // A position in the membership's slice and band (the actor's position
  // while in no pie).
  vector3d get_new_pie_pos() const;

  // The band of ring r with this membership's distances.
  void ring_band(uint32_t r, float& inner, float& outer) const;
  // The actor's position (the origin without one).
  vector3d actor_position() const;
};

// One ring: its members in slice order (not owned); its count is its
// number of slices.
struct pie_ring {
  std::vector<pie_membership*> members;
};

class combat_pie {
 public:
  explicit combat_pie(entity_handle target_handle);
  ~combat_pie();
  combat_pie(const combat_pie&) = delete;
  combat_pie& operator=(const combat_pie&) = delete;

  bool add_member(pie_membership* m);
  void remove_member(pie_membership* m);
  bool is_empty() const;
  // Deals the ring's slices out again: slice i goes to the member nearest
  // the direction of slice i, slice 0 first.
  void assign_slices(pie_ring* ring, uint32_t ring_index, int32_t side);
  // Moves the member of `from` nearest the widest gap of `to` into `to`.
  void move_one_member(pie_ring* from, int32_t side_from, pie_ring* to, int32_t side_to);
  void renumber_rings(int32_t side);
  void update_geometry(float dt);
  void frame_advance(float dt);

  // How many members ring i of a side holds before the next ring opens.
  uint32_t ring_capacity(int32_t side, uint32_t ring_index) const;
  // The ground side of a target clinging to a wall: its slices share the
  // half circle in front of the wall.
  bool half_circle(int32_t side) const;
  // The slice geometry of a side's ring slice (band left 0..10000).
  pie_sector sector(int32_t side, uint32_t slice, uint32_t count) const;
  const vector3d& side_centre(int32_t side) const { return side == pie_side::ground ? ground_centre : centre; }

  entity_handle target;
  vector3d centre;
  vector3d ground_centre;
  vector3d facing[2];
  vector3d normal[2];
  std::vector<pie_ring*> rings[2];  // owned, innermost first

 private:
  int32_t ring_index_of(int32_t side, const pie_ring* ring) const;
  bool needs_layout(const pie_ring& ring, uint32_t index, int32_t side) const;
  void move_sides();
};

// The process-wide pie lock.
std::recursive_mutex& combat_pie_lock();
// The first pie of the target, or null. Under the pie lock.
combat_pie* find_pie_of_target(entity_handle target);
// Every pie's frame, in list order, under the pie lock: once per AI frame.
void update_all_pies(float dt);
// How many pies exist (0 also while the list itself is gone).
uint32_t combat_pie_count();

// Whether the actor's locomotion keeps it on the ground: no active layer,
// or a layer that keeps to the ground.
bool pie_actor_keeps_to_ground(const entity_base* actor_entity);
