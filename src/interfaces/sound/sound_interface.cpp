#include "interfaces/sound/sound_interface.h"

#include "entity/interface_tables/entity_interface_table.h"

#include <algorithm>
#include <vector>

#include "core/base/stub_log.h"

namespace {

recursive_lock g_sound_list_lock{};
std::vector<sound_interface*>* g_sound_interfaces = nullptr;
uint32_t g_registered_objects = 0;

}  // namespace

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

void sound_interface::release_sound_object() {
  // TODO(audio): whether the sound layer is switched off, the game object id
  // (sound_new_game_object_id) and the engine's unregistration.
  if (registered == 0) return;
  stub_call("sound_unregister_game_object");
  registered = 0;
  if (g_registered_objects > 0) --g_registered_objects;
}

void sound_interface::teardown(bool keep) {
  leave_global_list();
  if (object_id != no_object) {
    recursive_lock_guard guard(&lock);
    release_sound_object();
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
