/*
 * Picks the blend-shape weights for one draw and hands them to the renderer as a record in the
 * render list arena. The owner's animation channel comes first, then an evaluated morph animation,
 * and a track is sampled when these give no pairs. The blink update runs apart from the draw: it
 * creates the blink animation, looks up the target set and keeps the timer that tells the draw
 * whether the blink shows. Without a target set nothing is handed over.
 */
#include "render/entity_draw/actors/morph_weights.h"

#include <cmath>
#include <cstdlib>

#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/render_game_services.h"

namespace {

// The pairs gathered for one draw; a target set has few targets.
constexpr uint32_t max_pairs = 128;

// Returns raw arena memory aligned to 16 bytes, with no constructor run, or null when the
// allocation fails. Callers hold render_list_lock and fill the elements themselves.
template <class T>
T* arena_array(uint32_t count) {
  return static_cast<T*>(render_list_alloc(count * sizeof(T), 16));
}

void set_active(morph_draw_source* m, bool on) {
  m->active = on ? 1 : 0;
  if (m->active_out != nullptr) *m->active_out = m->active;
}

}  // namespace

void morph_build_render_weights(morph_draw_source* m, mesh_instance_params* params) {
  // Cleared first, so an early return does not leave the byte of an earlier draw standing.
  set_active(m, false);
  if (m->targets == nullptr) return;
  // A primary animation or a track counts as active even if no weight passes the threshold; the
  // record then goes out with a count of 0. A blink is active only through a pair it yields.
  bool active = m->primary_animation != nullptr || m->track != nullptr;

  uint32_t count = 0;
  const float* weights = render_game().morph_channel_weights(m->owner, &count);
  if (weights == nullptr) count = 0;
  bool any = false;
  for (uint32_t k = 0; k < count; ++k)
    if (std::fabs(weights[k]) > 0.01f) any = true;
  if (!any) count = 0;

  // Reached when the channel is missing or at rest. The blink stands in only when there is no
  // primary animation and its timer is running, and a track keeps either from being evaluated.
  if (count == 0) {
    void* animation = m->primary_animation;
    if (animation == nullptr && m->blink_amount > 0.0f) animation = m->blink_animation;
    if (animation != nullptr && m->track == nullptr) {
      uint32_t evaluated = 0;
      const float* w = render_game().morph_evaluate(animation, &evaluated);
      if (w != nullptr) {
        weights = w;
        count = evaluated;
      }
    }
  }

  uint32_t indices[max_pairs];
  float values[max_pairs];
  uint32_t pairs = 0;
  // Weight k drives target k + 1, so target 0 gets no weight here. With 4 targets, k runs from 0
  // to 2 and a weight at k = 3 is dropped.
  for (uint32_t k = 0; k < count && k + 1 < m->targets->target_count && pairs < max_pairs; ++k)
    if (weights[k] > 0.01f) {
      indices[pairs] = k + 1;
      values[pairs] = weights[k];
      ++pairs;
      active = true;
    }
  set_active(m, active);
  if (!active) return;

  // The lock is recursive because morph_sample_weights takes it again while it is held here.
  recursive_lock_guard guard(&render_list_lock);
  auto* record = static_cast<morph_weights_record*>(render_list_alloc(sizeof(morph_weights_record), 16));
  if (record == nullptr) return;
  record->targets = m->targets;
  // Arena memory is not initialised, and sampling may return without writing, so the record must
  // already read as empty.
  record->indices = nullptr;
  record->weights = nullptr;
  record->count = 0;
  if (pairs > 0) {
    uint32_t* i_out = arena_array<uint32_t>(pairs);
    float* w_out = arena_array<float>(pairs);
    if (i_out == nullptr || w_out == nullptr) return;
    for (uint32_t p = 0; p < pairs; ++p) {
      i_out[p] = indices[p];
      w_out[p] = values[p];
    }
    record->indices = i_out;
    record->weights = w_out;
    record->count = pairs;
  } else if (m->track != nullptr) {
    morph_sample_weights(m, record);
  }
  mesh_params_set_ptr(params, mesh_param.morph, record);
}

void morph_sample_weights(morph_draw_source* m, morph_weights_record* record) {
  const morph_track* t = m->track;
  if (t == nullptr) return;
  // Truncates to a whole frame: at 30 frames a second, 0.32 s is 9.6 and gives frame 9. In a track
  // of 10 frames, frame 10 is past the end and drops the track.
  int32_t frame = static_cast<int32_t>(static_cast<float>(t->frame_rate) * m->track_time);
  if (frame >= t->frame_count || frame < 0) {
    m->track = nullptr;
    return;
  }
  if (t->targets_per_frame < 1 || t->samples == nullptr) return;
  const uint16_t* samples = t->samples + frame * t->targets_per_frame;
  uint32_t nonzero = 0;
  // Counted ahead so that the arena arrays are exactly as long as the nonzero samples.
  for (int32_t k = 0; k < t->targets_per_frame; ++k)
    if (samples[k] != 0) ++nonzero;
  if (nonzero == 0) return;
  recursive_lock_guard guard(&render_list_lock);
  uint32_t* i_out = arena_array<uint32_t>(nonzero);
  float* w_out = arena_array<float>(nonzero);
  if (i_out == nullptr || w_out == nullptr) return;
  uint32_t n = 0;
  for (int32_t k = 0; k < t->targets_per_frame; ++k) {
    if (samples[k] == 0) continue;
    // The index is the sample's own position, without the shift by one used for animation weights.
    i_out[n] = static_cast<uint32_t>(k);
    w_out[n] = static_cast<float>(samples[k]) / 65535.0f * 5.0f;
    ++n;
  }
  record->indices = i_out;
  record->weights = w_out;
  record->count = n;
}

void morph_set_blink_animation(morph_draw_source* m, uint32_t name_hash, float amount) {
  // Zeroed before anything can fail, so a name hash of 0 or a failed creation leaves no blink
  // running. The old object is destroyed before its pointer is replaced.
  m->blink_amount = 0.0f;
  if (m->blink_animation != nullptr) render_game().destroy_morph_animation(m->blink_animation);
  m->blink_animation = nullptr;
  if (name_hash == 0) return;
  m->blink_animation = render_game().create_morph_animation(m->owner, name_hash);
  if (m->blink_animation != nullptr) m->blink_amount = amount;
}

void morph_update_blink(morph_draw_source* m, float dt) {
  if (m->blink_animation == nullptr && m->blink_name != nullptr && m->blink_name[0] != '\0')
    morph_set_blink_animation(m, string_hash(m->blink_name).value, 0.01f);
  if (m->targets == nullptr) {
    if (m->name != nullptr && m->name[0] != '\0' && m->owner != nullptr &&
        !interface_table_has(m->owner, interface_type_variant))
      m->targets = static_cast<morph_target_set*>(m->owner->find_morph(m->name, 0));
    // Blanking the name after a failed lookup keeps the search from being repeated every frame.
    if (m->targets == nullptr) m->name = "";
    if (m->targets == nullptr) return;
  }
  // Both values are seconds left, and one runs out into the other: 0.05 s of blink, then a pause
  // of 1 to 4 s. With both at 0, as when no blink animation was made, neither branch starts
  // anything.
  if (m->blink_amount > 0.0f) {
    m->blink_amount -= dt;
    if (m->blink_amount <= 0.0f) m->blink_pause = random_range(1.0f, 4.0f);
  } else if (m->blink_pause > 0.0f) {
    m->blink_pause -= dt;
    if (m->blink_pause <= 0.0f) m->blink_amount = 0.05f;
  }
}
