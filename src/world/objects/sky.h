#pragma once
// sky: the actor that draws the sky dome. The one loaded last is the sky
// the renderer and the time of day use; it stops being so when released.

#include "entity/actor/actor.h"

// No current sky.
void sky_clear_instance();

class sky : public actor {
  MASH_CLASS_GLUE(sky, "sky", actor)

 public:
  // A sky being made is not yet the current one: the current sky is
  // cleared until this one's post_unmash.
  explicit sky(mash_in_place_t t) : actor(t) { sky_clear_instance(); }

  // The actor's step, then this is the current sky.
  void post_unmash() override;
  // No current sky (even when another one was), then the actor's release.
  void release_members() override;
};
static_assert(sizeof(sky) == 232);

// The current sky, or null.
sky* current_sky();

// Binds the sky's class into the class registry.
void bind_sky_mash_class();
