#pragma once
// particle_generator: a world entity that plays one particle effect at its
// own transform. Every generator that is registered sits in one
// process-wide live list that the particle job walks each frame; the
// generator's control word tells the job what to do with it next (start,
// restart, stop), and its visibility asks for those. The job spawns the
// generator's instance from the effect directory, moves it to the
// generator's transform, and retires the generator once its instance has
// finished.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity.h"

struct FxInstance;
struct FxEffectDirectoryEntry;
struct particle_generator_list;

class particle_generator : public entity {
  MASH_CLASS_GLUE(particle_generator, "particle_generator", entity)

 public:
  // Run states: new (first marked by the job, started a frame later),
  // running, finished (retired, out of the live list).
  static constexpr uint32_t run_registered = 0;
  static constexpr uint32_t run_requested = 1;
  static constexpr uint32_t run_stopped = 2;
  // The same states as the frame names them.
  static constexpr uint32_t state_new = run_registered;
  static constexpr uint32_t state_running = run_requested;
  static constexpr uint32_t state_finished = run_stopped;
  // Control bits.
  static constexpr uint32_t control_handled = 0x1;  // taken on by the job (registered for drawing)
  static constexpr uint32_t control_start = 0x4;
  static constexpr uint32_t control_stop = 0x8;
  static constexpr uint32_t control_restart = 0x10;
  static constexpr uint32_t control_not_by_visibility = 0x20;

  explicit particle_generator(mash_in_place_t t) : entity(t) {}
  // A generator made in code: every field clear, not in the list.
  explicit particle_generator(string_hash id);
  // Leaves the list when still in it, once the particle job is not
  // stepping it.
  ~particle_generator() override;

  bool is_particle_generator() const override { return true; }
  // The radius the visibility tests use: 150 while it plays, 0 once retired.
  float get_visual_radius() override { return visual_radius; }

  // The entity's own; the members need no work.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // The entity's step; the instance, the entry and the links cleared (the
  // effect's name is data and stays); registered asking to start.
  void post_unmash() override;
  // Stopped, then the entity's release.
  void release_members() override;
  // The entity's visibility, then (unless visibility does not drive it) a
  // start, restart or stop request, the generator put back in the list;
  // under the generator's lock, as the job's step reads the request.
  void set_visible(bool on, bool keep) override;

  // Shown, control word clear, no instance, 150 for the radius, times 0;
  // in the list (once) in state 0; with `start` the start request.
  void register_generator(bool start);
  // The instance stopped at once and released, the entry's use dropped, out
  // of the list in state 2 with its sound event posted, the start time 0.
  void stop();

  bool in_list() const { return list != nullptr; }
  // The instance has only the generator's own reference left: it emits no
  // more and its particles, trail points and children are gone.
  bool instance_finished() const;
  // What keeps the instance playing in the frame: the entity is visible, or
  // its instance has not finished yet. (Not the entity's is_visible_now: the
  // entity's set_visible tests that first, and a hidden generator with a
  // running instance could then never be shown again.)
  bool plays_now() const { return plays_now(entity::is_visible_now()); }
  // The same with the entity's visibility as the main thread saw it.
  bool plays_now(bool visible) const;

  // ---- fields, in order ----
  int32_t start_time;            // 160: runtime time of the last start request
  int32_t last_update_time;      // 164: runtime time of the frame that last updated it
  float visual_radius;           // 168: 150 at registration, 0 once retired
  FxInstance* instance;          // 172: the running effect instance, or null
  FxEffectDirectoryEntry* entry; // 176: its effect's entry, whose first word (the use count) it holds one of
  uint32_t effect_name;          // 180: string_hash of the effect's name
  uint32_t run_state;            // 184
  particle_generator* prev;      // 188
  particle_generator* next;      // 192
  particle_generator_list* list; // 196: the list it is in, or null
  uint32_t control;              // 200
  uint32_t sound_event;          // 204: posted when it stops
  recursive_lock lock;           // 208
};
static_assert(offsetof(particle_generator, start_time) == 160);
static_assert(offsetof(particle_generator, entry) == 176);
static_assert(offsetof(particle_generator, lock) == 208);
static_assert(sizeof(particle_generator) == 224);

// The process-wide list of registered generators, newest first. The
// particle job walks it while the main thread adds, removes and destroys
// generators: under the lock it names the generator it is stepping (which
// the destructor waits for) and the one it goes on to (which every unlink
// moves past).
struct particle_generator_list {
  particle_generator* head = nullptr;
  particle_generator* tail = nullptr;
  uint32_t count = 0;
  recursive_lock lock = {};
  particle_generator* stepping = nullptr;
  particle_generator* walk_next = nullptr;
};
particle_generator_list& particle_generators();

// What the particle frame needs of the world that only the main thread may
// read: the frame time, the camera's transform and each listed generator's
// visibility. The main thread goes on moving the camera and showing and
// hiding entities while the job runs, so the job reads this copy instead.
struct particle_frame_record {
  float frame_time = 0.0f;
  bool has_camera = false;
  matrix4x4 camera;
  // The generators of the live list with their visibility, by address.
  std::vector<std::pair<const particle_generator*, bool>> visible;

  // The visibility taken for g; false for a generator listed after the
  // record was taken (it is judged by its instance alone until the next).
  bool visible_of(const particle_generator* g) const;
};

// Fills the record on the main thread (its list keeps its storage).
void particle_frame_take_record(particle_frame_record& record, float frame_time);
// The particle job's work: the particle runtime's frame (efx_frame.h)
// around the live generators' step, which starts, restarts, stops, moves
// and retires their instances.
void particle_frame_job(const particle_frame_record& record);
// Both at once on the calling thread.
void particle_generator_update(float frame_time);

// Binds the generator's class into the class registry.
void bind_particle_generator_mash_class();
