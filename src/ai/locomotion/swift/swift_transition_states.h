#pragma once
// How a swift actor changes surface at a path point (ground to wall, across
// a corner, onto a roof ...) and the short fall that follows when it comes
// off a surface into the air without a computed leap.
//
// The swift locomotion state leaves the point's transition kind, the new
// surface's normal and the old one in the swift surface layer before it
// exits with EXIT_WITH_TRANSITION; the transition state hands that geometry
// to the animation, which plays "Crawl_Transition" while the actor has no
// gravity, then squares the actor to the new surface and answers what it
// should do next (run on, stand, jump off, swim), each follow-up only where
// the graph names one.

#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/states/bases/state_bases.h"
#include "core/math/vector3d.h"

class swift_surface_layer_inode;

// The facing the animation takes through a transition of that kind: world
// up onto a wall from below (1, 9, 13), the old up onto a floor or round an
// inner corner (2, 5, 7, 14), away from the old surface over an outer edge
// (3, 6, 11, 12), world down onto a wall from above (4, 8), else `forward`.
vector3d transition_facing(uint32_t kind, const vector3d& forward, const vector3d& up);
// Kinds 2, 3 and 14 end on walkable ground.
bool transition_ends_on_ground(uint32_t kind);

class swift_crawl_transition_state : public enhanced_state {
  MASH_CLASS(swift_crawl_transition_state, "swift_crawl_transition_state", enhanced_state)

 public:
  swift_crawl_transition_state() : als_inactive(0), pad_transition_{} {}

  // The layer follows the new normal at once; the animation learns the
  // attach point, facing, normal, approach angle and vertical speed, the
  // kind and the sideways direction; standing lets go of the old surface,
  // gravity goes off and "Crawl_Transition" shows this frame.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Standing and gravity follow the surface the transition ends on, the
  // after-transition settings are applied and the layer's transition ends.
  void deactivate(const state_graph_node* next) override;
  // NO_EXIT while "Crawl_Transition" plays; then the actor is re-seated and
  // the exit chosen: EXIT_WITH_SWIM in water facing level or down,
  // EXIT_WITH_JUMP off a wall onto ground or a roof, EXIT_WITH_STAND
  // upright, else EXIT_WITH_SUCCESS. An animation that would not take the
  // request ends the state at once with a forced re-path.
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // Places the actor exactly on the new surface, about its pelvis when it
  // has one.
  void reseat_on_surface();
  // Speed, wall blend, facing and up for what follows a transition that
  // does not end on ground, as the layer's parameters ask.
  void apply_post_transition_settings();

  uint8_t als_inactive;  // the animation's base machine was not running at activation
  uint8_t pad_transition_[3];
};
static_assert(sizeof(swift_crawl_transition_state) == sizeof(enhanced_state) + 4);

// The fall off a surface: "falling" at 3.75 times the base gravity until a
// floor is met; the landing hurts as the jump family's does and plays
// "fall_land", whose end is the state's success. A floor contact the
// physics reports ends the fall at once; a wall contact changes nothing.
class swift_crawl_jump_fly_transition_state : public generic_loco_state {
  MASH_CLASS(swift_crawl_jump_fly_transition_state, "swift_crawl_jump_fly_transition_state", generic_loco_state)

 public:
  swift_crawl_jump_fly_transition_state() : landed(0), pad_fall_{} {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Upright landing off, base gravity back to 1.
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  // The layer the node's "loco_inode" names, else the swift surface layer.
  loco_inode* get_loco_inode() override;
  // The swift actor's modules, added to a list the caller gathers.
  void add_swift_required_inodes(std::vector<uint32_t>& list) const;
  // "fall_land" once landed, else "falling", shown this frame.
  virtual void start_animation();
  // Fall damage that hurts gives EXIT_WITH_GROUND_SPLAT where the graph
  // routes it; the animation learns the fall speed.
  virtual uint32_t on_land(float speed, uint32_t code);
  virtual uint32_t on_wall_contact(const vector3d& normal, const vector3d& velocity, uint32_t code) { return code; }

  uint8_t landed;  // a floor was met and "fall_land" plays
  uint8_t pad_fall_[3];
};
static_assert(sizeof(swift_crawl_jump_fly_transition_state) == sizeof(generic_loco_state) + 4);

// Binds both classes to the class registry and the state factory.
void bind_swift_transition_state_classes();
