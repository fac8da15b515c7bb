#include "ai/traffic/traffic_vehicle_table.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "ai/traffic/vehicle_ai.h"
#include "entity/model/entity_base.h"

namespace traffic_vehicle_table {
namespace {

// The traffic system writes on the main thread while the AI jobs read.
std::mutex& table_lock() {
  static std::mutex m;
  return m;
}
struct traffic_record {
  uint32_t handle;
  bool held;
  int32_t purpose;
};
std::vector<traffic_record>& handles() {
  static std::vector<traffic_record> v;
  return v;
}
// The record of the handle (the table's lock held), or null.
traffic_record* find(uint32_t handle) {
  if (handle == 0) return nullptr;
  for (traffic_record& r : handles())
    if (r.handle == handle) return &r;
  return nullptr;
}

}  // namespace

bool contains(uint32_t handle) {
  if (handle == 0) return false;
  std::lock_guard<std::mutex> hold(table_lock());
  return find(handle) != nullptr;
}

void add(uint32_t handle) {
  if (handle == 0) return;
  std::lock_guard<std::mutex> hold(table_lock());
  if (find(handle) == nullptr) handles().push_back({handle, false, 0});
}

void remove(uint32_t handle) {
  std::lock_guard<std::mutex> hold(table_lock());
  std::vector<traffic_record>& v = handles();
  v.erase(std::remove_if(v.begin(), v.end(), [handle](const traffic_record& r) { return r.handle == handle; }),
          v.end());
}

void set_held(uint32_t handle, bool on) {
  std::lock_guard<std::mutex> hold(table_lock());
  if (traffic_record* r = find(handle)) r->held = on;
}

bool is_held(uint32_t handle) {
  std::lock_guard<std::mutex> hold(table_lock());
  const traffic_record* r = find(handle);
  return r != nullptr && r->held;
}

uint32_t claim(uint32_t handle) {
  std::lock_guard<std::mutex> hold(table_lock());
  return find(handle) != nullptr ? handle : 0;
}

void set_purpose(uint32_t handle, int32_t purpose) {
  {
    std::lock_guard<std::mutex> hold(table_lock());
    traffic_record* r = find(handle);
    if (r == nullptr) return;
    r->purpose = purpose;
  }
  // The vehicle's brain takes the purpose outside the table's lock: it takes
  // the collision lock, which is never taken inside this one.
  if (purpose >= 0) traffic_vehicle_set_purpose(vehicle_ai_of(entity_base_from_handle(handle)),
                                                static_cast<uint32_t>(purpose));
}

int32_t get_purpose(uint32_t handle) {
  std::lock_guard<std::mutex> hold(table_lock());
  const traffic_record* r = find(handle);
  return r != nullptr ? r->purpose : -1;
}

void clear() {
  std::lock_guard<std::mutex> hold(table_lock());
  handles().clear();
  handles().shrink_to_fit();
}

}  // namespace traffic_vehicle_table
