// Tentacle orbiters: groups of thin animated tubes (strands) that wind about
// one entity or fly from one entity to another (the black suit's tendrils,
// the experience orbs that fly into the hero). One manager owns up to 200
// orbiter records and a pool of 200 strand tubes made at world start; its
// frame pass steers every live strand, draws its trail into its tube and
// hands finished strands back to the pool, announcing the reward orbs'
// amounts to the hero's sound interface.
//
// Creation, release and the frame pass run on the game thread; the manager's
// lock guards allocation only.
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "interfaces/orbiters/tentacle_orbiter_params.h"

class entity_base;
class polytube;
struct world_entity_list;

inline constexpr int32_t orbiter_record_capacity = 200;
inline constexpr int32_t orbiter_strand_capacity = 200;
inline constexpr uint32_t orbiter_max_strands = 20;
inline constexpr uint32_t orbiter_tube_points = 12;
inline constexpr uint32_t orbiter_history = 10;
inline constexpr int32_t orbiter_reward_kinds = 8;

// One live orbiter: its strands and its copy of the spawner's parameters
// (angles in radians; the colour ranges and the start width base from the
// caller's block when one was given).
struct orbiter_record {
  uint8_t in_use;
  uint8_t releasing;
  uint32_t strand_count;
  uint32_t strand_index[orbiter_max_strands];
  Ise::ise_tentacle_orbiter_params params;
  // Point budgets: b1 = max(1, trunc(budget x 0.7)), b2 = trunc(range x 0.7).
  int32_t budget_1;
  int32_t budget_2;

  bool persistent() const { return params.persistent != 0; }
};

// What the reward code hands a new orbiter: where it starts and what its
// strands carry.
struct orbiter_start_block {
  float start_width;       // replaces the parameters' start width base
  float colour_ranges[16]; // replace the parameters' colour ranges
  vector3d position;       // the source point
  float reward_amount;
  int32_t reward_kind;
};

// A pool element: a polytube kept from world start to world end, shown only
// while the strand is in use, and the strand's run-time values.
struct orbiter_strand {
  polytube* tube;
  uint8_t in_use;
  uint8_t finishing;
  uint8_t endless;
  float phase;
  float travel_time;
  float start_delay;
  float linger_time;
  float time_left;
  vector3d orbit_axis;
  float orbit_rate;
  // Straight speed, straight gain, turn rate (degrees/s), minimum turn angle
  // (degrees), each (start, end) of travel.
  float straight_speed[2];
  float straight_gain[2];
  float turn_rate[2];
  float min_turn[2];
  float travel_speed[2];
  float follow[2];
  float start_width;
  float end_width;
  int32_t point_limit;  // 1 to 10
  int32_t live_count;
  float reward_amount;
  int32_t reward_kind;
  // Source (a), target (b), third member (c) and the owner.
  uint32_t source;
  uint32_t target;
  uint32_t third;
  uint32_t owner;
  vector3d head;
  vector3d head_dir;
  vector3d travel_dir;  // in the target's (or its parent's) frame
  vector3d last_target;
  uint8_t has_last_target;
  float last_step;  // the head's last step length
  vector3d history[orbiter_history];
  int32_t ring_index;

  // One step; true when the strand is done.
  bool update(float dt, const orbiter_record& record);
  // Moves the head towards the target; true when it has arrived.
  bool steer_head(float step, const vector3d& target, const orbiter_record& record);
  // The widths of every control point from the live count and progress.
  void apply_widths(const orbiter_record& record);
  // One control point's width on every tube layer: (w, w x layer width scale).
  void set_point_width(uint32_t point, float w, float layer_width_scale);
  // Progress 0..1 after a step of `step` (1 when the travel time is not
  // above 0).
  float progress(float step) const;
};

class tentacle_orbiter_manager {
 public:
  static tentacle_orbiter_manager& instance();

  // The strand pool: tubes made (and placed in the world through `list`,
  // which may be null) at world start, destroyed at world end. Creation
  // fails with -2 while there is no pool.
  void create_strand_pool(world_entity_list* list);
  void destroy_strand_pool();
  bool has_pool() const { return strands != nullptr; }

  int32_t alloc_orbiter();
  int32_t alloc_strand();

  // A new orbiter: the record index when persistent, -1 when it runs on its
  // own, -2 when nothing could be added. The reward form passes its start
  // block and no owner; the listeners pass the effect owner's handle.
  int32_t create_orbiter(uint32_t attach_a, uint32_t attach_b, uint32_t attach_c,
                         const Ise::ise_tentacle_orbiter_params& params, uint32_t owner_handle);
  int32_t create_orbiter(uint32_t attach_a, uint32_t attach_b, uint32_t attach_c,
                         const Ise::ise_tentacle_orbiter_params& params, const orbiter_start_block& start);
  void init_orbiter_record(orbiter_record& record, const Ise::ise_tentacle_orbiter_params& params,
                           const orbiter_start_block* start);
  int32_t add_strands(int32_t record_index, uint32_t attach_a, uint32_t attach_b, uint32_t attach_c, int32_t count,
                      const orbiter_start_block* start, uint32_t owner_handle);
  void init_strand(orbiter_strand& strand, const vector3d& head, const vector3d& direction,
                   const orbiter_record& record, const orbiter_start_block* start);
  // The record's strands run out; a persistent record is then freed with its
  // last strand.
  void release_orbiter(int32_t record_index);

  // Once per world frame, after the damage pass.
  void frame_advance(float dt);

  // Back to no records in use (the pool's strands all free and hidden).
  void reset();

  orbiter_strand* strands = nullptr;
  int32_t strand_capacity = orbiter_strand_capacity;
  int32_t strand_cursor = 0;
  int32_t strands_in_use = 0;
  int32_t orbiters_in_use = 0;
  int32_t orbiter_cursor = 0;
  orbiter_record orbiters[orbiter_record_capacity] = {};
  recursive_lock lock = {};

 private:
  tentacle_orbiter_manager() = default;
  world_entity_list* pool_list = nullptr;
};

// The reward code's orbs: the strand's source is `position`, its target the
// hero member behind `target`; false when creation answered -2.
bool spawn_reward_orbs(float amount, int32_t kind, const vector3d& position, uint32_t target);
// The reward orbs' parameters and start block for an amount of a kind.
void reward_orb_params(float amount, int32_t kind, Ise::ise_tentacle_orbiter_params& params,
                       orbiter_start_block& start);

// The sound names of a reward kind (empty for kinds 0 to 2).
const char* orbiter_reward_rtpc_name(int32_t kind);
const char* orbiter_reward_event_name(int32_t kind);
