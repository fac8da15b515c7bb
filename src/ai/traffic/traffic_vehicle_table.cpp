#include "ai/traffic/traffic_vehicle_table.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace traffic_vehicle_table {
namespace {

// The traffic system writes on the main thread while the AI jobs read.
std::mutex& table_lock() {
  static std::mutex m;
  return m;
}
std::vector<uint32_t>& handles() {
  static std::vector<uint32_t> v;
  return v;
}

}  // namespace

bool contains(uint32_t handle) {
  if (handle == 0) return false;
  std::lock_guard<std::mutex> hold(table_lock());
  const std::vector<uint32_t>& v = handles();
  return std::find(v.begin(), v.end(), handle) != v.end();
}

void add(uint32_t handle) {
  if (handle == 0) return;
  std::lock_guard<std::mutex> hold(table_lock());
  std::vector<uint32_t>& v = handles();
  if (std::find(v.begin(), v.end(), handle) == v.end()) v.push_back(handle);
}

void remove(uint32_t handle) {
  std::lock_guard<std::mutex> hold(table_lock());
  std::vector<uint32_t>& v = handles();
  v.erase(std::remove(v.begin(), v.end(), handle), v.end());
}

void clear() {
  std::lock_guard<std::mutex> hold(table_lock());
  handles().clear();
  handles().shrink_to_fit();
}

}  // namespace traffic_vehicle_table
