#include "hero/player/hero_hit_record.h"

#include <atomic>
#include <map>
#include <mutex>

#include "hero/player/quellan_dvx_player_interface.h"

namespace {

// The records by interface. The reaction states run in AI jobs while the
// camera's target list reads the record on the main thread.
struct hit_record_store {
  std::mutex lock;
  std::map<const void*, hero_hit_record> records;
};
hit_record_store& hit_records() {
  static hit_record_store store;
  return store;
}
std::atomic<uint32_t> hits_noted{0};

}  // namespace

void quellan_dvx_player_interface::note_hit_by(entity_handle attacker, int32_t level, int32_t air_level) {
  hit_record_store& store = hit_records();
  std::lock_guard<std::mutex> hold(store.lock);
  hero_hit_record& r = store.records[this];
  r.attacker = attacker;
  if (attacker == 0) return;
  // Only a real attacker starts the hold and brings his hit's levels.
  hits_noted.fetch_add(1, std::memory_order_relaxed);
  r.timer = hero_last_attacker_time;
  r.level = level;
  r.air_level = air_level;
}

entity_handle quellan_dvx_player_interface::get_last_attacker() const { return hero_hit_record_of(*this).attacker; }

void quellan_dvx_player_interface::get_last_hit_strengths(int32_t& level, int32_t& air_level) const {
  const hero_hit_record r = hero_hit_record_of(*this);
  level = r.level;
  air_level = r.air_level;
}

hero_hit_record hero_hit_record_of(const quellan_dvx_player_interface& pi) {
  hit_record_store& store = hit_records();
  std::lock_guard<std::mutex> hold(store.lock);
  auto it = store.records.find(&pi);
  return it != store.records.end() ? it->second : hero_hit_record{};
}

void hero_hit_record_release(const quellan_dvx_player_interface& pi) {
  hit_record_store& store = hit_records();
  std::lock_guard<std::mutex> hold(store.lock);
  store.records.erase(&pi);
}

uint32_t hero_hits_noted() { return hits_noted.load(std::memory_order_relaxed); }
