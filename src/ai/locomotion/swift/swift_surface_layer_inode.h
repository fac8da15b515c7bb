#pragma once
// The locomotion layer of swift actors: fast creatures that run over
// floors, walls and ceilings and leap between them. On top of the crawl
// layer it keeps the movement permissions, classes the surface under the
// actor every frame (flat ground or off-flat), snaps the actor back onto
// that surface, frees an actor stuck in a motionless fall, feeds the wall
// heading blend to the animation, and answers the path planner's surface
// transition distances. Tunables and working values live in the layer's
// parameter list, where scripts, the planner and the swift states share them.

#include <cstdint>

#include "ai/locomotion/crawl/crawl_layer_inode.h"


// Bits of the layer flag word the swift layer and its states use.
namespace swift_flags {
inline constexpr uint32_t permissions_read = 0x1;
inline constexpr uint32_t crawl_allowed = 0x2;
inline constexpr uint32_t flight_allowed = 0x4;
inline constexpr uint32_t leap_allowed = 0x8;
inline constexpr uint32_t off_flat = 0x20;
inline constexpr uint32_t was_off_flat = 0x40;
inline constexpr uint32_t surface_search = 0x200;
inline constexpr uint32_t search_moved = 0x400;
inline constexpr uint32_t repath_wait_expired = 0x10000;
inline constexpr uint32_t swift_state_running = 0x80000;
}  // namespace swift_flags

class swift_surface_layer_inode : public crawl_layer_inode {
  MASH_CLASS_GLUE(swift_surface_layer_inode, "swift_surface_layer_inode", crawl_layer_inode)

 public:
  swift_surface_layer_inode();
  explicit swift_surface_layer_inode(mash_in_place_t t) : crawl_layer_inode(t) {}

  // The crawl layer's set-up, then reset_runtime.
  void post_unmash() override;
  void frame_advance(float dt) override;
  // The owner stored, the flag word cleared, the permissions read again.
  void set_owner(ai_core* core) override;
  resource_key get_machine_id() const override;
  // "is_state_flight_based" is not 0.
  bool flies() const override;
  // The route always starts again from the one goal point.
  void set_destination(const vector3d& point) override;
  void set_jump_start_pos(float x, float y, float z) override;
  void set_jump_peak_pos(float x, float y, float z) override;
  // |v . up|, and the length of v less that (not the Pythagorean remainder).
  float get_vertical_component(const vector3d& v) const override;
  float get_horizontal_length(const vector3d& v) const override;
  // The fall transition asks before it lets a swift actor fall.
  virtual bool allows_fall() const { return true; }

  // Probe results cleared, surface normal up, layer type 5, permissions read.
  void reset_runtime();
  // Bit 0x1 set; 0x2, 0x4, 0x8 from the three "locomotion_allow_*" ints.
  void refresh_permissions();
  // The path's current navigation cell's normal unless
  // "use_actor_surface_normal"; otherwise (or without one) the actor's up.
  void get_surface_normal(vector3d& out) const;
  void set_surface_normal(const vector3d& v, bool flag);
  float get_transition_lookahead(uint32_t type, bool allow_simple) const;
  float get_transition_finish_distance(uint32_t type) const;

  // Glues the actor onto the surface below its feet when the current
  // animation state's snap interval has run out; false when the state takes
  // no part in snapping or the interval has not run out, true otherwise
  // (also when the probe found nothing).
  bool snap_to_surface(float timer, bool searching);
  void update_surface_state(float dt);
  void recover_stalled_fall(float dt);
  void update_crawl_blend();

  int32_t current_point_kind;
  vector3d surface_normal;
  vector3d point_surface_normal;
  vector3d point_up_vector;
  vector3d transition_attach_point;
  vector3d transition_facing;
};
static_assert(sizeof(swift_surface_layer_inode) == 432);
static_assert(offsetof(swift_surface_layer_inode, current_point_kind) == 368);
static_assert(offsetof(swift_surface_layer_inode, surface_normal) == 372);
static_assert(offsetof(swift_surface_layer_inode, transition_facing) == 420);

// The actor's swift surface layer (kind 37), or null.
swift_surface_layer_inode* find_swift_surface_layer(ai_core* core);
// The state's actor's swift surface layer, else its swift flight layer
// (kind 40), else null.
class info_node;
info_node* get_swift_layer_inode(ai_core* core);

void bind_swift_surface_layer_inode_mash_class();

// The facing a stalled fall is freed with: the horizontal direction (x, 0,
// z) made unit length, or `forward` when the draws give no direction.
vector3d stalled_fall_facing(float x, float z, const vector3d& forward);
