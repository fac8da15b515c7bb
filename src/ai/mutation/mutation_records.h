#pragma once
// The records of the bone mutation module: one per bone it changes, keyed by
// the bone's name hash, each with three oscillating channels (x, y, z). They
// lie in pack data as plain images in these layouts; the bound words (member
// index, bone and parent matrix) are run time and rewritten at binding.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class conglomerate;

// base + amplitude x sin(phase). Looping channels wrap their phase into
// [0, 2 pi); one-shot channels climb to pi / 2 and stop there, holding
// base + amplitude.
struct mutation_channel {
  float base;
  float amplitude;  // 0: not animated
  float rate;       // radians per second
  float value;      // this frame's output
  float phase;      // radians

  // One frame of the channel (the oscillator step of every mutation
  // animation). A channel whose swing is 0.0001 or less rests on its base.
  void step(float dt, bool one_shot);
  // Back to rest on the base: no swing, rate 2 pi, phase 0.
  void reset_animation();
};
static_assert(sizeof(mutation_channel) == 20);

// The head every record shares: the key first, so that the lists sort and
// search on the first word.
struct mutation_record {
  uint32_t key;           // string_hash of the bone or member name
  uint16_t member_index;  // run time: re-resolved from the key at binding
  uint16_t pad_6;
  matrix4x4* bone;        // run time: the bone's model-space matrix; null = unbound
  matrix4x4* parent;      // run time: the parent bone's matrix, null for a root

  // Binds to the member index of the conglomerate: a bone gets its matrix
  // and its parent bone's; a member entity, the conglomerate's own record
  // and an index past the bones leave the record unbound.
  void bind(conglomerate* g, uint16_t index);
  void unbind();
  bool is_bound() const { return bone != nullptr; }
};
static_assert(sizeof(mutation_record) == 16);

struct mutation_scale_record {
  mutation_record head;
  mutation_channel channels[3];  // x, y, z scale factors
  uint32_t child_mode;           // 0 this bone only; 1, 2, 3 how descendants follow; others as 0
  uint8_t one_shot;
  uint8_t pad_81[3];

  // Key 0, unbound, every channel resting at 1 (rate 2 pi), mode 0, looping.
  mutation_scale_record();
  // Loaded records lie in the module's block: nothing of theirs to give back.
  void release_members() {}
  void step_channels(float dt);
  // Amplitudes from the vector; rate 2 pi / d looping or (pi / 2) / d
  // one-shot, d = max(duration, 0.0001); value = base, phase 0. Answers the
  // one-shot flag.
  bool set_anim(const vector3d& amplitude, float duration, bool loop);
  // Every channel at rest on its base, and looping.
  void reset_animation();
  vector3d values() const { return {channels[0].value, channels[1].value, channels[2].value}; }
  vector3d bases() const { return {channels[0].base, channels[1].base, channels[2].base}; }
  void set_bases(const vector3d& v);
  // Scales the bound bone by this frame's values, its descendants as the
  // child mode says (mutation_bone_edits.cpp). Within 0.0001 of (1, 1, 1)
  // in squared distance nothing changes; each factor is at least 0.0001.
  void apply(conglomerate* actor) const;
};
static_assert(sizeof(mutation_scale_record) == 84);
static_assert(offsetof(mutation_scale_record, channels) == 16);
static_assert(offsetof(mutation_scale_record, child_mode) == 76);
static_assert(offsetof(mutation_scale_record, one_shot) == 80);

struct mutation_trans_record {
  mutation_record head;
  mutation_channel channels[3];  // an offset (relative) or a world position (absolute)
  uint8_t affect_children;       // descendants move with the bone
  uint8_t absolute;
  uint8_t one_shot;
  uint8_t pad_79;

  // Key 0, unbound, every channel 0 with rate 2 pi, all flags 0.
  mutation_trans_record();
  void release_members() {}
  void step_channels(float dt);
  bool set_anim(const vector3d& amplitude, float duration, bool loop);
  void reset_animation();
  vector3d values() const { return {channels[0].value, channels[1].value, channels[2].value}; }
  void set_bases(const vector3d& v);
  // Moves the bound bone by this frame's values: an offset in the parent
  // bone's axes, or onto a world point through the actor's world matrix;
  // with affect children its subtree moves by the same amount. Squared
  // lengths of 0.0001 or less move nothing.
  void apply(conglomerate* actor) const;
};
static_assert(sizeof(mutation_trans_record) == 80);
static_assert(offsetof(mutation_trans_record, affect_children) == 76);
static_assert(offsetof(mutation_trans_record, one_shot) == 78);

// Only ever loaded: bound and clamped at binding, applied by nothing.
struct mutation_morph_entry {
  mutation_record head;
  vector3d low_translation;
  vector3d high_translation;
  vector3d low_scale;
  vector3d high_scale;
  uint32_t low_child_mode;
  uint32_t high_child_mode;
  uint8_t low_affect_children;
  uint8_t high_affect_children;
  uint8_t pad_74[2];

  void release_members() {}
  // The six scale targets raised to at least 0.0001.
  void clamp_scales();
};
static_assert(sizeof(mutation_morph_entry) == 76);
static_assert(offsetof(mutation_morph_entry, low_scale) == 40);
static_assert(offsetof(mutation_morph_entry, low_child_mode) == 64);
static_assert(offsetof(mutation_morph_entry, low_affect_children) == 72);

// The order of the record lists: the first words of two records compared
// as unsigned, 1, -1 or 0.
int32_t mutation_record_key_compare(const void* const* a, const void* const* b);

// Bisection over records sorted by their first word (unsigned): true and
// the index (when asked) of the record whose first word is the key; false
// for none, also over an empty list, with the index the key would be
// inserted at to keep the order.
bool sorted_ptr_find(const uint32_t* key, void* const* records, uint32_t count, uint32_t* index);
