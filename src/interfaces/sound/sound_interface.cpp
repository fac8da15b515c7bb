/*
 * Gives an entity its voice in the sound layer: events are remapped, placed and posted on a game
 * object that is registered on first use. Cues and services find the interface through the
 * entity's interface table and post directly. The frame step runs in two halves: one copies what
 * it needs from the moved entities, the other matches each copy to its interface again and
 * advances it. An interface guards its state with its own recursive lock, and the process-wide
 * list has a separate one. Both halves take the world entity list's lock before an interface's.
 */
#include "interfaces/sound/sound_interface.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "core/debug/debug.h"
#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/scene_entity_container.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/events/entity_event_services.h"
#include "entity/events/event.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/services/game_state.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/standing_interface.h"
#include "script/script_manager.h"
#include "resources/mash/mash_info.h"

namespace {

recursive_lock g_sound_list_lock{};
// Null while no interface is joined, so readers have to test the pointer before using it.
std::vector<sound_interface*>* g_sound_interfaces = nullptr;
uint32_t g_registered_objects = 0;
bool g_occlusion_on = true;

// Beyond 150 units a sound is fully obstructed without a line check.
constexpr float obstruction_range_squared = 22500.0f;
// Smoothing alone only creeps towards zero, so a slide counts as over once its force is at or
// below this.
constexpr float slide_stop_force = 0.1f;

}  // namespace

const service_default_declared sound_listener_declared{interfaces_game, "listener_position",
                                                       "the sound layer's own listener"};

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
      last_listener_distance_squared(1000000.0f),
      part_table(nullptr),
      modulators{},
      tuning{0.0f, 1.0f, 2.5f, 2.5f, 1.0f, 0.0f},
      last_surface(0),
      sliding(0),
      registered(0),
      inactive(0),
      pad_119(0) {
  // Joined last, so that a thread walking the list under its lock does not meet an interface with
  // unset fields.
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
  // Absence is allowed: after release_members the interface is already out of the list when the
  // destructor's teardown comes here.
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
  // Has to come before registered is cleared, as stop_all does nothing for an unregistered object.
  // It takes the same lock again, which a recursive lock allows.
  stop_all();
  registered = 0;
  // object_id keeps its value, so a later registration uses the same id.
  sound_unregister_game_object(object_id);
  if (g_registered_objects > 0) --g_registered_objects;
}

// Writes the constructor's values again but leaves remaps and part_table alone, because they hold
// what unmash loaded. The lock is overwritten too, so no thread may hold it at this point.
void sound_interface::restore_defaults() {
  constructed = 0;
  owner = nullptr;
  lock = recursive_lock{};
  name = 0;
  object_id = no_object;
  for (float& p : impact_params) p = -1.0f;
  last_listener_distance_squared = 1000000.0f;
  modulators[0] = modulators[1] = 0;
  const float tuning_defaults[6] = {0.0f, 1.0f, 2.5f, 2.5f, 1.0f, 0.0f};
  std::copy(std::begin(tuning_defaults), std::end(tuning_defaults), tuning);
  last_surface = 0;
  sliding = 0;
  registered = 0;
  inactive = 0;
  pad_119 = 0;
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
  // With the pointer cleared, the destructor's teardown skips its delete[] calls, which suit a
  // table made with new and not one that lies in the image.
  part_table = nullptr;
  owner = nullptr;
}

void sound_interface::unmash(mash_info& info, void* owner_object, uint32_t section) {
  remaps.unmash_count(info, owner_object, section);
  remaps.unmash(info, owner_object, section);
  // Stays null until the last block has been read, so a load that fails half way leaves no table
  // instead of one with missing arrays.
  part_table = nullptr;
  if (!info.ok() || !info.read_presence()) return;
  auto* table = reinterpret_cast<sound_part_table*>(info.take(section, 4, sizeof(sound_part_table)));
  if (table == nullptr) return;
  // Only the count is cut, so 12 becomes 10. The two arrays below are read with ten entries
  // whatever the count says; a table of 3 parts still takes up ten.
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
  // The frame step holds this lock throughout, so the owner cannot be exchanged in the middle of
  // it.
  recursive_lock_guard guard(&lock);
  return generic_interface::set_owner(e);
}

uint32_t sound_interface::get_game_object_id() {
  recursive_lock_guard guard(&lock);
  // Taken under the lock, so two threads asking first at the same moment get one id. An id does
  // not mean the object is registered; that is what registered tells.
  if (object_id == no_object) object_id = sound_new_game_object_id();
  return object_id;
}

bool sound_interface::register_game_object() {
  recursive_lock_guard guard(&lock);
  // False also covers an object that is registered already, so it is not a failure in itself.
  // Without an owner nothing is registered, and the next post tries again.
  if (sound_system_off || registered != 0 || owner == nullptr) return false;
  sound_register_game_object(get_game_object_id());
  registered = 1;
  // TODO(audio): the sound layer's own set-up of a new object (its listener
  // mask, its environment) is not known, so none is made.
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
  if (g_game_state.cut_scene_playing) {
    entity_base* stand_in = nullptr;
    if (owner->is_a(conglomerate::mash_class_hash)) {
      auto* body = static_cast<conglomerate*>(owner);
      const int16_t pelvis = body->find_member_index(compute_string_hash("BIP01 PELVIS"));
      stand_in = pelvis >= 0 ? body->get_member_entity(pelvis) : owner->first_child;
    }
    if (stand_in == nullptr) return;
    from = stand_in;
    // TODO(entity): where the stand-in keeps its bounding centre is not
    // known, so its visual centre stands for it.
  }
  if (from->is_a(entity::mash_class_hash))
    static_cast<entity*>(from)->get_visual_centre(position);
  else
    from->get_abs_position(position);
}

bool sound_interface::post_event(uint32_t event, bool only_remapped) {
  recursive_lock_guard guard(&lock);
  if (registered == 0) register_game_object();
  vector3d position, orientation;
  // Without an owner the two vectors are not filled in; post_event_at then skips the placement and
  // does not read them.
  if (owner != nullptr) get_emitter_position(position, orientation);
  return post_event_at(event, only_remapped, position, orientation);
}

bool sound_interface::post_event_at(uint32_t event, bool only_remapped, const vector3d& position,
                                    const vector3d& orientation) {
  recursive_lock_guard guard(&lock);
  if (registered == 0) register_game_object();
  // Placed before the post, so that the event does not start where an earlier one left the object.
  if (owner != nullptr) sound_set_position(get_game_object_id(), position, orientation);
  // The first matching pair decides, and its replacement is not looked up in turn: with pairs 1 to
  // 2 and 2 to 3, event 1 posts 2.
  for (const sound_event_remap& pair : remaps)
    if (pair.event == event) return sound_post_event(pair.replacement, get_game_object_id()) != 0;
  if (only_remapped) return false;
  return sound_post_event(event, get_game_object_id()) != 0;
}

bool sound_interface::set_rtpc(uint32_t parameter, float value) {
  recursive_lock_guard guard(&lock);
  // Unlike a post, this does not register the object. A value set before the first post is dropped
  // and not kept for later.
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
  // Duplicates are not looked for: adding link 7 twice fills both slots, and a single
  // remove_modulator(7) empties both.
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
  // The part is checked against the ten stored columns, not against part_count. A stored -1 and a
  // missing table look the same to the caller.
  if (part_table == nullptr || array < 0 || array >= 5 || part < 0 || part >= 10) return -1.0f;
  return part_table->params[array][part];
}

void sound_interface_update_all_modulators(float dt) {
  recursive_lock_guard guard(&g_sound_list_lock);
  sound_modulators_advance(dt);
}

void sound_interface::teardown(bool keep) {
  // Out of the list first, so that nobody walking it finds the interface while its object and
  // table are being released.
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
  // The cast relies on the entry under interface_type_sound being a sound_interface. The plain
  // lookups use dynamic_cast instead and make nothing when the entity has none.
  return static_cast<sound_interface*>(
      interface_table_get_or_create(e, interface_type_sound, []() -> generic_interface* { return new sound_interface(); }));
}

namespace {

void sound_actor_answers(entity_interface_services& s) {
  s.sound_post_event = [](entity_base* e, uint32_t event_name) {
    if (auto* si = dynamic_cast<sound_interface*>(entity_get_interface(e, interface_type_sound)))
      si->post_event(event_name, false);
  };
  s.sound_set_rtpc = [](entity_base* e, uint32_t name, float value) {
    if (auto* si = dynamic_cast<sound_interface*>(entity_get_interface(e, interface_type_sound)))
      si->set_rtpc(name, value);
  };
}

}  // namespace

void sound_set_occlusion_enabled(bool on) { g_occlusion_on = on; }
bool sound_occlusion_enabled() { return g_occlusion_on; }

// Views tuning[1] to tuning[4] as one sound_value. With the default words it starts at current 1,
// both rates 2.5 and target 1, so a new sound starts fully obstructed and eases from there.
sound_value& sound_interface::obstruction() {
  static_assert(sizeof(sound_value) == 4 * sizeof(float));
  return *reinterpret_cast<sound_value*>(&tuning[1]);
}

uint32_t sound_interface::remap_event(uint32_t event) const {
  for (const sound_event_remap& pair : remaps)
    if (pair.event == event) return pair.replacement;
  return event;
}

uint32_t sound_interface::remap_member_event(uint32_t member_type, uint32_t event) const {
  if (part_table == nullptr || part_table->remaps == nullptr || part_table->part_names == nullptr) return event;
  // The search goes on past a part of the right name that lacks the event, so a second entry of
  // that name can still answer.
  for (uint32_t i = 0; i < part_table->part_count && i < 10; ++i) {
    if (part_table->part_names[i] != member_type) continue;
    for (const sound_event_remap& pair : part_table->remaps[i])
      if (pair.event == event) return pair.replacement;
  }
  return event;
}

namespace {

sound_interface* sound_of(entity_base* e) {
  return e != nullptr ? dynamic_cast<sound_interface*>(entity_get_interface(e, interface_type_sound)) : nullptr;
}

// A member of a conglomerate takes its events from the root's member map;
// anything else from its own interface.
uint32_t slide_event_for(sound_interface& si, uint32_t event) {
  entity_base* owner = si.owner;
  if (owner != nullptr && owner->is_member()) {
    // When the root has no sound interface, the member's own remaps below decide. When it has one,
    // they are not consulted, even if the root's table holds no entry.
    if (sound_interface* root = sound_of(owner->get_member_root())) {
      string_hash type;
      owner->get_type_hash(type);
      return root->remap_member_event(type.value, event);
    }
  }
  return si.remap_event(event);
}

}  // namespace

// have_owner and have_standing tell the later step how far the copy got. When have_owner is false
// the position fields were not written here and must not be used.
void sound_interface::frame_inputs(sound_emitter_inputs& out) {
  recursive_lock_guard guard(&lock);
  out.interface_key = this;
  out.have_owner = false;
  out.have_standing = false;
  out.terrain = -1;
  if (inactive != 0 || owner == nullptr) return;
  out.have_owner = true;
  get_emitter_position(out.emitter_position, out.emitter_orientation);
  owner->get_abs_position(out.owner_position);
  out.hero = owner->is_hero();
  standing_interface* standing = find_standing_interface(owner);
  if (standing == nullptr) return;
  out.have_standing = true;
  if (standing->is_standing()) {
    entity_base* parent = standing->get_standing_parent();
    // An entity underfoot gives its own terrain; the surface id counts only without one. An owner
    // that is not standing keeps the -1 set above.
    out.terrain = parent != nullptr ? interfaces_game().entity_terrain(parent) : standing->surface_id;
  }
}

void sound_interface::frame_advance(float dt) {
  // Held over the copy and the step together, so that set_owner on another thread cannot come
  // between them.
  recursive_lock_guard guard(&lock);
  sound_emitter_inputs in;
  frame_inputs(in);
  frame_advance(dt, in);
}

void sound_interface::frame_advance(float dt, const sound_emitter_inputs& in) {
  recursive_lock_guard guard(&lock);
  if (inactive != 0) {
    sliding = 0;
    return;
  }
  // Nothing was copied of an owner that came or woke after the copy: it
  // advances with the next frame's.
  if (owner == nullptr || !in.have_owner) return;

  // Placement and obstruction.
  if (!g_occlusion_on) {
    sound_set_obstruction(get_game_object_id(), 0, 0.0f, 0.0f);
  } else {
    sound_set_position(get_game_object_id(), in.emitter_position, in.emitter_orientation);
    vector3d listener;
    const vector3d owner_position = in.owner_position;
    const bool heard = interfaces_game().listener_position(&listener);
    // Without a listener the last known distance is kept, and the obstruction below is left as it
    // was.
    const float d2 = heard ? vector3d_sub(owner_position, listener).length_squared() : listener_distance_squared();
    listener_distance_squared() = d2;
    // The hero's own voice is never obstructed.
    if (heard && !in.hero) {
      sound_value& o = obstruction();
      // current moves before the new target is worked out, so it follows the target of the frame
      // before.
      sound_value_approach(o, dt);
      o.target = 1.0f;
      // With a clear line the target grows with the square of the distance: 75 units give 5625 /
      // 22500 = 0.25. A blocked line leaves it at 1. The distance is tested first, which spares
      // far sounds the line check.
      if (d2 < obstruction_range_squared && !interfaces_game().line_blocked(listener, owner_position))
        o.target = d2 / obstruction_range_squared;
      sound_set_obstruction(get_game_object_id(), 0, o.current, 0.0f);
    }
  }

  // The slide: started only by an entity-specific "slide".
  const uint32_t slide = compute_string_hash("slide");
  // A force of exactly 0 means that no slide is running, so lasting input does not post the start
  // event again every frame.
  if (slide_input() > 0.0f && slide_force() == 0.0f) {
    const uint32_t event = slide_event_for(*this, slide);
    if (event != slide) {
      post_event_at(event, false, in.emitter_position, in.emitter_orientation);
      sliding = 1;
    }
  }
  if (sliding != 0) {
    // At dt 0.01 the exponent is 1 and k is 0.8: an input of 1 lifts the force from 0 to 0.8, and
    // two frames without input bring it to 0.16 and then 0.032, which ends the slide.
    const float k = std::pow(slide_smoothing_base(), 100.0f * dt);
    slide_force() += (slide_input() - slide_force()) * k;
    // Input counts for one frame. Whoever feeds the slide has to write it again before the next,
    // or the force dies away.
    slide_input() = 0.0f;
    set_rtpc(slide_event_for(*this, compute_string_hash("slide_force")), slide_force());
    if (slide_force() <= slide_stop_force) {
      // Has to be exactly 0, because the start test above compares for equality; a leftover 0.032
      // would keep the next slide from starting.
      slide_force() = 0.0f;
      post_event_at(slide_event_for(*this, compute_string_hash("slide_stop")), false, in.emitter_position,
                    in.emitter_orientation);
      sliding = 0;
    }
  }

  // The floor's terrain.
  if (!in.have_standing) return;
  const int32_t index = in.terrain;
  uint32_t surface = compute_string_hash("DEFAULT");
  if (const char* terrain = interfaces_game().terrain_name(index)) surface = compute_string_hash(terrain);
  if (surface == last_surface) return;
  const uint32_t state = surface == compute_string_hash("default") ? compute_string_hash("concrete") : surface;
  // The floor can be the first thing this object is used for, before any event has registered it.
  if (registered == 0) register_game_object();
  sound_set_switch(compute_string_hash("terrain_type"), state, get_game_object_id());
  // Stores the hash from before the swap to concrete, the form the test above compares. Storing
  // state would send the switch again every frame on default ground.
  last_surface = surface;
}

// Keeps the clamp in sound_interface_moved_entities_inputs from cutting short a list that is
// filled to its capacity.
static_assert(sound_moved_entity_capacity == moved_entity_list_capacity);

namespace {

// Without a world (tests, the front end) nothing destroys entities under
// the step, and a lock of its own stands in.
recursive_lock& moved_entities_lock() {
  static recursive_lock no_world_lock{};
  world_entity_list* list = g_game_state.world_entities;
  return list != nullptr ? list->lock : no_world_lock;
}

}  // namespace

// Writes one record for each interface, the entity's before its children's. A child's record
// carries the parent's handle and is told apart by member and interface_key, so a conglomerate
// with two voiced children gives three records with one handle.
void sound_interface_moved_entities_inputs(const uint32_t* handles, uint32_t count,
                                           std::vector<sound_emitter_inputs>& out) {
  out.clear();
  if (handles == nullptr || count == 0) return;
  if (count > sound_moved_entity_capacity) count = sound_moved_entity_capacity;
  recursive_lock_guard guard(&moved_entities_lock());
  for (uint32_t i = 0; i < count; ++i) {
    entity_base* e = entity_base_from_handle(handles[i]);
    sound_interface* si = sound_of(e);
    // This passes over the children as well: they are reached only through a conglomerate that has
    // a sound interface itself.
    if (si == nullptr) continue;
    sound_emitter_inputs own;
    own.handle = handles[i];
    si->frame_inputs(own);
    out.push_back(own);
    if (!e->is_a(conglomerate::mash_class_hash)) continue;
    for (entity_base* child = e->first_child; child != nullptr; child = child->next_sibling)
      if (sound_interface* theirs = sound_of(child)) {
        sound_emitter_inputs member;
        member.handle = handles[i];
        member.member = true;
        theirs->frame_inputs(member);
        out.push_back(member);
      }
  }
}

// interface_key is compared but not read through, since the interface it named may be gone; the
// one advanced is found again from the handle. Interface locks are taken inside the list's lock,
// and code that takes the two the other way round while this runs could deadlock.
void sound_interface_moved_entities_advance(float dt, const sound_emitter_inputs* emitters, uint32_t count) {
  if (emitters == nullptr || count == 0) return;
  recursive_lock_guard guard(&moved_entities_lock());
  for (uint32_t i = 0; i < count; ++i) {
    const sound_emitter_inputs& in = emitters[i];
    // An entity gone since the copy, or an interface no longer its own or
    // its child's, is passed over.
    entity_base* e = entity_base_from_handle(in.handle);
    if (e == nullptr) continue;
    sound_interface* si = nullptr;
    if (!in.member) {
      si = sound_of(e);
    } else if (e->is_a(conglomerate::mash_class_hash)) {
      for (entity_base* child = e->first_child; child != nullptr && si == nullptr; child = child->next_sibling)
        if (sound_interface* theirs = sound_of(child); theirs == in.interface_key) si = theirs;
    }
    if (si == nullptr || si != in.interface_key) continue;
    si->frame_advance(dt, in);
  }
}

// The entries look the interface up on each call and hold on to none, so a handle that no longer
// resolves gives a plain refusal. True from handle_stop_all or handle_link_modulator says only
// that an interface was found, not that a sound was playing or a slot was free.
void sound_interface_install_sound_layer_services() {
  sound_entity_services s{};
  s.event_and_object = [](entity_base* e, uint32_t event, uint32_t* remapped, uint32_t* object) {
    sound_interface* si = sound_of(e);
    if (si == nullptr) return false;
    *remapped = si->remap_event(event);
    *object = si->get_game_object_id();
    return true;
  };
  s.post_event = [](entity_base* e, uint32_t event) {
    sound_interface* si = sound_of(e);
    return si != nullptr && si->post_event(event, false);
  };
  s.moved_entities_advance = sound_interface_moved_entities_advance;
  s.handle_state = [](uint32_t handle) -> uint32_t {
    entity_base* e = handle != 0 ? entity_base_from_handle(handle) : nullptr;
    if (e == nullptr) return sound_handle_gone;
    sound_interface* si = sound_of(e);
    if (si == nullptr) return sound_handle_no_interface;
    return si->registered != 0 ? sound_handle_ready : sound_handle_unregistered;
  };
  s.handle_post = [](uint32_t handle, uint32_t event) {
    sound_interface* si = handle != 0 ? sound_of(entity_base_from_handle(handle)) : nullptr;
    return si != nullptr && si->post_event(event, false);
  };
  s.handle_rtpc = [](uint32_t handle, uint32_t name, float value) {
    sound_interface* si = handle != 0 ? sound_of(entity_base_from_handle(handle)) : nullptr;
    return si != nullptr && si->set_rtpc(name, value);
  };
  s.handle_stop_all = [](uint32_t handle) {
    sound_interface* si = handle != 0 ? sound_of(entity_base_from_handle(handle)) : nullptr;
    if (si == nullptr) return false;
    si->stop_all();
    return true;
  };
  s.handle_link_modulator = [](uint32_t handle, uint32_t link, bool add) {
    sound_interface* si = handle != 0 ? sound_of(entity_base_from_handle(handle)) : nullptr;
    if (si == nullptr) return false;
    if (add)
      si->add_modulator(link);
    else
      si->remove_modulator(link);
    return true;
  };
  sound_entity.install(s);
}

void sound_interface_remove_sound_layer_services() { sound_entity.reset(); }

// Works by posting an event, so unlike stop_all it can register the object and goes through the
// remaps. A member is reached only when the owner's part table has a replacement for its type.
void sound_interface::stop_all_sounds() {
  recursive_lock_guard guard(&lock);
  const uint32_t stop = compute_string_hash("stop_all_sounds");
  post_event(stop, false);
  if (owner == nullptr || !owner->is_a(conglomerate::mash_class_hash)) return;
  for (entity_base* member = owner->first_child; member != nullptr; member = member->next_sibling) {
    sound_interface* theirs = sound_of(member);
    if (theirs == nullptr) continue;
    string_hash type;
    member->get_type_hash(type);
    const uint32_t replacement = remap_member_event(type.value, stop);
    // Getting the same event back is how a missing replacement shows. The post then goes through
    // the member's own remaps as well.
    if (replacement != stop) theirs->post_event(replacement, false);
  }
}

// ---- the entity layer's animation cues ----

namespace {

// An anim_event's first parameter (kind, value); none for other events.
bool first_param(event* ev, uint32_t* kind, uint32_t* value) {
  // The class is checked before the cast, as another event has no records to read. The outputs are
  // written only on success, so callers set them to 0 first.
  if (ev == nullptr ||
      (ev->get_class_hash() != anim_event::mash_class_hash && !ev->derives_from(anim_event::mash_class_hash)))
    return false;
  auto* a = static_cast<anim_event*>(ev);
  if (a->records == nullptr || a->record_count == 0) return false;
  *kind = a->records[0].name.value;
  *value = a->records[0].value;
  return true;
}

actor* live_actor_with_ai(entity_base* e) {
  if (e == nullptr || !e->is_a(actor::mash_class_hash)) return nullptr;
  auto* a = static_cast<actor*>(e);
  return a->is_alive() && a->get_ai_core() != nullptr ? a : nullptr;
}

// Points at the script variable's own storage, so it has to be cleared before that goes, or the
// next hero step would write through a stale pointer.
float* g_steps_taken = nullptr;

// The effect is added before any check on the entity. The test for a live actor with an AI core is
// in play_footstep and governs only the step count and the sound.
void cue_footstep(event*, entity_base* e, bool left) {
  e->add_ise_effect_on(string_hash(left ? "footstepL" : "footstepR"), string_hash());
  play_footstep(e);
}

void cue_hand_plant(event*, entity_base* e) {
  if (live_actor_with_ai(e) == nullptr) return;
  if (sound_interface* si = sound_of(e)) si->post_event(compute_string_hash("hand_slap"), false);
}

void cue_play_sound(event* ev, entity_base* e) {
  uint32_t kind = 0, value = 0;
  // Other kinds are turned away before the interface is made, so such an event does not leave the
  // entity with a new one it has no use for.
  if (!first_param(ev, &kind, &value) || (kind != 1 && kind != 2)) return;
  if (sound_interface* si = create_sound_interface_on_demand(e)) si->post_event(value, false);
}

void cue_trail(event* ev, entity_base* e, uint32_t index) {
  if (index >= ise_interface::trail_count) return;
  ise_interface* ise = create_ise_interface_on_demand(e);
  if (ise == nullptr) return;
  uint32_t kind = 0, value = 0;
  // Only kind 1 sets an effect. Anything else, an event without parameters included, ends the
  // trail.
  if (first_param(ev, &kind, &value) && kind == 1)
    ise->set_trail_effect(value, index);
  else
    ise->stop_trail(index);
}

}  // namespace

void play_footstep(entity_base* e) {
  actor* a = live_actor_with_ai(e);
  if (a == nullptr) return;
  if (a->is_hero()) {
    // Looked up once and kept; a miss is tried again on the next step.
    if (g_steps_taken == nullptr && g_script_manager != nullptr)
      g_steps_taken = reinterpret_cast<float*>(g_script_manager->find_var("gv_number_steps_taken_literally"));
    if (g_steps_taken != nullptr) *g_steps_taken += 1.0f;
  }
  // No interface is made here, so a hero without one has the step counted above but is not heard.
  if (sound_interface* si = sound_of(a)) si->post_event(compute_string_hash("play_footstep"), false);
}

// Fills in only its own entries and leaves the rest of s as the caller passed it.
void sound_interface_entity_answers(entity_interface_services& s) {
  sound_actor_answers(s);
  s.footstep = cue_footstep;
  s.hand_plant = cue_hand_plant;
  s.play_sound = cue_play_sound;
  s.trail = cue_trail;
}

// The next hero step looks the variable up again, so a call made while it can still be found holds
// only until then.
void sound_interface_forget_steps() { g_steps_taken = nullptr; }
