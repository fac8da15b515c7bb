#pragma once
// The few reads and calls the animation controller makes of the animations
// it plays, their playback instances and poses, the meta-animation instances
// and the events it raises for its owners. Kept in one table so the
// controller stays the same code whichever side answers.
//
// By default the animations, instances and poses are the animation
// library's records; tests install their own. The owners' logic systems the
// controller asks directly, through the actor.

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"

struct nalAnim;
struct nalAnimInstance;
struct nalSkeleton;
struct nalPose;
struct nalBoneTable;
struct anim_slot;
class actor;
class anim_event;
namespace als {
class alsAnimInstance;
class als_meta_anim_base;
class animation_logic_system;
class state_machine;
}  // namespace als

// One record of an animation's signal channel.
struct anim_signal_record {
  uint32_t name_hash;
  uint16_t frame;
  uint16_t name_index;  // into the channel's name table
  uint32_t value_type;  // the event entry's type code: 0 none, 1 hash, 2 float, 4 int
  uint32_t value;
};
static_assert(sizeof(anim_signal_record) == 16);

// An entry of the channel's name table: the name's id, and its text or null.
struct anim_signal_name {
  uint32_t id;
  const char* text;
};

// A signal channel as the controller reads it.
struct anim_signal_channel {
  const anim_signal_record* records;
  uint32_t record_count;
  const anim_signal_name* names;
  uint32_t name_count;
};

// Whether every record's name index lies within the name table; the loader
// refuses a channel that fails it, and the scan skips such a record.
bool anim_signal_channel_valid(const anim_signal_channel& channel);

// The animation's signal channel: its signal list, record for record; false
// when it has none.
bool anim_signals(const nalAnim* anim, anim_signal_channel* out);

struct controller_anim_services {
  // Playback instances (animation, skeleton or null, arguments A and B).
  nalAnimInstance* (*instance_create)(const nalAnim* anim, nalSkeleton* skeleton, uint32_t a, uint32_t b);
  void (*instance_destroy)(nalAnimInstance* instance);
  // The instance's pose at normalised time t after previous_t, with root
  // motion when the pose's key-0 bone table is given.
  void (*instance_evaluate)(nalAnimInstance* instance, float t, float previous_t, nalPose* pose,
                            const nalBoneTable* bone_table);
  // Poses made for a skeleton, and their release.
  nalPose* (*pose_create)(nalSkeleton* skeleton);
  void (*pose_release)(nalPose* pose);
  // Meta animations: an instance made into the slot (left empty when its
  // pool gives none), its length, looping, animation, fade-out and deletion.
  void (*meta_create)(anim_slot* out, const als::als_meta_anim_base* meta, nalSkeleton* skeleton, uint32_t a,
                      uint32_t b, als::animation_logic_system* system, als::state_machine* machine);
  float (*meta_duration)(als::alsAnimInstance* instance);
  bool (*meta_looping)(als::alsAnimInstance* instance);
  const nalAnim* (*meta_anim)(als::alsAnimInstance* instance);
  void (*meta_begin_fade_out)(als::alsAnimInstance* instance);
  void (*meta_destroy)(als::alsAnimInstance* instance);
  // The raise of an animation's event for the owner (through the owner's
  // entity handle).
  void (*raise_event)(actor* owner, anim_event* e);
};
extern service_table<controller_anim_services> controller_anim;
