#include "ai/traffic/brain/ai_vehicle_guard.h"

#include <atomic>

#include "ai/traffic/brain/ai_vehicle_record.h"

namespace {

std::atomic<uint64_t> queries{0};

}  // namespace

void place_near_guard(const ai_vehicle_record& record, ai_vehicle_guard& g) {
  // TODO(ai): the near guard's sphere round the vehicle's nose; until then
  // it sits on the vehicle's position.
  g.start = record.position();
  g.end = g.start;
}

void place_far_guard(const ai_vehicle_record& record, ai_vehicle_guard& g) {
  // TODO(ai): the far guard's sphere ahead on the lane.
  g.start = record.position();
  g.end = g.start;
}

void query_guard(const ai_vehicle_record&, ai_vehicle_guard& g) {
  queries.fetch_add(1, std::memory_order_relaxed);
  // TODO(ai): the local collision query of the guard's volume.
  g.hits = 0;
}

uint64_t ai_vehicle_guard_query_count() { return queries.load(std::memory_order_relaxed); }
