/*
 * Binds the spawn record classes, loads and releases the spawn data records, and answers the
 * lookups made on them at run time. A script instance's optional data is reached through the live
 * spawn item that runs it, then through that item's position and owner. The rest stands apart:
 * entity and combat ids, name normalizing, resource lookups, and a periodic hero damage tick whose
 * timer is kept between calls.
 */
#include "world/peds/spawn_tables/spawn_records.h"

#include <cstring>

#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "interfaces/damage/damage_interface_calls.h"
#include "interfaces/script_data_interface.h"
#include "resources/resource_key.h"
#include "resources/packs/resource_context.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/regions/neighborhood_info.h"
#include "world/peds/spawn_tables/placement/no_spawn_zones.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/upgrades/rpg_upgrades.h"

namespace {

constexpr float hero_damage_period = 1.0f;
constexpr int32_t hero_damage_points = 50;
constexpr uint32_t hero_damage_kind = 8;
constexpr uint32_t hero_damage_mode = 2;

float hero_damage_timer = 0.0f;

void* by_type(uint32_t type, uint32_t name_hash) { return resource_get_by_type(nullptr, type, name_hash); }

}  // namespace

// Has to run before register_mash_classes, and covers the zone and neighborhood classes as well,
// so one call readies all that the spawn records need.
void bind_spawn_record_mash_classes() {
  mash_bind_class<spawn_data_base>();
  mash_bind_class<spawn_data_num>();
  mash_bind_class<spawn_data_vector>();
  mash_bind_class<spawn_data_str>();
  mash_bind_class<spawn_data_array_num>();
  mash_bind_class<spawn_data_array_vector>();
  mash_bind_class<spawn_data_array_str>();
  bind_no_spawn_zone_mash_classes();
  bind_neighborhood_mash_classes();
}

// ---- spawn data ----

void spawn_data_base::unmash(mash_info& info, void* owner, uint32_t section) { name.unmash(info, this, section); }
// Counts the name as a live string once it is fixed up; release_members gives it back with
// finalize. Derived classes that override either step must still call the base version, or the
// count goes out of balance.
void spawn_data_base::post_unmash() { name.count_instance(); }
void spawn_data_base::release_members() { name.finalize(); }

void spawn_data_str::unmash(mash_info& info, void* owner, uint32_t section) {
  spawn_data_base::unmash(info, owner, section);
  value.unmash(info, this, section);
}
void spawn_data_str::post_unmash() {
  spawn_data_base::post_unmash();
  value.count_instance();
}
// Lets go of its own string first and the base's name last, the reverse of the loading order.
void spawn_data_str::release_members() {
  value.finalize();
  spawn_data_base::release_members();
}

// The base's name comes first, then the vector's count, then its elements. All of them work
// through the same mash_info, so keep the sequence when adding a member.
void spawn_data_array_num::unmash(mash_info& info, void* owner, uint32_t section) {
  spawn_data_base::unmash(info, owner, section);
  values.unmash_count(info, this, section);
  values.unmash(info, this, section);
}
void spawn_data_array_num::release_members() {
  values.release();
  spawn_data_base::release_members();
}

void spawn_data_array_vector::unmash(mash_info& info, void* owner, uint32_t section) {
  spawn_data_base::unmash(info, owner, section);
  values.unmash_count(info, this, section);
  values.unmash(info, this, section);
}
// The elements need a step of their own after fix-up, which the base call does not reach.
void spawn_data_array_vector::post_unmash() {
  spawn_data_base::post_unmash();
  values.post_unmash_elements();
}
void spawn_data_array_vector::release_members() {
  values.clear();
  spawn_data_base::release_members();
}

void spawn_data_array_str::unmash(mash_info& info, void* owner, uint32_t section) {
  spawn_data_base::unmash(info, owner, section);
  values.unmash_count(info, this, section);
  values.unmash(info, this, section);
}
void spawn_data_array_str::release_members() {
  values.clear();
  spawn_data_base::release_members();
}

// ---- optional data ----

const spawn_data_base* spawn_data_find(const mash_ptr_vector<>& records, const char* name) {
  if (name == nullptr || records.data == nullptr) return nullptr;
  const size_t length = std::strlen(name);
  if (length > 65535) return nullptr;
  // The first match wins, so a later record with the same name is never returned.
  for (uint32_t i = 0; i < records.count; ++i) {
    const mash_virtual_base* r = records.data[i];
    // The list may hold null entries and records of other classes; the class test is also what
    // makes the cast below valid.
    if (r == nullptr || !r->is_a(spawn_data_base::mash_class_hash)) continue;
    const mString& n = static_cast<const spawn_data_base*>(r)->name;
    // Comparing lengths first keeps memcmp inside both strings and rules out prefix matches: "hp"
    // has length 2 and never matches "hp_max" with 6. Case counts.
    if (static_cast<size_t>(n.length()) == length && std::memcmp(n.c_str(), name, length) == 0)
      return static_cast<const spawn_data_base*>(r);
  }
  return nullptr;
}

// The position overrides the owner by name, not as a whole: if the position holds only "a" and the
// owner holds "a" and "b", then "a" comes from the position and "b" from the owner. Either list
// may be null. The result points into one of the lists and lives no longer than its record.
const spawn_data_base* spawn_data_find_optional(const mash_ptr_vector<>* position, const mash_ptr_vector<>* owner,
                                                const char* name) {
  const spawn_data_base* found = position != nullptr ? spawn_data_find(*position, name) : nullptr;
  if (found == nullptr && owner != nullptr) found = spawn_data_find(*owner, name);
  return found;
}

namespace {

// The first live item, started or still starting, that runs the instance
// (its constructor runs before the item leaves the starting list).
const active_spawn_item* live_item_of(const script_instance* instance) {
  // With no instance or no manager there is nothing to search, and the callers treat this null as
  // no data.
  if (instance == nullptr || g_spawn_table_manager == nullptr) return nullptr;
  const spawn_table_selection& s = g_spawn_table_manager->selection;
  for (const auto* list : {&s.live_items, &s.new_items})
    for (const active_spawn_item* item : *list)
      if (item != nullptr && item->owns_script_instance(instance)) return item;
  return nullptr;
}

// Every element type's vector has the one layout; the search takes them as
// vectors of mash objects.
const mash_ptr_vector<>* as_records(const mash_ptr_vector<spawn_data_base>* v) {
  return reinterpret_cast<const mash_ptr_vector<>*>(v);
}

}  // namespace

// Null stands both for an instance that no live item runs and for a name found in neither list.
const spawn_data_base* find_optional_data(const script_instance* instance, const char* name) {
  const active_spawn_item* item = live_item_of(instance);
  if (item == nullptr) return nullptr;
  return spawn_data_find_optional(item->position != nullptr ? as_records(&item->position->spawn_data) : nullptr,
                                  item->owner != nullptr ? as_records(&item->owner->spawn_data) : nullptr, name);
}

// Looks only at the counts, so a true answer does not promise that find_optional_data will find a
// given name.
bool has_any_optional_data(const script_instance* instance) {
  const active_spawn_item* item = live_item_of(instance);
  if (item == nullptr) return false;
  return (item->position != nullptr && item->position->spawn_data.count != 0) ||
         (item->owner != nullptr && item->owner->spawn_data.count != 0);
}

// ---- spawn locations ----

uint32_t spawn_location_entity_id(const char* entity_name) {
  if (entity_name == nullptr) return string_hash("").value;
  mString name(entity_name);
  const int n = name.length();
  // A trailing '*' asks for a fresh id from a family: "guard*" takes the next id of family
  // "guard". Without the star, the same name gives the same hash on each call. If the family or
  // its next id cannot be had, the whole text, star included, is hashed below.
  if (n > 0 && entity_name[n - 1] == '*') {
    entity_id_family* family = entity_id_family_find_or_add(name.slice(0, n - 1));
    uint32_t id = 0;
    if (family != nullptr && entity_id_family_next_id(&id, family, "") != nullptr) return id;
  }
  return compute_string_hash(entity_name);
}

string_hash g_spawn_default_combat_id;

// A null entity, one without script data and one whose data lacks the value all get the shared
// default. A value that is present but empty does not: it yields the hash of the empty string.
string_hash combat_id_of(const entity_base* e) {
  static const uint32_t combat_id_name = compute_string_hash("Combat_ID");
  const script_data_interface* data = e != nullptr ? entity_script_data(e) : nullptr;
  if (data == nullptr || !data->values.has(combat_id_name)) return g_spawn_default_combat_id;
  const char* text = data->values.get_string(combat_id_name, "", nullptr);
  return string_hash(text != nullptr ? text : "");
}

// Rewrites the caller's buffer in place, so it must be writable and end in a zero; the length
// stays the same. "Main Street" becomes "main_street". Only A to Z are lowered, whatever the
// locale.
void spawn_name_normalize(char* text) {
  if (text == nullptr) return;
  for (char* c = text; *c != '\0'; ++c) {
    if (*c >= 'A' && *c <= 'Z')
      *c = static_cast<char>(*c - 'A' + 'a');
    else if (*c == ' ')
      *c = '_';
  }
}

// ---- the spawn tables' hero damage ----

void spawn_table_manager_hero_damage_tick(float dt, bool on, entity_base* hero) {
  // While off, the timer is held and not cleared, so time gathered earlier still counts when the
  // damage comes back on.
  if (!on) return;
  hero_damage_timer += dt;
  if (hero_damage_timer < hero_damage_period) return;
  // Restarts before the checks below, so a missing hero or damage interface uses up this hit and
  // the next try waits a full period. The excess is dropped: steps of 0.4 hit on the third call,
  // at 1.2, and start again from 0; a single step of 2.5 makes one hit, not two.
  hero_damage_timer = 0.0f;
  if (hero == nullptr) return;
  generic_interface* damage = entity_get_interface(hero, interface_type_damage);
  if (damage == nullptr) return;
  vector3d at;
  hero->get_abs_position(at);
  // Used when the hero has no world placement; otherwise the direction is the hero's own third
  // axis, negated.
  vector3d behind(0.0f, 0.0f, -1.0f);
  if (hero->world_po != nullptr) {
    const vector3d z = po_axis(*hero->world_po, 2);
    behind = vector3d(-z.x, -z.y, -z.z);
  }
  damage_interface_apply_damage(damage, damage_apply_arguments{hero,
                                                               0,
                                                               hero_damage_points,
                                                               hero_damage_kind,
                                                               hero_damage_mode,
                                                               quat3_record(),
                                                               quat3_record(),
                                                               at,
                                                               behind,
                                                               0,
                                                               string_hash(),
                                                               vector3d(0.0f, 0.0f, 0.0f),
                                                               0,
                                                               {0, 0, 0}});
}

void spawn_table_hero_damage_reset() { hero_damage_timer = 0.0f; }

// ---- spawn resources ----

void* spawn_items_find_global() {
  // The one lookup here with a fixed name; it hashes the name itself, while the getters below
  // expect the caller to pass the hash.
  return resource_find(resource_key(compute_string_hash("global"), spawn_items_resource_type), nullptr, nullptr);
}
// The result is untyped, so the caller must cast it to the class that belongs to this resource
// type.
void* spawn_points_get(uint32_t name_hash) { return by_type(spawn_points_resource_type, name_hash); }
void* neighborhood_info_get(uint32_t name_hash) { return by_type(neighborhood_info_resource_type, name_hash); }
void* upgrades_get(uint32_t name_hash) { return by_type(rpg_upgrades_resource_type, name_hash); }
