#include "hero/progression/meter_manager.h"

#include "core/base/stub_log.h"

meter_manager* g_meter_manager = nullptr;

meter_manager::meter_manager() { stub_call("meter_manager::meter_manager"); }
meter_manager::~meter_manager() { stub_call("meter_manager::~meter_manager"); }

// TODO(hero): the meters and their behaviours.
void meter_manager::frame_advance(float dt) { frame_trace("meter_manager::frame_advance", dt); }
void meter_manager::set_owner(entity_base* o) { owner = o; }
game_meter_base* meter_manager::find_meter(uint32_t) const { return nullptr; }
float meter_manager::get_meter_value(uint32_t) const { return 0.0f; }
float meter_manager::get_meter_min(uint32_t) const { return 0.0f; }
float meter_manager::get_meter_max(uint32_t) const { return 0.0f; }
float meter_manager::get_meter_fraction(uint32_t) const { return 0.0f; }
bool meter_manager::is_meter_full(uint32_t) const { return false; }
bool meter_manager::is_meter_empty(uint32_t) const { return true; }
void meter_manager::add_to_meter(uint32_t, float) {}
void meter_manager::subtract_from_meter(uint32_t, float) {}
void meter_manager::set_meter_value(uint32_t, float) {}
void meter_manager::set_meter_max(uint32_t, float) {}

void hero_meters_frame_advance(entity* hero, float dt) { frame_trace("hero_meters_frame_advance", dt); }
