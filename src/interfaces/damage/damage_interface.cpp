/*
 * Holds an entity's hit points, armour, stun, web and death state. An object starts by
 * construction or from a mash image, through unmash and then post_unmash; both ways register it,
 * set_owner ties it to an entity and release_members gives everything back. Hit point changes made
 * here go through set_hit_points, which calls on_death or revive when the entity dies or comes
 * back. Those two set flags and queue the object, and the frame update does the hiding and
 * destroying later. Scripts read and write the same state by hashed name through get_num and
 * set_num.
 */
#include "interfaces/damage/damage_interface.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "core/base/stub_log.h"
#include "core/locks/recursive_lock_try.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/entity_interface_services.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/hits/damage_event.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/damage/damage_services.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "script/events/brisc_library_parameter_event.h"
#include "script/events/script_event_raise.h"

// ---- the services and the lock ----

namespace {

// Recursive, so a thread that already holds it can call set_hit_points, which takes it again.
recursive_lock g_damage_lock{};

}  // namespace

// Nothing in the game keeps what these answer: their defaults are its answer.
// A revival marks the owner's spawn record active again; which record of
// the population is found by an entity's id, and what its active mark is,
// are not known.
const service_default_declared damage_services_population_mark_active_declared{
    interfaces_game, "population_mark_active", "the spawn record an entity's id finds, and its mark, are not known"};
// The population's special-death handler takes the hero's death over while
// its state record's flag and its own flag are set, restoring hit points and
// team relations; that record, the two flags and what it restores them to
// are not known.
const service_default_declared damage_special_death{interfaces_game, "special_death_takes_over",
                                                    "the special-death handler's record and flags are not known"};

// The damage lock comes before the AI actor-list lock and the seat lock. Taking it while holding
// either could leave two threads waiting for each other, which the assertion catches in builds
// that keep assertions.
void damage_lock_enter() {
  assert(damage_lock_order_allows_entry() && "damage lock taken under the AI actor-list lock or the seat lock");
  recursive_lock_enter(&g_damage_lock);
}
void damage_lock_leave() { recursive_lock_release(&g_damage_lock); }
// Returns false instead of waiting when another thread has the lock, so a caller that holds a
// later lock can ask without risking a deadlock. That is also why it has no order check.
bool damage_lock_try_enter() { return recursive_lock_try_enter(&g_damage_lock); }
// Reads the owner as two 32-bit words: the first must be this thread's id and the second 0.
// Relaxed loads are enough, because no other thread writes this thread's id there; a race can
// change one foreign value into another but cannot produce a false yes.
bool damage_lock_held() {
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&g_damage_lock.owner);
  return __atomic_load_n(&words[0], __ATOMIC_RELAXED) == recursive_lock_thread_id() &&
         __atomic_load_n(&words[1], __ATOMIC_RELAXED) == 0;
}

// ---- the records ----

void damage_ranged_int::set_minimum(int32_t value) {
  minimum = value;
  // A minimum above the maximum swaps the two instead of being refused: 0 to 10 with a new minimum
  // of 20 becomes 10 to 20. The current value is then set again so that it meets the new bounds.
  if (minimum > maximum) std::swap(minimum, maximum);
  set(current);
}

void damage_ranged_int::set_maximum(int32_t value) {
  maximum = value;
  // The mirror case: 5 to 10 with a new maximum of 3 becomes 3 to 5.
  if (maximum < minimum) std::swap(minimum, maximum);
  set(current);
}

// The position within the range, not the share of the maximum: 30 in a range of 5 to 80 is 25 /
// 75, about 0.33. An empty range gives 0, which also avoids dividing by zero.
float damage_ranged_int::fraction() const {
  const int32_t span = maximum - minimum;
  if (span <= 0) return 0.0f;
  return static_cast<float>(current - minimum) / static_cast<float>(span);
}

void damage_asset_info::unmash(mash_info& info, void* owner, uint32_t section) { name.unmash(info, owner, section); }

// These fields mean something only while the game runs, so whatever the loaded image held in them
// is dropped.
void damage_asset_info::reset_run_time() {
  resource = nullptr;
  spawned = 0;
  words[0] = words[1] = 0;
}

void damage_asset_info::release() {
  // TODO(interfaces): which shared resource entry the second key names, and
  // how it is acquired, are not known; none is, so there is no reference to
  // drop.
  resource = nullptr;
  // The entity may have been destroyed by someone else since, so the handle is looked up first and
  // a stale one is just forgotten.
  if (spawned != 0 && entity_from_handle(spawned) != nullptr) interfaces_game().destroy_entity(spawned);
  spawned = 0;
  name.assign(nullptr, 0);
}

void webcast_settings::set_defaults() {
  name = 0;
  default_level = 0.0f;
  // A negative level or style means "not set", and the getters then answer with the default. 0
  // would not do as the mark, since it is a valid setting.
  level = -1.0f;
  sync_enabled = 1;
  pad_[0] = pad_[1] = pad_[2] = 0;
  default_style = 0;
  style = -1;
  counter_scale = -1.0f;
  counter_chance_1 = -1.0f;
  counter_chance_2 = -1.0f;
  counter_base_chance = 0.0f;
  for (float& f : further) f = -1.0f;
}

// ---- named values ----

namespace {

// The values index both name_texts and the hash table, so a new name goes into the enum and the
// text array at the same place, with n_count kept last.
enum damage_name : uint32_t {
  n_hit_points,
  n_hit_points_with_signal,
  n_overkill_hit_points,
  n_armor_points,
  n_max_hit_points,
  n_max_armor_points,
  n_hit_point_percent,
  n_armor_point_percent,
  n_damaged_last_frame,
  n_damage_mod,
  n_allow_armor,
  n_armor_only,
  n_damage_lock_threshold,
  n_damage_lock_threshold_percent,
  n_stun_hit_points,
  n_stun_restore_hit_points,
  n_stun_time,
  n_current_stun_timer,
  n_is_stunned,
  n_fall_damage_speed_threshold,
  n_fall_damage_mps_per_point,
  n_wall_hit_damage_speed_threshold,
  n_wall_hit_damage_angle_threshold,
  n_wall_hit_damage_angle_threshold_neg,
  n_allow_hero_destruction,
  n_life_bar_scale,
  n_life_bar_hidden,
  n_is_web_subdued,
  n_hit_counter,
  n_count,
};

// Sized by n_count: an entry left out would shift the names after it and leave a null pointer at
// the end.
const char* const name_texts[n_count] = {
    "HIT_POINTS",
    "HIT_POINTS_WITH_SIGNAL",
    "OVERKILL_HIT_POINTS",
    "ARMOR_POINTS",
    "MAX_HIT_POINTS",
    "MAX_ARMOR_POINTS",
    "HIT_POINT_PERCENT",
    "ARMOR_POINT_PERCENT",
    "DAMAGED_LAST_FRAME",
    "DAMAGE_MOD",
    "ALLOW_ARMOR",
    "ARMOR_ONLY",
    "DAMAGE_LOCK_THRESHOLD",
    "DAMAGE_LOCK_THRESHOLD_PERCENT",
    "STUN_HIT_POINTS",
    "STUN_RESTORE_HIT_POINTS",
    "STUN_TIME",
    "CURRENT_STUN_TIMER",
    "IS_STUNNED",
    "FALL_DAMAGE_SPEED_THRESHOLD",
    "FALL_DAMAGE_MPS_PER_POINT",
    "WALL_HIT_DAMAGE_SPEED_THRESHOLD",
    "WALL_HIT_DAMAGE_ANGLE_THRESHOLD",
    "WALL_HIT_DAMAGE_ANGLE_THRESHOLD_NEG",
    "ALLOW_HERO_DESTRUCTION",
    "LIFE_BAR_SCALE",
    "LIFE_BAR_HIDDEN",
    "IS_WEB_SUBDUED",
    "HIT_COUNTER",
};

// The names get_num tests, in its order.
constexpr damage_name get_order[] = {
    n_hit_points,          n_overkill_hit_points,          n_armor_points,
    n_max_hit_points,      n_max_armor_points,             n_hit_point_percent,
    n_armor_point_percent, n_damaged_last_frame,           n_damage_mod,
    n_allow_armor,         n_armor_only,                   n_damage_lock_threshold,
    n_damage_lock_threshold_percent, n_stun_hit_points,    n_stun_restore_hit_points,
    n_stun_time,           n_current_stun_timer,           n_is_stunned,
    n_fall_damage_speed_threshold, n_fall_damage_mps_per_point, n_wall_hit_damage_speed_threshold,
    n_wall_hit_damage_angle_threshold, n_wall_hit_damage_angle_threshold_neg, n_allow_hero_destruction,
    n_life_bar_hidden,     n_is_web_subdued,               n_hit_counter,
};

// And set_num.
constexpr damage_name set_order[] = {
    n_hit_points,          n_hit_points_with_signal,       n_armor_points,
    n_max_hit_points,      n_max_armor_points,             n_damage_mod,
    n_allow_armor,         n_armor_only,                   n_damage_lock_threshold,
    n_damage_lock_threshold_percent, n_stun_hit_points,    n_stun_restore_hit_points,
    n_stun_time,           n_current_stun_timer,           n_allow_hero_destruction,
    n_life_bar_scale,      n_life_bar_hidden,              n_fall_damage_speed_threshold,
    n_fall_damage_mps_per_point,
};

// Each name's hash, made once.
const uint32_t* name_hashes() {
  // Built on the first call. C++ runs the initialiser of a local static once even when several
  // threads arrive together, so no lock is needed.
  static const auto hashes = [] {
    struct table {
      uint32_t v[n_count];
    } t{};
    for (uint32_t i = 0; i < n_count; ++i) t.v[i] = compute_string_hash(name_texts[i]);
    return t;
  }();
  return hashes.v;
}

// A linear search through the given order, so the two lists decide what is allowed: IS_STUNNED can
// be read but not set, and LIFE_BAR_SCALE set but not read. When nothing matches, out is left as
// it was.
template <size_t N>
bool find_name(const damage_name (&order)[N], uint32_t hash, damage_name& out) {
  const uint32_t* hashes = name_hashes();
  for (damage_name n : order) {
    if (hashes[n] == hash) {
      out = n;
      return true;
    }
  }
  return false;
}

float as_bool(bool b) { return b ? 1.0f : 0.0f; }
// The cast drops the fraction towards zero, so 2.9 becomes 2 and -2.9 becomes -2. The value has to
// fit an int32_t.
int32_t truncated(float value) { return static_cast<int32_t>(value); }

struct event_names {
  uint32_t damaged = compute_string_hash("DAMAGED");
  uint32_t healed = compute_string_hash("HEALED");
  uint32_t destroyed = compute_string_hash("DESTROYED");
  uint32_t ai_sym_attached = compute_string_hash("AI_SYM_ATTACHED");
  uint32_t death_line = compute_string_hash("death");
  uint32_t webcast_sync_disabled = compute_string_hash("webcast_sync_disabled");
};
// Hashed on first use rather than at program start, so the result does not depend on the order in
// which static objects are initialised.
const event_names& events() {
  static const event_names names;
  return names;
}

// The AI basic inode's flag that announces an attached symbiote at death.
constexpr uint32_t ai_flag_attached = 7;

// The actor test has to come before the cast, as other entities have no has_ai. Null counts as
// having none.
bool has_ai(const entity_base* e) {
  return e != nullptr && e->is_actor() && static_cast<const actor*>(e)->has_ai();
}

// 0 stands for "no entity" in the damage records and script events.
uint32_t handle_of(const entity_base* e) { return e != nullptr ? e->handle : 0u; }

// The conglomerate zone lists: the member names of each zone's two ends.
// All are empty names, so every conglomerate gets all ten zones.
constexpr uint32_t zone_member_a[damage_zone_count] = {};
constexpr uint32_t zone_member_b[damage_zone_count] = {};
// Runs in parallel with the multipliers and the member lists: zone 1, for instance, gets size
// 0.125 and multiplier 2.
constexpr float zone_size[damage_zone_count] = {0.25f, 0.125f, 0.115f, 0.1f, 0.115f, 0.1f, 0.115f, 0.1f, 0.115f, 0.1f};
constexpr float zone_multiplier[damage_zone_count] = {1.0f, 2.0f, 0.8f, 0.6f, 0.8f, 0.6f, 0.8f, 0.6f, 0.8f, 0.6f};

}  // namespace

// ---- construction and the mash operations ----

damage_interface::damage_interface() {
  last_damage = damage_summary_of(damage_info());
  // Placeholder ranges that reset_fields replaces with the real starting values.
  hit_points = {0, 0, 1};
  overkill = {0, 0, 1};
  armour = {0, 0, 1};
  // Has to be zero before reset_fields, which masks the old flags and would otherwise keep stray
  // bits.
  flags = 0;
  life_bar = nullptr;
  kept_damage = nullptr;
  tallies = nullptr;
  // reset_fields does not touch the record pointers, so they are nulled here.
  clear_records();
  name = 0;
  reset_fields();
}

damage_interface::~damage_interface() { release_members(); }

// Puts the plain fields at their starting values and registers the object. The record pointers
// stay as they are.
void damage_interface::reset_fields() {
  // Current, minimum, maximum: full health at 1000. Armour below starts empty with room for 1000.
  hit_points.reset(1000, 0, 1000);
  overkill.reset(100, 0, 100);
  armour.reset(0, 0, 1000);
  life_bar_offset = vector3d(0.0f, 1.0f, 0.0f);
  life_bar_scale = 0.3f;
  unnamed_constant = 5.0f;
  // Masked instead of cleared, so the bits in reset_mask survive a reset.
  flags &= reset_mask;
  flags2 = flags2_default;
  damage_type_number = 0;
  damage_dealt = 0;
  handles[0] = handles[1] = 0xFFFFFFFFu;
  damage_modifier = 1.0f;
  // -1 means no lock threshold, and its percentage then reads as 0.
  lock_threshold = -1;
  invulnerability_timer = 0.0f;
  fall_speed_threshold = 10.0f;
  fall_per_point = 0.5f;
  wall_speed_threshold = 10.0f;
  push_scale_dealt = 1.0f;
  wall_angle_threshold = 45.0f;
  for (float& m : attack_class_multipliers) m = 1.0f;
  hit_counter = 0;
  hit_counter_timer = 0.0f;
  hero_scale = 1.0f;
  push_scale_taken = 1.0f;
  wall_speed_range = 1.0f;
  // Nulled without being deleted, so this must not run on an object that still owns them;
  // release_members is what frees them.
  kept_damage = nullptr;
  tallies = nullptr;
  damage_interface_register(this);
}

void damage_interface::post_unmash() {
  actor_interface::post_unmash();
  // The image cannot know its entity. The owner stays null until set_owner.
  owner = nullptr;
  last_damage = damage_summary_of(damage_info());
  // Pointers of the image that no record behind a presence byte backs mean
  // nothing here: the life bar is made at run time, and a webcast record
  // that came with the data is the data's, never ours to free.
  life_bar = nullptr;
  flags2 &= ~flag2_webcast_owned;
  if (asset != nullptr) asset->reset_run_time();
  if (stun != nullptr) {
    stun->stun_timer = stun->stun_time;
    // The restore value has to lie above the stun limit, or ending a stun would leave the entity
    // stunned: a limit of 50 with a restore value of 40 is raised to 51.
    if (stun->restore_hit_points < stun->stun_hit_points + 1) stun->restore_hit_points = stun->stun_hit_points + 1;
  }
  if (web != nullptr) {
    // A loaded object starts with a whole web and a full subdue time, whatever the image held.
    web->web_points = web->web_maximum;
    web->subdue_timer = web->subdue_time;
    for (uint32_t& effect : web->effects) effect = 0;
  }
  if (callbacks != nullptr) callbacks->reset_run_time();
  if (destroy != nullptr) {
    // Handles in the image refer to no living entity, so 0 keeps release_members from looking one
    // up.
    destroy->spawned = 0;
    destroy->attacker = 0;
  }
  // The entries are made on the heap once the owner is known. Nulling the image's own pointers
  // keeps free_zone_entries from deleting memory that lies inside the image.
  if (zones != nullptr)
    for (uint32_t k = 0; k < damage_zone_count; ++k) zones[k] = nullptr;
  if (webcast != nullptr) webcast->counter_base_chance = 0.0f;
  flags &= reset_mask;
  kept_damage = nullptr;
  tallies = nullptr;
  damage_interface_register(this);
}

// Forgets the records without freeing them, because they normally lie in the mash image. A webcast
// record made at run time must be deleted first, or it is lost.
void damage_interface::clear_records() {
  asset = nullptr;
  stun = nullptr;
  web = nullptr;
  callbacks = nullptr;
  destroy = nullptr;
  zones = nullptr;
  webcast = nullptr;
}

// Takes the records from the image in a fixed order, each announced by a presence byte. The order
// here is the data's order, so moving one block would make every later read take the wrong bytes.
// A record that is absent stays null.
void damage_interface::unmash(mash_info& info, void* owner_object, uint32_t section) {
  // The ranged integers, the last damage and the name lie in the object and
  // hold no pointers.
  clear_records();
  if (info.read_presence()) {
    asset = reinterpret_cast<damage_asset_info*>(info.take(section, 8, sizeof(damage_asset_info)));
    if (asset != nullptr) asset->unmash(info, owner_object, section);
  }
  mash_read_fixed_pointer(stun, info, owner_object, section);
  mash_read_fixed_pointer(web, info, owner_object, section);
  if (info.read_presence()) {
    callbacks = reinterpret_cast<damage_script_callbacks*>(info.take(section, 4, sizeof(damage_script_callbacks)));
    if (callbacks != nullptr) callbacks->unmash(info, owner_object, section);
  }
  mash_read_fixed_pointer(destroy, info, owner_object, section);
  if (info.read_presence()) {
    // The array comes first, then a presence byte for each zone. The pointer values stored in the
    // array are overwritten, as they mean nothing after loading.
    zones = reinterpret_cast<damage_zone**>(info.take_array(section, 4, damage_zone_count, sizeof(damage_zone*)));
    for (uint32_t k = 0; zones != nullptr && k < damage_zone_count; ++k) {
      zones[k] = nullptr;
      if (info.read_presence()) zones[k] = reinterpret_cast<damage_zone*>(info.take(section, 4, sizeof(damage_zone)));
    }
  }
  mash_read_fixed_pointer(webcast, info, owner_object, section);
  // A short section: the cursor has reported it; no record read so far may
  // be trusted.
  if (!info.ok()) clear_records();
}

// Frees the zones but keeps the array, which belongs to the image. Each slot is nulled, so a
// second call does nothing.
void damage_interface::free_zone_entries() {
  if (zones == nullptr) return;
  for (uint32_t k = 0; k < damage_zone_count; ++k) {
    delete zones[k];
    zones[k] = nullptr;
  }
}

// Gives back what the object owns and forgets what it borrowed. Most pointers are nulled as they
// are released, so nothing is freed twice.
void damage_interface::release_members() {
  if (life_bar != nullptr) interfaces_game().life_bar_free(life_bar);
  life_bar = nullptr;
  delete kept_damage;
  kept_damage = nullptr;
  delete[] tallies;
  tallies = nullptr;
  // Taken out of the lists before its records go, so that a walk cannot come across a
  // half-released interface.
  damage_interface_unregister(this);
  if (asset != nullptr) asset->release();
  if (callbacks != nullptr) {
    // Unbinding needs the owner, which is why the owner is cleared last.
    callbacks->unbind(owner);
    callbacks->release_strings();
  }
  if (destroy != nullptr && destroy->spawned != 0) {
    if (entity_from_handle(destroy->spawned) != nullptr) interfaces_game().destroy_entity(destroy->spawned);
    destroy->spawned = 0;
  }
  free_zone_entries();
  // The flag tells a record made by get_webcast_settings from one inside the image; deleting the
  // latter would corrupt the heap.
  if (webcast != nullptr && (flags2 & flag2_webcast_owned) != 0) {
    delete webcast;
    flags2 &= ~flag2_webcast_owned;
  }
  clear_records();
  owner = nullptr;
}

// ---- owner ----

void damage_interface::build_zone_table() {
  // Comes before the owner check, so a null or non-conglomerate owner also loses the zones built
  // for the previous one.
  free_zone_entries();
  if (zones == nullptr || owner == nullptr || !owner->is_conglomerate()) return;
  const auto* c = static_cast<const conglomerate*>(owner);
  for (uint32_t k = 0; k < damage_zone_count; ++k) {
    // Index 0 is taken as "not found". A zone needs both its ends, so one missing member leaves
    // its slot null, and get_zone passes that null on.
    const int16_t a = c->find_member_index(zone_member_a[k]);
    const int16_t b = c->find_member_index(zone_member_b[k]);
    if (a == 0 || b == 0) continue;
    zones[k] = new damage_zone{static_cast<uint16_t>(a), static_cast<uint16_t>(b), zone_size[k], zone_multiplier[k]};
  }
}

// The owner is stored first because the zone table is built from its members. An entity with an
// AI, or with a script function for the frame, has work in every frame, so it is queued at once.
// The ids are read after the bind, so they are the ones that belong to this owner.
entity_base* damage_interface::set_owner(entity_base* e) {
  owner = e;
  build_zone_table();
  if (callbacks != nullptr) callbacks->bind(e);
  if ((callbacks != nullptr && callbacks->ids[damage_script_callbacks::frame_advance] >= 0) || has_ai(e))
    queue_update();
  return e;
}

// ---- named values ----

bool damage_interface::get_num(string_hash key, float& out, uint32_t) {
  damage_name n;
  // An unknown name returns false and leaves out untouched, so the caller can try elsewhere.
  if (!find_name(get_order, key.value, n)) return false;
  switch (n) {
    case n_hit_points: out = static_cast<float>(hit_points.current); break;
    case n_overkill_hit_points: out = static_cast<float>(overkill.current); break;
    case n_armor_points: out = static_cast<float>(armour.current); break;
    case n_max_hit_points: out = static_cast<float>(hit_points.maximum); break;
    case n_max_armor_points: out = static_cast<float>(armour.maximum); break;
    case n_hit_point_percent: out = hit_points.fraction(); break;
    case n_armor_point_percent: out = armour.fraction(); break;
    case n_damaged_last_frame: out = as_bool((flags & flag_damaged_last_frame) != 0); break;
    case n_damage_mod: out = damage_modifier; break;
    // The flag is stored the other way round, as a ban, so a cleared bit reads as 1. The hero
    // destruction flag below works the same way.
    case n_allow_armor: out = as_bool((flags & flag_armour_disallowed) == 0); break;
    case n_armor_only: out = as_bool((flags & flag_armour_only) != 0); break;
    case n_damage_lock_threshold: out = static_cast<float>(lock_threshold); break;
    // A threshold of 250 with a maximum of 1000 reads as 0.25. "No threshold", stored as -1, reads
    // as 0 and not as a negative share.
    case n_damage_lock_threshold_percent:
      out = lock_threshold > 0 && hit_points.maximum > 0
                ? static_cast<float>(lock_threshold) / static_cast<float>(hit_points.maximum)
                : 0.0f;
      break;
    // Without a stun record the stun values read as 0, yet the call still returns true because the
    // name is known.
    case n_stun_hit_points: out = stun != nullptr ? static_cast<float>(stun->stun_hit_points) : 0.0f; break;
    case n_stun_restore_hit_points: out = stun != nullptr ? static_cast<float>(stun->restore_hit_points) : 0.0f; break;
    case n_stun_time: out = stun != nullptr ? stun->stun_time : 0.0f; break;
    case n_current_stun_timer: out = stun != nullptr ? stun->stun_timer : 0.0f; break;
    case n_is_stunned: out = as_bool(is_stunned()); break;
    case n_fall_damage_speed_threshold: out = fall_speed_threshold; break;
    case n_fall_damage_mps_per_point: out = fall_per_point; break;
    case n_wall_hit_damage_speed_threshold: out = wall_speed_threshold; break;
    case n_wall_hit_damage_angle_threshold: out = wall_angle_threshold; break;
    case n_wall_hit_damage_angle_threshold_neg: out = -wall_angle_threshold; break;
    case n_allow_hero_destruction: out = as_bool((flags & flag_hero_may_not_destroy) == 0); break;
    // Reads as hidden only while a life bar exists, so a script that sets the flag early gets 0
    // back until the bar is made.
    case n_life_bar_hidden: out = as_bool(life_bar != nullptr && (flags2 & flag2_life_bar_hidden) != 0); break;
    // Subdued means no web points left; an entity without a web record cannot be subdued.
    case n_is_web_subdued: out = as_bool(web != nullptr && web->web_points <= 0.0f); break;
    case n_hit_counter: out = static_cast<float>(hit_counter); break;
    default: return false;
  }
  return true;
}

// Returns true for every settable name, even when the record it belongs to is missing and the
// value is dropped, so true does not prove that something was stored.
bool damage_interface::set_num(string_hash key, float value, uint32_t) {
  damage_name n;
  if (!find_name(set_order, key.value, n)) return false;
  // Any value other than 0, negative ones included, switches an option on.
  const bool on = value != 0.0f;
  switch (n) {
    // Goes through set_hit_points, so a script that writes 0 really kills the entity and one that
    // writes 1 over 0 revives it. This form raises no damage or heal events; the next name does.
    case n_hit_points: set_hit_points(truncated(value), false, nullptr, nullptr); break;
    case n_hit_points_with_signal: set_hit_points(truncated(value), true, nullptr, nullptr); break;
    case n_armor_points: armour.set(truncated(value)); break;
    // Changes the range directly, so no events are raised and neither on_death nor revive is
    // called.
    case n_max_hit_points: hit_points.set_maximum(truncated(value)); break;
    case n_max_armor_points: armour.set_maximum(truncated(value)); break;
    case n_damage_mod: damage_modifier = value; break;
    case n_allow_armor:
      if (on)
        flags &= ~flag_armour_disallowed;
      else
        flags |= flag_armour_disallowed;
      break;
    case n_armor_only:
      if (on) flags |= flag_armour_only;
      break;
    case n_damage_lock_threshold: lock_threshold = truncated(value); break;
    // The share is rounded to the nearest point: 0.25 of 1000 is 250.5 before truncation, so 250.
    // A share above 1 counts as 1, a tiny positive one still gives at least 1, and 0 or less
    // switches the threshold off.
    case n_damage_lock_threshold_percent:
      if (value <= 0.0f) {
        lock_threshold = -1;
      } else {
        const float part = value < 1.0f ? value : 1.0f;
        const int32_t t = truncated(static_cast<float>(hit_points.maximum) * part + 0.5f);
        lock_threshold = t < 1 ? 1 : t;
      }
      break;
    case n_stun_hit_points:
      if (stun != nullptr) stun->stun_hit_points = truncated(value);
      break;
    case n_stun_restore_hit_points:
      if (stun != nullptr) stun->restore_hit_points = truncated(value);
      break;
    case n_stun_time:
      if (stun != nullptr) stun->stun_time = value;
      break;
    case n_current_stun_timer:
      if (stun != nullptr) stun->stun_timer = value;
      break;
    case n_allow_hero_destruction:
      if (on)
        flags &= ~flag_hero_may_not_destroy;
      else
        flags |= flag_hero_may_not_destroy;
      break;
    case n_life_bar_scale: life_bar_scale = value; break;
    case n_life_bar_hidden:
      if (on)
        flags2 |= flag2_life_bar_hidden;
      else
        flags2 &= ~flag2_life_bar_hidden;
      break;
    case n_fall_damage_speed_threshold: fall_speed_threshold = value; break;
    case n_fall_damage_mps_per_point: fall_per_point = value; break;
    default: return false;
  }
  return true;
}

bool damage_interface::set_vector_by_name(string_hash key, float x, float y, float z) {
  static const uint32_t life_bar_offset_name = compute_string_hash("LIFE_BAR_OFFSET");
  if (key.value != life_bar_offset_name) return false;
  life_bar_offset = vector3d(x, y, z);
  return true;
}

// ---- hit points, death, revival, stun ----

void damage_interface::set_hit_points(int32_t value, bool signal, entity_base* attacker, entity_base* source) {
  // Held to the end, so the events, script callbacks and AI calls below all run under the damage
  // lock.
  damage_lock_scope lock;
  const int32_t old = hit_points.current;
  // Negative requests count as 0. The upper bound is left to the range itself on the next line.
  const int32_t raised = value < 0 ? 0 : value;
  hit_points.set(raised);
  if (signal && owner != nullptr) {
    // Compares the requested value with the old one, before the maximum has its say.
    if (raised < old) {
      owner->raise_event(events().damaged);
      const uint32_t by = handle_of(attacker);
      raise_script_library_event<brisc_sle_EXTENDED_DAMAGED_t>(owner->handle, {by});
      // The second event also carries the points really lost, measured on the stored value: from
      // 100 down to 30 it reports 70.
      raise_script_library_event<brisc_sle_EXTENDED_DAMAGED2_t>(
          owner->handle, {by, static_cast<float>(old - hit_points.current)});
    } else if (raised > old) {
      owner->raise_event(events().healed);
    }
  }
  // Crossing from 0 upwards revives and crossing down to 0 kills. Setting 0 on the dead or 50 on
  // the living does neither, so a death is not reported twice.
  if (old < 1 && hit_points.current > 0) revive();
  if (old >= 1 && hit_points.current < 1) {
    // No real hit led here, so a damage record is put together for on_death and the callbacks
    // behind it.
    damage_info info;
    vector3d at(0.0f, 0.0f, 0.0f);
    if (owner != nullptr) owner->get_abs_position(at);
    if (attacker != nullptr) {
      vector3d from;
      attacker->get_abs_position(from);
      info.position = from;
      const vector3d d(at.x - from.x, at.y - from.y, at.z - from.z);
      const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // A unit vector from the attacker to the owner: an attacker at the origin and an owner at
      // (3, 0, 4) give length 5 and (0.6, 0, 0.8). At the same spot the length is 0, and a zero
      // vector avoids the division.
      info.direction = length > 0.0f ? vector3d(d.x / length, d.y / length, d.z / length) : vector3d(0.0f, 0.0f, 0.0f);
    } else {
      info.position = at;
      if (owner != nullptr && owner->world_po != nullptr) {
        const matrix4x4& m = *owner->world_po;
        // Without an attacker the direction is the negated third row of the owner's world matrix.
        // An owner without a matrix keeps the record's initial direction.
        info.direction = vector3d(-m.m[2][0], -m.m[2][1], -m.m[2][2]);
      }
    }
    info.damage_kind = 2;
    // The killing blow is worth all the hit points that were left.
    info.damage = old;
    info.attacker = handle_of(attacker);
    info.source = handle_of(source);
    on_death(info);
  }
}

// Settles everything that has to happen at the moment of death and leaves the visible part, hiding
// or exploding, to the next frame through the pending flags.
void damage_interface::on_death(const damage_info& info) {
  // When a hero's death is taken over, nothing below may run: no event, no callback and no pending
  // flag.
  if (owner != nullptr && owner->is_hero() && interfaces_game().special_death_takes_over(owner, info)) return;
  flags &= ~flag_stunned;
  if (destroy != nullptr) {
    // Kept for the destroy step, which runs in a later frame when this damage record no longer
    // exists and needs the push and the attacker for the explosion.
    destroy->attacker = info.attacker;
    destroy->direction = info.direction;
    destroy->impulse = info.third_vector;
  }
  if (owner != nullptr) owner->raise_event(events().destroyed);
  // The stun and web state is made whole at death, so neither carries over into a revival.
  if (stun != nullptr) stun->stun_timer = stun->stun_time;
  if (web != nullptr) {
    web->web_points = web->web_maximum;
    web->subdue_timer = web->subdue_time;
  }
  if (callbacks != nullptr) {
    callbacks->call_on_destroy(owner, info.attacker, info.source, info.position, info.direction);
    damage_script_callbacks::call_owner_function(owner, callbacks->death_function);
  }
  if (has_ai(owner)) {
    interfaces_ai().ai_notify_hit(owner, info);
    interfaces_ai().ai_release_held_item(owner);
    // An entity that is hidden or suspended dies without a voice line.
    if ((owner->flags & entity_base::flag_visible) != 0 && (owner->flags2 & entity_base::flags2_suspended) == 0)
      interfaces_ai().ai_play_voice_line(owner, events().death_line);
    if (interfaces_ai().ai_flag_set(owner, ai_flag_attached)) owner->raise_event(events().ai_sym_attached);
  }
  // A replacement name means there is something to launch, so the destroy step has to run first
  // and marks the entity for hiding itself. Without one the entity is marked for hiding right
  // away.
  if (destroy != nullptr && destroy->replacement.name != 0)
    flags |= flag_destroy_pending;
  else
    flags &= ~flag_destroy_pending;
  if ((flags & flag_destroy_pending) == 0) {
    flags |= flag_death_pending;
    // The destroy step would have queued the destroyer, but it does not run on this path, so it is
    // done here. A body that stays visible is left out.
    if (destroy != nullptr && destroy->second.name != 0 && (flags & flag_stays_visible) == 0)
      damage_interface_queue_destroyer(this);
  } else {
    // The attacker may be gone by now, so its handle can come back as null, and the kind of object
    // is checked before the cast.
    keld_base* by = info.attacker != 0 ? entity_from_handle(info.attacker) : nullptr;
    if (by != nullptr && by->is_entity_base() && static_cast<entity_base*>(by)->is_hero()) flags |= flag_killed_by_hero;
    if ((info.flags & damage_info_flag_death_mark) != 0) flags |= flag_death_by_marked_damage;
  }
  // The pending flags do nothing by themselves; the frame update acts on them once the object is
  // in its list.
  queue_update();
}

// Undoes a death step by step: the entity is shown, collides again and has full overkill, stun and
// web values. Hit points are the caller's business, and set_hit_points has stored them before it
// calls this.
void damage_interface::revive() {
  if (owner != nullptr && (owner->flags & entity_base::flag_request_suspended) != 0)
    owner->set_flags(entity_base::flag_request_suspended, false);
  // Clearing the pending death matters when the revival comes before the next frame, which would
  // otherwise hide the living entity.
  flags &= ~(flag_stunned | flag_death_pending);
  if (owner != nullptr) owner->set_visible(true, false);
  overkill.set(overkill.maximum);
  if (owner != nullptr) {
    // A conglomerate is made of members with collisions of their own, so they have to be switched
    // on along with it.
    if (owner->is_conglomerate())
      static_cast<conglomerate*>(owner)->enable_collisions_with_members(true);
    else
      owner->enable_collisions(1, 1);
  }
  // Removes the entity recorded at the destruction, if it still exists, so that it does not stand
  // beside the revived one.
  if (destroy != nullptr && destroy->spawned != 0) {
    if (entity_from_handle(destroy->spawned) != nullptr) interfaces_game().destroy_entity(destroy->spawned);
    destroy->spawned = 0;
  }
  if (stun != nullptr) stun->stun_timer = stun->stun_time;
  if (web != nullptr) {
    web->web_points = web->web_maximum;
    web->subdue_timer = web->subdue_time;
  }
  // Called after the state is restored, so the scripts find a whole entity. The flags that tell
  // how it died are cleared only afterwards and can still be read here.
  if (callbacks != nullptr) {
    callbacks->call_on_revive(owner);
    damage_script_callbacks::call_owner_function(owner, callbacks->revive_function);
  }
  if (owner != nullptr) interfaces_game().population_mark_active(owner->id);
  flags &= ~(flag_killed_by_hero | flag_20);
  queue_update();
}

// Ends a stun so that the entity does not count as stunned any more. With a limit of 50, a restore
// value of 80 and 40 hit points, restore lifts it to 80, and without restore it gets 51, the least
// that is out of the stun. A dead entity just loses the flag and keeps its 0 points.
void damage_interface::end_stun(bool restore) {
  if (hit_points.current > 0 && stun != nullptr) {
    // Stunned neither by points nor by flag: there is nothing to end, and the timer must not be
    // touched.
    if (hit_points.current > stun->stun_hit_points && (flags & flag_stunned) == 0) {
      flags &= ~flag_stunned;
      return;
    }
    if (restore && hit_points.current < stun->restore_hit_points)
      set_hit_points(stun->restore_hit_points, false, nullptr, nullptr);
    if (hit_points.current <= stun->stun_hit_points) set_hit_points(stun->stun_hit_points + 1, false, nullptr, nullptr);
    // Filled up again for the next stun.
    stun->stun_timer = stun->stun_time;
  }
  flags &= ~flag_stunned;
}

// Applies to the dead alone; a living entity keeps its overkill points.
void damage_interface::drain_overkill() {
  if (hit_points.current < 1) overkill.set(0);
}

// The flag goes up when the timer starts from nothing. A call while it is running just changes the
// time left.
void damage_interface::set_invulnerability_timer(float seconds) {
  if (seconds > 0.0f && invulnerability_timer <= 0.0f) flags |= flag_invulnerable;
  invulnerability_timer = seconds;
}

int32_t damage_interface::get_damage_kind(entity_base* /*attacker*/, const uint32_t* move_flag_words) {
  if (move_flag_words == nullptr) return 1;
  // The position in this list is the answer and the first match wins: bit 16 gives 0, bit 17 gives
  // 1, bit 19 gives 2, bit 15 gives 3 and bit 18 gives 4, so a move with both 17 and 15 set is
  // kind 1. No words or no matching bit also gives 1.
  static constexpr uint32_t bits_in_order[] = {16, 17, 19, 15, 18};
  // Reads the fourth word, so the caller's array must have at least four.
  const uint32_t word = move_flag_words[3];
  for (int32_t kind = 0; kind < 5; ++kind)
    if ((word & (1u << bits_in_order[kind])) != 0) return kind;
  return 1;
}

// The dead are not stunned. Otherwise low hit points are enough, 50 or fewer with a limit of 50,
// and the flag covers a stun given while the points were higher.
bool damage_interface::is_stunned() const {
  if (hit_points.current < 1 || stun == nullptr) return false;
  if (hit_points.current <= stun->stun_hit_points) return true;
  return (flags & flag_stunned) != 0;
}

// ---- small operations ----

damage_zone* damage_interface::get_zone(uint32_t index) const {
  // Null covers three cases for the caller: no table, an index out of range, and a zone whose
  // members were not found.
  if (zones == nullptr || index >= damage_zone_count) return nullptr;
  return zones[index];
}

void damage_interface::set_damage_scale(uint32_t attack_class, float value) {
  // A class out of range is ignored here and reads as the neutral 1.0 in the getter, so neither
  // call can leave the array.
  if (attack_class < attack_class_count) attack_class_multipliers[attack_class] = value;
}

void damage_interface::set_damage_scale(float value) {
  for (float& m : attack_class_multipliers) m = value;
}

float damage_interface::get_damage_scale(uint32_t attack_class) const {
  return attack_class < attack_class_count ? attack_class_multipliers[attack_class] : 1.0f;
}

void damage_interface::cancel_web_subdue() {
  if (web == nullptr) return;
  // Full points make the webbed level 0. The running effects are not stopped here, as that belongs
  // to update_webbed_effects.
  web->web_points = web->web_maximum;
  web->subdue_timer = web->subdue_time;
}

// Every call restarts the one-second window, so the counter goes on growing as long as hits come
// less than a second apart.
void damage_interface::add_hits(int32_t count) {
  hit_counter += count;
  hit_counter_timer = 1.0f;
}

// ---- webcast settings ----

webcast_settings* damage_interface::get_webcast_settings() {
  // Made on first request, so asking for the settings changes the object. The flag records that
  // this one is ours to delete; one from the image is returned as it is.
  if (webcast == nullptr) {
    webcast = new webcast_settings;
    webcast->set_defaults();
    flags2 |= flag2_webcast_owned;
  }
  return webcast;
}

void damage_interface::set_webcast_counter_chance(float chance, bool second) {
  // Goes through the creating getter, so a chance can be set on an entity that came without
  // webcast data.
  webcast_settings* s = get_webcast_settings();
  (second ? s->counter_chance_2 : s->counter_chance_1) = chance;
}

// Unlike get_webcast_settings, reading creates nothing: without a record the answer is 0. A level
// of 0 or more wins over the default, so 0 can be set on purpose.
float damage_interface::get_webcast_level(float) const {
  if (webcast == nullptr) return 0.0f;
  return webcast->level >= 0.0f ? webcast->level : webcast->default_level;
}

uint32_t damage_interface::get_webcast_style() const {
  if (webcast == nullptr) return 0;
  return webcast->style >= 0 ? static_cast<uint32_t>(webcast->style) : webcast->default_style;
}

bool damage_interface::is_webcast_sync_enabled() const {
  if (webcast == nullptr) return false;
  // An AI in this animation state overrides the record, so sync is off whatever the setting says.
  if (has_ai(owner) && interfaces_ai().ai_animation_in_state(owner, events().webcast_sync_disabled)) return false;
  return webcast->sync_enabled != 0;
}

// ---- on demand ----

damage_interface* create_damage_interface_on_demand(entity_base* e) {
  if (e == nullptr) return nullptr;
  // The factory runs only when the entity has no damage interface yet. The result belongs to the
  // entity's interface table, so callers must not delete it or keep it longer than the entity.
  return static_cast<damage_interface*>(
      interface_table_get_or_create(e, interface_type_damage, []() -> generic_interface* { return new damage_interface(); }));
}

// Looks the interface up without creating one, for callers that must not change the entity.
damage_interface* damage_interface_of(const entity_base* e) {
  if (!interface_table_has_damage(e)) return nullptr;
  return static_cast<damage_interface*>(entity_get_interface(e, interface_type_damage));
}

void bind_damage_mash_classes() {
  mash_bind_class<damage_interface>();
  mash_bind_class<damage_event>();
}

void damage_interface_entity_answers(entity_interface_services& s) {
  // An entity without a damage interface answers 0, the same as a dead one, so the caller cannot
  // tell the two apart from this number.
  s.damage_hit_points = [](const entity_base* e) -> float {
    const damage_interface* d = damage_interface_of(e);
    return d != nullptr ? static_cast<float>(d->hit_points.current) : 0.0f;
  };
}
