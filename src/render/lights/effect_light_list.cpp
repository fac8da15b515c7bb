/*
 * Keeps light records in a vector that callers address by handle, with one process-wide instance
 * built on first use. Adding hands out the handle; updating, finding and removing walk the vector
 * from the front to match it, under the same lock that adding takes.
 */
#include "render/lights/effect_light_list.h"

uint32_t effect_light_list::add_light(const effect_light_record& record) {
  recursive_lock_guard scope(&lock);
  // After 0xFFFFFFFF the increment wraps to 0, which the lookups reject as no light, so it steps
  // on to 1.
  if (++last_handle == 0) ++last_handle;
  lights.push_back({last_handle, record});
  return last_handle;
}

bool effect_light_list::remove_light(uint32_t handle) {
  if (handle == 0) return false;
  recursive_lock_guard scope(&lock);
  for (auto it = lights.begin(); it != lights.end(); ++it) {
    if (it->handle != handle) continue;
    lights.erase(it);
    return true;
  }
  return false;
}

bool effect_light_list::update_light(uint32_t handle, const effect_light_record& record) {
  if (handle == 0) return false;
  recursive_lock_guard scope(&lock);
  for (entry& e : lights)
    if (e.handle == handle) {
      e.record = record;
      return true;
    }
  return false;
}

const effect_light_record* effect_light_list::find_light(uint32_t handle) const {
  if (handle == 0) return nullptr;
  recursive_lock_guard scope(&lock);
  for (const entry& e : lights)
    if (e.handle == handle) return &e.record;
  return nullptr;
}

void effect_light_list::clear() {
  recursive_lock_guard scope(&lock);
  lights.clear();
  // Freed storage: a list emptied at world end leaks nothing into the next.
  lights.shrink_to_fit();
}

effect_light_list& effect_lights() {
  static effect_light_list list;
  return list;
}
