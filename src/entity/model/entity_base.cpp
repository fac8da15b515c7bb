/*
 * Brings an entity to life, keeps its flags and identity, passes its effect and event calls on,
 * and takes it apart. A constructed entity goes straight to init; a loaded one goes through
 * unmash, which reads its data, and then post_unmash, which clears the links and calls init for a
 * loaded object. Both kinds end in tear_down_base, whose argument tells whether the local matrix
 * is freed. The flag words steer much of this: static entities and members, for instance, stay out
 * of the id map. Effect calls become a request to entity_interfaces, while event calls go to the
 * registry with the object's handle.
 */
#include "entity/model/entity_base.h"

#include <cstring>

#include "core/base/stub_log.h"
#include "core/memory/heap.h"
#include "crt/crt.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_lock.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"
#include "entity/model/services/entity_trigger_services.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/events/event_registry.h"
#include "resources/mash/mash_info.h"
#include "entity/scene_entity_container.h"


namespace {

// Gives null when the allocation fails; init then leaves both matrix pointers null, and
// get_world_po_position answers the origin.
matrix4x4* new_identity_po() {
  auto* po = static_cast<matrix4x4*>(heap_alloc_aligned(sizeof(matrix4x4), alignof(matrix4x4)));
  if (po) po_set_identity(*po);
  return po;
}

}  // namespace

entity_base::entity_base(string_hash entity_id, uint32_t initial_flags) : keld_base() {
  // init touches neither the links nor the type hash, so they are set here; for a loaded entity
  // post_unmash clears the links.
  id = entity_id.value;
  parent = nullptr;
  first_child = nullptr;
  next_sibling = nullptr;
  attached = nullptr;
  first_trigger = 0;
  type_hash = 0;
  init(false, initial_flags, 0, true);
}

entity_base::entity_base() : entity_base(string_hash(), 0) {}

entity_base::~entity_base() { tear_down_base(false); }

// The last three arguments count only when loaded is false; a loaded entity keeps the flag words
// it came with, apart from the bits changed below.
void entity_base::init(bool loaded, uint32_t initial_flags, uint32_t flags2_bits, bool allocate_po) {
  if (!loaded) {
    flags2 = flags2_bits | flags2_constructed;
    // Must precede the is_static() and is_member() tests below, which read this word.
    flags = initial_flags;
    bone_matrix_index = 0xFF;
    if (!is_static()) byte_58 = 0xFF;
    member_index = 0xFFFF;
    spawn_chance = 0xFFFF;
    byte_69 = 0;
    conglom_owner = nullptr;
    member_slot = 0xFF;
    interfaces = nullptr;
    // World and local matrix start as one and the same allocation, so tear-down must free it only
    // once.
    local_po = (allocate_po && !is_static() && !is_member()) ? new_identity_po() : nullptr;
    world_po = local_po;
    flags2 = (flags2 & ~flags2_clip_class_mask) | 10;  // distance-clip class 10
    owned_block = nullptr;
    if (is_entity()) set_distance_clip(10, 0);
  } else {
    flags2 &= ~flags2_constructed;
    if (!is_member()) world_po = local_po;
    if (get_distance_clip() == 15) set_distance_clip(15, 0);
  }
  // Cleared on both paths, so neither a loaded flag word nor the caller's initial flags can start
  // the entity with this bit set.
  flags &= ~flag_in_dynamic_collision;

  // The spawn roll draws from the run time's generator every time, so the
  // order of draws stays that of the data whatever the chances are.
  float r = static_cast<float>(rand()) * (1.0f / 32767.0f);
  if (spawn_chance == 0xFFFF) {
    flags |= flag_spawn_passed;
  } else {
    // The draw is scaled to the 16-bit range of spawn_chance, and a roll equal to the chance still
    // passes. With a chance of 16384, a draw of 8192 gives roll 16384 and passes, while 8193 gives
    // 16386 and fails.
    uint16_t roll = static_cast<uint16_t>(static_cast<int32_t>(r * 65535.0f));
    if (roll > spawn_chance)
      flags &= ~flag_spawn_passed;
    else
      flags |= flag_spawn_passed;
  }
  home_region_index = 0xFFFF;
  if (!is_static() && !is_member())
    register_by_id();
  else
    flags2 &= ~flags2_mesh_collision;
  flags2 |= flags2_transform_changed;
  byte_70 = 0;
  word_54 = 0;
}

void entity_base::unmash(mash_info& info, void* owner, uint32_t section) {
  keld_base::unmash(info, owner, section);
  // The flag words are read first because is_member() and the trigger-box bit decide below what
  // else is taken. The order of the takes has to match the order of the data.
  if (const uint8_t* word = info.take(section, 4, 4)) std::memcpy(&flags, word, 4);
  if (const uint8_t* word = info.take(section, 4, 4)) std::memcpy(&flags2, word, 4);
  first_trigger = 0;
  interfaces = nullptr;
  // Pointer words of an image hold nothing usable: the owned block would be
  // freed at tear-down and the owner followed by lookups.
  owned_block = nullptr;
  conglom_owner = nullptr;
  if (info.read_presence()) {
    uint8_t* table = info.take(section, 8, sizeof(entity_interface_table));
    if (table) {
      interfaces = reinterpret_cast<entity_interface_table*>(table);
      interfaces->unmash(info, this, section);
    }
  }
  const uint8_t* box = nullptr;
  if (!is_member()) {
    // The matrix is used in place, not copied out, so it is not a heap block of its own;
    // release_members passes true to keep tear_down_base from freeing it.
    local_po = reinterpret_cast<matrix4x4*>(info.take(section, 16, sizeof(matrix4x4)));
    if (flags & flag_has_trigger_box) box = info.take(section, 4, box_trigger_record_size);
  } else {
    local_po = nullptr;
  }
  world_po = local_po;
  // Made once the po is in place: the box starts where the entity stands.
  if (box != nullptr && local_po != nullptr) make_image_box_trigger(id, box, false);
}

void entity_base::make_image_box_trigger(uint32_t trigger_id, const uint8_t* record, bool member) {
  vector3d frame[3];
  // Ties the record size to the copy: three vectors of 12 bytes make the 36 bytes that unmash
  // takes.
  static_assert(sizeof(frame) == box_trigger_record_size);
  std::memcpy(frame, record, sizeof(frame));
  scene_entity_world().make_box_trigger(trigger_id, this, frame, member);
}

void entity_base::post_unmash() {
  parent = nullptr;
  first_child = nullptr;
  next_sibling = nullptr;
  attached = nullptr;
  if (interfaces) interfaces->post_unmash();
  init(true, 0, 0, true);
}

void entity_base::release_members() {
  tear_down_base(true);
  keld_base::release_members();
}

void entity_base::tear_down_base(bool release) {
  // 1. the interface table: one the program made is destroyed and freed, one
  // from pack data only released
  if (interfaces) {
    entity_interface_table* table = interfaces;
    // The member is cleared before the table is, so anything reached from clear() that looks at
    // this entity finds no interface table.
    interfaces = nullptr;
    table->clear();
    if (table->runtime_mark) delete table;
  }
  // 2. links
  {
    // The lock is recursive, so the link calls inside may take it again. The loop relies on
    // detach_child removing the head each time; otherwise it would not end.
    entity_lock_scope guard(entity_link_lock());
    while (first_child) detach_child(first_child);
    unlink_from_parent();
    // TODO(entity): how the owning conglomerate is told that a member went
    // (which of its lists drop it) is not known, so it is not told.
    if (attached) {
      // The array and its header are two separate blocks. The entities listed are not freed.
      heap_free(attached->items);
      heap_free(attached);
      attached = nullptr;
    }
  }
  // 3. a separate world po
  if (!(flags2 & flags2_world_po_not_owned) && world_po && world_po != local_po) heap_free(world_po);
  // Without a parent this points at the local matrix, which the test above spares and step 7 deals
  // with.
  world_po = nullptr;
  // 4. the id
  if (!is_static() && !is_member()) unregister_by_id();
  // 5. the triggers of the chain: detached, the ones made from its data destroyed
  scene_entity_world().drop_triggers(this);
  first_trigger = 0;
  // 6.
  heap_free(owned_block);
  owned_block = nullptr;
  // 7. the local po of an object the program made
  if (!release && !is_member() && !is_static()) {
    heap_free(local_po);
    local_po = nullptr;
  }
}


void entity_base::get_abs_position(vector3d& out) const { get_world_po_position(out); }

// ---- flags ----

void entity_base::set_flags(uint32_t mask, bool on) {
  // Static entities ignore the call, whatever the mask. The mask may hold several bits, which are
  // all set or all cleared.
  if (is_static()) return;
  if (on)
    flags |= mask;
  else
    flags &= ~mask;
}

void entity_base::set_flags2(uint32_t mask, bool on) {
  if (is_static()) return;
  if (on)
    flags2 |= mask;
  else
    flags2 &= ~mask;
}

// Unlike set_flags and set_flags2, this setter and the ones down to set_hero also write the bit on
// a static entity.
void entity_base::set_flag_13(bool on) { flags = on ? (flags | flag_13) : (flags & ~flag_13); }
void entity_base::set_visible(bool on, bool) { flags = on ? (flags | flag_visible) : (flags & ~flag_visible); }
void entity_base::set_character_collisions(bool on) {
  flags = on ? (flags | flag_character_collisions) : (flags & ~flag_character_collisions);
}
void entity_base::set_flag_5(bool on) { flags = on ? (flags | flag_5) : (flags & ~flag_5); }

void entity_base::set_hero(bool on) { flags2 = on ? (flags2 | flags2_hero) : (flags2 & ~flags2_hero); }

bool entity_base::try_mark_queued() {
  uint32_t old = __atomic_load_n(&flags2, __ATOMIC_RELAXED);
  do {
    if (old & flags2_queued_moved) return false;
  } while (!__atomic_compare_exchange_n(&flags2, &old, old | flags2_queued_moved, true, __ATOMIC_ACQ_REL,
                                        __ATOMIC_RELAXED));
  return true;
}

entity_base* entity_base::get_conglom_owner() {
  bool conglomerate = is_conglomerate();
  if (!is_member() && !conglomerate) return nullptr;
  // A cached owner wins, even for a conglomerate, and is returned without the lock. Otherwise the
  // search climbs the parents, taking the lock again at each level: a member under a member under
  // a conglomerate gets that conglomerate. A parent that is neither ends it with null. The result
  // is not stored.
  if (conglom_owner) return conglom_owner;
  entity_lock_scope guard(entity_link_lock());
  if (conglomerate) return this;
  if (parent) return parent->get_conglom_owner();
  return nullptr;
}

bool entity_base::blocks_ai_sight() const {
  if (flags2 & flags2_ai_sight_clear) return false;
  return !is_actor() || static_cast<const actor*>(this)->get_ai_core() == nullptr;
}

// An entity in limbo counts as lacking a region even if it is still filed in one.
bool entity_base::lacks_region() { return (flags & flag_in_limbo) || get_primary_region() == nullptr; }

void entity_base::leave_limbo() {
  // Makes a repeated call do nothing, so the list removal, script unpause and vehicle physics
  // restore run once per stay in limbo.
  if (!(flags & flag_in_limbo)) return;
  flags &= ~flag_in_limbo;
  scene_entity_world().limbo_remove(this);
  if (is_actor()) {
    const actor_extension* ext = static_cast<actor*>(this)->extension;
    if (ext && ext->entity_script) actor_script().unpause(ext->entity_script);
  }
  if (is_vehicle()) entity_interfaces().restore_vehicle_physics(this);
}

void entity_base::register_by_id() {
  // An id of 0 means no name, so such entities cannot be found by id.
  if (is_static() || is_member() || id == 0) return;
  entity_id_map_insert(id, this);
}

void entity_base::unregister_by_id() {
  // Does not test for static entities or members; tear_down_base does that before calling.
  if (id == 0) return;
  entity_id_map_erase(id, this);
  entity_id_registry_remove(&id);
}

// ---- effects ----

uint32_t entity_base::add_ise_effect(string_hash name, const matrix4x4* offset_po, string_hash attach_member,
                                     string_hash attach_value, bool kind2, bool use_world_listener,
                                     bool redirect_to_world) {
  // The request holds attach_value before attach_member, the reverse of this function's
  // parameters. Both are string_hash, so a swap would compile unnoticed.
  ise_effect_request request{name,
                             0,
                             kind2 ? 2u : 1u,
                             offset_po,
                             attach_value,
                             attach_member,
                             static_cast<uint8_t>(use_world_listener),
                             static_cast<uint8_t>(redirect_to_world)};
  return entity_interfaces().ise_request(this, request);
}

namespace {

matrix4x4 po_at(const vector4& position) {
  matrix4x4 po;
  // The identity has to come first; set afterwards, it would wipe out the position.
  po_set_identity(po);
  po_set_position_row(po, position);
  return po;
}

matrix4x4 identity_po() {
  matrix4x4 po;
  po_set_identity(po);
  return po;
}

}  // namespace

// The three closing booleans are kind2, use_world_listener and redirect_to_world, here and in the
// forms below. The matrix lives on this stack frame, so the request's pointer to it is good only
// until the call returns.
uint32_t entity_base::add_ise_effect_at(string_hash name, const vector4& position, string_hash attach_member) {
  matrix4x4 po = po_at(position);
  return add_ise_effect(name, &po, attach_member, string_hash(), false, false, false);
}
uint32_t entity_base::add_ise_effect_on(string_hash name, string_hash attach_member) {
  matrix4x4 po = identity_po();
  return add_ise_effect(name, &po, attach_member, string_hash(), false, false, false);
}
uint32_t entity_base::add_ise_effect_at_world_listened(string_hash name, const vector4& position,
                                                       string_hash attach_member) {
  matrix4x4 po = po_at(position);
  return add_ise_effect(name, &po, attach_member, string_hash(), false, true, false);
}
uint32_t entity_base::add_ise_effect_on_world_listened(string_hash name, string_hash attach_member) {
  matrix4x4 po = identity_po();
  return add_ise_effect(name, &po, attach_member, string_hash(), false, true, false);
}
uint32_t entity_base::add_ise_effect_at_kind2(string_hash name, const vector4& position, string_hash attach_member) {
  matrix4x4 po = po_at(position);
  return add_ise_effect(name, &po, attach_member, string_hash(), true, false, false);
}
uint32_t entity_base::add_ise_effect_on_kind2(string_hash name, string_hash attach_member) {
  matrix4x4 po = identity_po();
  return add_ise_effect(name, &po, attach_member, string_hash(), true, false, false);
}
// The only short form that redirects to the world; it sets the world listener too.
uint32_t entity_base::add_world_ise_effect_at(string_hash name, const vector4& position, string_hash attach_member) {
  matrix4x4 po = po_at(position);
  return add_ise_effect(name, &po, attach_member, string_hash(), false, true, true);
}

// The request's name field carries the id as its hash value.
void entity_base::stop_ise_effect(uint32_t effect_id) {
  // Starting an effect makes the interface on demand; this test avoids making one just to stop an
  // effect it could not have.
  if (!interface_table_has(this, interface_type_ise)) return;
  ise_effect_request request{string_hash(effect_id), effect_id, 3, nullptr, string_hash(), string_hash(), 0, 0};
  entity_interfaces().ise_request(this, request);
}

// ---- events ----

void entity_base::raise_event(uint32_t event_id) { ::raise_event(event_id, handle); }
// The leading :: reaches the registry's free function; the bare name would find this member
// instead.
void entity_base::raise_event_object(event* e) { ::raise_event_object(e, handle); }

uint32_t entity_base::add_callback(uint32_t event_id, event_callback_function fn, uint32_t data, bool once) {
  // Before ::, name lookup skips the parameter and finds the scope of the same name. The removal
  // functions below do not touch this bit themselves, so it does not prove that a callback is
  // still there; has_callbacks asks the registry.
  if (event_id == event_id::COLLIDE_ENTITY) flags2 |= flags2_collide_entity_callbacks;
  return add_event_callback(event_id, handle, fn, data, once);
}

uint32_t entity_base::add_script_callback(uint32_t event_id, script_instance* instance, script_function* fn,
                                          const void* argument_block, bool once) {
  if (event_id == event_id::COLLIDE_ENTITY) flags2 |= flags2_collide_entity_callbacks;
  return add_script_event_callback(event_id, handle, instance, fn, argument_block, once);
}

bool entity_base::has_callbacks(uint32_t event_id) { return event_has_callbacks(handle, event_id); }
void entity_base::remove_callback(uint32_t callback_id, uint32_t event_id) {
  // The handle goes last here but first in the script removals below. Both ids are uint32_t, so
  // swapping them would compile.
  remove_event_callbacks(callback_id, event_id, handle);
}
void entity_base::remove_script_callbacks_of_executable(const void* executable) {
  remove_script_event_callbacks_of_executable(handle, executable);
}
void entity_base::remove_script_callbacks_by_signature(uint32_t signature_hash) {
  remove_script_event_callbacks_by_signature(handle, signature_hash);
}
void entity_base::remove_script_callback_by_id(uint32_t callback_id) {
  remove_script_event_callback_by_id(handle, callback_id);
}

void entity_deactivate(entity_base* e) {
  // A null entity is passed over without a record.
  if (e != nullptr) stub_call("entity_base::deactivate");
}
