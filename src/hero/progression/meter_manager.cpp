#include "hero/progression/meter_manager.h"

#include <cassert>

#include "core/base/stub_log.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_behavior.h"
#include "hero/progression/meter_data_file.h"

meter_manager* g_meter_manager = nullptr;

namespace {
hero_meters_tally tally{};
}  // namespace

const hero_meters_tally& hero_meters_tally_get() { return tally; }

meter_manager::meter_manager() { stub_call("meter_manager::meter_manager"); }
meter_manager::~meter_manager() { stub_call("meter_manager::~meter_manager"); }

void meter_manager::frame_advance(float dt) {
  assert(meter_thread_ok());
  frame_trace("meter_manager::frame_advance", dt);
  if (owner == nullptr) return;
  ++tally.frames_with_owner;
  // std::map walks its keys in ascending order.
  for (const auto& entry : meters) {
    game_meter_base* meter = entry.second;
    if (meter != nullptr && meter->active_behavior != nullptr) meter->active_behavior->update(dt);
  }
}

void meter_manager::set_owner(entity_base* o) {
  assert(meter_thread_ok());
  owner = o;
  for (const auto& entry : meters)
    if (entry.second != nullptr) entry.second->set_owner(o);
}

void meter_manager::register_meters(meter_data_file* file) {
  assert(meter_thread_ok());
  data_file = file;
  if (file == nullptr) return;
  for (game_meter_base* meter : file->meters)
    if (meter != nullptr) meters[meter->get_meter_type()] = meter;
  if (meters.size() > tally.most_registered) tally.most_registered = static_cast<uint32_t>(meters.size());
  // Meters that load while the hero is already there serve him at once.
  if (owner != nullptr)
    for (game_meter_base* meter : file->meters)
      if (meter != nullptr) meter->set_owner(owner);
}

void meter_manager::clear_meters() {
  assert(meter_thread_ok());
  meters.clear();
  data_file = nullptr;
}

game_meter_base* meter_manager::find_meter(uint32_t type) const {
  const auto found = meters.find(type);
  return found != meters.end() ? found->second : nullptr;
}

float meter_manager::get_meter_value(uint32_t type) const {
  const game_meter_base* m = find_meter(type);
  return m != nullptr ? m->value : 0.0f;
}

float meter_manager::get_meter_min(uint32_t type) const {
  const game_meter_base* m = find_meter(type);
  return m != nullptr ? m->min_value : 0.0f;
}

float meter_manager::get_meter_max(uint32_t type) const {
  const game_meter_base* m = find_meter(type);
  return m != nullptr ? m->max_value : 0.0f;
}

float meter_manager::get_meter_fraction(uint32_t type) const {
  const game_meter_base* m = find_meter(type);
  return m != nullptr ? m->fraction() : 0.0f;
}

bool meter_manager::is_meter_full(uint32_t type) const {
  const game_meter_base* m = find_meter(type);
  return m != nullptr && m->is_full();
}

bool meter_manager::is_meter_empty(uint32_t type) const {
  const game_meter_base* m = find_meter(type);
  if (m == nullptr || !(m->max_value - m->min_value > 0.0f)) return true;
  return m->fraction() <= 0.0f;
}

void meter_manager::add_to_meter(uint32_t type, float v) {
  assert(meter_thread_ok());
  if (game_meter_base* m = find_meter(type)) m->add(v);
}

void meter_manager::subtract_from_meter(uint32_t type, float v) {
  assert(meter_thread_ok());
  if (game_meter_base* m = find_meter(type)) m->subtract(v);
}

void meter_manager::set_meter_value(uint32_t type, float v) {
  assert(meter_thread_ok());
  if (game_meter_base* m = find_meter(type)) m->set_value(v);
}

void meter_manager::set_meter_max(uint32_t type, float v) {
  assert(meter_thread_ok());
  if (game_meter_base* m = find_meter(type)) m->set_max(v);
}

void hero_meters_frame_advance(entity* hero, float dt) {
  frame_trace("hero_meters_frame_advance", dt);
  if (g_meter_manager != nullptr) g_meter_manager->frame_advance(dt);
}
