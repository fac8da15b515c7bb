#pragma once
// The live spawn items: one running instance of a spawn item, a city-life
// encounter happening now near the hero. It holds its reserved position, the
// pack records it keeps loaded, its own instance of the item's script class
// and what that script registered. The spawn table manager owns every live
// item in its lists (whoever takes one out of a list destroys it), polls it
// until it is ready and asks it each frame whether it may go.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"

class entity_base;
class meta_spawn_item;
class script_instance;
class static_spawn_item;
struct extra_pack_record;
struct reserved_spawn_position;
struct vm_thread;

// The class every city-life script runs.
inline constexpr const char* city_life_object_class = "CITY_LIFE_OBJECT";

// The program-wide city-life id counter (mission categories take their ids
// from it too): the next id, then the counter grows.
uint32_t city_life_next_serial();

class active_spawn_item {
 public:
  active_spawn_item();
  virtual ~active_spawn_item();
  active_spawn_item(const active_spawn_item&) = delete;
  active_spawn_item& operator=(const active_spawn_item&) = delete;

  // Ready once its packs are resident and its script started; polled every
  // frame until then.
  virtual bool try_activate() = 0;
  // The script ended, the executable's reference dropped, the owner told;
  // with leave_packs the item also leaves its pack records. Always true.
  virtual bool release(bool leave_packs) = 0;
  virtual void add_entity(uint32_t handle) = 0;
  virtual bool owns_script_instance(const script_instance* instance) const {
    return instance != nullptr && instance == script;
  }
  virtual void set_script_instance(script_instance* instance) { script = instance; }
  virtual vector3d get_position() const;
  virtual void set_despawn_requested(bool on) { despawn_requested = on ? 1 : 0; }
  virtual bool is_despawn_requested() const { return despawn_requested != 0; }
  // The point (px, py, pz) is the hero's, ahead along his facing; distances
  // are (x - px)^2 + y^2 + (z - pz)^2, so with y = 0 the ground plane.
  virtual bool should_despawn(float px, float py, float pz, float squared_distance, bool check_visibility) const;
  virtual void set_named_position(const mString& name, const vector3d& at) {}
  virtual void collect_flag_sets(std::vector<mString>* out) const = 0;
  // `count` entities of the flag pack group, or of the record, that `name`
  // selects, appended to `out` (fewer when a creation fails, none when the
  // name selects nothing).
  virtual void spawn_entities(uint32_t count, std::vector<entity_base*>* out, const mString* name) {}

  reserved_spawn_position* position = nullptr;
  static_spawn_item* owner = nullptr;
  vm_thread* start_thread = nullptr;
  script_instance* script = nullptr;
  std::map<std::string, uint32_t> important_entities;
  uint32_t serial = 0;
  uint8_t executable_requested = 0;
  uint8_t counted_as_quest = 0;
  uint8_t despawn_requested = 0;
  uint8_t forced_despawn = 0;
  // Set when the region pack manager retires a record the item uses: the
  // manager then despawns it at the short distance.
  uint8_t pack_leaving = 0;
  const vector3d* neighborhood_center = nullptr;
  const vector3d* meta_neighborhood_center = nullptr;
};

// The records that met one flag requirement.
struct flag_pack_group {
  mString requirement;
  std::vector<extra_pack_record*> records;
};

class active_scripted_spawn_item : public active_spawn_item {
 public:
  active_scripted_spawn_item();
  ~active_scripted_spawn_item() override;

  bool try_activate() override;
  bool release(bool leave_packs) override;
  void add_entity(uint32_t handle) override { entities.push_back(handle); }
  bool should_despawn(float px, float py, float pz, float squared_distance, bool check_visibility) const override;
  void set_named_position(const mString& name, const vector3d& at) override;
  void collect_flag_sets(std::vector<mString>* out) const override;
  void spawn_entities(uint32_t count, std::vector<entity_base*>* out, const mString* name) override;

  // Every record the item stands in: the flag packs', the script pack's and
  // (the extra-pack forms) the extra pack's.
  virtual void for_each_record(void (*fn)(extra_pack_record*, active_spawn_item*));

  std::vector<flag_pack_group> flag_pack_groups;
  extra_pack_record* script_pack = nullptr;
  mString name;
  std::vector<uint32_t> entities;
  std::map<std::string, vector3d> named_positions;

 protected:
  // Steps 1 to 8 of the activation, after any extra pack is resident.
  bool activate_script();
  // Leaves the flag pack and script pack records.
  void leave_records();
};

class active_meta_spawn_item : public active_scripted_spawn_item {
 public:
  bool release(bool leave_packs) override;
  meta_spawn_item* meta = nullptr;
};

class active_extra_pack_item : public active_scripted_spawn_item {
 public:
  bool try_activate() override;
  bool release(bool leave_packs) override;
  void for_each_record(void (*fn)(extra_pack_record*, active_spawn_item*)) override;
  extra_pack_record* extra_pack = nullptr;
};

class active_meta_spawn_item_extra_pack : public active_extra_pack_item {
 public:
  bool release(bool leave_packs) override;
  meta_spawn_item* meta = nullptr;
};

// Whether the record's pack is resident; an empty pack name counts as
// resident while the region pack manager is suspended.
bool live_item_record_resident(const extra_pack_record* r);
