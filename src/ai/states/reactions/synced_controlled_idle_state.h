#pragma once
// The idle of an actor held in another's synchronised move (his sync
// master, whose animation drives both bodies). While the held actor's own
// animation state asks for it, he struggles in a react strength test, a
// button challenge read from his player interface (so the held actor is the
// hero). The test's progress goes to both animation graphs as
// STRENGTH_TEST_STATUS (-1 running without progress, 2 rising, 1 won, 0
// lost); during struggle animations the master's playback speed follows the
// rhythm of the presses. The state never ends by itself: its machine leaves
// it on an outside request. On leaving it may hand the hero a forced jump.
//
// What starts, ends and judges the test is data of the animation graph,
// read from the current state of layer 0 of the actor's animation module.

#include <cstddef>
#include <cstdint>

#include "ai/framework/states/bases/state_bases.h"

class als_inode;
namespace als {
class state_machine;
}  // namespace als

class synced_controlled_idle_state : public synced_biped_idle_state {
  MASH_CLASS(synced_controlled_idle_state, "synced_controlled_idle_state", synced_biped_idle_state)

 public:
  synced_controlled_idle_state()
      : strength_test(nullptr),
        master(0),
        test_active(0),
        succeeded(0),
        time_limited(0),
        pad_a_(0),
        success_time(0.0f),
        struggle_count(0),
        ready(0),
        struggling(0),
        count_limited(0),
        pad_b_(0) {}
  ~synced_controlled_idle_state() override;

  // The idle base's activation, everything cleared (no test, no master, no
  // struggle count, ready), then the test's first look at the animation.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Gravity back on; the animation's forced jump handed to the hero, or one
  // standing step onto the floor; the idle base's deactivation; a test still
  // running is ended and the running flag lowered.
  void deactivate(const state_graph_node* next) override;
  // The idle base's frame (its codes are dropped: the transitions still do
  // their work), the test's upkeep, one step of a running test with the
  // struggle and the status, the success time running down. Always 106.
  uint32_t frame_advance(float dt) override;
  // STRENGTH_TEST_STATUS on the actor's layer 0 and on the master's; in
  // place of the idle base's variables.
  void update_als_variables(als_inode* als) override;

  // Layer 0 of the master's animation, or null. The first call only finds
  // and keeps the master: it answers null.
  als::state_machine* get_master_machine();
  // Switches the test on (and reads its limits) when the animation asks,
  // makes and starts it in that call, and ends it when the animation says.
  void update_strength_test();
  // The challenge's settings from the animation state.
  bool configure_strength_test();
  // One struggle counted per entry of the master's animation state, and the
  // master's playback speed from the latest response time.
  void update_struggle(als_inode* als);

  void* strength_test;  // the challenge (ai/combat/moves/strength_test_start.h), owned; null when none runs
  uint32_t master;      // the sync master's handle; 0 until found
  uint8_t test_active;
  uint8_t succeeded;    // sticky until the next activation
  uint8_t time_limited;
  uint8_t pad_a_;
  float success_time;   // seconds left to win; runs on below 0
  int32_t struggle_count;  // struggles still required; -1: none set
  uint8_t ready;        // the next struggle may be read
  uint8_t struggling;   // the current animation state is a struggle state
  uint8_t count_limited;
  uint8_t pad_b_;

 private:
  void destroy_strength_test();
};
static_assert(offsetof(synced_controlled_idle_state, strength_test) == 340);
static_assert(sizeof(synced_controlled_idle_state) == 364);

// The master's playback speed for a response time t (seconds, -1 for a
// missed input) against the ideal time: max up to the ideal, falling in a
// straight line to min at twice the ideal, min beyond and for a miss.
float struggle_playback_speed(float t, float ideal, float min_speed, float max_speed);
