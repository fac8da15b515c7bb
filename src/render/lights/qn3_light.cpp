/*
 * Turns a stored light into a live one at load, tears it down at release, and lets scripts change
 * its colour, intensity and orientation. unmash has to run before post_unmash, which counts the
 * name and hands its text to the projector it makes. release_members undoes both steps.
 */
#include "render/lights/qn3_light.h"

#include <cstring>

#include "render/materials/flicker.h"
#include "resources/mash/mash_info.h"

void qn3_light::unmash(mash_info& info, void* owner, uint32_t section) { name_image().unmash(info, owner, section); }

void qn3_light::post_unmash() {
  first_word = 0;
  name_image().count_instance();
  // As stored, the projector slot holds the name hash of the light's
  // behaviour (0: none); loaded, it points at the projector over it.
  uint32_t behaviour_name;
  // Has to read the slot before the next line overwrites it; a second call would take pointer
  // bytes for a hash.
  std::memcpy(&behaviour_name, &projector, sizeof behaviour_name);
  projector = light_behavior_projector_make(behaviour_name, name());
}

void qn3_light::release_members() {
  light_behavior_projector_free(projector);
  projector = nullptr;
  name_image().finalize();
}

const char* qn3_light::name() const {
  const char* text = reinterpret_cast<const mString*>(name_string)->c_str();
  return text != nullptr ? text : "";
}

void qn3_light_set_color(qn3_light& light, const float (&color)[4]) {
  for (int i = 0; i < 4; ++i) light.colour[i] = color[i];
  light.colour[3] = 1.0f;
}

void qn3_light_set_intensity(qn3_light& light, float value) { light.intensity = value; }

namespace {
void cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
}  // namespace

void qn3_light_set_direction(qn3_light& light, const vector3d& direction) {
  const float d[3] = {direction.x, direction.y, direction.z};
  float up[3] = {0.0f, 0.0f, 1.0f};
  // Exact compares only: a direction merely near the pole keeps +z.
  if (d[0] == 0.0f && d[1] == 0.0f && d[2] == -1.0f) {
    up[1] = -1.0f;
    up[2] = 0.0f;
  } else if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 1.0f) {
    up[1] = 1.0f;
    up[2] = 0.0f;
  }
  // Row lengths follow the tilt, even for a unit d: (0.6, 0, 0.8) gives side (0, -0.6, 0) and
  // third row (-0.48, 0, 0.36).
  cross(d, up, light.x_axis);
  for (int i = 0; i < 3; ++i) light.y_axis[i] = d[i];
  cross(light.x_axis, d, light.z_axis);
}
