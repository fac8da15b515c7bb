#pragma once
// A crawling actor's turn across a corner onto a new surface: over an outer
// edge, into an inner corner, or from a wall onto a floor. The layered
// animation plays "Crawl_Transition" while the turn runs; when the layer
// leaves that state the actor is turned square to the new surface, the end
// animation is asked for and the turn answers EXIT_WITH_SUCCESS, or
// EXIT_WITH_STAND when the new surface is a floor.
//
// The new surface and the kind of turn come only through the four virtual
// queries below: the AI's own answers read the actor's crawl layer (its
// transition line and flags), a subclass may answer from elsewhere.
//
// TODO(ai): the turn's end when the actor steers away, its EXIT_WITH_SWIM
// answer, the turn's animation variables and the
// crawl-transition motion compensation's part come with the AI crawl
// locomotion; until then a turn ends only with its animation.

#include <cstdint>
#include <vector>

#include "ai/core/enhanced_state.h"
#include "core/math/vector3d.h"
#include "entity/events/event_registry.h"

class als_inode;

class crawl_transition_state : public enhanced_state {
  MASH_CLASS(crawl_transition_state, "crawl_transition_state", enhanced_state)

 public:
  crawl_transition_state();

  // The base's step, then the event holder cleared (no callback survives a
  // load).
  void post_unmash() override;
  void release_members() override;

  // The base activation, the new surface's normal and the first two
  // transition flags read once, and "Crawl_Transition" asked of the layered
  // animation and brought up at once.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  // NO_EXIT while the turn runs; once the animation has left
  // "Crawl_Transition" the actor is squared to the new surface, the end
  // animation is asked for and the answer is EXIT_WITH_SUCCESS (on a floor,
  // a normal rising above 0.7: EXIT_WITH_STAND). The base's own exits first.
  uint32_t frame_advance(float dt) override;
  // The animation layer and the crawl layer.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // The animation's vectors for what follows the turn: movement and forward
  // along the actor's facing, up along his up axis.
  virtual void request_end_animation(als_inode* als);
  // The new surface and the kind of turn, from the crawl layer (zero and
  // false without one).
  virtual vector3d get_surface_normal();
  virtual vector3d get_surface_point();
  virtual bool is_transition_kind_1();
  virtual bool is_transition_kind_2();

  // The actor's animation layer module (null without one).
  als_inode* als() const;
  // The answer of an ended turn.
  uint32_t end_code() const;

  vector3d new_surface_normal;
  uint8_t transition_kind_1;
  uint8_t transition_kind_2;
  uint8_t turn_ended;
  uint8_t pad_turn_;
  // The events the turn listens to (kept for the AI's turn; none yet).
  event_callback_ref turn_events;
};
