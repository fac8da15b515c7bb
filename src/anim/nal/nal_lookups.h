#pragma once
// Finding the animation library's loaded records by key: skeletons,
// animations and scene animations, bones of a bone table, keyed tables,
// animation extras and the signal list; and the chains of playback
// instances a scene animation plays through.

#include <cstddef>
#include <cstdint>

#include "anim/nal/nal_checks.h"
#include "anim/nal/nal_data.h"

// A resource key: the name text (may be null) and its string hash. Lookups
// compare hashes only.
struct nalResourceKey {
  const char* name;
  uint32_t hash;
};
static_assert(sizeof(nalResourceKey) == 8);

// The record of a "SANM" resource: its key, then (at byte 24) the first of
// its animations, one an actor, camera or light, chained through next; at
// byte 36 the placement of each member (by its index in the instance chain),
// bounded by the count at byte 32. NAL itself reads only the key and the
// animations; the scene update and the pose hand-over read the placements.
struct nalSceneAnim {
  const char* key_name;
  uint32_t key_hash;
  uint32_t unread_8[4];
  nalAnim* anims;
  uint32_t unread_28;
  uint32_t placement_count;
  const nalTransform* placements;  // null: every member placed at the origin
};
static_assert(sizeof(nalSceneAnim) == 40 && offsetof(nalSceneAnim, anims) == 24);
static_assert(offsetof(nalSceneAnim, placement_count) == 32 && offsetof(nalSceneAnim, placements) == 36);

// The placement of the member at that chain index, or null when the scene
// has none for it.
inline const nalTransform* nal_scene_placement(const nalSceneAnim* scene, int32_t index) {
  if (scene == nullptr || scene->placements == nullptr || index < 0) return nullptr;
  return static_cast<uint32_t>(index) < scene->placement_count ? scene->placements + index : nullptr;
}

// A playing scene animation: the scene, its instance chain (the scene's
// animations in reverse order) and the two normalised times its player
// advances.
struct nalSceneAnimPlayback {
  const nalSceneAnim* scene;
  nalAnimInstance* instances;
  float time;
  float previous_time;
};
static_assert(sizeof(nalSceneAnimPlayback) == 16);

// The loaded records of each type, by key hash; the newest of a hash wins.
// Filled and emptied by the resource handlers.
const nalSkeleton* nalFindSkeleton(nalResourceKey key);
nalAnim* nalFindAnim(nalResourceKey key);
const nalSceneAnim* nalFindSceneAnim(nalResourceKey key);

enum class nal_record_type : uint32_t { skeleton, anim, scene_anim };
// An animation comes with the extent of its resource, so that it can be bound
// again when its skeleton goes.
void nal_register_record(nal_record_type type, uint32_t hash, void* record, nal_resource_extent extent = {});
// Forgets the record. A watched instance that plays a forgotten animation is
// rebuilt, in place, on the newest animation of the same key still
// registered, or on none (it then decodes nothing, and the loss is
// reported). An animation bound to a forgotten skeleton is bound to the
// newest skeleton of the same key still registered that it passes the
// checks against, or left without (reported), and its watched instances are
// rebuilt.
void nal_unregister_record(nal_record_type type, void* record);

// The instances whose owners may outlive the pack of the animation they play
// (the controller's tracks and the meta animations' instances); unwatch
// before the instance goes.
void nal_watch_instance(nalAnimInstance* instance);
void nal_unwatch_instance(nalAnimInstance* instance);
// A reference to a loaded animation kept outside any instance (a meta
// animation's entry, resolved to whichever pack's copy of its name was
// newest): when that animation is forgotten, the reference takes the newest
// copy of the same key still registered, or null. Watching a reference twice
// keeps one watch; unwatch before the reference's memory goes.
void nal_watch_anim_ref(nalAnim** ref);
void nal_unwatch_anim_ref(nalAnim** ref);

// True and the index of the first bone whose name hash is the key's; false
// and 0 otherwise.
bool nalFindBone(const nalBoneTable* table, nalResourceKey key, uint32_t* index);
bool nalAnimHasExtra(const nalAnim* anim, uint32_t kind);

// The signal list (extra of kind 1): 16-byte records and a name table. The
// value type is the animation event entry's type code (0 none, 1 hash,
// 2 float, 4 int); the name index selects the record's name-table entry.
struct nalSignalEntry {
  uint32_t hash;
  uint16_t frame;
  uint16_t name_index;
  uint32_t value_type;
  uint32_t value;
};
static_assert(sizeof(nalSignalEntry) == 16 && offsetof(nalSignalEntry, value_type) == 8);
struct nalSignalName {
  uint32_t id;
  const char* text;  // null when written without texts
};
static_assert(sizeof(nalSignalName) == 8);
struct nalSignalList {
  uint32_t kind;  // 1
  nalKeyedRecord* next;
  uint32_t count;
  const nalSignalEntry* entries;
  uint32_t name_count;
  const nalSignalName* names;
};
static_assert(sizeof(nalSignalList) == 24 && offsetof(nalSignalList, entries) == 12);
const nalSignalList* nal_anim_signals(const nalAnim* anim);

// The key's name, or its hash as "0x%08X" in the next of 16 rotating
// buffers of this thread.
const char* nal_key_text(const char* name, uint32_t hash);

nalSceneAnimPlayback* nalSceneAnimCreateInstances(const nalSceneAnim* scene);
// Destroys and frees the chain's instances; the playback record stays its
// owner's.
void nalSceneAnimDestroyInstances(nalSceneAnimPlayback* playback);
