#pragma once
// What a swift actor does once its way is blocked and the reaction has been
// chosen (the obstacle probe or the stuck reaction leave it in the layer's
// "current_obstacle_avoid_type" and "current_obstacle_avoid_flags"):
//
// - swift_obstacle_avoid_state hops over the obstacle (type 1) or side-steps
//   it (type 2) with the animation state "obstacle_avoid". A hop that
//   touches a floor plays "obstacle_hop_land"; a hop on a wall that finds the
//   wall again glues the actor back onto it; a hop on flat ground whose
//   animation ends in the air falls (EXIT_WITH_FALL).
// - swift_obstacle_break_state smashes through (types 3 and 4) with the
//   animation state "combat"; on a wall it ends with
//   EXIT_WITH_ATTACH_TO_SURFACE so the graph glues the actor on again. It
//   also runs under the swift flight layer.
//
// Both leave a memory of the last avoidance in the layer so that the next
// side-step can pick its side: within half a second of the last one, a
// side-step that got the actor more than 1 unit away is tried on the same
// side again, any other on the other side.

#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "core/math/vector3d.h"

// The swift layer's flag word: set for exactly as long as an avoid state
// runs (the word's other bits: swift_surface_layer_inode.h).
namespace swift_flags {
inline constexpr uint32_t obstacle_avoid_running = 0x100;
}  // namespace swift_flags

// Sides of a side-step: 1 toward the actor's right (its x axis), 2 toward
// its left.
namespace obstacle_side {
inline constexpr int32_t right = 1;
inline constexpr int32_t left = 2;
}  // namespace obstacle_side

// Bits of the layer's "last_obstacle_avoid_flags" these states write (0x10
// belongs to the obstacle probe).
namespace obstacle_memory {
inline constexpr int32_t hop = 0x1;
inline constexpr int32_t sidestep = 0x2;
inline constexpr int32_t broke = 0x4;
inline constexpr int32_t moved_away = 0x8;
}  // namespace obstacle_memory

class swift_surface_layer_inode;

class swift_obstacle_avoid_state : public enhanced_state {
  MASH_CLASS(swift_obstacle_avoid_state, "swift_obstacle_avoid_state", enhanced_state)

 public:
  swift_obstacle_avoid_state() {}

  // Faces the obstacle, picks the side of a side-step, starts
  // "obstacle_avoid"; a hop leaves the ground with gravity off.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The memory of this avoidance, gravity and the surface search as the hop
  // leaves them, the type reset.
  void deactivate(const state_graph_node* next) override;
  // 106 while the hop or the side-step goes on; 1 at its end; 62 for a hop
  // that found nothing to land on.
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // Places the actor on the wall the hop found, standing and idle there.
  virtual void attach_to_found_surface();

  uint8_t landed;
  uint8_t surface_found;
  uint8_t pad_avoid_[2];
  vector3d start_position;
  int32_t counter;  // frames "obstacle_avoid" was seen ending during a side-step
  vector3d surface_point;

 private:
  swift_surface_layer_inode* layer() const;
  int32_t choose_side(swift_surface_layer_inode& layer) const;
};
static_assert(sizeof(swift_obstacle_avoid_state) == 96);

class swift_obstacle_break_state : public enhanced_state {
  MASH_CLASS(swift_obstacle_break_state, "swift_obstacle_break_state", enhanced_state)

 public:
  swift_obstacle_break_state() {}

  // "combat" requested for a break (types 3 and 4).
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  // 1 at once without a swift layer; 106 until "combat" ends; then 104 on a
  // wall, else 1.
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};
static_assert(sizeof(swift_obstacle_break_state) == sizeof(enhanced_state));

// Binds both classes to the class registry and the state factory.
void bind_swift_obstacle_state_classes();
