#include "world/effects/particles/efx_forecast.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "core/jobs/job_type.h"
#include "core/locks/shared_spin_lock.h"
#include "world/effects/particles/efx_definition.h"
#include "world/effects/particles/efx_geometry.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/efx_simulation.h"
#include "world/effects/particles/particle_job_type.h"

namespace {

// A particle record's words, by their offsets in FxParticle: the first
// (element, emission, rest age, path phase), the birth, the extra velocity
// and the position are what a step reads; it writes the rest age and words
// 3 to 10 (simulated time, extra velocity, sort key, position).
constexpr int written_first = 3;
constexpr int written_count = 8;
static_assert(offsetof(FxParticle, birth_ms) == 8 && offsetof(FxParticle, simulated_ms) == 12 &&
                  offsetof(FxParticle, extra_velocity) == 16 && offsetof(FxParticle, sort_key) == 28 &&
                  offsetof(FxParticle, position) == 32 && offsetof(FxParticle, per_type) == 44,
              "the forecast reads and writes a particle by its words");

// One particle's forecast step: what it read, and what it wrote.
struct forecast_entry {
  uint16_t link;
  uint8_t rest_age_out;
  uint8_t pad;
  uint32_t read[8];
  uint32_t written[written_count];
};

inline const uint32_t* words_of(const FxParticle* particle) { return reinterpret_cast<const uint32_t*>(particle); }

// The words a step reads, spelled out: the forecast records them and the
// update compares them for nearly every particle.
inline void read_words(const uint32_t* w, uint32_t* out) {
  out[0] = w[0];
  out[1] = w[2];
  out[2] = w[4];
  out[3] = w[5];
  out[4] = w[6];
  out[5] = w[8];
  out[6] = w[9];
  out[7] = w[10];
}

// What an instance's forecast read of the instance, and where its entries
// lie, list by list in list order.
struct forecast_instance {
  uint32_t generation;
  const FxEffect* definition;
  uint16_t random_offset;
  int32_t last_time;
  int32_t time_ms;
  matrix4x4 transform;
  matrix4x4 target_transform;
  uint32_t first[2];
  uint32_t count[2];
};

// Every particle and trail point holds its instance, so the instances'
// counts bound the particles in their lists; the buffer has room for them.
constexpr uint32_t entry_capacity = efx_particle_capacity + efx_trail_point_capacity + efx_instance_capacity;

forecast_entry g_entries[entry_capacity];
forecast_instance g_instances[efx_instance_capacity];
uint32_t g_generation = 0;
// Nonzero while an update takes from the forecast of that generation.
uint32_t g_open = 0;
// The entered instance's cursors into its entries, list by list.
uint32_t g_cursor[2];
uint32_t g_end[2];
uint32_t g_taken = 0;

shared_spin_lock* lock_of(FxInstance* instance) { return reinterpret_cast<shared_spin_lock*>(instance); }

// Bit for bit, 16 bytes at a time: the update compares two for each
// instance.
bool same_matrix(const matrix4x4& a, const matrix4x4& b) {
  const auto* x = reinterpret_cast<const uint8_t*>(&a);
  const auto* y = reinterpret_cast<const uint8_t*>(&b);
  __m128i all = _mm_set1_epi8(-1);
  for (int k = 0; k < 4; ++k) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 16 * k));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 16 * k));
    all = _mm_and_si128(all, _mm_cmpeq_epi32(u, v));
  }
  return _mm_movemask_epi8(all) == 0xFFFF;
}

// Whether the instance would be stepped by this frame's update, as far as
// the forecast can tell without the renderer's occlusion test (which only
// the update calls).
bool updated_this_frame(const efx_state* state, const FxInstance* instance) {
  if (efx_instance_count(instance) == 0 || instance->definition == nullptr) return false;
  if (instance->last_time > state->time_ms) return false;
  float sphere[4];
  return !(efx_instance_view_sphere(instance, sphere) && efx_view_sphere_culled_by_planes(state->current_view, sphere));
}

void forecast_list(efx_state* state, FxInstance* instance, uint16_t head, uint32_t& out, uint32_t out_last) {
  const double t0 = instance->last_time, t1 = state->time_ms;
  uint16_t link = head;
  for (int n = 0; n < efx_particle_capacity && link != efx_no_link && out < out_last; ++n) {
    FxParticle* particle = efx_particle_at(state, link);
    FxParticle moved = *particle;
    if (efx_forecast_particle(state, instance, moved, t0, t1)) {
      forecast_entry& e = g_entries[out++];
      e.link = link;
      e.rest_age_out = moved.rest_age;
      read_words(words_of(particle), e.read);
      std::memcpy(e.written, words_of(&moved) + written_first, sizeof e.written);
    }
    link = particle->next;
  }
}

void forecast_job(jq_job* job) {
  efx_forecast_range range;
  static_assert(sizeof range <= sizeof job->payload, "a range fits a job's payload");
  std::memcpy(&range, job->payload, sizeof range);
  if (efx_state* state = efx_get_state()) efx_forecast_run(state, range);
}

}  // namespace

job_type particle_forecast_job_type{"particle_forecast_jqCallback", forecast_job};

void efx_forecast_run(efx_state* state, const efx_forecast_range& range) {
  uint32_t out = range.out_first;
  for (uint32_t p = range.first; p != range.last; ++p) {
    const uint16_t slot = state->ring_slots[p % efx_instance_capacity];
    FxInstance* instance = &state->instances[slot];
    forecast_instance& record = g_instances[slot];
    record.generation = 0;
    lock_of(instance)->lock_exclusive();
    if (updated_this_frame(state, instance)) {
      record.definition = instance->definition;
      record.random_offset = instance->random_offset;
      record.last_time = instance->last_time;
      record.time_ms = state->time_ms;
      record.transform = instance->transform;
      record.target_transform = instance->target_transform;
      const uint16_t heads[2] = {instance->sprite_list, instance->other_list};
      for (int list = 0; list < 2; ++list) {
        record.first[list] = out;
        forecast_list(state, instance, heads[list], out, range.out_last);
        record.count[list] = out - record.first[list];
      }
      record.generation = range.generation;
    }
    lock_of(instance)->unlock_exclusive();
  }
}

void efx_forecast_open(efx_state* state, uint32_t tail, uint32_t published, int32_t ranges) {
  g_open = 0;
  g_taken = 0;
  if (ranges < 2 || published == tail) return;
  if (ranges > efx_forecast_range_limit) ranges = efx_forecast_range_limit;
  if (++g_generation == 0) g_generation = 1;
  // The ranges are cut by the instances' counts, which follow their
  // particles, so each takes a like share of the steps.
  uint32_t total = 0;
  for (uint32_t p = tail; p != published; ++p)
    total += efx_instance_count(&state->instances[state->ring_slots[p % efx_instance_capacity]]);
  efx_forecast_range cut[efx_forecast_range_limit];
  int32_t made = 0;
  uint32_t p = tail, weight = 0;
  for (int32_t r = 0; r < ranges && p != published; ++r) {
    efx_forecast_range& range = cut[made++];
    range.first = p;
    range.out_first = weight < entry_capacity ? weight : entry_capacity;
    const uint64_t goal = static_cast<uint64_t>(total) * static_cast<uint64_t>(r + 1) / static_cast<uint64_t>(ranges);
    do {
      weight += efx_instance_count(&state->instances[state->ring_slots[p % efx_instance_capacity]]);
      ++p;
    } while (p != published && (r + 1 == ranges || weight < goal));
    range.last = p;
    range.out_last = weight < entry_capacity ? weight : entry_capacity;
    range.generation = g_generation;
  }
  for (int32_t r = 1; r < made; ++r) {
    jq_job job{};
    std::memcpy(job.payload, &cut[r], sizeof cut[r]);
    // Urgent: a job of normal priority goes into the stash of the first
    // worker that takes one, with the ranges behind it, and they would run
    // one after another there.
    particle_forecast_job_type.submit(job, jq_priority_high);
  }
  efx_forecast_run(state, cut[0]);
  particle_forecast_job_type.wait();
  g_open = g_generation;
}

void efx_forecast_close() {
  g_open = 0;
  efx_forecast_detail::taking = false;
}

void efx_forecast_enter(efx_state* state, const FxInstance* instance, double t0, double t1) {
  efx_forecast_detail::taking = false;
  if (g_open == 0) return;
  const forecast_instance& record = g_instances[instance - state->instances];
  if (record.generation != g_open || record.definition != instance->definition ||
      record.random_offset != instance->random_offset || record.last_time != instance->last_time ||
      record.time_ms != state->time_ms || t0 != record.last_time || t1 != record.time_ms || !same_matrix(record.transform, instance->transform) ||
      !same_matrix(record.target_transform, instance->target_transform))
    return;
  for (int list = 0; list < 2; ++list) {
    g_cursor[list] = record.first[list];
    g_end[list] = record.first[list] + record.count[list];
  }
  efx_forecast_detail::taking = true;
}

uint32_t efx_forecast_steps_taken() { return g_taken; }

void efx_forecast_leave() { efx_forecast_detail::taking = false; }

namespace efx_forecast_detail {

bool taking = false;

bool take(efx_state*, int list, uint16_t link, FxParticle* particle) {
  uint32_t& cursor = g_cursor[list];
  if (cursor == g_end[list]) return false;
  const forecast_entry& e = g_entries[cursor];
  // Entries follow the list's order; a particle emitted since has none.
  if (e.link != link) return false;
  ++cursor;
  uint32_t now[8];
  read_words(words_of(particle), now);
  const uint32_t differ = (now[0] ^ e.read[0]) | (now[1] ^ e.read[1]) | (now[2] ^ e.read[2]) | (now[3] ^ e.read[3]) |
                          (now[4] ^ e.read[4]) | (now[5] ^ e.read[5]) | (now[6] ^ e.read[6]) | (now[7] ^ e.read[7]);
  if (differ != 0) return false;
  std::memcpy(reinterpret_cast<uint8_t*>(particle) + 4 * written_first, e.written, sizeof e.written);
  particle->rest_age = e.rest_age_out;
  ++g_taken;
  return true;
}

}  // namespace efx_forecast_detail
