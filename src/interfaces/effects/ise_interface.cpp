/*
 * Maps the effect names an entity asks for to the ones it should play, and starts or stops them in
 * the entity's effect container. A request enters through entity_effect_request, passes
 * handle_request and the virtual resolve_effect_name, and ends in a call on interfaces_world().
 * Container and listener exist only between set_owner with an entity and the next teardown, and
 * set_owner has to follow post_unmash, which nulls both without freeing them. Interfaces that use
 * trails also join one shared list, guarded by a recursive lock, which the frame update walks.
 */
#include "interfaces/effects/ise_interface.h"
#include "entity/model/services/game_state.h"
#include "interfaces/variant/variant_mash_classes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/generic_anim_by_filename.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/entity_math.h"
#include "interfaces/combo_interface.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/rpg_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/script_data_interface.h"
#include "interfaces/time_interface.h"
#include "interfaces/tentacle_interface.h"
#include "resources/mash/mash_info.h"
#include "resources/classes/mash_class_registry.h"


// While this is null, redirected requests return 0 and a request for the world's listener goes on
// without one.
entity_base* ise_world_entity = nullptr;

namespace {

// The interfaces with trails, walked once per frame; made on first use and
// freed when the last one leaves.
recursive_lock trail_lock{};
// Read and changed under trail_lock; null stands for an empty list.
std::vector<ise_interface*>* trail_list = nullptr;

// Holds the lock until the scope ends, whichever return is taken. The lock must be recursive: the
// frame walk holds it while update_trails calls stop_trail, which enters it again through
// register_for_trails.
struct lock_scope {
  explicit lock_scope(recursive_lock* l) : lock(l) { recursive_lock_enter(lock); }
  ~lock_scope() { recursive_lock_release(lock); }
  recursive_lock* lock;
};

// Indexed by trail slot, so slot 0 is tested against TRAIL_1 and slot 3 against TRAIL_4.
const uint32_t trail_names[ise_interface::trail_count] = {
    compute_string_hash("TRAIL_1"), compute_string_hash("TRAIL_2"), compute_string_hash("TRAIL_3"),
    compute_string_hash("TRAIL_4")};

// Effects that only entities whose data names a replacement play.
const uint32_t special_names[] = {compute_string_hash("footstepL"), compute_string_hash("footstepR"),
                                  compute_string_hash("got_hit_effect"), compute_string_hash("death_effect")};

// The list is value-initialised (empty, no storage) by its owner's constructor.
void init_list(mash_ptr_vector<ise_interface::effect_entry>& list) {
  list.owns_elements = 1;
}

// Looks the interface up without making one, for callers that have nothing to do when the entity
// has none.
ise_interface* interface_of(entity_base* e) {
  return e != nullptr ? static_cast<ise_interface*>(entity_get_interface(e, interface_type_ise)) : nullptr;
}

}  // namespace

// ---- construction and teardown ----

ise_interface::ise_interface()
    : trails_registered(0), container(nullptr), listener(nullptr), next_request_id(0), trail_ids{}, trail_keep{},
      name_remaps(), capacity(default_capacity) {
  init_list(name_remaps);
}

ise_interface::~ise_interface() { release_base(); }

// Reached from both release_members and the destructor, so each pointer is nulled once released
// and a second run finds nothing left to free.
void ise_interface::release_base() {
  // The container was created with a pointer to the listener, so it goes first.
  if (container != nullptr) interfaces_world().ise_destroy_container(container);
  container = nullptr;
  delete listener;
  listener = nullptr;
  // A released interface left in the list would be called through a dangling pointer by the next
  // frame walk.
  leave_trail_list();
  name_remaps.clear();
  owner = nullptr;
}

// The run-time fields are overwritten, not freed, because what they hold after loading is not a
// live object. The capacity is kept as loaded and sizes the container that set_owner makes later.
void ise_interface::post_unmash() {
  generic_interface::post_unmash();
  owner = nullptr;
  name_remaps.post_unmash_elements();
  container = nullptr;
  listener = nullptr;
  next_request_id = 0;
  trails_registered = 0;
  std::memset(trail_ids, 0, sizeof(trail_ids));
  std::memset(trail_keep, 0, sizeof(trail_keep));
}

void ise_interface::release_members() {
  release_base();
  entity_base_interface::release_members();
}

// The subclasses call this before reading their own lists, so the base list is read first from the
// section.
void ise_interface::unmash(mash_info& info, void* owner_object, uint32_t section) {
  name_remaps.unmash_count(info, owner_object, section);
  name_remaps.unmash(info, owner_object, section);
}

// Tears down the old container and listener before building new ones, even when the same entity is
// set again, so effects in the old container do not carry over. A null entity only tears down.
entity_base* ise_interface::set_owner(entity_base* e) {
  owner = e;
  if (container != nullptr) interfaces_world().ise_destroy_container(container);
  delete listener;
  listener = nullptr;
  container = nullptr;
  if (e == nullptr) return e;
  if (e->is_conglomerate())
    listener = new IseConglomerateListener(e);
  else
    listener = new IseEntityBaseListener(e);
  // The listener has to exist by now, since the container is created around it.
  container = interfaces_world().ise_create_container(listener, capacity);
  return e;
}

// ---- names ----

bool ise_interface::find_in(const mash_ptr_vector<effect_entry>& list, uint32_t name, uint32_t& out) {
  // The first matching entry wins and out is left alone when none matches. The result is a bool
  // because a replacement of 0 is a valid find that means play nothing.
  if (list.data == nullptr) return false;
  for (uint32_t i = 0; i < list.count; ++i) {
    const effect_entry* entry = list.data[i];
    if (entry != nullptr && entry->from == name) {
      out = entry->to;
      return true;
    }
  }
  return false;
}

uint32_t ise_interface::resolve_base(uint32_t name) {
  if (owner != nullptr && owner->is_member()) {
    // The conglomerate answers through its virtual resolve_effect_name, so its variant or suit
    // lists apply to its members, and a member's own list is used only when the conglomerate has
    // no effect interface.
    ise_interface* conglomerate_effects = interface_of(owner->get_conglom_owner());
    // The comparison with this stops a call that would otherwise recurse without end.
    if (conglomerate_effects != nullptr && conglomerate_effects != this)
      return conglomerate_effects->resolve_effect_name(name);
  }
  uint32_t replaced = 0;
  // The list is searched before the special names: footstepL with an entry plays its replacement,
  // and without one resolves to 0.
  if (find_in(name_remaps, name, replaced)) return replaced;
  for (uint32_t special : special_names)
    if (name == special) return 0;
  return name;
}

uint32_t ise_interface::resolve_effect_name(uint32_t name) { return resolve_base(name); }

// ---- effects ----

void ise_interface::kill_all_effects() {
  if (container != nullptr) interfaces_world().ise_kill_all(container);
}

void ise_interface::stop_all_effects() {
  if (container != nullptr) interfaces_world().ise_stop_all(container);
}

uint32_t ise_interface::next_effect_id() {
  // After 0xFFFFFFFF the counter wraps to 0, which means no effect, so it steps on to 1.
  if (++next_request_id == 0) ++next_request_id;
  return next_request_id;
}

uint32_t ise_interface::handle_request(const ise_effect_request& request) {
  // A stop finds its effect by id, so its name is passed on unresolved.
  const uint32_t resolved = request.kind == 3 ? request.name.value : resolve_effect_name(request.name.value);
  if (request.redirect_to_world) {
    if (resolved == 0) return 0;
    ise_interface* world_effects = create_ise_interface_on_demand(ise_world_entity);
    if (world_effects == nullptr) return 0;
    // The request is const, so a copy carries the resolved name. The world's interface resolves
    // that name once more by its own rules, so a start can be replaced twice.
    ise_effect_request redirected = request;
    redirected.name = string_hash(resolved);
    // Left set, this would make the world's interface redirect to itself without end.
    redirected.redirect_to_world = 0;
    return world_effects->handle_request(redirected);
  }
  Ise::Listener* override_listener = nullptr;
  // The effect still goes into this entity's container; only the listener handed over with it is
  // the world's.
  if (request.use_world_listener) {
    if (ise_interface* world_effects = create_ise_interface_on_demand(ise_world_entity))
      override_listener = world_effects->get_listener();
  }
  switch (request.kind) {
    case 1:
    case 2:
      // Tested before next_effect_id, so a request that plays nothing uses up no id.
      if (resolved == 0 || container == nullptr) return 0;
      return interfaces_world().ise_spawn(container, next_effect_id(), resolved, request.offset_po, request.attach_value.value,
                                 request.attach_member.value, override_listener);
    case 3:
      if (container != nullptr) interfaces_world().ise_stop(container, request.id);
      return 0;
    default:
      return 0;
  }
}

// ---- trails ----

void ise_interface::register_for_trails() {
  lock_scope scope(&trail_lock);
  // Tested under the lock, so repeated calls add the interface once. It then stays listed until
  // release_base, even with all its trails stopped.
  if (trails_registered) return;
  if (trail_list == nullptr) trail_list = new std::vector<ise_interface*>();
  trail_list->push_back(this);
  trails_registered = 1;
}

void ise_interface::leave_trail_list() {
  if (!trails_registered) return;
  lock_scope scope(&trail_lock);
  if (trail_list != nullptr) {
    auto it = std::find(trail_list->begin(), trail_list->end(), this);
    if (it != trail_list->end()) trail_list->erase(it);
    if (trail_list->empty()) {
      delete trail_list;
      trail_list = nullptr;
    }
  }
  trails_registered = 0;
}

// The old effect in the slot is stopped first, so a slot never runs two. A name of 0 just empties
// the slot.
void ise_interface::set_trail_effect(uint32_t name, uint32_t k) {
  if (k >= trail_count) return;
  register_for_trails();
  if (trail_ids[k] != 0) {
    if (owner != nullptr) owner->stop_ise_effect(trail_ids[k]);
    trail_ids[k] = 0;
  }
  if (name != 0 && owner != nullptr) {
    trail_ids[k] = owner->add_ise_effect_on_kind2(string_hash(name), string_hash());
    // Spares the new trail from the parameter test in the next update_trails, as the owner may not
    // yet be in the state that names it.
    trail_keep[k] = 1;
  }
}

void ise_interface::stop_trail(uint32_t k) {
  if (k >= trail_count) return;
  // Registers even when the slot turns out to be empty. Called from the frame walk, the interface
  // is already listed, so the list does not change under the loop.
  register_for_trails();
  if (trail_ids[k] == 0) return;
  if (owner != nullptr) owner->stop_ise_effect(trail_ids[k]);
  trail_ids[k] = 0;
}

void ise_interface::stop_all_trails() {
  for (uint32_t k = 0; k < trail_count; ++k) stop_trail(k);
  std::memset(trail_keep, 0, sizeof(trail_keep));
}

// A trail lasts as long as the animation states its owner passes through
// name its parameter. The parameters are tested only when the owner's layer
// 0 has just entered a state (or its animation system asks for the test)
// and no cut scene plays; a trail started this frame is kept once whatever
// the state says, and a hidden actor loses every trail. Owners that are not
// actors keep their trails until stopped.
void ise_interface::update_trails() {
  if (owner != nullptr && owner->is_actor()) {
    auto* a = static_cast<actor*>(owner);
    // For example, a trail set in slot 1 has its keep flag set and passes the first update, which
    // then clears the flag. At a later update with the check open, a state without TRAIL_2 stops
    // it.
    if (interfaces_ai().trail_check_open(a) && !g_game_state.cut_scene_playing) {
      for (uint32_t k = 0; k < trail_count; ++k)
        if (trail_ids[k] != 0 && !trail_keep[k] && !interfaces_ai().state_has_float_param(a, trail_names[k]))
          stop_trail(k);
    }
    // The keep flags are not consulted here, so a trail started this frame is stopped too.
    if (!a->is_visible_now())
      for (uint32_t k = 0; k < trail_count; ++k) stop_trail(k);
  }
  // Has to come after the test above, which reads the flags. It runs for every owner, actor or
  // not.
  std::memset(trail_keep, 0, sizeof(trail_keep));
}

void ise_interfaces_frame_update() {
  lock_scope scope(&trail_lock);
  if (trail_list == nullptr) return;
  for (size_t i = 0; i < trail_list->size(); ++i) {
    ise_interface* iface = (*trail_list)[i];
    // An owner in limbo is skipped whole, so its trails and their keep flags stay as they are
    // until it comes back.
    if (iface->owner != nullptr && !(iface->owner->flags & entity_base::flag_in_limbo)) iface->update_trails();
  }
}

uint32_t ise_trail_list_count() {
  lock_scope scope(&trail_lock);
  return trail_list != nullptr ? static_cast<uint32_t>(trail_list->size()) : 0;
}

// The listeners live in ise_listeners.cpp.

// ---- variants ----

ise_variant_interface::~ise_variant_interface() { clear_lists(); }

// Empties the lists but does not free the array that holds them, which is part of the loaded data.
// It runs from release_members and again from the destructor.
void ise_variant_interface::clear_lists() {
  if (variant_lists != nullptr)
    for (uint32_t i = 0; i < variant_slots; ++i) variant_lists[i].clear();
}

void ise_variant_interface::post_unmash() {
  ise_interface::post_unmash();
  // Every one of the 8 lists is loaded, whatever the count in use says.
  if (variant_lists != nullptr)
    for (uint32_t i = 0; i < variant_slots; ++i) variant_lists[i].post_unmash_elements();
}

void ise_variant_interface::release_members() {
  clear_lists();
  ise_interface::release_members();
}

// The reads follow a fixed order: the base list, the array of 8 lists, the entries of each list in
// turn, then the 8 variant names.
void ise_variant_interface::unmash(mash_info& info, void* owner_object, uint32_t section) {
  ise_interface::unmash(info, owner_object, section);
  variant_lists = reinterpret_cast<mash_ptr_vector<effect_entry>*>(
      info.take_array(section, 4, variant_slots, sizeof(mash_ptr_vector<effect_entry>)));
  if (variant_lists != nullptr) {
    for (uint32_t i = 0; i < variant_slots; ++i) {
      variant_lists[i].unmash_count(info, owner_object, section);
      variant_lists[i].unmash(info, owner_object, section);
    }
  }
  variant_ids = reinterpret_cast<uint32_t*>(info.take_array(section, 4, variant_slots, sizeof(uint32_t)));
  // Lists cannot be matched to a variant without their names, so they are dropped together and the
  // later steps see no lists.
  if (variant_ids == nullptr) variant_lists = nullptr;
}

uint32_t ise_variant_interface::resolve_effect_name(uint32_t name) {
  if (variant != 0 && variant_lists != nullptr && variant_ids != nullptr) {
    // The count is loaded data, so it is capped at the array size: a count of 12 searches 8.
    const uint32_t used = std::min(variant_count, variant_slots);
    for (uint32_t i = 0; i < used; ++i) {
      if (variant_ids[i] != variant) continue;
      uint32_t replaced = 0;
      if (find_in(variant_lists[i], name, replaced)) return replaced;
      // The first slot with the current variant's name decides; a name missing from its list falls
      // through to the base rules, not to a later slot.
      break;
    }
  }
  return resolve_base(name);
}

// ---- suits and upgrade levels ----

red_and_black_ise_interface::red_and_black_ise_interface() : lists() {
  for (auto& list : lists) init_list(list);
}

red_and_black_ise_interface::~red_and_black_ise_interface() = default;

void red_and_black_ise_interface::post_unmash() {
  ise_interface::post_unmash();
  for (auto& list : lists) list.post_unmash_elements();
}

void red_and_black_ise_interface::release_members() {
  for (auto& list : lists) list.clear();
  ise_interface::release_members();
}

// Seven lists follow the base's, in the order of the enum: red suit, black suit, then upgrade
// levels 1 to 5.
void red_and_black_ise_interface::unmash(mash_info& info, void* owner_object, uint32_t section) {
  ise_interface::unmash(info, owner_object, section);
  for (auto& list : lists) {
    list.unmash_count(info, owner_object, section);
    list.unmash(info, owner_object, section);
  }
}

// The most specific list is asked first: the upgrade level's, then the suit's, then the base
// rules. A list without the name passes it on to the next.
uint32_t red_and_black_ise_interface::resolve_effect_name(uint32_t name) {
  uint32_t replaced = 0;
  const int32_t level = owner != nullptr ? interfaces_ai().upgrade_level(owner) : 0;
  // Level 3 reads lists[2 + 3 - 1], which is index 4. Levels outside 1 to 5, including the 0 used
  // without an owner, have no list and would index the wrong one.
  if (level >= 1 && level <= 5 && find_in(lists[upgrade_level_1 + level - 1], name, replaced)) return replaced;
  // The suit is asked only of an owner with a player interface; other owners go straight to the
  // base rules.
  if (owner != nullptr && interface_table_has(owner, interface_type_player)) {
    const bool black = player_interface_setup().in_black_suit(owner);
    if (find_in(lists[black ? black_suit : red_suit], name, replaced)) return replaced;
  }
  return resolve_base(name);
}

// ---- the entity's effect calls ----

ise_interface* create_ise_interface_on_demand(entity_base* e) {
  if (e == nullptr) return nullptr;
  // The plain class is made only when the table has no effect interface, so a variant or suit
  // interface loaded with the entity is the one returned.
  generic_interface* iface =
      interface_table_get_or_create(e, interface_type_ise, []() -> generic_interface* { return new ise_interface(); });
  return static_cast<ise_interface*>(iface);
}

namespace {

// The tentacles' effects are stopped through their own interface, and an entity may have either
// interface without the other.
void stop_entity_effects(entity* e) {
  if (ise_interface* iface = interface_of(e)) iface->stop_all_effects();
  if (tentacle_interface* tentacles = entity_tentacle_interface(e)) tentacles->stop_effects();
}

uint32_t entity_effect_request(entity_base* e, const ise_effect_request& request) {
  // A stop only looks the interface up: an entity without one has no effect to stop, and making
  // one would build a container for nothing. Starts make it when needed.
  ise_interface* iface = request.kind == 3 ? interface_of(e) : create_ise_interface_on_demand(e);
  return iface != nullptr ? iface->handle_request(request) : 0;
}

}  // namespace

// Fills in just these two answers and leaves the rest of the table to its other owners.
void ise_interface_entity_answers(entity_interface_services& s) {
  s.stop_all_effects = stop_entity_effects;
  s.ise_request = entity_effect_request;
}

namespace {

// The interfaces ride in entity images behind their table's base-class
// pointers: those with a lock (8-aligned) are checked where they lie.
template <class X>
void bind_noting_alignment() {
  mash_bind_class<X>();
  mash_note_class_alignment<X>();
}

}  // namespace

// Covers the other interface families as well as the effects. It has to run before the class
// registry is filled, so a new mashable interface class needs its binding added here.
void bind_interface_mash_classes() {
  bind_damage_mash_classes();
  bind_noting_alignment<ise_interface>();
  // The replacement lists point to entries that have a virtual table of their own, so the entry
  // class is bound alongside the interfaces.
  bind_noting_alignment<ise_interface::effect_entry>();
  bind_noting_alignment<ise_variant_interface>();
  bind_noting_alignment<red_and_black_ise_interface>();
  bind_player_interface_mash_classes();
  bind_noting_alignment<physical_interface>();
  bind_noting_alignment<standing_interface>();
  bind_noting_alignment<time_interface>();
  bind_noting_alignment<script_data_interface>();
  bind_combo_mash_classes();
  bind_rpg_mash_classes();
  bind_noting_alignment<sound_interface>();
  bind_noting_alignment<occupant_interface>();
  bind_variant_mash_classes();
  bind_noting_alignment<generic_anim_by_filename>();
  bind_tentacle_mash_classes();
}
