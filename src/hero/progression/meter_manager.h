#pragma once
// The meter manager: the hero's meters by meter type (0 quell, 1 red versus
// black, 2 health, 3 unified experience; dual experience meters carry their
// type in their data). Created by the app and reached through a process-wide
// pointer; the meter data file fills it when it loads and empties it when it
// goes. Changed on the main thread only.

#include <cstdint>
#include <map>

class entity_base;
class game_meter_base;
class meter_behavior;
struct meter_behavior_file;
struct meter_data_file;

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

  // Every meter of the file under its type, in file order: a later meter of
  // a type replaces an earlier one.
  void register_meters(meter_data_file* file);
  // Forgets every meter (the file that held them is going).
  void clear_meters();
  const meter_data_file* get_data_file() const { return data_file; }
  uint32_t meter_count() const { return static_cast<uint32_t>(meters.size()); }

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

  // ---- the suits' behaviour sets (resource type 55) ----
  // Looks the set up by the string_hash of its name in the first pack slot
  // of partition 6 and keeps what it found under that name: a set that is
  // not there is kept as null, so a later apply knows it was asked for.
  void load_behavior_file(uint32_t name_hash);
  // Keeps a set under a name (null: looked for and not found).
  void set_behavior_file(uint32_t name_hash, meter_behavior_file* file);
  // Whether the name was loaded, and what it found (null either way when not).
  bool has_behavior_file(uint32_t name_hash) const { return behavior_files.count(name_hash) != 0; }
  meter_behavior_file* find_behavior_file(uint32_t name_hash) const;
  // Every behaviour of the set, in order, becomes the current behaviour of
  // the meter of its type, the one it replaces detached first. A name never
  // loaded or not found, a loaded object that is no behaviour and a type no
  // meter registered are reported and skipped.
  void apply_behaviors(uint32_t name_hash);
  // For every behaviour of the set still serving a meter: that meter's
  // current behaviour detached and its default one attached again.
  void restore_default_behaviors(uint32_t name_hash);
  // The defaults back, then the name forgotten.
  void unload_behavior_file(uint32_t name_hash);
  // A set whose resource is going: unloaded under every name that holds it,
  // so no meter keeps a behaviour that lies in it.
  void forget_behavior_file(const meter_behavior_file* file);

 private:
  // The behaviours of a set that apply and restore may use: nothing (and a
  // report) for a name never loaded or a set not found.
  const meter_behavior_file* usable_file(uint32_t name_hash, const char* what) const;
  // The meter a behaviour of a set drives, or null (reported).
  game_meter_base* meter_for(const meter_behavior* b, uint32_t name_hash, const char* what) const;

  entity_base* owner = nullptr;
  meter_data_file* data_file = nullptr;
  std::map<uint32_t, game_meter_base*> meters;  // not owned: the file's
  std::map<uint32_t, meter_behavior_file*> behavior_files;  // not owned: the resources'
};

extern meter_manager* g_meter_manager;

class entity;

// The level's set-up: both suits' behaviour sets loaded and the one of the
// suit the hero wears applied. The suit change applies the other.
void hero_meters_level_start(bool black_suit);
// The level's end: both sets unloaded, the meters' own behaviours back.
void hero_meters_level_end();

// The hero's meters' frame, once per world frame after the hero's own.
void hero_meters_frame_advance(entity* hero, float dt);

// What the meters did over the run, for the headless run's summary: the
// most meters registered at once and the frames their behaviours ran.
struct hero_meters_tally {
  uint32_t most_registered;
  uint32_t frames_with_owner;
};
const hero_meters_tally& hero_meters_tally_get();
