#include "natives/entity/entity_lookup_natives.h"

#include <cstring>
#include <optional>
#include <string>

#include "entity/kinds/vehicle.h"
#include "entity/model/services/game_state.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/player/player_interface.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/resource_context.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/library/script_native_support.h"
#include "script/script_number.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/peds/stored_entities.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
// Any kind of entity answers to its name.
constexpr uint32_t ignore_flavor = 28;
// The hero's own pack partition, where the two hero templates live.
constexpr uint32_t hero_pack_partition = 6;

entity_id_family* script_entity_family() {
  static entity_id_family* family = entity_id_family_find_or_add(mString("SCRIPT_ENT"));
  return family;
}

uint32_t handle_of(const entity_base* e) { return e != nullptr ? e->handle : 0; }

// The hero's own template is looked up in the hero's partition, whichever
// pack the caller runs in.
worldly_pack_slot* hero_template_slot(const char* type_name) {
  entity_base* hero = game_hero();
  if (hero == nullptr || !interface_table_has_player(hero)) return nullptr;
  const auto* pi = static_cast<const player_interface*>(entity_get_interface(hero, interface_type_player));
  if (pi == nullptr) return nullptr;
  const int32_t kind = pi->get_player_kind();
  const bool own = (kind == 0 && std::strcmp(type_name, "ch_quellan") == 0) ||
                   (kind == 1 && std::strcmp(type_name, "CH_RARURORED") == 0);
  return own ? resource_partition_first_slot(hero_pack_partition) : nullptr;
}

// A thread started for an entity finds templates in that entity's packs.
entity_base* make_owned(script_stack* s, uint32_t id, const char* type_name, bool preregistered) {
  entity_base* made = spawn_entity_of_type(id, type_name, preregistered);
  if (made != nullptr)
    if (script_instance* owner = script_native_caller(s))
      owner->add_owned(script_owned_kind_referenced_entities, made->handle);
  return made;
}

// (template) and (template, name), also as the entity class's
// constructors, which as every class's constructor take no object. The id
// comes from the family, or from the name.
template <bool preregistered, bool named>
void create_entity(script_stack* s, const uint8_t* at) {
  const char* type_name = script_native_str(s, at, 0);
  const uint32_t id = named ? entity_name_id_from_text(script_native_str(s, at, n)) : next_script_entity_id();
  entity_base* made = nullptr;
  if (type_name != nullptr && id != 0) {
    const script_native_owner_context context(s);
    made = make_owned(s, id, type_name, preregistered);
  }
  script_stack_push_word(s, handle_of(made));
}

// The four development template names, which nothing in the program fills,
// so the native makes nothing. TODO(natives): how a development option
// would fill them is not known.
const char* devopt_entity_template(int32_t number) {
  static std::string names[4];
  return number >= 1 && number <= 4 ? names[number - 1].c_str() : "";
}

void create_devopt_entity(script_stack* s, const uint8_t* at) {
  const char* type_name = devopt_entity_template(script_number_to_int(script_native_num(at, 0)));
  entity_base* made = nullptr;
  if (type_name[0] != '\0') {
    const uint32_t id = next_script_entity_id();
    if (id != 0) made = make_owned(s, id, type_name, false);
  }
  script_stack_push_word(s, handle_of(made));
}

entity_base* find_by_id(uint32_t id) { return find_entity(&id, ignore_flavor); }

entity_base* find_by_name(const char* name) {
  return name != nullptr ? find_by_id(compute_string_hash(name)) : nullptr;
}

void find_entity_by_name(script_stack* s, const uint8_t* at) {
  script_stack_push_word(s, handle_of(find_by_name(script_native_str(s, at, 0))));
}

void find_entity_by_id(script_stack* s, const uint8_t* at) {
  script_stack_push_word(s, handle_of(find_by_id(script_native_word(at, 0))));
}

void entity_exists(script_stack* s, const uint8_t* at) {
  script_native_push_bool(s, find_by_name(script_native_str(s, at, 0)) != nullptr);
}

// The record goes first, live or not; then a live entity is destroyed
// through the world.
void destroy_entity(script_stack* s, const uint8_t* at) {
  const uint32_t handle = script_native_word(at, 0);
  if (script_instance* owner = script_native_caller(s)) owner->remove_owned(script_owned_kind_referenced_entities, handle);
  if (entity_base* e = entity_base_from_handle(handle)) scene_entity_world().destroy_entity(e);
}

// Two tries at the debug obstacle's template under fresh ids.
void create_next_preregistered_debug_obstacle(script_stack* s, const uint8_t*) {
  entity_base* made = nullptr;
  for (int attempt = 0; attempt < 2 && made == nullptr; ++attempt) {
    const uint32_t id = next_script_entity_id();
    if (id != 0) made = make_owned(s, id, "only use this if it is enabled.", true);
  }
  script_stack_push_word(s, handle_of(made));
}

const script_core_native all[] = {
    script_argument_entry<n, find_entity_by_name>({0, 158, "slf__find_entity__str__t"}),
    script_argument_entry<n, find_entity_by_id>({0, 393, "slf__find_entity__uint__t"}),
    script_argument_entry<n, entity_exists>({0, 620, "slf__entity_exists__str__t"}),
    script_argument_entry<n, create_entity<false, false>>({0, 838, "slf__create_entity__str__t"}),
    script_argument_entry<n, create_entity<false, false>>({6, 38, "slf__entity__entity__str__t"}),
    script_argument_entry<n, create_entity<true, false>>({0, 392, "slf__create_preregistered_entity__str__t"}),
    script_argument_entry<2 * n, create_entity<false, true>>({0, 157, "slf__create_entity__str__str__t"}),
    script_argument_entry<2 * n, create_entity<false, true>>({6, 187, "slf__entity__entity__str__str__t"}),
    script_argument_entry<2 * n, create_entity<true, true>>({0, 619, "slf__create_preregistered_entity__str__str__t"}),
    script_argument_entry<n, create_devopt_entity>({0, 618, "slf__create_devopt_entity__num__t"}),
    script_argument_entry<n, destroy_entity>({0, 840, "slf__destroy_entity__entity__t"}),
    script_argument_entry<0, create_next_preregistered_debug_obstacle>(
        {0, 839, "slf__create_next_preregistered_debug_obstacle__t"}),
};

}  // namespace

std::span<const script_core_native> entity_lookup_natives() { return all; }

uint32_t next_script_entity_id() {
  uint32_t id = 0;
  entity_id_family* family = script_entity_family();
  if (family == nullptr || entity_id_family_next_id(&id, family, "") == nullptr) return 0;
  return id;
}

entity_base* spawn_entity_of_type(uint32_t id, const char* type_name, bool preregistered) {
  if (type_name == nullptr) return nullptr;
  entity_base* made = nullptr;
  {
    std::optional<resource_context_scope> context;
    if (worldly_pack_slot* slot = hero_template_slot(type_name)) context.emplace(slot);
    made = world_create_entity_with_id(g_game_state.world_entities, compute_string_hash(type_name), &id, 1);
  }
  if (made == nullptr) {
    entity_id_registry_remove(&id);
    return nullptr;
  }
  made->set_rel_position(vector3d(-999.0f, -999.0f, -999.0f));
  if (preregistered) entity_mark_moved(made->handle);
  made->flags |= script_created_entity_flag;
  // A vehicle made without the flag counts one more script owner: its claim
  // count, as the script-ownership native raises it.
  if (!preregistered && made->is_vehicle()) vehicle_claim(static_cast<vehicle*>(made));
  return made;
}

void script_release_entities(script_instance*, script_owned_list* list) {
  if (list == nullptr) return;
  // The newest record is first.
  for (script_owned_node* node = list->first; node != nullptr;) {
    script_owned_node* next = node->next;
    if (entity_base* e = entity_base_from_handle(node->object)) scene_entity_world().destroy_entity(e);
    node = next;
  }
}

void install_script_entity_release_hook() {
  set_script_owned_release_hook(script_owned_kind_referenced_entities, script_release_entities);
}
void remove_script_entity_release_hook() { set_script_owned_release_hook(script_owned_kind_referenced_entities, nullptr); }
