#pragma once
// The base of the locomotion layer modules (biped, unmoving, crawl, jump,
// flight, surface, ...): the module through which an AI actor moves. The
// core keeps one of them as its active layer and runs the layer's
// locomotion machine (a state graph named after the layer); the machine's
// goto states read the route and settings kept here and report through
// their exit codes.
//
// Routes are kept in reverse visiting order: the last point is the one the
// actor heads for now. Tunables and working values live in the layer's
// parameter list and are read by name each time with their defaults.

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "resources/resource_key.h"
#include "resources/mash/mash_vector.h"

// The resource type of the layer machines (state graphs).
inline constexpr uint32_t loco_graph_resource_type = 85;

// Bits of the layer flag word.
namespace loco_flags {
inline constexpr uint32_t flight_allowed = 0x4;       // no stuck detection
inline constexpr uint32_t leaps_allowed = 0x8;        // stuck steps 3 and 4
inline constexpr uint32_t off_flat_ground = 0x20;     // forced ground progression dropped
inline constexpr uint32_t nav_target_override = 0x800;
inline constexpr uint32_t debug_display = 0x1000;
inline constexpr uint32_t debug_display_special = 0x2000;
inline constexpr uint32_t repath_wait_restarted = 0x8000;
inline constexpr uint32_t repath_wait_expired = 0x10000;
inline constexpr uint32_t capturing = 0x20000;
inline constexpr uint32_t stuck_snapshot = 0x40000;
inline constexpr uint32_t hop_delay_running = 0x80000;
inline constexpr uint32_t pathing_disallowed = 0x100000;
inline constexpr uint32_t stuck_step = 0x200000;
}  // namespace loco_flags

class loco_inode : public info_node {
  MASH_CLASS_GLUE(loco_inode, "loco_inode", info_node)

 public:
  // A layer made at run time: empty routes, defaults on first read.
  loco_inode();
  // A loaded layer: the members come from the data and post_unmash.
  explicit loco_inode(mash_in_place_t t) : info_node(t) {}
  ~loco_inode() override;

  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  bool registers_for_pass(uint32_t pass) const override { return pass == 0; }
  // Only the owner's active layer gets frames.
  bool wants_frame(uint32_t pass) const override;
  void frame_advance(float dt) override;
  void set_owner(ai_core* core) override;

  // ---- The layer's own operations, after the module's.
  // The set-up when the layer becomes the actor's way of moving.
  virtual void make_active() {}
  // The key of the layer machine (type 85); a plain loco_inode's has no name.
  virtual resource_key get_machine_id() const;
  // While true the core neither stops the layer machine nor hands it
  // navigation requests.
  virtual bool is_uninterruptible() const { return false; }
  // Three-dimensional movement (the stuck detector does not flatten it).
  virtual bool flies() const { return false; }
  // Whether the layer keeps its actor on the ground (walkers, jumpers and
  // the unmoving do; crawlers and fliers do not).
  virtual bool keeps_to_ground() const { return true; }
  // Whether the actor clings to arbitrary surfaces.
  virtual bool is_surface_based() const { return false; }
  // Mirrors AI flags into the flag word; the last step of each frame.
  virtual void sync_ai_flags();
  // The route becomes the one point.
  virtual void set_destination(const vector3d& point);
  // The route becomes `points` (reverse visiting order).
  virtual void set_route(const vector3d* points, uint32_t count);
  virtual void set_jump_start_pos(float x, float y, float z) { jump_start = vector3d(x, y, z); }
  virtual void set_jump_peak_pos(float x, float y, float z) { jump_peak = vector3d(x, y, z); }
  virtual float get_goto_radius();
  virtual float get_vertical_component(const vector3d& v) const { return v.y; }
  virtual float get_horizontal_length(const vector3d& v) const;
  // The actor's up axis (world y without an actor).
  virtual void get_up_vector(vector3d& out) const;

  // ---- Shared operations.
  // Speed and radius back to their defaults, a fresh repath wait, the
  // request bytes and the failure count cleared; the route stays.
  void reset_state();
  // A negative speed (radius) selects "default_goto_speed" or 1.0
  // ("default_goto_radius" or 1.5) and clears the explicit byte. The radius
  // is never below 0.25.
  void set_goto_speed(float speed);
  float get_goto_speed();
  void set_goto_radius(float radius);
  void set_strafe(bool on) { strafe = on; }
  void set_allow_nonpath_fallback(bool on) { allow_nonpath_fallback = on; }
  void set_direct_goto(bool on) { direct_goto = on; }
  void set_goto_requested(bool on) { goto_requested = on; }
  // A set repath_forced stays until its consumer clears it.
  void request_repath(bool repath, bool force);
  // "current_repath_wait_timer" = (base wait or 0) + up to 0.1 of jitter.
  void restart_repath_wait(bool with_base);
  // The last path point, else the last goal point, else zero.
  vector3d get_final_destination() const;
  string_hash get_locomotion_state_name() const { return locomotion_state_name; }
  bool can_use_leaps() const;
  bool get_check_neighbors() const;
  bool is_using_swift() const;
  void set_allow_als_category_request(bool on);
  int32_t get_type() const;
  // Turns the actor toward `direction` without moving it; false while a
  // goto steers a non-strafing actor.
  bool face_direction(const vector3d& direction, float rate);
  void update_stuck_check(float dt);
  float get_stuck_timer() const;
  float get_last_desired_goto_speed() const;
  int32_t get_stuck_progression() const;
  void set_stuck_progression(int32_t step);
  uint32_t get_flags() const { return flags; }
  void clear_flags(uint32_t bits) { flags &= ~bits; }

  vector3d desired_direction;
  vector3d stuck_position;
  vector3d stuck_direction;
  mash_vector<vector3d> goal_points;
  mash_vector<vector3d> path_points;  // a planned or detour route; used before the goal points
  float goto_speed;
  float goto_radius;
  int32_t failure_count;
  float turn_rate;
  string_hash locomotion_state_name;
  uint8_t allow_nonpath_fallback;
  uint8_t repath_requested;
  uint8_t repath_forced;
  uint8_t flatten_arrival;
  uint8_t strafe;
  uint8_t speed_explicit;
  uint8_t radius_explicit;
  uint8_t direct_goto;
  uint8_t goto_requested;
  uint8_t pathed_goto_active;
  vector3d jump_start;
  vector3d jump_peak;
  uint32_t flags;

 protected:
  // The shared set-up of the biped and unmoving layers.
  void activate_walking_layer();
  // Projects onto the actor's ground plane (flat layers) and normalises.
  vector3d project_for_stuck(const vector3d& v) const;
  // The caller holds the parameters' lock.
  void take_stuck_snapshot(float wait);
  // The stuck detector's frame, with the animation's base state already
  // asked (`animated`: the actor has an animation module); the caller holds
  // the parameters' lock.
  void stuck_check(float dt, bool animated, string_hash state);
};
static_assert(sizeof(loco_inode) == 176);
static_assert(offsetof(loco_inode, goal_points) == 84);
static_assert(offsetof(loco_inode, goto_speed) == 116);
static_assert(offsetof(loco_inode, allow_nonpath_fallback) == 136);
static_assert(offsetof(loco_inode, flags) == 172);

// The active layer of a core, or null.
loco_inode* ai_core_loco_layer(const ai_core* core);
