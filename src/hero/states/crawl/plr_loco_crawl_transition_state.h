#pragma once
// The crawling hero turning across a corner onto the surface the crawl
// found (the interface's surface_line). The AI's turn carries him round;
// this class adds the hero's side: his state id stays the crawl's, his
// velocity is carried into the turn, "wall_attach" sounds, the surface is
// probed again once the animation reports its destination, the animation
// after the turn is chosen, and the player may attack, drop, dodge or
// bounce during the turn, or swing or zip as it ends.

#include <cstdint>

#include "ai/framework/states/bases/crawl_transition_state.h"
#include "core/math/vector3d.h"
#include "entity/events/event_registry.h"

class actor;

class plr_loco_crawl_transition_state : public crawl_transition_state {
  MASH_CLASS(plr_loco_crawl_transition_state, "plr_loco_crawl_transition_state", crawl_transition_state)

 public:
  plr_loco_crawl_transition_state();

  // The base's step, then the arrival holder cleared.
  void post_unmash() override;
  // The arrival holder's callback removed, then the base's.
  void release_members() override;

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;

  // The base's vectors, the motion compensation's target search, then the
  // animation after the turn: "Swimming" in water facing level or down,
  // "Idle_Walk_Run" on a floor, else "Crawling".
  void sync_als_vectors(als_inode* als) override;
  // The interface's surface_line: its hit normal and hit position.
  vector3d get_attach_normal() override;
  vector3d get_attach_point() override;
  bool is_external() override;
  bool is_second_surface() override;

  // player_state_id_to_set in the changing form.
  virtual void set_player_state(actor* hero);

  // The desired orientation: facing kept, up along the surface normal.
  void face_surface();

  uint32_t player_state_id_to_set;
  uint8_t destination_reached;
  uint8_t pad_arrival_[3];
  vector3d surface_offset;  // surface point minus position, at activation and at arrival
  event_callback_ref anim_dest_reached_events;
};
