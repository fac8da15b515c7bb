#include "entity/scene_entity_container.h"

#include <cstdio>
#include <cstring>

#include "core/debug/debug.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/entity_image.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "entity/model/services/entity_world_services.h"
#include "resources/handlers/resource_handler.h"
#include "resources/handlers/resource_handlers.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

// The clip tag the container's loader hands to set_distance_clip.
constexpr uint32_t container_clip_tag = 0xCBADF00D;

void release_in_place(entity_base* e) {
  if (e->flags2 & entity_base::flags2_constructed)
    delete e;
  else
    e->release_members();
}

// Without world streaming the limbo set is only its two events.
void limbo_add_default(entity_base* e) { raise_event(event_id::IN_LIMBO, e->handle); }
void limbo_remove_default(entity_base* e) { raise_event(event_id::OUT_LIMBO, e->handle); }
bool in_limbo_while_suspended(entity* e) { return e->is_suspended(); }

constexpr scene_entity_world_services defaults = [] {
  scene_entity_world_services s = answering_nothing<scene_entity_world_services>();
  s.destroy_entity = release_in_place;
  s.find_member_index = [](entity_base*, uint32_t) { return int32_t{-2}; };
  s.time_factor = [](entity_base*) { return 1.0f; };
  s.limbo_add = limbo_add_default;
  s.limbo_remove = limbo_remove_default;
  s.belongs_in_limbo = in_limbo_while_suspended;
  s.drop_triggers = [](entity_base* e) { e->first_trigger = 0; };
  return s;
}();

void set_bits(uint32_t& word, uint32_t mask, bool on) {
  if (on)
    word |= mask;
  else
    word &= ~mask;
}

// The four flags a container sets on every entity it makes.
void apply_basic_placement(entity_base* e, uint32_t placement) {
  uint32_t& f = e->flags;
  set_bits(f, entity_base::flag_visible, (placement & placement_hidden) == 0);
  if (placement & placement_mesh_collider) f |= entity_base::flag_mesh_collider;
  if (placement & placement_flag_26_on)
    f |= entity_base::flag_26;
  else if (placement & placement_flag_26_off)
    f &= ~entity_base::flag_26;
  if (placement & placement_flag_11) f |= entity_base::flag_11;
  e->flags2 &= ~entity_base::flags2_7;
}

}  // namespace

constinit service_table<scene_entity_world_services> scene_entity_world{defaults};

bool scene_entity_container::unmash(mash_info& info) {
  entry_count = info.read_prefix();
  entries = nullptr;
  if (entry_count != 0) {
    entries = reinterpret_cast<scene_entity_entry**>(info.take_array(0, 4, entry_count, sizeof(void*)));
    for (uint32_t i = 0; entries != nullptr && i < entry_count; ++i) {
      auto* record = reinterpret_cast<scene_entity_entry*>(info.take(0, 4, sizeof(scene_entity_entry)));
      if (record == nullptr) break;
      // Only positioning and creation give these two words a meaning.
      record->image = nullptr;
      record->entity = nullptr;
      entries[i] = record;
    }
  }
  entries_capacity = entry_count;
  entries_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(0)) -
                                         reinterpret_cast<uintptr_t>(this));
  word_count = info.read_prefix();
  words = nullptr;
  if (word_count != 0) words = reinterpret_cast<uint32_t*>(info.take_array(0, 4, word_count, sizeof(uint32_t)));
  words_capacity = word_count;
  words_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(0)) -
                                       reinterpret_cast<uintptr_t>(&words_extent));
  if (!info.ok()) {
    // Nothing of a broken record may be walked.
    entry_count = entries_capacity = 0;
    entries = nullptr;
    word_count = words_capacity = 0;
    words = nullptr;
    return false;
  }
  return true;
}

entity_base* scene_entity_container::get_entity(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= entry_count || entries == nullptr) return nullptr;
  return entries[index]->entity;
}

namespace {

// The lender of an entry's second section: an earlier entry that carries its
// own header (only an earlier image has been positioned, and only a header
// says where its second section starts). False, reported, when there is none.
bool find_shared(const scene_entity_container& c, uint32_t index, uint8_t*& shared, uint32_t& shared_size) {
  const scene_entity_entry& entry = *c.entries[index];
  if (entry.shared >= c.entry_count || entry.shared > index) {
    debug_printf("scene entity %u: shared entry %u is not an earlier entry of the %u\n", index, entry.shared,
                 c.entry_count);
    return false;
  }
  const scene_entity_entry& lender = *c.entries[entry.shared];
  if (lender.image == nullptr || lender.shared != entry.shared || lender.size < sizeof(mash_header)) {
    debug_printf("scene entity %u: shared entry %u has no image of its own\n", index, entry.shared);
    return false;
  }
  uint32_t fixed;
  std::memcpy(&fixed, lender.image + offsetof(mash_header, data_end), sizeof fixed);
  if (fixed < sizeof(mash_header) || fixed > lender.size) {
    debug_printf("scene entity %u: shared entry %u has a bad header\n", index, entry.shared);
    return false;
  }
  shared = lender.image + fixed;
  shared_size = lender.size - fixed;
  return true;
}

// The entry's image at the reader's next 16-aligned place; the cursor moves
// past it and on to a multiple of 4. False when it runs past the container.
bool position_image(scene_entity_entry& entry, mash_info& reader) {
  entry.image = reader.take(0, 16, entry.size);
  reader.align(0, 4);
  if (entry.image != nullptr) return true;
  debug_printf("scene entity image of %u bytes lies outside its container\n", entry.size);
  return false;
}

}  // namespace

entity_base* scene_entity_container::create_entry(uint32_t setup_argument, mash_info& reader, uint32_t index) {
  if (index >= entry_count || entries == nullptr) return nullptr;
  scene_entity_entry& entry = *entries[index];
  uint8_t* shared = nullptr;
  uint32_t shared_size = 0;
  if (entry.shared != index && !find_shared(*this, index, shared, shared_size)) {
    // The image is passed over so that the next entry finds its own.
    position_image(entry, reader);
    return nullptr;
  }
  return create_from_entry(entry, setup_argument, reader, shared, shared_size);
}

entity_base* scene_entity_container::create_from_entry(scene_entity_entry& entry, uint32_t setup_argument,
                                                       mash_info& reader, uint8_t* shared, uint32_t shared_size) {
  if (!position_image(entry, reader)) return nullptr;
  entity_base* e = create_entity_from_image(setup_argument, entry.image, entry.size, nullptr, shared, shared_size);
  entry.entity = e;
  if (e == nullptr) return nullptr;
  e->flags2 |= entity_base::flags2_image_not_owned;
  if (!e->is_conglomerate_clone()) {
    apply_basic_placement(e, entry.placement);
    if (e->is_actor()) apply_placement_flags(e, entry.placement);
  }
  return e;
}

void apply_placement_flags(entity_base* e, uint32_t placement) {
  if (e == nullptr) return;
  const bool direct = (placement & placement_direct) != 0;
  auto change = [&](uint32_t mask, bool on) {
    if (direct)
      set_bits(e->flags, mask, on);
    else
      e->set_flags(mask, on);
  };
  auto change2 = [&](uint32_t mask, bool on) {
    if (direct)
      set_bits(e->flags2, mask, on);
    else
      e->set_flags2(mask, on);
  };
  if (placement & (placement_beamable_on | placement_beamable_off)) {
    const bool only_b = (placement & placement_beamable_off) && !(placement & placement_beamable_on);
    change(entity_base::flag_beamable, !only_b);
  }
  if (e->is_actor()) {
    auto* a = static_cast<actor*>(e);
    auto geometry = [&](uint32_t mask, bool on) {
      if (!direct) {
        a->set_colgeom_flags(mask, on);
        return;
      }
      // Written straight in, and only into mesh or hull geometry.
      const uint32_t kind = a->colgeom != nullptr ? actor_physics().kind(a->colgeom) : 0;
      if (kind != colgeom_mesh && kind != colgeom_convex_hull) return;
      const uint32_t word = actor_physics().flag_word(a->colgeom);
      actor_physics().set_flag_word(a->colgeom, on ? (word | mask) : (word & ~mask));
    };
    if (placement & placement_colgeom_0x10_on)
      geometry(0x10, true);
    else if (placement & placement_colgeom_0x10_off)
      geometry(0x10, false);
    if (placement & placement_colgeom_0x2_on)
      geometry(0x2, true);
    else if (placement & placement_colgeom_0x2_off)
      geometry(0x2, false);
  }
  if (placement & (placement_mesh_collision_on | placement_mesh_collision_off)) {
    // Conglomerates and members take the mesh-collision mark off in either case.
    const bool on = (placement & placement_mesh_collision_on) && !e->is_conglomerate() && !e->is_member();
    change2(entity_base::flags2_mesh_collision, on);
    scene_entity_world().set_physical_interface_flag(e, 0x800000, on);
  }
  if (placement & placement_flag_11) change(entity_base::flag_11, true);
  if (placement & placement_flag_26_on)
    change(entity_base::flag_26, true);
  else if (placement & placement_flag_26_off)
    change(entity_base::flag_26, false);
  if (placement & placement_flags2_19_on)
    change2(entity_base::flags2_19, true);
  else if (placement & placement_flags2_19_off)
    change2(entity_base::flags2_19, false);
  if (placement & placement_flags2_15_on)
    change2(entity_base::flags2_15, true);
  else if (placement & placement_flags2_15_off)
    change2(entity_base::flags2_15, false);
}

bool actor_allowed_in_current_act(entity_base* e) {
  if (e == nullptr || !e->is_actor()) return true;
  const uint32_t exclusion = static_cast<actor*>(e)->act_exclusion;
  const uint32_t act = scene_entity_world().current_act();
  return act > 2 || (exclusion & (1u << act)) == 0;
}

void* scene_entity_container_read(mash_info* reader, resource_entry* entry) {
  if (reader == nullptr || !reader->ok()) return nullptr;
  // Every entity of the district would be missing: its pack counts it as
  // refused, as it would a block its handler could not fix up.
  const char* why = nullptr;
  auto* container = reinterpret_cast<scene_entity_container*>(reader->take(0, 64, sizeof(scene_entity_container)));
  if (container == nullptr)
    why = "too small for its record";
  else if (entry != nullptr && entry->get_object() != nullptr && entry->get_object() != container)
    why = "its header names other bytes than its record";
  else if (!container->unmash(*reader))
    why = "entries outside the container";
  if (why == nullptr) return container;
  debug_printf("scene entity container 0x%08x: %s\n", entry ? entry->name : 0u, why);
  resource_load_refused(why);
  return nullptr;
}

uint32_t scene_entity_container_count(void* container) {
  return container != nullptr ? static_cast<scene_entity_container*>(container)->entry_count : 0;
}

void scene_entity_create_next(worldly_pack_slot* slot, mash_info* reader, void* container, uint32_t index,
                              void* region_record) {
  if (reader == nullptr || container == nullptr) return;
  auto* c = static_cast<scene_entity_container*>(container);
  entity_base* e = c->create_entry(0, *reader, index);
  if (e == nullptr) {
    // One entity of the district missing (a ped, a crate) is as much a
    // refusal of its pack as a block that could not be fixed up.
    char why[64];
    snprintf(why, sizeof why, "entity %u of its %u could not be made from its image", index, c->entry_count);
    resource_load_refused(why);
    return;
  }
  e->byte_58 = 0;
  e->set_distance_clip(e->get_distance_clip(), container_clip_tag);
  // An actor kept out of this act goes before anything holds it: a
  // destroyed entity left in the pack's list or a region would be released
  // twice.
  if (!actor_allowed_in_current_act(e)) {
    c->entries[index]->entity = nullptr;
    scene_entity_world().destroy_entity(e);
    return;
  }
  scene_entity_world().add_to_pack_group(slot, e);
  auto* r = static_cast<region*>(region_record);
  if (r != nullptr && e->is_entity() && entity_regions().region_has_data(r))
    entity_regions().region_add_entity(r, static_cast<entity*>(e));
}

void scene_entity_container_fill_services(resource_handler_services& services) {
  services.scene_container_read = scene_entity_container_read;
  services.scene_container_count = scene_entity_container_count;
  services.scene_entity_create = scene_entity_create_next;
}
