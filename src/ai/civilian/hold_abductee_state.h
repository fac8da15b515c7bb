#pragma once
// The aggressor's state while it drags an abducted civilian through the
// streets: the two play a synchronised animation while the aggressor walks
// to the far end of the nearest sidewalk leg and then on along continuing
// legs (never back the way it came while there is another), or, where no
// sidewalk is found, to random points 10 to 20 away within its tether. An
// armed officer of the law who has seen the pair turns the abduction into a
// hostage taking (EXIT_WITH_TAKE_HOSTAGE); a lost victim fails the state.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/anim_play_states.h"
#include "core/math/vector3d.h"
#include "core/time/countdown_timer.h"

class ai_core;
class entity_base;
class info_node;
struct sidewalk_link;

class hold_abductee_state : public sync_anim_state {
  MASH_CLASS(hold_abductee_state, "hold_abductee_state", sync_anim_state)

 public:
  hold_abductee_state() : segment(nullptr), walk_leg(0), walk_timer() {}
  ~hold_abductee_state() override;

  void post_unmash() override;
  void release_members() override;
  // The pair's animation, the "abduct" line, the layer's category requests
  // held off; the victim taken over as abducted; the first destination
  // 0.75 to 2.25 s away.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The victim scared and, unless the hostage taking follows, let go.
  void deactivate(const state_graph_node* next) override;
  // The pair's frame; while it runs, hold_frame.
  uint32_t frame_advance(float dt) override;
  // The hold itself: EXIT_WITH_FAILURE once the victim is lost or no longer
  // abducted, EXIT_WITH_TAKE_HOSTAGE for the law, else the walk (106).
  uint32_t hold_frame(float dt);
  // The base list, the aggressor module, the animation and the voice box.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // The aggressor's found target.
  entity_base* get_slave_entity() override;

  // The next point of the walk (see the header comment), clamped to the
  // tether; a failed last move picks a new leg at once.
  vector3d choose_abduction_destination(bool last_move_failed);

  sidewalk_link* segment;  // owned; null until the first destination
  int32_t walk_leg;        // legs walked on `segment`; 2 on the random-point walk
  countdown_timer walk_timer;
};

// Which of the n links that continue a leg (entry 0 the way back) the walk
// turns into: a random one of 1..n-1 for n >= 3 (one draw), 1 for n = 2, the
// way back for n = 1; -1 for none.
int32_t abduction_next_entry(uint32_t n);

// Binds the state class to the state factory (with the other AI states).
void bind_hold_abductee_state_class();
