#pragma once
// The light manager: the dynamic lights of the loaded districts as the
// world's light pass made them, kept as a point-light list and a spot-light
// list. Created once by the render set-up.
//
// The world's light pass queues the lights it makes and hands them over at
// the start of the next frame's pass; each hand-over replaces the lights of
// the one before, so the lists hold one pass's lights. The point lights are
// also the global light chain that the frame light table adds to every
// light group.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "core/math/vector4.h"

// A point light as the frame light table copies it: eight values (position,
// radius, colour) and the link to the next light in the ninth word.
struct alignas(16) point_light {
  float values[8];  // x, y, z, radius, red, green, blue, alpha
  point_light* next;
  uint32_t pad[3];
};
static_assert(sizeof(point_light) == 48);
static_assert(offsetof(point_light, next) == 32);

struct alignas(16) spot_light {
  float position[4];   // x, y, z, 1
  float direction[4];  // x, y, z, 0
  float colour[4];
  float cos_inner;     // cosine of the first cone angle
  float cos_outer;     // cosine of the second
  spot_light* next;
  uint32_t pad[5];
};
static_assert(sizeof(spot_light) == 80);

// A singly linked list of lights, appended at the end.
template <class L>
struct light_list {
  L* first;
  L* last;
  uint32_t count;

  void append(L* l) {
    l->next = nullptr;
    if (last != nullptr)
      last->next = l;
    else
      first = l;
    last = l;
    ++count;
  }
  // Hands every light to `to` (appended in order) and empties this list.
  void move_to(light_list& to) {
    for (L* l = first; l != nullptr;) {
      L* next = l->next;
      to.append(l);
      l = next;
    }
    first = last = nullptr;
    count = 0;
  }
};
using point_light_list = light_list<point_light>;
using spot_light_list = light_list<spot_light>;
static_assert(sizeof(point_light_list) == 12);

class light_manager {
 public:
  light_manager() = default;
  ~light_manager();
  light_manager(const light_manager&) = delete;
  light_manager& operator=(const light_manager&) = delete;

  // New lights, not yet on any list (null when memory is out). Colour alpha
  // as given.
  static point_light* make_point_light(const vector3d& position, float radius, const vector4& colour);
  static spot_light* make_spot_light(const vector3d& position, const vector3d& direction, const vector4& colour,
                                     float cos_inner, float cos_outer);
  // Frees a list of lights made here and empties it.
  static void free_lights(point_light_list& list);
  static void free_lights(spot_light_list& list);

  // Frees the lights held and takes the pending list's in their place; the
  // pending list is left empty.
  void take_point_lights(point_light_list& pending);
  void take_spot_lights(spot_light_list& pending);

  const point_light_list& point_lights() const { return points; }
  const spot_light_list& spot_lights() const { return spots; }

 private:
  point_light_list points = {};
  spot_light_list spots = {};
  uint32_t reserved[3] = {0, 0, 0};
};
static_assert(sizeof(light_manager) == 36);

// Null until light_manager_create.
extern light_manager* g_light_manager;
// Creates the process's light manager (once; later calls keep it).
void light_manager_create();
// Deletes it (shut-down and tests); g_light_manager becomes null.
void light_manager_destroy();
