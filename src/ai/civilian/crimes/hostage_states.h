#pragma once
// The hostage taker's hold: the aggressor holds the civilian in front of it
// in a two-actor animation and keeps the hero away. After the first second
// a hero inside the warning range hears the warning once (again only after
// he has left the range); a hero inside the lethal range starts the
// countdown, which runs to the execution unless the resets are allowed and
// he backs off. The escape flies the pair off to the escape location with
// the hostage weightless; a drop lets the hostage go (at once when
// standing, with the animation when flying); a web rescue ends the hold.
//
// While the hold runs both actors are out of every target search and
// combat targeting, and the hostage's core carries the held-hostage mark,
// which keeps the aggressor's target through a clear. Whatever ends the
// hold, its deactivation takes both marks off again (the core's teardown of
// a machine deactivates the state it runs, too); the hostage is freed when
// it was rescued by web or dropped, and killed otherwise, also when the
// taker dies.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/anim_play_states.h"

// The damage flag bits of the hold: out of target searches and combat
// targeting (both actors), and flown off by the escape (the hostage).
inline constexpr uint32_t damage_flag_held_in_hold = 1u << 30;
inline constexpr uint32_t damage_flag_flown_off = 1u << 31;

// The steering value of the pair's animation (float variable 94).
inline constexpr uint32_t hostage_anim_variable = 94;

class hold_hostage_state : public sync_anim_state {
  MASH_CLASS(hold_hostage_state, "hold_hostage_state", sync_anim_state)

 public:
  hold_hostage_state()
      : dropping(0), executing(0), flying_away(0), pad_hold_(0), lethal_timer(-1.0f), released(0), pad_released_{} {}

  // The pair's animation, the "hold_hostage" line; the victim taken over as
  // held when this aggressor approached it for a hostage or an abduction;
  // both actors marked.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Both marks off, the hostage freed or killed, the requests cleared, and,
  // unless the abduction hold follows, the aggressor's target let go.
  void deactivate(const state_graph_node* next) override;
  // hold_frame over the pair's frame.
  uint32_t frame_advance(float dt) override;
  // The hold's step over the pair's code `r` (see the header comment).
  uint32_t hold_frame(float dt, uint32_t r);
  // The base list, the aggressor, animation, voice and carry modules.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // The aggressor's found target.
  entity_base* get_slave_entity() override;

  uint8_t dropping;     // a drop without the escape: the state ends at once
  uint8_t executing;    // the countdown ran out: the execution plays
  uint8_t flying_away;  // the escape has begun
  uint8_t pad_hold_;
  float lethal_timer;   // seconds to the execution; -1 while no countdown runs
  uint8_t released;     // dropped during the escape: ends with the animation
  uint8_t pad_released_[3];
};
static_assert(offsetof(hold_hostage_state, dropping) == 360);
static_assert(offsetof(hold_hostage_state, lethal_timer) == 364);
static_assert(offsetof(hold_hostage_state, released) == 368);
static_assert(sizeof(hold_hostage_state) == 372);

// Binds the state class to the state factory (with the other AI states).
void bind_hold_hostage_state_class();
