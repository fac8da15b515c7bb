// Builders of the lighting records with a value of its own in every member
// (see material_animation_context_test_support.h).
#pragma once

#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context_test_support.h"

inline environment_state distinct_environment_state(float base) {
  environment_state e;
  fill_distinct_words(e, base);
  return e;
}

inline lighting_options distinct_lighting_options() {
  lighting_options o = {};
  o.map = static_cast<const horizon_map*>(distinct_pointer(3));
  o.force_horizon = 1;
  o.night_fade = 2;
  o.band = 3;
  o.layer_offset = 4;
  return o;
}

inline object_lighting distinct_object_lighting(float base) {
  object_lighting l;
  fill_distinct_words(l, base);
  l.environment = static_cast<const environment_state*>(distinct_pointer(4));
  l.gobo_texture = static_cast<nglTexture*>(distinct_pointer(5));
  return l;
}
