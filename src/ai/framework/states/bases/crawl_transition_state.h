#pragma once
// A crawling actor's animated move from one surface onto the next, once a
// corner test or a script has prepared it: into an inner corner, over an
// outer edge, over a thin top onto its far face, or from a wall onto a
// floor. While the layered animation plays "Crawl_Transition" the actor
// stands on nothing and has no gravity, and its crawl layer reports the
// transition; when the animation leaves that state (or, for the hero, when
// the player steers away after the animation's early-exit mark) the actor
// is squared to the new surface and the state answers what it now stands on:
// EXIT_WITH_SWIM in water facing level or down, EXIT_WITH_STAND upright,
// else EXIT_WITH_SUCCESS, each only where the graph names a follow-up.
//
// The new surface and the kind of move come only through the four virtual
// queries below: the AI's answers read the actor's crawl layer (its corner
// probe and flags), the hero's state answers from his own surface line.

#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "core/math/vector3d.h"
#include "entity/events/event_registry.h"

class actor;
class als_inode;
class standing_interface;

class crawl_transition_state : public enhanced_state {
  MASH_CLASS(crawl_transition_state, "crawl_transition_state", enhanced_state)

 public:
  crawl_transition_state();

  // The base's step, then the event holder cleared (no callback survives a
  // load).
  void post_unmash() override;
  void release_members() override;

  // Counts the animation's early-exit mark, takes the new surface and the
  // move's kind, hands the move's geometry to the animation, lets go of
  // standing and gravity, marks the layer in transition and brings
  // "Crawl_Transition" up at once.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The early-exit count dropped; standing and gravity follow the actor's
  // orientation again and the layer is no longer in transition.
  void deactivate(const state_graph_node* next) override;
  // NO_EXIT while the move runs (the base's own exits first); at its end
  // the actor is squared to the new surface and the answer says what it
  // stands on.
  uint32_t frame_advance(float dt) override;
  // The animation layer and the crawl layer.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // The actor's new orientation on the new surface, at its position (its
  // pelvis for a conglomerate). from_animation_end: the animation ran to
  // its end, so a move over a thin top ends facing back.
  virtual void finish_orientation(bool from_animation_end);
  // The animation's vectors for what follows the move: movement and
  // forward along the actor's facing, up along its up axis.
  virtual void sync_als_vectors(als_inode* als);
  // The new surface and the kind of move, from the crawl layer's corner
  // probe and flags (zero and false without a layer).
  virtual vector3d get_attach_normal();
  virtual vector3d get_attach_point();
  virtual bool is_external();
  virtual bool is_second_surface();

  // The actor's animation layer module (null without one).
  als_inode* als() const;

  vector3d new_surface_normal;  // the attach normal, taken on activation
  uint8_t external;             // the move crosses an outer edge
  uint8_t second_surface;       // the move carries on onto a thin top's far face
  uint8_t pad_turn_[2];
  // "EARLY_EXIT_SWITCH_TIME" raised on the actor during the move: its
  // callback and the count of marks.
  event_callback_ref turn_events;
};

// Where an actor turns about when it is squared to a new surface: the
// pelvis of a conglomerate that has one, else its position. The hero keeps
// his position: his crawl's motion compensation has already put him where
// the move ends.
vector3d surface_change_pivot(actor* a);
// The facing and up that square an actor (its forward and old up) to the
// new surface n. Still facing into or away from it (|dot| above 0.8), the
// old up leads, reversed with `reverse_old_up`; onto a floor the actor
// stands upright and keeps its forward unless that is steeper than 0.9 (then
// the old up leads); on any other surface the forward leads, reversed with
// `reverse_forward`.
void surface_change_frame(const vector3d& forward, const vector3d& old_up, const vector3d& n, bool reverse_old_up,
                          bool reverse_forward, vector3d& facing, vector3d& up);
// One standing step on the new surface with the wall flag the actor's new
// orientation gives (`upright`: none); the flag the move started with is put
// back, and is what the rest of the frame sees until the move has ended.
void surface_change_settle(standing_interface* si, bool upright);
