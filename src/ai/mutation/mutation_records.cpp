/*
 * Implements the data side of the mutation records: binding them to bone matrices, running their
 * channels and finding them by key. Bases and an animation are set first, step_channels then turns
 * them into each channel's value, and apply reads those values. Scale and translation records
 * share the helpers here and differ in their resting base, 1 or 0, at which apply changes nothing.
 */
#include "ai/mutation/mutation_records.h"

#include <cmath>

#include "core/math/scalar/fast_math.h"
#include "entity/conglomerate/conglomerate.h"

namespace {

constexpr float smallest_swing = 0.0001f;
constexpr float shortest_duration = 0.0001f;

void set_channel(mutation_channel& c, float base) {
  c.base = base;
  c.amplitude = 0.0f;
  c.rate = two_pi;
  c.value = base;
  c.phase = 0.0f;
}

void step_three(mutation_channel (&c)[3], float dt, bool one_shot) {
  for (mutation_channel& channel : c) channel.step(dt, one_shot);
}

// A duration of 2 gives a looping channel the rate pi, one full swing in 2 seconds, and a one-shot
// channel pi / 4, a quarter swing in that time. Zero and negative durations count as 0.0001, which
// keeps the division finite. Bases must be set beforehand, because value restarts from them.
bool set_anim_three(mutation_channel (&c)[3], uint8_t& one_shot, const vector3d& amplitude, float duration,
                    bool loop) {
  const float d = duration > shortest_duration ? duration : shortest_duration;
  const float rate = loop ? two_pi / d : half_pi / d;
  const float amplitudes[3] = {amplitude.x, amplitude.y, amplitude.z};
  one_shot = loop ? 0 : 1;
  for (int i = 0; i < 3; ++i) {
    c[i].amplitude = amplitudes[i];
    c[i].rate = rate;
    c[i].value = c[i].base;
    c[i].phase = 0.0f;
  }
  return one_shot != 0;
}

void reset_three(mutation_channel (&c)[3], uint8_t& one_shot) {
  for (mutation_channel& channel : c) channel.reset_animation();
  one_shot = 0;
}

// Changes the bases alone; value keeps its old content until the next step, set_anim or
// reset_animation.
void set_bases_three(mutation_channel (&c)[3], const vector3d& v) {
  c[0].base = v.x;
  c[1].base = v.y;
  c[2].base = v.z;
}

}  // namespace

void mutation_channel::step(float dt, bool one_shot) {
  // The absolute value is tested because a negative amplitude is a valid swing to the other side
  // of the base.
  if (std::fabs(amplitude) <= smallest_swing) {
    value = base;
    return;
  }
  if (!one_shot) {
    phase = wrap_angle_2pi(phase + rate * dt);
    value = base + amplitude * fast_sin(phase);
    return;
  }
  phase = phase + rate * dt;
  // Pinning the phase makes the end state stable: later steps with the same sign of rate land here
  // again. With base 1 and amplitude 0.5, the channel passes about 1.35 at pi / 4 and then holds
  // 1.5.
  if (phase >= half_pi) {
    phase = half_pi;
    // Computed without fast_sin, so the held value is not subject to its accuracy.
    value = base + amplitude;
  } else if (phase <= -half_pi) {
    phase = -half_pi;
    value = base - amplitude;
  } else {
    value = base + amplitude * fast_sin(phase);
  }
}

void mutation_channel::reset_animation() {
  amplitude = 0.0f;
  rate = two_pi;
  value = base;
  phase = 0.0f;
}

void mutation_record::unbind() {
  bone = nullptr;
  parent = nullptr;
}

// The index is stored even when the record stays unbound. The pointers lead into the
// conglomerate's bone_matrices, so the record must be bound again if that array is moved or freed.
void mutation_record::bind(conglomerate* g, uint16_t index) {
  member_index = index;
  unbind();
  if (g == nullptr) return;
  // A record of the conglomerate's own name (0xFFFF) stays unbound while
  // the conglomerate keeps no record of its own.
  const skeleton_view bones = g->skeleton_of();
  const bone_record* b = conglomerate_member_record(g, index);
  if (b == nullptr || b->matrix >= g->bone_matrices.count) return;
  bone = &g->bone_matrices.data[b->matrix];
  const bone_record* p = skeleton_bone(bones, g->get_member_parent_index(static_cast<int16_t>(index)));
  // The parent stays null when it is no bone or has no matrix in range; a relative translation
  // then uses its offset unrotated.
  if (p != nullptr && p->matrix < g->bone_matrices.count) parent = &g->bone_matrices.data[p->matrix];
}

mutation_scale_record::mutation_scale_record() : head{0, 0, 0, nullptr, nullptr}, child_mode(0), one_shot(0) {
  for (mutation_channel& c : channels) set_channel(c, 1.0f);
  pad_81[0] = pad_81[1] = pad_81[2] = 0;
}

void mutation_scale_record::step_channels(float dt) { step_three(channels, dt, one_shot != 0); }

bool mutation_scale_record::set_anim(const vector3d& amplitude, float duration, bool loop) {
  return set_anim_three(channels, one_shot, amplitude, duration, loop);
}

void mutation_scale_record::reset_animation() { reset_three(channels, one_shot); }

void mutation_scale_record::set_bases(const vector3d& v) { set_bases_three(channels, v); }

mutation_trans_record::mutation_trans_record()
    : head{0, 0, 0, nullptr, nullptr}, affect_children(0), absolute(0), one_shot(0), pad_79(0) {
  for (mutation_channel& c : channels) set_channel(c, 0.0f);
}

void mutation_trans_record::step_channels(float dt) { step_three(channels, dt, one_shot != 0); }

bool mutation_trans_record::set_anim(const vector3d& amplitude, float duration, bool loop) {
  return set_anim_three(channels, one_shot, amplitude, duration, loop);
}

void mutation_trans_record::reset_animation() { reset_three(channels, one_shot); }

void mutation_trans_record::set_bases(const vector3d& v) { set_bases_three(channels, v); }

// Negative scales are raised as well, not mirrored: -2 becomes 0.0001.
void mutation_morph_entry::clamp_scales() {
  for (vector3d* s : {&low_scale, &high_scale}) {
    if (s->x < smallest_swing) s->x = smallest_swing;
    if (s->y < smallest_swing) s->y = smallest_swing;
    if (s->z < smallest_swing) s->z = smallest_swing;
  }
}

// The arguments point at list slots, hence the double step to the key. Keys are compared, not
// subtracted, since an unsigned difference does not fit the signed result: 0xFFFFFFFF against 1
// would come out as -2.
int32_t mutation_record_key_compare(const void* const* a, const void* const* b) {
  const uint32_t ka = *static_cast<const uint32_t*>(*a);
  const uint32_t kb = *static_cast<const uint32_t*>(*b);
  return ka > kb ? 1 : (ka < kb ? -1 : 0);
}

// Searching 25 in keys 10, 20, 30 looks at 20, then 30, and ends with lo = hi = 2, the place to
// insert it. With a null key or list, index is not written.
bool sorted_ptr_find(const uint32_t* key, void* const* records, uint32_t count, uint32_t* index) {
  if (key == nullptr || records == nullptr) return false;
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint32_t k = *static_cast<const uint32_t*>(records[mid]);
    // Among records with equal keys this may be any of them, not necessarily the first.
    if (k == *key) {
      if (index != nullptr) *index = mid;
      return true;
    }
    if (k < *key)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (index != nullptr) *index = hi;
  return false;
}
