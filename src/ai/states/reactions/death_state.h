#pragma once
// A dying actor: he plays the "Death" category (or the node's
// "als_category") until the animation ends, or until his ragdoll comes to
// rest (10 s at most), waits "death_fade_delay" seconds, then fades out over
// "death_fade_time" seconds with his death effect and sound, and is hidden.
// Scripts and the mission code wait for the events raised on the way:
// "FADING_OUT" when the dying ends, "OVERKILLED" when the fade starts with
// the overkill points used up, "FADED_OUT" one frame after the fade.
// Hit points above 0 (a revival) end the state with EXIT_WITH_SUCCESS in
// any phase; leaving restores his colour, collisions and visibility.

#include <cstddef>
#include <cstdint>

#include "ai/framework/states/bases/state_bases.h"
#include "core/time/countdown_timer.h"

namespace death_phase {
enum : uint32_t { dying = 0, waiting = 1, fading = 2, faded = 3, hidden = 4 };
}  // namespace death_phase

// The colour's alpha for a fade fraction: 0 below 0, 255 above 1, else the
// integer part of a x 255.
uint8_t death_fade_alpha(float a);

class death_state : public biped_idle_state {
  MASH_CLASS(death_state, "death_state", biped_idle_state)

 public:
  death_state() : phase(0), countdown(), collisions_were_on(0), pad_death_{}, saved_colour(0) {}

  // The countdown is not data.
  void post_unmash() override;

  // The rope let go, the idle base's activation, out of any car; dying,
  // 10 s on the countdown, the collision flag and colour kept; character
  // collisions off unless "death_allow_collisions" or
  // "death_allow_collisions_pre_fade" keeps them.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Collisions, character collisions, colour and visibility as they were.
  void deactivate(const state_graph_node* next) override;
  // The phases (see above). The idle base's fall exit is dropped; its other
  // exits leave while dying or waiting, and are dropped from the fade on.
  uint32_t frame_advance(float dt) override;
  // A dying actor's category.
  uint32_t get_category() override { return 4; }
  // "Death", or the node's hash parameter "als_category".
  string_hash* get_als_category(string_hash* out) const override;

  // "death_fade_time" >= 0: the actor is faded and hidden.
  virtual bool uses_fade();
  // Whether the dying has played out: at once for a quick death with the
  // hit points and overkill points used up; with a running ragdoll, once it
  // rests (0.5 s on a floor, 1 s in the air, or settled) or after 10 s;
  // otherwise when layer 0 leaves the category or its animation ends.
  virtual bool is_dying_done();

  // The ai_core's parameters the state reads.
  float fade_delay() const;
  float fade_time() const;

  uint32_t phase;  // death_phase
  countdown_timer countdown;
  uint8_t collisions_were_on;  // entity flag 0x4000 at activation
  uint8_t pad_death_[3];
  uint32_t saved_colour;  // color32 at activation
};
static_assert(offsetof(death_state, phase) == 340);
static_assert(sizeof(death_state) == 356);
