#pragma once
// The meter manager: the hero's meters by meter type (0 quell, 1 red versus
// black, 2 health, 3 unified experience; dual experience meters carry their
// type in their data). Created by the app and reached through a process-wide
// pointer; changed on the main thread only.
//
// TODO(hero): loading the meter data file, the behaviours' frame and the
// owner hand-out; until then the manager holds no meters and every accessor
// answers its default (0, not full, empty).

#include <cstdint>

class entity_base;
class game_meter_base;

class meter_manager {
 public:
  meter_manager();
  ~meter_manager();
  meter_manager(const meter_manager&) = delete;
  meter_manager& operator=(const meter_manager&) = delete;

  // With an owner: each meter's attached behaviour, in ascending type order.
  void frame_advance(float dt);
  // Stores the hero and hands him to every meter.
  void set_owner(entity_base* owner);
  entity_base* get_owner() const { return owner; }

  // The meter of a type, or null. A type with no meter answers the defaults
  // below and changes nothing.
  game_meter_base* find_meter(uint32_t type) const;

  float get_meter_value(uint32_t type) const;     // 0
  float get_meter_min(uint32_t type) const;       // 0
  float get_meter_max(uint32_t type) const;       // 0
  float get_meter_fraction(uint32_t type) const;  // 0; 0 when max - min <= 0
  bool is_meter_full(uint32_t type) const;        // false when max - min <= 0
  bool is_meter_empty(uint32_t type) const;       // true when max - min <= 0
  void add_to_meter(uint32_t type, float v);
  void subtract_from_meter(uint32_t type, float v);
  void set_meter_value(uint32_t type, float v);
  void set_meter_max(uint32_t type, float v);

 private:
  entity_base* owner = nullptr;
};

extern meter_manager* g_meter_manager;

class entity;

// The hero's meters' frame, once per world frame after the hero's own.
void hero_meters_frame_advance(entity* hero, float dt);
