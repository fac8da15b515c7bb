#pragma once
// particle_generator: a world entity that runs one particle effect. Every
// generator that is registered sits in one process-wide list that the
// particle update job walks; the generator's control word tells the job
// what to do with it next (start, stop, restart), and its visibility asks
// for those.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "entity/model/entity.h"

struct efx_instance;
struct particle_generator_list;

class particle_generator : public entity {
  MASH_CLASS_GLUE(particle_generator, "particle_generator", entity)

 public:
  // Run states.
  static constexpr uint32_t run_registered = 0;
  static constexpr uint32_t run_requested = 1;
  static constexpr uint32_t run_stopped = 2;
  // Control bits.
  static constexpr uint32_t control_handled = 0x1;        // the update job has acted on the last request
  static constexpr uint32_t control_start = 0x4;
  static constexpr uint32_t control_stop = 0x8;
  static constexpr uint32_t control_restart = 0x10;
  static constexpr uint32_t control_not_by_visibility = 0x20;

  explicit particle_generator(mash_in_place_t t) : entity(t) {}
  // A generator made in code: every field clear, not in the list.
  explicit particle_generator(string_hash id);
  // Leaves the list when still in it.
  ~particle_generator() override;

  bool is_particle_generator() const override { return true; }

  // The entity's own; the members need no work.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // The entity's step; the effect and the links cleared; registered asking to start.
  void post_unmash() override;
  // Stopped, then the entity's release.
  void release_members() override;
  // The entity's visibility, then (unless visibility does not drive it) a
  // start, restart or stop request, the generator put back in the list.
  void set_visible(bool on, bool keep) override;

  // Shown, control word clear, no effect, 150 for the distance, times 0;
  // in the list (once) in state 0; with `start` the start request.
  void register_generator(bool start);
  // The effect stopped at once and released, the reference dropped, out of
  // the list in state 2 with its sound event posted, the start time 0.
  void stop();

  bool in_list() const { return list != nullptr; }

  // ---- fields, in order ----
  uint32_t start_time;        // 160: effect clock at the last start request
  uint32_t last_update_time;  // 164
  float distance;             // 168: 150 at registration
  efx_instance* instance;     // 172: the running effect, or null
  volatile int32_t* instance_reference;  // 176: a reference held on an effect's count, or null
  uint32_t effect_word;       // 180: the third word of the effect record
  uint32_t run_state;         // 184
  particle_generator* prev;   // 188
  particle_generator* next;   // 192
  particle_generator_list* list;  // 196: the list it is in, or null
  uint32_t control;           // 200
  uint32_t sound_event;       // 204: posted when it stops
  recursive_lock lock;        // 208
};
static_assert(offsetof(particle_generator, start_time) == 160);
static_assert(offsetof(particle_generator, lock) == 208);

// The process-wide list of registered generators, newest first.
struct particle_generator_list {
  particle_generator* head = nullptr;
  particle_generator* tail = nullptr;
  uint32_t count = 0;
  recursive_lock lock = {};
};
particle_generator_list& particle_generators();

// The particle update job's work: the particle runtime's frame
// (efx_frame.h) around the listed generators' step.
// TODO(world): the generators' run step (start, update, stop of their
// effects by their control bits) once they hold the runtime's instances.
void particle_generator_update(float frame_time);

// Binds the generator's class into the class registry.
void bind_particle_generator_mash_class();
