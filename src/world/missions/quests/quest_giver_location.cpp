/*
 * Loads, applies and undoes the places a quest giver can be at. unmash builds a location in place,
 * and post_unmash finishes it before a record asks holds and applies it. Apply and release reach
 * the giver through the record's handle, so the standing and patrolling kinds do nothing while it
 * has no entity, and the record applies its location again after a spawn. Those two kinds work
 * through the AI's flags, tether and waypoints; the away kind works through the record's present
 * field and the entity itself.
 */
#include "world/missions/quests/quest_giver_location.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/services/ai_script_services.h"
#include "core/debug/debug.h"
#include "core/math/vector4.h"
#include "entity/model/entity.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_memory.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/peds/spawn_tables/tables/state_condition.h"

namespace {

// The AI's dictionary indices of the flags a tethered giver stands by.
constexpr uint32_t passive_flag = 643;
constexpr uint32_t tether_maneuver_flag = 865;
constexpr uint32_t tether_before_attack = 864;
constexpr int32_t tether_target_slot = 5;
constexpr int32_t tether_follow_slot = 7;

// The giver's entity when it is an actor with an AI core and the basic
// module; the AI steps are skipped otherwise.
entity* giver_ai(quest_giver_record& record) {
  entity* e = record.giver_entity();
  if (e == nullptr || !e->is_actor() || ai_core_of(e) == nullptr || ai_get_basic_inode(e) == nullptr) return nullptr;
  return e;
}

}  // namespace

// ---- the base ----

void quest_giver_location_item::unmash(mash_info& info, void* owner, uint32_t section) {
  // The reads follow the order of the data in the section, so swapping two of them would misread
  // everything after.
  first_text.unmash(info, this, section);
  second_text.unmash(info, this, section);
  // Cleared before the early return, so a text that fails to load leaves no stray pointer for
  // holds or release_members to follow.
  condition = nullptr;
  if (!info.ok()) return;
  if (!unmash_optional_condition(info, this, section, &condition)) condition = nullptr;
}

void quest_giver_location_item::post_unmash() {
  first_text.count_instance();
  second_text.count_instance();
  if (condition != nullptr) condition->count_strings();
}

void quest_giver_location_item::release_members() {
  first_text.finalize();
  second_text.finalize();
  if (condition != nullptr) condition->release();
  condition = nullptr;
}

// A location without a condition always holds, so at the head of a giver's list it is the fallback
// that later ones override.
bool quest_giver_location_item::holds() const { return condition == nullptr || condition->evaluate(); }

// ---- standing at a point ----

void static_quest_giver_location::location_apply(quest_giver_record& record, bool may_move) {
  entity* e = record.giver_entity();
  if (e == nullptr) return;
  // Moving needs only an entity, while the steps below need an actor with an AI, so a giver
  // without one is still moved.
  if (move_flag != 0 && may_move) e->set_rel_position(position);
  if (giver_ai(record) == nullptr) return;
  ai_set_basic_flag(e, passive_flag, true);
  ai_set_basic_flag(e, tether_maneuver_flag, true);
  ai_set_basic_flag(e, tether_before_attack, true);
  // The tether takes the stored position, not the entity's own, so a giver that was not moved is
  // still tethered to the location's point.
  ai_enable_tether(e, position, tether_range);
}

void static_quest_giver_location::location_release(quest_giver_record& record) {
  entity* e = giver_ai(record);
  // An empty slot 5 means that no tether stands, and slot 7 is then left alone too.
  if (e == nullptr || ai_has_target(e, tether_target_slot) == 0) return;
  ai_clear_tether_target(e);
  ai_clear_target(e, tether_follow_slot);
}

vector3d& static_quest_giver_location::location_position(vector3d& out) {
  out = position;
  return out;
}

vector3d static_quest_giver_location::location_facing() {
  // For example, (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
  const vector4 unit = vector4_normalize3(vector4(facing));
  facing = vector3d(unit.x, unit.y, unit.z);
  return facing;
}

// ---- walking a route ----

void patrol_quest_giver_location::unmash(mash_info& info, void* owner, uint32_t section) {
  quest_giver_location_item::unmash(info, owner, section);
  // Emptied before anything can fail, so each early return below leaves a route that can still be
  // released and queried.
  points.data = nullptr;
  points.count = 0;
  points.capacity = 0;
  points.in_place_extent = 0;
  if (!info.ok()) return;
  const uint32_t count = info.read_prefix();
  if (!info.ok()) return;
  if (count == 0) {
    debug_printf("patrol_quest_giver_location \"%s\": a route without points; the quest list is refused\n",
                 first_text.c_str());
    info.fail(mash_fault_bad_count);
    return;
  }
  // All the slots come first, then the points: three points take 12 bytes of slots and 36 bytes of
  // coordinates.
  auto** slots = reinterpret_cast<vector3d**>(info.take_array(section, 4, count, sizeof(vector3d*)));
  if (slots == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    auto* p = reinterpret_cast<vector3d*>(info.take(section, 4, sizeof(vector3d)));
    if (p == nullptr) return;
    slots[i] = p;
  }
  // Set only once every slot is filled; a return from the loop leaves the route empty instead of
  // half built.
  points.data = slots;
  points.count = count;
  points.capacity = count;
  points.in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(&points));
  owns_points = 1;
}

void patrol_quest_giver_location::post_unmash() {
  quest_giver_location_item::post_unmash();
  // Neither unmash nor the in-place constructor sets this index.
  current_point = 0;
}

void patrol_quest_giver_location::release_members() {
  if (points.data != nullptr) {
    // Points inside the mashed block are part of its memory and must not go to the heap. This runs
    // before points.release, while the slots can still be read.
    for (uint32_t i = points.count; i > 0; --i) {
      vector3d* p = points.data[i - 1];
      if (p != nullptr && !points.lies_in_place(p)) mash_heap_free(p);
      points.data[i - 1] = nullptr;
    }
  }
  points.release();
  quest_giver_location_item::release_members();
}

// The unnamed flag plays no part: a patrol never sets the entity's position, it only hands
// waypoints to the AI.
void patrol_quest_giver_location::location_apply(quest_giver_record& record, bool) {
  entity* e = giver_ai(record);
  if (e == nullptr) return;
  for (uint32_t i = 0; i < points.count; ++i)
    if (points.data[i] != nullptr) ai_add_patrol_waypoint(e, *points.data[i]);
}

void patrol_quest_giver_location::location_release(quest_giver_record& record) {
  if (entity* e = giver_ai(record)) ai_clear_patrol_waypoints(e);
}

vector3d& patrol_quest_giver_location::location_position(vector3d& out) {
  // Without a usable point the caller's vector stays, so a record passing its cached position
  // keeps the last one.
  if (current_point < points.count && points.data != nullptr && points.data[current_point] != nullptr)
    out = *points.data[current_point];
  return out;
}

// ---- away ----

void despawn_quest_giver_location::location_apply(quest_giver_record& record, bool) {
  // With move_flag zero this field alone marks the giver as away, and its entity stays in the
  // world.
  record.present = 0;
  if (move_flag != 0) record.despawn_entity();
}

// A despawned entity does not come back here; that takes a later spawn_entity.
void despawn_quest_giver_location::location_release(quest_giver_record& record) { record.present = 1; }

vector3d& despawn_quest_giver_location::location_position(vector3d& out) {
  out = vector3d(0.0f, 0.0f, 0.0f);
  return out;
}

bool quest_location_state_test(uint32_t state_word) {
  // State 5 fails although its neighbours pass, so a plain range check would not do.
  return state_word == 3 || state_word == 4 || state_word == 6 || state_word == 7;
}

void bind_quest_giver_location_mash_classes() {
  mash_bind_class<quest_giver_location_item>();
  mash_bind_class<static_quest_giver_location>();
  mash_bind_class<patrol_quest_giver_location>();
  mash_bind_class<despawn_quest_giver_location>();
}
