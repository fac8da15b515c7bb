#include "natives/city/search/entity_search_natives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_root_inode.h"
#include "core/strings/string_hash.h"

#include "entity/model/entity.h"
#include "entity/searches/entity_search.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/script_data_interface.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/missions/mission_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "entity/model/services/game_state.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// The widest search the game's script search makes: the subdivision walk
// grows with the square of the radius.
constexpr float widest_search = 200.0f;

script_ref_item* array_at(script_stack* stack, const uint8_t* at) {
  return script_native_array(stack, at, 0);
}

uint32_t kind_flags(float value) {
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

// The search's shared result list appended to the array, in its order.
void append_results(script_stack* s, script_ref_item* array, uint32_t count) {
  entity** found = find_entities_results();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t handle = found[i] != nullptr ? found[i]->handle : 0;
    script_array_append(s->owner, array, &handle, sizeof handle);
  }
}

// (array, centre, radius, kind flags; 0 counts as 1).
void find_in_radius(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(s, at);
  if (array != nullptr) script_array_resize(array, 0);
  uint32_t flags = kind_flags(script_native_num(at, n + v + n));
  if (flags == 0) flags = 1;
  const float radius = std::min(script_native_num(at, n + v), widest_search);
  const uint32_t count = find_entities_in_sphere(script_native_vector(at, n), radius, flags);
  if (count > 0 && array != nullptr) append_results(s, array, count);
  script_stack_push_num(s, static_cast<float>(count));
}

// The same over the legacy region walk, without the clamp; no array, no
// search.
void find_in_radius_legacy(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(s, at);
  if (array == nullptr) {
    script_stack_push_num(s, 0.0f);
    return;
  }
  script_array_resize(array, 0);
  const uint32_t found = find_entities_in_radius_legacy(kind_flags(script_native_num(at, n + v + n)),
                                                        script_native_vector(at, n), script_native_num(at, n + v),
                                                        nullptr);
  const uint32_t count = static_cast<int32_t>(found) < 1 ? 0 : found;
  if (count >= 1) append_results(s, array, count);
  script_stack_push_num(s, static_cast<float>(count));
}

// (type number, array): the living entities whose damage interface has
// the type number, the array emptied first; the count is of all collected,
// an entity whose handle no longer resolves counted but not appended. The
// damage interfaces' list, which every spawned body with one stands in,
// gives them in its order.
template <bool sorted>
void entities_of_type(script_stack* s, const uint8_t* at) {
  script_ref_item* array = script_native_array(s, at, n);
  if (array == nullptr) {
    script_stack_push_num(s, 0.0f);
    return;
  }
  script_array_resize(array, 0);
  const float type = script_native_num(at, 0);
  const int32_t type_number = type > -2147483648.0f && type < 2147483648.0f ? static_cast<int32_t>(type) : 0;
  std::vector<uint32_t> found;
  if constexpr (sorted) {
    // Nearest the hero first; without a hero, from the origin.
    vector3d from(0.0f, 0.0f, 0.0f);
    if (entity* hero = game_hero_entity()) hero->get_abs_position(from);
    damage_get_sorted_entities_of_type(found, type_number, from);
  } else {
    damage_get_entities_of_type(found, type_number);
  }
  for (uint32_t handle : found)
    if (entity_base_from_handle(handle) != nullptr) script_array_append(s->owner, array, &handle, sizeof handle);
  script_stack_push_num(s, static_cast<float>(found.size()));
}

// ---- the cop patrol search -------------------------------------------

// The enemy profiles that count as a patrol's quarry in each act, by the
// hash of their names, made on first use.
struct profile_list {
  explicit profile_list(std::initializer_list<const char*> names) {
    for (const char* name : names) hashes.push_back(compute_string_hash(name));
  }
  bool has(uint32_t hash) const { return std::find(hashes.begin(), hashes.end(), hash) != hashes.end(); }
  std::vector<uint32_t> hashes;
};

// The index of the AI flag that marks an act-1 enemy and a patrol's rider.
constexpr int32_t patrol_flag = 967;
// The behaviour (root) module's kind and the target slot of the vehicle it
// goes for.
constexpr uint32_t root_module_kind = 36;
constexpr int32_t target_vehicle_slot = 23;

ai_root_inode* root_of(entity_base* e) {
  ai_core* core = ai_core_of(e);
  return core != nullptr ? as_root_inode(core->get_inode(root_module_kind)) : nullptr;
}

bool in_gang(entity_base* e) {
  static const uint32_t team = compute_string_hash("team");
  const ai_core* core = e != nullptr && e->is_actor() ? ai_core_of(e) : nullptr;
  if (core == nullptr) return false;
  const char* text = core->params.get_string(team, nullptr, nullptr);
  return text != nullptr && std::strcmp(text, "GANG_A") == 0;
}

bool is_cop_patrol_dude(entity_base* e, bool wide) {
  static const profile_list act0{"s1_harlemlight", "s2_harlemheavy"};
  static const profile_list tech{"s1_techlight", "s2_techheavy", "s4_hobrektech", "ch_spartaexo"};
  static const profile_list act1{"s1_symbiotelight", "s6_symbioteheavy", "s1_zombie", "dvx_symbiotehostless",
                                 "s1_vorrelling", "s7_skarthling", "dvx_symbiotepod", "dvx_symskarthpod"};
  static const profile_list act2{"dvx_slim_pedmale_act3", "dvx_slim_pedfemale_act3"};
  static const profile_list act2_more{"s1_symbiotelight", "s6_symbioteheavy", "s1_vorrelling", "s7_skarthling"};
  script_data_interface* data = entity_script_data(e);
  const char* text = nullptr;
  if (data == nullptr || !data->get_string(string_hash(compute_string_hash("Combat_ID")), text, 0) ||
      text == nullptr || text[0] == 0)
    return false;
  const uint32_t id = compute_string_hash(text);
  switch (g_mission_manager != nullptr ? g_mission_manager->get_current_act() : -1) {
    case 0:
      return act0.has(id) || tech.has(id) || (wide && in_gang(e));
    case 1: {
      ai_root_inode* root = root_of(e);
      return act1.has(id) || (root != nullptr && root->get_flag(patrol_flag)) || tech.has(id) || (wide && in_gang(e));
    }
    case 2:
      if (act2.has(id) || act2_more.has(id)) return true;
      return wide ? in_gang(e) : tech.has(id) || in_gang(e);
    default:
      return false;
  }
}

// The vehicle a seated actor's patrol rides, when its patrol flag is set;
// a member of a vehicle counts as the vehicle.
entity_base* patrol_seated_vehicle(entity_base* e) {
  const ai_car_inode* car = ai_car_of(ai_core_of(e));
  ai_root_inode* root = root_of(e);
  if (car == nullptr || root == nullptr || !root->get_flag(patrol_flag)) return nullptr;
  entity_base* v = entity_base_from_handle(car->car);
  if (v != nullptr && v->get_conglom_owner() != nullptr) v = v->get_conglom_owner();
  return v != nullptr && v->is_vehicle() ? v : nullptr;
}

// The vehicle an actor's behaviour has as its target, or null.
entity_base* target_vehicle(entity_base* e) {
  ai_root_inode* root = e != nullptr && e->is_actor() ? root_of(e) : nullptr;
  if (root == nullptr || root->get_target_type(target_vehicle_slot) != 1) return nullptr;
  entity_base* t = root->get_target_entity(target_vehicle_slot);
  return t != nullptr && t->is_vehicle() ? t : nullptr;
}

int32_t seat_of(entity_base* e) {
  const ai_car_inode* car = e != nullptr && e->is_actor() ? ai_car_of(ai_core_of(e)) : nullptr;
  return car != nullptr && car->in_car != 0 ? static_cast<int32_t>(car->seat) : -1;
}

// (point, radius, mode, wide test): with mode 0 the first quarry near the
// point that has no patrol vehicle; otherwise the patrol vehicle of the
// first quarry that has one, at about the point's height. 0 for none.
void find_cop_patrol_dude(script_stack* s, const uint8_t* at) {
  const vector3d p = script_native_vector(at, 0);
  const bool riding = script_native_num(at, v + n) != 0.0f;
  const bool wide = script_native_num(at, v + 2 * n) != 0.0f;
  const uint32_t count = find_entities_in_sphere(p, script_native_num(at, v), 0x81010u);
  // The shared list is the next search's: the walk keeps its own copy.
  std::vector<entity*> found(find_entities_results(), find_entities_results() + count);
  uint32_t result = 0;
  for (entity* e : found) {
    if (e == nullptr || !is_cop_patrol_dude(e, wide)) continue;
    entity_base* vehicle = nullptr;
    bool has_vehicle;
    if (seat_of(e) != -1) {
      has_vehicle = true;
      vehicle = patrol_seated_vehicle(e);
    } else {
      vehicle = target_vehicle(e);
      has_vehicle = vehicle != nullptr;
    }
    if (!riding) {
      if (!has_vehicle) {
        result = e->handle;
        break;
      }
      continue;
    }
    vector3d where(0.0f, 0.0f, 0.0f);
    e->get_abs_position(where);
    if (has_vehicle && std::fabs(where.y - p.y) < 10.0f) {
      result = vehicle != nullptr ? vehicle->handle : 0;
      break;
    }
  }
  script_stack_push_word(s, result);
}

const script_core_native all[] = {
    script_argument_entry<n + v + 2 * n, find_in_radius>(
        {0, 161, "slf__dvx_find_entities_in_radius__dynamic_array__vector3d__num__num__t"}),
    script_argument_entry<n + v + 2 * n, find_in_radius_legacy>(
        {0, 622, "slf__find_entities_in_radius_LEGACY__dynamic_array__vector3d__num__num__t"}),
    script_argument_entry<2 * n, entities_of_type<false>>(
        {0, 841, "slf__script_get_entities_of_type__num__dynamic_array__t"}),
    script_argument_entry<2 * n, entities_of_type<true>>(
        {0, 160, "slf__script_get_sorted_entities_of_type__num__dynamic_array__t"}),
    script_argument_entry<v + 3 * n, find_cop_patrol_dude>(
        {0, 396, "slf__dvx_find_cop_patrol_dude__vector3d__num__num__num__t"}),
};

}  // namespace

std::span<const script_core_native> entity_search_natives() { return all; }
