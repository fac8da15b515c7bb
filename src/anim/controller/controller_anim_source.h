#pragma once
// The signal channel of an animation as the controller and the machines read
// it, the playback instances and poses the controller makes and releases,
// and the raise of an animation's event for its owner. An instance is
// evaluated with the library's own nalAnimInstanceEvaluate.

#include <cstddef>
#include <cstdint>

struct nalAnim;
struct nalAnimInstance;
struct nalSkeleton;
struct nalPose;
class actor;
class anim_event;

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

// A playback instance of the animation (skeleton or null, arguments A and B:
// the instance's flags, bit 0 mirroring, and the owner's transport
// directory), on the heap; null for no animation. Destroy it with
// anim_instance_destroy (null does nothing).
nalAnimInstance* anim_instance_create(const nalAnim* anim, nalSkeleton* skeleton, uint32_t a, uint32_t b);
void anim_instance_destroy(nalAnimInstance* instance);
// A pose of the skeleton's layout, on the heap; null for a skeleton without
// a layout. Release it with anim_pose_release (null does nothing).
nalPose* anim_pose_create(nalSkeleton* skeleton);
void anim_pose_release(nalPose* pose);

// Raises an animation's event for the owner through its entity handle. The
// owner's listeners (scripts, the AI, the world) live above this library and
// hear it in the entity's event registry, which is below it; without an
// owner nothing is raised.
void raise_anim_event(actor* owner, anim_event* e);

