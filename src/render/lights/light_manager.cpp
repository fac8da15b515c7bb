/*
 * Allocates lights as 16-byte aligned blocks and swaps a pass's pending list into the manager. A
 * new light belongs to its caller until a list holding it is taken; from then on the manager frees
 * it, either at the next take or in its destructor.
 */
#include "render/lights/light_manager.h"

#include <new>

#include "core/memory/heap.h"

light_manager* g_light_manager = nullptr;

namespace {

template <class L>
L* make_light() {
  void* block = aligned_alloc(sizeof(L), 16, 0);
  // The empty braces zero the whole light, so its link starts null and its padding is 0.
  return block != nullptr ? new (block) L{} : nullptr;
}

template <class L>
void free_list(light_list<L>& list) {
  for (L* l = list.first; l != nullptr;) {
    // The link lies inside the block about to be freed, so it is read first.
    L* next = l->next;
    aligned_free(l);
    l = next;
  }
  // append tests last, so a stale pointer here would make the next append write into a freed
  // light.
  list.first = list.last = nullptr;
  list.count = 0;
}

}  // namespace

light_manager::~light_manager() {
  free_list(points);
  free_list(spots);
}

point_light* light_manager::make_point_light(const vector3d& position, float radius, const vector4& colour) {
  point_light* l = make_light<point_light>();
  if (l == nullptr) return nullptr;
  const float v[8] = {position.x, position.y, position.z, radius, colour.x, colour.y, colour.z, colour.w};
  for (int i = 0; i < 8; ++i) l->values[i] = v[i];
  return l;
}

spot_light* light_manager::make_spot_light(const vector3d& position, const vector3d& direction,
                                           const vector4& colour, float cos_inner, float cos_outer) {
  spot_light* l = make_light<spot_light>();
  if (l == nullptr) return nullptr;
  const float p[4] = {position.x, position.y, position.z, 1.0f};
  const float d[4] = {direction.x, direction.y, direction.z, 0.0f};
  const float c[4] = {colour.x, colour.y, colour.z, colour.w};
  for (int i = 0; i < 4; ++i) {
    l->position[i] = p[i];
    l->direction[i] = d[i];
    l->colour[i] = c[i];
  }
  l->cos_inner = cos_inner;
  l->cos_outer = cos_outer;
  return l;
}

void light_manager::free_lights(point_light_list& list) { free_list(list); }
void light_manager::free_lights(spot_light_list& list) { free_list(list); }

void light_manager::take_point_lights(point_light_list& pending) {
  // move_to appends, so the old lights must go first or they would stay ahead of the new ones.
  free_list(points);
  pending.move_to(points);
}

void light_manager::take_spot_lights(spot_light_list& pending) {
  free_list(spots);
  pending.move_to(spots);
}

void light_manager_create() {
  // Lives for the process, like the rest of the render set-up.
  if (g_light_manager == nullptr) g_light_manager = new (std::nothrow) light_manager();
}

void light_manager_destroy() {
  // Deleting null does nothing, so this may run before any create, or twice.
  delete g_light_manager;
  g_light_manager = nullptr;
}
