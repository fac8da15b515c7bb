/*
 * Keeps an actor's weapons in lists by hand and category, and moves them between holster and hand.
 * Callers state a wish through the equip, unequip and aim calls, and frame_advance compares what
 * each hand should hold with what it does hold and starts draw, holster and aim actions to close
 * the gap. Weapon entities are named by handle and looked up again at use, since they can vanish
 * between calls. The module's own lock guards the lists and hands; spawns and destructions asked
 * for off the main thread wait in a shared queue that ai_weapons_run_queued empties.
 */
#include "ai/weapons/ai_weapon_inode.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "ai/actions/ai_anim_actions.h"
#include "ai/combat/moves/move_weapon_fire.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/weapons/ai_fire_weapon.h"
#include "ai/weapons/ai_weapon_interfaces.h"
#include "ai/weapons/weapon_ai_actions.h"
#include "core/debug/debug.h"
#include "resources/mash/mash_info.h"
#include "core/jobs/job_queue.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/physical/physical_interface.h"


namespace {

// Creation flags of a spawned weapon.
constexpr uint32_t weapon_creation_flags = 0x2000;

entity_base* resolve(uint32_t handle) { return handle != 0 ? entity_base_from_handle(handle) : nullptr; }

// ---- the main-thread queue ----

struct queued_weapon_call {
  // A null module marks the call as a destruction, and then only destroy_handle counts.
  ai_weapon_inode* module;  // spawn: the module and its entry
  ai_weapon_entry* entry;
  uint32_t destroy_handle;  // destroy: the weapon entity
};

// May be taken while a module's weapon_lock is held, so the reverse order must not occur:
// ai_weapons_run_queued lets go of this lock before it takes a module's.
std::mutex queued_lock;
std::vector<queued_weapon_call> queued_calls;

// Set when the program starts, on its main thread.
const std::thread::id main_thread = std::this_thread::get_id();

// Not the main thread's turn: a job worker, or any other thread.
bool on_job_thread() { return std::this_thread::get_id() != main_thread || jq_on_worker_thread(); }

void destroy_weapon_now(entity_base* e) {
  if (e != nullptr) ai_world().destroy_weapon(e);
}

// The queue gets the handle and not a pointer, because the entity may be gone by the time the main
// thread reaches the call; the handle is resolved again then.
void destroy_weapon(uint32_t handle) {
  if (handle == 0) return;
  if (on_job_thread()) {
    std::lock_guard<std::mutex> held(queued_lock);
    queued_calls.push_back({nullptr, nullptr, handle});
    return;
  }
  destroy_weapon_now(resolve(handle));
}

// A null entry drops the module's spawns as a whole. Destructions carry no module, so they never
// match here and still run after the module that asked for them is gone.
void forget_queued_spawns(const ai_weapon_inode* module, const ai_weapon_entry* entry) {
  std::lock_guard<std::mutex> held(queued_lock);
  queued_calls.erase(std::remove_if(queued_calls.begin(), queued_calls.end(),
                                    [&](const queued_weapon_call& c) {
                                      return c.module == module && (entry == nullptr || c.entry == entry);
                                    }),
                     queued_calls.end());
}

const uint32_t weapon_name_params[4] = {compute_string_hash("weapon_name_00"), compute_string_hash("weapon_name_01"),
                                        compute_string_hash("weapon_name_02"), compute_string_hash("weapon_name_03")};

}  // namespace

// ---- construction -------------------------------------------------------------------------------

ai_weapon_inode::ai_weapon_inode() : tuning_floats{}, tuning_ints{} {
  // The blocks must exist first, because reset_runtime writes into aim_actions and weapon_actions.
  allocate_runtime_blocks();
  reset_runtime();
}

// Clearing the pointer lets this run a second time, and lets combat_item_for build a new list
// later.
void ai_weapon_inode::free_combat_items() {
  delete combat_items;
  combat_items = nullptr;
}

// Builds two rows of four empty vectors and two zeroed id arrays on the heap. runtime_blocks
// records that they came from new, which is what free_runtime_blocks goes by.
void ai_weapon_inode::allocate_runtime_blocks() {
  hands = new ai_weapon_entry_vector*[ai_weapon_hand_count];
  for (uint32_t h = 0; h < ai_weapon_hand_count; ++h) hands[h] = new ai_weapon_entry_vector[ai_weapon_category_count]();
  aim_actions = new uint32_t[2]();
  weapon_actions = new uint32_t[2]();
  runtime_blocks = 1;
}

ai_weapon_inode::~ai_weapon_inode() {
  // Queued spawns hold a raw pointer to this module, so they go first. The weapons follow while
  // the tables that list them still exist, and the tables are freed last.
  forget_queued_spawns(this, nullptr);
  destroy_all_weapons();
  free_runtime_blocks();
  hands = nullptr;
  aim_actions = nullptr;
  weapon_actions = nullptr;
  loose.clear();
  free_combat_items();
}

void ai_weapon_inode::free_runtime_blocks() {
  // Zero means the tables lie in the loaded image, or were freed already, and must not be passed
  // to delete.
  if (runtime_blocks == 0) return;
  runtime_blocks = 0;
  if (hands != nullptr)
    for (uint32_t h = 0; h < ai_weapon_hand_count; ++h) delete[] hands[h];
  delete[] hands;
  delete[] aim_actions;
  delete[] weapon_actions;
}

// Takes the data in the order in which it lies: two row pointers, then for each hand four vector
// headers followed by the contents of those four lists, then the loose list, and last the two
// 8-byte id arrays. The cursor only moves forward, so the order of these steps is the format.
void ai_weapon_inode::unmash(mash_info& info, void* owner_object, uint32_t section) {
  ai_action_processor_inode::unmash(info, owner_object, section);
  // A loaded record gets only its class table: every field but the tuning
  // words is run-time state, whatever the pack's bytes hold there.
  new (&weapon_lock) recursive_lock{};
  // Built in place with no destructor run first, because the bytes found there are not a vector
  // whose storage could be released.
  new (&loose) ai_weapon_entry_vector();
  combat_items = nullptr;
  aim_target = 0;
  for (uint32_t h = 0; h < 2; ++h) {
    wanted[h] = nullptr;
    current[h] = nullptr;
    aim_wanted[h] = 0;
    aiming[h] = 0;
    reserved_bytes[h] = 0;
  }
  for (uint32_t& r : reserved) r = 0;
  for (uint8_t& c : drawn_category) c = 0;
  kept = dead = busy = 0;
  runtime_blocks = 0;
  hands = nullptr;
  aim_actions = nullptr;
  weapon_actions = nullptr;
  recursive_lock_guard hold(&weapon_lock);
  auto** rows = reinterpret_cast<ai_weapon_entry_vector**>(
      info.take_array(section, 4, ai_weapon_hand_count, sizeof(ai_weapon_entry_vector*)));
  // A null rows stands for failure from here on: the later takes are skipped and the check at the
  // end falls back to empty tables.
  for (uint32_t h = 0; rows != nullptr && h < ai_weapon_hand_count; ++h) {
    rows[h] = reinterpret_cast<ai_weapon_entry_vector*>(
        info.take_array(section, 4, ai_weapon_category_count, sizeof(ai_weapon_entry_vector)));
    if (rows[h] == nullptr) {
      rows = nullptr;
      break;
    }
    // A list that cannot be read fails the walk; the module then keeps
    // none of the table (below).
    for (uint32_t c = 0; c < ai_weapon_category_count; ++c) ai_weapon_entries_unmash(rows[h][c], info, section);
  }
  // The loose list lies in the record, its entries in the image: its
  // pointer array is copied out, so clearing it frees only the copy.
  const uint32_t loose_count = rows != nullptr ? info.read_prefix() : 0;
  // An empty loose list also leaves slots null, which is no failure: the id arrays are still
  // taken. If the bytes ran out instead, info.ok() tells the two cases apart below.
  auto** slots = loose_count != 0 ? reinterpret_cast<ai_weapon_entry**>(
                                        info.take_array(section, 4, loose_count, sizeof(ai_weapon_entry*)))
                                  : nullptr;
  for (uint32_t i = 0; slots != nullptr && i < loose_count; ++i) {
    auto* e = reinterpret_cast<ai_weapon_entry*>(info.take(section, 4, sizeof(ai_weapon_entry)));
    if (e == nullptr) break;
    loose.push_back(e);
  }
  auto* aims = reinterpret_cast<uint32_t*>(rows != nullptr ? info.take(section, 4, 8) : nullptr);
  auto* weapons = reinterpret_cast<uint32_t*>(aims != nullptr ? info.take(section, 4, 8) : nullptr);
  // All or nothing: the members are pointed at the image only once every part was read, so no
  // later call meets a half-filled table.
  if (rows == nullptr || weapons == nullptr || !info.ok()) {
    debug_printf("ai_weapon_inode: the loaded weapon data is short, the module keeps no weapons\n");
    loose.clear();  // frees the copied pointers only
    // A module that could not load still answers every operation.
    allocate_runtime_blocks();
    return;
  }
  hands = rows;
  aim_actions = aims;
  weapon_actions = weapons;
}

// Wipes the run-time words of the loaded entries, so the module starts with no weapon spawned,
// enabled or held. It needs the tables that unmash has set up.
void ai_weapon_inode::post_unmash() {
  ai_action_processor_inode::post_unmash();
  weapon_lock = recursive_lock{};
  recursive_lock_guard hold(&weapon_lock);
  for (uint32_t& r : reserved) r = 0;
  reserved_bytes[0] = reserved_bytes[1] = 0;
  auto clear_loaded = [](ai_weapon_entry_vector& v) {
    for (ai_weapon_entry* e : v) {
      if (e == nullptr) continue;
      // A handle in the loaded bytes names nothing in this run. With zero here has_live_entity is
      // false, and the first enable spawns the weapon.
      e->entity = 0;
      e->state = _AI_WEAPON_HOLSTERED;
      // set_weapon_enabled returns early when the flag already matches, so an entry left at 1
      // would never be spawned by set_owner.
      e->enabled = 0;
      // remove_entries deletes entries marked as owned, and these lie inside the loaded image.
      e->owned = 0;
    }
  };
  for (uint32_t h = 0; h < ai_weapon_hand_count; ++h)
    for (uint32_t c = 0; c < ai_weapon_category_count; ++c) clear_loaded(hands[h][c]);
  clear_loaded(loose);
  reset_runtime();
}

void ai_weapon_inode::release_members() {
  // Same order as in the destructor: the queue must forget this module before its entries go.
  forget_queued_spawns(this, nullptr);
  destroy_all_weapons();
  // A loaded module is never destroyed: what it made at run time goes here.
  loose.clear();
  free_combat_items();
  ai_action_processor_inode::release_members();
}

// Forgets the hands and action ids without cancelling an action or holstering a weapon, so it fits
// only a module that holds nothing yet. It leaves dead and aim_target as they are.
void ai_weapon_inode::reset_runtime() {
  recursive_lock_guard hold(&weapon_lock);
  kept = 1;
  busy = 0;
  for (uint32_t h = 0; h < 2; ++h) {
    wanted[h] = nullptr;
    current[h] = nullptr;
    aim_wanted[h] = 0;
    aiming[h] = 0;
    aim_actions[h] = 0;
    weapon_actions[h] = 0;
  }
  for (uint8_t& c : drawn_category) c = 0;
}

// ---- lists --------------------------------------------------------------------------------------

bool ai_weapon_inode::add_entry(ai_weapon_entry* entry, bool owned) {
  if (entry == nullptr) return false;
  recursive_lock_guard hold(&weapon_lock);
  // Both numbers index the hand tables directly; hand 1 with category 3 is the last cell. A
  // refused entry joins no list, so the module will not free it.
  if (entry->hand >= ai_weapon_hand_count || entry->category >= ai_weapon_category_count) {
    debug_printf("ai_weapon_inode: weapon 0x%08x has hand %u category %u, not added\n", entry->weapon_name(),
                 entry->hand, entry->category);
    return false;
  }
  entry->owned = owned ? 1 : 0;
  return hands[entry->hand][entry->category].push_back(entry) != nullptr;
}

// Hand and category are not checked here, because the loose list is not indexed by them;
// reclaim_loose_weapons checks them before it moves an entry into a hand list.
void ai_weapon_inode::add_loose_entry(ai_weapon_entry* entry, bool owned) {
  if (entry == nullptr) return;
  recursive_lock_guard hold(&weapon_lock);
  entry->owned = owned ? 1 : 0;
  loose.push_back(entry);
}

// ---- queries ------------------------------------------------------------------------------------

bool ai_weapon_inode::has_live_entity(const ai_weapon_entry* e) { return e != nullptr && resolve(e->entity) != nullptr; }

// The enabled flag alone is not enough: an entry enabled off the main thread has no entity until
// the queue has run.
bool ai_weapon_inode::is_usable(const ai_weapon_entry* e) { return e != nullptr && e->enabled != 0 && has_live_entity(e); }

weapon_ref ai_weapon_inode::get_weapon_interface(const ai_weapon_entry* e) {
  return weapon_ref::of(e != nullptr ? resolve(e->entity) : nullptr);
}

gun_ref ai_weapon_inode::get_gun_interface(const ai_weapon_entry* e) {
  return gun_ref::of(e != nullptr ? resolve(e->entity) : nullptr);
}

bool ai_weapon_inode::has_thrown_interface(const ai_weapon_entry* e) {
  return weapon_has_thrown(e != nullptr ? resolve(e->entity) : nullptr);
}

// The stored state counts only for an enabled entry whose weapon has a holder. An entry stored as
// drawn answers 6 once it is disabled, and 7 while its weapon has no holder.
uint32_t ai_weapon_inode::get_weapon_state(const ai_weapon_entry* e) {
  if (e == nullptr || e->entity == 0 || e->enabled == 0) return _AI_WEAPON_INVALID;
  weapon_ref wi = get_weapon_interface(e);
  if (!wi) return _AI_WEAPON_INVALID;
  if (wi.get_holder() == nullptr) return _AI_WEAPON_DISCONNECT;
  return e->state;
}

ai_weapon_entry* ai_weapon_inode::get_hand_weapon(uint32_t hand) {
  if (hand >= 2) return nullptr;
  recursive_lock_guard hold(&weapon_lock);
  // current can still name an entry whose entity has gone, until settle_hand clears it, so the
  // entity is checked on each call.
  return has_live_entity(current[hand]) ? current[hand] : nullptr;
}

uint32_t ai_weapon_inode::get_hand_weapon_state(uint32_t hand) {
  if (hand >= 2) return 0;
  recursive_lock_guard hold(&weapon_lock);
  // An empty hand answers 0, the same number as holstered, whereas a hand whose weapon entity has
  // vanished answers 6.
  return current[hand] != nullptr ? get_weapon_state(current[hand]) : 0;
}

string_hash ai_weapon_inode::get_fire_action_name(uint32_t hand) {
  static const string_hash right("FIRE_WEAPON_R");
  static const string_hash left("FIRE_WEAPON_L");
  return hand == 0 ? right : left;
}

// Never returns null: a bad index and a missing parameter both give an empty string, which is why
// has_weapon_name can read the first character unchecked.
const char* ai_weapon_inode::get_weapon_name(uint32_t index) const {
  if (index >= 4) return "";
  const char* s = params().get_string(weapon_name_params[index], "", nullptr);
  return s != nullptr ? s : "";
}

bool ai_weapon_inode::has_weapon_name(uint32_t index) const { return get_weapon_name(index)[0] != '\0'; }

// The first match wins, hand 0 before hand 1 and lower categories first. Loose entries are not
// searched, and the entry found may be disabled or have no entity.
ai_weapon_entry* ai_weapon_inode::find_weapon(uint32_t name) {
  recursive_lock_guard hold(&weapon_lock);
  for (uint32_t h = 0; h < ai_weapon_hand_count; ++h)
    for (uint32_t c = 0; c < ai_weapon_category_count; ++c)
      for (ai_weapon_entry* e : hands[h][c])
        if (e != nullptr && e->weapon_name() == name) return e;
  return nullptr;
}

// Unlike find_weapon, this skips entries without a live entity and also looks in the loose list.
// The first live match decides: if it is disabled the answer is false, even when a later entry of
// the same name is enabled.
bool ai_weapon_inode::is_weapon_available(uint32_t name) {
  recursive_lock_guard hold(&weapon_lock);
  for (uint32_t h = 0; h < ai_weapon_hand_count; ++h)
    for (uint32_t c = 0; c < ai_weapon_category_count; ++c)
      for (ai_weapon_entry* e : hands[h][c])
        if (has_live_entity(e) && e->weapon_name() == name) return e->enabled != 0;
  for (ai_weapon_entry* e : loose)
    if (has_live_entity(e) && e->weapon_name() == name) return e->enabled != 0;
  return false;
}

void ai_weapon_inode::set_aim_target(const entity_base* e) {
  recursive_lock_guard hold(&weapon_lock);
  // Kept as a handle so that no pointer is left behind when the target goes away; 0 means no
  // target.
  aim_target = e != nullptr ? e->handle : 0;
}

// ---- the action queue ---------------------------------------------------------------------------

bool ai_weapon_inode::holds_id(uint32_t id) { return id != 0 && has_action(string_hash(id)); }

void ai_weapon_inode::remove_id(uint32_t id, bool interrupted) {
  if (id == 0) return;
  const string_hash h(id);
  cancel_action(&h, interrupted);
}

// The returned id is what the hand arrays store. Callers later ask holds_id whether the action is
// still queued, and 0 stands for no action.
uint32_t ai_weapon_inode::queue(ai_action_nugget* action) {
  if (action == nullptr) return 0;
  string_hash id;
  add_action(&id, action);
  return id.value;
}

// One action serves one or two hands. For a single weapon the second pair is 0 and
// weapon_action_no_hand.
uint32_t ai_weapon_inode::start_weapon_action(bool draw, uint32_t weapon_a, uint32_t hand_a, uint32_t weapon_b,
                                              uint32_t hand_b) {
  weapon_ai_action* a = draw ? static_cast<weapon_ai_action*>(new draw_weapon_ai_action(owner, string_hash()))
                             : static_cast<weapon_ai_action*>(new holster_weapon_ai_action(owner, string_hash()));
  a->setup(weapon_a, hand_a, weapon_b, hand_b);
  return queue(a);
}

// ---- aiming -------------------------------------------------------------------------------------

void ai_weapon_inode::beam_off_if_on(uint32_t hand) {
  if (!has_live_entity(current[hand])) return;
  gun_ref gun = get_gun_interface(current[hand]);
  if (gun && gun.is_aim_beam_on()) gun.stop_aim_beam();
}

// Cancels the action and forgets its id but leaves aiming and the beam alone; callers that end the
// aim for good reset those themselves.
void ai_weapon_inode::cancel_aim_action(uint32_t hand) {
  if (hand >= 2) return;
  recursive_lock_guard hold(&weapon_lock);
  if (aim_actions[hand] != 0) remove_id(aim_actions[hand], true);
  aim_actions[hand] = 0;
}

bool ai_weapon_inode::start_aim_action(uint32_t hand) {
  if (hand >= 2) return false;
  recursive_lock_guard hold(&weapon_lock);
  // The old action goes first, since its id is overwritten below and it could not be cancelled
  // afterwards.
  cancel_aim_action(hand);
  static const string_hash aim_state("AIM_WEAPON");
  auto* a = new play_anim_ai_action(owner, string_hash());
  a->set_anim(aim_state, hand == 0 ? 4 : 3, true);
  aim_actions[hand] = queue(a);
  return aim_actions[hand] != 0;
}

// Switching on only records the wish, and update_aim starts the animation and the beam when the
// weapon is ready. Switching off takes effect at once.
void ai_weapon_inode::set_aim_wanted(uint32_t hand, bool on) {
  if (hand >= 2) return;
  recursive_lock_guard hold(&weapon_lock);
  aim_wanted[hand] = on ? 1 : 0;
  if (!on && aiming[hand] != 0) {
    cancel_aim_action(hand);
    aiming[hand] = 0;
    beam_off_if_on(hand);
  }
}

bool ai_weapon_inode::is_aiming(uint32_t hand) {
  if (hand >= 2) return false;
  recursive_lock_guard hold(&weapon_lock);
  // The aiming flag can outlast its action, for instance when the animation is ended elsewhere, so
  // the action id is looked up too.
  return has_live_entity(current[hand]) && aiming[hand] != 0 && holds_id(aim_actions[hand]);
}

void ai_weapon_inode::stop_firing_for(ai_weapon_entry* entry) {
  if (entry == nullptr || entry->hand >= 2) return;
  recursive_lock_guard hold(&weapon_lock);
  // Firing is stopped by hand, not by entry, so without this test a call for a stowed weapon would
  // silence the one now held.
  if (current[entry->hand] == entry) stop_firing(this, entry->hand);
}

// ---- enabling -----------------------------------------------------------------------------------

void ai_weapon_inode::place_enabled_weapon(ai_weapon_entry* entry) {
  weapon_ref wi = get_weapon_interface(entry);
  if (!wi) return;
  // A weapon with a holder gets its present place applied again, in the hand or holstered; one
  // without a holder is detached.
  if (wi.get_holder() != nullptr) {
    if (wi.is_in_hand())
      wi.set_in_hand(true);
    else
      wi.set_holstered(true);
  } else {
    wi.detach();
  }
}

// Creates the entity, gives it the entry's description and its holder, and leaves it holstered. If
// creation fails, entry->entity keeps its old value and is_usable stays false.
void ai_weapon_inode::spawn_weapon(ai_weapon_entry* entry) {
  // TODO(resources): the spawn runs within the actor's resource context
  // once the world services push one.
  entity_id_family* family = entity_id_family_find_or_add(mString("weapon"));
  uint32_t id = 0;
  entity_id_family_next_id(&id, family, "");
  entity_base* e = ai_world().create_weapon(entry->template_name(), &id, weapon_creation_flags);
  if (e == nullptr) return;
  if (weapon_ref wi = weapon_ref::of(e)) {
    wi.copy_description(entry->description);
    const actor* a = get_actor();
    wi.set_holder(a != nullptr ? a->handle : 0);
    wi.set_in_hand(true);
    wi.set_holstered(true);
  }
  // Stored even when the entity has no weapon interface, so that clear_entry_weapon can still
  // destroy it.
  entry->entity = e->handle;
}

void ai_weapon_inode::set_weapon_enabled(ai_weapon_entry* entry, bool on) {
  if (entry == nullptr) return;
  recursive_lock_guard hold(&weapon_lock);
  // For such an entry a request to disable becomes a request to enable; if it is enabled already,
  // the next line ends the call.
  if (entry->has_flag(ai_weapon_entry_flag::always_enabled)) on = true;
  if ((entry->enabled != 0) == on) return;
  entry->enabled = on ? 1 : 0;
  if (!on) {
    // An entry that is disabled must leave both the wish and the hand, or the next frame would try
    // to draw it again.
    for (uint32_t h = 0; h < 2; ++h) {
      if (wanted[h] == entry) wanted[h] = nullptr;
      if (current[h] == entry) {
        // Has to run before current[h] is cleared, because stop_firing_for acts only on the entry
        // that the hand still names.
        stop_firing_for(entry);
        entry->state = _AI_WEAPON_HOLSTERED;
        current[h] = nullptr;
      }
    }
    // The entity is put away, not destroyed, so enabling the entry later finds it alive and skips
    // the spawn.
    if (weapon_ref wi = get_weapon_interface(entry)) {
      if (wi.get_holder() != nullptr)
        wi.set_holstered(false);
      else
        wi.detach();
    }
    return;
  }
  if (!has_live_entity(entry)) {
    if (on_job_thread()) {
      // The world's entity list belongs to the main thread: the spawn waits
      // for it, and the entry stays without an entity until then.
      std::lock_guard<std::mutex> held(queued_lock);
      queued_calls.push_back({this, entry, 0});
      return;
    }
    spawn_weapon(entry);
  }
  place_enabled_weapon(entry);
}

void ai_weapon_inode::enable_weapon_by_name(uint32_t name, bool on) {
  // set_weapon_enabled takes the same lock again, which works because it is recursive. Every entry
  // with the name is switched, not just the first.
  recursive_lock_guard hold(&weapon_lock);
  for (uint32_t h = 0; h < ai_weapon_hand_count; ++h)
    for (uint32_t c = 0; c < ai_weapon_category_count; ++c)
      for (ai_weapon_entry* e : hands[h][c])
        if (e != nullptr && e->weapon_name() == name) set_weapon_enabled(e, on);
  for (ai_weapon_entry* e : loose)
    if (e != nullptr && e->weapon_name() == name) set_weapon_enabled(e, on);
}

void ai_weapon_inode::enable_all_weapons(bool on) {
  recursive_lock_guard hold(&weapon_lock);
  for (uint32_t h = 0; h < ai_weapon_hand_count; ++h)
    for (uint32_t c = 0; c < ai_weapon_category_count; ++c)
      for (ai_weapon_entry* e : hands[h][c]) set_weapon_enabled(e, on);
  for (ai_weapon_entry* e : loose) set_weapon_enabled(e, on);
}

// ---- equipping ----------------------------------------------------------------------------------

namespace {
bool one_handed(const ai_weapon_entry* e) {
  weapon_ref wi = ai_weapon_inode::get_weapon_interface(e);
  // A weapon without an interface counts as not one-handed, so it is treated as needing both
  // hands.
  return wi && (wi.weapon_flags() & weapon_kind_flag::one_handed) != 0;
}
}  // namespace

// Works out which of the two weapons may go into wanted, given sticky weapons and what the other
// hand holds. Without immediate it stops there and the next frames play the holster and draw
// actions; with immediate it also swaps the hands on the spot.
void ai_weapon_inode::equip_weapons(ai_weapon_entry* p, ai_weapon_entry* s, bool immediate) {
  recursive_lock_guard hold(&weapon_lock);
  // If the first weapon cannot be used, the second takes its place and there is no second any
  // more. If neither is usable, the call ends without a change.
  if (!is_usable(p)) {
    p = (has_live_entity(s) && s->enabled != 0) ? s : nullptr;
    s = nullptr;
  }
  if (p == nullptr || p->hand >= 2 || (s != nullptr && s->hand >= 2)) return;
  bool p_ok = is_usable(p);
  bool s_ok = is_usable(s);
  if (p_ok) {
    // A live sticky weapon wanted in the first weapon's hand blocks the first weapon; the second
    // weapon's hand is tested only when the first is not blocked.
    ai_weapon_entry* w = wanted[p->hand];
    if (has_live_entity(w) && w->has_flag(ai_weapon_entry_flag::sticky)) {
      p_ok = false;
    } else if (s != nullptr) {
      ai_weapon_entry* ws = wanted[s->hand];
      if (has_live_entity(ws) && ws->has_flag(ai_weapon_entry_flag::sticky)) s_ok = false;
    }
  }
  const uint32_t o = p->hand == 0 ? 1 : 0;
  const bool o_occupied = has_live_entity(current[o]) || wanted[o] != nullptr;
  // The other hand may keep its weapon only if both what it holds and what it should hold are
  // one-handed. With a two-handed weapon for hand 0 and anything in hand 1, unequip_hand(1) is
  // called.
  const bool o_compatible = (!has_live_entity(current[o]) || one_handed(current[o])) &&
                            (wanted[o] == nullptr || one_handed(wanted[o]));
  if (p_ok && o_occupied && !(o_compatible && one_handed(p))) unequip_hand(o, immediate);
  // A second weapon for the same hand as the first is ignored, and only the first is considered.
  if (s_ok && s != nullptr && s->hand != p->hand) {
    if (p_ok) {
      if (one_handed(p)) {
        // The second weapon joins only when its hand is empty now; a live weapon already held
        // there is not pushed out.
        if (!has_live_entity(current[s->hand])) wanted[s->hand] = s;
        wanted[p->hand] = p;
      } else {
        wanted[p->hand] = p;
      }
    } else {
      // The first weapon was blocked by a sticky one. The second may still go into its own hand,
      // unless the weapon held in the first hand needs both.
      ai_weapon_entry* cp = current[p->hand];
      if (!(has_live_entity(cp) && !one_handed(cp)) && !has_live_entity(current[s->hand])) wanted[s->hand] = s;
    }
  } else if (p_ok) {
    wanted[p->hand] = p;
  }
  if (!immediate) return;
  for (uint32_t h = 0; h < 2; ++h) {
    ai_weapon_entry* w = wanted[h];
    if (current[h] == w) continue;
    unequip_hand(h, true);
    if (w == nullptr) continue;
    // unequip_hand clears wanted[h], so the wish saved in w is written back before the hand takes
    // it.
    wanted[h] = w;
    current[h] = w;
    if (weapon_ref wi = get_weapon_interface(w)) wi.set_in_hand(true);
    w->state = _AI_WEAPON_DRAWN;
    // A weapon that aims as soon as it is drawn gets its aim wish here, as settle_hand does for
    // one drawn by an action.
    weapon_ref wi = get_weapon_interface(w);
    if (wi && (wi.weapon_flags() & weapon_kind_flag::aims_once_drawn) != 0 && !is_aiming(h))
      set_aim_wanted(h, true);
  }
}

void ai_weapon_inode::equip_weapons_by_name(uint32_t name, uint32_t second_name, bool immediate) {
  recursive_lock_guard hold(&weapon_lock);
  // An unknown name is found as null, which equip_weapons accepts: if only the second name is
  // known, that weapon becomes the first choice.
  equip_weapons(find_weapon(name), find_weapon(second_name), immediate);
}

// Hand 2 means both hands. Without immediate only the wish is cleared, and start_weapon_actions
// holsters the weapon in a later frame. A hand that wants a sticky weapon is left alone.
void ai_weapon_inode::unequip_hand(uint32_t hand, bool immediate) {
  recursive_lock_guard hold(&weapon_lock);
  if (hand == 2) {
    unequip_hand(0, immediate);
    unequip_hand(1, immediate);
    return;
  }
  if (hand >= 2) return;
  ai_weapon_entry* w = wanted[hand];
  if (w == nullptr || w->has_flag(ai_weapon_entry_flag::sticky)) return;
  wanted[hand] = nullptr;
  ai_weapon_entry* c = current[hand];
  if (!immediate || c == nullptr) return;
  cancel_aim_action(hand);
  // An id of 0 is ignored by remove_id, so no test for a running action is needed.
  remove_id(weapon_actions[hand], true);
  weapon_actions[hand] = 0;
  if (weapon_ref wi = get_weapon_interface(c)) wi.set_holstered(true);
  c->state = _AI_WEAPON_HOLSTERED;
  current[hand] = nullptr;
}

void ai_weapon_inode::unequip_weapons(ai_weapon_entry* a, ai_weapon_entry* b, bool immediate) {
  recursive_lock_guard hold(&weapon_lock);
  if (b == a) b = nullptr;
  auto names = [&](uint32_t h) {
    // The null tests matter: an empty hand has null in wanted and current, and a missing second
    // weapon would otherwise match it.
    return (a != nullptr && (a == wanted[h] || a == current[h])) || (b != nullptr && (b == wanted[h] || b == current[h]));
  };
  // Both answers are taken before a hand is emptied, as the test reads the same wanted and current
  // that unequip_hand clears.
  const bool h0 = names(0);
  const bool h1 = names(1);
  if (h0 && h1)
    unequip_hand(2, immediate);
  else if (h0)
    unequip_hand(0, immediate);
  else if (h1)
    unequip_hand(1, immediate);
}

void ai_weapon_inode::unequip_weapons_by_name(uint32_t name, uint32_t second_name, bool immediate) {
  recursive_lock_guard hold(&weapon_lock);
  unequip_weapons(find_weapon(name), find_weapon(second_name), immediate);
}

// ---- lifecycle ----------------------------------------------------------------------------------

void ai_weapon_inode::clear_entry_weapon(ai_weapon_entry* e) {
  if (e == nullptr) return;
  destroy_weapon(e->entity);
  // Cleared at once even when the destruction is only queued: the queue holds its own copy of the
  // handle, and the entry must not look live meanwhile.
  e->entity = 0;
}

void ai_weapon_inode::remove_entries(ai_weapon_entry_vector& v) {
  for (uint32_t i = 0; i < v.count; ++i) {
    ai_weapon_entry* e = v.data[i];
    if (e == nullptr) continue;
    // A queued spawn points at this entry, so it is withdrawn before the entry can be deleted.
    forget_queued_spawns(this, e);
    clear_entry_weapon(e);
    if (e->owned != 0)
      delete e;
    else
      v.data[i] = nullptr;
  }
  v.clear();
}

void ai_weapon_inode::destroy_all_weapons() {
  recursive_lock_guard hold(&weapon_lock);
  if (hands != nullptr)
    for (uint32_t h = 0; h < ai_weapon_hand_count; ++h)
      for (uint32_t c = 0; c < ai_weapon_category_count; ++c) remove_entries(hands[h][c]);
  remove_entries(loose);
  // The hands named entries that are gone now.
  for (uint32_t h = 0; h < 2; ++h) {
    wanted[h] = nullptr;
    current[h] = nullptr;
  }
}

// Returns loose weapons to the hand lists when the actor comes back to life: each is taken out of
// the world's regions, given its holder again and stopped from moving by physics.
void ai_weapon_inode::reclaim_loose_weapons() {
  recursive_lock_guard hold(&weapon_lock);
  const actor* a = get_actor();
  uint32_t kept_count = 0;
  for (uint32_t i = 0; i < loose.count; ++i) {
    ai_weapon_entry* e = loose.data[i];
    entity_base* w = e != nullptr ? resolve(e->entity) : nullptr;
    // What cannot go back is packed to the front of the loose list. With A live, B without an
    // entity and C live, A and C move to the hand lists, B lands in slot 0 and the count becomes
    // 1.
    if (w == nullptr || e->hand >= ai_weapon_hand_count || e->category >= ai_weapon_category_count) {
      loose.data[kept_count++] = e;
      continue;
    }
    hands[e->hand][e->category].push_back(e);
    w->remove_from_all_regions(false);
    weapon_ref wi = weapon_ref::of(w);
    if (wi) wi.set_holder(a != nullptr ? a->handle : 0);
    if (physical_interface* pi = find_physical_interface(w)) {
      pi->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
      pi->set_gravity_enabled(false);
      pi->set_physics_enabled(false);
    }
    if (wi) wi.set_holstered(e->enabled != 0);
  }
  // The slots past the new count may still name entries that now belong to a hand list; nulling
  // them keeps each entry in one list only.
  for (uint32_t i = kept_count; i < loose.count; ++i) loose.data[i] = nullptr;
  loose.count = kept_count;
}

void ai_weapon_inode::set_owner(ai_core* core) {
  info_node::set_owner(core);
  actor* a = get_actor();
  if (a == nullptr) return;
  // Set from the actor's present state, so that the first frame_advance does not take a living
  // actor for one that has just revived.
  dead = a->is_alive() ? 0 : 1;
  recursive_lock_guard hold(&weapon_lock);
  using namespace ai_weapon_entry_flag;
  for (uint32_t h = 0; h < ai_weapon_hand_count; ++h)
    for (uint32_t c = 0; c < ai_weapon_category_count; ++c)
      for (uint32_t i = 0; i < hands[h][c].count; ++i) {
        ai_weapon_entry* e = hands[h][c].data[i];
        if (e == nullptr) continue;
        // Enabling comes before equipping because equip_weapons turns down an entry that is
        // disabled or has no entity.
        if (e->has_flag(enabled_at_start) || e->has_flag(always_enabled) || e->has_flag(equip_at_start))
          set_weapon_enabled(e, true);
        if (e->enabled != 0 && (e->has_flag(equip_at_start) || e->has_flag(sticky))) {
          const uint32_t o = e->hand == 0 ? 1 : 0;
          // Whatever the other hand holds, or should hold if it is empty, is handed over as the
          // second weapon; it may be null.
          ai_weapon_entry* partner = has_live_entity(current[o]) ? current[o] : wanted[o];
          equip_weapons(e, partner, true);
          if (e->has_flag(hidden)) {
            if (entity_base* w = resolve(e->entity)) w->set_visible(false, false);
            if (has_live_entity(partner)) resolve(partner->entity)->set_visible(false, false);
          }
        }
        // Also covers hidden weapons that are enabled but not equipped at start, which the block
        // above does not reach.
        if (e->has_flag(hidden))
          if (entity_base* w = resolve(e->entity)) w->set_visible(false, false);
      }
}

// ---- the frame ----------------------------------------------------------------------------------

bool ai_weapon_inode::under_biped_physics() const {
  const physical_interface* pi = find_physical_interface(get_actor());
  return pi != nullptr && (pi->flags & physical_interface::flag_biped_running) != 0;
}

// Brings a hand's record in line with the weapon itself once no draw or holster action runs. After
// a draw the weapon is in the hand and becomes drawn; after a holster it is not, and the hand is
// emptied.
void ai_weapon_inode::settle_hand(uint32_t h) {
  ai_weapon_entry* c = current[h];
  if (has_live_entity(c)) {
    weapon_ref wi = get_weapon_interface(c);
    if (wi && wi.is_in_hand()) {
      c->state = _AI_WEAPON_DRAWN;
      if ((wi.weapon_flags() & weapon_kind_flag::aims_once_drawn) != 0 && !is_aiming(h)) set_aim_wanted(h, true);
    } else {
      stop_firing_for(c);
      c->state = _AI_WEAPON_HOLSTERED;
      current[h] = nullptr;
    }
  } else {
    current[h] = nullptr;
  }
  // A wish whose weapon has become unusable falls back to what is held, so start_weapon_actions
  // never tries to draw an entry without an entity.
  if (wanted[h] != nullptr && wanted[h] != current[h] && !is_usable(wanted[h])) wanted[h] = current[h];
}

// Starts at most one action per call, holstering before drawing. To change A for B, one frame
// starts to holster A, busy holds the hands until that action ends, then settle_hand empties the
// hand and B is drawn.
void ai_weapon_inode::start_weapon_actions() {
  const bool live0 = has_live_entity(current[0]);
  const bool live1 = has_live_entity(current[1]);
  // Holster both at once.
  if (live0 && live1 && wanted[0] != current[0] && wanted[1] != current[1]) {
    cancel_aim_action(0);
    cancel_aim_action(1);
    const uint32_t id = start_weapon_action(false, current[0]->entity, 0, current[1]->entity, 1);
    // Both hands store the same id, so both count as busy until the one shared action is over.
    weapon_actions[0] = weapon_actions[1] = id;
    current[0]->state = _AI_WEAPON_HOLSTERING;
    current[1]->state = _AI_WEAPON_HOLSTERING;
    stop_firing_for(current[0]);
    stop_firing_for(current[1]);
    busy = 1;
    return;
  }
  // A hand that should hold nothing, then one that should hold another.
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t h = 0; h < 2; ++h) {
      ai_weapon_entry* c = current[h];
      if (!has_live_entity(c)) continue;
      // Pass 0 picks a hand that should be empty, pass 1 a hand that should hold a different
      // weapon; a hand that already has what it wants is skipped in both.
      if (pass == 0 ? wanted[h] != nullptr : (wanted[h] == nullptr || wanted[h] == c)) continue;
      cancel_aim_action(h);
      weapon_actions[h] = start_weapon_action(false, c->entity, h, 0, weapon_action_no_hand);
      c->state = _AI_WEAPON_HOLSTERING;
      // When one weapon replaces another, firing is not stopped here but in settle_hand, once the
      // old weapon has left the hand.
      if (pass == 0) stop_firing_for(c);
      busy = 1;
      return;
    }
  // Draw both at once.
  if (!live0 && !live1 && wanted[0] != nullptr && wanted[1] != nullptr) {
    cancel_aim_action(0);
    cancel_aim_action(1);
    const uint32_t id = start_weapon_action(true, wanted[0]->entity, 0, wanted[1]->entity, 1);
    weapon_actions[0] = weapon_actions[1] = id;
    for (uint32_t h = 0; h < 2; ++h) {
      // The hand names the weapon from the start of the draw. If the action ends without the
      // weapon in the hand, settle_hand clears current and the draw can start anew.
      current[h] = wanted[h];
      current[h]->state = _AI_WEAPON_DRAWING;
    }
    busy = 1;
    return;
  }
  for (uint32_t h = 0; h < 2; ++h) {
    // Reached when only one hand has something to draw, for example while the other keeps its
    // one-handed weapon.
    if (wanted[h] == nullptr || has_live_entity(current[h])) continue;
    current[h] = wanted[h];
    current[h]->state = _AI_WEAPON_DRAWING;
    cancel_aim_action(h);
    weapon_actions[h] = start_weapon_action(true, current[h]->entity, h, 0, weapon_action_no_hand);
    busy = 1;
    return;
  }
}

void ai_weapon_inode::update_aim(uint32_t h) {
  // While a draw or holster action holds this hand, its aim is neither started nor stopped here.
  if (weapon_actions[h] != 0) return;
  ai_weapon_entry* c = current[h];
  const weapon_ref wi = is_usable(c) ? get_weapon_interface(c) : weapon_ref{};
  const uint32_t wf = wi ? wi.weapon_flags() : 0;
  // Category 1 never aims, category 0 may, and categories 2 and 3 only with aims_once_drawn;
  // never_aims overrules them all. The weapon must also be fully drawn and have a holder.
  const bool aims = aim_wanted[h] != 0 && wi && wi.get_holder() != nullptr &&
                    c->state == _AI_WEAPON_DRAWN && c->category != 1 &&
                    (c->category == 0 || (wf & weapon_kind_flag::aims_once_drawn) != 0) &&
                    (wf & weapon_kind_flag::never_aims) == 0;
  if (aims) {
    // Starts the animation again if the earlier one is no longer queued. A weapon with
    // no_aim_anim, or an actor under biped physics, starts none.
    if (!(aiming[h] != 0 && holds_id(aim_actions[h])) && wi.is_in_hand() &&
        (wf & weapon_kind_flag::no_aim_anim) == 0 && !under_biped_physics()) {
      if (start_aim_action(h)) aiming[h] = 1;
    }
    // The beam follows the aiming flag, so it comes on only after an aim animation could be
    // queued.
    if (aiming[h] != 0) {
      gun_ref gun = get_gun_interface(c);
      if (gun && !gun.is_aim_beam_on()) gun.start_aim_beam();
    }
    return;
  }
  // aim_wanted is left set, so aiming resumes by itself once the conditions hold again.
  cancel_aim_action(h);
  aiming[h] = 0;
  beam_off_if_on(h);
}

// Order matters here: the base class advances the actions, ids of finished ones are cleared, the
// hands are settled and new actions started, and only then are the aim and the summary of drawn
// categories updated.
void ai_weapon_inode::frame_advance(float dt) {
  recursive_lock_guard hold(&weapon_lock);
  ai_action_processor_inode::frame_advance(dt);
  busy = 0;
  for (uint32_t h = 0; h < 2; ++h) {
    if (aim_actions[h] != 0 && !holds_id(aim_actions[h])) aim_actions[h] = 0;
    // One running action on either hand sets busy and holds back changes to both, since an action
    // may cover two weapons.
    if (weapon_actions[h] != 0) {
      if (holds_id(weapon_actions[h]))
        busy = 1;
      else
        weapon_actions[h] = 0;
    }
  }
  const actor* a = get_actor();
  const uint8_t was_dead = dead;
  dead = a != nullptr && !a->is_alive() ? 1 : 0;
  // Only the step from dead to alive reclaims weapons. An absent actor counts as alive here.
  if (dead == 0 && was_dead != 0) reclaim_loose_weapons();
  // While biped physics drives the actor, hands and aim stay as they are; wishes are kept and
  // acted on afterwards.
  if (!under_biped_physics()) {
    if (busy == 0) {
      settle_hand(0);
      settle_hand(1);
      start_weapon_actions();
    }
    update_aim(0);
    update_aim(1);
  }
  // Rebuilt from nothing each frame, so a category stays set only while a usable weapon of it is
  // fully drawn.
  for (uint8_t& c : drawn_category) c = 0;
  for (uint32_t h = 0; h < 2; ++h) {
    ai_weapon_entry* c = current[h];
    if (!is_usable(c) || c->category >= ai_weapon_category_count) continue;
    weapon_ref wi = get_weapon_interface(c);
    if (wi && wi.get_holder() != nullptr && c->state == _AI_WEAPON_DRAWN) drawn_category[c->category] = 1;
  }
}

combat_weapon_item* ai_weapon_inode::combat_item_for(uint32_t name) {
  // A deque is used because callers keep pointers to its items: push_back leaves those valid,
  // where a vector could move them.
  if (combat_items == nullptr) combat_items = new std::deque<combat_weapon_item>();
  for (combat_weapon_item& item : *combat_items)
    if (item.name == name) return &item;
  combat_items->push_back(combat_weapon_item{0, 0, 0, name});
  return &combat_items->back();
}

void bind_ai_weapon_mash_class() { mash_bind_class<ai_weapon_inode>(); }

// ---- look-ups and the queue ---------------------------------------------------------------------

ai_weapon_inode* ai_weapon_inode_of(const ai_core* core) {
  info_node* m = core != nullptr ? core->get_inode(ai_inode_weapon) : nullptr;
  // The class is checked before the cast, because the slot could hold a module of another class.
  return m != nullptr && m->is_a(ai_weapon_inode::mash_class_hash) ? static_cast<ai_weapon_inode*>(m) : nullptr;
}

ai_weapon_inode* ai_weapon_inode_of(const entity_base* e) {
  return e != nullptr ? ai_weapon_inode_of(ai_core_of(const_cast<entity_base*>(e))) : nullptr;
}

// Meant for the main thread, as it spawns and destroys without queuing again. The calls are
// swapped out first, so the queue lock is free during the work and calls added meanwhile wait for
// the next run.
void ai_weapons_run_queued() {
  std::vector<queued_weapon_call> calls;
  {
    std::lock_guard<std::mutex> held(queued_lock);
    calls.swap(queued_calls);
  }
  for (const queued_weapon_call& c : calls) {
    if (c.module == nullptr) {
      destroy_weapon_now(resolve(c.destroy_handle));
      continue;
    }
    recursive_lock_guard hold(&c.module->weapon_lock);
    // The entry may have changed since it was queued. Enabled, disabled and enabled again off the
    // main thread, it is queued twice: the first call spawns the weapon and the second finds it
    // alive and does nothing.
    if (c.entry->enabled == 0 || ai_weapon_inode::has_live_entity(c.entry)) continue;
    c.module->spawn_weapon(c.entry);
    c.module->place_enabled_weapon(c.entry);
  }
}

// Calls already swapped out by a run in progress are not counted.
uint32_t ai_weapons_queued_count() {
  std::lock_guard<std::mutex> held(queued_lock);
  return static_cast<uint32_t>(queued_calls.size());
}
