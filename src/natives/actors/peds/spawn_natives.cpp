#include "natives/actors/peds/spawn_natives.h"

#include <cstring>
#include <vector>

#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"
#include "world/peds/spawn_tables/spawn_table_manager.h"
#include "world/peds/summon_manager.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(const char* name) {
  return script_argument_entry<bytes, run>(name);
}

using registry_of = named_zone_registry spawn_table_selection::*;

named_zone_registry* registry(registry_of which) {
  return g_spawn_table_manager != nullptr ? &(g_spawn_table_manager->selection.*which) : nullptr;
}

// The vectors of a script's array, in order.
std::vector<vector3d> array_points(script_stack* s, const uint8_t* at, uint32_t offset) {
  std::vector<vector3d> points;
  const auto* array = reinterpret_cast<const script_ref_item*>(static_cast<uintptr_t>(script_native_word(at, offset)));
  if (array == nullptr) return points;
  points.reserve(array->count);
  for (uint32_t i = 0; i < array->count; ++i) {
    const script_ref_element element = script_array_read(s->owner, array, i);
    vector3d p;
    std::memcpy(&p, element.bytes, sizeof p);
    points.push_back(p);
  }
  return points;
}

// (name, centre, radius).
template <registry_of which>
void add_sphere(script_stack*, const uint8_t* at) {
  named_zone_registry* r = registry(which);
  if (r == nullptr) return;
  const char* name = script_native_str(at, 0);
  r->add(name, make_sphere_zone(name, script_native_vector(at, n), script_native_num(at, n + v)));
}

// (name, array of vectors).
template <registry_of which>
void add_polygon(script_stack* s, const uint8_t* at) {
  named_zone_registry* r = registry(which);
  if (r == nullptr) return;
  const char* name = script_native_str(at, 0);
  const std::vector<vector3d> points = array_points(s, at, n);
  r->add(name, make_polygon_zone(name, points.data(), static_cast<uint32_t>(points.size())));
}

template <registry_of which>
void remove_zone(script_stack*, const uint8_t* at) {
  if (named_zone_registry* r = registry(which)) r->remove(script_native_str(at, 0));
}

// (name, point) -> 1 inside the named zone, else 0.
template <registry_of which>
void test_zone(script_stack* s, const uint8_t* at) {
  const named_zone_registry* r = registry(which);
  const bool inside = r != nullptr && r->test(script_native_str(at, 0), script_native_vector(at, n));
  script_stack_push_num(s, inside ? 1.0f : 0.0f);
}

void add_debris_sphere(script_stack*, const uint8_t* at) {
  add_debris_zone(make_sphere_zone(script_native_str(at, 0), script_native_vector(at, n), script_native_num(at, n + v)));
}

void add_debris_polygon(script_stack* s, const uint8_t* at) {
  const std::vector<vector3d> points = array_points(s, at, n);
  add_debris_zone(make_polygon_zone(script_native_str(at, 0), points.data(), static_cast<uint32_t>(points.size())));
}

void end_summon(script_stack*, const uint8_t*) {
  if (g_summon_manager != nullptr) g_summon_manager->end_summon();
}

constexpr registry_of no_spawn = &spawn_table_selection::no_spawn_zones;
constexpr registry_of regions = &spawn_table_selection::arbitrary_regions;

constexpr script_core_native all[] = {
    entry<n + v + n, add_sphere<no_spawn>>("slf__add_no_spawn_zone__str__vector3d__num__t"),
    entry<2 * n, add_polygon<no_spawn>>("slf__add_no_spawn_zone__str__dynamic_array__t"),
    entry<n, remove_zone<no_spawn>>("slf__remove_no_spawn_zone__str__t"),
    entry<n + v, test_zone<no_spawn>>("slf__is_point_within_no_spawn_zone__str__vector3d__t"),
    entry<n + v + n, add_sphere<regions>>("slf__add_arbitrary_region__str__vector3d__num__t"),
    entry<2 * n, add_polygon<regions>>("slf__add_arbitrary_region__str__dynamic_array__t"),
    entry<n, remove_zone<regions>>("slf__remove_arbitrary_region__str__t"),
    entry<n + v, test_zone<regions>>("slf__is_point_within_arbitrary_region__str__vector3d__t"),
    entry<n + v + n, add_debris_sphere>("slf__add_debris_no_spawn_zone__str__vector3d__num__t"),
    entry<2 * n, add_debris_polygon>("slf__add_debris_no_spawn_zone__str__dynamic_array__t"),
    entry<0, end_summon>("slf__end_summon__t"),
};

}  // namespace

std::span<const script_core_native> spawn_natives() { return all; }
