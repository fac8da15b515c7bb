#pragma once
// A web dangle: a web left hanging in the world after a swing, fixed at an
// anchor. It shows fully for its hold time (2 s) from take_over, then fades
// over its fade time (1 s) and hides; hide ends it at once. The hero's
// interface owns eight and reuses them in a ring.
//
// The hero's interface (hero/player/quellan_dvx_player_interface.h) drives
// the ring: attach at set owner, take_over when a released web is left
// hanging, fade_update from its frame and update from its post-frame step,
// hide from hide_web_dangles.
//
// A loaded dangle lies in the hero's image as this 400-byte record, its
// strand's record inside it; the stream behind it carries the strand's
// variable parts. The two countdowns keep nothing out of line.

#include <cstddef>
#include <cstdint>

#include "ai/tentacle/tentacle_state.h"
#include "interfaces/physical/pendulum.h"

class entity_base;
struct web_line;

// A countdown with its full value; its fraction is value / scale.
struct web_dangle_timer {
  float value;
  float scale;
  // Moves the value with the scale: value += new scale - scale.
  void rescale(float new_scale) {
    value += new_scale - scale;
    scale = new_scale;
  }
  float fraction() const { return scale != 0.0f ? value / scale : 0.0f; }
};

struct web_dangle {
  static constexpr float hold_seconds = 2.0f;
  static constexpr float fade_seconds = 1.0f;

  web_dangle();
  // Over a loaded record: the strand's bytes stay as stored for unmash, the
  // countdowns start as a new dangle's. Takes nothing from the heap.
  explicit web_dangle(tentacle_state::in_place_t);
  // The strand may lie in loaded data: its teardown is the loaded one.
  ~web_dangle() { release_members(); }
  web_dangle(const web_dangle&) = delete;
  web_dangle& operator=(const web_dangle&) = delete;

  // The strand's stream from the section.
  void unmash(mash_info& info, void* owner, uint32_t section) { strand.unmash(info, this, section); }
  void post_unmash();
  void release_members() { strand.release_all(); }
  // Ties the strand to the entity, faded out and hidden.
  void attach(entity_base* e);
  // Takes the released web over where it hangs, fully shown.
  void take_over(const web_line& w);
  // The hold, then the fade; hidden at its end or when the tube entity has
  // left the world.
  void fade_update(float dt);
  void hide();
  // While shown, the strand follows the anchor.
  void update(float dt);

  pendulum anchor;
  tentacle_state strand;
  web_dangle_timer hold;
  web_dangle_timer fade;
};
static_assert(sizeof(web_dangle) == 400);
static_assert(offsetof(web_dangle, strand) == 80);
static_assert(offsetof(web_dangle, hold) == 384);
static_assert(offsetof(web_dangle, fade) == 392);
