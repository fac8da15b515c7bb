#include "natives/world/named_light_natives.h"

#include <cstring>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "natives/player/camera_natives.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "render/lights/qn3_light.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/streaming/regions/region.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// How far from the camera a script can reach a light by name: the lights a
// mission drives are those of the streets the player is looking at.
constexpr float light_search_radius = 500.0f;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// The first light of that name in a loaded region that the sphere round the
// current camera reaches, regions in the order the subdivision gives them
// and each region's lights in load order. The name is upper-cased; the
// stored one is compared as it is, so a light named in lower case is never
// found. Null without a camera or a match.
qn3_light* find_light_by_name(const char* name) {
  mString wanted(name != nullptr ? name : "");
  wanted.to_upper();
  camera* c = game_camera();
  if (c == nullptr) return nullptr;
  vector3d at;
  c->get_abs_position(at);
  region_hit_list hits;
  hits.count = 0;
  subdivision_visit_sphere(at, light_search_radius, hits);
  for (int32_t i = 0; i < hits.count; ++i) {
    const region* r = static_cast<const region*>(hits.regions[i]);
    if (r == nullptr || !r->is_loaded()) continue;
    for (void* resource : r->light_resources) {
      qn3_light* light = static_cast<qn3_light*>(resource);
      if (light != nullptr && std::strcmp(light->name(), wanted.c_str()) == 0) return light;
    }
  }
  return nullptr;
}

qn3_light* light_argument(script_stack* stack, const uint8_t* at) { return find_light_by_name(script_native_str(stack, at, 0)); }

vector3d three(const float (&f)[3]) { return vector3d(f[0], f[1], f[2]); }
void place(qn3_light& light, const vector3d& p) {
  light.position[0] = p.x;
  light.position[1] = p.y;
  light.position[2] = p.z;
}

void get_position(script_stack* s, const uint8_t* at) {
  const qn3_light* light = light_argument(s, at);
  script_native_push_vector(s, light != nullptr ? three(light->position) : vector3d(0.0f, 0.0f, 1.0f));
}
void set_position(script_stack* stack, const uint8_t* at) {
  if (qn3_light* light = light_argument(stack, at)) place(*light, script_native_vector(at, n));
}
void get_direction(script_stack* s, const uint8_t* at) {
  const qn3_light* light = light_argument(s, at);
  vector3d d(0.0f, 0.0f, 1.0f);
  if (light != nullptr) {
    d = three(light->y_axis);
    d.normalize();
  }
  script_native_push_vector(s, d);
}
// The vector as the script gives it: the frame is built from it unscaled.
void set_direction(script_stack* stack, const uint8_t* at) {
  if (qn3_light* light = light_argument(stack, at)) qn3_light_set_direction(*light, script_native_vector(at, n));
}
void get_intensity(script_stack* s, const uint8_t* at) {
  const qn3_light* light = light_argument(s, at);
  script_stack_push_num(s, light != nullptr ? light->intensity : -1.0f);
}
void set_intensity(script_stack* stack, const uint8_t* at) {
  if (qn3_light* light = light_argument(stack, at)) qn3_light_set_intensity(*light, script_native_num(at, n));
}
void get_color(script_stack* s, const uint8_t* at) {
  const qn3_light* light = light_argument(s, at);
  script_native_push_vector(
      s, light != nullptr ? vector3d(light->colour[0], light->colour[1], light->colour[2]) : vector3d(1.0f, 1.0f, 1.0f));
}
void set_color(script_stack* stack, const uint8_t* at) {
  qn3_light* light = light_argument(stack, at);
  if (light == nullptr) return;
  const vector3d c = script_native_vector(at, n);
  qn3_light_set_color(*light, {c.x, c.y, c.z, 1.0f});
}
// Placed on the orbit and pointed along the centre itself taken as a
// direction (not at the centre): a centre straight above the origin points
// the light along +z whatever the angles.
void orbit(script_stack* stack, const uint8_t* at) {
  qn3_light* light = light_argument(stack, at);
  if (light == nullptr) return;
  const vector3d centre = script_native_vector(at, n);
  place(*light, orbit_point(centre, script_native_num(at, n + v), script_native_num(at, 2 * n + v),
                            script_native_num(at, 3 * n + v)));
  vector3d d = centre;
  d.normalize();
  qn3_light_set_direction(*light, d);
}

constexpr script_core_native all[] = {
    entry<n, get_position>({0, 449, "slf__get_light_position__str__t"}),
    entry<n + v, set_position>({0, 675, "slf__set_light_position__str__vector3d__t"}),
    entry<n, get_direction>({0, 215, "slf__get_light_direction__str__t"}),
    entry<n + v, set_direction>({0, 895, "slf__set_light_direction__str__vector3d__t"}),
    entry<n, get_intensity>({0, 450, "slf__get_light_intensity__str__t"}),
    entry<2 * n, set_intensity>({0, 676, "slf__set_light_intensity__str__num__t"}),
    entry<n, get_color>({0, 451, "slf__get_light_color__str__t"}),
    entry<n + v, set_color>({0, 216, "slf__set_light_color__str__vector3d__t"}),
    entry<n + v + 3 * n, orbit>({0, 896, "slf__light_orbit__str__vector3d__num__num__num__t"}),
};

}  // namespace

std::span<const script_core_native> named_light_natives() { return all; }
