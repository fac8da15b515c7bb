#include "interfaces/sound/sound_interface.h"

#include <algorithm>
#include <vector>

#include "audio/game_sound_objects.h"
#include "core/debug/debug.h"
#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "resources/mash/mash_info.h"

namespace {

recursive_lock g_sound_list_lock{};
std::vector<sound_interface*>* g_sound_interfaces = nullptr;
uint32_t g_registered_objects = 0;

constexpr sound_interface_services_t service_defaults = answering_nothing<sound_interface_services_t>();

}  // namespace

constinit service_table<sound_interface_services_t> sound_interface_services{service_defaults};

uint32_t sound_interface_count() {
  recursive_lock_guard guard(&g_sound_list_lock);
  return g_sound_interfaces != nullptr ? static_cast<uint32_t>(g_sound_interfaces->size()) : 0;
}

uint32_t sound_registered_object_count() { return g_registered_objects; }

sound_interface::sound_interface()
    : remaps{},
      name(0),
      lock{},
      object_id(no_object),
      impact_params{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f},
      float_72(1000000.0f),
      part_table(nullptr),
      modulators{},
      tuning{0.0f, 1.0f, 2.5f, 2.5f, 1.0f, 0.0f},
      float_112(0),
      byte_116(0),
      registered(0),
      pad_118{} {
  join_global_list();
}

sound_interface::~sound_interface() { teardown(false); }

void sound_interface::join_global_list() {
  recursive_lock_guard guard(&g_sound_list_lock);
  if (g_sound_interfaces == nullptr) g_sound_interfaces = new std::vector<sound_interface*>();
  g_sound_interfaces->push_back(this);
}

void sound_interface::leave_global_list() {
  recursive_lock_guard guard(&g_sound_list_lock);
  if (g_sound_interfaces == nullptr) return;
  auto it = std::find(g_sound_interfaces->begin(), g_sound_interfaces->end(), this);
  if (it != g_sound_interfaces->end()) g_sound_interfaces->erase(it);
  // An empty list is given back, so that shut-down leaves nothing behind;
  // the next to join makes a new one.
  if (g_sound_interfaces->empty()) {
    delete g_sound_interfaces;
    g_sound_interfaces = nullptr;
  }
}

void sound_interface::unregister_game_object() {
  recursive_lock_guard guard(&lock);
  if (sound_system_off || registered == 0) return;
  stop_all();
  registered = 0;
  sound_unregister_game_object(object_id);
  if (g_registered_objects > 0) --g_registered_objects;
}

void sound_interface::restore_defaults() {
  constructed = 0;
  owner = nullptr;
  lock = recursive_lock{};
  name = 0;
  object_id = no_object;
  for (float& p : impact_params) p = -1.0f;
  float_72 = 1000000.0f;
  modulators[0] = modulators[1] = 0;
  const float tuning_defaults[6] = {0.0f, 1.0f, 2.5f, 2.5f, 1.0f, 0.0f};
  std::copy(std::begin(tuning_defaults), std::end(tuning_defaults), tuning);
  float_112 = 0;
  byte_116 = 0;
  registered = 0;
  pad_118[0] = pad_118[1] = 0;
}

void sound_interface::post_unmash() {
  restore_defaults();
  join_global_list();
}

void sound_interface::release_members() {
  leave_global_list();
  if (object_id != no_object) unregister_game_object();
  remaps.release();
  // A loaded part table lies in the image; only its vectors' grown storage
  // goes.
  if (part_table != nullptr)
    for (uint32_t i = 0; i < 10; ++i) part_table->remaps[i].release();
  part_table = nullptr;
  owner = nullptr;
}

void sound_interface::unmash(mash_info& info, void* owner_object, uint32_t section) {
  remaps.unmash_count(info, owner_object, section);
  remaps.unmash(info, owner_object, section);
  part_table = nullptr;
  if (!info.ok() || !info.read_presence()) return;
  auto* table = reinterpret_cast<sound_part_table*>(info.take(section, 4, sizeof(sound_part_table)));
  if (table == nullptr) return;
  if (table->part_count > 10) {
    debug_printf("sound_interface: part table of %u parts (at most 10)\n", table->part_count);
    table->part_count = 10;
  }
  table->remaps = reinterpret_cast<mash_vector<sound_event_remap>*>(
      info.take_array(section, 4, 10, sizeof(mash_vector<sound_event_remap>)));
  if (table->remaps != nullptr)
    for (uint32_t i = 0; i < 10; ++i) {
      table->remaps[i].unmash_count(info, owner_object, section);
      table->remaps[i].unmash(info, owner_object, section);
    }
  table->part_names = reinterpret_cast<uint32_t*>(info.take_array(section, 4, 10, 4));
  if (table->remaps == nullptr || table->part_names == nullptr || !info.ok()) return;
  part_table = table;
}

entity_base* sound_interface::set_owner(entity_base* e) {
  recursive_lock_guard guard(&lock);
  return generic_interface::set_owner(e);
}

uint32_t sound_interface::get_game_object_id() {
  recursive_lock_guard guard(&lock);
  if (object_id == no_object) object_id = sound_new_game_object_id();
  return object_id;
}

bool sound_interface::register_game_object() {
  recursive_lock_guard guard(&lock);
  if (sound_system_off || registered != 0 || owner == nullptr) return false;
  sound_register_game_object(get_game_object_id());
  registered = 1;
  // TODO(audio): the layer's own set-up of a new object (listener mask,
  // environment).
  ++g_registered_objects;
  return true;
}

void sound_interface::stop_all() {
  recursive_lock_guard guard(&lock);
  if (registered != 0) sound_stop_all(object_id);
}

void sound_interface::get_emitter_position(vector3d& position, vector3d& orientation) {
  recursive_lock_guard guard(&lock);
  position = vector3d{};
  orientation = vector3d{0.0f, 0.0f, 1.0f};
  if (owner == nullptr) return;
  owner->get_abs_position(position);
  if (owner->world_po != nullptr)
    orientation = vector3d{owner->world_po->m[2][0], owner->world_po->m[2][1], owner->world_po->m[2][2]};
  entity_base* from = owner;
  if (sound_interface_services().cut_scene_playing()) {
    entity_base* stand_in = nullptr;
    if (owner->is_a(conglomerate::mash_class_hash)) {
      auto* body = static_cast<conglomerate*>(owner);
      const int16_t pelvis = body->find_member_index(compute_string_hash("BIP01 PELVIS"));
      stand_in = pelvis >= 0 ? body->get_member_entity(pelvis) : owner->first_child;
    }
    if (stand_in == nullptr) return;
    from = stand_in;
    // TODO(entity): the bounding centre; the visual centre stands for it.
  }
  if (from->is_a(entity::mash_class_hash))
    static_cast<entity*>(from)->get_visual_centre(position);
  else
    from->get_abs_position(position);
}

bool sound_interface::post_event(uint32_t event, bool only_remapped) {
  recursive_lock_guard guard(&lock);
  if (registered == 0) register_game_object();
  if (owner != nullptr) {
    vector3d position, orientation;
    get_emitter_position(position, orientation);
    sound_set_position(get_game_object_id(), position, orientation);
  }
  for (const sound_event_remap& pair : remaps)
    if (pair.event == event) return sound_post_event(pair.replacement, get_game_object_id()) != 0;
  if (only_remapped) return false;
  return sound_post_event(event, get_game_object_id()) != 0;
}

bool sound_interface::set_rtpc(uint32_t parameter, float value) {
  recursive_lock_guard guard(&lock);
  if (registered == 0) return false;
  sound_set_rtpc(parameter, value, object_id);
  return true;
}

bool sound_interface::set_switch(uint32_t group, uint32_t state) {
  recursive_lock_guard guard(&lock);
  if (registered == 0) return false;
  return sound_set_switch(group, state, object_id);
}

void sound_interface::add_modulator(uint32_t link) {
  recursive_lock_guard guard(&lock);
  for (uint32_t& slot : modulators)
    if (slot == 0) {
      slot = link;
      return;
    }
}

void sound_interface::remove_modulator(uint32_t link) {
  recursive_lock_guard guard(&lock);
  for (uint32_t& slot : modulators)
    if (slot == link) slot = 0;
}

float sound_interface::get_part_param(int32_t array, int32_t part) const {
  if (part_table == nullptr || array < 0 || array >= 5 || part < 0 || part >= 10) return -1.0f;
  return part_table->params[array][part];
}

void sound_interface_update_all_modulators(float dt) {
  recursive_lock_guard guard(&g_sound_list_lock);
  sound_modulators_advance(dt);
}

void sound_value_approach(sound_value& v, float dt) {
  const float gap = v.target - v.current;
  if (gap > 0.0f) {
    const float step = v.rate_up * dt;
    v.current = step >= gap ? v.target : v.current + step;
  } else if (gap < 0.0f) {
    const float step = v.rate_down * dt;
    v.current = step >= -gap ? v.target : v.current - step;
  }
}

void sound_interface::teardown(bool keep) {
  leave_global_list();
  if (object_id != no_object) {
    unregister_game_object();
  }
  if (!keep && part_table != nullptr) {
    delete[] part_table->remaps;
    delete[] part_table->part_names;
    delete part_table;
    part_table = nullptr;
  }
}

sound_interface* create_sound_interface_on_demand(entity_base* e) {
  return static_cast<sound_interface*>(
      interface_table_get_or_create(e, interface_type_sound, []() -> generic_interface* { return new sound_interface(); }));
}

void sound_interface_install_actor_services() {
  actor_interface_services s = actor_interfaces();
  s.sound_post_event = [](entity_base* e, uint32_t event_name) {
    if (auto* si = dynamic_cast<sound_interface*>(entity_get_interface(e, interface_type_sound)))
      si->post_event(event_name, false);
  };
  s.sound_set_rtpc = [](entity_base* e, uint32_t name, float value) {
    if (auto* si = dynamic_cast<sound_interface*>(entity_get_interface(e, interface_type_sound)))
      si->set_rtpc(name, value);
  };
  actor_interfaces.install(s);
}

void sound_interface_remove_actor_services() {
  actor_interfaces.reset(&actor_interface_services::sound_post_event);
  actor_interfaces.reset(&actor_interface_services::sound_set_rtpc);
}
