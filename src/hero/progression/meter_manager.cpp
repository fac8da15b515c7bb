/*
 * Keeps one map from meter type to loaded meter and another from name hash to suit behaviour set.
 * A meter data file fills the first when it loads, and the frame then lets each meter's active
 * behaviour move it while an owner is set. At level start both suits' sets are looked up and one
 * is applied over the meters' own behaviours; unloading a set gives those back. Both maps hold
 * plain pointers into loaded resources, so clear_meters and forget_behavior_file must run before
 * the resources go.
 */
#include "hero/progression/meter_manager.h"

#include <cassert>

#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "hero/player/hero_webs.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_behavior.h"
#include "hero/progression/meter_data_file.h"
#include "resources/resource_key.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"

meter_manager* g_meter_manager = nullptr;

namespace {
hero_meters_tally tally{};
}  // namespace

const hero_meters_tally& hero_meters_tally_get() { return tally; }

meter_manager::meter_manager() { stub_call("meter_manager::meter_manager"); }
meter_manager::~meter_manager() { stub_call("meter_manager::~meter_manager"); }

// An update must not register or clear meters: clearing the map would invalidate the iterator this
// walk stands on.
void meter_manager::frame_advance(float dt) {
  assert(meter_thread_ok());
  frame_trace("meter_manager::frame_advance", dt);
  if (owner == nullptr) return;
  ++tally.frames_with_owner;
  // std::map walks its keys in ascending order.
  for (const auto& entry : meters) {
    game_meter_base* meter = entry.second;
    if (meter != nullptr && meter->active_behavior != nullptr) meter->active_behavior->update(dt);
  }
}

// A null owner is passed on to the meters too and stops the frame's updates.
void meter_manager::set_owner(entity_base* o) {
  assert(meter_thread_ok());
  owner = o;
  for (const auto& entry : meters)
    if (entry.second != nullptr) entry.second->set_owner(o);
}

void meter_manager::register_meters(meter_data_file* file) {
  assert(meter_thread_ok());
  data_file = file;
  if (file == nullptr) return;
  // The map has one place per type, so of two meters with the same type the later in the file is
  // the one found. A null file changes data_file alone and leaves the map as it was.
  for (game_meter_base* meter : file->meters)
    if (meter != nullptr) meters[meter->get_meter_type()] = meter;
  if (meters.size() > tally.most_registered) tally.most_registered = static_cast<uint32_t>(meters.size());
  // Meters that load while the hero is already there serve him at once.
  if (owner != nullptr)
    for (game_meter_base* meter : file->meters)
      if (meter != nullptr) meter->set_owner(owner);
}

// Forgets the pointers without touching the meters, so it must run while they still exist or just
// before they go. The owner stays, and the next file's meters get it as they register.
void meter_manager::clear_meters() {
  assert(meter_thread_ok());
  meters.clear();
  data_file = nullptr;
}

game_meter_base* meter_manager::find_meter(uint32_t type) const {
  const auto found = meters.find(type);
  return found != meters.end() ? found->second : nullptr;
}

// A missing meter reads as 0, the same as a meter that stands at 0; find_meter tells the two
// apart.
float meter_manager::get_meter_value(uint32_t type) const {
  const game_meter_base* m = find_meter(type);
  return m != nullptr ? m->value : 0.0f;
}

float meter_manager::get_meter_min(uint32_t type) const {
  const game_meter_base* m = find_meter(type);
  return m != nullptr ? m->min_value : 0.0f;
}

float meter_manager::get_meter_max(uint32_t type) const {
  const game_meter_base* m = find_meter(type);
  return m != nullptr ? m->max_value : 0.0f;
}

float meter_manager::get_meter_fraction(uint32_t type) const {
  const game_meter_base* m = find_meter(type);
  return m != nullptr ? m->fraction() : 0.0f;
}

bool meter_manager::is_meter_full(uint32_t type) const {
  const game_meter_base* m = find_meter(type);
  return m != nullptr && m->is_full();
}

bool meter_manager::is_meter_empty(uint32_t type) const {
  const game_meter_base* m = find_meter(type);
  // A missing meter counts as empty, though is_meter_full says it is not full either. A meter
  // without a positive range is empty whatever its value: with min 10 and max 10 the difference is
  // 0. The negated test also catches a range that is not a number.
  if (m == nullptr || !(m->max_value - m->min_value > 0.0f)) return true;
  return m->fraction() <= 0.0f;
}

void meter_manager::add_to_meter(uint32_t type, float v) {
  assert(meter_thread_ok());
  if (game_meter_base* m = find_meter(type)) m->add(v);
}

void meter_manager::subtract_from_meter(uint32_t type, float v) {
  assert(meter_thread_ok());
  if (game_meter_base* m = find_meter(type)) m->subtract(v);
}

void meter_manager::set_meter_value(uint32_t type, float v) {
  assert(meter_thread_ok());
  if (game_meter_base* m = find_meter(type)) m->set_value(v);
}

void meter_manager::set_meter_max(uint32_t type, float v) {
  assert(meter_thread_ok());
  if (game_meter_base* m = find_meter(type)) m->set_max(v);
}

// ---- the suits' behaviour sets ----

void meter_manager::load_behavior_file(uint32_t name_hash) {
  assert(meter_thread_ok());
  void* found = nullptr;
  {
    // Both resource locks held and the common pack made current for the
    // lookup alone.
    resource_context_scope scope(resource_partition_first_slot(6));
    found = resource_find(resource_key(name_hash, meter_behavior_file_type), nullptr, nullptr);
  }
  // Stored even when the lookup found nothing: the null entry lets usable_file report a set
  // missing from the packs apart from one never loaded.
  set_behavior_file(name_hash, static_cast<meter_behavior_file*>(found));
}

// Changes the map alone; the meters keep their current behaviours until apply_behaviors.
void meter_manager::set_behavior_file(uint32_t name_hash, meter_behavior_file* file) {
  behavior_files[name_hash] = file;
}

meter_behavior_file* meter_manager::find_behavior_file(uint32_t name_hash) const {
  const auto found = behavior_files.find(name_hash);
  return found != behavior_files.end() ? found->second : nullptr;
}

// Reports the reason and returns null, on which the callers leave the meters as they are.
const meter_behavior_file* meter_manager::usable_file(uint32_t name_hash, const char* what) const {
  const auto found = behavior_files.find(name_hash);
  if (found == behavior_files.end()) {
    debug_printf("meter_manager: %s: behaviour set 0x%08x was never loaded; the meters keep their behaviours\n", what,
                 name_hash);
    return nullptr;
  }
  if (found->second == nullptr) {
    debug_printf("meter_manager: %s: behaviour set 0x%08x is not in the loaded packs; the meters keep their "
                 "behaviours\n",
                 what, name_hash);
    return nullptr;
  }
  return found->second;
}

game_meter_base* meter_manager::meter_for(const meter_behavior* b, uint32_t name_hash, const char* what) const {
  // The behaviour names its own target: a dual_xp_meter_behavior with xp_kind 5 goes to the meter
  // registered under type 5.
  const uint32_t type = b->get_meter_type();
  game_meter_base* meter = find_meter(type);
  if (meter == nullptr)
    debug_printf("meter_manager: %s: behaviour set 0x%08x has a behaviour for meter type %u, which no meter has; it "
                 "is skipped\n",
                 what, name_hash, type);
  return meter;
}

namespace {
// The set's i-th object when it is a behaviour.
meter_behavior* behavior_at(const meter_behavior_file* file, uint32_t i) {
  mash_virtual_base* object = file->behaviors.data[i];
  // The set's vector promises no more than mash_virtual_base, so the class is checked before the
  // cast.
  if (object == nullptr || !object->is_a(meter_behavior::mash_class_hash)) return nullptr;
  return static_cast<meter_behavior*>(object);
}

void detach_current(game_meter_base* meter) {
  if (meter->active_behavior == nullptr) return;
  // Detach runs while the behaviour still knows its meter: the red quell one reaches the player
  // through it to end the reflexes.
  meter->active_behavior->detach();
  meter->active_behavior = nullptr;
}
}  // namespace

void meter_manager::apply_behaviors(uint32_t name_hash) {
  assert(meter_thread_ok());
  const meter_behavior_file* file = usable_file(name_hash, "apply_behaviors");
  if (file == nullptr || file->behaviors.data == nullptr) return;
  for (uint32_t i = 0; i < file->behaviors.count; ++i) {
    meter_behavior* b = behavior_at(file, i);
    if (b == nullptr) continue;
    game_meter_base* meter = meter_for(b, name_hash, "apply_behaviors");
    if (meter == nullptr) continue;
    // The old behaviour goes before the new one attaches. The red quell detach leaves the reflexes
    // record locked off and its attach leaves it locked on, so the reverse order could end locked
    // off. When the set is applied again, old and new are the same object, and a late detach would
    // clear the meter just attached.
    detach_current(meter);
    meter->active_behavior = b;
    b->attach(meter);
  }
}

void meter_manager::restore_default_behaviors(uint32_t name_hash) {
  assert(meter_thread_ok());
  const meter_behavior_file* file = usable_file(name_hash, "restore_default_behaviors");
  if (file == nullptr || file->behaviors.data == nullptr) return;
  for (uint32_t i = 0; i < file->behaviors.count; ++i) {
    meter_behavior* b = behavior_at(file, i);
    // A behaviour serving no meter (never applied, or replaced since) has
    // nothing to give back.
    if (b == nullptr || b->meter == nullptr) continue;
    game_meter_base* meter = meter_for(b, name_hash, "restore_default_behaviors");
    if (meter == nullptr) continue;
    // A meter without a behaviour of its own is left with none and the frame passes over it.
    // Detaching also clears the set's pointer to the meter, so a second restore finds nothing to
    // do.
    detach_current(meter);
    if (meter->behavior != nullptr) {
      meter->active_behavior = meter->behavior;
      meter->behavior->attach(meter);
    }
  }
}

void meter_manager::unload_behavior_file(uint32_t name_hash) {
  assert(meter_thread_ok());
  // Restoring looks the set up by name, so it must come before the erase. The check keeps an
  // unknown or null set from being reported here.
  if (find_behavior_file(name_hash) != nullptr) restore_default_behaviors(name_hash);
  behavior_files.erase(name_hash);
}

// Goes through the whole map, as one file may be stored under several names. The first unload
// gives the meters their own behaviours back; for further names the set's behaviours serve no
// meter and are skipped.
void meter_manager::forget_behavior_file(const meter_behavior_file* file) {
  if (file == nullptr) return;
  for (auto it = behavior_files.begin(); it != behavior_files.end();) {
    if (it->second != file) {
      ++it;
      continue;
    }
    const uint32_t name = it->first;
    // Stepped on first, because the unload erases this entry and would leave the iterator invalid.
    ++it;
    unload_behavior_file(name);
  }
}

void hero_meters_level_start(bool black_suit) {
  if (g_meter_manager == nullptr) return;
  const uint32_t red = compute_string_hash(hero_red_suit_behaviours);
  const uint32_t black = compute_string_hash(hero_black_suit_behaviours);
  // Both sets are looked up whichever suit is worn, so a later change of suit finds either in the
  // map.
  g_meter_manager->load_behavior_file(black);
  g_meter_manager->load_behavior_file(red);
  g_meter_manager->apply_behaviors(black_suit ? black : red);
}

void hero_meters_level_end() {
  if (g_meter_manager == nullptr) return;
  // The order of the suits does not matter: the set not in use has no attached behaviours, so
  // unloading it leaves the meters alone.
  for (const char* name : {hero_black_suit_behaviours, hero_red_suit_behaviours}) {
    const uint32_t hash = compute_string_hash(name);
    if (g_meter_manager->has_behavior_file(hash)) g_meter_manager->unload_behavior_file(hash);
  }
}

void hero_meters_frame_advance(entity* hero, float dt) {
  frame_trace("hero_meters_frame_advance", dt);
  if (g_meter_manager != nullptr) g_meter_manager->frame_advance(dt);
}
