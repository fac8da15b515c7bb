#include "interfaces/physical/physical_interface_frame.h"

#include <algorithm>
#include <cstring>

#include "core/jobs/job_batch.h"
#include "core/locks/recursive_lock.h"
#include "core/memory/frame_scratch.h"
#include "entity/actor/actor.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_base.h"
#include "interfaces/runtime/interface_job_types.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_driver.h"
#include "interfaces/time_interface.h"

namespace {

// ---- the physical batch's per-frame arrays ----
// Written by the world thread before the first job and only read by the jobs
// (each job writes its own entries of `steps`).
struct physical_frame_arrays {
  physical_interface** interfaces = nullptr;
  entity_base** owners = nullptr;
  float* steps = nullptr;
  float frame_seconds = 0.0f;
};
physical_frame_arrays g_frame;
// For a registry too large for the frame scratch (12 bytes an interface):
// kept across frames, so a large world pays for it once.
std::vector<uint32_t> g_overflow_words;
bool g_last_in_scratch = false;
std::vector<physical_job_range> g_last_batch;
// The batch's jobs in their places of the spread, kept across frames.
std::vector<jq_job> g_spread_jobs;
// The interface count and thread count they were laid out for.
uint32_t g_spread_count = 0;
int32_t g_spread_threads = 0;

// The biped driver's tuning pair goes back to its start once a ragdoll has
// rested for this long.
constexpr float rest_reset_seconds = 0.1f;
constexpr float rest_speed_squared = 1.0f;

void place_arrays(uint32_t n) {
  const uint32_t bytes = n * 12u;
  unsigned char* block = static_cast<unsigned char*>(frame_scratch_alloc(bytes));
  g_last_in_scratch = block != nullptr;
  if (block == nullptr) {
    if (g_overflow_words.size() < n * 3u) g_overflow_words.resize(n * 3u);
    block = reinterpret_cast<unsigned char*>(g_overflow_words.data());
  }
  g_frame.interfaces = reinterpret_cast<physical_interface**>(block);
  g_frame.owners = reinterpret_cast<entity_base**>(block + n * 4u);
  g_frame.steps = reinterpret_cast<float*>(block + n * 8u);
}

// The velocity the rest timer and the motion step read: the prop's first
// body, else the driver's.
vector3d body_velocity(physical_interface* pi) {
  vector3d v;
  pi->get_velocity(v);
  return v;
}

void advance_rest_timer(physical_interface* pi, float dt) {
  const bool biped = (pi->flags & physical_interface::flag_biped_running) != 0;
  if (!biped && !pi->is_prop_physics_running()) {
    pi->rest_timer = 0.0f;
    return;
  }
  if (biped && pi->gravity_delay <= 0.0f && pi->rest_timer >= rest_reset_seconds) {
    if (auto* d = dynamic_cast<physical_interface_driver_biped*>(pi->driver); d != nullptr && d->tuning != nullptr) {
      d->tuning[0] = 0.5f;
      d->tuning[1] = 1.0f;
    }
  }
  const vector3d v = body_velocity(pi);
  if (v.x * v.x + v.y * v.y + v.z * v.z < rest_speed_squared)
    pi->rest_timer += dt;
  else
    pi->rest_timer = 0.0f;
}

// An owner outside every loaded region still moves when its AI knows where
// it is; one without AI, or whose AI lacks a region too, waits.
bool takes_part_in_physics(entity_base* owner) {
  if (!owner->lacks_region()) return true;
  return interfaces_ai().ai_core_region_state(owner) == 1;
}

void motion_step(physical_interface* pi, entity_base* owner, float dt) {
  if (owner->world_po != nullptr && takes_part_in_physics(owner)) {
    const vector3d v = body_velocity(pi);
    matrix4x4 po_out = *owner->world_po;
    vector3d v_out = v;
    pi->driver->integrate(pi, dt, *owner->world_po, v, po_out, v_out);
    pi->driver->commit(pi, dt, po_out, v_out);
  }
  pi->gravity_delay = std::max(0.0f, pi->gravity_delay - dt);
  pi->timed_multiplier_timer = std::max(0.0f, pi->timed_multiplier_timer - dt);
}

// Asks for the lines the passes write, all of them at once: the range's
// bodies were last moved and snapped on whichever threads ran them then, and
// the passes would otherwise wait for each line in turn.
void prefetch_range(physical_interface** pis, uint32_t begin, uint32_t end) {
  for (uint32_t i = begin; i < end; ++i) {
    const char* p = reinterpret_cast<const char*>(pis[i]);
    for (uint32_t at = 0; at < sizeof(physical_interface); at += 64) __builtin_prefetch(p + at, 1);
  }
  for (uint32_t i = begin; i < end; ++i) {
    const char* o = reinterpret_cast<const char*>(pis[i]->owner);
    if (o == nullptr) continue;
    __builtin_prefetch(o, 1);
    __builtin_prefetch(o + 64, 1);
  }
  for (uint32_t i = begin; i < end; ++i) {
    const entity_base* o = pis[i]->owner;
    if (o != nullptr && o->world_po != nullptr) __builtin_prefetch(o->world_po, 1);
  }
}

// The six passes over one range; each pass finishes for the whole range
// before the next starts.
void run_physical_range(uint32_t begin, uint32_t end) {
  physical_interface** pis = g_frame.interfaces;
  entity_base** owners = g_frame.owners;
  float* steps = g_frame.steps;
  prefetch_range(pis, begin, end);
  for (uint32_t i = begin; i < end; ++i) {
    owners[i] = pis[i]->owner;
    // The entity's own time: its time interface's factor, else the world's.
    const float factor = owners[i] != nullptr ? entity_time_frame_delta(owners[i]) : time_interface_world_factor(false);
    steps[i] = g_frame.frame_seconds * factor;
  }
  for (uint32_t i = begin; i < end; ++i) {
    physical_interface* pi = pis[i];
    pi->flags &= ~(physical_interface::flag_attached_5 | physical_interface::flag_attached_6);
    pi->linked_entity = 0;
    if (owners[i] != nullptr && owners[i]->is_actor()) static_cast<actor*>(owners[i])->clear_colgeom_dirty();
  }
  for (uint32_t i = begin; i < end; ++i) advance_rest_timer(pis[i], steps[i]);
  for (uint32_t i = begin; i < end; ++i) {
    physical_bounce_batch_scope order(i);
    pis[i]->update_body_physics(steps[i]);
  }
  for (uint32_t i = begin; i < end; ++i) {
    if ((pis[i]->flags & physical_interface::flag_biped_running) == 0) continue;
    if (owners[i] != nullptr && owners[i]->is_actor()) static_cast<actor*>(owners[i])->update_collision_capsule();
  }
  for (uint32_t i = begin; i < end; ++i) {
    physical_interface* pi = pis[i];
    if ((pi->flags & physical_interface::flag_enabled) == 0 || owners[i] == nullptr) continue;
    physical_bounce_batch_scope order(i);
    motion_step(pi, owners[i], steps[i]);
  }
}

}  // namespace

std::vector<physical_job_range> physical_interface_job_ranges(uint32_t n, uint32_t threads) {
  std::vector<physical_job_range> out;
  physical_interface_job_ranges(n, threads, out);
  return out;
}

void physical_interface_job_ranges(uint32_t n, uint32_t threads, std::vector<physical_job_range>& out) {
  out.clear();
  if (n == 0) return;
  const uint32_t t = std::max(threads, 1u);
  const uint32_t c = std::max(1u, std::min(10u, n / t));
  uint32_t last_end = 0;
  if (n > c) {
    for (uint32_t b = 0;; b += c) {
      out.push_back({b, b + c});
      last_end = b + c;
      if (last_end >= n - c) break;
    }
  }
  out.push_back({last_end, n});
}

uint32_t physical_job_payload(const physical_job_range& r) { return (r.begin & 0xffffu) | (r.end << 16); }

physical_job_range physical_job_range_of(uint32_t payload) { return {payload & 0xffffu, payload >> 16}; }

void physical_interface_jqCallback(jq_job* job) {
  const physical_job_range r = physical_job_range_of(job->payload[0]);
  moved_entity_run moved;
  run_physical_range(r.begin, r.end);
}

void physical_interface_frame_update(float s) {
  recursive_lock_guard registry_lock(&physical_interface_registry_lock());
  g_last_batch.clear();
  physical_interface_registry_lists* registry = physical_interface_registry();
  if (registry == nullptr || registry->all.empty()) return;
  // The payload keeps 16 bits per index.
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(registry->all.size(), 0xffffu));
  place_arrays(n);
  std::memcpy(g_frame.interfaces, registry->all.data(), n * sizeof(physical_interface*));
  g_frame.frame_seconds = s;
  {
    // A body's frame is some tens of nanoseconds inline (the capacity
    // scene's bodies take 11 us a frame), and a spread costs the world
    // thread about 10 us there: the pass pays for the workers from about 20 us of
    // bodies (see jq_spread_rule).
    constexpr jq_spread_rule spread_rule{384, 1};
    job_batch batch(physical_interface_job_type, spread_rule, n);
    physical_interface_job_ranges(n, static_cast<uint32_t>(jq_thread_count()), g_last_batch);
    if (!batch.parallel) {
      for (const physical_job_range& r : g_last_batch) {
        jq_job job{};
        job.payload[0] = physical_job_payload(r);
        batch.submit(job);
      }
    } else {
      // The whole pass as one spread, each thread's ranges one block of the
      // registry: every frame a thread moves the same bodies, whose lines
      // are still in its processor's cache, and no line of the per-frame
      // arrays is written by two threads.
      // Laid out again only when the ranges (the count and the threads)
      // changed.
      const int32_t threads = jq_thread_count();
      if (n != g_spread_count || threads != g_spread_threads) {
        jq_spread_in_blocks(g_last_batch.size(), threads, g_spread_jobs, [](uint32_t r) {
          jq_job job{};
          job.payload[0] = physical_job_payload(g_last_batch[r]);
          return job;
        });
        g_spread_count = n;
        g_spread_threads = threads;
      }
      batch.submit_spread_kept(g_spread_jobs.data(), static_cast<int32_t>(g_spread_jobs.size()));
    }
  }
  physical_bounce_flush();
}

const std::vector<physical_job_range>& physical_interface_last_batch() { return g_last_batch; }

bool physical_interface_last_batch_in_scratch() { return g_last_in_scratch; }
