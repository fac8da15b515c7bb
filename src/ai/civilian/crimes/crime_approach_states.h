#pragma once
// How every street crime begins on the aggressor's side: a find state
// claims a victim search in the crime's mode and ends once the search has
// found (1) or not found (2) a victim it may claim; a go-to state walks the
// aggressor to the victim, marks it approached and follows it while it stays
// approached by this aggressor (1 on arrival, 2 when the victim is lost or
// the walk fails). On the victim's side a wait state keeps the approached
// civilian standing, facing the right way, until the hold state moves its
// record on or the approach is given up (1).
//
//   crime       find                          go-to                          victim wait
//   hostage     find_hostage_state            go_to_hostage_state            wait_for_hostage_taker_state
//   harassment  find_harassment_victim_state  go_to_harassment_victim_state  wait_for_harasser_state
//   beat-up     find_civ_for_beat_up_state    civ_beat_up_goto_state         (the beat-up victim state)
//   abduction   find_abductee_state           go_to_abductee_state           wait_for_abductor_state
//
// A victim this aggressor is already beating up counts as found by the
// other crimes and may be approached for them; the beat-up itself never
// takes it again. Leaving a go-to state for anything but its crime's hold
// frees the victim, scared (the beat-up's only freed). Victim records change
// only through the aggressor module, under its lock and then the victim's.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/state_bases.h"
#include "ai/states/layer_control_states.h"

class ai_civilian_agressor_inode;

// What tells the four approach families apart.
struct crime_approach {
  int32_t mode;           // the crime mode of the victim search
  uint32_t go_to_state;   // class of the find state's follower that keeps the search
  uint32_t hold_state;    // class of the go-to state's follower that keeps the victim
  void (ai_civilian_agressor_inode::*mark_approached)();
  bool (ai_civilian_agressor_inode::*is_approached)();
  int32_t approached;     // the victim's record while it waits
  bool takes_beaten;      // a victim this aggressor beats up counts as found
  bool scares_on_leave;   // a go-to state left for another state scares the victim
  bool faces_aggressor;   // the waiting victim faces the aggressor (else turns its back)
};
extern const crime_approach hostage_approach;
extern const crime_approach harassment_approach;
extern const crime_approach beat_up_approach;
extern const crime_approach abduction_approach;

// The members: each family's activate, deactivate and frame are its steps
// (see the .cpp) with its crime; the modules they need are the base's list
// plus the animation and aggressor modules (find), the aggressor module
// (go-to) or the civilian module (victim wait).
#define RUVADE_CRIME_STATE(X, BASE)                                                                  \
  class X : public BASE {                                                                            \
    MASH_CLASS(X, #X, BASE)                                                                          \
                                                                                                     \
   public:                                                                                           \
    X() {}                                                                                           \
    void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous, \
                  uint32_t argument) override;                                                       \
    void deactivate(const state_graph_node* next) override;                                          \
    uint32_t frame_advance(float dt) override;                                                       \
    void collect_required_inodes(std::vector<uint32_t>& list) override;                              \
  };
RUVADE_CRIME_STATE(find_hostage_state, biped_idle_state)
RUVADE_CRIME_STATE(find_harassment_victim_state, biped_idle_state)
RUVADE_CRIME_STATE(find_civ_for_beat_up_state, biped_idle_state)
RUVADE_CRIME_STATE(find_abductee_state, biped_idle_state)
RUVADE_CRIME_STATE(go_to_hostage_state, generic_wait_for_movement_state)
RUVADE_CRIME_STATE(go_to_harassment_victim_state, generic_wait_for_movement_state)
RUVADE_CRIME_STATE(civ_beat_up_goto_state, generic_wait_for_movement_state)
RUVADE_CRIME_STATE(go_to_abductee_state, generic_wait_for_movement_state)
RUVADE_CRIME_STATE(wait_for_hostage_taker_state, biped_idle_state)
RUVADE_CRIME_STATE(wait_for_harasser_state, biped_idle_state)
RUVADE_CRIME_STATE(wait_for_abductor_state, biped_idle_state)
#undef RUVADE_CRIME_STATE

// Binds the eleven state classes to the state factory (with the other AI
// state classes).
void bind_crime_approach_state_classes();
